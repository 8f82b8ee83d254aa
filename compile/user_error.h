#pragma once

#include <stdexcept>
#include <string>

namespace brassmill {

// A failure the user must see. Its message is the exact text for the error box (UTF-8);
// it travels up to the one place that shows it.
class UserError : public std::runtime_error {
public:
    explicit UserError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace brassmill
