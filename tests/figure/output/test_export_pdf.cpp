// PDF export of raster content: images keep their pixels exactly (no lossy compression) at the
// figure's own dpi.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include "figure/figure.h"

namespace kovra::fig {
namespace {

TEST(ExportPdf, ImagesAreLosslessAtTheFigureDpi) {
    Figure fig(6.0, 4.0, 120.0);
    auto ax = fig.add_subplot();
    ImageGrid g{3, 4, {}};
    for (int i = 0; i < 12; ++i) g.data.push_back(i * i);
    auto img = ax->imshow(g);
    fig.colorbar(img, ax);
    QBuffer buf;
    ASSERT_TRUE(buf.open(QIODevice::WriteOnly));
    fig.savefig(buf, ExportFormat::Pdf);
    const QString pdf = QString::fromLatin1(buf.data());
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // Measured data shown as colours: a JPEG would smear them.
    EXPECT_FALSE(pdf.contains("/DCTDecode"));
    // The image goes out at the figure's resolution: as many pixels as the axes box has.
    const QRectF box = ax->bbox();
    const QRegularExpression width_re(QStringLiteral("/Subtype\\s*/Image[^>]*?/Width\\s+(\\d+)"));
    std::vector<int> widths;
    for (auto it = width_re.globalMatch(pdf); it.hasNext();) widths.push_back(it.next().captured(1).toInt());
    if (widths.empty()) {  // key order differs between writers: /Width before /Subtype
        const QRegularExpression alt(QStringLiteral("/Width\\s+(\\d+)[^>]*?/Subtype\\s*/Image"));
        for (auto it = alt.globalMatch(pdf); it.hasNext();) widths.push_back(it.next().captured(1).toInt());
    }
    ASSERT_FALSE(widths.empty());
    const int widest = *std::max_element(widths.begin(), widths.end());
    EXPECT_NEAR(widest, box.width(), 2.0);
}

}  // namespace
}  // namespace kovra::fig
