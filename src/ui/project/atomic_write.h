#pragma once
// Writing a file so that a failure never harms it: the bytes go to a temporary file in the
// target's folder, which replaces the target only once everything has been written.
#include <QString>
#include <functional>

class QIODevice;

namespace kovra {

// Runs `write` on the temporary file and then puts it in place of `path`. Any failure, the
// writer's own included, leaves the previous file untouched and no temporary file behind, and
// is thrown as kovra::Error saying why in Portuguese.
void write_atomically(const QString& path, const std::function<void(QIODevice&)>& write);

}  // namespace kovra
