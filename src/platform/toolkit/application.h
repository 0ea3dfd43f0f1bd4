#pragma once
// The application object: the screens, the event loop with its nested modal
// loops, the window timers, the idle-driven frame timer and the error box.
//
// Modal screens are nested event loops: ShowModal runs the loop until the
// screen is closed or the application terminates, then returns to whoever
// showed it. Window timers keep ticking inside every nested loop.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/canvas.h"
#include "platform/toolkit/clipboard.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/joystick.h"
#include "platform/toolkit/loop_observer.h"
#include "platform/toolkit/surface_ptr.h"
#include "platform/toolkit/time_scale.h"
#include "platform/toolkit/trace.h"
#include "settings/settings.h"

namespace rotorix::platform {

class Application;
class TForm;
class Pointer;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// Shows the composed 800x600 picture somewhere: a window, or nowhere.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Makes the picture visible, once, when the game screen is first shown.
  // Throws GameError when the display cannot be set up.
  virtual void Show() {}
  virtual void Present(SDL_Surface* frame565) = 0;
  // What was shown is lost (the window was uncovered or resized): the next
  // Present shows all of the picture again.
  virtual void Repaint() {}
  // How the picture fills the screen from the next Present on.
  virtual void SetScaling(settings::Scaling /*scaling*/, settings::Filter /*filter*/) {}
  // Full screen or a window, as it is now (none without a window), and changed.
  virtual std::optional<settings::DisplayMode> ShownMode() const { return std::nullopt; }
  virtual void SetShownMode(settings::DisplayMode /*mode*/) {}
  // Whether the next frame will be shown at all: a replay watched at high speed skips the frames the
  // screen has no time for, and their drawing with them.
  virtual bool Watching() const { return true; }
};

// A window timer. Arming an armed timer changes nothing; a late tick is
// delivered once; intervals below 10 ms tick every 10 ms. A frame timer ticks
// only while the application is active and only when nothing else is due.
class TTimer {
 public:
  // A screen's stored timers are made disabled; the frame timer is stored
  // enabled (storedEnabled), which is not traced as an arming.
  TTimer(Application& app, std::string traceName, int intervalMs, std::function<void()> onTimer,
         bool frameTimer = false, bool storedEnabled = false);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetEnabled(bool on);
  // A new interval restarts the count of an armed timer.
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  int Interval() const { return intervalMs_; }
  // The clock's reading it is due at.
  std::int64_t Due() const { return scale_ ? scale_->ClockAt(dueMs_) : dueMs_; }
  // From now on it counts in this time instead of the clock's (it must outlive the timer); none: the clock's.
  void CountIn(const TimeScale* scale) { scale_ = scale; }
  bool IsFrameTimer() const { return frameTimer_; }
  const std::string& Name() const { return traceName_; }

 private:
  friend class Application;
  int Period() const { return intervalMs_ < 10 ? 10 : intervalMs_; }
  // The time it counts in at the clock's reading ms.
  std::int64_t TimeAt(std::int64_t ms) const { return scale_ ? scale_->LocalAt(ms) : ms; }
  // Due a whole interval from now.
  void Schedule();
  Application& app_;
  std::string traceName_;
  int intervalMs_;
  std::function<void()> onTimer_;
  bool frameTimer_;
  bool enabled_ = false;
  std::int64_t dueMs_ = 0;  // in the time it counts in
  const TimeScale* scale_ = nullptr;
};

class Application {
 public:
  Application(Clock& clock, EventSource& events, Trace& trace, Presenter* presenter);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  std::string Title = "Kordavan";

  // The program's clock. While the loop runs an event or a timer, it reads
  // the time that action began at, however long the handler takes: what an
  // action sees of the time is then one reading, which a replay gives back.
  Clock& GetClock() { return turnClock_; }
  Trace& GetTrace() { return trace_; }
  TextRenderer& Text() { return *text_; }
  Pointer& GetPointer() { return *pointer_; }
  // The desktop's clipboard when one is given, else the program's own.
  Clipboard& GetClipboard() { return clipboard_ ? *clipboard_ : ownClipboard_; }
  void SetClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }

  // The main screen: closing it terminates the application.
  void SetMainForm(TForm& form) { mainForm_ = &form; }
  TForm* MainForm() const { return mainForm_; }

  // Processes events until the application terminates.
  void Run();
  // One turn of the loop: an event, a due timer, a frame, or a wait.
  void HandleMessage();
  void ShowModal(TForm& form);
  bool IsModal(const TForm& form) const;
  TForm* TopForm() const;
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Runs an event or timer handler; an error it raises goes to the error box.
  void Guard(const std::function<void()>& handler);
  // The error box: modal, in the game's own window, also written to stderr.
  void ShowError(const std::string& message);
  bool ErrorBoxUp() const { return errorBoxes_ > 0; }
  static std::string BoxText(const std::string& message);
  // The box's text for a message, written first to stderr under the box's
  // caption and to the trace: what every error box, the game's or the
  // system's, is preceded by.
  static std::string ReportError(Trace& trace, const std::string& caption, const std::string& message);

  // Whether the game window is in front.
  bool Active() const { return active_; }
  bool KeyIsDown(int vk) const { return vk > 0 && vk < 256 && keys_[vk]; }
  // The key-table code of the key whose press or release is being handled:
  // what a screen that asks the player for a key stores.
  int KeyTableCode() const { return keyTableCode_; }
  const JoystickState& Joystick() const { return joystick_; }
  // Whether the controller, not the keyboard, was the last to be pressed: the hints name its buttons then.
  bool PadLastUsed() const { return padLastUsed_; }
  // A held direction repeats as a held key does on most desktops: first after
  // kRepeatDelayMs, then every kRepeatEveryMs.
  static constexpr int kRepeatDelayMs = 500, kRepeatEveryMs = 33;
  // A game controller's buttons for the game's actions and the screens'
  // Enter and Esc; the defaults until told.
  void SetPadBindings(const settings::PadBindings& bindings) { padBindings_ = bindings; }
  const settings::PadBindings& PadBindings() const { return padBindings_; }
  // The key table, joystick and focus as they stand, and set back so: what a
  // replayed mission starts from.
  std::array<bool, 256> KeyTable() const { return keys_; }
  void RestoreInput(const std::array<bool, 256>& keys, const JoystickState& joystick, bool active) {
    keys_ = keys;
    joystick_ = joystick;
    padKeys_ = PadKeysHeld(joystick_, padBindings_);
    repeatKey_.reset();
    active_ = active;
  }
  // Told of every action the loop takes; none by default.
  void SetObserver(LoopObserver* observer) { observer_ = observer; }

  // Whether anybody may still look at the screen's pixels. The headless
  // runner answers no once its script has taken its last picture, and the
  // display then skips its drawing; everything else runs the same.
  void SetPixelsWatched(std::function<bool()> watched) { pixelsWatched_ = std::move(watched); }
  bool PixelsWatched() const {
    return (!pixelsWatched_ || pixelsWatched_()) && (!presenter_ || presenter_->Watching());
  }

  // Shows the game's window, when there is one; throws GameError when the
  // display cannot be set up.
  void ShowWindow() {
    if (presenter_) presenter_->Show();
  }
  // Something on screen changed: present a new picture at the next idle turn.
  void Invalidate() { dirty_ = true; }
  // The screen as it is now: the game screen, then each modal screen on top.
  void Compose(Canvas& canvas);
  // Shows the picture now if it changed, as an idle turn does: for a replay
  // being watched, whose loop is never idle, before each wait.
  void PresentIfDirty();

  // For tests and the headless runner: handle one event as if it came in.
  void Dispatch(const InputEvent& event);

 private:
  friend class TTimer;
  void AddTimer(TTimer* t) { timers_.push_back(t); }
  void RemoveTimer(TTimer* t);
  TTimer* DueTimer(std::int64_t now, bool frame) const;
  std::int64_t NextDeadline() const;
  void Fire(TTimer& timer, std::int64_t now);
  void Act(const InputEvent& event);
  void DispatchKey(const InputEvent& event);
  void DispatchMouse(const InputEvent& event);
  // Tells the screen in front of each screen key a controller's change
  // pressed or let go.
  void DispatchPadKeys();
  // The held direction repeated on the screen in front, when it is due.
  bool RepeatDue(std::int64_t now) const { return repeatKey_ && repeatDueMs_ <= now; }
  void RepeatPadKey(std::int64_t now);
  void FollowRepeat(PadKey key, bool down, std::int64_t now);
  void SetPadLastUsed(bool pad);
  // Text input is on only while the screen in front has its focus in a box
  // that takes text.
  void FollowTextFocus();

  // The program's clock, held still while an action runs.
  class TurnClock final : public Clock {
   public:
    explicit TurnClock(Clock& base) : base_(base) {}
    std::int64_t NowMs() const override { return latched_ >= 0 ? latched_ : base_.NowMs(); }
    std::uint32_t DayAt(std::int64_t ms) const override { return base_.DayAt(ms); }
    bool Moves() const override { return base_.Moves(); }
    std::int64_t Latch() { return latched_ = base_.NowMs(); }
    void Hold(std::int64_t ms) { latched_ = ms; }
    void Release() { latched_ = -1; }

   private:
    Clock& base_;
    std::int64_t latched_ = -1;
  };

  Clock& clock_;
  TurnClock turnClock_;
  LoopObserver* observer_ = nullptr;
  EventSource& events_;
  Trace& trace_;
  Presenter* presenter_;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<Pointer> pointer_;
  Clipboard* clipboard_ = nullptr;
  OwnClipboard ownClipboard_;
  TForm* mainForm_ = nullptr;
  std::vector<TForm*> modalStack_;
  std::vector<TTimer*> timers_;
  std::array<bool, 256> keys_{};
  JoystickState joystick_;
  settings::PadBindings padBindings_;
  PadKeys padKeys_;  // the screens' keys the controller held when last told
  std::optional<PadKey> repeatKey_;  // the held direction that repeats, the last one pressed
  std::int64_t repeatDueMs_ = 0;
  bool padLastUsed_ = false;
  bool active_ = true;
  bool terminated_ = false;
  bool dirty_ = true;
  bool takingText_ = false;  // the event source starts with text input off
  int errorBoxes_ = 0;
  int keyTableCode_ = 0;
  SurfacePtr composed_;
  std::function<bool()> pixelsWatched_;
  struct PointerPosition {
    int x, y;
  };
  std::optional<PointerPosition> pointerAt_;  // where the mouse was last seen, in screen pixels
};

}  // namespace rotorix::platform
