// Pilot name and map screen: class TForm6, the instance Form6.
#include "screens/pilot.h"

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "platform/toolkit/pointer.h"
#include "scores/score_file.h"

namespace rotorix::screens {

using platform::Font;
using platform::PadKey;
using platform::Rect;
using platform::TraceEvent;

namespace {

struct MapChoice {
  Rect button;
  Rect preview;
  std::uint32_t hudColor;
};

constexpr std::array<MapChoice, 4> kMaps = {{
    {{64, 72, 100, 23}, {40, 104, 169, 129}, platform::kYellow},     // grassland
    {{432, 72, 100, 23}, {408, 104, 169, 129}, platform::kRed},      // desert
    {{64, 248, 100, 23}, {40, 280, 169, 129}, platform::kRed},       // snow
    {{432, 248, 100, 23}, {416, 280, 169, 129}, platform::kYellow},  // lava
}};

// Where the D-pad leads from the name box (0) and from map buttons 1 to 4, as
// they lie on the screen.
constexpr int kNowhere = -1;
struct PadMoves {
  int up, down, left, right;
};
constexpr std::array<PadMoves, 5> kPadMoves = {{
    {kNowhere, kNowhere, 1, 2},  // the name box, between the top maps
    {kNowhere, 3, kNowhere, 0},
    {kNowhere, 4, 0, kNowhere},
    {1, kNowhere, kNowhere, 4},
    {2, kNowhere, 3, kNowhere},
}};
// The arrow keys move only between the maps, as they lie; the name box is
// Tab's, whose arrows move the caret.
constexpr std::array<PadMoves, 5> kKeyMoves = {{
    {kNowhere, kNowhere, kNowhere, kNowhere},
    {kNowhere, 3, kNowhere, 2},
    {kNowhere, 4, 1, kNowhere},
    {1, kNowhere, kNowhere, 4},
    {2, kNowhere, 3, kNowhere},
}};
constexpr int kVkTab = 9, kVkEnter = 13, kVkShift = 16, kVkSpace = 32, kVkLeft = 37, kVkUp = 38,
              kVkRight = 39, kVkDown = 40, kVkLShift = 160, kVkRShift = 161;
constexpr int kFocusStops = 5;  // the name box and the four maps, in Tab's order

// A map's picture: a click on it takes the map as its button's does.
class MapPicture : public platform::TImage {
 public:
  MapPicture(platform::TForm& owner, std::string name, Rect bounds,
             std::function<platform::SurfacePtr()> load, std::function<void()> onClick)
      : TImage(owner, std::move(name), bounds, std::move(load)), onClick_(std::move(onClick)) {}
  bool TakesMouse() const override { return true; }
  void MouseUp(int, int, bool inside) override {
    if (inside) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// The letter picker, under the name box between the previews: rows of ten
// cells of one character each, then a row of wide cells.
constexpr int kPickColumns = 10;
constexpr std::array<std::string_view, 7> kPickLetters = {
    "ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ.-_'", "abcdefghij", "klmnopqrst", "uvwxyz!?&#", "0123456789",
};
enum class PickAction { Space, Delete, Done };
struct WideCell {
  const char* caption;
  int column, span;
  PickAction action;
};
constexpr std::array<WideCell, 3> kPickWide = {{
    {"SPACE", 0, 4, PickAction::Space},
    {"DEL", 4, 3, PickAction::Delete},
    {"DONE", 7, 3, PickAction::Done},
}};
constexpr int kPickRows = static_cast<int>(kPickLetters.size()) + 1;  // the wide row last
constexpr int kCellWidth = 17, kCellHeight = 20, kPickMargin = 8;
constexpr int kPickWidth = 2 * kPickMargin + kPickColumns * kCellWidth;
constexpr int kPickHeight = 2 * kPickMargin + kPickRows * kCellHeight;
constexpr Rect kPickPanel{215, 152, kPickWidth, kPickHeight};

// The wide cell over a column.
std::size_t WideAt(int column) {
  std::size_t i = 0;
  while (i + 1 < kPickWide.size() && column >= kPickWide[i + 1].column) ++i;
  return i;
}

}  // namespace

std::uint32_t MapHudColor(int k) {
  return kMaps[static_cast<std::size_t>(k - 1)].hudColor;
}

TForm6::TForm6(platform::Application& app, Screens& screens)
    : TForm(app, "Form6", 640, 480),
      Shape1(*this, "Shape1", Rect{0, 0, 640, 480}, platform::kGreen, platform::kYellow, 5),
      Label1(*this, "Label1", Rect{16, 8, 592, 40}, "Select enter your name and select map",
             Font::CharHeight("Arial", 35, platform::kYellow)),
      Edit1(*this, "Edit1", Rect{232, 120, 137, 24}, "no name", platform::kGreen,
            Font::CharHeight("Arial", 13, platform::kYellow)),
      screens_(screens) {
  for (int k = 1; k <= 4; ++k) {
    const MapChoice& map = kMaps[static_cast<std::size_t>(k - 1)];
    auto& button = Buttons[static_cast<std::size_t>(k - 1)];
    button = std::make_unique<platform::TLbSpeedButton>(
        *this, "LbSpeedButton" + std::to_string(k), map.button, std::to_string(k), platform::kGreen,
        platform::kLime, Font::CharHeight("MS Sans Serif", 11, platform::kBlack));
    button->onClick = [this, k] { MapButtonClick(k); };
    Previews[static_cast<std::size_t>(k - 1)] = std::make_unique<MapPicture>(
        *this, "Image" + std::to_string(k), map.preview,
        assets::ScreenPictureWhenShown("preview" + std::to_string(k)), [this, k] { MapButtonClick(k); });
  }
  // The box shows a name as the score table will keep it, letter for letter.
  Edit1.keep = [](std::string_view typed) { return scores::AsStored(typed); };
  Edit1.maxLetters = scores::kMaxNameLetters;
  CenterOnScreen();
}

void TForm6::FormActivate() {
  App().GetPointer().ShowCursor(true);
}

void TForm6::FormKeyDown(int vk) {
  if (picking_ || !FocusKey(vk)) Edit1.EditKey(vk);
}

// Enter or Space on a map acts on its release, as a click does, so the
// release is not left over for the menu that follows.
void TForm6::FormKeyUp(int vk) {
  if (armed_ == 0 || vk != armedBy_) return;
  const int k = armed_;
  armed_ = 0;
  Buttons[static_cast<std::size_t>(k - 1)]->SetHeld(false);
  MapButtonClick(k);
}

bool TForm6::FocusKey(int vk) {
  if (vk == kVkTab) {
    platform::Application& app = App();
    const bool back = app.KeyIsDown(kVkShift) || app.KeyIsDown(kVkLShift) || app.KeyIsDown(kVkRShift);
    ShowFocus();
    MovePadFocus((padFocus_ + (back ? kFocusStops - 1 : 1)) % kFocusStops);
    return true;
  }
  if (padFocus_ == 0) {
    if (vk != kVkEnter) return false;
    ShowFocus();
    MovePadFocus(1);
    return true;
  }
  const PadMoves& moves = kKeyMoves[static_cast<std::size_t>(padFocus_)];
  switch (vk) {
    case kVkUp:
      MovePadFocus(moves.up);
      return true;
    case kVkDown:
      MovePadFocus(moves.down);
      return true;
    case kVkLeft:
      MovePadFocus(moves.left);
      return true;
    case kVkRight:
      MovePadFocus(moves.right);
      return true;
    case kVkEnter:
    case kVkSpace:
      if (armed_ == 0) {
        ArmFocused();
        armedBy_ = vk;
      }
      return true;
    default:
      return true;  // the name box has no focus: its keys do nothing
  }
}

void TForm6::ShowFocus() {
  if (padUsed_) return;
  padUsed_ = true;
  MovePadFocus(padFocus_);
}

void TForm6::ArmFocused() {
  armed_ = padFocus_;
  armedBy_ = 0;
  FocusedButton()->SetHeld(true);
}

void TForm6::FormText(std::string_view utf8) {
  if (padFocus_ == 0 || picking_) Edit1.TypeText(utf8);
}

platform::TLbSpeedButton* TForm6::FocusedButton() {
  return padFocus_ == 0 ? nullptr : Buttons[static_cast<std::size_t>(padFocus_ - 1)].get();
}

void TForm6::FormPadKey(PadKey key, bool down) {
  if (!down) {
    // A map button acts on confirm's release, as on the mouse button's, so
    // the release is not left over for the menu that follows.
    if (key == PadKey::Confirm && armed_ != 0 && armedBy_ == 0) {
      const int k = armed_;
      armed_ = 0;
      Buttons[static_cast<std::size_t>(k - 1)]->SetHeld(false);
      MapButtonClick(k);
    }
    return;
  }
  ShowFocus();
  if (picking_) {
    PickerKey(key);
    return;
  }
  const PadMoves& moves = kPadMoves[static_cast<std::size_t>(padFocus_)];
  switch (key) {
    case PadKey::Up:
      MovePadFocus(moves.up);
      break;
    case PadKey::Down:
      MovePadFocus(moves.down);
      break;
    case PadKey::Left:
      MovePadFocus(moves.left);
      break;
    case PadKey::Right:
      MovePadFocus(moves.right);
      break;
    case PadKey::Confirm:
      if (padFocus_ == 0) {
        picking_ = true;
        App().Invalidate();
        platform::Trace& trace = App().GetTrace();
        if (trace.On()) trace.Emit(TraceEvent("picker").Str("screen", Name()).Bool("open", true));
      } else {
        ArmFocused();
      }
      break;
    case PadKey::Back:  // nothing closes this screen but a map
    case PadKey::Start:
      break;
  }
}

void TForm6::MovePadFocus(int to) {
  if (to == kNowhere) return;
  if (armed_ != 0) {  // confirm held while the focus leaves: no click
    Buttons[static_cast<std::size_t>(armed_ - 1)]->SetHeld(false);
    armed_ = 0;
  }
  if (auto* button = FocusedButton()) button->SetLit(false);
  padFocus_ = to;
  if (auto* button = FocusedButton()) button->SetLit(true);
  App().Invalidate();
  platform::Trace& trace = App().GetTrace();
  if (trace.On()) {
    trace.Emit(TraceEvent("focus")
                   .Str("screen", Name())
                   .Str("control", padFocus_ == 0 ? Edit1.Name() : FocusedButton()->Name()));
  }
}

void TForm6::PickerKey(PadKey key) {
  const bool wideRow = pickRow_ == kPickRows - 1;
  const std::size_t wide = WideAt(pickColumn_), wides = kPickWide.size();
  switch (key) {
    case PadKey::Up:
      pickRow_ = (pickRow_ + kPickRows - 1) % kPickRows;
      break;
    case PadKey::Down:
      pickRow_ = (pickRow_ + 1) % kPickRows;
      break;
    case PadKey::Left:
      pickColumn_ = wideRow ? kPickWide[(wide + wides - 1) % wides].column
                            : (pickColumn_ + kPickColumns - 1) % kPickColumns;
      break;
    case PadKey::Right:
      pickColumn_ = wideRow ? kPickWide[(wide + 1) % wides].column : (pickColumn_ + 1) % kPickColumns;
      break;
    case PadKey::Confirm:
      PickerConfirm();
      return;
    case PadKey::Back:
      Edit1.EditKey(8);  // Backspace
      NameEdited();
      return;
    case PadKey::Start:
      picking_ = false;
      break;
  }
  App().Invalidate();
  platform::Trace& trace = App().GetTrace();
  if (!picking_ && trace.On()) trace.Emit(TraceEvent("picker").Str("screen", Name()).Bool("open", false));
}

void TForm6::PickerConfirm() {
  if (pickRow_ < kPickRows - 1) {
    Edit1.TypeText(
        kPickLetters[static_cast<std::size_t>(pickRow_)].substr(static_cast<std::size_t>(pickColumn_), 1));
    NameEdited();
    return;
  }
  switch (kPickWide[WideAt(pickColumn_)].action) {
    case PickAction::Space:
      Edit1.TypeText(" ");
      NameEdited();
      break;
    case PickAction::Delete:
      Edit1.EditKey(8);
      NameEdited();
      break;
    case PickAction::Done:
      PickerKey(PadKey::Start);
      break;
  }
}

void TForm6::NameEdited() {
  platform::Trace& trace = App().GetTrace();
  if (trace.On()) {
    trace.Emit(
        TraceEvent("text").Str("screen", Name()).Str("control", Edit1.Name()).Str("text", Edit1.Text()));
  }
}

void TForm6::Paint(platform::Canvas& canvas) {
  TForm::Paint(canvas);
  if (!padUsed_) return;
  const Rect form = Bounds();
  if (padFocus_ == 0) {
    const Rect& box = Edit1.Bounds();
    canvas.FrameRect(form.left + box.left - 3, form.top + box.top - 3, box.width + 6, box.height + 6, 2,
                     platform::kLime);
  }
  if (picking_) PaintPicker(canvas, form.left + kPickPanel.left, form.top + kPickPanel.top);
}

void TForm6::PaintPicker(platform::Canvas& canvas, int x, int y) {
  canvas.FillRect(x, y, kPickPanel.width, kPickPanel.height, platform::kGreen);
  canvas.FrameRect(x, y, kPickPanel.width, kPickPanel.height, 3, platform::kYellow);
  const Font font = Font::CharHeight("Arial", 15, platform::kYellow);
  Font chosenFont = font;
  chosenFont.color = platform::kBlack;
  // The chosen cell as a lit button: lime with black text.
  const auto cell = [&](int row, int column, int span, std::string_view caption, bool framed) {
    const int cx = x + kPickMargin + column * kCellWidth, cy = y + kPickMargin + row * kCellHeight;
    const int w = span * kCellWidth;
    const bool chosen =
        row == pickRow_ && (span == 1 ? column == pickColumn_ : WideAt(pickColumn_) == WideAt(column));
    if (chosen) canvas.FillRect(cx, cy, w, kCellHeight, platform::kLime);
    if (framed)
      canvas.FrameRect(cx + 1, cy + 1, w - 2, kCellHeight - 2, 1,
                       chosen ? platform::kBlack : platform::kYellow);
    int tw = 0, th = 0;
    canvas.Text().Measure(caption, font, &tw, &th);
    canvas.TextOut(cx + (w - tw) / 2, cy + (kCellHeight - th) / 2, caption, chosen ? chosenFont : font);
  };
  for (int row = 0; row < kPickRows - 1; ++row) {
    const std::string_view letters = kPickLetters[static_cast<std::size_t>(row)];
    for (int column = 0; column < kPickColumns; ++column) {
      cell(row, column, 1, letters.substr(static_cast<std::size_t>(column), 1), false);
    }
  }
  for (const WideCell& wide : kPickWide) cell(kPickRows - 1, wide.column, wide.span, wide.caption, true);
}

void TForm6::MapButtonClick(int k) {
  game::TForm1& form1 = *screens_.Form1;
  form1.Mission().PlayerName = Edit1.Text();
  // The pointer goes only once the map has loaded, so a failed load leaves it
  // on this screen for another try.
  form1.DXImageList1.ImageByIndex(1).LoadFromFile(assets::kMapFiles[static_cast<std::size_t>(k - 1)]);
  App().GetPointer().ShowCursor(false);
  form1.Mission().HudColor = MapHudColor(k);
  form1.Mission().MapNumber = k;
  Close();
}

}  // namespace rotorix::screens
