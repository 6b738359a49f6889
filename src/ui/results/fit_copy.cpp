// Copying the last experimental fit to the clipboard, ready to paste into a spreadsheet.
#include <QClipboard>
#include <QGuiApplication>

#include "ui/dialogs.h"
#include "ui/plot_ui.h"

namespace kovra {

void PlotUI::copy_fit_result() {
    if (!_last_fit) {
        dialogs().warning("Aviso", "Nenhum ajuste para copiar.\nGere o gráfico com um modelo de ajuste primeiro.");
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(fit_summary_tsv(*_last_fit)));
}

}  // namespace kovra
