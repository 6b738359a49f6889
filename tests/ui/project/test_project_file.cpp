// Saving and opening projects through the workspace: exact text, round trip, the restore rules
// on odd files, failed writes, and values carried over from the other environment.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <limits>

#include "ui/project/project_controls.h"
#include "ui/project/project_fixture.h"

using namespace kovra;
using kovra::test::ProjectWorkspace;

namespace {

using ProjectFile = ProjectWorkspace;

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. `from` must not be empty, or the loop would never end. Text without a match
// comes back unchanged.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

TEST_F(ProjectFile, SavedRightAfterStartMatchesTheGoldenText) {
    for (const auto& [mode, golden] : {std::pair{"theoretical", "inicio_teorico.kvr"},
                                       std::pair{"experimental", "inicio_experimental.kvr"}}) {
        SCOPED_TRACE(mode);
        open(mode);
        save_as(path(std::string("inicio_") + mode));  // ".kvr" is added
        // A comparison of the whole text: key order, number format and escapes all count, so a
        // change in any of them needs new golden files.
        EXPECT_EQ(read(path(std::string("inicio_") + mode + ".kvr")), fixture(golden));
        EXPECT_EQ(ws().last_saved_file, path(std::string("inicio_") + mode + ".kvr"));
        EXPECT_EQ(shown("save_file", "Salvar Projeto"), 1);
        EXPECT_EQ(dialogs.shown.size(), 1u) << "no confirmation after saving";
        // open() keeps the dialog record, so it is cleared for the counts of the second
        // environment to start from zero.
        dialogs.shown.clear();
    }
}

// Moves the controls away from their starting values, saves, rebuilds the panel and loads. Since
// the rebuilt panel starts from its defaults, a control that matches afterwards must have got its
// value from the file.
TEST_F(ProjectFile, EveryStoredControlComesBackAfterARebuild) {
    SidebarUI& s = side();
    s.graph_type->setCurrentText(QStringLiteral("Contourf"));
    s.expression_entry->setText(QStringLiteral("cos(x); x**2"));
    s.params_box->setPlainText(QStringLiteral("a=2\nBOX=Olá θ"));
    s.xmin->setText(QStringLiteral("-3.5"));
    s.xmax->clear();  // shows its placeholder: stored as empty
    s.ymin->setText(QStringLiteral("-1"));
    s.ymax->setText(QStringLiteral("2e3"));
    s.title_entry->setText(QStringLiteral("Título \"θ\" 😀"));
    s.xlabel_entry->setText(QStringLiteral("x [m]"));
    s.ylabel_entry->setText(QStringLiteral("y\\z"));
    s.zlabel_entry->setText(QStringLiteral("z"));
    s.cmap_selector->setCurrentText(QStringLiteral("plasma"));
    s.axis_3d_style->setCurrentText(QStringLiteral("Invisível"));
    s.cross_positions->setText(QStringLiteral("10, 90"));
    s.curve_colors_entry->setText(QStringLiteral("#e74c3c, navy"));
    s.font_size_slider->set_value(20);
    s.linewidth_slider->set_value(5.3);  // held at 0.5 + 20 × 7.5/31
    s.alpha_slider->set_value(0.35);
    s.alpha_floor_slider->set_value(0.1);
    s.azim_slider->set_value(-45);
    s.elev_slider->set_value(60);
    s.resolution_slider->set_value(333);  // held at 335
    s.cross_section_count->set_value(5);
    // Flipping each box, rather than ticking it, gives every one a state other than its initial
    // one: dark_mode ends ticked and show_z_labels unticked.
    for (QCheckBox* b : {s.dark_mode, s.show_grid, s.box_style, s.overlay_mode, s.fix_axis_window, s.show_x_labels,
                         s.show_y_labels, s.show_z_labels, s.show_cross_sections})
        b->setChecked(!b->isChecked());
    save_as(path("tudo.kvr"));
    const std::string saved = read(path("tudo.kvr"));

    QTest::mouseClick(side().back_btn, Qt::LeftButton);
    settle();
    // Shows that the rebuild really dropped the old values and the remembered path. Otherwise the
    // checks after the load could pass without the file being read.
    ASSERT_EQ(side().title_entry->text(), QString());
    ASSERT_EQ(ws().last_saved_file, "");
    load(path("tudo.kvr"));
    ASSERT_EQ(last_error(), "");

    // A new reference, as `s` belongs to the panel from before the rebuild.
    SidebarUI& r = side();
    EXPECT_EQ(r.graph_type->currentText(), "Contourf");
    // The text box was filled without a final line break. Saving added one, and loading puts the
    // stored text back without removing it.
    EXPECT_EQ(r.params_box->toPlainText(), "a=2\nBOX=Olá θ\n") << "the stored text as it stands";
    EXPECT_EQ(r.xmax->text(), "");
    EXPECT_EQ(r.title_entry->text(), "Título \"θ\" 😀");
    EXPECT_EQ(r.ylabel_entry->text(), "y\\z");
    // Exact equality works because the value comes from a slider position again, not from a
    // rounded number in the file. Position 20 gives about 5.339, shown as "5.3 px".
    EXPECT_EQ(r.linewidth_slider->value(), 0.5 + 20 * 7.5 / 31);
    EXPECT_EQ(r.linewidth_slider->value_label()->text(), "5.3 px");
    EXPECT_EQ(r.resolution_slider->value(), 335.0);
    EXPECT_EQ(r.resolution_slider->value_label()->text(), "335 pts");
    EXPECT_EQ(r.azim_slider->value_label()->text(), "-45°");
    EXPECT_EQ(r._cross_lbl->text(), "5");
    EXPECT_TRUE(r.dark_mode->isChecked());
    EXPECT_FALSE(r.show_z_labels->isChecked());
    EXPECT_EQ(ws().last_saved_file, path("tudo.kvr"));

    // Written again, the text is the same but for the line break the text box adds.
    save_as(path("de_novo.kvr"));
    // Each round of saving and loading adds one line break to the parameters: the first file ends
    // them with one, the second with two. Everything else must match the first file exactly.
    EXPECT_EQ(read(path("de_novo.kvr")),
              replace_all(saved, R"("a=2\nBOX=Ol\u00e1 \u03b8\n")", R"("a=2\nBOX=Ol\u00e1 \u03b8\n\n")"));
}

TEST_F(ProjectFile, QuickSaveWritesBackToTheOpenedFileWithoutADialog) {
    // Works on a copy in the scratch folder, because quick save overwrites the file that was
    // opened.
    write(path("aberto.kvr"), fixture("inicio_teorico.kvr"));
    load(path("aberto.kvr"));
    side().title_entry->setText(QStringLiteral("novo"));
    QTest::mouseClick(side().quick_save_btn, Qt::LeftButton);
    // Loading has set last_saved_file, which is why quick save needs no dialog.
    EXPECT_EQ(shown("save_file", "Salvar Projeto"), 0);
    EXPECT_NE(read(path("aberto.kvr")).find(R"("title": "novo")"), std::string::npos);
}

TEST_F(ProjectFile, QuickSaveWithoutAPathAsksForOne) {
    // No path is remembered and no answer is queued, so quick save falls back to the dialog, gets
    // a cancel and must leave last_saved_file empty.
    ws().quick_save();  // cancelled
    EXPECT_EQ(shown("save_file", "Salvar Projeto"), 1);
    EXPECT_EQ(ws().last_saved_file, "");
    dialogs.file_answers.push_back(path("primeiro"));
    ws().quick_save();
    // The remembered path includes the added extension, so the next quick save goes to the same
    // file.
    EXPECT_EQ(ws().last_saved_file, path("primeiro.kvr"));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path("primeiro.kvr"))));
}

// The theoretical panel has no controls for the analysis keys. They have to travel from the loaded
// file to the next save without passing through a control.
TEST_F(ProjectFile, ExperimentalProjectQuickSavedInTheTheoreticalEnvironmentKeepsItsAnalysis) {
    std::string exp = fixture("inicio_experimental.kvr");
    // Every value is moved off its default, since a default in the saved file could not be told
    // from a value that was lost and written anew.
    exp = replace_all(exp, R"("fit_type": "Nenhum")", R"("fit_type": "Gaussiano")");
    exp = replace_all(exp, R"("norm_type": "Nenhuma")", R"j("norm_type": "Pico  (\u00f7 M\u00e1ximo)")j");
    exp = replace_all(exp, R"("apply_smooth": 0)", R"("apply_smooth": 1)");
    exp = replace_all(exp, R"("smooth_window": 11.0)", R"("smooth_window": 21.0)");
    exp = replace_all(exp, R"("exp_marker": "Nenhum")", R"("exp_marker": "C\u00edrculo  \u25cf")");
    exp = replace_all(exp, R"("exp_marker_size": 6.0)", R"("exp_marker_size": 9.0)");
    exp = replace_all(exp, R"("exp_color": "")", R"("exp_color": "#8e44ad")");
    exp = replace_all(exp, R"("title": "")", R"("title": "Amostra A")");
    write(path("exp.kvr"), exp);

    load(path("exp.kvr"));
    EXPECT_EQ(side().expression_entry->text(), "") << "its key holds an empty string";
    EXPECT_EQ(side().graph_type->currentText(), "2D") << "a fixed list keeps its value";
    EXPECT_EQ(side().title_entry->text(), "Amostra A");
    ws().quick_save();
    EXPECT_EQ(shown("save_file", "Salvar Projeto"), 0);

    // The quick save mixes two sources: keys with a control here take the panel's state, such as
    // "graph_type": "2D", and "mode" names the current environment, while the analysis keys keep
    // what was loaded.
    const std::string text = read(path("exp.kvr"));
    for (const char* kept : {R"("fit_type": "Gaussiano")", R"j("norm_type": "Pico  (\u00f7 M\u00e1ximo)")j",
                             R"("apply_smooth": 1)", R"("smooth_window": 21.0)",
                             R"("exp_marker": "C\u00edrculo  \u25cf")", R"("exp_marker_size": 9.0)",
                             R"("exp_color": "#8e44ad")", R"("title": "Amostra A")",
                             R"("exp_line_style": "Cont\u00ednua   \u2500\u2500\u2500\u2500")",
                             R"("mode": "theoretical")", R"("graph_type": "2D")", R"("cross_sections": 0)"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;

    // A fresh workspace forgets them: its defaults are written again.
    window->back_to_home();
    settle();
    save_as(path("depois.kvr"));
    // Equality with the golden text shows that no value from the experimental project is still
    // carried over.
    EXPECT_EQ(read(path("depois.kvr")), fixture("inicio_teorico.kvr"));
}

TEST_F(ProjectFile, HandEditedFileWithMissingKeysAndWrongTypes) {
    // Three controls get values other than their defaults, so that a key which leaves its control
    // alone can be told from one that resets it. Here `s` stays usable after the load, because
    // loading fills the existing panel.
    SidebarUI& s = side();
    s.title_entry->setText(QStringLiteral("fica"));
    s.cmap_selector->setCurrentText(QStringLiteral("magma"));
    s.show_grid->setChecked(true);
    write(path("editado.kvr"), R"({
  "graph_type": "Polar",
  "expression": 1.5,
  "params_box": 3,
  "xmin": 250,
  "ymin": -0.0,
  "title": true,
  "xlabel": null,
  "ylabel": [1, 2],
  "zlabel": {"a": {"b": [[[["fundo"]]]]}},
  "cmap": ["plasma"],
  "style_3d": "Cubo Inexistente",
  "font_size": "20",
  "linewidth": false,
  "alpha": null,
  "alpha_floor": [0.2],
  "azim": -1e300,
  "elev": 1e308,
  "resolution": 333,
  "cross_count": 0,
  "dark_mode": "sim",
  "show_grid": [],
  "box_style": {"x": 0},
  "overlay_mode": 0.0,
  "fix_axis_window": 2,
  "cross_sections": ""
})");
    load(path("editado.kvr"));
    ASSERT_EQ(last_error(), "");
    struct TextCase {
        QLineEdit* entry;
        const char* want;
    };
    // Numbers are taken over as text, so 1.5 gives "1.5" and -0.0 keeps its sign. The boolean
    // leaves the title at "fica". Null, a list and an object all end with an empty label, as do
    // the missing keys.
    const TextCase texts[] = {{s.expression_entry, "1.5"}, {s.xmin, "250"},     {s.ymin, "-0.0"},
                              {s.xmax, ""},                {s.ymax, ""},        {s.title_entry, "fica"},
                              {s.xlabel_entry, ""},        {s.ylabel_entry, ""}, {s.zlabel_entry, ""},
                              {s.cross_positions, ""},     {s.curve_colors_entry, ""}};
    for (const auto& [entry, want] : texts) EXPECT_EQ(entry->text(), want) << want;
    EXPECT_TRUE(s.xmax->placeholderText() == "Xmax" && s.xmax->text().isEmpty());
    EXPECT_EQ(s.params_box->toPlainText(), "3");
    // A known option is selected. A list in place of a string, or a name that is not on offer,
    // leaves the current choice: "magma" set above, and the initial "Cubo Completo".
    EXPECT_EQ(s.graph_type->currentText(), "Polar");
    EXPECT_EQ(s.cmap_selector->currentText(), "magma");
    EXPECT_EQ(s.axis_3d_style->currentText(), "Cubo Completo");

    struct SliderCase {
        SliderRow* slider;
        double want;
    };
    // Only numbers move a slider, so the string "20", false, null and [0.2] leave the first four
    // where they were. Numbers are held within the range and moved to the nearest position: -1e300
    // gives -180, 1e308 gives 90, 333 gives 335 and a count of 0 gives 1.
    const SliderCase sliders[] = {{s.font_size_slider, 14},   {s.linewidth_slider, 0.5 + 6 * 7.5 / 31},
                                  {s.alpha_slider, 0.9},      {s.alpha_floor_slider, 0.85},
                                  {s.azim_slider, -180},      {s.elev_slider, 90},
                                  {s.resolution_slider, 335}, {s.cross_section_count, 1}};
    for (const auto& [slider, want] : sliders) EXPECT_NEAR(slider->value(), want, 1e-12) << want;

    // Boxes follow whether the value is empty or zero: "sim", {"x": 0} and 2 tick them, while [],
    // 0.0 and "" untick them. An object counts by having members, not by what they hold.
    EXPECT_TRUE(s.dark_mode->isChecked());
    EXPECT_FALSE(s.show_grid->isChecked());
    EXPECT_TRUE(s.box_style->isChecked());
    EXPECT_FALSE(s.overlay_mode->isChecked());
    EXPECT_TRUE(s.fix_axis_window->isChecked());
    EXPECT_FALSE(s.show_cross_sections->isChecked());
    for (QCheckBox* missing : {s.show_x_labels, s.show_y_labels, s.show_z_labels})
        EXPECT_FALSE(missing->isChecked()) << "a missing key unticks, though it starts ticked";
}

// JSON text has no literal for infinity or NaN, so the values are built in memory and handed to
// restore_control() without a file.
TEST_F(ProjectFile, InfiniteAndNotANumberOnASlider) {
    const project::Member* azim = project::member_for_control("azim_slider");
    ASSERT_NE(azim, nullptr);
    SliderRow* slider = side().azim_slider;
    // All the cases use one slider, so their order matters. The infinities go to the ends of the
    // range; NaN then meets a slider already at -180 and has to leave it there.
    const struct {
        double stored;
        double want;
    } cases[] = {{std::numeric_limits<double>::infinity(), 180},
                 {-std::numeric_limits<double>::infinity(), -180},
                 {std::nan(""), -180}};
    for (const auto& c : cases) {
        const project::Json v(c.stored);
        project::restore_control(*azim, slider, &v);
        EXPECT_EQ(slider->value(), c.want);
        EXPECT_EQ(slider->value_label()->text(), QString::fromStdString(std::to_string(int(c.want)) + "°"));
    }
}

// A combo box that cannot be edited accepts only text from its own list, while an editable one
// takes any text. The same file therefore gives two results, depending on setEditable().
TEST_F(ProjectFile, ComboBoxesTakeOnlyWhatTheyCanShow) {
    write(path("nove.kvr"), R"({"graph_type": "Mosaico 9×9"})");
    load(path("nove.kvr"));
    EXPECT_EQ(side().graph_type->currentText(), "2D") << "not an option of the fixed list";

    side().graph_type->setEditable(true);
    load(path("nove.kvr"));
    EXPECT_EQ(side().graph_type->currentText(), "Mosaico 9×9");
    EXPECT_FALSE(side()._mosaic_expanded);

    write(path("mosaico.kvr"), R"({"graph_type": "Mosaico 2×2"})");
    // Back to a fixed list, so "Mosaico 2×2" is accepted here because it is one of the options.
    side().graph_type->setEditable(false);
    load(path("mosaico.kvr"));
    EXPECT_EQ(side().graph_type->currentText(), "Mosaico 2×2");
    // A pick by the user may open the mosaic section, but a restored value must only change the
    // selection.
    EXPECT_FALSE(side()._mosaic_expanded) << "no pick handler while restoring";
    EXPECT_FALSE(side()._mosaic_container->isVisible());
}

TEST_F(ProjectFile, UnreadableFilesChangeNothing) {
    // A good load first gives the title and the remembered path known values, against which
    // "nothing changed" can be checked after each failure.
    write(path("bom.kvr"), fixture("inicio_teorico.kvr"));
    load(path("bom.kvr"));
    side().title_entry->setText(QStringLiteral("antes"));
    // Four ways to fail, each with its own word in the message: JSON cut off after a comma, a lone
    // 0xED byte that is not valid UTF-8, valid JSON whose top level is a list, and a file with no
    // bytes.
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {{"quebrado.kvr", "{\"title\": \"x\",", "JSON"},
                 {"latin1.kvr", "{\"title\": \"f\xedsica\"}", "UTF-8"},
                 {"lista.kvr", "[{\"title\": \"x\"}]", "objeto"},
                 {"vazio.kvr", "", "vazio"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(path(c.name), c.bytes);
        load(path(c.name));
        // The record is not cleared between cases. last_error() reads from the newest entry, and
        // each case looks for a different word.
        EXPECT_NE(last_error().find(c.why), std::string::npos) << last_error();
        EXPECT_EQ(last_error().rfind("Erro: ", 0), 0u);
        EXPECT_EQ(side().title_entry->text(), "antes");
        EXPECT_EQ(ws().last_saved_file, path("bom.kvr"));
    }
    load(path("nao_existe.kvr"));
    EXPECT_NE(last_error().find("não encontrado"), std::string::npos);
    // No answer is queued, so the dialog is cancelled. This too must keep the path of the last
    // good file.
    ws().load_project();  // cancelled
    EXPECT_EQ(ws().last_saved_file, path("bom.kvr"));
}

TEST_F(ProjectFile, ReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
    const std::string folder = path("somente_leitura");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    const std::string target = folder + "/projeto.kvr";
    write(target, "conteúdo antigo");
    // Without write permission on the folder no new file can be created in it, although the
    // existing one can still be read.
    QFile::setPermissions(QString::fromStdString(folder), QFile::ReadOwner | QFile::ExeOwner);
    // Gives the permission back in its destructor, so also when an assertion or the skip below
    // leaves the test early. Otherwise the temporary folder could not be emptied at the end.
    struct Restore {
        std::string f;
        ~Restore() { QFile::setPermissions(QString::fromStdString(f), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    } restore{folder};
    // Some users, such as root, are not bound by permission bits. The save would then succeed, so
    // a trial file finds this out first.
    if (QFile probe(QString::fromStdString(folder + "/sonda")); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        GTEST_SKIP() << "this user may write into read-only folders";
    }

    save_as(target);
    EXPECT_EQ(last_error(), "Erro: O projeto não foi salvo.\n\nSem permissão para gravar em " + folder);
    EXPECT_EQ(read(target), "conteúdo antigo");
    // Only the old file may be there, with no temporary one beside it.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(ws().last_saved_file, target) << "the path stays remembered after a failed save as";
    // Cleared so that the next message must come from quick_save(), which tries the remembered
    // path again.
    dialogs.shown.clear();
    ws().quick_save();
    EXPECT_NE(last_error().find("Sem permissão"), std::string::npos);
    EXPECT_EQ(read(target), "conteúdo antigo");
}

TEST_F(ProjectFile, MissingFolderIsReported) {
    // The missing folders are reported, not created, and the path is remembered here as well
    // although nothing was written.
    save_as(path("nao/existe/p.kvr"));
    EXPECT_NE(last_error().find("A pasta não existe"), std::string::npos) << last_error();
    EXPECT_EQ(ws().last_saved_file, path("nao/existe/p.kvr"));
}

// The opposite direction: expressions and cross-section settings have no part in the experimental
// panel's own state and must come through the quick save unchanged, while "mode" changes to the
// new environment.
TEST_F(ProjectFile, TheoreticalProjectQuickSavedInTheExperimentalEnvironmentKeepsItsExpressions) {
    std::string theo = fixture("inicio_teorico.kvr");
    theo = replace_all(theo, R"("graph_type": "2D")", R"("graph_type": "Polar")");
    theo = replace_all(theo, R"j("expression": "sin(x)")j", R"j("expression": "1+cos(x)")j");
    theo = replace_all(theo, R"("cross_sections": 0)", R"("cross_sections": 1)");
    write(path("teo.kvr"), theo);
    // The new window shares the scratch folder, so the file written just before can be loaded from
    // it.
    open("experimental");
    load(path("teo.kvr"));
    ws().quick_save();
    const std::string text = read(path("teo.kvr"));
    for (const char* kept : {R"("mode": "experimental")", R"("graph_type": "Polar")", R"j("expression": "1+cos(x)")j",
                             R"("cross_sections": 1)", R"("cross_count": 3.0)"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

TEST_F(ProjectFile, ExperimentalControlsComeBackAfterARebuild) {
    open("experimental");
    SidebarUI& s = side();
    s.fit_type->setCurrentText(QStringLiteral("Lente Térmica (Shen Completo)"));
    s.norm_type->setCurrentText(QStringLiteral("Z-Score  (μ=0, σ=1)"));
    s.apply_smooth->setChecked(true);
    s.smooth_window->set_value(25);
    s.params_box->setPlainText(QStringLiteral("BOX=nota"));
    s.exp_line_style->setCurrentText(QStringLiteral("Traço-Ponto ─·─·"));
    s.exp_marker->setCurrentText(QStringLiteral("X        ✕"));
    s.exp_marker_size->set_value(14);
    s.exp_color_entry->setText(QStringLiteral("#16a085"));
    save_as(path("exp"));
    const std::string text = read(path("exp.kvr"));
    EXPECT_NE(text.find(R"("exp_marker": "X        \u2715")"), std::string::npos) << text;

    window->back_to_home();
    settle();
    // Confirms that the rebuilt panel is back at its defaults before the file is loaded.
    EXPECT_EQ(side().fit_type->currentText(), "Nenhum");
    load(path("exp.kvr"));
    SidebarUI& r = side();
    EXPECT_EQ(r.fit_type->currentText(), "Lente Térmica (Shen Completo)");
    EXPECT_EQ(r.norm_type->currentText(), "Z-Score  (μ=0, σ=1)");
    EXPECT_TRUE(r.apply_smooth->isChecked());
    EXPECT_EQ(r.smooth_window->value(), 25.0);
    // Two line breaks: one was stored when saving, and text() adds its own to whatever the box
    // holds.
    EXPECT_EQ(r.params_box->text(), "BOX=nota\n\n") << "the stored final line break is kept";
    EXPECT_EQ(r.exp_line_style->currentText(), "Traço-Ponto ─·─·");
    EXPECT_EQ(r.exp_marker->currentText(), "X        ✕");
    EXPECT_EQ(r.exp_marker_size->value(), 14.0);
    EXPECT_EQ(r.exp_color_entry->text(), "#16a085");
}
