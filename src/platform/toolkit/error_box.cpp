/*
 * Sizes a message window to its text, centres it, paints it whole and closes it from the keyboard
 * or its one button. The width is worked out before the base form exists, by a static function
 * that needs only the application's text renderer. Key presses and releases share one flag, while
 * the mouse reaches the button through the base form. Both ways end in the same Close.
 */
#include "platform/toolkit/error_box.h"

#include <algorithm>

namespace rotorix::platform {

namespace {
constexpr int kBoxHeight = 130;
constexpr int kCaptionHeight = 22;
Font MessageFont() {
  return Font::CharHeight("Arial", 15, kBlack);
}
Font CaptionFont() {
  Font f = Font::CharHeight("Arial", 15, kWhite);
  f.bold = true;
  return f;
}
bool DismissKey(int vk) {
  return vk == 13 || vk == 32 || vk == 27;
}
}  // namespace

int ErrorBox::BoxWidth(Application& app, const std::string& caption, const std::string& message) {
  int mw = 0, ch = 0, cw = 0;
  app.Text().Measure(message, MessageFont(), &mw, &ch);
  app.Text().Measure(caption, CaptionFont(), &cw, &ch);
  // The wider need wins: a 300-pixel message and a 100-pixel caption give max(390, 140) = 390. Of
  // the message's 90 extra pixels, 64 lie on its left, where the icon is drawn.
  return std::clamp(std::max(mw + 90, cw + 40), 260, kScreenWidth - 20);
}

ErrorBox::ErrorBox(Application& app, const std::string& caption, const std::string& message)
    : TForm(app, "ErrorBox", BoxWidth(app, caption, message), kBoxHeight),
      caption_(caption),
      message_(message),
      ok_(*this, "OK", Rect{(BoxWidth(app, caption, message) - 75) / 2, kBoxHeight - 36, 75, 23}, "OK",
          Rgb(212, 208, 200), Rgb(232, 230, 224), Font::CharHeight("Arial", 13, kBlack)) {
  CenterOnScreen();
  ok_.onClick = [this] { Close(); };
}

void ErrorBox::FormKeyDown(int vk) {
  dismissKeyDown_ = dismissKeyDown_ || DismissKey(vk);
}

void ErrorBox::FormKeyUp(int vk) {
  // Only a key pressed while the box was up closes it, so the key that
  // raised an error does not dismiss it at once.
  if (DismissKey(vk) && dismissKeyDown_) Close();
}

void ErrorBox::Paint(Canvas& canvas) {
  const Rect b = Bounds();
  canvas.FillRect(b.left, b.top, b.width, b.height, Rgb(212, 208, 200));
  canvas.FrameRect(b.left, b.top, b.width, b.height, 1, Rgb(64, 64, 64));
  canvas.FillRect(b.left + 1, b.top + 1, b.width - 2, kCaptionHeight, Rgb(10, 36, 106));
  canvas.TextOut(b.left + 8, b.top + 3, caption_, CaptionFont());
  // The error icon: a red disc with a white cross.
  const int cx = b.left + 34, cy = b.top + kCaptionHeight + 30;
  for (int dy = -15; dy <= 15; ++dy) {
    for (int dx = -15; dx <= 15; ++dx) {
      if (dx * dx + dy * dy <= 225) canvas.FillRect(cx + dx, cy + dy, 1, 1, Rgb(200, 16, 16));
    }
  }
  for (int d = -6; d <= 6; ++d) {
    canvas.FillRect(cx + d - 1, cy + d - 1, 3, 3, kWhite);
    canvas.FillRect(cx + d - 1, cy - d - 1, 3, 3, kWhite);
  }
  canvas.TextOut(b.left + 64, cy - 9, message_, MessageFont());
  // This override does not call the base Paint, which would have drawn the controls, so the button
  // is drawn here with the form's corner as its origin.
  ok_.Paint(canvas, b.left, b.top);
}

}  // namespace rotorix::platform
