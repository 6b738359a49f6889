#pragma once
// The one failure type that crosses a layer; what() is the Portuguese message shown to the user.
#include <stdexcept>
#include <string>

namespace kovra {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kovra
