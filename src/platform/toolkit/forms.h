#pragma once
// Screens and the controls placed on them: pictures, labels, a shape, a panel,
// a one-line edit box and flat buttons. A screen paints itself into the one
// full-screen window at its own position.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

class TForm;

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Contains(int x, int y) const { return x >= left && y >= top && x < left + width && y < top + height; }
};

class Control {
 public:
  Control(TForm& owner, std::string name, Rect bounds);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  const Rect& Bounds() const { return bounds_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool on);

  // (ox, oy) is the owning screen's top-left corner on the screen.
  virtual void Paint(Canvas& canvas, int ox, int oy) = 0;
  // Only controls that take the mouse receive it; the others let it through.
  virtual bool TakesMouse() const { return false; }
  // Whether the pointer over it is the text I-beam.
  virtual bool TextPointer() const { return false; }
  // Whether it takes the keyboard focus, and what it does on getting it.
  virtual bool TakesFocus() const { return false; }
  // Whether, with the focus, it takes typed text.
  virtual bool TakesText() const { return false; }
  virtual void Enter() {}
  virtual void MouseMove(int /*x*/, int /*y*/, bool /*inside*/) {}
  virtual void MouseDown(int /*x*/, int /*y*/) {}
  virtual void MouseUp(int /*x*/, int /*y*/, bool /*inside*/) {}

 protected:
  void Changed();
  TForm& owner_;

 private:
  std::string name_;
  Rect bounds_;
  bool visible_ = true;
};

// A picture drawn opaque and unscaled from the top-left corner of its box.
class TImage : public Control {
 public:
  // The picture is loaded when first shown.
  TImage(TForm& owner, std::string name, Rect bounds, std::function<SurfacePtr()> load);
  void Paint(Canvas& canvas, int ox, int oy) override;

 private:
  std::function<SurfacePtr()> load_;  // until first shown
  SurfacePtr picture_;                // held in the display's 16-bit format
};

class TLabel : public Control {
 public:
  TLabel(TForm& owner, std::string name, Rect bounds, std::string caption, Font font);
  const std::string& Caption() const { return caption_; }
  std::uint32_t Color() const { return font_.color; }
  // Both are traced, as captions and colours set by code.
  void SetCaption(std::string caption);
  void SetColor(std::uint32_t color);
  // A backing of this colour drawn round the text, so what it marks is not told by colour alone; none
  // draws the text straight on what lies under it.
  void SetBacking(std::optional<std::uint32_t> color);
  void Paint(Canvas& canvas, int ox, int oy) override;

 private:
  std::string caption_;
  Font font_;
  std::optional<std::uint32_t> backing_;
};

// A rectangle filled with a brush colour inside a pen-coloured border.
class TShape : public Control {
 public:
  TShape(TForm& owner, std::string name, Rect bounds, std::uint32_t brush, std::uint32_t pen, int penWidth);
  void Paint(Canvas& canvas, int ox, int oy) override;

 private:
  std::uint32_t brush_;
  std::uint32_t pen_;
  int penWidth_;
};

// A black panel; whoever owns the panel's content paints it through the hook.
class TPanel : public Control {
 public:
  TPanel(TForm& owner, std::string name, Rect bounds);
  std::function<void(Canvas&, int x, int y)> onPaintContent;
  void Paint(Canvas& canvas, int ox, int oy) override;
};

// A one-line edit box, as every desktop has it: typed text and a caret;
// Backspace, Delete, the arrows, Home and End, with Shift to select; a click
// places the caret, a drag or a Shift+click selects, a double click selects a
// word; Ctrl+A selects all; Ctrl+C, Ctrl+X and Ctrl+V (and Ctrl+Insert,
// Shift+Delete, Shift+Insert) go through the clipboard, a paste taking its
// first line. The text is clipped to the box and scrolls to keep the caret in
// view. Getting the focus selects all of its text, and typing replaces the
// selection.
class TEdit : public Control {
 public:
  TEdit(TForm& owner, std::string name, Rect bounds, std::string text, std::uint32_t background, Font font);
  const std::string& Text() const { return text_; }
  std::size_t Caret() const { return caret_; }
  std::string_view SelText() const;
  void SetText(std::string text);
  void SelectAll();
  void TypeText(std::string_view utf8);
  // Returns true when the key was an editing key.
  bool EditKey(int vk);
  // What typed or pasted text becomes in the box: the box shows what its
  // owner will keep of it. None: the text as it comes.
  std::function<std::string(std::string_view utf8)> keep;
  // The most letters (Unicode code points) the box holds; typed and pasted
  // text is cut there. 0: no limit.
  std::size_t maxLetters = 0;
  void Paint(Canvas& canvas, int ox, int oy) override;
  bool TextPointer() const override { return true; }
  bool TakesFocus() const override { return true; }
  bool TakesMouse() const override { return true; }
  bool TakesText() const override { return true; }
  void Enter() override { SelectAll(); }
  void MouseDown(int x, int y) override;
  void MouseMove(int x, int y, bool inside) override;
  void MouseUp(int x, int y, bool inside) override;

 private:
  std::size_t SelStart() const { return std::min(anchor_, caret_); }
  std::size_t SelEnd() const { return std::max(anchor_, caret_); }
  bool DeleteSelection();
  // How many more letters the box takes with its selection replaced.
  std::size_t Room() const;
  void Insert(std::string_view utf8);
  void Copy();
  bool Held(int vk, int left, int right) const;
  // The caret's place nearest to x pixels from the box's left edge.
  std::size_t PlaceAt(int x);
  void PaintText(Canvas& canvas, int x, int y);
  std::string text_;
  std::size_t caret_ = 0;   // byte offset, always on a character boundary
  std::size_t anchor_ = 0;  // the selection runs from here to the caret
  int scroll_ = 0;          // pixels of text scrolled out on the left
  bool selecting_ = false;  // the button is held after a press in the box
  std::int64_t lastPressMs_ = -1;
  int lastPressX_ = 0, lastPressY_ = 0;
  std::uint32_t background_;
  Font font_;
};

// A flat button: a face colour, a lighter colour when the mouse is over it,
// pressed when held, and a click when released over it.
class TLbSpeedButton : public Control {
 public:
  TLbSpeedButton(TForm& owner, std::string name, Rect bounds, std::string caption, std::uint32_t face,
                 std::uint32_t light, Font font);
  std::function<void()> onClick;
  bool Hot() const { return hot_; }
  bool Pressed() const { return pressed_; }
  // Lit and held down by something other than the mouse (a controller's
  // focus and its confirm button): the same look, and no click of their own.
  void SetLit(bool on);
  void SetHeld(bool on);
  bool TakesMouse() const override { return true; }
  void Paint(Canvas& canvas, int ox, int oy) override;
  void MouseMove(int x, int y, bool inside) override;
  void MouseDown(int x, int y) override;
  void MouseUp(int x, int y, bool inside) override;

 private:
  std::string caption_;
  std::uint32_t face_;
  std::uint32_t light_;
  Font font_;
  bool hot_ = false;
  bool pressed_ = false;
  bool lit_ = false;
  bool held_ = false;
};

class TForm {
 public:
  TForm(Application& app, std::string name, int width, int height);
  virtual ~TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Name() const { return name_; }
  Application& App() { return app_; }
  Rect Bounds() const { return {left_, top_, width_, height_}; }
  void MoveTo(int left, int top);
  void CenterOnScreen();
  bool Visible() const { return visible_; }

  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormActivate() {}
  // A modal screen has gone, however it closed: by its own Close, the
  // window's close command, or the program ending while it was up.
  virtual void FormHide() {}
  virtual void FormKeyDown(int /*vk*/) {}
  virtual void FormKeyUp(int /*vk*/) {}
  virtual void FormText(std::string_view /*utf8*/) {}
  // A game controller's screen key pressed or let go. By default it is the
  // key KeyForPad names, pressed or let go: the same handler, the same
  // sounds, the same moment. The key table is not touched.
  virtual void FormPadKey(PadKey key, bool down);
  // A direction held on a controller repeats as a held key does; by default a
  // repeat is one more press.
  virtual void FormPadRepeat(PadKey key) { FormPadKey(key, true); }
  // Whether a held direction repeats here: on every screen but one that polls
  // the controller itself (a mission).
  virtual bool RepeatsPadDirections() const { return true; }
  // The player went from the keyboard to the controller or back: the hints
  // that name keys or buttons follow (Application::PadLastUsed).
  virtual void FormInputChanged() {}
  // The key a controller's screen key stands for on this screen, 0 for none:
  // the arrows, Enter for confirm, Esc for back; Start has none.
  virtual int KeyForPad(PadKey key) const;
  virtual void Paint(Canvas& canvas);

  void ShowModal() { app_.ShowModal(*this); }
  // Gives the keyboard focus to the first control that takes it.
  void EnterFirstControl();
  // Whether the control with the focus takes typed text.
  bool TakesText() const;
  // A modal screen ends its loop after the current event; the main screen
  // terminates the application; any other screen is hidden.
  void Close();

  // Mouse in screen coordinates; the screen passes it on to its controls.
  void MouseMove(int x, int y);
  void MouseDown(int x, int y);
  void MouseUp(int x, int y);

 protected:
  Rect ScreenBounds(const Control& c) const;

 private:
  friend class Application;
  friend class Control;
  Application& app_;
  std::string name_;
  int left_ = 0;
  int top_ = 0;
  int width_;
  int height_;
  bool visible_ = false;
  bool closing_ = false;
  std::vector<Control*> controls_;
  Control* captured_ = nullptr;
  Control* focused_ = nullptr;
};

}  // namespace rotorix::platform
