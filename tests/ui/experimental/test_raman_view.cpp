// The Raman deconvolution view through the Raman sub-tab, on the graphene spectrum.
#include <QComboBox>
#include <QFontInfo>

#include "figure/patches.h"
#include "figure/text.h"
#include "ui/experimental/exp_fixture.h"

namespace kovra::test {
namespace {

// Presses the Raman deconvolution button and reads the result back from the figure and the
// scripted dialogs. SetUp loads the spectrum, then a test sets peak count and shape, presses the
// button and looks at the one axes the view draws. The successful runs check legend, lines, bands
// and result box. The refused runs check for an error dialog and for the very axes object that
// stood there before.
struct Raman : ExpTools {
    void SetUp() override {
        ExpTools::SetUp();
        load("raman_grafeno.csv");
    }
    void choose(int peaks, const std::string& shape) {
        side().raman_n_peaks->setCurrentText(QString::number(peaks));
        side().raman_peak_type->setCurrentText(QString::fromStdString(shape));
    }
    const fig::Axes& view() { return *figure().axes().at(0); }
    // The box is recognised by its opening text: rfind with position 0 is a starts-with test. Null
    // means no text matched, so callers assert before dereferencing.
    std::shared_ptr<fig::Text> box() {
        for (const auto& t : view().texts())
            if (t->text().rfind("R² = ", 0) == 0) return t;
        return nullptr;
    }
};

struct RamanFace : Raman, testing::WithParamInterface<bool> {};

TEST_P(RamanFace, ThreeLorentzianPeaksLegendBandsAndBox) {
    set_dark(GetParam());
    choose(3, "Lorentziano");
    press(side().raman_deconv_btn);
    ASSERT_EQ(dialogs.count("error"), 0) << last().text;
    ASSERT_EQ(figure().axes().size(), 1u);

    const auto legend = legend_texts(view());
    ASSERT_EQ(legend.size(), 5u);
    EXPECT_EQ(legend[0], "Dados");
    EXPECT_EQ(legend[1].rfind("Ajuste total  (R²=0.", 0), 0u) << legend[1];
    // Pins R² to four decimals by length: "0.9987" fits, "0.998" is one byte short. Both sides
    // count bytes, so the two-byte ² cancels out.
    EXPECT_EQ(legend[1].size(), std::string("Ajuste total  (R²=0.0000)").size());
    EXPECT_EQ(legend[2], "Pico 1  (Lorentziano)");
    EXPECT_EQ(legend[3], "Pico 2  (Lorentziano)");
    EXPECT_EQ(legend[4], "Pico 3  (Lorentziano)");

    // Drawing order is data, total fit, then one curve per peak: 2 + 3 = 5. The loop below relies
    // on it when it pairs lines[2 + k] with bands[k].
    const auto lines = view().lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]->marker(), fig::Marker::Circle);
    EXPECT_EQ(lines[0]->linestyle(), fig::LineStyle::None);
    EXPECT_EQ(lines[0]->color(), QColor(GetParam() ? "#bdc3c7" : "#2c3e50"));
    EXPECT_EQ(lines[0]->alpha(), 0.6);
    EXPECT_EQ(lines[1]->color(), QColor("#e74c3c"));
    EXPECT_DOUBLE_EQ(lines[1]->linewidth(), 2.5);
    const char* colours[] = {"#3498db", "#27ae60", "#e67e22"};
    std::vector<std::shared_ptr<fig::FillBetween>> bands;
    for (const auto& a : view().artists())
        if (auto f = std::dynamic_pointer_cast<fig::FillBetween>(a)) bands.push_back(f);
    ASSERT_EQ(bands.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[2 + k]->color(), QColor(colours[k]));
        EXPECT_EQ(lines[2 + k]->linestyle(), fig::LineStyle::Dashed);
        // QColor::name() gives #rrggbb without the alpha channel, so the transparency is checked
        // separately on the next line.
        EXPECT_EQ(bands[k]->facecolor().name(), QColor(colours[k]).name());
        EXPECT_EQ(bands[k]->alpha(), 0.25);
        EXPECT_EQ(bands[k]->y1(), lines[2 + k]->ydata());
    }

    auto t = box();
    ASSERT_TRUE(t);
    // QFontInfo describes the font Qt really resolved, so a family that falls back to a
    // proportional substitute fails here.
    EXPECT_TRUE(QFontInfo(QFont(QString::fromStdString(t->family()))).fixedPitch()) << t->family();
    EXPECT_DOUBLE_EQ(t->fontsize(), 8.0);
    ASSERT_TRUE(t->bbox());
    EXPECT_EQ(t->bbox()->alpha, 0.88);
    EXPECT_EQ(t->bbox()->pad, 0.4);
    EXPECT_EQ(t->bbox()->edgecolor, QColor("gray"));
    // On the dark face the box turns dark and its text light.
    EXPECT_EQ(t->color().lightness() > 128, GetParam());
    EXPECT_EQ(t->bbox()->facecolor.lightness() > 128, !GetParam());
    const std::string text = t->text();
    EXPECT_NE(text.find("\nPico 1 [Lorentziano]\n A="), std::string::npos) << text;
    EXPECT_NE(text.find("\nPico 3 [Lorentziano]\n A="), std::string::npos) << text;
    EXPECT_EQ(text.find("  "), std::string::npos) << text;
    // "R² = 0.xxxxx": five decimals on the first line.
    EXPECT_EQ(text.find('\n'), std::string("R² = 0.00000").size());
}
INSTANTIATE_TEST_SUITE_P(Face, RamanFace, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

TEST_F(Raman, UnknownShapeFitsLorentziansUnderTheTypedName) {
    // A combo box that is not editable ignores setCurrentText for a text it does not list. Without
    // this the menu's own shape would stay selected.
    side().raman_peak_type->setEditable(true);
    choose(1, "Triangular");
    press(side().raman_deconv_btn);
    ASSERT_EQ(dialogs.count("error"), 0);
    EXPECT_EQ(legend_texts(view()).at(2), "Pico 1  (Triangular)");
}

// The pair holds the text typed as peak count and the Y column to select. An empty second text
// leaves the column as loaded.
struct Refused : Raman, testing::WithParamInterface<std::pair<const char*, const char*>> {};

// A failure leaves the figure as it was.
TEST_P(Refused, ErrorBoxAndFigureUnchanged) {
    // Kept to compare by identity at the end: an equal but newly created axes would also fail the
    // test.
    auto before = figure().add_subplot(1, 1, 1);
    side().raman_n_peaks->setEditable(true);
    side().raman_n_peaks->setCurrentText(GetParam().first);
    if (*GetParam().second) {
        side().col_y_selector->addItem(GetParam().second);
        side().col_y_selector->setCurrentText(GetParam().second);
    }
    press(side().raman_deconv_btn);
    EXPECT_EQ(last().kind, "error");
    EXPECT_EQ(last().title, "Erro na Deconvolução");
    ASSERT_EQ(figure().axes().size(), 1u);
    EXPECT_EQ(figure().axes()[0], before);
}
// Cases are named by index because GoogleTest allows only letters, digits and underscores in
// names, which "2.5" and "Canal 7" break.
INSTANTIATE_TEST_SUITE_P(Cases, Refused,
                         testing::Values(std::pair{"2.5", ""}, std::pair{"dois", ""}, std::pair{"2", "Canal 7"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Raman, NoFileWarns) {
    // Just the stored path is emptied here, while the data SetUp loaded is left alone, so the
    // warning hangs on the path.
    ws()._exp_file.clear();
    press(side().raman_deconv_btn);
    EXPECT_EQ(last().kind, "warning");
    EXPECT_EQ(last().text, "Carregue um arquivo de dados primeiro.");
}

}  // namespace
}  // namespace kovra::test
