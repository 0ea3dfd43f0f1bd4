// The game and the runner as whole processes: how they end when there is no display and when the system
// asks them to stop. Nothing here times anything against a limit: how long an ending took is logged, and
// the only bound is a guard that turns a process which never ends into a failure instead of a hung run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hostile_media.h"
#include "sandbox.h"

namespace rotorix {
namespace {

namespace fs = std::filesystem;

// A child process with its stdout on a pipe and its stderr in a file.
class Child {
 public:
  // Runs argv in dir; `unset` and `set` ("NAME=value") change its environment.
  Child(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& unset,
        const std::vector<std::string>& set, const fs::path& errFile) {
    int out[2];
    if (::pipe(out) != 0) return;
    // The child's end arrives as a SIGCHLD to wait for (see Wait); blocked before the child can end.
    sigemptyset(&childEnded_);
    sigaddset(&childEnded_, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childEnded_, nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::sigprocmask(SIG_UNBLOCK, &childEnded_, nullptr);
      ::close(out[0]);
      ::dup2(out[1], STDOUT_FILENO);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      for (const std::string& name : unset) ::unsetenv(name.c_str());
      for (const std::string& pair : set) ::putenv(const_cast<char*>(pair.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    ::sigprocmask(SIG_UNBLOCK, &childEnded_, nullptr);
  }

  pid_t Pid() const { return pid_; }

  // Reads stdout up to the end of a line holding `text`; false when stdout ends first.
  bool ReadUntil(const std::string& text) {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.find(text) != std::string::npos) return true;
      line.clear();
    }
    return false;
  }

  // Waits for the end; nullopt when the process is still running after `guard` (it is then killed).
  std::optional<int> Wait(std::chrono::seconds guard = std::chrono::seconds(60)) {
    const timespec limit{guard.count(), 0};
    int raw = 0;
    while (::waitpid(pid_, &raw, WNOHANG) == 0) {
      // Sleeps until a child ends, not for a time: the limit only turns a hang into a failure.
      if (::sigtimedwait(&childEnded_, nullptr, &limit) < 0 && errno == EAGAIN) return std::nullopt;
    }
    status_ = raw;
    return raw;
  }

 private:
  sigset_t childEnded_{};
  pid_t pid_ = -1;
  int out_ = -1;
  std::optional<int> status_;
};

using testing::ReadFile;
using testing::WriteFile;

// Each test runs its processes in a sandbox of its own.
class ProcessTest : public ::testing::Test {
 protected:
  static double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  // SIGTERM to the child, then its end awaited into `status`; how long the ending took is logged.
  void EndOnSigterm(Child& child, const char* who, std::optional<int>& status) {
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
    status = child.Wait();
    ASSERT_TRUE(status) << who << " did not end on SIGTERM";
    std::printf("[ measured ] %s ended %.0f ms after SIGTERM\n", who, MsSince(asked));
    RecordProperty("sigterm_to_exit_ms", static_cast<int>(MsSince(asked)));
  }

  // Files closed in the game's folder, as inotify events read from the descriptor returned.
  int WatchTheFolder() const {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch >= 0) ::inotify_add_watch(watch, box_.Dir().c_str(), IN_CLOSE_NOWRITE);
    return watch;
  }

  // The pointer file is the last file the screens read as they are made: once it has been read, the game
  // is at its intro (or an instant from it).
  static void WaitForTheIntro(int watch) {
    ASSERT_GE(watch, 0);
    bool pointerRead = false;
    alignas(inotify_event) char events[4096];
    while (!pointerRead) {
      const ssize_t n = ::read(watch, events, sizeof events);
      ASSERT_GT(n, 0);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name) == "cursor.ani") pointerRead = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
  }

  // The game started on the driver that shows nothing, stopped by SIGTERM at its intro: it ends with 0.
  void EndsCleanlyOnSigtermInTheIntro(const char* who) {
    const int watch = WatchTheFolder();
    const fs::path err = box_.Scratch("stderr.txt");
    Child game({ROTORIX_GAME}, box_.Dir(), {"DISPLAY", "WAYLAND_DISPLAY"},
               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, err);
    ASSERT_NO_FATAL_FAILURE(WaitForTheIntro(watch));
    std::optional<int> status;
    ASSERT_NO_FATAL_FAILURE(EndOnSigterm(game, who, status));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << ReadFile(err);
  }

  // The pointer file is a real copy, so that reading it shows in the game's folder.
  testing::Sandbox box_{"cursor.ani"};
};

// SDL would fall back to a driver that shows nothing and the game would run where no one sees it.
TEST_F(ProcessTest, GameWithoutADisplaySaysSoAndExitsOne) {
  const fs::path err = box_.Scratch("stderr.txt");
  Child game({ROTORIX_GAME}, box_.Dir(), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
             {"SDL_AUDIODRIVER=dummy"}, err);
  const std::optional<int> status = game.Wait();
  ASSERT_TRUE(status) << "the game ran on without a display";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(ReadFile(err).find("No display to show the game on: DISPLAY and WAYLAND_DISPLAY are not set"),
            std::string::npos)
      << ReadFile(err);
}

// A console closed under the game (stderr a pipe nobody reads) loses the error line, not the game: it
// still ends as it would have, with its own status, not killed by SIGPIPE.
TEST_F(ProcessTest, GameWithItsStderrClosedEndsWithItsOwnStatus) {
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  ::close(err[0]);  // nobody reads: the first write fails with EPIPE
  const pid_t game = ::fork();
  if (game == 0) {
    ::dup2(err[1], STDERR_FILENO);
    if (::chdir(box_.Dir().c_str()) != 0) ::_exit(126);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(name);
    ::execl(ROTORIX_GAME, ROTORIX_GAME, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(game, &status, 0), game);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// Asked for by name, the driver that shows nothing is the game's to use (as tests and the runner do).
TEST_F(ProcessTest, GameEndsCleanlyOnSigtermDuringTheIntro) { EndsCleanlyOnSigtermInTheIntro("the game"); }

// An intro whose frames take longer to decode than they are shown (4096x4096 pictures at 25 a second):
// the frames are decoded beside the event loop, so a stop is answered as at any other time.
TEST_F(ProcessTest, GameEndsCleanlyOnSigtermDuringAnIntroSlowerThanItsFrames) {
  testing::AviSpec slow;
  slow.codec = AV_CODEC_ID_PNG;
  slow.headerW = slow.headerH = 4096;
  slow.packet = testing::GradientPng(4096, 4096);
  slow.frames = 3;
  ASSERT_FALSE(slow.packet.empty());
  box_.Remove("videos/intro.avi");
  ASSERT_TRUE(testing::WriteAvi((box_.Dir() / "videos" / "intro.avi").string(), slow));
  EndsCleanlyOnSigtermInTheIntro("the game in a slow intro");
}

// The runner never reads SDL's quit events, so SIGTERM keeps its own meaning and ends it where it stands.
TEST_F(ProcessTest, RunnerEndsOnSigtermInTheMiddleOfARun) {
  std::string script = "wait 10\npress Esc\nclick 194 143\n";
  for (int mission = 0; mission < 500; ++mission) {
    script += "press Enter\n";
    for (int i = 0; i < 9; ++i) script += "press Down\n";
    script += "press Enter\ndown Space\nwait 94000\nup Space\n";
  }
  const fs::path scriptFile = box_.Scratch("script.txt");
  WriteFile(scriptFile, script);
  const fs::path err = box_.Scratch("stderr.txt");
  Child runner({ROTORIX_SIM, "--dir", box_.Dir().string(), scriptFile.string()}, box_.Root(), {}, {}, err);
  ASSERT_TRUE(runner.ReadUntil("\"e\":\"mission\"")) << ReadFile(err);
  std::optional<int> status;
  ASSERT_NO_FATAL_FAILURE(EndOnSigterm(runner, "the runner", status));
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
}

// The commands that only read (verifying and watching a replay, help, version) never make or change the
// settings file, whether it is the player's own or the one --config names.
TEST_F(ProcessTest, ReadOnlyCommandsLeaveNoSettingsFile) {
  const std::string replay = std::string(ROTORIX_SOURCE_DIR) + "/tests/replays/level1-map2.rtxr";
  const std::string damaged = box_.Scratch("damaged.rtxr").string();
  WriteFile(damaged, "not a replay");
  const std::string named = box_.Scratch("named/rotorix.ini").string();
  const std::vector<std::pair<std::vector<std::string>, int>> commands = {
      {{"--verify", replay}, 0},
      {{"--play", damaged}, 2},
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"--config", named, "--verify", replay}, 0},
      {{"--config", named, "--play", damaged}, 2},
  };
  const fs::path err = box_.Scratch("stderr.txt");
  for (const auto& [args, expected] : commands) {
    std::vector<std::string> argv = {ROTORIX_GAME};
    argv.insert(argv.end(), args.begin(), args.end());
    SCOPED_TRACE(argv.back());
    Child game(argv, box_.Dir(), {"DISPLAY", "WAYLAND_DISPLAY"},
               {"XDG_CONFIG_HOME=" + box_.Scratch("conf").string(), "HOME=" + box_.Scratch("home").string(),
                "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
               err);
    const std::optional<int> status = game.Wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == expected) << *status << "\n" << ReadFile(err);
    for (const char* folder : {"conf", "home", "named"})
      EXPECT_FALSE(fs::exists(box_.Scratch(folder))) << folder;
  }
}

}  // namespace
}  // namespace rotorix
