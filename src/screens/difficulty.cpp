// Difficulty screen: class TForm3, the instance Form3.
#include "screens/difficulty.h"

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "screens/main_menu.h"

namespace rotorix::screens {

using platform::Font;
using platform::Rect;

namespace {
constexpr int kVkEnter = 13, kVkEsc = 27, kVkUp = 38, kVkDown = 40;
constexpr int kEntries = 10;
}  // namespace

TForm3::TForm3(platform::Application& app, Screens& screens)
    : TForm(app, "Form3", platform::kScreenWidth, platform::kScreenHeight),
      screens_(screens),
      Image1(*this, "Image1", Rect{0, 0, 800, 600}, assets::ScreenPictureWhenShown("difficulty")),
      Label1(*this, "Label1", Rect{24, 40, 412, 55}, "SELECT DIFICULT",
             Font::CharHeight("Arial", 48, platform::kBlack)) {
  // Entries 1 to 9 stand 40 pixels apart, from y 112 to 432; entry 10 takes the next step, 472, in
  // a box wide enough for its words. Label names run one ahead of the entries because Label1 is
  // the heading. Entry 1 starts black to match the initial difficultyIndex_.
  for (int n = 1; n <= kEntries; ++n) {
    const bool scoreMode = n == kEntries;
    const Rect box = scoreMode ? Rect{184, 472, 255, 42} : Rect{184, 112 + 40 * (n - 1), 21, 42};
    entries_[static_cast<std::size_t>(n - 1)] = std::make_unique<platform::TLabel>(
        *this, "Label" + std::to_string(n + 1), box, scoreMode ? "SCORE MODE" : std::to_string(n),
        Font::CharHeight("Arial", 37, n == 1 ? platform::kBlack : platform::kYellow));
  }
}

void TForm3::FormCreate() {
  MoveTo(0, 0);
  difficultyIndex_ = 1;
}

// The contrast setting is read again at each showing, so a change made since the last one takes
// effect here.
void TForm3::FormShow() {
  MarkChosen();
}

void TForm3::MarkChosen() {
  const bool contrast = screens_.Form1->Contrast();
  // Goes through all ten entries, so the backing also leaves the entry chosen before, and leaves
  // every entry once contrast is off.
  for (int n = 1; n <= kEntries; ++n) {
    EntryLabel(n).SetBacking(contrast && n == difficultyIndex_ ? std::optional(platform::kWhite)
                                                               : std::nullopt);
  }
}

void TForm3::FormKeyDown(int vk) {
  if (vk == kVkEsc) {
    Close();  // the loop ends once this handler has run to its end
    screens_.Form1->DXWaveList1.PlayWave("done");
  }
  if (vk == kVkUp) --difficultyIndex_;
  if (vk == kVkDown) ++difficultyIndex_;
  // The ends do not wrap: Up on entry 1 gives 0 and comes back to 1, Down on entry 10 gives 11 and
  // comes back to 10.
  difficultyIndex_ = std::clamp(difficultyIndex_, 1, kEntries);
  const int n = difficultyIndex_;
  screens_.Form1->DXWaveList1.PlayWave("move");
  // The selection moves one step at most, so recolouring the neighbours
  // keeps exactly one black label.
  if (n > 1) EntryLabel(n - 1).SetColor(platform::kYellow);
  EntryLabel(n).SetColor(platform::kBlack);
  if (n < kEntries) EntryLabel(n + 1).SetColor(platform::kYellow);
  MarkChosen();
}

// Acts on the release of Enter, with the index FormKeyDown has kept within 1 to 10. Both this
// screen and the menu, Form2, are closed after StartMission.
void TForm3::FormKeyUp(int vk) {
  if (vk != kVkEnter) return;
  screens_.Form1->DXWaveList1.PlayWave("done");
  screens_.Form1->StartMission(difficultyIndex_);
  screens_.Form2->Close();
  Close();
}

}  // namespace rotorix::screens
