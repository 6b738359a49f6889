// The workspace's project actions: save as, quick save, open, and the writing itself.
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/project/atomic_write.h"
#include "ui/project/project_controls.h"
#include "ui/project/project_format.h"

namespace kovra {

namespace {

const std::vector<FileType> PROJECT_TYPES = {{"Projeto KOVRA", "*.kvr"}};

// Checks for existence first so that a missing file gets its own message. readAll gives back
// whatever it managed to read, so file.error() is what tells a failed read from an empty file; an
// empty file returns empty bytes, which parse_project then refuses.
QByteArray read_whole_file(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.exists()) throw Error("Arquivo não encontrado: " + path);
    if (!file.open(QIODevice::ReadOnly)) throw Error("Não foi possível abrir o arquivo: " + path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw Error("Não foi possível ler o arquivo: " + path);
    return bytes;
}

}  // namespace

// Builds the whole text before write_atomically opens anything, so a value that json_value rejects
// throws while the disk is still untouched. Errors go up to the caller, which shows the dialog.
void PlotUI::_write_project(const std::string& path) {
    const SidebarUI* side = sidebar();
    std::vector<std::pair<std::string, project::Value>> entries;
    entries.emplace_back("mode", mode);
    for (const project::Member& m : project::members()) {
        // Without a panel the control is null, and written_value falls back to the carried value
        // or the default.
        const QWidget* control = side ? project::control_of(*side, m.control) : nullptr;
        entries.emplace_back(std::string(m.key), project::written_value(m, control, _carried_members));
    }
    const std::string text = project::project_text(entries);
    write_atomically(QString::fromStdString(path), [&text](QIODevice& device) {
        const auto size = static_cast<qint64>(text.size());
        // A short write must throw here, inside the callback, so that write_atomically abandons
        // the temporary file instead of committing a cut-off project.
        if (device.write(text.data(), size) != size) throw Error("Falha ao gravar o projeto.");
    });
}

void PlotUI::save_project() {
    const auto path = dialogs().save_file("Salvar Projeto", PROJECT_TYPES, ".kvr");
    if (!path) return;
    last_saved_file = *path;  // kept even when the write below fails
    try {
        _write_project(*path);
    } catch (const std::exception& e) {
        dialogs().error("Erro", std::string("O projeto não foi salvo.\n\n") + e.what());
    }
}

void PlotUI::quick_save() {
    if (last_saved_file.empty()) {
        save_project();
        return;
    }
    try {
        _write_project(last_saved_file);
    } catch (const std::exception& e) {
        dialogs().error("Erro", std::string("O projeto não foi salvo.\n\n") + e.what());
    }
}

void PlotUI::load_project() {
    const auto path = dialogs().open_file("Abrir Projeto", PROJECT_TYPES);
    if (!path) return;
    project::Json stored;
    try {
        // `bytes` has to outlive the parse, because the string_view points into it.
        const QByteArray bytes = read_whole_file(*path);
        stored = project::parse_project(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::exception& e) {
        dialogs().error("Erro", e.what());
        return;
    }
    // Reached only after a successful parse: a failed open has returned above with the panel, the
    // quick-save target and the carried values unchanged.
    last_saved_file = *path;

    SidebarUI* side = sidebar();
    for (std::string_view name : project::restore_order()) {
        const project::Member* m = project::member_for_control(name);
        if (!m || !side) continue;
        // A missing key still reaches restore_control as nullptr, which clears a text entry and
        // unticks a check box.
        project::restore_control(*m, project::control_of(*side, name), project::find(stored, m->key));
    }
    // What this environment cannot show is written back unchanged by the next save.
    _carried_members.clear();
    // Starting from the cleared map keeps values of the previously opened project out of this one.
    for (const project::Member& m : project::members()) {
        if (side && project::control_of(*side, m.control)) continue;
        if (auto v = project::carried_value(project::find(stored, m.key))) _carried_members.emplace(m.key, std::move(*v));
    }
}

}  // namespace kovra
