#include "ui/project/atomic_write.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <string>

#include "core/error.h"

namespace kovra {

namespace {

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Why the temporary file could not be created next to `path`.
std::string open_failure(const QString& path) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists()) return "A pasta não existe: " + native(folder.absoluteFilePath());
    if (!folder.isDir()) return "O caminho não é uma pasta: " + native(folder.absoluteFilePath());
    if (target.isDir()) return "Já existe uma pasta com este nome: " + native(target.absoluteFilePath());
    if (!folder.isWritable()) return "Sem permissão para gravar em " + native(folder.absoluteFilePath());
    if (target.exists() && !target.isWritable())
        return "Sem permissão para gravar em " + native(target.absoluteFilePath());
    return "Não foi possível criar o arquivo " + native(target.absoluteFilePath());
}

}  // namespace

void write_atomically(const QString& path, const std::function<void(QIODevice&)>& write) {
    if (path.isEmpty()) throw Error("Nenhum arquivo indicado para gravar.");
    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what could leave it half written.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) throw Error(open_failure(path));
    write(file);  // a throw discards the temporary file with `file`
    if (file.error() != QFileDevice::NoError)
        throw Error("Falha ao gravar " + native(QFileInfo(path).absoluteFilePath()) +
                    " (disco cheio ou sem acesso).");
    if (!file.commit()) {
        const QFileInfo target(path);
        if (!QFileInfo(target.absolutePath()).isWritable())
            throw Error("Sem permissão para gravar em " + native(target.absolutePath()));
        throw Error("Falha ao gravar " + native(target.absoluteFilePath()) + " (disco cheio ou sem acesso).");
    }
}

}  // namespace kovra
