// The process on a POSIX system: the error box in a process of its own, signals, the environment.
#include "os/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace rotorix::os {

std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

void SetEnv(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

void UnsetEnv(const char* name) {
  ::unsetenv(name);
}

void WriteErrorLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

long ProcessId() {
  return static_cast<long>(::getpid());
}

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  return local;
}

std::tm UtcTime(std::time_t t) {
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  return utc;
}

std::optional<std::uint32_t> UserId() {
  return static_cast<std::uint32_t>(::geteuid());
}

void Pause(int ms) {
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void IgnoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void UseParentConsole() {}

void BinaryStandardOutput() {}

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

[[noreturn]] void RunBox(const std::function<void()>& show) {
  ::setpgid(0, 0);
  for (const int sig : kWatched) std::signal(sig, SIG_DFL);
  show();
  std::_Exit(0);
}

}  // namespace

// The box runs in a process of its own (with whatever it starts, SDL's own box process among them, in a
// process group of its own), so that this process stays free to answer the signals that stop it: SDL's box
// waits for its window out of the signals' reach, and a program killed meanwhile would leave the box on the
// screen with nobody behind it.
void RunBlockingBox(const std::function<void()>& show) {
  if (::pipe2(gBoxSignals, O_CLOEXEC) != 0) {
    show();
    return;
  }
  struct sigaction noting {
  }, before[3];
  noting.sa_handler = &NoteSignal;
  sigemptyset(&noting.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kWatched[i], &noting, &before[i]);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t box = ::fork();
  if (box == 0) RunBox(show);
  if (box > 0) {
    ::setpgid(box, box);
    WaitForBox(box);
  }
  for (int i = 0; i < 3; ++i) ::sigaction(kWatched[i], &before[i], nullptr);
  for (int& fd : gBoxSignals) ::close(std::exchange(fd, -1));
  if (box < 0) show();
}

}  // namespace rotorix::os
