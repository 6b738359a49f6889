#pragma once
// Compound documents (the OLE2 container of .xls workbooks): one named stream out of the file.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

// True when the bytes start with the compound-document signature.
bool is_compound_file(std::string_view file);

// Contents of the first stream of the directory whose name (compared without regard to ASCII
// case) is the earliest of `names`; nullopt when there is none. Every sector index, chain and
// size is checked against the file: a chain that leaves the file or loops, a directory entry
// that does not fit its fields or a stream larger than the file throws Error with a short
// cause ("diretório inválido", ...). The result is never larger than the file.
std::optional<std::string> read_compound_stream(std::string_view file, std::initializer_list<std::string_view> names);

}  // namespace kovra
