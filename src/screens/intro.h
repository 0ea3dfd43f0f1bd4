#pragma once
// Intro screen: class TForm5, the instance Form5.
// The intro video in a 640x480 panel over a line of red text. Esc stops it and
// goes on; its timer closes it after 36 s anyway and arms the music's repeat
// timer (which the music's start has armed already when the intro was skipped).
#include "platform/toolkit/forms.h"
#include "platform/toolkit/media.h"
#include "screens/screens.h"

namespace rotorix::screens {

class TForm5 : public platform::TForm {
 public:
  TForm5(platform::Application& app, platform::AudioDevice& audio, Screens& screens,
         const std::string& videoFile);
  void FormCreate() override;
  void FormActivate() override;
  void FormKeyDown(int vk) override;
  // A controller's Start skips the intro as back (Esc) does.
  int KeyForPad(platform::PadKey key) const override;
  // The skip hint names Start once the controller was the last used.
  void FormInputChanged() override;
  void Timer1Timer();

  platform::TPanel Panel1;
  platform::TLabel Label1;
  platform::TMediaPlayer MediaPlayer1;
  platform::TTimer Timer1;

 private:
  Screens& screens_;
};

}  // namespace rotorix::screens
