#pragma once
// One stored value of a project file: a JSON string, integer, double or boolean.
#include <string>
#include <variant>

namespace kovra::project {

using Value = std::variant<std::string, long long, double, bool>;

}  // namespace kovra::project
