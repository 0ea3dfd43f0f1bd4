#pragma once
// The one error type the game raises. A handler that throws it is stopped at
// the failing step and the message is shown in the error box.
#include <stdexcept>
#include <string>

namespace rotorix {

class GameError : public std::runtime_error {
 public:
  explicit GameError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace rotorix
