// Results out: the last experimental fit copied to the clipboard, ready to paste into a
// spreadsheet, and the batch parameter table and the last thermal-lens average saved as CSV.
#include <QClipboard>
#include <QGuiApplication>
#include <QIODevice>
#include <QLineEdit>

#include <algorithm>

#include <exception>

#include "core/error.h"
#include "ui/batch/batch_fields.h"
#include "ui/dialogs.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/plot_ui.h"
#include "ui/project/atomic_write.h"

namespace kovra {

namespace {

const std::vector<FileType> CSV_TYPES = {{"Tabela CSV", "*.csv"}, {"Todos os arquivos", "*.*"}};

// A null widget reads as an empty string, so the export still runs when the panel or one of its
// fields does not exist.
std::string entry_text(const QLineEdit* entry) { return entry ? entry->text().toStdString() : std::string(); }

// The save dialog, then `text` written in place of the chosen file; an error box when that fails.
void save_csv(Dialogs& dialogs, const std::string& title, const std::string& initial_name, const std::string& text) {
    // An empty result means that no path was chosen; it ends the export silently, with neither a
    // file nor an error box.
    const auto path = dialogs.save_file(title, CSV_TYPES, ".csv", initial_name);
    if (!path) return;
    try {
        write_atomically(QString::fromStdString(*path), [&text](QIODevice& device) {
            // QIODevice::write returns -1 on failure and may accept fewer bytes than asked, so
            // both cases are caught by comparing with the full size. Throwing leaves the callback
            // through write_atomically and ends in the catch below, which shows the message. Empty
            // text passes, as 0 equals 0.
            if (device.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
                throw Error("Falha ao gravar o arquivo (disco cheio ou sem acesso).");
        });
    } catch (const std::exception& e) {
        dialogs.error("Erro ao exportar", e.what());
    }
}

}  // namespace

void PlotUI::copy_fit_result() {
    if (!_last_fit) {
        dialogs().warning("Aviso", "Nenhum ajuste para copiar.\nGere o gráfico com um modelo de ajuste primeiro.");
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(fit_summary_tsv(*_last_fit)));
}

void PlotUI::batch_export_table() {
    // One fitted sample is enough to export, and an empty batch gives false and so the same
    // warning. The table is then given the whole sample list, unfitted samples included.
    const bool any_fit = std::any_of(batch_engine.samples.begin(), batch_engine.samples.end(),
                                     [](const SampleResult& s) { return s.fitted(); });
    if (!any_fit) {
        dialogs().warning("Aviso", "Nenhuma amostra ajustada para exportar.\nAjuste o lote primeiro.");
        return;
    }
    // The keys and factors are read from the panel at the moment of export, so edits made since
    // the fit take effect. Without a panel both parsers receive empty text.
    const SidebarUI* s = sidebar();
    const auto keys = batch_fields::param_keys(entry_text(s ? s->batch_param_keys : nullptr));
    const auto factors = batch_fields::display_factors(entry_text(s ? s->batch_param_scale : nullptr));
    save_csv(dialogs(), "Exportar Tabela (CSV)", "tabela_lote.csv", param_table_csv(batch_engine.samples, keys, factors));
}

void PlotUI::tl_export_average() {
    if (!_last_average) {
        dialogs().warning("Aviso", "Nenhuma média calculada para exportar.\n"
                                   "Calcule a média dos arquivos ou dos ciclos primeiro.");
        return;
    }
    // The three columns come from the same stored average, so times, means and sigmas belong to
    // one calculation.
    save_csv(dialogs(), "Exportar Média (CSV)", "media_lente_termica.csv",
             average_csv(_last_average->t, _last_average->mean, _last_average->sigma));
}

}  // namespace kovra
