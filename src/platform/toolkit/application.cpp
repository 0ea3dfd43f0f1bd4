#include "platform/toolkit/application.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/toolkit/error.h"
#include "platform/toolkit/error_box.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/pointer.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {

// ---- TTimer ----------------------------------------------------------------

TTimer::TTimer(Application& app, std::string traceName, int intervalMs, std::function<void()> onTimer,
               bool frameTimer, bool storedEnabled)
    : app_(app),
      traceName_(std::move(traceName)),
      intervalMs_(intervalMs),
      onTimer_(std::move(onTimer)),
      frameTimer_(frameTimer),
      enabled_(storedEnabled) {
  if (enabled_) Schedule();
  app_.AddTimer(this);
}

TTimer::~TTimer() {
  app_.RemoveTimer(this);
}

void TTimer::Schedule() {
  dueMs_ = TimeAt(app_.GetClock().NowMs()) + Period();
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;  // arming an armed timer keeps its count
  enabled_ = on;
  if (on) Schedule();
  if (!traceName_.empty() && app_.GetTrace().On()) {
    app_.GetTrace().Emit(TraceEvent("timer").Str("name", traceName_).Bool("on", on));
  }
}

void TTimer::SetInterval(int ms) {
  intervalMs_ = ms;
  if (enabled_) Schedule();
}

// ---- Application -----------------------------------------------------------

Application::Application(Clock& clock, EventSource& events, Trace& trace, Presenter* presenter)
    : clock_(clock), turnClock_(clock), events_(events), trace_(trace), presenter_(presenter) {
  text_ = std::make_unique<TextRenderer>();
  pointer_ = std::make_unique<Pointer>(*this);
  composed_.reset(SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
  if (!composed_) throw GameError(std::string("Surface cannot be made: ") + SDL_GetError());
}

Application::~Application() {
  pointer_.reset();
}

void Application::RemoveTimer(TTimer* t) {
  std::erase(timers_, t);
}

TTimer* Application::DueTimer(std::int64_t now, bool frame) const {
  TTimer* due = nullptr;
  for (TTimer* t : timers_) {
    if (!t->enabled_ || t->frameTimer_ != frame || t->Due() > now) continue;
    // The frame timer runs from idle time, which an error box does not give.
    if (frame && (!active_ || errorBoxes_ > 0)) continue;
    if (!due || t->Due() < due->Due()) due = t;
  }
  return due;
}

std::int64_t Application::NextDeadline() const {
  std::int64_t next = repeatKey_ ? repeatDueMs_ : EventSource::kNoDeadline;
  for (const TTimer* t : timers_) {
    if (!t->enabled_ || (t->frameTimer_ && (!active_ || errorBoxes_ > 0))) continue;
    next = std::min(next, t->Due());
  }
  return next;
}

void Application::Fire(TTimer& timer, std::int64_t now) {
  turnClock_.Hold(now);
  const std::int64_t at = timer.TimeAt(now);  // in the time the timer counts in
  if (timer.frameTimer_) {
    // The frame step runs once a whole interval has passed since its last
    // call, so a late frame is not followed by an early one.
    timer.dueMs_ = at + timer.Period();
  } else {
    // A window timer keeps its schedule; a late one ticks once, not again
    // and again to catch up.
    timer.dueMs_ = at - timer.dueMs_ < timer.Period() ? timer.dueMs_ + timer.Period() : at + timer.Period();
  }
  if (observer_) observer_->OnAction({LoopAction::Kind::Timer, now, nullptr, &timer});
  auto handler = timer.onTimer_;  // the handler may outlive a re-arm
  Guard(handler);
  turnClock_.Release();
}

void Application::Act(const InputEvent& event) {
  const std::int64_t now = turnClock_.Latch();
  if (observer_) observer_->OnAction({LoopAction::Kind::Event, now, &event, nullptr});
  Dispatch(event);
  turnClock_.Release();
}

void Application::HandleMessage() {
  // A loop nested in an action's handler (a modal screen) takes its own
  // readings; the handler reads the moving clock once it goes on.
  turnClock_.Release();
  if (auto event = events_.Next(clock_.NowMs())) {
    Act(*event);
    return;
  }
  // What is due is judged at the time the timer then runs at: one reading.
  const std::int64_t now = clock_.NowMs();
  if (TTimer* t = DueTimer(now, false)) {
    Fire(*t, now);
    return;
  }
  if (RepeatDue(now)) {
    RepeatPadKey(now);
    return;
  }
  if (TTimer* t = DueTimer(now, true)) {  // idle: nothing else was waiting
    Fire(*t, now);
    return;
  }
  PresentIfDirty();
  if (auto event = events_.Next(NextDeadline())) Act(*event);
}

void Application::Run() {
  while (!terminated_) HandleMessage();
}

void Application::ShowModal(TForm& form) {
  if (trace_.On()) trace_.Emit(TraceEvent("show").Str("screen", form.Name()));
  Pointer& pointer = *pointer_;
  const int savedShape = pointer.Shape();
  pointer.SetShape(0);
  const int savedSelections = pointer.Selections();
  form.closing_ = false;
  form.visible_ = true;
  modalStack_.push_back(&form);
  Invalidate();
  Guard([&] { form.FormShow(); });
  form.EnterFirstControl();
  FollowTextFocus();
  Guard([&] { form.FormActivate(); });
  while (!form.closing_ && !terminated_) HandleMessage();
  form.visible_ = false;
  form.closing_ = false;
  form.captured_ = nullptr;
  std::erase(modalStack_, &form);
  Guard([&] { form.FormHide(); });
  pointer.SetOverText(false);
  // The shape in force before comes back, unless another shape was selected
  // while the screen was up (even one undone since): then the default stays.
  pointer.SetShape(pointer.Selections() == savedSelections ? savedShape : 0);
  // The screen underneath missed the pointer's moves while this one was up: its buttons are lit by where
  // the pointer is now, not where it was when this one opened.
  if (TForm* top = TopForm(); top && pointerAt_) Guard([&] { top->MouseMove(pointerAt_->x, pointerAt_->y); });
  FollowTextFocus();
  Invalidate();
}

void Application::FollowTextFocus() {
  const TForm* top = TopForm();
  const bool wanted = top && top->TakesText();
  if (wanted == takingText_) return;
  takingText_ = wanted;
  events_.TakeText(wanted);
}

bool Application::IsModal(const TForm& form) const {
  return std::find(modalStack_.begin(), modalStack_.end(), &form) != modalStack_.end();
}

TForm* Application::TopForm() const {
  return modalStack_.empty() ? mainForm_ : modalStack_.back();
}

void Application::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {  // GameError, and whatever a library throws
    ShowError(e.what());
  }
}

std::string Application::BoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string Application::ReportError(Trace& trace, const std::string& caption, const std::string& message) {
  const std::string text = BoxText(message);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  if (trace.On()) trace.Emit(TraceEvent("error").Str("text", text));
  return text;
}

void Application::ShowError(const std::string& message) {
  ErrorBox box(*this, Title, ReportError(trace_, Title, message));
  ++errorBoxes_;
  box.ShowModal();
  --errorBoxes_;
}

void Application::Dispatch(const InputEvent& event) {
  using K = InputEvent::Kind;
  switch (event.kind) {
    case K::KeyDown:
    case K::KeyUp:
      DispatchKey(event);
      break;
    case K::Text:
      if (TForm* top = TopForm()) Guard([&] { top->FormText(event.text); });
      break;
    case K::MouseMove:
    case K::MouseDown:
    case K::MouseUp:
      DispatchMouse(event);
      break;
    case K::FocusIn:
      // A key held through the change of focus reads as held.
      active_ = true;
      for (std::size_t vk = 1; vk < keys_.size(); ++vk) keys_[vk] = event.held.test(vk);
      break;
    case K::FocusOut:
      active_ = false;
      keys_.fill(false);
      break;
    case K::JoyAttach:
    case K::PadAttach:
      joystick_ = JoystickState{};
      joystick_.attached = true;
      joystick_.pad = event.kind == K::PadAttach;
      padKeys_.reset();
      repeatKey_.reset();
      break;
    case K::JoyDetach:
      // What it held is let go without telling the screens, as keys are
      // when the window loses the focus: no half press acts.
      joystick_ = JoystickState{};
      padKeys_.reset();
      repeatKey_.reset();
      SetPadLastUsed(false);
      break;
    case K::JoyAxis:
      if (event.index >= 0 && event.index < 2) joystick_.axes[event.index] = event.value;
      DispatchPadKeys();
      break;
    case K::JoyButton:
      if (event.index >= 0 && event.index < 32) joystick_.buttons[event.index] = event.down;
      DispatchPadKeys();
      break;
    case K::Quit:
      // The window's close command closes the screen in front.
      if (TForm* top = TopForm()) Guard([&] { top->Close(); });
      break;
    case K::Terminate:
      Terminate();
      break;
    case K::Redraw:
      if (presenter_) presenter_->Repaint();
      Invalidate();
      break;
  }
}

void Application::DispatchKey(const InputEvent& event) {
  const bool down = event.kind == InputEvent::Kind::KeyDown;
  if (event.tableVk > 0 && event.tableVk < 256) keys_[event.tableVk] = down && active_;
  keyTableCode_ = event.tableVk;
  if (down) SetPadLastUsed(false);
  TForm* top = TopForm();
  if (!top) return;
  Guard([&] {
    if (down) {
      top->FormKeyDown(event.eventVk);
    } else {
      top->FormKeyUp(event.eventVk);
    }
  });
}

// One key at a time, looked at afresh after each: a key's handler may run a
// whole modal screen, during which the controller goes on changing.
void Application::DispatchPadKeys() {
  for (;;) {
    const PadKeys held = PadKeysHeld(joystick_, padBindings_);
    const PadKeys changed = held ^ padKeys_;
    if (changed.none()) return;
    std::size_t k = 0;
    while (!changed.test(k)) ++k;
    padKeys_.flip(k);
    const PadKey key = static_cast<PadKey>(k);
    FollowRepeat(key, held.test(k), turnClock_.NowMs());
    if (held.test(k)) SetPadLastUsed(true);
    TForm* top = TopForm();
    if (!top) continue;
    keyTableCode_ = 0;  // no key of the keyboard's
    Guard([&] { top->FormPadKey(key, held.test(k)); });
  }
}

// The last direction pressed repeats while it is held; letting it go stops it, as a keyboard does.
void Application::FollowRepeat(PadKey key, bool down, std::int64_t now) {
  if (!IsDirection(key)) return;
  if (down) {
    // In a mission nothing is armed, so the loop never wakes for a repeat there (nor in its replay).
    const TForm* top = TopForm();
    if (top && top->RepeatsPadDirections()) {
      repeatKey_ = key;
      repeatDueMs_ = now + kRepeatDelayMs;
    } else {
      repeatKey_.reset();
    }
  } else if (repeatKey_ == key) {
    repeatKey_.reset();
  }
}

void Application::RepeatPadKey(std::int64_t now) {
  TForm* top = TopForm();
  // A mission reads the controller itself: nothing repeats there, and nothing
  // left over repeats once it is back on a menu.
  if (!top || !top->RepeatsPadDirections()) {
    repeatKey_.reset();
    return;
  }
  turnClock_.Hold(now);
  repeatDueMs_ = now - repeatDueMs_ < kRepeatEveryMs ? repeatDueMs_ + kRepeatEveryMs : now + kRepeatEveryMs;
  const PadKey key = *repeatKey_;
  keyTableCode_ = 0;
  Guard([&] { top->FormPadRepeat(key); });
  turnClock_.Release();
}

void Application::SetPadLastUsed(bool pad) {
  if (pad == padLastUsed_) return;
  padLastUsed_ = pad;
  // Every screen shown, so one underneath shows the right hints when it is in front again.
  if (mainForm_) Guard([&] { mainForm_->FormInputChanged(); });
  for (TForm* form : modalStack_) Guard([&] { form->FormInputChanged(); });
}

void Application::DispatchMouse(const InputEvent& event) {
  pointerAt_ = PointerPosition{event.x, event.y};
  TForm* top = TopForm();
  if (!top) return;
  Guard([&] {
    switch (event.kind) {
      case InputEvent::Kind::MouseMove:
        top->MouseMove(event.x, event.y);
        break;
      case InputEvent::Kind::MouseDown:
        top->MouseDown(event.x, event.y);
        break;
      default:
        top->MouseUp(event.x, event.y);
        break;
    }
  });
}

void Application::Compose(Canvas& canvas) {
  canvas.Fill(kBlack);
  if (mainForm_ && !IsModal(*mainForm_)) mainForm_->Paint(canvas);
  for (TForm* form : modalStack_) form->Paint(canvas);
}

void Application::PresentIfDirty() {
  if (!dirty_ || !presenter_) return;
  dirty_ = false;
  Canvas canvas(composed_.get(), *text_);
  Compose(canvas);
  presenter_->Present(composed_.get());
  if (trace_.On()) trace_.Presented(TopForm() ? TopForm()->Name() : "");
}

}  // namespace rotorix::platform
