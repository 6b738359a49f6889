// The experimental environment through its widgets: opening a data file, and the drawing chain
// with its clipping, normalisations, baseline, curve format, fits, derivative and integral.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "canvas/figure_canvas.h"
#include "figure/figure.h"
#include "figure/legend.h"
#include "figure/text.h"
#include "ui/annotations/text_manager.h"
#include "ui/menu_ui.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/plot_ui.h"
#include "ui/draw_fixture.h"
#include "ui/scripted_dialogs.h"

using namespace kovra;

namespace {

// Drives the experimental window through its own widgets and checks what gets drawn: curves,
// legends, text boxes, mosaic panels and the dialogs shown on the way. A test usually writes or
// picks a data file, hands it to open(), sets the sidebar's controls and calls generate(). It then
// reads the result back with ax() and lines(), which look at the current figure, and with last(),
// which searches the recorded dialogs. The order matters: the answer to the file dialog has to be
// queued before the click that asks for it, and controls have to be set before the drawing that
// should use them.
struct ExpWorkspace : test::DrawWorkspace {
    // Belongs to one fixture object, so tests that write the same name, such as dados.csv, each
    // get a folder of their own. It is removed with the fixture.
    QTemporaryDir dir;

    const char* environment() const override { return "experimental"; }
    std::string data(const char* name) { return std::string(KOVRA_TEST_DATA) + "/" + name; }
    // The destructor of f closes the file before the caller receives the path, so the content is
    // on disk when the window opens it. The text is written up to its terminating null; an empty
    // string gives a file of zero bytes.
    std::string write(const char* name, const char* text) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return p.toStdString();
    }
    // The path is queued first because the click is handled synchronously: the scripted dialog
    // needs its answer while the click is still being processed.
    void open(const std::string& path) {
        dialogs.file_answers.push_back(path);
        QTest::mouseClick(side().load_data_btn, Qt::LeftButton);
    }
    // Looked up in the figure on each call instead of being stored, so after another generate() it
    // gives the axes of the latest drawing. Null while the figure has no axes.
    std::shared_ptr<fig::Axes> ax() { return ws().figure->axes().empty() ? nullptr : ws().figure->axes().back(); }
    // With no axes this is an empty vector, so a test that asserts the number of lines fails
    // cleanly instead of dereferencing null.
    std::vector<std::shared_ptr<fig::Line2D>> lines() { return ax() ? ax()->lines() : decltype(lines()){}; }
    // Searches from the newest dialog back and joins title and text, as in "Aviso: Carregue um
    // arquivo de dados primeiro.". Entries of another kind are passed over, and an empty string
    // means that none of this kind was shown.
    std::string last(const char* kind) const {
        for (auto it = dialogs.shown.rbegin(); it != dialogs.shown.rend(); ++it)
            if (it->kind == kind) return it->title + ": " + it->text;
        return {};
    }
};

// Five points at x = 0..4 (written out of order: the drawing sorts by x).
constexpr const char* FIVE = "x,y\n2,3\n0,1\n1,2\n4,5\n3,4\n";

}  // namespace

TEST_F(ExpWorkspace, OpeningAFileFillsTheSelectorsAndTheFileLabel) {
    QTest::mouseClick(side().load_data_btn, Qt::LeftButton);  // cancelled
    EXPECT_EQ(side().col_x_selector->currentText(), "--");
    EXPECT_TRUE(ws()._exp_file.empty());
    // The cancelled file dialog is itself recorded, which is why one entry is expected although
    // nothing was opened.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Abrir arquivo de dados");

    open(data("raman_grafeno.xlsx"));
    EXPECT_EQ(side().col_x_selector->currentText(), "Canal 1");
    EXPECT_EQ(side().col_y_selector->currentText(), "Canal 2");
    EXPECT_EQ(side().col_y_selector->count(), 2);
    EXPECT_EQ(side().file_label->text(), "raman_grafeno.xlsx");
    EXPECT_EQ(dialogs.count("error"), 0) << last("error");

    // A file that cannot be read changes nothing.
    open(write("vazio.csv", ""));
    EXPECT_EQ(dialogs.count("error"), 1);
    // rfind with position 0 can match at the very start alone, so this is a "starts with" test.
    // The reason that follows the prefix is left open. The same idiom is used for the other error
    // texts.
    EXPECT_EQ(last("error").rfind("Erro ao abrir arquivo: Falha na Extração de Dados: ", 0), 0u) << last("error");
    EXPECT_EQ(side().file_label->text(), "raman_grafeno.xlsx");
    EXPECT_EQ(ws()._exp_file, data("raman_grafeno.xlsx"));

}

TEST_F(ExpWorkspace, DrawingWithoutAFileWarns) {
    generate();
    EXPECT_EQ(last("warning"), "Aviso: Carregue um arquivo de dados primeiro.");
    EXPECT_TRUE(ws().figure->axes().empty());
}

// One row of the table below: the content of a data file, the settings to apply and the expected
// outcome. With a non-null error the test stops after checking the message, so x and y are not
// looked at and stay empty.
struct ChainCase {
    const char* name;
    const char* file;
    // Runs after the file has been opened and before Generate is pressed.
    std::function<void(SidebarUI&)> set;
    std::vector<double> x, y;  // the drawn data curve; empty with an error
    const char* error;         // start of the "Erro na Plotagem" text, or null
};

// Joins the window fixture with the table, so each row runs as a separate test with a fresh window
// and folder.
class DrawingChain : public ExpWorkspace, public testing::WithParamInterface<ChainCase> {};

TEST_P(DrawingChain, DrawsTheTreatedData) {
    const ChainCase& c = GetParam();
    open(write("dados.csv", c.file));
    c.set(side());
    generate();
    if (c.error) {
        EXPECT_EQ(last("error").rfind(std::string("Erro na Plotagem: ") + c.error, 0), 0u) << last("error");
        return;
    }
    // Warnings count as well as errors, so a treatment that is skipped, as with a lambda of "abc",
    // has to be skipped without any dialog.
    EXPECT_EQ(dialogs.count("error") + dialogs.count("warning"), 0) << last("error") << last("warning");
    ASSERT_FALSE(lines().empty());
    const auto line = lines().front();
    // Asserted before the loop, which indexes the drawn data by the expected length.
    ASSERT_EQ(line->xdata().size(), c.x.size());
    for (std::size_t i = 0; i < c.x.size(); ++i) {
        EXPECT_DOUBLE_EQ(line->xdata()[i], c.x[i]) << i;
        // The y values come out of arithmetic such as divisions and subtractions, so they get an
        // absolute tolerance; the x values are compared to within a few units in the last place.
        EXPECT_NEAR(line->ydata()[i], c.y[i], 1e-12) << i;
    }
}

// Builds a setter that limits x to [lo, hi]. On the five points, "1" and "3" keep x = 1, 2, 3,
// both ends included; "abc" as a bound leaves all five; "10" and "20" leave none and give an
// error. The closure copies the pointers, not the characters, so pass string literals, which live
// until the test runs.
const auto clip = [](const char* lo, const char* hi) {
    return [=](SidebarUI& s) {
        s.apply_limits_exp->setChecked(true);
        s.xmin->setText(QString::fromLatin1(lo));
        s.xmax->setText(QString::fromLatin1(hi));
    };
};
// The text must equal the menu entry to the letter, double spaces included: a combo box that is
// not editable keeps its old selection when setCurrentText finds no match. As in clip, the closure
// holds the pointer alone.
const auto norm = [](const char* kind) {
    return [=](SidebarUI& s) { s.norm_type->setCurrentText(QString::fromUtf8(kind)); };
};

// The expected values can be worked by hand. Peak divides by the largest magnitude: -4, 2, 1 over
// 4 gives -1, 0.5, 0.25. Area divides by the integral, 2 for a constant 1 over [0, 2]. Min-max
// maps 1..5 to (y - 1) / 4. Z-score uses the population deviation: 1 and 3 have mean 2 and
// deviation 1. The linear baseline joins the end points, so it is 2 at x = 1 and 5 becomes 3.
// Zeros under peak and a constant under min-max come back unchanged, with no division by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingChain,
    testing::Values(
        ChainCase{"SortedByX", FIVE, [](SidebarUI&) {}, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, nullptr},
        ChainCase{"ClipKeepsBothBounds", FIVE, clip("1", "3"), {1, 2, 3}, {2, 3, 4}, nullptr},
        ChainCase{"ClipWithABoundThatIsNoNumber", FIVE, clip("abc", "3"), {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, nullptr},
        ChainCase{"ClipLeavingNoPoint", FIVE, clip("10", "20"), {}, {}, "Nenhum ponto"},
        ChainCase{"Peak", "x,y\n0,-4\n1,2\n2,1\n", norm("Pico  (÷ Máximo)"), {0, 1, 2}, {-1, 0.5, 0.25}, nullptr},
        ChainCase{"PeakOfZeros", "x,y\n0,0\n1,0\n2,0\n", norm("Pico  (÷ Máximo)"), {0, 1, 2}, {0, 0, 0}, nullptr},
        ChainCase{"Area", "x,y\n0,1\n1,1\n2,1\n", norm("Área  (÷ Integral)"), {0, 1, 2}, {0.5, 0.5, 0.5}, nullptr},
        ChainCase{"MinMax", FIVE, norm("Min-Max  ([0, 1])"), {0, 1, 2, 3, 4}, {0, 0.25, 0.5, 0.75, 1}, nullptr},
        ChainCase{"MinMaxOfAConstant", "x,y\n0,7\n1,7\n", norm("Min-Max  ([0, 1])"), {0, 1}, {7, 7}, nullptr},
        ChainCase{"ZScore", "x,y\n0,1\n1,3\n", norm("Z-Score  (μ=0, σ=1)"), {0, 1}, {-1, 1}, nullptr},
        ChainCase{"LinearBaseline", "x,y\n0,1\n1,5\n2,3\n",
                  [](SidebarUI& s) { s.apply_baseline->setChecked(true); }, {0, 1, 2}, {0, 3, 0}, nullptr},
        ChainCase{"BaselineLambdaNoNumberIsSkipped", "x,y\n0,1\n1,5\n2,3\n",
                  [](SidebarUI& s) {
                      s.apply_baseline->setChecked(true);
                      // Chosen by position, so this row depends on the order of the entries in the
                      // method menu.
                      s.baseline_method->setCurrentIndex(2);
                      // With this text no baseline is subtracted: y stays at 1, 5, 3, where the
                      // linear method in the row above gives 0, 3, 0.
                      s.baseline_lambda->setText("abc");
                  },
                  {0, 1, 2}, {1, 5, 3}, nullptr},
        ChainCase{"BaselineOnTwoPoints", "x,y\n0,1\n1,5\n", [](SidebarUI& s) { s.apply_baseline->setChecked(true); },
                  {}, {}, "A correção de baseline requer"},
        ChainCase{"DerivativeOfOnePoint", "x,y\n0,1\n",
                  [](SidebarUI& s) { s.show_derivative->setChecked(true); }, {}, {}, "São necessários"}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST_F(ExpWorkspace, CurveFormatFromTheMenus) {
    open(write("dados.csv", FIVE));
    // Besides plain pairs, the rows hold special cases. No line together with no marker still
    // draws circles, so the data stay visible. "Traço" with "Estrela" gives a solid line without a
    // marker. The entries "red" and "#e74c3c" are both drawn as #2980b9, while "navy" keeps its
    // own colour.
    const struct {
        const char* style;
        const char* marker;
        const char* color;
        fig::LineStyle line;
        fig::Marker mark;
        std::string drawn_color;  // empty: the automatic colour
    } cases[] = {
        {"Sem linha (pontos)", "Nenhum", "", fig::LineStyle::None, fig::Marker::Circle, ""},
        {"Tracejada  ─ ─ ─", "Quadrado ■", "red", fig::LineStyle::Dashed, fig::Marker::Square, "#2980b9"},
        {"Traço", "Estrela", "#e74c3c", fig::LineStyle::Solid, fig::Marker::None, "#2980b9"},
        {"Pontilhada ·····", "X        ✕", "navy", fig::LineStyle::Dotted, fig::Marker::Cross, "#000080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        side().exp_line_style->setCurrentText(QString::fromUtf8(c.style));
        side().exp_marker->setCurrentText(QString::fromUtf8(c.marker));
        side().exp_color_entry->setText(QString::fromUtf8(c.color));
        generate();
        // Overlay is not switched on, so each round has to replace the curve of the round before
        // instead of adding to it.
        ASSERT_EQ(lines().size(), 1u);
        const auto line = lines().front();
        EXPECT_EQ(line->linestyle(), c.line);
        EXPECT_EQ(line->marker(), c.mark);
        // QColor::name() returns lower-case #rrggbb, so the expected colours are written in that
        // form, "navy" as #000080.
        if (!c.drawn_color.empty()) { EXPECT_EQ(line->color().name().toStdString(), c.drawn_color); }
        EXPECT_EQ(line->label(), "Dados");
        EXPECT_EQ(line->zorder(), 3.0);
    }
    // A colour that cannot be drawn fails the drawing.
    side().exp_color_entry->setText(QStringLiteral("cor-nenhuma"));
    generate();
    EXPECT_EQ(last("error").rfind("Erro na Plotagem: ", 0), 0u) << last("error");
}

// The lines come in a fixed order that the indices below rely on: data, fit, derivative, integral.
// The legend lists them in the same order.
TEST_F(ExpWorkspace, AGaussianFitWithItsBoxAndTheLegendOrder) {
    open(data("gaussiana.csv"));
    side().fit_type->setCurrentText(QStringLiteral("Gaussiano"));
    side().show_derivative->setChecked(true);
    side().show_integral->setChecked(true);
    side().params_box->setPlainText(QStringLiteral("BOX=Nota"));
    generate();
    // Asserted, because a failed drawing would leave fewer lines than the indices below need.
    ASSERT_EQ(dialogs.count("error"), 0) << last("error");
    const auto all = lines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1]->label(), "Fit: Gaussiano");
    // The fit is drawn on a grid of its own, finer than the data: the mosaic test finds 201 points
    // in the same file.
    EXPECT_EQ(all[1]->xdata().size(), 2000u);
    EXPECT_EQ(all[1]->linestyle(), fig::LineStyle::Dashed);
    EXPECT_EQ(all[1]->color().name(), "#e74c3c");
    EXPECT_GT(all[1]->zorder(), all[0]->zorder());
    ASSERT_NE(ax()->get_legend(), nullptr);
    EXPECT_EQ(ax()->get_legend()->texts(), (std::vector<std::string>{"Dados", "Fit: Gaussiano", "d/dx", "∫y dx"}));
    const auto texts = ax()->texts();
    ASSERT_EQ(texts.size(), 1u) << "the parameters box is not drawn";
    EXPECT_NE(texts[0]->text().find("Gaussiano"), std::string::npos);
    EXPECT_NE(texts[0]->text().find("R²"), std::string::npos);
    EXPECT_EQ(texts[0]->fontsize(), 9.0);
    EXPECT_EQ(texts[0]->bbox()->edgecolor.name(), "#808080");
    // The cumulative integral starts at 0 and has one value per point.
    EXPECT_EQ(all[3]->ydata().front(), 0.0);
    EXPECT_EQ(all[3]->ydata().size(), all[0]->ydata().size());
}

// Section headings and the automatic entries can be selected like any other, yet must leave the
// data curve alone on the axes, with no text box and no message.
TEST_F(ExpWorkspace, EntriesThatDrawNoFit) {
    open(data("gaussiana.csv"));
    for (const char* entry : {"Nenhum", "Automático (Melhor Ajuste)", "Ajuste Inteligente (IA)",
                              "── Gaussianas ───────────", "── Lente Térmica ────────"}) {
        SCOPED_TRACE(entry);
        side().fit_type->setCurrentText(QString::fromUtf8(entry));
        generate();
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_TRUE(ax()->texts().empty());
        // The thermal lens heading also thickens the data curve: its width is the slider's value
        // plus 1.2, while the other four entries use the slider's value as it is.
        const double wider = std::string(entry).find("Lente") != std::string::npos ? 1.2 : 0.0;
        EXPECT_NEAR(lines()[0]->linewidth(), side().linewidth_slider->value() + wider, 1e-12);
    }
    // Five drawings follow the opening of the file, so a single recorded dialog means that none of
    // them showed a message.
    EXPECT_TRUE(dialogs.shown.size() == 1u) << "only the open dialog";
}

TEST_F(ExpWorkspace, CompleteShenFitWithAndWithoutM) {
    open(data("lente_termica.txt"));
    side().fit_type->setCurrentText(QStringLiteral("Lente Térmica (Shen Completo)"));
    side().batch_geo_M->setText(QStringLiteral("abc"));
    generate();
    EXPECT_EQ(last("error").rfind("Erro na Plotagem: ", 0), 0u) << last("error");

    // Drops the error provoked above, so the count after the second drawing covers that drawing
    // alone.
    dialogs.shown.clear();
    side().batch_geo_M->clear();  // M = m
    side().dark_mode->setChecked(true);
    generate();
    ASSERT_EQ(dialogs.count("error"), 0) << last("error");
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    // The prefix accepts any R² printed as 0.something; a value rounded up to 1 would not match.
    EXPECT_EQ(all[1]->label().rfind("Shen (R²=0.", 0), 0u) << all[1]->label();
    EXPECT_EQ(all[1]->linestyle(), fig::LineStyle::Solid);
    ASSERT_EQ(ax()->texts().size(), 1u);
    const auto box = ax()->texts()[0];
    EXPECT_NE(box->text().find("m=1  M=1  V=1.5"), std::string::npos) << box->text();
    EXPECT_EQ(box->bbox()->edgecolor.name(), "#2980b9");
    EXPECT_GT(box->color().lightnessF(), 0.8) << "light text on the dark face";
}

TEST_F(ExpWorkspace, ACanvasClickTakesTheKeyboardFocus) {
    // Focus is first put on an entry of the panel, so the check cannot pass merely because the
    // canvas had it from the start.
    side().legend_label->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(ws().canvas, Qt::LeftButton, {}, ws().canvas->rect().center());
    EXPECT_TRUE(ws().canvas->hasFocus());
}

TEST_F(ExpWorkspace, TextBoxesAreDrawnAgainOnEveryDrawing) {
    open(write("dados.csv", FIVE));
    generate();
    QTest::mouseClick(side().add_textbox_btn, Qt::LeftButton);
    ASSERT_EQ(ws().text_manager->boxes.size(), 1u);
    // Kept across the next drawing to show that the box object survives while the text that
    // represents it on the axes is made anew.
    const auto box = ws().text_manager->boxes[0];
    generate();
    ASSERT_EQ(ws().figure->axes().size(), 1u);
    ASSERT_TRUE(box->drawn());
    // The box holds its drawn text weakly, hence the lock. The text must belong to the axes of the
    // second drawing; a single text there shows that it was not drawn twice.
    EXPECT_EQ(box->artist.lock()->axes(), ax().get());
    EXPECT_EQ(ax()->texts().size(), 1u);
}

// Mosaic panels here draw data columns; other texts stay expressions.
TEST_F(ExpWorkspace, MosaicPanelsThatNameAColumnDrawItsData) {
    const auto panel_texts = [&](int i) {
        std::vector<std::string> out;
        for (const auto& t : ws().figure->axes()[std::size_t(i)]->texts()) out.push_back(t->text());
        return out;
    };
    // Three panels for two lines of text: the third has no line of its own and falls back on the
    // selected Y column. With no file open, both column panels carry the message inside the panel,
    // while sin(x) needs no data and is drawn.
    side().mosaic_rows->setCurrentText("1");
    side().mosaic_cols->setCurrentText("3");
    side().mosaic_expressions->setPlainText(QStringLiteral("Canal 2|Título\nsin(x)|Seno"));
    QTest::mouseClick(side().mosaic_button, Qt::LeftButton);
    ASSERT_EQ(ws().figure->axes().size(), 3u);
    EXPECT_EQ(panel_texts(0), std::vector<std::string>{"Erro:\nCarregue um arquivo de dados primeiro."});
    EXPECT_EQ(panel_texts(2), std::vector<std::string>{"Erro:\nCarregue um arquivo de dados primeiro."})
        << "an empty line means the selected Y column";
    EXPECT_TRUE(panel_texts(1).empty());
    EXPECT_EQ(ws().figure->axes()[1]->lines().size(), 1u);

    open(data("gaussiana.csv"));
    side().exp_marker->setCurrentText(QStringLiteral("Quadrado ■"));
    side().mosaic_cols->setCurrentText("4");
    // Now three lines for four panels. Panels 0 and 3 show the same column, one by name and one by
    // the fallback, so the loop checks them alike; panel 2 names a column the file does not have.
    side().mosaic_expressions->setPlainText(QStringLiteral("Canal 2|Gauss\nsin(x)|Seno\nCanal 9|Falta"));
    QTest::mouseClick(side().mosaic_button, Qt::LeftButton);
    const auto& axes = ws().figure->axes();
    ASSERT_EQ(axes.size(), 4u);
    for (int i : {0, 3}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(axes[std::size_t(i)]->lines().size(), 1u);
        const auto line = axes[std::size_t(i)]->lines()[0];
        EXPECT_EQ(line->xdata().size(), 201u);
        EXPECT_DOUBLE_EQ(line->xdata().front(), -5.0);
        EXPECT_EQ(line->marker(), fig::Marker::Square);
        EXPECT_TRUE(panel_texts(i).empty());
    }
    EXPECT_EQ(axes[0]->get_title(), "Gauss");
    EXPECT_EQ(axes[1]->lines()[0]->xdata().size(), 200u) << "an expression over the x range";
    ASSERT_EQ(panel_texts(2).size(), 1u);
    EXPECT_EQ(panel_texts(2)[0].rfind("Erro:\n", 0), 0u);
    // Counted over the whole test: the missing file and the unknown column are both reported
    // inside their panels and not in a dialog.
    EXPECT_EQ(dialogs.count("error"), 0);
}

TEST_F(ExpWorkspace, ADroppedDataFileOpensAndAnythingElseIsRefused) {
    // Sends the drag-enter and then the drop straight to the window, the drop even if the enter
    // was refused, and returns whether the enter was accepted. Both events point to the local mime
    // data, which works because sendEvent returns after the handling is done.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(700, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent dropped(QPointF(700, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &dropped);
        return enter.isAccepted();
    };
    const std::string refused = "Aviso: Solte um único arquivo de dados (.txt, .csv, .dat, .xlsx ou .xls).";
    const std::string csv = write("um.CSV", FIVE);
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool opens;
    } cases[] = {
        {"two files", {QUrl::fromLocalFile(QString::fromStdString(csv)), QUrl::fromLocalFile(QString::fromStdString(csv))}, false},
        {"an image", {QUrl::fromLocalFile(QString::fromStdString(write("foto.png", "x")))}, false},
        {"not a local file", {QUrl(QStringLiteral("https://example.org/dados.csv"))}, false},
        {"one data file, any letter case", {QUrl::fromLocalFile(QString::fromStdString(csv))}, true},
    };
    // The case that opens a file has to stay last: _exp_file is expected to be empty after each
    // refused one, and it keeps its path once a file is open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        // The enter is accepted even for files that will be refused, so that the drop arrives and
        // the user gets the warning.
        EXPECT_TRUE(drop(c.urls));
        EXPECT_EQ(ws()._exp_file.empty(), !c.opens);
        if (!c.opens) {
            EXPECT_EQ(last("warning"), refused);
        } else {
            // A dropped file brings its own path, so not even the file dialog is recorded.
            EXPECT_TRUE(dialogs.shown.empty());
        }
    }
    EXPECT_EQ(side().file_label->text(), "um.CSV");
    EXPECT_EQ(side().col_y_selector->currentText(), "Canal 2");

    // The theoretical environment takes no drop.
    test::ScriptedDialogs other;
    // Declared after the dialogs it is given, so it is destroyed before them. It is never shown;
    // the event is sent to it directly.
    MainMenu theoretical("theoretical", other);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(csv))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&theoretical, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(ExpWorkspace, OverlayAddsToTheLastAxesAndStartsOneWhenThereIsNone) {
    open(write("dados.csv", FIVE));
    side().overlay_mode->setChecked(true);
    // The figure has no axes yet, so overlay has to create them; the second drawing must then
    // reuse those and add its curve.
    generate();
    ASSERT_EQ(ws().figure->axes().size(), 1u);
    side().legend_label->setText(QStringLiteral(""));  // no legend entry for the second curve
    generate();
    ASSERT_EQ(ws().figure->axes().size(), 1u);
    ASSERT_EQ(lines().size(), 2u);
    ASSERT_NE(ax()->get_legend(), nullptr);
    // Two curves but one entry: the curve with the empty label stays out of the legend.
    EXPECT_EQ(ax()->get_legend()->texts(), std::vector<std::string>{"Dados"});
}
