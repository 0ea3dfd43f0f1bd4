// Info (credits) screen: class TForm4, the instance Form4.
#include "screens/info.h"

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "platform/toolkit/pointer.h"

namespace rotorix::screens {

TForm4::TForm4(platform::Application& app, Screens& screens)
    : TForm(app, "Form4", platform::kScreenWidth, platform::kScreenHeight),
      screens_(screens),
      Image1(*this, "Image1", platform::Rect{0, 0, 800, 600}, assets::ScreenPictureWhenShown("credits")) {}

void TForm4::FormCreate() {
  MoveTo(0, 0);
}

void TForm4::FormActivate() {
  platform::Pointer& pointer = App().GetPointer();
  // The picture is loaded under number 5 before SetShape selects that number; both steps run at
  // each activation.
  pointer.LoadFromFile(5, assets::kCursorFile);
  pointer.SetShape(5);
}

void TForm4::FormKeyUp(int vk) {
  // 27 is Esc. The screen reacts to its release, and other keys do nothing.
  if (vk != 27) return;
  Close();
  screens_.Form1->DXWaveList1.PlayWave("done");
}

}  // namespace rotorix::screens
