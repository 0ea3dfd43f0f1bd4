#include "platform/toolkit/pointer.h"

#include <SDL.h>

#include <vector>

#include "files/regular_file.h"
#include "platform/formats/animated_cursor.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {

// A pointer file turned into SDL colour cursors, one per frame, with the
// steps and delays that animate them.
struct Pointer::Loaded {
  std::vector<CursorPtr> frames;
  std::vector<int> steps;
  std::vector<int> delaysMs;
};

struct Pointer::System {
  CursorPtr ibeam{SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM)};
};

struct Pointer::Animation {
  Animation(Application& app, Pointer& owner) : timer(app, "", 100, [&owner] { owner.Animate(); }) {}
  TTimer timer;
  std::size_t step = 0;
};

Pointer::Pointer(Application& app) : app_(app) {}

Pointer::~Pointer() {
  animation_.reset();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetCursor(SDL_GetDefaultCursor());
  system_.reset();
}

void Pointer::ShowCursor(bool show) {
  counter_ += show ? 1 : -1;
  Traced();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(counter_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

void Pointer::SetShape(int shape) {
  if (shape == shape_) return;  // selecting the shape in force selects nothing
  shape_ = shape;
  ++selections_;
  Traced();
  Apply();
}

void Pointer::SetOverText(bool on) {
  if (on == overText_) return;
  overText_ = on;
  if (shape_ == 0) Apply();
}

void Pointer::Traced() {
  Trace& trace = app_.GetTrace();
  if (trace.On()) trace.Emit(TraceEvent("pointer").Int("counter", counter_).Int("shape", shape_));
}

bool Pointer::HasCursor(int number) const {
  return table_.count(number) != 0;
}

void Pointer::LoadFromFile(int number, const std::string& path) {
  table_.erase(number);  // the pointer stored there before is destroyed
  // A pointer file is small; anything larger than this is not one. A missing or unreadable file (or a name
  // that is not a regular file) leaves the slot empty without a word, as a bad pointer file does.
  constexpr std::size_t kLargest = 4u << 20;
  std::vector<unsigned char> bytes;
  if (files::ReadRegularFile(path, kLargest, bytes)) {
    Apply();
    return;
  }
  auto parsed = LoadAnimatedCursor(bytes);
  if (parsed && !parsed->frames.empty()) {
    auto loaded = std::make_unique<Loaded>();
    for (auto& frame : parsed->frames) {
      SDL_Cursor* cursor = SDL_CreateColorCursor(frame.image.get(), frame.hotX, frame.hotY);
      if (!cursor) {  // no cursors on this video driver: no pointer of our own
        loaded.reset();
        break;
      }
      loaded->frames.emplace_back(cursor);
    }
    if (loaded) {
      loaded->steps = parsed->steps;
      loaded->delaysMs = parsed->delaysMs;
      table_[number] = std::move(loaded);
    }
  }
  Apply();
}

void Pointer::Apply() {
  animation_.reset();
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  auto it = table_.find(shape_);
  if (it == table_.end()) {
    // The default shape: each control's own pointer.
    if (overText_ && shape_ == 0) {
      if (!system_) system_ = std::make_unique<System>();
      if (system_->ibeam) {  // none on a video driver without pointers
        SDL_SetCursor(system_->ibeam.get());
        return;
      }
    }
    SDL_SetCursor(SDL_GetDefaultCursor());
    return;
  }
  animation_ = std::make_unique<Animation>(app_, *this);
  Animate();
}

void Pointer::Animate() {
  auto it = table_.find(shape_);
  if (it == table_.end() || !animation_) return;
  const Loaded& loaded = *it->second;
  const std::size_t steps = loaded.steps.empty() ? loaded.frames.size() : loaded.steps.size();
  const std::size_t step = animation_->step++ % steps;
  const std::size_t frame = loaded.steps.empty() ? step : static_cast<std::size_t>(loaded.steps[step]);
  if (frame < loaded.frames.size()) SDL_SetCursor(loaded.frames[frame].get());
  if (steps > 1) {
    const int delay = step < loaded.delaysMs.size() ? loaded.delaysMs[step] : 100;
    animation_->timer.SetInterval(delay > 0 ? delay : 100);
    animation_->timer.SetEnabled(true);
  }
}

}  // namespace rotorix::platform
