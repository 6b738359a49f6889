// Figure export from the File tab: PNG at 300 dpi, vector PDF and SVG, cropped, with the figure's
// own background; the format follows the chosen name; failures reach an error box.
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>

#include "core/error.h"
#include "figure/figure.h"
#include "ui/project/atomic_write.h"
#include "ui/project/project_fixture.h"

using namespace kovra;
using kovra::test::ProjectWorkspace;

namespace {

struct ImageExport : ProjectWorkspace {
    void draw() {
        QTest::mouseClick(side().plot_button, Qt::LeftButton);
        // Stops a failed plot from passing as an export problem. The assertion leaves only draw(),
        // not the calling test.
        ASSERT_EQ(last_error(), "");
    }
    // Presses an export button and answers its dialog with `name` in the scratch folder.
    void export_as(QPushButton* button, const std::string& name) {
        // Queued before the click, because the click handler opens the dialog and takes the answer
        // from there.
        dialogs.file_answers.push_back(path(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    double figure_w() { return ws().figure->width_px(); }
    double figure_h() { return ws().figure->height_px(); }
    // The counterpart of last_error() for info boxes: the newest one, or empty if no export has
    // reported success.
    std::string last_info() const {
        for (auto it = dialogs.shown.rbegin(); it != dialogs.shown.rend(); ++it)
            if (it->kind == "info") return it->title + ": " + it->text;
        return {};
    }
};

// The page box of a one-page PDF, in points.
QSizeF media_box(const std::string& pdf) {
    // Accepts only a box that starts at 0 0, so the two captured numbers are the page's width and
    // height. Without a match the result is a default QSizeF, whose isEmpty() is true.
    const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"));
    // Latin-1 maps each byte to one character, so the compressed binary parts of the PDF cannot
    // upset the decoding.
    const auto m = box.match(QString::fromLatin1(pdf.data(), qsizetype(pdf.size())));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

}  // namespace

TEST_F(ImageExport, PngAt300DpiCroppedToTheDrawing) {
    draw();
    export_as(side().export_png, "grafico");  // ".png" is added
    EXPECT_EQ(shown("save_file", "Exportar PNG"), 1);
    EXPECT_EQ(last_info(), "PNG exportado: " + path("grafico.png"));
    QImage image(QString::fromStdString(path("grafico.png")));
    ASSERT_FALSE(image.isNull());
    // PNG stores the density as whole dots per metre: 300 dpi becomes 11811, which reads back as
    // about 299.9994. Hence the tolerance.
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300, 0.5);
    // 300 dpi of a 100 dpi figure: three pixels per figure pixel, less the cropped margins.
    EXPECT_LT(image.width(), 3 * figure_w());
    EXPECT_LT(image.height(), 3 * figure_h());
    // The lower bound catches a crop that cuts into the drawing. For a figure 800 pixels wide, the
    // full width would be 2400 and the image must lie between 1800 and 2400.
    EXPECT_GT(image.width(), 3 * figure_w() * 0.75);
    EXPECT_GT(image.height(), 3 * figure_h() * 0.75);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

TEST_F(ImageExport, DarkModeKeepsTheDarkBackground) {
    // Ticked before drawing, so that the exported figure is one drawn in dark mode.
    side().dark_mode->setChecked(true);
    draw();
    export_as(side().export_png, "escuro.png");
    const QImage image(QString::fromStdString(path("escuro.png")));
    ASSERT_FALSE(image.isNull());
    // Opposite corners, one pixel in from the edges, show that the background fills the whole
    // cropped image.
    for (const QPoint corner : {QPoint(1, 1), QPoint(image.width() - 2, image.height() - 2)})
        EXPECT_EQ(image.pixelColor(corner).name(), "#1a1a2e");
}

TEST_F(ImageExport, VectorPdfWithACroppedPage) {
    draw();
    export_as(side().export_pdf, "vetorial.PDF");  // any letter case
    EXPECT_EQ(shown("save_file", "Exportar PDF"), 1);
    EXPECT_EQ(last_info(), "PDF exportado: " + path("vetorial.PDF"));
    const std::string pdf = read(path("vetorial.PDF"));
    // With a start position of 0, rfind() tests only the beginning of the string.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    const QSizeF page = media_box(pdf);
    ASSERT_FALSE(page.isEmpty());
    // Figure pixels at 100 per inch, turned into points at 72 per inch: 800 pixels are 8 inches,
    // or 576 points.
    const double full_w = figure_w() / 100 * 72, full_h = figure_h() / 100 * 72;
    EXPECT_LT(page.width(), full_w);
    EXPECT_LT(page.height(), full_h);
    EXPECT_GT(page.width(), 0.75 * full_w);
    EXPECT_GT(page.height(), 0.75 * full_h);
}

TEST_F(ImageExport, SvgFromEitherDialogParses) {
    draw();
    // The name decides the format, not the button. Both passes write the same file, and the record
    // is cleared so that the second message cannot be mistaken for the first.
    for (QPushButton* button : {side().export_png, side().export_pdf}) {
        dialogs.shown.clear();
        export_as(button, "vetor.Svg");
        EXPECT_EQ(last_info(), "SVG exportado: " + path("vetor.Svg"));
        QXmlStreamReader xml(QByteArray::fromStdString(read(path("vetor.Svg"))));
        ASSERT_TRUE(xml.readNextStartElement());
        EXPECT_EQ(xml.name(), QStringLiteral("svg"));
        const double width = xml.attributes().value(QStringLiteral("width")).toString().remove("mm").toDouble();
        EXPECT_GT(width, 0);
        while (!xml.atEnd()) xml.readNext();
        // The reader reports malformed XML only once it gets there, so the document is read to its
        // end before asking.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
}

// No draw() here: the figure is exported as the workspace starts with it, in all three formats
// through the PNG button.
TEST_F(ImageExport, EmptyFigureGivesAValidImage) {
    for (const char* name : {"vazio.png", "vazio.pdf", "vazio.svg"}) {
        SCOPED_TRACE(name);
        export_as(side().export_png, name);
        EXPECT_EQ(last_error(), "");
        EXPECT_GT(QFileInfo(QString::fromStdString(path(name))).size(), 0);
    }
    const QImage image(QString::fromStdString(path("vazio.png")));
    EXPECT_GT(image.width(), 0);
    EXPECT_GT(image.height(), 0);
}

TEST_F(ImageExport, OtherExtensionsAreRefused) {
    draw();
    for (const char* name : {"figura.txt", "figura.jpg", "figura.kvr"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so the error found must belong to this export and the count of
        // info boxes starts at zero.
        dialogs.shown.clear();
        export_as(side().export_png, name);
        EXPECT_NE(last_error().find("Erro: A figura não foi exportada."), std::string::npos) << last_error();
        EXPECT_NE(last_error().find("não suportado"), std::string::npos) << last_error();
        EXPECT_EQ(dialogs.count("info"), 0);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path(name))));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ImageExport, CancelledDialogWritesNothing) {
    QTest::mouseClick(side().export_pdf, Qt::LeftButton);
    // With no answer queued the dialog counts as cancelled. The one record is the dialog itself,
    // so no error or info box followed.
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ImageExport, AFailedWriteLeavesTheOldFileWhole) {
    const std::string target = path("antigo.png");
    write(target, "antes");
    // The callback writes part of the data and then throws. The exception must reach the caller,
    // and the half-written bytes must never show under the target name.
    EXPECT_THROW(write_atomically(QString::fromStdString(target),
                                  [](QIODevice& d) {
                                      d.write("metade");
                                      throw Error("falhou no meio");
                                  }),
                 Error);
    EXPECT_EQ(read(target), "antes");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"antigo.png"});
    write_atomically(QString::fromStdString(target), [](QIODevice& d) { d.write("depois"); });
    EXPECT_EQ(read(target), "depois");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"antigo.png"});
}
