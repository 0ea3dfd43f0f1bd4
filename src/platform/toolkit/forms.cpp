/*
 * Paints screens and their controls onto a canvas and turns pointer, pad and key input into
 * changes of their state. A control enters its form's list when constructed; the form paints that
 * list forwards and searches it backwards, so the last one made lies on top. A press captures one
 * control until the release. State changes in the controls end in Changed, which invalidates the
 * application's picture instead of drawing at once. The edit box holds its caret and selection as
 * byte offsets into UTF-8 text, and its painting also settles the scroll offset that later presses
 * are measured against.
 */
#include "platform/toolkit/forms.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/toolkit/error.h"
#include "platform/toolkit/pointer.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {

// ---- Control ---------------------------------------------------------------

Control::Control(TForm& owner, std::string name, Rect bounds)
    : owner_(owner), name_(std::move(name)), bounds_(bounds) {
  // The form keeps a bare pointer and does not own the control, and Control's destructor does not
  // take it out of the list. A control must therefore live as long as its form is painted or given
  // input; making it a member of the form does that.
  owner.controls_.push_back(this);
}

void Control::SetVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  Changed();
}

void Control::Changed() {
  owner_.App().Invalidate();
}

// ---- TImage ----------------------------------------------------------------

TImage::TImage(TForm& owner, std::string name, Rect bounds, std::function<SurfacePtr()> load)
    : Control(owner, name, bounds), load_(std::move(load)) {}

void TImage::Paint(Canvas& canvas, int ox, int oy) {
  // Loaded and converted when first shown rather than while the screens are
  // made, which keeps the work off the start-up's way to the intro.
  if (load_) {
    const SurfacePtr loaded = load_();
    // Cleared even when the loader gave nothing, so a failed load is not tried again at the next
    // paint; picture_ then stays null.
    load_ = nullptr;
    if (loaded) picture_.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB565, 0));
  }
  canvas.Draw(picture_.get(), ox + Bounds().left, oy + Bounds().top, Bounds().width, Bounds().height);
}

// ---- TLabel ----------------------------------------------------------------

TLabel::TLabel(TForm& owner, std::string name, Rect bounds, std::string caption, Font font)
    : Control(owner, name, bounds), caption_(std::move(caption)), font_(std::move(font)) {}

void TLabel::SetCaption(std::string caption) {
  Trace& trace = owner_.App().GetTrace();
  if (trace.On()) {
    // The event is built before the move below, which would leave caption without its text.
    // Setting the same caption again is still traced.
    trace.Emit(TraceEvent("text").Str("screen", owner_.Name()).Str("control", Name()).Str("text", caption));
  }
  caption_ = std::move(caption);
  Changed();
}

void TLabel::SetColor(std::uint32_t color) {
  Trace& trace = owner_.App().GetTrace();
  if (trace.On()) {
    // Six hex digits and the terminator take seven bytes: red 10, green 36, blue 106 becomes
    // "0a246a".
    char rgb[8];
    std::snprintf(rgb, sizeof rgb, "%02x%02x%02x", RedOf(color), GreenOf(color), BlueOf(color));
    trace.Emit(TraceEvent("color").Str("screen", owner_.Name()).Str("control", Name()).Str("rgb", rgb));
  }
  font_.color = color;
  Changed();
}

void TLabel::SetBacking(std::optional<std::uint32_t> color) {
  if (color == backing_) return;
  backing_ = color;
  Changed();
}

void TLabel::Paint(Canvas& canvas, int ox, int oy) {
  const int x = ox + Bounds().left, y = oy + Bounds().top;
  // Without the test for an empty caption, the two margins alone would still paint a strip 8
  // pixels wide.
  if (backing_ && !caption_.empty()) {
    constexpr int kMargin = 4;
    int w = 0, h = 0;
    canvas.Text().Measure(caption_, font_, &w, &h);
    canvas.FillRect(x - kMargin, y, w + 2 * kMargin, h, *backing_);
  }
  canvas.TextOut(x, y, caption_, font_);
}

// ---- TShape ----------------------------------------------------------------

TShape::TShape(TForm& owner, std::string name, Rect bounds, std::uint32_t brush, std::uint32_t pen,
               int penWidth)
    : Control(owner, name, bounds), brush_(brush), pen_(pen), penWidth_(penWidth) {}

void TShape::Paint(Canvas& canvas, int ox, int oy) {
  const Rect& b = Bounds();
  canvas.FillRect(ox + b.left, oy + b.top, b.width, b.height, brush_);
  canvas.FrameRect(ox + b.left, oy + b.top, b.width, b.height, penWidth_, pen_);
}

// ---- TPanel ----------------------------------------------------------------

TPanel::TPanel(TForm& owner, std::string name, Rect bounds) : Control(owner, name, bounds) {}

void TPanel::Paint(Canvas& canvas, int ox, int oy) {
  const Rect& b = Bounds();
  canvas.FillRect(ox + b.left, oy + b.top, b.width, b.height, kBlack);
  // The hook gets the panel's corner in screen coordinates and runs after the black fill, so it
  // draws over it. No clip is set here; the hook has to keep to the panel's bounds itself.
  if (onPaintContent) onPaintContent(canvas, ox + b.left, oy + b.top);
}

// ---- TEdit -----------------------------------------------------------------

namespace {

bool IsContinuation(char c) {
  // UTF-8 bytes after the first of a character have the form 10xxxxxx. In "é", bytes C3 A9, A9
  // masked gives 80 and continues a character, while C3 gives C0 and starts one.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Steps back at least one byte, then on to the start of the character. In "aé", 3 bytes long,
// offset 3 goes to 2, a continuation byte, and stops at 1.
std::size_t PrevChar(const std::string& s, std::size_t at) {
  if (at == 0) return 0;
  do --at;
  while (at > 0 && IsContinuation(s[at]));
  return at;
}

std::size_t NextChar(const std::string& s, std::size_t at) {
  if (at >= s.size()) return s.size();
  do ++at;
  while (at < s.size() && IsContinuation(s[at]));
  return at;
}

constexpr int kVkBack = 8, kVkShift = 16, kVkControl = 17, kVkEnd = 35, kVkHome = 36, kVkLeft = 37,
              kVkRight = 39, kVkInsert = 45, kVkDelete = 46, kVkLShift = 160, kVkRShift = 161,
              kVkLControl = 162, kVkRControl = 163;
constexpr int kEditMargin = 3;
constexpr std::uint32_t kHighlight = Rgb(49, 106, 197);  // the system's selection colour
// A second press this soon and this near the first is a double click, as
// the desktop's defaults have it.
constexpr std::int64_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 2;

bool IsSpace(char c) {
  return c == ' ';
}

}  // namespace

TEdit::TEdit(TForm& owner, std::string name, Rect bounds, std::string text, std::uint32_t background,
             Font font)
    : Control(owner, name, bounds), background_(background), font_(std::move(font)) {
  SetText(std::move(text));
}

void TEdit::SetText(std::string text) {
  text_ = std::move(text);
  // Text set by code goes in as it is: keep and maxLetters are applied only on the way through
  // Insert. The caret goes to the end with nothing selected.
  caret_ = anchor_ = text_.size();
  Changed();
}

std::string_view TEdit::SelText() const {
  return std::string_view(text_).substr(SelStart(), SelEnd() - SelStart());
}

void TEdit::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
  Changed();
}

// Leaves the call to Changed to its callers and tells them whether anything was removed.
bool TEdit::DeleteSelection() {
  if (anchor_ == caret_) return false;
  text_.erase(SelStart(), SelEnd() - SelStart());
  // SelStart is worked out before either offset is written, so it works for a selection made in
  // either direction: anchor 4 and caret 1 in "hello" leave "ho" with both at 1.
  caret_ = anchor_ = SelStart();
  return true;
}

namespace {

bool StartsLetter(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
}

std::size_t Letters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), StartsLetter));
}

// The first n letters of a text.
std::string_view FirstLetters(std::string_view utf8, std::size_t n) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The cut falls where letter n + 1 starts, so a character of several bytes is never split. For
    // "aéb" and n = 2, the count reaches 0 at "b", offset 3, and "aé" is returned. Continuation
    // bytes do not lower n, as the first test fails for them.
    if (StartsLetter(utf8[i]) && n-- == 0) return utf8.substr(0, i);
  }
  return utf8;
}

}  // namespace

std::size_t TEdit::Room() const {
  if (maxLetters == 0) return SIZE_MAX;
  // Selected letters count as free, since typing replaces them: a limit of 10 with 8 letters, 3 of
  // them selected, keeps 5 and leaves room for 5.
  const std::size_t kept = Letters(text_) - Letters(SelText());
  // SetText can put in more than the limit, and the unsigned subtraction would then wrap to a huge
  // number; the test gives 0 instead.
  return kept >= maxLetters ? 0 : maxLetters - kept;
}

void TEdit::TypeText(std::string_view utf8) {
  // A long paste is cut before it is looked at further.
  const std::size_t room = Room();
  std::string clean;
  std::size_t letters = 0;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;  // one line, no control characters
    // Only a byte that starts a letter is counted, so the last letter that fits still gets its
    // continuation bytes before the loop stops at the next start.
    if (StartsLetter(c) && letters++ == room) break;
    clean += c;
  }
  Insert(clean);
}

void TEdit::Insert(std::string_view utf8) {
  // The owner's filter may return text of another length, so the limit is applied again to its
  // result. When nothing is left, the return comes before the deletion and the selection survives.
  std::string kept = keep ? keep(utf8) : std::string(utf8);
  kept.resize(FirstLetters(kept, Room()).size());
  if (kept.empty()) return;
  DeleteSelection();  // typing replaces what is selected
  text_.insert(caret_, kept);
  caret_ += kept.size();
  anchor_ = caret_;
  Changed();
}

void TEdit::Copy() {
  if (anchor_ == caret_) return;  // an empty selection leaves the clipboard as it is
  const std::string text(SelText());
  Trace& trace = owner_.App().GetTrace();
  if (trace.On()) trace.Emit(TraceEvent("clipboard").Str("text", text));
  owner_.App().GetClipboard().SetText(text);
}

bool TEdit::Held(int vk, int left, int right) const {
  const Application& app = owner_.App();
  return app.KeyIsDown(vk) || app.KeyIsDown(left) || app.KeyIsDown(right);
}

// Returns true for a key it handles even when the text does not change, such as Backspace at the
// start. Clipboard forms are tested before the switch, so Shift+Delete cuts and never reaches the
// plain Delete case.
bool TEdit::EditKey(int vk) {
  const bool shift = Held(kVkShift, kVkLShift, kVkRShift);
  const bool control = Held(kVkControl, kVkLControl, kVkRControl);
  const bool selected = anchor_ != caret_;
  // The clipboard's keys, in their Ctrl and their older Shift and Insert forms.
  if (control && vk == 'A') {
    SelectAll();
    return true;
  }
  if (control && (vk == 'C' || vk == kVkInsert)) {
    Copy();
    return true;
  }
  if ((control && vk == 'X') || (shift && vk == kVkDelete)) {
    // The copy has to come first, as it reads the selection that the next line erases.
    Copy();
    if (DeleteSelection()) Changed();
    return true;
  }
  if ((control && vk == 'V') || (shift && vk == kVkInsert)) {
    const std::string pasted = owner_.App().GetClipboard().Text();
    // With no line break the search gives npos and the whole text is taken; text that begins with
    // a break pastes nothing.
    TypeText(std::string_view(pasted).substr(0, pasted.find_first_of("\r\n")));  // its first line only
    return true;
  }
  switch (vk) {
    case kVkBack:
      if (!DeleteSelection() && caret_ > 0) {
        const std::size_t from = PrevChar(text_, caret_);
        text_.erase(from, caret_ - from);
        caret_ = from;
      }
      // Needed here because the line after the switch leaves the anchor alone while Shift is held.
      // Shift+Backspace would otherwise leave the anchor behind the shortened text's caret, even
      // past its end.
      anchor_ = caret_;
      break;
    case kVkDelete:
      if (!DeleteSelection()) text_.erase(caret_, NextChar(text_, caret_) - caret_);
      anchor_ = caret_;
      break;
    case kVkLeft:  // without Shift a selection collapses to the side the arrow points to
      // With bytes 2 to 5 selected, a plain Left puts the caret at 2 and goes no further; with
      // Shift it moves one character from the caret instead.
      caret_ = selected && !shift ? SelStart() : PrevChar(text_, caret_);
      break;
    case kVkRight:
      caret_ = selected && !shift ? SelEnd() : NextChar(text_, caret_);
      break;
    case kVkHome:
      caret_ = 0;
      break;
    case kVkEnd:
      caret_ = text_.size();
      break;
    default:
      return false;
  }
  if (!shift) anchor_ = caret_;  // with Shift the selection runs from where it began to the caret
  Changed();
  return true;
}

std::size_t TEdit::PlaceAt(int x) {
  // Undoes the offset PaintText draws with: 20 pixels from the box's edge with 50 scrolled out is
  // 20 - 3 + 50 = 67 pixels into the text.
  const int target = x - kEditMargin + scroll_;
  TextRenderer& text = owner_.App().Text();
  const auto widthTo = [&](std::size_t at) {
    int width = 0, height = 0;
    text.Measure(std::string_view(text_).substr(0, at), font_, &width, &height);
    return width;
  };
  // The last character start left of the press, found by halving (a pasted name may be long), then the
  // nearer side of that character: a press on its left half places the caret before it.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text_.size(); at = NextChar(text_, at)) starts.push_back(at);
  if (starts.empty() || target <= 0) return 0;
  std::size_t lo = 0, hi = starts.size();  // widthTo(starts[lo]) <= target; starts[hi] (or the end) beyond
  // Each round measures one prefix and halves the range, and hi is never measured when it equals
  // the number of characters. Prefixes are measured whole, as the painting does for the caret, so
  // both agree on where a character begins.
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    (widthTo(starts[mid]) <= target ? lo : hi) = mid;
  }
  const std::size_t before = starts[lo], after = lo + 1 < starts.size() ? starts[lo + 1] : text_.size();
  // For a character spanning pixels 40 to 50, a press at 44 goes before it and one at 45 after it.
  // Right of all the text the second difference is negative, so the end is chosen.
  return target - widthTo(before) < widthTo(after) - target ? before : after;
}

void TEdit::MouseDown(int x, int y) {
  const std::int64_t now = owner_.App().GetClock().NowMs();
  const bool twice = lastPressMs_ >= 0 && now - lastPressMs_ <= kDoubleClickMs &&
                     std::abs(x - lastPressX_) <= kDoubleClickSlop &&
                     std::abs(y - lastPressY_) <= kDoubleClickSlop;
  // A value of -1 means there is no earlier press to pair with. Presses at 1000, 1300 and 1500 ms
  // on one spot give a single, a double and again a single click.
  lastPressMs_ = twice ? -1 : now;  // a third press starts anew
  lastPressX_ = x;
  lastPressY_ = y;
  const std::size_t at = PlaceAt(x);
  if (twice) {
    // The word under the pointer, or the run of spaces.
    const bool space = at < text_.size() ? IsSpace(text_[at]) : at > 0 && IsSpace(text_[at - 1]);
    // Both ends grow while the neighbouring byte is of the same kind. A space is one byte and no
    // part of a longer character, so the ends stay on character boundaries. In "ab cd" a double
    // click at offset 5 looks at the "d" before it and selects 3 to 5.
    std::size_t from = at, to = at;
    while (from > 0 && IsSpace(text_[from - 1]) == space) --from;
    while (to < text_.size() && IsSpace(text_[to]) == space) ++to;
    anchor_ = from;
    caret_ = to;
    // Keeps small moves before the release from pulling the caret off the selected word.
    selecting_ = false;
  } else {
    caret_ = at;
    if (!Held(kVkShift, kVkLShift, kVkRShift)) anchor_ = at;  // Shift+click stretches the selection
    selecting_ = true;
  }
  Changed();
}

// Only the caret moves, so the selection stretches from the anchor set at the press. The form
// sends moves from outside the box too, and PlaceAt then gives the nearest place in the text.
void TEdit::MouseMove(int x, int, bool) {
  if (!selecting_) return;
  const std::size_t at = PlaceAt(x);
  if (at == caret_) return;
  caret_ = at;
  Changed();
}

void TEdit::MouseUp(int x, int y, bool inside) {
  // Takes in the release position, in case no move event came for it, before the drag ends.
  MouseMove(x, y, inside);
  selecting_ = false;
}

void TEdit::Paint(Canvas& canvas, int ox, int oy) {
  const Rect& b = Bounds();
  const int x = ox + b.left, y = oy + b.top;
  canvas.FillRect(x, y, b.width, b.height, background_);
  // A sunken frame, as edit boxes have.
  canvas.FillRect(x, y, b.width, 1, Rgb(64, 64, 64));
  canvas.FillRect(x, y, 1, b.height, Rgb(64, 64, 64));
  canvas.FillRect(x, y + b.height - 1, b.width, 1, Rgb(212, 208, 200));
  canvas.FillRect(x + b.width - 1, y, 1, b.height, Rgb(212, 208, 200));

  SDL_Surface* target = canvas.Target();
  SDL_Rect saved;
  // The old clip is put back after the text; otherwise everything painted later on this surface
  // would be cut to this box.
  SDL_GetClipRect(target, &saved);
  SDL_Rect clip{x + kEditMargin, y + 2, b.width - 2 * kEditMargin, b.height - 4};
  SDL_SetClipRect(target, &clip);
  PaintText(canvas, x, y);
  SDL_SetClipRect(target, &saved);
}

void TEdit::PaintText(Canvas& canvas, int x, int y) {
  const Rect& b = Bounds();
  const int inner = b.width - 2 * kEditMargin;
  int caretX = 0, textH = 0, textW = 0, h = 0;
  canvas.Text().Measure(std::string_view(text_).substr(0, caret_), font_, &caretX, &textH);
  canvas.Text().Measure(text_, font_, &textW, &h);
  // No room left empty on the right while text is scrolled out on the left.
  scroll_ = std::max(0, std::min(scroll_, textW - inner + 1));
  // These two steps keep the caret inside. With 100 pixels inside and the caret at 250, scroll
  // becomes 151 and the caret lands on 99, the last column, which is why one pixel is added to the
  // text's width above.
  if (caretX - scroll_ > inner - 1) scroll_ = caretX - inner + 1;
  if (caretX < scroll_) scroll_ = caretX;
  const int textX = x + kEditMargin - scroll_;
  const int textY = y + (b.height - textH) / 2;
  canvas.TextOut(textX, textY, text_, font_);
  if (anchor_ != caret_) {
    // The selection in the system's highlight colours.
    // One end of the selection is the caret, measured above.
    int other = 0;
    canvas.Text().Measure(std::string_view(text_).substr(0, anchor_), font_, &other, &h);
    const int from = std::min(caretX, other), to = std::max(caretX, other);
    canvas.FillRect(textX + from, textY, to - from, textH, kHighlight);
    // The order matters: the highlight covers the text already drawn there, then the selected part
    // is drawn again in white on top.
    Font light = font_;
    light.color = kWhite;
    canvas.TextOut(textX + from, textY, SelText(), light);
  }
  canvas.FillRect(textX + caretX, textY, 1, textH, font_.color);
}

// ---- TLbSpeedButton --------------------------------------------------------

TLbSpeedButton::TLbSpeedButton(TForm& owner, std::string name, Rect bounds, std::string caption,
                               std::uint32_t face, std::uint32_t light, Font font)
    : Control(owner, name, bounds),
      caption_(std::move(caption)),
      face_(face),
      light_(light),
      font_(std::move(font)) {}

void TLbSpeedButton::Paint(Canvas& canvas, int ox, int oy) {
  const Rect& b = Bounds();
  const int x = ox + b.left, y = oy + b.top;
  const bool pressed = pressed_ || held_;
  // Pressed wins over hot or lit, and either of those over the plain face, so a button held by the
  // mouse and one held by a controller look the same.
  const std::uint32_t fill = pressed ? Rgb(0, 96, 0) : (hot_ || lit_ ? light_ : face_);
  canvas.FillRect(x, y, b.width, b.height, fill);
  // The modern flat look: a thin light edge, a dark one when pressed.
  canvas.FrameRect(x, y, b.width, b.height, 1, pressed ? Rgb(0, 64, 0) : light_);
  int w = 0, h = 0;
  canvas.Text().Measure(caption_, font_, &w, &h);
  const int shift = pressed ? 1 : 0;
  canvas.TextOut(x + (b.width - w) / 2 + shift, y + (b.height - h) / 2 + shift, caption_, font_);
}

void TLbSpeedButton::MouseMove(int, int, bool inside) {
  if (hot_ == inside) return;
  hot_ = inside;
  Changed();
}

void TLbSpeedButton::SetLit(bool on) {
  if (lit_ == on) return;
  lit_ = on;
  Changed();
}

void TLbSpeedButton::SetHeld(bool on) {
  if (held_ == on) return;
  held_ = on;
  Changed();
}

void TLbSpeedButton::MouseDown(int, int) {
  pressed_ = true;
  Changed();
}

void TLbSpeedButton::MouseUp(int, int, bool inside) {
  // Read before pressed_ is cleared. The handler runs last, so the button is already up whatever
  // the handler does; dragging off before letting go gives no click.
  const bool click = pressed_ && inside;
  pressed_ = false;
  Changed();
  if (click && onClick) onClick();
}

// ---- TForm -----------------------------------------------------------------

TForm::TForm(Application& app, std::string name, int width, int height)
    : app_(app), name_(std::move(name)), width_(width), height_(height) {}

void TForm::MoveTo(int left, int top) {
  left_ = left;
  top_ = top;
}

void TForm::CenterOnScreen() {
  MoveTo((kScreenWidth - width_) / 2, (kScreenHeight - height_) / 2);
}

void TForm::Paint(Canvas& canvas) {
  canvas.FillRect(left_, top_, width_, height_, kBlack);
  for (Control* c : controls_) {
    if (c->Visible()) c->Paint(canvas, left_, top_);
  }
}

void TForm::FormPadKey(PadKey key, bool down) {
  const int vk = KeyForPad(key);
  // Keys that stand for nothing end here. A screen that overrides KeyForPad changes both the press
  // and the release at once.
  if (vk == 0) return;
  if (down) {
    FormKeyDown(vk);
  } else {
    FormKeyUp(vk);
  }
}

int TForm::KeyForPad(PadKey key) const {
  // In PadKey's order: the arrows, Enter, Esc; Start stands for no key.
  constexpr std::array<int, kPadKeyCount> kKeys = {38, 40, 37, 39, 13, 27, 0};
  // The index is not checked, so key must be below kPadKeyCount, and the table has to follow any
  // change in PadKey's order.
  return kKeys[static_cast<std::size_t>(key)];
}

void TForm::Close() {
  Trace& trace = app_.GetTrace();
  if (app_.IsModal(*this)) {
    // A second Close during the same event does nothing, so the closing is traced once.
    if (closing_) return;
    closing_ = true;
    if (trace.On()) trace.Emit(TraceEvent("close").Str("screen", name_));
  } else if (app_.MainForm() == this) {
    if (trace.On()) trace.Emit(TraceEvent("close").Str("screen", name_));
    app_.Terminate();
  } else {
    // A form that is neither modal nor the main one is just marked as not visible, with no trace
    // event.
    visible_ = false;
  }
}

Rect TForm::ScreenBounds(const Control& c) const {
  Rect r = c.Bounds();
  r.left += left_;
  r.top += top_;
  return r;
}

void TForm::EnterFirstControl() {
  // Cleared first, so a screen with no visible control that takes focus ends up with none.
  focused_ = nullptr;
  for (Control* c : controls_) {
    if (c->Visible() && c->TakesFocus()) {
      focused_ = c;
      c->Enter();
      return;
    }
  }
}

bool TForm::TakesText() const {
  return focused_ && focused_->Visible() && focused_->TakesText();
}

void TForm::MouseMove(int x, int y) {
  // The control on top under the pointer chooses its shape.
  bool overText = false;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Visible() && ScreenBounds(**it).Contains(x, y)) {
      // Stops at the topmost visible control even if it takes no mouse, so a label lying over an
      // edit box gives the ordinary pointer there. A press, by contrast, falls through such a
      // control.
      overText = (*it)->TextPointer();
      break;
    }
  }
  app_.GetPointer().SetOverText(overText);
  for (Control* c : controls_) {
    if (!c->Visible() || !c->TakesMouse()) continue;
    const Rect r = ScreenBounds(*c);
    // Controls the pointer has left are told as well, or a button would stay hot. Coordinates may
    // be negative: a form at (200, 150) with a control at (30, 40) turns pointer (225, 200) into
    // (-5, 10). While one control is captured, the others hear that the pointer is outside.
    c->MouseMove(x - r.left, y - r.top, r.Contains(x, y) && (!captured_ || captured_ == c));
  }
}

void TForm::MouseDown(int x, int y) {
  // The control on top, the last one placed, takes the press.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    Control* c = *it;
    const Rect r = ScreenBounds(*c);
    if (c->Visible() && c->TakesMouse() && r.Contains(x, y)) {
      captured_ = c;
      c->MouseDown(x - r.left, y - r.top);
      return;
    }
  }
}

void TForm::MouseUp(int x, int y) {
  Control* c = captured_;
  // Let go before the control is called, since a click handler may open another screen or close
  // this one, and the capture must not outlast the press. The release goes to the control that
  // took the press, wherever the pointer is now.
  captured_ = nullptr;
  if (!c) return;
  const Rect r = ScreenBounds(*c);
  c->MouseUp(x - r.left, y - r.top, r.Contains(x, y));
}

}  // namespace rotorix::platform
