#pragma once
// Info (credits) screen: class TForm4, the instance Form4.
// The credits picture, left when Esc is released.
#include "platform/toolkit/forms.h"
#include "screens/screens.h"

namespace rotorix::screens {

class TForm4 : public platform::TForm {
 public:
  TForm4(platform::Application& app, Screens& screens);
  void FormCreate() override;
  void FormActivate() override;
  void FormKeyUp(int vk) override;

 private:
  Screens& screens_;
  platform::TImage Image1;
};

}  // namespace rotorix::screens
