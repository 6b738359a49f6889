/*
 * Renders a figure to PNG, PDF or SVG, either into a device that is already open or into a path
 * whose extension picks the format. Both ways first settle the area in figure pixels, which for a
 * tight export costs an extra drawing pass, then hand it to the writer for that format. The
 * writers set up their own paint device and share one painting routine that moves the area's
 * corner to the origin. Failures surface as FigureError, and the figure gets its face colour back
 * even when drawing throws.
 */
#include "figure/output/export.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>
#include <vector>

#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/output/png_writer.h"

namespace kovra::fig {

ExportFormat format_for_path(const QString& path) {
    // Only the text after the last dot counts, in any case: "plot.v2.PNG" gives png. A path
    // without an extension ends in the error below.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("png")) return ExportFormat::Png;
    if (ext == QLatin1String("pdf")) return ExportFormat::Pdf;
    if (ext == QLatin1String("svg")) return ExportFormat::Svg;
    throw FigureError("Formato de arquivo não suportado: '" + ext.toStdString() +
                      "' (use .png, .pdf ou .svg)");
}

namespace {

// The area to export in figure pixels: the drawn content plus the pad, or the whole figure.
QRectF export_area(Figure& figure, const SaveOptions& o) {
    const QRectF whole(0, 0, figure.width_px(), figure.height_px());
    if (!o.tight) return whole;
    // A throw-away pass on a tiny device finds what is drawn; everything outside it is clipped away cheaply.
    QImage probe(8, 8, QImage::Format_ARGB32_Premultiplied);
    QRectF drawn;
    {
        QPainter painter(&probe);
        try {
            figure.draw(painter, &drawn);
        } catch (...) {
            painter.end();
            throw;
        }
    }
    // With nothing drawn there is no content to fit, so the whole figure is exported.
    if (drawn.isNull()) return whole;
    // The pad is in inches: 0.1 at 100 dpi adds 10 figure pixels on each side. The result may
    // reach past the figure's edges, even to negative coordinates.
    const double pad = o.pad_inches * figure.dpi();
    return drawn.adjusted(-pad, -pad, pad, pad);
}

// `face_filled`: the device is already filled with the face colour (or cleared, when transparent).
void paint_area(Figure& figure, QPainter& painter, const QRectF& area, const SaveOptions& o, bool face_filled = false) {
    // Filled before the translation, while the origin is still the area's corner, so the pad
    // outside the figure gets the face colour too.
    if (!face_filled && !o.transparent && figure.facecolor().alpha() > 0)
        painter.fillRect(QRectF(QPointF(0, 0), area.size()), figure.facecolor());
    painter.translate(-area.topLeft());
    const QColor face = figure.facecolor();
    // The figure itself is changed for this one drawing, so both the normal and the throwing path
    // below must restore the colour.
    if (o.transparent) figure.set_facecolor(QColor(0, 0, 0, 0));
    try {
        figure.draw(painter);
    } catch (...) {
        figure.set_facecolor(face);
        throw;
    }
    figure.set_facecolor(face);
}

// A w x h image for the export. Up to KEPT_IMAGE_BYTES its pixels stay allocated for the next
// export: a fresh buffer this size costs more in page faults than its filling.
QImage export_image(int w, int h) {
    constexpr std::size_t KEPT_IMAGE_BYTES = std::size_t{48} << 20;
    const std::size_t bytes = 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The returned image only borrows this buffer, so it must be finished with before the next
    // call on the same thread. Old pixels remain in it, so the caller has to fill the image first.
    thread_local std::vector<uchar> kept;
    if (bytes > KEPT_IMAGE_BYTES) {
        // Swapping with an empty vector really releases the memory, which clear() would not.
        std::vector<uchar>().swap(kept);
        return QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    }
    if (kept.size() < bytes) kept.resize(bytes);
    return QImage(kept.data(), w, h, 4 * w, QImage::Format_ARGB32_Premultiplied);
}

void write_png(Figure& figure, QIODevice& device, const QRectF& area, const SaveOptions& o) {
    const double dpi = o.dpi.value_or(figure.dpi());
    // Written as a negated comparison so that NaN is rejected along with zero and negatives.
    if (!(dpi > 0) || !std::isfinite(dpi)) throw FigureError("Resolução de exportação inválida");
    const double scale = dpi / figure.dpi();
    // Rounded up so no partial pixel is lost: 640.2 figure pixels at scale 2 give 1281. An empty
    // area still yields one pixel.
    const int w = std::max(1, static_cast<int>(std::ceil(area.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(area.height() * scale)));
    // Multiplied as double, since the product could overflow an int.
    if (static_cast<double>(w) * h > 400e6) throw FigureError("Imagem grande demais para exportar");
    QImage image = export_image(w, h);
    if (image.isNull()) throw FigureError("Memória insuficiente para exportar a imagem");
    // The whole image, to its last partly covered row and column, takes the face.
    image.fill(o.transparent ? QColor(Qt::transparent) : figure.facecolor());
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        try {
            paint_area(figure, painter, area, o, true);
        } catch (...) {
            painter.end();
            throw;
        }
    }
    const QByteArray png = encode_png(image, dpi, o.transparent);
    if (device.write(png) != png.size())
        throw FigureError("Não foi possível gravar a imagem PNG: " + device.errorString().toStdString());
}

void write_pdf(Figure& figure, QIODevice& device, const QRectF& area) {
    QPdfWriter writer(&device);
    // At the figure's own resolution one painter unit is one figure pixel, so no scaling is
    // needed.
    writer.setResolution(static_cast<int>(std::lround(figure.dpi())));
    writer.setPageSize(QPageSize(QSizeF(area.width() / figure.dpi(), area.height() / figure.dpi()), QPageSize::Inch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("kovra::fig"));
    QPainter painter;
    if (!painter.begin(&writer)) throw FigureError("Não foi possível gravar o PDF");
    // Images are data (colour maps of measurements): no JPEG artefacts in them.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    try {
        paint_area(figure, painter, area, SaveOptions{});
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
}

void write_svg(Figure& figure, QIODevice& device, const QRectF& area) {
    QSvgGenerator generator;
    generator.setOutputDevice(&device);
    generator.setResolution(static_cast<int>(std::lround(figure.dpi())));
    // The size is rounded to whole pixels while the view box keeps the exact fractional area.
    generator.setSize(area.size().toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), area.size()));
    QPainter painter;
    if (!painter.begin(&generator)) throw FigureError("Não foi possível gravar o SVG");
    try {
        paint_area(figure, painter, area, SaveOptions{});
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
}

}  // namespace

void savefig(Figure& figure, QIODevice& device, ExportFormat format, const SaveOptions& options) {
    if (!device.isWritable()) throw FigureError("O destino da exportação não está aberto para escrita");
    const QRectF area = export_area(figure, options);
    switch (format) {
        case ExportFormat::Png: write_png(figure, device, area, options); break;
        case ExportFormat::Pdf: write_pdf(figure, device, area); break;
        case ExportFormat::Svg: write_svg(figure, device, area); break;
    }
}

void savefig(Figure& figure, const QString& path, const SaveOptions& options) {
    // Resolved before the file is opened, so an unsupported extension touches nothing on disk.
    const ExportFormat format = format_for_path(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FigureError("Não foi possível abrir o arquivo para escrita: " + path.toStdString());
    savefig(figure, file, format, options);
    // QSaveFile writes to a temporary file until here; if the export throws earlier, an existing
    // file at the path stays as it was.
    if (!file.commit()) throw FigureError("Não foi possível gravar o arquivo: " + path.toStdString());
}

}  // namespace kovra::fig
