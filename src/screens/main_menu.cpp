// Main menu screen: class TForm2, the instance Form2.
#include "screens/main_menu.h"

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "scores/score_file.h"
#include "screens/difficulty.h"
#include "screens/info.h"
#include "screens/options.h"

namespace rotorix::screens {

using platform::Rect;

namespace {
constexpr int kVkEnter = 13, kVkUp = 38, kVkDown = 40, kVkO = 'O';
// The table's rows start at x 128 inside the dark board (x 118 to 432, a 2-pixel border); a row ends as
// far from the border on the right as it starts on the left.
constexpr int kRowLeft = 128, kRowWidth = 430 - 8 - kRowLeft;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

platform::Font RowFont() {
  return platform::Font::CharHeight("Arial", 19, platform::kRed);
}

// The text without its last character (UTF-8: the lead byte and its continuation bytes).
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
}

// More characters than any row can show (a row holds fewer than 150 of the narrowest letter): a longer
// name is first cut to this many, so a name of 65,536 letters costs what a short one does.
constexpr std::size_t kMostCharacters = 150;

// The text's first `most` characters (UTF-8), or all of it.
std::string FirstCharacters(const std::string& text, std::size_t most) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == most)
      return text.substr(0, i);
  }
  return text;
}
}  // namespace

std::string FitScoreRow(const std::string& name, const std::string& score, int maxWidth,
                        const std::function<int(const std::string&)>& widthOf) {
  const std::string tail = " - " + score;
  std::string cut = FirstCharacters(name, kMostCharacters);
  if (cut == name && widthOf(name + tail) <= maxWidth) return name + tail;
  // The name gives way, never the score: trailing spaces go with the cut letters.
  do {
    DropLastCharacter(cut);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  } while (!cut.empty() && widthOf(cut + kEllipsis + tail) > maxWidth);
  return cut + kEllipsis + tail;
}

TForm2::TForm2(platform::Application& app, Screens& screens)
    : TForm(app, "Form2", platform::kScreenWidth, platform::kScreenHeight),
      screens_(screens),
      Image1(*this, "Image1", Rect{0, 0, 800, 600}, assets::ScreenPictureWhenShown("title")),
      hint_(*this, "Hint", Rect{612, 432, 176, 20}, "O - OPTIONS",
            platform::Font::CharHeight("Arial", 18, platform::kYellow)) {
  highlights_[0] = std::make_unique<platform::TImage>(*this, "Image2", Rect{596, 234, 197, 71},
                                                      assets::ScreenPictureWhenShown("menu_new"));
  highlights_[1] = std::make_unique<platform::TImage>(*this, "Image3", Rect{596, 299, 189, 47},
                                                      assets::ScreenPictureWhenShown("menu_credits"));
  highlights_[2] = std::make_unique<platform::TImage>(*this, "Image4", Rect{596, 345, 189, 105},
                                                      assets::ScreenPictureWhenShown("menu_quit"));
  highlights_[1]->SetVisible(false);
  highlights_[2]->SetVisible(false);
  for (int i = 0; i < 5; ++i) {
    labels_[static_cast<std::size_t>(i)] = std::make_unique<platform::TLabel>(
        *this, "Label" + std::to_string(i + 1), Rect{kRowLeft, 8 + 16 * i, 0, 22}, "X", RowFont());
  }
  MoveTo(155, 49);  // where the screen was laid out; its creation moves it to the corner
}

void TForm2::FormCreate() {
  menuIndex_ = 1;
  MoveTo(0, 0);
}

void TForm2::FormShow() {
  // The hint shows where the options are kept in a file: always in the game,
  // never in a run of the runner without one, whose pictures stay as they were.
  hint_.SetVisible(screens_.FormOptions->KeepsAFile());
  ShowHint();
  // Each place shows as soon as it has been read; a name too long for the board is cut short.
  const auto widthOf = [this](const std::string& text) {
    int w = 0, h = 0;
    App().Text().Measure(text, RowFont(), &w, &h);
    return w;
  };
  scores::ReadScoreTable([&](int place, const scores::ScoreEntry& entry) {
    ScoreLabel(place).SetCaption(FitScoreRow(scores::Cp1252ToUtf8(entry.name),
                                             scores::Cp1252ToUtf8(entry.scoreText), kRowWidth, widthOf));
  });
}

void TForm2::ShowHint() {
  const char* text = App().PadLastUsed() ? "START - OPTIONS" : "O - OPTIONS";
  if (hint_.Caption() != text) hint_.SetCaption(text);
}

void TForm2::FormInputChanged() {
  ShowHint();
}

void TForm2::FormPadRepeat(platform::PadKey key) {
  if (key == platform::PadKey::Up || key == platform::PadKey::Down) FormKeyUp(KeyForPad(key));
}

void TForm2::ShowHighlight() {
  for (int i = 0; i < 3; ++i) highlights_[static_cast<std::size_t>(i)]->SetVisible(i == menuIndex_ - 1);
}

int TForm2::KeyForPad(platform::PadKey key) const {
  return key == platform::PadKey::Start ? kVkO : TForm::KeyForPad(key);
}

void TForm2::FormKeyUp(int vk) {
  if (vk == kVkUp) --menuIndex_;
  if (vk == kVkDown) ++menuIndex_;
  if (menuIndex_ < 1) menuIndex_ = 3;
  if (menuIndex_ > 3) menuIndex_ = 1;
  game::TForm1& form1 = *screens_.Form1;
  form1.DXWaveList1.PlayWave("move");
  ShowHighlight();
  if (vk == kVkO) screens_.FormOptions->ShowModal();
  if (vk != kVkEnter) return;
  form1.DXWaveList1.PlayWave("done");
  if (menuIndex_ == 1) screens_.Form3->ShowModal();
  if (menuIndex_ == 2) screens_.Form4->ShowModal();
  if (menuIndex_ == 3) form1.Close();
}

}  // namespace rotorix::screens
