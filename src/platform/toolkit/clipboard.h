#pragma once
// The desktop's clipboard, as the edit boxes use it: text in UTF-8. The
// desktop backend puts the system's clipboard behind it; without one (the
// headless runner, the tests) the program keeps its own.
#include <string>

namespace rotorix::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The text on the clipboard, empty when it holds none.
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& utf8) = 0;
};

// A clipboard the program keeps for itself.
class OwnClipboard final : public Clipboard {
 public:
  std::string Text() const override { return text_; }
  void SetText(const std::string& utf8) override { text_ = utf8; }

 private:
  std::string text_;
};

}  // namespace rotorix::platform
