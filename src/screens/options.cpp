// Options screen: the instance FormOptions.
#include "screens/options.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "settings/key_names.h"

namespace rotorix::screens {

using platform::Font;
using platform::Rect;
using settings::Action;
using settings::Settings;

namespace {

constexpr int kVkBackspace = 8, kVkEnter = 13, kVkEsc = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39,
              kVkDown = 40, kVkDelete = 46;
constexpr int kTop = 100, kStep = 33;

// One step along a list of choices, round at the ends.
template <typename E>
void Cycle(E& value, int count, int step) {
  value = static_cast<E>((static_cast<int>(value) + step + count) % count);
}

void Volume(int& value, int step) {
  value = std::clamp(value + 10 * step, 0, 100);
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

struct OptionLine {
  const char* caption;
  const char* key;                      // the setting shown, by its name in the file; none on DEFAULTS
  void (*change)(Settings&, int step);  // Left and Right; none on the key lines
  int action = -1;                      // a key line's action
};

constexpr OptionLine kLines[] = {
    {"MUSIC", "music", [](Settings& s, int step) { Volume(s.music, step); }},
    {"EFFECTS", "effects", [](Settings& s, int step) { Volume(s.effects, step); }},
    {"SCALING", "scaling", [](Settings& s, int step) { Cycle(s.scaling, 3, step); }},
    {"FILTER", "filter", [](Settings& s, int step) { Cycle(s.filter, 3, step); }},
    {"INTRO", "intro", [](Settings& s, int) { s.intro = !s.intro; }},
    {"UP", "up", nullptr, static_cast<int>(Action::Up)},
    {"DOWN", "down", nullptr, static_cast<int>(Action::Down)},
    {"LEFT", "left", nullptr, static_cast<int>(Action::Left)},
    {"RIGHT", "right", nullptr, static_cast<int>(Action::Right)},
    {"FIRE", "fire", nullptr, static_cast<int>(Action::Fire)},
    {"BOOST", "boost", nullptr, static_cast<int>(Action::Boost)},
    {"CROSSHAIR ON", "crosshair_on", nullptr, static_cast<int>(Action::CrosshairOn)},
    {"CROSSHAIR OFF", "crosshair_off", nullptr, static_cast<int>(Action::CrosshairOff)},
    {"DEFAULTS", nullptr, nullptr},
};
constexpr int kLineCount = static_cast<int>(std::size(kLines));

settings::KeyCodes& KeysOf(Settings& s, int action) {
  return s.keys[static_cast<std::size_t>(action)];
}

}  // namespace

TFormOptions::TFormOptions(platform::Application& app, Screens& screens, settings::SettingsFile& file,
                           std::function<void(const Settings&)> apply)
    : TForm(app, "FormOptions", platform::kScreenWidth, platform::kScreenHeight),
      screens_(screens),
      file_(file),
      apply_(std::move(apply)),
      Image1(*this, "Image1", Rect{0, 0, 800, 600}, assets::ScreenPictureWhenShown("difficulty")),
      Label1(*this, "Label1", Rect{24, 40, 412, 55}, "OPTIONS",
             Font::CharHeight("Arial", 48, platform::kBlack)),
      Label2(*this, "Label2", Rect{60, 572, 700, 22},
             "LEFT/RIGHT: CHANGE   ENTER: ADD A KEY   DELETE: FIRST KEY ONLY   ESC: BACK",
             Font::CharHeight("Arial", 18, platform::kYellow)) {
  for (int i = 0; i < kLineCount; ++i) {
    const int y = kTop + kStep * i;
    const std::uint32_t colour = i == 0 ? platform::kBlack : platform::kYellow;
    const std::string n = std::to_string(i + 1);
    names_.push_back(std::make_unique<platform::TLabel>(
        *this, "Name" + n, Rect{60, y, 260, 34}, kLines[i].caption, Font::CharHeight("Arial", 30, colour)));
    valueLabels_.push_back(std::make_unique<platform::TLabel>(*this, "Value" + n, Rect{330, y, 460, 34}, "",
                                                              Font::CharHeight("Arial", 30, colour)));
  }
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::FormCreate() {
  MoveTo(0, 0);
  line_ = 0;
}

// Each showing starts from what is in force, on the line left last time.
void TFormOptions::FormShow() {
  values_ = file_.Values();
  capturing_ = false;
  for (int i = 0; i < kLineCount; ++i) ShowLine(i);
}

void TFormOptions::ShowLine(int line) {
  const OptionLine& l = kLines[line];
  platform::TLabel& label = *valueLabels_[static_cast<std::size_t>(line)];
  const std::string text = l.key ? Upper(settings::SettingValue(values_, l.key)) : "";
  if (label.Caption() != text) label.SetCaption(text);
}

void TFormOptions::Highlight(int from, int to) {
  for (int line : {from, to}) {
    const std::uint32_t colour = line == to ? platform::kBlack : platform::kYellow;
    names_[static_cast<std::size_t>(line)]->SetColor(colour);
    valueLabels_[static_cast<std::size_t>(line)]->SetColor(colour);
  }
}

void TFormOptions::FormKeyDown(int vk) {
  if (capturing_) {
    Capture(vk);
    return;
  }
  game::TForm1& form1 = *screens_.Form1;
  const OptionLine& l = kLines[line_];
  if (vk == kVkEsc) {
    Leave();
    return;
  }
  if (vk == kVkUp || vk == kVkDown) {
    const int from = line_;
    line_ = std::clamp(line_ + (vk == kVkUp ? -1 : 1), 0, kLineCount - 1);
    Highlight(from, line_);
  } else if ((vk == kVkLeft || vk == kVkRight) && l.change) {
    l.change(values_, vk == kVkLeft ? -1 : 1);
    Changed();
  } else if ((vk == kVkDelete || vk == kVkBackspace) && l.action >= 0) {
    settings::KeyCodes& keys = KeysOf(values_, l.action);
    keys = {keys[0], 0, 0};
    Changed();
  } else if (vk == kVkEnter && l.action >= 0) {
    capturing_ = true;
    valueLabels_[static_cast<std::size_t>(line_)]->SetCaption("PRESS A KEY");
    return;
  } else if (vk == kVkEnter && !l.key) {
    // Back to the game as it came, but for the display mode, the monitor
    // and the window's size, which this screen does not show.
    Settings defaults;
    defaults.mode = values_.mode;
    defaults.screen = values_.screen;
    defaults.windowW = values_.windowW;
    defaults.windowH = values_.windowH;
    values_ = defaults;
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
    settings::KeyCodes& keys = KeysOf(values_, kLines[line_].action);
    settings::KeyCodes now{code, 0, 0};
    std::size_t n = 1;
    for (int k : keys) {
      if (k != 0 && k != code && n < now.size()) now[n++] = k;
    }
    keys = now;
    Changed();
    return;
  }
  ShowLine(line_);
}

void TFormOptions::Changed() {
  apply_(values_);
  for (int i = 0; i < kLineCount; ++i) ShowLine(i);
}

void TFormOptions::Leave() {
  file_.Save(values_);
  Close();
  screens_.Form1->DXWaveList1.PlayWave("done");
}

}  // namespace rotorix::screens
