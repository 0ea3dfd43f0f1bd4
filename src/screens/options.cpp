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

constexpr const char* kKeyHints =
    "LEFT/RIGHT: CHANGE   ENTER: ADD A KEY   DELETE: FIRST KEY ONLY   ESC: BACK";

std::string PadHints(const settings::PadBindings& pad) {
  return "D-PAD: CHOOSE, CHANGE   " + Upper(settings::PadButtonName(pad.confirm)) + ": ADD A KEY   " +
         Upper(settings::PadButtonName(pad.back)) + ": BACK";
}

// The caption of an action's line, for the words under the list ("MOVED FROM DOWN").
std::string CaptionOf(settings::Action action) {
  for (const settings::Setting& row : settings::Table()) {
    if (row.keysOf == action) return row.caption;
  }
  return "";
}

// The screen's lines: every setting the table gives a caption, in its order, then DEFAULTS (none), then
// the accessibility settings below it.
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
      Label2(*this, "Label2", Rect{60, 572, 700, 22}, kKeyHints,
             Font::CharHeight("Arial", 18, platform::kYellow)),
      Status_(*this, "Status", Rect{60, 548, 700, 22}, "", Font::CharHeight("Arial", 18, platform::kWhite)),
      More1(*this, "More1", Rect{30, kTop, 24, 34}, "\xE2\x96\xB2",
            Font::CharHeight("Arial", 24, platform::kYellow)),
      More2(*this, "More2", Rect{30, kTop + kStep * (kSlots - 1), 24, 34}, "\xE2\x96\xBC",
            Font::CharHeight("Arial", 24, platform::kYellow)) {
  ListLines(false);
  // The bars first, so the lines are drawn over them.
  for (int i = 0; i < kSlots; ++i) {
    bars_.push_back(std::make_unique<platform::TShape>(*this, "Bar" + std::to_string(i + 1),
                                                       Rect{54, kTop + kStep * i, 740, kStep},
                                                       platform::kYellow, platform::kBlack, 1));
  }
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
  // Alt+Enter may have changed the window since: the line shows it, and the file keeps it.
  if (displayMode_) values_.mode = displayMode_().value_or(values_.mode);
  capturing_ = false;
  replaced_ = 2;
  Say("");
  ShowHints();
  const platform::JoystickState& joystick = App().Joystick();
  ListLines((joystick.attached && joystick.pad) || values_.pad != settings::PadBindings{});
  ShowLines();
}

// However the screen goes (Esc, the window's close, the game ending while it is up), what the player set
// here and saw in force is kept.
void TFormOptions::FormHide() {
  file_.Save(values_);
}

void TFormOptions::FormInputChanged() {
  ShowHints();
}

// The footer names the controller's buttons once it was the last used, else the keys.
void TFormOptions::ShowHints() {
  const std::string text = App().PadLastUsed() ? PadHints(values_.pad) : kKeyHints;
  if (Label2.Caption() != text) Label2.SetCaption(text);
}

// A word under the list on what a change did to another line, or why it was refused; "" clears it.
void TFormOptions::Say(std::string text) {
  if (Status_.Caption() != text) Status_.SetCaption(std::move(text));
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
    const std::string text = !row ? "" : line == line_ ? ValueText(*row) : Upper(row->Value(values_));
    const std::uint32_t colour = line == line_ ? platform::kBlack : platform::kYellow;
    platform::TShape& bar = *bars_[static_cast<std::size_t>(slot)];
    if (bar.Visible() != (line == line_)) bar.SetVisible(line == line_);
    if (name.Caption() != caption) name.SetCaption(caption);
    if (value.Caption() != text) value.SetCaption(text);
    if (name.Color() != colour) name.SetColor(colour);
    if (value.Color() != colour) value.SetColor(colour);
    const auto backing = values_.contrast && line == line_ ? std::optional(platform::kWhite) : std::nullopt;
    name.SetBacking(backing);
    value.SetBacking(backing);
  }
  // Markers where the list runs on past the places shown.
  const bool above = top_ > 0, below = top_ + kSlots < static_cast<int>(lines_.size());
  if (More1.Visible() != above) More1.SetVisible(above);
  if (More2.Visible() != below) More2.SetVisible(below);
}

// The chosen line's value: on a line with all three keys, the one a new key replaces in brackets.
std::string TFormOptions::ValueText(const settings::Setting& row) const {
  if (!row.keysOf) return Upper(row.Value(values_));
  const settings::KeyCodes& keys = values_.Keys(*row.keysOf);
  const bool full = keys[2] != 0;
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) continue;
    if (!out.empty()) out += ", ";
    const std::string name = Upper(settings::KeyName(keys[i]));
    out += full && static_cast<int>(i) == replaced_ ? "[" + name + "]" : name;
  }
  return out;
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
  Say("");
  if (vk == kVkUp || vk == kVkDown) {
    replaced_ = 2;
    const int last = static_cast<int>(lines_.size()) - 1;
    const int at = std::clamp(Place() + (vk == kVkUp ? -1 : 1), 0, last);
    line_ = lines_[static_cast<std::size_t>(at)];
    // The window follows the chosen line only when it would leave it.
    top_ = std::clamp(top_, at - (kSlots - 1), at);
    ShowLines();
  } else if ((vk == kVkLeft || vk == kVkRight) && row && row->keysOf && values_.Keys(*row->keysOf)[2] != 0) {
    replaced_ = (replaced_ + (vk == kVkLeft ? 2 : 1)) % 3;
    ShowLines();
  } else if ((vk == kVkLeft || vk == kVkRight) && row && row->step) {
    // A value that would clash with another line is stepped past, and the screen says which and why.
    Settings tried = values_;
    row->step(tried, vk == kVkLeft ? -1 : 1);
    const std::string why = row->check ? row->check(tried) : "";
    row->Step(values_, vk == kVkLeft ? -1 : 1);
    if (!why.empty()) Say(Upper(row->Value(tried)) + " " + Upper(why) + ": PASSED OVER");
    Changed();
  } else if ((vk == kVkDelete || vk == kVkBackspace) && row && row->keysOf) {
    settings::KeyCodes& keys = values_.Keys(*row->keysOf);
    keys = {keys[0], 0, 0};
    Changed();
  } else if (vk == kVkEnter && row && row->keysOf) {
    capturing_ = true;
    const settings::KeyCodes& keys = values_.Keys(*row->keysOf);
    valueLabels_[static_cast<std::size_t>(Place() - top_)]->SetCaption(
        keys[2] != 0
            ? "PRESS A KEY FOR " + Upper(settings::KeyName(keys[static_cast<std::size_t>(replaced_)]))
            : "PRESS A KEY");
    return;
  } else if (vk == kVkEnter && !row) {
    // Back to the game as it came, for what this screen shows: the monitor and the window's size, which
    // it does not, stay as they are.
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

// The key pressed goes in front of the line's keys and leaves any other place
// it had there; on a line with three keys it takes the place of the chosen
// one. A key of another action moves here, unless it is that action's only one.
void TFormOptions::Capture(int vk) {
  capturing_ = false;
  const int code = App().KeyTableCode();
  if (vk == kVkEsc || settings::KeyName(code).empty()) {
    ShowLines();
    return;
  }
  const settings::Action action = *all_[static_cast<std::size_t>(line_)]->keysOf;
  const std::string name = Upper(settings::KeyName(code));
  std::string said;
  for (std::size_t a = 0; a < settings::kActionCount; ++a) {
    const auto other = static_cast<settings::Action>(a);
    settings::KeyCodes& keys = values_.Keys(other);
    if (other == action || std::find(keys.begin(), keys.end(), code) == keys.end()) continue;
    if (keys[1] == 0) {
      Say(name + " IS THE ONLY KEY OF " + CaptionOf(other) + ": NOT MOVED");
      ShowLines();
      return;
    }
    settings::KeyCodes left{};
    std::size_t n = 0;
    for (int k : keys) {
      if (k != 0 && k != code) left[n++] = k;
    }
    keys = left;
    said = name + " MOVED FROM " + CaptionOf(other);
  }
  settings::KeyCodes& keys = values_.Keys(action);
  const bool had = std::find(keys.begin(), keys.end(), code) != keys.end();
  if (keys[2] != 0 && !had) {
    const std::size_t at = static_cast<std::size_t>(replaced_);
    said += (said.empty() ? name : ",") + " REPLACES " + Upper(settings::KeyName(keys[at]));
    keys[at] = 0;
  }
  settings::KeyCodes now{code, 0, 0};
  std::size_t n = 1;
  for (int k : keys) {
    if (k != 0 && k != code && n < now.size()) now[n++] = k;
  }
  keys = now;
  Say(said);
  Changed();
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
