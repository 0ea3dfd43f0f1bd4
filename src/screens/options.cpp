// Options screen: the instance FormOptions.
#include "screens/options.h"

#include <algorithm>
#include <cctype>

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "settings/key_names.h"
#include "settings/table.h"

namespace rotorix::screens {

using platform::Font;
using platform::Rect;
using settings::Settings;

namespace {

constexpr int kVkBackspace = 8, kVkEnter = 13, kVkEsc = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39,
              kVkDown = 40, kVkDelete = 46;
constexpr int kTop = 100, kStep = 33;
// The lines the screen has room for; the others scroll into these places.
constexpr int kSlots = 14;

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The screen's lines: every setting the table gives a caption, in its order, then DEFAULTS (none), then
// the accessibility settings below it, so the first 14 places show what they always did.
std::vector<const settings::Setting*> ScreenLines() {
  std::vector<const settings::Setting*> lines;
  for (const settings::Setting& row : settings::Table()) {
    if (row.caption && !row.ForAccess()) lines.push_back(&row);
  }
  lines.push_back(nullptr);
  for (const settings::Setting& row : settings::Table()) {
    if (row.caption && row.ForAccess()) lines.push_back(&row);
  }
  return lines;
}

}  // namespace

TFormOptions::TFormOptions(platform::Application& app, Screens& screens, settings::SettingsFile& file,
                           std::function<void(const Settings&)> apply)
    : TForm(app, "FormOptions", platform::kScreenWidth, platform::kScreenHeight),
      screens_(screens),
      file_(file),
      apply_(std::move(apply)),
      all_(ScreenLines()),
      Image1(*this, "Image1", Rect{0, 0, 800, 600}, assets::ScreenPictureWhenShown("difficulty")),
      Label1(*this, "Label1", Rect{24, 40, 412, 55}, "OPTIONS",
             Font::CharHeight("Arial", 48, platform::kBlack)),
      Label2(*this, "Label2", Rect{60, 572, 700, 22},
             "LEFT/RIGHT: CHANGE   ENTER: ADD A KEY   DELETE: FIRST KEY ONLY   ESC: BACK",
             Font::CharHeight("Arial", 18, platform::kYellow)) {
  ListLines(false);
  for (int i = 0; i < kSlots; ++i) {
    const int y = kTop + kStep * i;
    const std::uint32_t colour = i == 0 ? platform::kBlack : platform::kYellow;
    const std::string n = std::to_string(i + 1);
    names_.push_back(std::make_unique<platform::TLabel>(*this, "Name" + n, Rect{60, y, 260, 34}, Caption(i),
                                                        Font::CharHeight("Arial", 30, colour)));
    valueLabels_.push_back(std::make_unique<platform::TLabel>(*this, "Value" + n, Rect{330, y, 460, 34}, "",
                                                              Font::CharHeight("Arial", 30, colour)));
  }
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::FormCreate() {
  MoveTo(0, 0);
  line_ = 0;
  top_ = 0;
}

// Each showing starts from what is in force, on the line left last time.
void TFormOptions::FormShow() {
  values_ = file_.Values();
  capturing_ = false;
  const platform::JoystickState& joystick = App().Joystick();
  ListLines((joystick.attached && joystick.pad) || values_.pad != settings::PadBindings{});
  ShowLines();
}

// However the screen goes (Esc, the window's close, the game ending while it is up), what the player set
// here and saw in force is kept.
void TFormOptions::FormHide() {
  file_.Save(values_);
}

// The first use of a controller on this screen brings its lines in.
void TFormOptions::FormPadKey(platform::PadKey key, bool down) {
  if (lines_.size() != all_.size()) {
    ListLines(true);
    ShowLines();
  }
  TForm::FormPadKey(key, down);
}

// The lines the list holds, with or without the controller's; the chosen one
// stays chosen, or the next one that is left (DEFAULTS always is).
void TFormOptions::ListLines(bool withPad) {
  lines_.clear();
  for (int i = 0; i < static_cast<int>(all_.size()); ++i) {
    const settings::Setting* row = all_[static_cast<std::size_t>(i)];
    if (withPad || !row || !row->ForController()) lines_.push_back(i);
  }
  const auto chosen = std::lower_bound(lines_.begin(), lines_.end(), line_);
  line_ = *chosen;
  const int at = static_cast<int>(chosen - lines_.begin());
  top_ = std::clamp(std::min(top_, static_cast<int>(lines_.size()) - kSlots), at - (kSlots - 1), at);
  top_ = std::max(top_, 0);
}

// The caption of the line in a place of the list; "" for a place the list does not reach.
std::string TFormOptions::Caption(int slot) const {
  const std::size_t at = static_cast<std::size_t>(top_ + slot);
  if (at >= lines_.size()) return "";
  const settings::Setting* row = all_[static_cast<std::size_t>(lines_[at])];
  return row ? row->caption : "DEFAULTS";
}

// Each place shows its line of the window: name, value, and black when chosen.
void TFormOptions::ShowLines() {
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::size_t at = static_cast<std::size_t>(top_ + slot);
    const int line = at < lines_.size() ? lines_[at] : -1;
    const settings::Setting* row = line >= 0 ? all_[static_cast<std::size_t>(line)] : nullptr;
    platform::TLabel& name = *names_[static_cast<std::size_t>(slot)];
    platform::TLabel& value = *valueLabels_[static_cast<std::size_t>(slot)];
    const std::string caption = Caption(slot);
    const std::string text = row ? Upper(row->Value(values_)) : "";
    const std::uint32_t colour = line == line_ ? platform::kBlack : platform::kYellow;
    if (name.Caption() != caption) name.SetCaption(caption);
    if (value.Caption() != text) value.SetCaption(text);
    if (name.Color() != colour) name.SetColor(colour);
    if (value.Color() != colour) value.SetColor(colour);
    const auto backing = values_.contrast && line == line_ ? std::optional(platform::kWhite) : std::nullopt;
    name.SetBacking(backing);
    value.SetBacking(backing);
  }
}

void TFormOptions::FormKeyDown(int vk) {
  if (capturing_) {
    Capture(vk);
    return;
  }
  game::TForm1& form1 = *screens_.Form1;
  const settings::Setting* row = all_[static_cast<std::size_t>(line_)];
  if (vk == kVkEsc) {
    Leave();
    return;
  }
  if (vk == kVkUp || vk == kVkDown) {
    const int last = static_cast<int>(lines_.size()) - 1;
    const int at = std::clamp(Place() + (vk == kVkUp ? -1 : 1), 0, last);
    line_ = lines_[static_cast<std::size_t>(at)];
    // The window follows the chosen line only when it would leave it.
    top_ = std::clamp(top_, at - (kSlots - 1), at);
    ShowLines();
  } else if ((vk == kVkLeft || vk == kVkRight) && row && row->step) {
    row->Step(values_, vk == kVkLeft ? -1 : 1);
    Changed();
  } else if ((vk == kVkDelete || vk == kVkBackspace) && row && row->keysOf) {
    settings::KeyCodes& keys = values_.Keys(*row->keysOf);
    keys = {keys[0], 0, 0};
    Changed();
  } else if (vk == kVkEnter && row && row->keysOf) {
    capturing_ = true;
    valueLabels_[static_cast<std::size_t>(Place() - top_)]->SetCaption("PRESS A KEY");
    return;
  } else if (vk == kVkEnter && !row) {
    // Back to the game as it came, for what this screen shows: the display mode, the monitor and the
    // window's size, which it does not, stay as they are.
    for (const settings::Setting* line : all_) {
      if (line) line->Reset(values_);
    }
    Changed();
  } else {
    return;
  }
  // After the change is in force, so the effects' new volume is heard.
  form1.DXWaveList1.PlayWave("move");
}

// The key pressed goes in front of the line's keys; it leaves any other
// place it had there, and the last of three falls off.
void TFormOptions::Capture(int vk) {
  capturing_ = false;
  const int code = App().KeyTableCode();
  if (vk != kVkEsc && !settings::KeyName(code).empty()) {
    settings::KeyCodes& keys = values_.Keys(*all_[static_cast<std::size_t>(line_)]->keysOf);
    settings::KeyCodes now{code, 0, 0};
    std::size_t n = 1;
    for (int k : keys) {
      if (k != 0 && k != code && n < now.size()) now[n++] = k;
    }
    keys = now;
    Changed();
    return;
  }
  ShowLines();
}

int TFormOptions::Place() const {
  return static_cast<int>(std::find(lines_.begin(), lines_.end(), line_) - lines_.begin());
}

void TFormOptions::Changed() {
  apply_(values_);
  ShowLines();
}

// Saved as the screen goes (FormHide).
void TFormOptions::Leave() {
  Close();
  screens_.Form1->DXWaveList1.PlayWave("done");
}

}  // namespace rotorix::screens
