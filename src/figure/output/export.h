#pragma once
// Writing a figure to PNG (at a dpi), vector PDF or SVG, cropped to the drawn content plus a pad,
// keeping the figure's own background.
#include <QString>
#include <optional>

class QIODevice;

namespace kovra::fig {

class Figure;

enum class ExportFormat { Png, Pdf, Svg };

// From a file name's extension (any letter case): .png, .pdf, .svg. FigureError for any other.
ExportFormat format_for_path(const QString& path);

struct SaveOptions {
    std::optional<double> dpi;     // PNG resolution; default: the figure's dpi
    bool tight = true;             // crop to the drawn content plus pad_inches
    double pad_inches = 0.1;
    bool transparent = false;      // no background at all
};

// Writes the figure to `path`, the format chosen by its extension. FigureError on failure.
void savefig(Figure& figure, const QString& path, const SaveOptions& options = {});
// Writes to an open device (a temporary file for atomic saves) in an explicit format.
void savefig(Figure& figure, QIODevice& device, ExportFormat format, const SaveOptions& options = {});

}  // namespace kovra::fig
