// Options screen: the instance FormOptions.
#include "screens/options.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>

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
// The lines the screen has room for; the others scroll into these places.
constexpr int kSlots = 14;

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

using settings::PadButton;

// The controller's buttons a player can choose among on the PAD lines, in the order Left and Right step.
constexpr PadButton kPadChoices[] = {
    PadButton::A,
    PadButton::B,
    PadButton::X,
    PadButton::Y,
    PadButton::LeftShoulder,
    PadButton::RightShoulder,
    PadButton::LeftStick,
    PadButton::RightStick,
    PadButton::Back,
    PadButton::Start,
};

// One step along the choices, round at the ends, passing over `taken`. A
// button the file named that is not among them steps to the first or last.
PadButton StepButton(PadButton button, int step, std::optional<PadButton> taken = std::nullopt) {
  constexpr int n = static_cast<int>(std::size(kPadChoices));
  const auto* at = std::find(std::begin(kPadChoices), std::end(kPadChoices), button);
  int i = at != std::end(kPadChoices) ? static_cast<int>(at - std::begin(kPadChoices)) : step > 0 ? -1 : n;
  do {
    i = ((i + step) % n + n) % n;
  } while (kPadChoices[i] == taken);
  return kPadChoices[i];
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
    {"PAD STEER", "controller.steer", [](Settings& s, int step) { Cycle(s.pad.steer, 2, step); }},
    {"PAD FIRE", "controller.fire", [](Settings& s, int step) { s.pad.fire = StepButton(s.pad.fire, step); }},
    {"PAD BOOST", "controller.boost",
     [](Settings& s, int step) { s.pad.boost = StepButton(s.pad.boost, step); }},
    // Confirm and back never share a button, so a controller always has a way out.
    {"PAD CONFIRM", "controller.confirm",
     [](Settings& s, int step) { s.pad.confirm = StepButton(s.pad.confirm, step, s.pad.back); }},
    {"PAD BACK", "controller.back",
     [](Settings& s, int step) { s.pad.back = StepButton(s.pad.back, step, s.pad.confirm); }},
    {"DEFAULTS", nullptr, nullptr},
};
constexpr int kLineCount = static_cast<int>(std::size(kLines));

// The lines of a game controller's settings, listed once one has been used.
constexpr bool ForPad(const OptionLine& l) {
  return l.key && std::string_view(l.key).starts_with("controller.");
}
static_assert(std::count_if(std::begin(kLines), std::end(kLines),
                            [](const OptionLine& l) { return !ForPad(l); }) == kSlots);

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
  ListLines(false);
  for (int i = 0; i < kSlots; ++i) {
    const int y = kTop + kStep * i;
    const std::uint32_t colour = i == 0 ? platform::kBlack : platform::kYellow;
    const std::string n = std::to_string(i + 1);
    names_.push_back(std::make_unique<platform::TLabel>(*this, "Name" + n, Rect{60, y, 260, 34},
                                                        kLines[lines_[static_cast<std::size_t>(i)]].caption,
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

// The first use of a controller on this screen brings its lines in.
void TFormOptions::FormPadKey(platform::PadKey key, bool down) {
  if (lines_.size() != std::size(kLines)) {
    ListLines(true);
    ShowLines();
  }
  TForm::FormPadKey(key, down);
}

// The lines the list holds, with or without the controller's; the chosen one
// stays chosen, or the next one that is left (DEFAULTS always is).
void TFormOptions::ListLines(bool withPad) {
  lines_.clear();
  for (int i = 0; i < kLineCount; ++i) {
    if (withPad || !ForPad(kLines[i])) lines_.push_back(i);
  }
  const auto chosen = std::lower_bound(lines_.begin(), lines_.end(), line_);
  line_ = *chosen;
  const int at = static_cast<int>(chosen - lines_.begin());
  top_ = std::clamp(std::min(top_, static_cast<int>(lines_.size()) - kSlots), at - (kSlots - 1), at);
}

// Each place shows its line of the window: name, value, and black when chosen.
void TFormOptions::ShowLines() {
  for (int slot = 0; slot < kSlots; ++slot) {
    const int line = lines_[static_cast<std::size_t>(top_ + slot)];
    const OptionLine& l = kLines[line];
    platform::TLabel& name = *names_[static_cast<std::size_t>(slot)];
    platform::TLabel& value = *valueLabels_[static_cast<std::size_t>(slot)];
    const std::string text = l.key ? Upper(settings::SettingValue(values_, l.key)) : "";
    const std::uint32_t colour = line == line_ ? platform::kBlack : platform::kYellow;
    if (name.Caption() != l.caption) name.SetCaption(l.caption);
    if (value.Caption() != text) value.SetCaption(text);
    if (name.Color() != colour) name.SetColor(colour);
    if (value.Color() != colour) value.SetColor(colour);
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
    const int last = static_cast<int>(lines_.size()) - 1;
    const int at = std::clamp(Place() + (vk == kVkUp ? -1 : 1), 0, last);
    line_ = lines_[static_cast<std::size_t>(at)];
    // The window follows the chosen line only when it would leave it.
    top_ = std::clamp(top_, at - (kSlots - 1), at);
    ShowLines();
  } else if ((vk == kVkLeft || vk == kVkRight) && l.change) {
    l.change(values_, vk == kVkLeft ? -1 : 1);
    Changed();
  } else if ((vk == kVkDelete || vk == kVkBackspace) && l.action >= 0) {
    settings::KeyCodes& keys = KeysOf(values_, l.action);
    keys = {keys[0], 0, 0};
    Changed();
  } else if (vk == kVkEnter && l.action >= 0) {
    capturing_ = true;
    valueLabels_[static_cast<std::size_t>(Place() - top_)]->SetCaption("PRESS A KEY");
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
  ShowLines();
}

int TFormOptions::Place() const {
  return static_cast<int>(std::find(lines_.begin(), lines_.end(), line_) - lines_.begin());
}

void TFormOptions::Changed() {
  apply_(values_);
  ShowLines();
}

void TFormOptions::Leave() {
  file_.Save(values_);
  Close();
  screens_.Form1->DXWaveList1.PlayWave("done");
}

}  // namespace rotorix::screens
