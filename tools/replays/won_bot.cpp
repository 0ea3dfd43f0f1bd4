// rotorix-won-bot: flies a mission to "YOU WIN" and keeps its replay. The
// whole program runs headless on the virtual clock, as in rotorix-sim: the
// menus are gone through like a script (the intro skipped, a pilot name
// typed, the map clicked, the level picked), then the bot looks at the craft
// and the monster every frame and steers and fires with the game's own keys,
// through the same input path as a player's, until the last enemy is down.
//   rotorix-won-bot [--dir DIR] [--map 1-4] [--level 1-9] --record FILE
// Exit status 0 when the mission was won and its replay written; 1 when it
// ended otherwise (the replay is then removed); 2 on bad arguments.
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/game_screen.h"
#include "game/mission.h"
#include "os/files.h"
#include "platform/headless/script.h"
#include "platform/headless/session.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/trace.h"
#include "program/program.h"
#include "program/replays.h"

namespace {

using namespace rotorix;
using K = platform::InputEvent::Kind;
using settings::Action;

// The menus up to the mission's start: the intro skipped, the pilot named,
// the map's button clicked, the difficulty screen opened and the level
// chosen; the mission starts as Enter is released.
std::string MenuScript(int map, int level) {
  static const char* const kMapButtons[] = {"194 143", "561 143", "194 319", "561 319"};
  std::string s = "wait 10\npress Esc\ntext Replay won-map" + std::to_string(map) + "\nclick " +
                  kMapButtons[map - 1] + "\npress Enter\n";
  for (int i = 1; i < level; ++i) s += "press Down\n";
  return s + "press Enter\n";
}

// Where the craft stands when its laser runs through the middle of the
// monster: the laser's middle column over the monster's middle, and the
// beam's two ends (61 rows apart) spread round the monster's middle row.
struct Aim {
  int x, y;
};
Aim AimAt(const game::MissionState& m) {
  return {m.MonsterX + game::kMonsterW / 2 - game::kLaserMid,
          m.MonsterY + game::kMonsterH / 2 - (game::kLaserTop + game::kLaserBottom) / 2};
}

// How far from the aim the craft may stand and still hit: a hit needs the
// three laser columns inside the monster's 67 columns (31 either side of the
// aim) and one of the beam's ends inside its 72 rows (65 either side); a few
// pixels are kept back for the move of the frame to come.
constexpr int kFireSlackX = 26, kFireSlackY = 58;

// Friction divides the velocity by 1.2 every frame, so a craft left alone
// still goes about five times its velocity: it is steered by where it would
// come to rest, towards the aim or back from beyond it.
int Steer(int at, double velocity, int aim) {
  constexpr double kDeadBand = 4;
  const double rest = at + 5 * velocity;
  return rest < aim - kDeadBand ? 1 : rest > aim + kDeadBand ? -1 : 0;
}

struct MissionEnded {};

class WonBot final : public platform::EventSource {
 public:
  WonBot(platform::VirtualClock& clock, const std::string& menu)
      : clock_(clock), menu_(clock, platform::headless::ParseScript(menu)) {}
  // The game screen, once the program is made.
  game::TForm1* form1 = nullptr;
  // The end message of the mission flown, once it has ended.
  std::string message;

  std::optional<platform::InputEvent> Next(std::int64_t deadlineMs) override {
    if (!menu_.Ended()) return menu_.Next(deadlineMs);
    const game::MissionState& m = form1->Mission();
    std::bitset<256> want;
    if (m.MissionOver) {
      // The end message shows its three seconds, after which the replay is
      // written, then the program is left in the menu.
      if (overAtMs_ < 0) overAtMs_ = clock_.NowMs();
      if (held_.none() && deadlineMs >= overAtMs_ + kEndMessageMs) {
        clock_.AdvanceTo(overAtMs_ + kEndMessageMs);
        message = m.MessageText;
        throw MissionEnded{};
      }
    } else {
      const Aim aim = AimAt(m);
      const int dx = Steer(m.HeliX, m.VelX, aim.x), dy = Steer(m.HeliY, m.VelY, aim.y);
      if (dx) want.set(Key(dx > 0 ? Action::Right : Action::Left));
      if (dy) want.set(Key(dy > 0 ? Action::Down : Action::Up));
      const double nextX = m.HeliX + m.VelX / 1.2, nextY = m.HeliY + m.VelY / 1.2;
      if (std::abs(nextX - aim.x) <= kFireSlackX && std::abs(nextY - aim.y) <= kFireSlackY)
        want.set(Key(Action::Fire));
    }
    // One key changed a call, as a player's hands would.
    for (std::size_t vk = 0; vk < want.size(); ++vk) {
      if (want[vk] == held_[vk]) continue;
      held_.set(vk, want[vk]);
      platform::InputEvent e;
      e.kind = want[vk] ? K::KeyDown : K::KeyUp;
      e.tableVk = e.eventVk = static_cast<int>(vk);
      return e;
    }
    if (deadlineMs == kNoDeadline) throw MissionEnded{};  // nothing left running: never waits for ever
    clock_.AdvanceTo(deadlineMs);
    return std::nullopt;
  }

 private:
  static constexpr std::int64_t kEndMessageMs = 3500;
  std::size_t Key(Action a) const {
    return static_cast<std::size_t>(form1->Keys()[static_cast<std::size_t>(a)][0]);
  }

  platform::VirtualClock& clock_;
  platform::headless::ScriptEventSource menu_;
  std::bitset<256> held_;
  std::int64_t overAtMs_ = -1;
};

int Usage(const char* why) {
  std::fprintf(
      stderr,
      "rotorix-won-bot: %s\nusage: rotorix-won-bot [--dir DIR] [--map 1-4] [--level 1-9] --record FILE\n",
      why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, record;
  int map = 1, level = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(("unexpected argument " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--dir") {
      dir = value;
    } else if (arg == "--record") {
      record = std::filesystem::absolute(value).string();  // the folder changes with --dir
    } else if (arg == "--map" && value.size() == 1 && value[0] >= '1' && value[0] <= '4') {
      map = value[0] - '0';
    } else if (arg == "--level" && value.size() == 1 && value[0] >= '1' && value[0] <= '9') {
      level = value[0] - '0';
    } else {
      return Usage(("unexpected argument " + arg + " " + value).c_str());
    }
  }
  if (record.empty()) return Usage("no --record FILE");
  if (!dir.empty() && os::ChangeFolder(dir) != 0) return Usage(("cannot enter " + dir).c_str());
  std::filesystem::remove(record);

  platform::headless::HeadlessSession session;
  platform::VirtualClock clock(12 * 3'600'000);
  platform::Trace trace;
  WonBot bot(clock, MenuScript(map, level));
  program::ProgramSetup setup{clock, bot, trace, nullptr, true};
  std::unique_ptr<program::MissionRecording> recording;
  try {
    program::RunProgram(setup, [&](program::Program& program) {
      recording = std::make_unique<program::MissionRecording>(program, record, false);
      bot.form1 = program.Forms().Form1;
      program.App().SetPixelsWatched([] { return false; });  // nobody looks at the pictures
    });
  } catch (const MissionEnded&) {
  }
  if (bot.message != "YOU WIN" || !std::filesystem::exists(record)) {
    std::fprintf(stderr, "rotorix-won-bot: the mission ended with \"%s\", not won\n", bot.message.c_str());
    std::filesystem::remove(record);
    return 1;
  }
  std::printf("%s: won\n", record.c_str());
  return 0;
}
