// The workspace's figure exports: PNG at 300 dpi and vector PDF, both cropped to the drawn
// content with the standard 0.1 inch pad and the figure's own background; SVG on request.
#include <QString>

#include <exception>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "figure/output/export.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/project/atomic_write.h"

namespace kovra {

namespace {

constexpr double PNG_DPI = 300.0;

struct ImageDialog {
    const char* title;
    std::vector<FileType> types;
    const char* default_extension;
};

const char* format_name(fig::ExportFormat f) {
    switch (f) {
        case fig::ExportFormat::Png: return "PNG";
        case fig::ExportFormat::Pdf: return "PDF";
        case fig::ExportFormat::Svg: return "SVG";
    }
    return "";
}

void export_figure(PlotUI& ws, const ImageDialog& request) {
    Dialogs& dialogs = ws.dialogs();
    const auto path = dialogs.save_file(request.title, request.types, request.default_extension);
    if (!path) return;
    const QString target = QString::fromStdString(*path);
    try {
        // The chosen name's extension decides the format, whichever dialog asked for it.
        const fig::ExportFormat format = fig::format_for_path(target);
        fig::SaveOptions options;
        options.tight = true;
        options.pad_inches = 0.1;
        if (format == fig::ExportFormat::Png) options.dpi = PNG_DPI;
        write_atomically(target, [&](QIODevice& device) { fig::savefig(*ws.figure, device, format, options); });
        dialogs.info(std::string(format_name(format)) + " exportado", *path);
    } catch (const std::exception& e) {
        dialogs.error("Erro", std::string("A figura não foi exportada.\n\n") + e.what());
    }
}

}  // namespace

void PlotUI::save_png() {
    export_figure(*this, {"Exportar PNG", {{"PNG", "*.png"}, {"SVG", "*.svg"}, {"Todos", "*.*"}}, ".png"});
}

void PlotUI::save_pdf() {
    export_figure(*this, {"Exportar PDF", {{"PDF", "*.pdf"}, {"SVG", "*.svg"}, {"Todos", "*.*"}}, ".pdf"});
}

}  // namespace kovra
