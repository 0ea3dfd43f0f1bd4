// Intro screen: class TForm5, the instance Form5.
#include "screens/intro.h"

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "platform/toolkit/pointer.h"

namespace rotorix::screens {

using platform::Rect;

// The window is 25 pixels taller than the 480-pixel video panel, which leaves a strip for the hint
// at y 488.
TForm5::TForm5(platform::Application& app, platform::AudioDevice& audio, Screens& screens,
               const std::string& videoFile)
    : TForm(app, "Form5", 640, 505),
      Panel1(*this, "Panel1", Rect{0, 0, 640, 480}),
      Label1(*this, "Label1", Rect{224, 488, 160, 16}, "PRESS ESCAPE TO SKIP",
             platform::Font::CharHeight("System", 11, platform::kRed)),
      MediaPlayer1(app, audio, "Form5"),
      Timer1(app, "Form5.Timer1", 36000, [this] { Timer1Timer(); }),
      screens_(screens) {
  CenterOnScreen();
  MediaPlayer1.SetDisplay(Panel1);
  // With an empty name no video is opened; the screen, its hint and its timer work the same.
  if (!videoFile.empty()) MediaPlayer1.Open(videoFile);
}

void TForm5::FormCreate() {
  platform::Pointer& pointer = App().GetPointer();
  pointer.LoadFromFile(5, assets::kCursorFile);
  pointer.SetShape(5);
}

void TForm5::FormActivate() {
  MediaPlayer1.Play();
}

void TForm5::FormKeyDown(int vk) {
  if (vk != 27) return;
  // Timer1 is not stopped here, so Timer1Timer can still run after the skip and enable Timer6.
  MediaPlayer1.Stop();
  Close();
}

int TForm5::KeyForPad(platform::PadKey key) const {
  // Start becomes key code 27, the one FormKeyDown takes as the skip; other pad keys keep the base
  // form's mapping.
  return key == platform::PadKey::Start ? 27 : TForm::KeyForPad(key);
}

void TForm5::FormInputChanged() {
  Label1.SetCaption(App().PadLastUsed() ? "PRESS START TO SKIP" : "PRESS ESCAPE TO SKIP");
}

void TForm5::Timer1Timer() {
  // Switched off first so that it fires once, not every 36 seconds.
  Timer1.SetEnabled(false);
  Close();  // does nothing when Esc has closed the screen already
  screens_.Form1->Timer6.SetEnabled(true);
}

}  // namespace rotorix::screens
