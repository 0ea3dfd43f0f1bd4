#pragma once
// The error box: caption, error icon, message and an OK button, drawn in the
// game's own window. Enter, Space or Esc (on release) or a click on OK
// dismiss it.
#include <string>

#include "platform/toolkit/forms.h"

namespace rotorix::platform {

class ErrorBox : public TForm {
 public:
  ErrorBox(Application& app, const std::string& caption, const std::string& message);
  void FormKeyDown(int vk) override;
  void FormKeyUp(int vk) override;
  void Paint(Canvas& canvas) override;

 private:
  static int BoxWidth(Application& app, const std::string& caption, const std::string& message);
  std::string caption_;
  std::string message_;
  bool dismissKeyDown_ = false;
  TLbSpeedButton ok_;
};

}  // namespace rotorix::platform
