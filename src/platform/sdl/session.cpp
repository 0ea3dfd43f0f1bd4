#include "platform/sdl/session.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"

namespace rotorix::platform {

namespace {

// True when SDL_VIDEODRIVER (one name or a comma-separated list) names this driver.
bool AskedFor(std::string_view driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) return false;
  for (std::string_view rest = asked; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    if (SameName(rest.substr(0, comma), driver)) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

// Why SDL found no display to show the game on, as far as the environment tells.
std::string NoDisplayCause() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return "DISPLAY and WAYLAND_DISPLAY are not set";
  std::string cause = "cannot connect to the display";
  if (x11 && *x11) cause += std::string(" DISPLAY=") + x11;
  if (wayland && *wayland) cause += std::string(" WAYLAND_DISPLAY=") + wayland;
  return cause;
}

}  // namespace

SdlSession::SdlSession() {
  // On a Wayland desktop the game talks to the compositor itself, not through
  // XWayland: there its picture has the screen's real pixels at every scale,
  // full screen is the compositor's own, and it starts sooner. X stays the
  // fallback. A hint: the player's own SDL_VIDEODRIVER wins over it.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
  }
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    throw GameError(std::string("Display mode cannot be changed (800x600 16bit): ") + SDL_GetError());
  }
  // With no display SDL falls back to drivers that show nothing: the game would run where no one sees it.
  // They are used only when asked for by name.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !AskedFor(driver)) {
    SDL_Quit();
    throw GameError("No display to show the game on: " + NoDisplayCause());
  }
}

SdlSession::~SdlSession() {
  SDL_Quit();
}

namespace {

// The signals that matter while the box is up, as they come, whichever thread they reach: written to a pipe
// the waiting thread reads.
int gBoxSignals[2] = {-1, -1};

void NoteSignal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gBoxSignals[1], &byte, 1);
  errno = saved;
}

constexpr int kWatched[] = {SIGTERM, SIGINT, SIGCHLD};

// Ends the box's process group and then this process by the signal that came, as it would have ended the
// program had no box been up.
[[noreturn]] void EndByStopSignal(pid_t box, int sig) {
  ::kill(-box, SIGKILL);
  // Every process of the box's group, SDL's own among them, is reaped here (this process took them over as
  // their subreaper), so none is left even as a zombie.
  while (::waitpid(-box, nullptr, 0) > 0 || errno == EINTR) {
  }
  std::signal(sig, SIG_DFL);
  ::raise(sig);
  std::_Exit(128 + sig);
}

// Waits for the box's process to end, or for a signal to stop.
void WaitForBox(pid_t box) {
  for (;;) {
    if (::waitpid(box, nullptr, WNOHANG) == box) return;
    char sig = 0;
    const ssize_t n = ::read(gBoxSignals[0], &sig, 1);
    if (n < 0 && errno != EINTR) return;
    if (n == 1 && sig != SIGCHLD) EndByStopSignal(box, sig);
  }
}

void RunBox(const std::string& caption, const std::string& text) {
  ::setpgid(0, 0);
  for (const int sig : kWatched) std::signal(sig, SIG_DFL);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
  std::_Exit(0);
}

}  // namespace

// The box runs in a process of its own (with whatever it starts, SDL's own box process among them, in a
// process group of its own), so that this process stays free to answer the signals that stop it: SDL's box
// waits for its window out of the signals' reach, and a program killed meanwhile would leave the box on the
// screen with nobody behind it.
void ShowSystemErrorBox(const std::string& caption, const std::string& text) {
  if (::pipe2(gBoxSignals, O_CLOEXEC) != 0) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
    return;
  }
  struct sigaction noting {
  }, before[3];
  noting.sa_handler = &NoteSignal;
  sigemptyset(&noting.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kWatched[i], &noting, &before[i]);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t box = ::fork();
  if (box == 0) RunBox(caption, text);
  if (box > 0) {
    ::setpgid(box, box);
    WaitForBox(box);
  }
  for (int i = 0; i < 3; ++i) ::sigaction(kWatched[i], &before[i], nullptr);
  for (int& fd : gBoxSignals) ::close(std::exchange(fd, -1));
  if (box < 0) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

}  // namespace rotorix::platform
