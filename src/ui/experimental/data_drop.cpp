// Data files dropped on the window in the experimental environment open as through the
// "Abrir Arquivo de Dados" button: one local file with a data extension; anything else is
// refused with a short message.
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "ui/busy.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"

namespace kovra {

namespace {

bool has_data_extension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* ext : {"txt", "csv", "dat", "xlsx", "xls"})
        if (suffix == QLatin1String(ext)) return true;
    return false;
}

}  // namespace

bool PlotUI::accepts_data_drop(const QMimeData* mime) const {
    return mode == "experimental" && mime && mime->hasUrls();
}

void PlotUI::drop_data(const QMimeData* mime) {
    if (!accepts_data_drop(mime)) return;
    BusyScope busy;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile() || !has_data_extension(urls.front().toLocalFile())) {
        dialogs().warning("Aviso", "Solte um único arquivo de dados (.txt, .csv, .dat, .xlsx ou .xls).");
        return;
    }
    _open_data_file(urls.front().toLocalFile().toStdString());
}

}  // namespace kovra
