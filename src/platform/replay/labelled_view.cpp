/*
 * Stands between the mission and the window and puts a label on the frames passing through. Decide
 * is to run before a frame, since its answer tells both the caller, through Watching, and Present
 * whether that frame counts. A frame that does is kept unlabelled, copied to a second surface,
 * labelled there and presented; Relabel repeats the last steps from the kept frame.
 */
#include "platform/replay/labelled_view.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "platform/replay/viewer.h"
#include "platform/toolkit/error.h"

namespace rotorix::platform::replay {

namespace {

constexpr int kMargin = 6, kPadding = 4;

Font LabelFont() {
  return Font::CharHeight("Arial", 16, kWhite);
}

SurfacePtr Picture565() {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
  if (!s) throw GameError(std::string("Surface cannot be made: ") + SDL_GetError());
  return s;
}

}  // namespace

std::string ReplayLabel(double speed, bool paused, std::int64_t missionMs) {
  const std::string pace = speed >= 1 ? std::to_string(std::lround(speed)) + "x"
                                      : "1/" + std::to_string(std::lround(1 / speed)) + "x";
  // Cut down to tenths, not rounded: 65,230 ms gives 652, shown as 652 / 600 = 1 minute, 65 % 60 =
  // 5 seconds and 2 tenths, "1:05.2". A time before the start shows as zero.
  const std::int64_t tenths = std::max<std::int64_t>(0, missionMs) / 100;
  char time[32];
  std::snprintf(time, sizeof time, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
  return "REPLAY  " + pace + (paused ? "  PAUSED  " : "  ") + time;
}

LabelledView::LabelledView(Presenter& window, const Clock& real, const Viewer& viewer, std::int64_t startMs)
    : window_(window),
      real_(real),
      viewer_(viewer),
      startMs_(startMs),
      missionMs_(startMs),
      text_(std::make_unique<TextRenderer>()),
      clean_(Picture565()),
      labelled_(Picture565()) {}

LabelledView::~LabelledView() = default;

void LabelledView::Present(SDL_Surface* frame565) {
  if (!watching_) return;  // a frame the screen had no time for was not drawn either
  SDL_BlitSurface(frame565, nullptr, clean_.get(), nullptr);
  haveFrame_ = true;
  ShowLabelled();
}

void LabelledView::Decide(std::int64_t missionMs) {
  missionMs_ = missionMs;
  // With a picture shown at 100 ms, 115 says no and 116 yes. shownAtMs_ starts at -16, so a clock
  // that reads 0 lets the first frame through.
  watching_ = real_.NowMs() - shownAtMs_ >= kShownEveryMs;
}

void LabelledView::Relabel() {
  // Before the first frame the kept surface has no picture to put a label on.
  if (haveFrame_) ShowLabelled();
}

// The label in the top right-hand corner, white on black in a thin yellow frame.
void LabelledView::ShowLabelled() {
  // Starting from the clean frame wipes the old label, which a narrower new one would not cover.
  SDL_BlitSurface(clean_.get(), nullptr, labelled_.get(), nullptr);
  Canvas canvas(labelled_.get(), *text_);
  const std::string text = ReplayLabel(viewer_.Speed(), viewer_.Paused(), missionMs_ - startMs_);
  int w = 0, h = 0;
  text_->Measure(text, LabelFont(), &w, &h);
  const int boxW = w + 2 * kPadding, boxH = h + 2 * kPadding;
  const int x = kScreenWidth - kMargin - boxW, y = kMargin;
  canvas.FillRect(x, y, boxW, boxH, kBlack);
  canvas.FrameRect(x, y, boxW, boxH, 1, kYellow);
  canvas.TextOut(x + kPadding, y + kPadding, text, LabelFont());
  window_.Present(labelled_.get());
  // Relabel comes through here too, so a label shown again also puts off the next frame.
  shownAtMs_ = real_.NowMs();
}

}  // namespace rotorix::platform::replay
