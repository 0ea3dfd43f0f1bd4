// Flow tests: the whole program played by the headless runner on its virtual
// clock, with input from a script, and checked through the trace it writes.
// Every test plays in a fresh folder of its own, so the files it removes,
// spoils or rewrites (score.dat) are its own.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/mission.h"
#include "hostile_media.h"
#include "platform/replay/replay_file.h"
#include "platform/toolkit/surface_ptr.h"
#include "sandbox.h"
#include "scores/score_file.h"

namespace rotorix {
namespace {

namespace fs = std::filesystem;

// ---- The trace -------------------------------------------------------------

// One trace line: a flat JSON object. Strings are unescaped; numbers,
// booleans and arrays are kept as written.
struct Event {
  std::int64_t t = -1;
  std::string e;
  std::map<std::string, std::string> fields;

  std::string operator[](const std::string& key) const {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
  long Int(const std::string& key) const { return std::stol((*this)[key]); }
  // "[x,y]" as a pair of integers.
  std::pair<int, int> Pair(const std::string& key) const {
    std::pair<int, int> p{};
    std::sscanf((*this)[key].c_str(), "[%d,%d]", &p.first, &p.second);
    return p;
  }
};

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::optional<Event> ParseEvent(const std::string& line) {
  std::size_t i = 0;
  auto skip = [&] {
    while (i < line.size() && line[i] == ' ') ++i;
  };
  auto string = [&]() -> std::optional<std::string> {
    if (i >= line.size() || line[i] != '"') return std::nullopt;
    std::string out;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        out += line[i];
        continue;
      }
      if (++i >= line.size()) return std::nullopt;
      switch (line[i]) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (i + 4 >= line.size()) return std::nullopt;
          AppendUtf8(out, static_cast<unsigned>(std::stoul(line.substr(i + 1, 4), nullptr, 16)));
          i += 4;
          break;
        default:
          out += line[i];
          break;
      }
    }
    if (i >= line.size()) return std::nullopt;
    ++i;
    return out;
  };
  skip();
  if (i >= line.size() || line[i++] != '{') return std::nullopt;
  Event ev;
  for (;;) {
    skip();
    const auto key = string();
    skip();
    if (!key || i >= line.size() || line[i++] != ':') return std::nullopt;
    skip();
    std::string value;
    if (i < line.size() && line[i] == '"') {
      const auto s = string();
      if (!s) return std::nullopt;
      value = *s;
    } else {
      int depth = 0;
      bool quoted = false;
      for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        if (quoted) {
          value += c;
          continue;
        }
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (depth == 0 && (c == ',' || c == '}')) break;
        value += c;
      }
    }
    ev.fields[*key] = value;
    skip();
    if (i >= line.size()) return std::nullopt;
    if (line[i] == '}') break;
    if (line[i++] != ',') return std::nullopt;
  }
  if (ev.fields.count("t") == 0 || ev.fields.count("e") == 0) return std::nullopt;
  ev.t = std::stoll(ev.fields["t"]);
  ev.e = ev.fields["e"];
  return ev;
}

struct Played {
  int status = -1;
  std::vector<std::string> lines;
  std::vector<Event> trace;
  std::string err;

  std::vector<Event> All(const std::string& e) const {
    std::vector<Event> out;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(out),
                 [&](const Event& ev) { return ev.e == e; });
    return out;
  }
  // Index of the first event named `e` at or after `from` whose fields hold
  // the given values; trace.size() when there is none.
  std::size_t Find(const std::string& e, const std::map<std::string, std::string>& with = {},
                   std::size_t from = 0) const {
    for (std::size_t i = from; i < trace.size(); ++i) {
      if (trace[i].e != e) continue;
      if (std::all_of(with.begin(), with.end(),
                      [&](const auto& kv) { return trace[i][kv.first] == kv.second; })) {
        return i;
      }
    }
    return trace.size();
  }
  const Event& At(std::size_t i) const {
    static const Event kNone;
    return i < trace.size() ? trace[i] : kNone;
  }
  // What the player would notice, in order, from event `from` to before
  // `to`: screens shown and closed, sounds, media commands, missions, ends,
  // errors and the exit.
  std::vector<std::string> Story(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < std::min(to, trace.size()); ++i) {
      const Event& ev = trace[i];
      if ((ev.e == "show" || ev.e == "close") && ev["screen"].rfind("Form", 0) == 0) {
        out.push_back(ev.e + " " + ev["screen"]);
      } else if (ev.e == "sound") {
        out.push_back("sound " + ev["name"]);
      } else if (ev.e == "media") {
        out.push_back("media " + ev["screen"] + " " + ev["cmd"]);
      } else if (ev.e == "mission") {
        out.push_back("mission " + ev["entry"]);
      } else if (ev.e == "over") {
        out.push_back("over " + ev["message"]);
      } else if (ev.e == "error") {
        out.push_back("error " + ev["text"]);
      } else if (ev.e == "exit") {
        out.push_back("exit " + ev["status"]);
      }
    }
    return out;
  }
};

std::string Text(const Played& run) {
  std::string out = "exit status " + std::to_string(run.status) + "\nstderr:\n" + run.err + "trace (tail):\n";
  const std::size_t from = run.lines.size() > 40 ? run.lines.size() - 40 : 0;
  for (std::size_t i = from; i < run.lines.size(); ++i) out += run.lines[i] + "\n";
  return out;
}

// ---- A folder to play in ---------------------------------------------------

using testing::ReadFile;
using testing::WriteFile;

// The shared sandbox, with the headless runner to play scripts in it.
class Sandbox : public testing::Sandbox {
 public:
  // Runs the script; `options` go before it on the command line.
  Played Play(const std::string& script, const std::string& options = "") const {
    const fs::path scriptFile = Scratch("script.txt");
    WriteFile(scriptFile, script);
    return PlayFile(scriptFile, options);
  }

  // Runs the script at `path`, whatever is there.
  Played PlayFile(const fs::path& path, const std::string& options = "") const {
    const fs::path errFile = Scratch("stderr.txt");
    const std::string command = std::string("'") + ROTORIX_SIM + "' --dir '" + Dir().string() + "' " +
                                options + " '" + path.string() + "' 2>'" + errFile.string() + "'";
    Played run;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    char* line = nullptr;
    std::size_t cap = 0;
    ssize_t n = 0;
    while ((n = getline(&line, &cap, out)) > 0) {
      std::string s(line, static_cast<std::size_t>(n));
      if (!s.empty() && s.back() == '\n') s.pop_back();
      run.lines.push_back(s);
      if (auto ev = ParseEvent(s)) {
        run.trace.push_back(*ev);
      } else {
        ADD_FAILURE() << "not a trace line: " << s;
      }
    }
    free(line);
    const int raw = pclose(out);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.err = ReadFile(errFile);
    return run;
  }
};

// What a file beside the game may turn out to be, besides itself.
enum class Spoilt { Missing, Garbage, Fifo, LinkToDevZero, HugeZeros };

// Makes `file` in the sandbox into that; `garbage` is what a garbage file holds.
void Spoil(const Sandbox& box, const std::string& file, Spoilt how, const std::string& garbage) {
  const fs::path path = box.Dir() / file;
  box.Remove(file);
  switch (how) {
    case Spoilt::Missing:
      break;
    case Spoilt::Garbage:
      WriteFile(path, garbage);
      break;
    case Spoilt::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      break;
    case Spoilt::LinkToDevZero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Spoilt::HugeZeros:  // 300 MB of NUL bytes, nearly all of it a hole that costs no disk
      WriteFile(path, "");
      fs::resize_file(path, 300u << 20);
      break;
  }
}

// ---- Scripts ---------------------------------------------------------------

// The name screen sits centred over the 800x600 screen, so its map buttons
// are at screen (80, 60) plus their places on it.
constexpr const char* kClickMap1 = "click 194 143\n";
constexpr const char* kClickMap2 = "click 561 143\n";

// Esc skips the intro at once and map 1 is taken: the menu is up at 10 ms.
const std::string kToMenu = std::string("wait 10\npress Esc\n") + kClickMap1;

std::string Repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// From the menu on its first entry and the difficulty screen on its entry 1:
// Enter opens the difficulty screen, Down picks the entry, Enter starts it.
std::string StartMission(int entry) {
  return "press Enter\n" + Repeat("press Down\n", entry - 1) + "press Enter\n";
}

std::vector<std::string> SoundsIn(const Played& run, std::size_t from, std::size_t to) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < std::min(to, run.trace.size()); ++i) {
    if (run.trace[i].e == "sound") out.push_back(run.trace[i]["name"]);
  }
  return out;
}

std::vector<std::string> Times(const std::string& name, int n) {
  return std::vector<std::string>(n, name);
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The last play frame before event `i`.
const Event* FrameBefore(const Played& run, std::size_t i) {
  for (std::size_t k = std::min(i, run.trace.size()); k-- > 0;) {
    if (run.trace[k].e == "frame") return &run.trace[k];
  }
  return nullptr;
}

// The timers switched at instant t, as "name on|off", in order.
std::vector<std::string> TimersAt(const Played& run, std::int64_t t) {
  std::vector<std::string> out;
  for (const Event& ev : run.trace) {
    if (ev.e == "timer" && ev.t == t) out.push_back(ev["name"] + (ev["on"] == "true" ? " on" : " off"));
  }
  return out;
}

// ---- Start-up and screen sequence ------------------------------------------

TEST(Flow, ScreensFollowEachOtherFromStartToQuit) {
  Sandbox box;
  const Played run = box.Play(kToMenu +
                              "press Enter\n"  // difficulty screen
                              "press Esc\n"    // back to the menu
                              "press Down\n"
                              "press Enter\n"  // info screen
                              "press Esc\n"    // back
                              "press Down\n"
                              "press Enter\n");  // quit
  ASSERT_EQ(run.status, 0) << Text(run);
  std::vector<std::string> screens;
  for (const std::string& s : run.Story()) {
    if (s.rfind("show", 0) == 0 || s.rfind("close", 0) == 0 || s.rfind("media", 0) == 0) screens.push_back(s);
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"show Form5", "media Form5 play", "media Form5 stop",
                                               "close Form5", "media Form1 play", "show Form6", "close Form6",
                                               "show Form2", "show Form3", "close Form3", "show Form4",
                                               "close Form4", "close Form1"}));
  EXPECT_EQ(run.trace.back().e, "exit");
  EXPECT_EQ(run.trace.back()["status"], "0");
  EXPECT_EQ(run.Find("mission"), run.trace.size());
  EXPECT_EQ(run.Find("error"), run.trace.size());

  // The pointer shows on the name screen only: hidden from the start, shown
  // when that screen comes up, hidden again by the map button.
  const std::size_t nameShown = run.Find("show", {{"screen", "Form6"}});
  const std::size_t nameClosed = run.Find("close", {{"screen", "Form6"}});
  const std::size_t visible = run.Find("pointer", {{"counter", "0"}});
  EXPECT_GT(visible, nameShown);
  EXPECT_LT(run.Find("pointer", {{"counter", "-1"}}, visible), nameClosed);
  EXPECT_EQ(run.Find("pointer", {{"counter", "0"}}, nameClosed), run.trace.size());
}

struct IntroCase {
  const char* name;
  std::string keys;  // from the start until the intro has closed
  std::int64_t closesAt;
  bool skipped;
};

class IntroFlow : public ::testing::TestWithParam<IntroCase> {};

TEST_P(IntroFlow, MusicStartsWhenTheIntroClosesAndRepeats220SecondsLater) {
  const IntroCase& c = GetParam();
  Sandbox box;
  const Played run = box.Play(c.keys + kClickMap1 + "wait 262000\n");
  ASSERT_EQ(run.status, 0) << Text(run);

  const Event& closed = run.At(run.Find("close", {{"screen", "Form5"}}));
  EXPECT_EQ(closed.t, c.closesAt);
  EXPECT_EQ(run.At(run.Find("show", {{"screen", "Form6"}})).t, c.closesAt);
  std::vector<std::int64_t> music, videoStops;
  for (const Event& ev : run.All("media")) {
    if (ev["screen"] == "Form1" && ev["cmd"] == "play") music.push_back(ev.t);
    if (ev["screen"] == "Form5" && ev["cmd"] == "stop") videoStops.push_back(ev.t);
  }
  // The 220-s repeat is armed as the music starts; Timer1 of the intro, which
  // fires at 36 s whether or not Esc came first, arms it only when it is not.
  EXPECT_EQ(music, (std::vector<std::int64_t>{c.closesAt, c.closesAt + 220000}));
  EXPECT_EQ(videoStops, c.skipped ? std::vector<std::int64_t>{c.closesAt} : std::vector<std::int64_t>{});
  const std::vector<std::string> at36 = c.skipped
                                           ? std::vector<std::string>{"Form5.Timer1 off"}
                                           : std::vector<std::string>{"Form5.Timer1 off", "Form1.Timer6 on"};
  EXPECT_EQ(TimersAt(run, 36000), at36);
  if (c.skipped) {
    EXPECT_EQ(TimersAt(run, c.closesAt), (std::vector<std::string>{"Form1.Timer6 on"}));
  }
  EXPECT_EQ(run.All("show").size(), 3u) << "the intro's late timer shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Flow, IntroFlow,
                         ::testing::Values(IntroCase{"EscAt10s", "wait 10000\npress Esc\n", 10000, true},
                                           IntroCase{"NoKey", "wait 36001\n", 36000, false},
                                           IntroCase{"OtherKeysDoNothing",
                                                     "press Enter\npress A\nwait 36001\n", 36000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Main menu ---------------------------------------------------------------

struct MenuCase {
  const char* name;
  std::string keys;   // ends with the key that acts
  const char* opens;  // "Form3", "Form4" or "quit"
  int releases;       // key releases on the menu, each playing "move"
};

class MenuKeys : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuKeys, EveryReleasePlaysMoveAndEnterActsOnTheEntry) {
  const MenuCase& c = GetParam();
  Sandbox box;
  const Played run = box.Play(kToMenu + c.keys + "wait 10\n");
  const std::size_t menu = run.Find("show", {{"screen", "Form2"}});
  ASSERT_LT(menu, run.trace.size()) << Text(run);
  std::size_t acted = run.trace.size();
  if (std::string(c.opens) == "quit") {
    EXPECT_EQ(run.status, 0);
    acted = run.Find("close", {{"screen", "Form1"}});
    EXPECT_EQ(run.Story(acted), (std::vector<std::string>{"close Form1", "exit 0"}));
  } else {
    acted = run.Find("show", {{"screen", c.opens}}, menu);
    EXPECT_EQ(run.trace.back().e, "end");
  }
  ASSERT_LT(acted, run.trace.size()) << Text(run);
  EXPECT_EQ(run.Find("show", {}, menu + 1), std::string(c.opens) == "quit" ? run.trace.size() : acted);
  EXPECT_EQ(SoundsIn(run, menu, acted), Concat(Times("move", c.releases), {"done"}));
  EXPECT_EQ(run.Find("mission"), run.trace.size());
}

INSTANTIATE_TEST_SUITE_P(
    Flow, MenuKeys,
    ::testing::Values(
        MenuCase{"EnterOnFirstEntry", "press Enter\n", "Form3", 1},
        MenuCase{"UpWrapsToQuit", "press Up\npress Enter\n", "quit", 2},
        MenuCase{"Down", "press Down\npress Enter\n", "Form4", 2},
        MenuCase{"DownWrapsFromQuit", "press Down\npress Down\npress Down\npress Enter\n", "Form3", 4},
        MenuCase{"UpTwice", "press Up\npress Up\npress Enter\n", "Form4", 3},
        MenuCase{"OtherKeysStay", "press A\npress Space\npress Left\npress Enter\n", "Form3", 4},
        MenuCase{"KeysWithoutACodeOfTheirOwnStay", "press 146\npress 255\npress Enter\n", "Form3", 3},
        MenuCase{"HeldKeyStepsOnceOnRelease", "down Down\nwait 500\nup Down\npress Enter\n", "Form4", 2},
        MenuCase{"KeypadEnter", "press Down\npress KPEnter\n", "Form4", 2},
        MenuCase{"Keypad8WithNumLockOn", "press KP8\npress Enter\n", "Form3", 2},
        MenuCase{"Keypad8WithNumLockOff", "numlock off\npress KP8\npress Enter\n", "quit", 2},
        MenuCase{"Keypad2WithNumLockOff", "numlock off\npress KP2\npress Enter\n", "Form4", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Flow, MissingScoreFileIsReportedWhenTheMenuShowsAndTheMenuStillWorks) {
  Sandbox box;
  box.Remove("score.dat");
  const Played run = box.Play(kToMenu +
                              "press Enter\n"  // dismisses the error box
                              "press Up\npress Enter\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  const std::size_t menu = run.Find("show", {{"screen", "Form2"}});
  EXPECT_EQ(run.Story(menu), (std::vector<std::string>{"show Form2", "error File not found.", "sound move",
                                                       "sound move", "sound done", "close Form1", "exit 0"}));
  EXPECT_TRUE(run.All("text").empty()) << "no place was read, so the labels keep their captions";
}

// A controller's D-pad, A, B and Start do on the menus what the arrows,
// Enter, Esc and O do, with the same sounds at the same moments: each pair of
// runs tells the same story at the same times.
struct PadForKeys {
  const char* name;
  bool scoreFile;
  std::string keys;
  std::string pad;
};

class PadOnTheMenus : public ::testing::TestWithParam<PadForKeys> {};

TEST_P(PadOnTheMenus, TellsTheStoryTheKeysTell) {
  const PadForKeys& c = GetParam();
  const auto play = [&c](const std::string& input) {
    Sandbox box;
    if (!c.scoreFile) box.Remove("score.dat");
    const Played run = box.Play(kToMenu + "pad attach\n" + input + "wait 50\n");
    std::vector<std::string> story;
    const std::size_t menu = run.Find("show", {{"screen", "Form2"}});
    for (std::size_t i = menu; i < run.trace.size(); ++i) {
      const std::vector<std::string> step = run.Story(i, i + 1);
      if (!step.empty()) story.push_back(std::to_string(run.trace[i].t) + " " + step.front());
    }
    return story;
  };
  const std::vector<std::string> byKeys = play(c.keys);
  EXPECT_GT(byKeys.size(), 3u);
  EXPECT_EQ(play(c.pad), byKeys);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, PadOnTheMenus,
    ::testing::Values(
        PadForKeys{"error_box_then_quit", false, "press Enter\nwait 20\npress Up\nwait 20\npress Enter\n",
                   "pad button a down\npad button a up\nwait 20\npad button dpup down\npad button dpup up\n"
                   "wait 20\npad button a down\npad button a up\n"},
        PadForKeys{"info_and_back", true,
                   "press Down\nwait 20\npress Enter\nwait 20\ndown Esc\nwait 30\nup Esc\n",
                   "pad axis lefty 30000\npad axis lefty 0\nwait 20\npad button a down\npad button a up\n"
                   "wait 20\npad button b down\nwait 30\npad button b up\n"},
        PadForKeys{
            "difficulty_and_back", true, "press Enter\nwait 20\npress Down\nwait 20\npress Esc\n",
            "pad button a down\npad button a up\nwait 20\npad button dpdown down\npad button dpdown up\n"
            "wait 20\npad button b down\npad button b up\n"},
        PadForKeys{"options_and_back", true, "press O\nwait 20\npress Down\nwait 20\npress Esc\n",
                   "pad button start down\npad button start up\nwait 20\npad button dpdown down\n"
                   "pad button dpdown up\nwait 20\npad button b down\npad button b up\n"},
        PadForKeys{
            "difficulty_starts_a_mission", true, "press Enter\nwait 20\ndown Enter\nwait 40\nup Enter\n",
            "pad button a down\npad button a up\nwait 20\npad button a down\nwait 40\npad button a up\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Difficulty screen -------------------------------------------------------

using Colours = std::vector<std::pair<std::string, std::string>>;

struct DifficultyCase {
  const char* name;
  std::string keys;
  int entry;
  Colours colours;  // the labels set by the last key press
};

class DifficultyKeys : public ::testing::TestWithParam<DifficultyCase> {};

TEST_P(DifficultyKeys, EveryPressPlaysMoveAndEnterReleaseStartsTheEntry) {
  const DifficultyCase& c = GetParam();
  Sandbox box;
  const Played run = box.Play(kToMenu + "press Enter\n" + c.keys + "press Enter\nwait 30\n");
  const std::size_t shown = run.Find("show", {{"screen", "Form3"}});
  const std::size_t mission = run.Find("mission", {}, shown);
  ASSERT_LT(mission, run.trace.size()) << Text(run);
  EXPECT_EQ(run.At(mission)["entry"], std::to_string(c.entry));

  std::size_t presses = 0;
  for (std::size_t at = c.keys.find("press "); at != std::string::npos; at = c.keys.find("press ", at + 1))
    ++presses;
  EXPECT_EQ(SoundsIn(run, shown, mission), Concat(Times("move", static_cast<int>(presses) + 1), {"done"}));

  // The press of Enter recolours the current entry and its neighbours.
  std::size_t lastMove = mission;
  while (run.At(lastMove).e != "sound" || run.At(lastMove)["name"] != "move") --lastMove;
  Colours colours;
  for (std::size_t i = lastMove; i < mission; ++i) {
    if (run.trace[i].e == "color") colours.emplace_back(run.trace[i]["control"], run.trace[i]["rgb"]);
  }
  EXPECT_EQ(colours, c.colours);

  // The mission runs with no screen up: both modal screens close right after
  // it starts, and play frames follow.
  EXPECT_EQ(run.Story(mission, run.Find("frame")),
            (std::vector<std::string>{"mission " + std::to_string(c.entry), "close Form2", "close Form3"}));
  // (The music's repeat is armed when the music starts, which may be in the same millisecond.)
  std::vector<std::string> timers = TimersAt(run, run.At(mission).t);
  std::erase(timers, "Form1.Timer6 on");
  EXPECT_EQ(timers, (std::vector<std::string>{"Form1.Timer2 on", "Form1.Timer3 on", "Form1.Timer4 on",
                                              "Form1.DXTimer1 on"}));
  EXPECT_LT(run.Find("frame"), run.trace.size());
}

const Colours kFirst = {{"Label2", "000000"}, {"Label3", "ffff00"}};
const Colours kSecond = {{"Label2", "ffff00"}, {"Label3", "000000"}, {"Label4", "ffff00"}};

INSTANTIATE_TEST_SUITE_P(
    Flow, DifficultyKeys,
    ::testing::Values(DifficultyCase{"EnterAlone", "", 1, kFirst},
                      DifficultyCase{"UpStopsAtTheFirst", "press Up\npress Up\n", 1, kFirst},
                      DifficultyCase{"Down", "press Down\n", 2, kSecond},
                      DifficultyCase{"DownStopsAtScoreMode",
                                     Repeat("press Down\n", 12),
                                     10,
                                     {{"Label10", "ffff00"}, {"Label11", "000000"}}},
                      DifficultyCase{"DownDownUp", "press Down\npress Down\npress Up\n", 2, kSecond},
                      DifficultyCase{"LetterKeepsTheEntry", "press Down\npress A\n", 2, kSecond},
                      DifficultyCase{"Keypad2WithNumLockOn", "press KP2\n", 1, kFirst},
                      DifficultyCase{"Keypad2WithNumLockOff", "numlock off\npress KP2\n", 2, kSecond}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Flow, EscOnTheDifficultyScreenActsOnThePressAndLeavesTheReleaseToTheMenu) {
  Sandbox box;
  const Played run =
      box.Play(kToMenu + "press Enter\npress Down\npress Esc\npress Enter\npress Enter\nwait 30\n");
  const std::size_t esc = run.Find("close", {{"screen", "Form3"}});
  ASSERT_LT(esc, run.trace.size()) << Text(run);
  // Esc: the screen closes, "done" then "move"; its release reaches the menu
  // ("move", entry 1 kept). The difficulty screen opens again on entry 2.
  EXPECT_EQ(run.Story(esc, run.Find("frame")),
            (std::vector<std::string>{"close Form3", "sound done", "sound move", "sound move", "sound move",
                                      "sound done", "show Form3", "sound move", "sound done", "mission 2",
                                      "close Form2", "close Form3"}));
}

// ---- Info screen ---------------------------------------------------------------

TEST(Flow, InfoScreenLeavesOnTheReleaseOfEscWithDoneOnly) {
  Sandbox box;
  const Played run = box.Play(kToMenu +
                              "press Down\npress Enter\n"
                              "down Esc\nwait 100\npress A\npress Enter\nwait 100\nup Esc\nwait 10\n"
                              "press Enter\n");
  const std::size_t shown = run.Find("show", {{"screen", "Form4"}});
  ASSERT_LT(shown, run.trace.size()) << Text(run);
  // Back on the menu, entry 2 is still selected and the table is not read again.
  EXPECT_EQ(run.Story(shown), (std::vector<std::string>{"show Form4", "close Form4", "sound done",
                                                        "sound move", "sound done", "show Form4"}));
  EXPECT_EQ(run.Find("text", {}, shown), run.trace.size());
  EXPECT_EQ(run.At(run.Find("close", {{"screen", "Form4"}})).t, 210);
  // Every showing installs the animated pointer again.
  EXPECT_LT(run.Find("pointer", {{"shape", "5"}}, shown), run.Find("close", {{"screen", "Form4"}}));
}

// ---- Mission endings -----------------------------------------------------------

struct GameOverCase {
  const char* name;
  std::string flying;
  bool outOfAmmo;  // otherwise out of time
};

class GameOver : public ::testing::TestWithParam<GameOverCase> {};

TEST_P(GameOver, EndsOnceAndTheMenuReturnsThreeSecondsAfterTheFirstEndingTick) {
  const GameOverCase& c = GetParam();
  Sandbox box;
  // Level 9: 200 shots, 50 enemies, 50 s. Afterwards the menu's first entry
  // and the difficulty screen, which still stands on level 9.
  const Played run =
      box.Play(kToMenu + StartMission(9) + c.flying + "wait 55000\npress Enter\npress Enter\nwait 30\n");
  const std::size_t start = run.Find("mission");
  const std::size_t over = run.Find("over");
  ASSERT_LT(over, run.trace.size()) << Text(run);
  const std::int64_t t0 = run.At(start).t;
  const std::int64_t tOver = run.At(over).t;
  EXPECT_EQ(run.At(over)["message"], "GAME OVER");
  EXPECT_EQ(run.All("over").size(), 1u);

  // The outcome check ticks more often than the frame step, so the end
  // comes within a frame of the last shot or the last second.
  const Event* last = FrameBefore(run, over);
  ASSERT_NE(last, nullptr);
  EXPECT_GT(last->Int("enemies"), 0);
  if (c.outOfAmmo) {
    EXPECT_EQ(last->Int("ammo"), 0);
    EXPECT_EQ(last->t - t0, 5000) << "200 frames of fire";
    EXPECT_LT(tOver - last->t, 25);
  } else {
    EXPECT_EQ(last->Int("ammo"), 200);
    EXPECT_GE(tOver - t0, 50000);
    EXPECT_LT(tOver - t0, 50025);
  }

  // The check keeps ticking and re-arming Timer5, which keeps its count.
  EXPECT_EQ(TimersAt(run, tOver), (std::vector<std::string>{"Form1.Timer5 on"}));
  const std::size_t menu = run.Find("show", {{"screen", "Form2"}}, over);
  ASSERT_LT(menu, run.trace.size()) << Text(run);
  EXPECT_EQ(run.At(menu).t, tOver + 3000);
  EXPECT_EQ(TimersAt(run, tOver + 3000),
            (std::vector<std::string>{"Form1.Timer5 off", "Form1.Timer2 off", "Form1.Timer3 off",
                                      "Form1.Timer4 off", "Form1.DXTimer1 off"}));
  // The menu reads the table again; the difficulty screen keeps level 9.
  const std::size_t firstKey = run.Find("sound", {}, menu);
  std::size_t lines = 0;
  for (std::size_t i = menu; i < firstKey; ++i) lines += run.trace[i].e == "text";
  EXPECT_EQ(lines, 5u);
  EXPECT_EQ(run.Story(menu, run.Find("frame", {}, menu)),
            (std::vector<std::string>{"show Form2", "sound move", "sound done", "show Form3", "sound move",
                                      "sound done", "mission 9", "close Form2", "close Form3"}));
}

INSTANTIATE_TEST_SUITE_P(Flow, GameOver,
                         ::testing::Values(GameOverCase{"OutOfAmmunition", "down Space\n", true},
                                           GameOverCase{"OutOfTime", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Flies the helicopter by the game's own flight arithmetic. The monster's
// timed jumps are seeded from the time of day alone, so a first run that
// does not fire shows where it will stand in every 1.55-s window; the flight
// plan then steers under it and fires once per window.
class FlightPlan {
 public:
  struct Axis {
    std::int32_t pos;
    double vel;
    int lo, hi;
  };

  explicit FlightPlan(std::int64_t missionStart) : now_(missionStart), t0_(missionStart) {}

  static Axis Step(Axis a, int push) {
    if (push > 0) a.vel = game::AddThrust(a.vel, game::kThrustNormal);
    if (push < 0) a.vel = game::SubThrust(a.vel, game::kThrustNormal);
    a.vel = game::ApplyFriction(a.vel);
    a.pos = std::clamp(game::MoveBy(a.pos, a.vel), a.lo, a.hi);
    return a;
  }
  // Where the helicopter comes to rest after `push` in this frame only.
  static std::int32_t RestsAt(Axis a, int push) {
    a = Step(a, push);
    for (int i = 0; i < 40; ++i) a = Step(a, 0);
    return a.pos;
  }
  static int Push(const Axis& a, int target) {
    int best = 0;
    long miss = std::labs(RestsAt(a, 0) - target);
    for (int push : {-1, 1}) {
      const long m = std::labs(RestsAt(a, push) - target);
      if (m < miss) best = push, miss = m;
    }
    return best;
  }

  // Frame k (at start + 25k ms) with the monster at (mx, my); `open` when no
  // hit has been scored on it yet. Returns whether the frame fires.
  bool Frame(int k, int mx, int my, bool open) {
    const int tx = mx + game::kMonsterW / 2 - (game::kLaserLeft + game::kLaserRight) / 2;
    // Put whichever end of the beam is nearer into the monster's middle.
    const int upper = my + game::kMonsterH / 2 - game::kLaserTop;
    const int lower = my + game::kMonsterH / 2 - game::kLaserBottom;
    const int ty = upper <= y_.hi && std::abs(upper - y_.pos) < std::abs(lower - y_.pos) ? upper : lower;
    const int px = Push(x_, tx);
    const int py = Push(y_, ty);
    x_ = Step(x_, px);
    y_ = Step(y_, py);
    const bool fire = open && (game::LaserEndHits(mx, my, x_.pos, y_.pos + game::kLaserTop) ||
                               game::LaserEndHits(mx, my, x_.pos, y_.pos + game::kLaserBottom));
    std::set<std::string> keys;
    if (px > 0) keys.insert("Right");
    if (px < 0) keys.insert("Left");
    if (py > 0) keys.insert("Down");
    if (py < 0) keys.insert("Up");
    if (fire) keys.insert("Space");
    Hold(t0_ + 25 * k - 10, keys);
    lastFrame_ = k;
    return fire;
  }
  // Lets go of every key after the last planned frame and waits `ms` more.
  std::string Finish(int ms) {
    Hold(t0_ + 25 * (lastFrame_ + 1) - 10, {});
    return script_ + "wait " + std::to_string(ms) + "\n";
  }

 private:
  void Hold(std::int64_t at, const std::set<std::string>& keys) {
    if (at > now_) script_ += "wait " + std::to_string(at - now_) + "\n";
    now_ = std::max(now_, at);
    for (const std::string& k : held_) {
      if (!keys.count(k)) script_ += "up " + k + "\n";
    }
    for (const std::string& k : keys) {
      if (!held_.count(k)) script_ += "down " + k + "\n";
    }
    held_ = keys;
  }

  Axis x_{300, 0.0, game::kHeliMinX, game::kHeliMaxX};
  Axis y_{300, 0.0, game::kHeliMinY, game::kHeliMaxY};
  std::int64_t now_;
  std::int64_t t0_;
  int lastFrame_ = 0;
  std::set<std::string> held_;
  std::string script_;
};

TEST(Flow, DestroyingEveryEnemyWinsAndTheMenuReturns) {
  Sandbox box;
  const std::string start = kToMenu + StartMission(1);  // 1000 shots, 10 enemies, 100 s
  const Played watch = box.Play(start + "wait 60000\n");
  const std::int64_t t0 = watch.At(watch.Find("mission")).t;
  std::map<int, std::pair<int, int>> monster;  // by frame number
  for (const Event& f : watch.All("frame")) monster[static_cast<int>((f.t - t0) / 25)] = f.Pair("monster");
  ASSERT_FALSE(monster.empty()) << Text(watch);

  FlightPlan plan(t0);
  int planned = 0;
  std::optional<std::pair<int, int>> scoredOn;
  for (int k = 1; planned < 10; ++k) {
    ASSERT_TRUE(monster.count(k)) << "the monster was not seen in frame " << k;
    const auto [mx, my] = monster[k];
    if (plan.Frame(k, mx, my, scoredOn != monster[k])) {
      ++planned;
      scoredOn = monster[k];
    }
  }
  const Played run = box.Play(start + plan.Finish(4000));
  const std::size_t over = run.Find("over");
  ASSERT_LT(over, run.trace.size()) << Text(run);
  EXPECT_EQ(run.At(over)["message"], "YOU WIN");
  EXPECT_EQ(run.All("over").size(), 1u);
  const Event* last = FrameBefore(run, over);
  ASSERT_NE(last, nullptr);
  EXPECT_LE(last->Int("enemies"), 0);
  EXPECT_GT(last->Int("time"), 0);
  long hits = 0;
  for (const Event& f : run.All("frame")) hits += f.Int("hits");
  EXPECT_GE(hits, 10);
  const std::vector<std::string> story = run.Story();
  EXPECT_EQ(std::count(story.begin(), story.end(), "sound exploze"), hits);
  EXPECT_EQ(run.At(run.Find("show", {{"screen", "Form2"}}, over)).t, run.At(over).t + 3000);
}

TEST(Flow, WithTheWindowInTheBackgroundFramesStopButTheClockRunsDown) {
  Sandbox box;
  const Played run =
      box.Play(kToMenu + StartMission(1) + "wait 1000\nfocus out\nwait 3000\nfocus in\nwait 1000\n");
  const std::int64_t t0 = run.At(run.Find("mission")).t;
  // One gap in the frames, from the focus loss to its return; the
  // countdown went on meanwhile.
  std::vector<std::pair<Event, Event>> gaps;
  const auto frames = run.All("frame");
  for (std::size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].t - frames[i - 1].t != 25) gaps.emplace_back(frames[i - 1], frames[i]);
  }
  ASSERT_EQ(gaps.size(), 1u) << Text(run);
  const auto& [before, after] = gaps[0];
  EXPECT_GE(before.t - t0, 1000 - 25);
  EXPECT_LE(before.t - t0, 1000);
  EXPECT_GE(after.t - t0, 4000);
  EXPECT_LT(after.t - t0, 4000 + 25);
  EXPECT_EQ(before.Int("time") - after.Int("time"), 4);
}

// ---- Score mode ------------------------------------------------------------------

// Sweeps the map from side to side with the laser on, for the whole 90 s.
std::string Sweeps() {
  std::string s = "down Space\n";
  for (int i = 0; i < 40; ++i) {
    s += i % 2 ? "down Left\nwait 2000\nup Left\n" : "down Right\nwait 2000\nup Right\n";
    s += (i / 4) % 2 ? "down Up\nwait 150\nup Up\n" : "down Down\nwait 150\nup Down\n";
  }
  return s + "up Space\n";
}

// The name screen with the name "Zoë Ace" typed over "no name".
const std::string kNamedToMenu =
    "wait 10\npress Esc\n" + Repeat("press Backspace\n", 7) + "text Zoë Ace\n" + kClickMap1;

TEST(Flow, ScoreModeLastsNinetySecondsAndItsScoreEntersTheTable) {
  Sandbox box;
  const std::string rest = "-1\r\nB\r\n-2\r\nC\r\n-3\r\nD\r\n-4\r\nE\r\n";
  box.Put("score.dat", "-1\r\nA\r\n" + rest);
  const Played run = box.Play(kNamedToMenu + StartMission(10) + Sweeps() + "wait 10000\n");
  const std::int64_t t0 = run.At(run.Find("mission", {{"entry", "10"}})).t;
  const std::size_t over = run.Find("over");
  ASSERT_LT(over, run.trace.size()) << Text(run);
  long hits = 0;
  for (const Event& f : run.All("frame")) hits += f.Int("hits");
  EXPECT_GT(hits, 0) << "the sweeps should hit the monster now and then";
  EXPECT_EQ(run.At(over)["message"], "Your score: " + std::to_string(hits));
  EXPECT_EQ(run.At(over).t, t0 + 90000);
  EXPECT_EQ(TimersAt(run, t0 + 90000), (std::vector<std::string>{"Form1.Timer4 off", "Form1.Timer5 on"}));
  EXPECT_EQ(TimersAt(run, t0 + 93000), (std::vector<std::string>{"Form1.Timer5 off", "Form1.Timer2 off",
                                                                 "Form1.Timer3 off", "Form1.DXTimer1 off"}));

  // Place 1 goes to the new score; the rest of the file stays as it was.
  EXPECT_EQ(box.Get("score.dat"), std::to_string(hits) + "\r\nZo\xEB Ace\r\n" + rest);
  const std::size_t menu = run.Find("show", {{"screen", "Form2"}}, over);
  ASSERT_LT(menu, run.trace.size());
  EXPECT_EQ(run.At(menu).t, t0 + 93000);
  EXPECT_EQ(run.At(run.Find("text", {{"control", "Label1"}}, menu))["text"],
            "Zoë Ace - " + std::to_string(hits));
}

// A score.dat that is no regular file (a FIFO would block the menu for ever) is refused with the text of
// an unreadable one, on the menu and at the end of a score-mode mission, and is left as it was.
TEST(Flow, ScoreFileThatIsNotAFileIsAccessDeniedAndLeftAlone) {
  for (const Spoilt how : {Spoilt::Fifo, Spoilt::LinkToDevZero}) {
    Sandbox box;
    Spoil(box, "score.dat", how, "");
    const Played run =
        box.Play(kToMenu + "press Enter\n" + StartMission(10) + "wait 90100\npress Enter\nwait 3100\n");
    const std::size_t over = run.Find("over");
    ASSERT_LT(over, run.trace.size()) << Text(run);
    EXPECT_EQ(run.Story(run.Find("show", {{"screen", "Form2"}}), run.Find("sound")),
              (std::vector<std::string>{"show Form2", "error File access denied."}));
    EXPECT_EQ(run.Story(over), (std::vector<std::string>{"over Your score: 0", "error File access denied.",
                                                         "show Form2", "error File access denied."}));
    EXPECT_NE(run.err.find("score.dat: open: not a regular file"), std::string::npos) << run.err;
    struct stat after {};
    ASSERT_EQ(::lstat((box.Dir() / "score.dat").c_str(), &after), 0);
    EXPECT_EQ(S_ISFIFO(after.st_mode), how == Spoilt::Fifo);
    EXPECT_EQ(S_ISLNK(after.st_mode), how == Spoilt::LinkToDevZero);
  }
}

TEST(Flow, ScoreModeWithoutScoreFileReportsOnceAndTheMenuReturns) {
  Sandbox box;
  box.Remove("score.dat");
  // Enter dismisses each error box: the first menu's, then the one at the end.
  const Played run =
      box.Play(kToMenu + "press Enter\n" + StartMission(10) + "wait 90100\npress Enter\nwait 3100\n");
  const std::int64_t t0 = run.At(run.Find("mission")).t;
  const std::size_t over = run.Find("over");
  ASSERT_LT(over, run.trace.size()) << Text(run);
  EXPECT_EQ(run.At(over).t, t0 + 90000);
  EXPECT_EQ(run.Story(over), (std::vector<std::string>{"over Your score: 0", "error File not found.",
                                                       "show Form2", "error File not found."}));
  EXPECT_EQ(run.At(run.Find("error", {}, over)).t, t0 + 90000);
  EXPECT_FALSE(fs::exists(box.Dir() / "score.dat"));
}

// ---- Soak ------------------------------------------------------------------------

// Score-mode missions one after another in one run: 20 in the sanitizer build (CI), any number with
// ROTORIX_SOAK_MISSIONS=N (the README's 200-mission figures). After every mission the table on the menu and,
// at the end, score.dat must be exactly what the entry rule makes of the scores the missions reported, and
// no update may leave anything beside the table.
TEST(Soak, ScoreMissionsKeepTheTableConsistent) {
  int missions = 20;
  if (const char* asked = std::getenv("ROTORIX_SOAK_MISSIONS")) {
    missions = std::atoi(asked);
  } else {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the soak runs in the sanitizer build, or with ROTORIX_SOAK_MISSIONS set";
#endif
  }
  Sandbox box;
  // Low scores, so that most missions enter the table, at every place.
  std::vector<std::string> table = {"9", "Ace", "7", "Falcon", "5", "Hawk", "3", "Sparrow", "1", "Rookie"};
  std::string text;
  for (const std::string& line : table) text += line + "\r\n";
  box.Put("score.dat", text);
  std::set<std::string> entriesBefore;
  for (const auto& entry : fs::directory_iterator(box.Dir())) entriesBefore.insert(entry.path().filename());

  std::string script = kNamedToMenu;
  for (int m = 0; m < missions; ++m) script += StartMission(10) + Sweeps() + "wait 10000\n";
  const Played run = box.Play(script);
  ASSERT_EQ(run.status, 0) << Text(run);
  ASSERT_EQ(run.All("end").size(), 1u) << Text(run);

  // The table as the menu shows it, place by place, kept from the trace's label texts.
  std::map<std::string, std::string> shown;
  auto expectShown = [&](const std::string& when) {
    for (int place = 1; place <= 5; ++place) {
      const std::string& score = table[2 * place - 2];
      const std::string name = scores::Cp1252ToUtf8(table[2 * place - 1]);
      EXPECT_EQ(shown["Label" + std::to_string(place)], name + " - " + score) << when << ", place " << place;
    }
  };
  int ended = 0, entered = 0;
  for (const Event& ev : run.trace) {
    if (ev.e == "text" && ev["screen"] == "Form2") shown[ev["control"]] = ev["text"];
    if (ev.e == "mission") expectShown("before mission " + std::to_string(ended + 1));
    if (ev.e != "over") continue;
    ++ended;
    const std::string message = ev["message"];
    ASSERT_EQ(message.rfind("Your score: ", 0), 0u) << message;
    const std::int32_t score = std::stoi(message.substr(12));
    for (int place = 0; place < 5; ++place) {
      if (score > scores::ScoreValue(table[2 * place])) {
        table[2 * place] = std::to_string(score);
        table[2 * place + 1] = "Zo\xEB Ace";
        ++entered;
        break;
      }
    }
  }
  EXPECT_EQ(ended, missions);
  EXPECT_GT(entered, 0) << "no mission entered the table: the soak tested no update";
  expectShown("after the last mission");
  text.clear();
  for (const std::string& line : table) text += line + "\r\n";
  EXPECT_EQ(box.Get("score.dat"), text);
  std::set<std::string> entriesAfter;
  for (const auto& entry : fs::directory_iterator(box.Dir())) entriesAfter.insert(entry.path().filename());
  EXPECT_EQ(entriesAfter, entriesBefore);
}

// ---- Files and devices -------------------------------------------------------------

struct MediaCase {
  const char* name;
  const char* file;
  const char* shownName;
  Spoilt how;
  const char* stderrLine;            // the line naming the file, the step and the reason; "" for FFmpeg's own
  std::string (*bytes)() = nullptr;  // what the garbage file holds, when not the default
};

void PrintTo(const MediaCase& c, std::ostream* os) {
  *os << c.name;
}

class BadMediaFile : public ::testing::TestWithParam<MediaCase> {};

// However the file is spoilt, start-up fails at once: nothing blocks in open (a FIFO), nothing reads without
// end (/dev/zero, 300 MB of zeros).
TEST_P(BadMediaFile, StartUpFailsWithStatusOne) {
  const MediaCase& c = GetParam();
  Sandbox box;
  Spoil(box, c.file, c.how, c.bytes ? c.bytes() : std::string(4096, '\x5a'));
  const Played run = box.Play("wait 1000\n");
  EXPECT_EQ(run.status, 1) << Text(run);
  const auto errors = run.All("error");
  ASSERT_EQ(errors.size(), 1u) << Text(run);
  EXPECT_NE(errors[0]["text"].find(c.shownName), std::string::npos) << errors[0]["text"];
  EXPECT_EQ(run.Story(), (std::vector<std::string>{"error " + errors[0]["text"], "exit 1"}));
  EXPECT_NE(run.err.find("Application Error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.stderrLine), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Flow, BadMediaFile,
    ::testing::Values(
        MediaCase{"MissingMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Missing,
                  "music/game.mp3: open: No such file or directory\n"},
        MediaCase{"GarbageMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Garbage, ""},
        MediaCase{"FifoMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Fifo,
                  "music/game.mp3: open: not a regular file\n"},
        MediaCase{"MusicLinkedToDevZero", "music/game.mp3", "music\\game.mp3", Spoilt::LinkToDevZero,
                  "music/game.mp3: open: not a regular file\n"},
        MediaCase{"MusicOf300MbOfZeros", "music/game.mp3", "music\\game.mp3", Spoilt::HugeZeros, ""},
        MediaCase{"MissingVideo", "videos/intro.avi", "videos\\intro.avi", Spoilt::Missing,
                  "videos/intro.avi: open: No such file or directory\n"},
        MediaCase{"GarbageVideo", "videos/intro.avi", "videos\\intro.avi", Spoilt::Garbage, ""},
        MediaCase{"FifoVideo", "videos/intro.avi", "videos\\intro.avi", Spoilt::Fifo,
                  "videos/intro.avi: open: not a regular file\n"},
        MediaCase{"VideoLinkedToDevZero", "videos/intro.avi", "videos\\intro.avi", Spoilt::LinkToDevZero,
                  "videos/intro.avi: open: not a regular file\n"},
        // Files that would reach the network or other files, or claim sizes the game does not
        // play: refused from what they are before anything is fetched, opened or made.
        MediaCase{"DashManifestMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Garbage,
                  "music/game.mp3: read: not a kind of file the game plays (", testing::DashManifest},
        MediaCase{"SdpSessionMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Garbage,
                  "music/game.mp3: read: not a kind of file the game plays (", testing::SdpSession},
        MediaCase{"ConcatPlaylistMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Garbage,
                  "music/game.mp3: read: not a kind of file the game plays (",
                  [] { return testing::ConcatPlaylist("/dev/zero"); }},
        MediaCase{"OneHertzWavMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Garbage,
                  "music/game.mp3: read: sound at 1 samples a second",
                  [] { return testing::Wav(1, 1, 48000, 96000); }},
        MediaCase{"TwoGigahertzWavMusic", "music/game.mp3", "music\\game.mp3", Spoilt::Garbage,
                  "music/game.mp3: read: sound at 2000000000 samples a second",
                  [] { return testing::Wav(2'000'000'000, 1, 2, 8000); }},
        MediaCase{"IntroOf16000PixelPictures", "videos/intro.avi", "videos\\intro.avi", Spoilt::Garbage,
                  "videos/intro.avi: read: pictures of 16000x16000 pixels",
                  [] { return testing::AviBytes(testing::PngAvi(16000, 16000, 16000, 16000)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags before the sound are passed over unread: a cover far larger than any screen, or a tag of 20 MB (a
// hole on disk), leaves the music playing with nothing said.
TEST(Flow, MusicBehindAHugeCoverOrTagPlays) {
  const std::string music = testing::ReadAll(fs::path(ROTORIX_DATA_DIR) / "music" / "game.mp3");
  for (const bool cover : {true, false}) {
    Sandbox box;
    const fs::path file = box.Dir() / "music" / "game.mp3";
    box.Remove("music/game.mp3");
    if (cover) {
      WriteFile(file, testing::Id3Cover(testing::PngHeader(16000, 16000)) + music);
    } else {
      testing::WriteAfterHugeTag(file, 20u << 20, music);
    }
    const Played run = box.Play("wait 10\npress Esc\nwait 2000\n");
    EXPECT_EQ(run.status, 0) << Text(run);
    EXPECT_TRUE(run.All("error").empty()) << Text(run);
    EXPECT_EQ(run.err.find("game.mp3"), std::string::npos) << run.err;
  }
}

// A soundtrack the game does not play (its header claims one sample a second) leaves the intro playing
// silently, with one line saying why.
TEST(Flow, IntroWithAnUnplayableSoundtrackPlaysSilently) {
  Sandbox box;
  testing::AviSpec intro;
  intro.audioRate = 1;
  intro.frames = 50;
  Spoil(box, "videos/intro.avi", Spoilt::Garbage, testing::AviBytes(intro));
  const Played run = box.Play("wait 3000\npress Esc\nwait 100\n");
  EXPECT_EQ(run.status, 0) << Text(run);
  EXPECT_TRUE(run.All("error").empty()) << Text(run);
  EXPECT_NE(run.err.find("videos/intro.avi: read: sound at 1 samples a second"), std::string::npos)
      << run.err;
  EXPECT_LT(run.Find("close", {{"screen", "Form5"}}), run.trace.size()) << Text(run);
}

// A pointer file that is not a file leaves the default arrow, without a word, as a missing one does.
TEST(Flow, PointerFileThatIsNotAFileIsPassedOverSilently) {
  for (const Spoilt how : {Spoilt::Fifo, Spoilt::LinkToDevZero, Spoilt::HugeZeros}) {
    Sandbox box;
    Spoil(box, "cursor.ani", how, "");
    const Played run = box.Play(kToMenu + "wait 100\n");
    EXPECT_EQ(run.status, 0) << Text(run);
    EXPECT_TRUE(run.All("error").empty()) << Text(run);
    EXPECT_LT(run.Find("show", {{"screen", "Form2"}}), run.trace.size()) << Text(run);
  }
}

TEST(Flow, WithoutSoundDeviceOneErrorIsReportedAndTheGamePlays) {
  Sandbox box;
  const Played run = box.Play("wait 10\npress Esc\npress Enter\n" + std::string(kClickMap1) +
                                  StartMission(1) + "down Right\ndown Space\nwait 2000\n",
                              "--no-audio-device");
  ASSERT_EQ(run.status, 0) << Text(run);
  ASSERT_EQ(run.All("error").size(), 1u) << Text(run);
  const std::vector<std::string> story = run.Story(0, run.Find("frame"));
  const std::vector<std::string> expected = {
      "show Form5",  "media Form5 play", "media Form5 stop",
      "close Form5", "media Form1 play", "error " + run.All("error")[0]["text"],
      "show Form6",  "close Form6",      "show Form2",
      "sound move",  "sound done",       "show Form3",
      "sound move",  "sound done",       "mission 1",
      "close Form2", "close Form3"};
  EXPECT_EQ(story, expected);
  const auto frames = run.All("frame");
  ASSERT_GT(frames.size(), 70u);
  EXPECT_GT(frames.back().Pair("heli").first, 300);
  EXPECT_EQ(frames.back().Int("ammo"), 1000 - static_cast<long>(frames.size()));
}

struct MapCase {
  const char* name;
  Spoilt how;
  std::string bytes;  // what a garbage file holds
  const char* message;
};

void PrintTo(const MapCase& c, std::ostream* os) {
  *os << c.name;
}

// A BMP header claiming 20000 x 20000 pixels in a file of 60 bytes.
std::string HugeBmpHeader() {
  std::string h(60, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      h[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  h[0] = 'B';
  h[1] = 'M';
  put32(2, 60);
  put32(10, 54);
  put32(14, 40);
  put32(18, 20000);
  put32(22, 20000);
  h[26] = 1;
  h[28] = 24;
  return h;
}

class BadMapFile : public ::testing::TestWithParam<MapCase> {};

TEST_P(BadMapFile, IsReportedAndAnotherMapCanBeTakenWithThePointerStillShown) {
  const MapCase& c = GetParam();
  Sandbox box;
  Spoil(box, "maps/1.bmp", c.how, c.bytes);
  const Played run = box.Play(std::string("wait 10\npress Esc\n") + kClickMap1 + "press Enter\nwait 5\n" +
                              kClickMap2 + "wait 5\n");
  const std::size_t shown = run.Find("show", {{"screen", "Form6"}});
  const std::size_t closed = run.Find("close", {{"screen", "Form6"}});
  ASSERT_LT(closed, run.trace.size()) << Text(run);
  EXPECT_EQ(run.Story(shown, run.Find("show", {{"screen", "Form2"}}) + 1),
            (std::vector<std::string>{"show Form6", std::string("error ") + c.message, "close Form6",
                                      "show Form2"}));
  EXPECT_EQ(run.At(closed).t, 15) << "the second button closes the screen";
  const std::size_t visible = run.Find("pointer", {{"counter", "0"}}, shown);
  std::vector<std::string> counters;
  for (std::size_t i = visible; i < closed; ++i) {
    if (run.trace[i].e != "pointer") continue;
    if (counters.empty() || counters.back() != run.trace[i]["counter"])
      counters.push_back(run.trace[i]["counter"]);
  }
  // Shown when the screen comes up; hidden only by the click that worked.
  EXPECT_EQ(counters, (std::vector<std::string>{"0", "-1"}));
  EXPECT_EQ(run.At(run.Find("error")).t, 10);
  EXPECT_EQ(run.At(run.Find("pointer", {{"counter", "-1"}}, visible)).t, 15);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, BadMapFile,
    ::testing::Values(MapCase{"Garbage", Spoilt::Garbage, std::string(3000, '\x33'),
                              "Bitmap image is not valid."},
                      MapCase{"HeaderClaimsMoreThanTheFileHolds", Spoilt::Garbage, HugeBmpHeader(),
                              "Bitmap image is not valid."},
                      MapCase{"Missing", Spoilt::Missing, "", "Cannot open file maps\\1.bmp."},
                      MapCase{"Fifo", Spoilt::Fifo, "", "Cannot open file maps\\1.bmp."},
                      MapCase{"LinkedToDevZero", Spoilt::LinkToDevZero, "", "Cannot open file maps\\1.bmp."},
                      MapCase{"HugeZeros", Spoilt::HugeZeros, "", "Bitmap image is not valid."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The name box --------------------------------------------------------------------

// The name box on the name screen: screen pixels 312..448 across, 180..203 down; its text starts at 315.
constexpr const char* kCopyAll = "down Ctrl\npress A\npress C\nup Ctrl\n";

struct EditCase {
  const char* name;
  std::string keys;                    // after Esc, with "no name" in the box, all of it selected
  std::vector<std::string> clipboard;  // every text copied, the box's whole text last
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class NameBox : public ::testing::TestWithParam<EditCase> {};

// Each case ends by selecting all and copying it, so the last text copied is what the box holds.
TEST_P(NameBox, EditsAsADesktopEditBox) {
  const EditCase& c = GetParam();
  Sandbox box;
  const Played run = box.Play("wait 10\npress Esc\n" + c.keys + kCopyAll + "wait 10\n");
  ASSERT_EQ(run.Find("error"), run.trace.size()) << Text(run);
  std::vector<std::string> copied;
  for (const Event& ev : run.All("clipboard")) copied.push_back(ev["text"]);
  EXPECT_EQ(copied, c.clipboard) << Text(run);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, NameBox,
    ::testing::Values(
        EditCase{"TypingReplacesThePreset", "text Ace\n", {"Ace"}},
        EditCase{"ClickBeforeTheTextPlacesTheCaretThere", "click 315 191\ntext X\n", {"Xno name"}},
        EditCase{"ClickPastTheTextPlacesTheCaretAtItsEnd", "click 440 191\ntext !\n", {"no name!"}},
        EditCase{"ShiftArrowsSelect", "press End\ndown Shift\npress Left\npress Left\nup Shift\ndown Ctrl\npress C\nup Ctrl\n",
                 {"me", "no name"}},
        EditCase{"ShiftHomeSelectsToTheStart", "press End\npress Left\ndown Shift\npress Home\nup Shift\ntext Z\n",
                 {"Ze"}},
        EditCase{"ShiftClickStretchesTheSelection", "click 315 191\ndown Shift\nclick 440 191\nup Shift\ntext Q\n",
                 {"Q"}},
        EditCase{"DoubleClickSelectsAWord", "click 318 191\nclick 318 191\ntext yes\n", {"yes name"}},
        EditCase{"DragSelects", "mousedown 315 191\nmove 380 191\nmove 440 191\nmouseup 440 191\ntext Q\n", {"Q"}},
        EditCase{"CutThenPaste", "down Ctrl\npress X\nup Ctrl\ntext A-\ndown Ctrl\npress V\nup Ctrl\n",
                 {"no name", "A-no name"}},
        EditCase{"OlderClipboardKeys", "down Ctrl\npress 45\nup Ctrl\npress End\ndown Shift\npress 45\nup Shift\n",
                 {"no name", "no nameno name"}},
        EditCase{"PasteTakesTheFirstLine", "clipboard Goose\\nIceman\ndown Ctrl\npress V\nup Ctrl\n", {"Goose"}},
        EditCase{"ShowsWhatTheTableKeeps", "text Zoë Łukasz ő\n", {"Zoë Lukasz o"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A screenshot's pixels, row by row, as RGBA32 values (red in the lowest byte).
std::vector<std::uint32_t> Pixels(const fs::path& png) {
  std::vector<std::uint32_t> out;
  const platform::SurfacePtr read(IMG_Load(png.c_str()));
  if (!read) return out;
  const platform::SurfacePtr rgba(SDL_ConvertSurfaceFormat(read.get(), SDL_PIXELFORMAT_RGBA32, 0));
  for (int y = 0; y < rgba->h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(rgba->pixels) + y * rgba->pitch);
    out.insert(out.end(), row, row + rgba->w);
  }
  return out;
}

// A map button lit under the pointer when its click brought up an error box: the pointer leaves while the
// box is up, and once the box is closed the button is unlit again.
TEST(Flow, MapButtonUnderTheErrorBoxFollowsThePointerWhenTheBoxCloses) {
  Sandbox box;
  box.Remove("maps/1.bmp");
  const fs::path lit = box.Scratch("lit.png"), after = box.Scratch("after.png");
  const Played run = box.Play(std::string("wait 10\npress Esc\nmove 194 143\nshot ") + lit.string() + "\n" +
                              kClickMap1 + "move 700 560\npress Enter\nwait 5\nshot " + after.string() + "\n");
  ASSERT_NE(run.Find("error"), run.trace.size()) << Text(run);
  const auto green = [](const std::vector<std::uint32_t>& p) { return p.at(140 * 800 + 150) >> 8 & 0xff; };
  EXPECT_GT(green(Pixels(lit)), 200u) << "lit under the pointer";
  EXPECT_LT(green(Pixels(after)), 160u) << "unlit once the pointer has gone";
}

// A name far longer than the box stays inside it: the screen outside the box is the same as before.
TEST(Flow, LongNameStaysInsideItsBox) {
  Sandbox box;
  const fs::path before = box.Scratch("before.png"), after = box.Scratch("after.png");
  const Played run = box.Play("wait 10\npress Esc\nshot " + before.string() + "\ntext " + std::string(60, 'W') +
                              "\nshot " + after.string() + "\npress Home\nshot " + box.Scratch("home.png").string() +
                              "\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  const std::vector<std::uint32_t> a = Pixels(before), b = Pixels(after), c = Pixels(box.Scratch("home.png"));
  ASSERT_EQ(a.size(), 800u * 600u);
  ASSERT_EQ(b.size(), a.size());
  int inside = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x);
      const bool inBox = x >= 312 && x < 449 && y >= 180 && y < 204;
      if (!inBox) {
        ASSERT_EQ(a[i], b[i]) << "the name was drawn outside its box at " << x << "," << y;
        ASSERT_EQ(a[i], c[i]) << x << "," << y;
      } else if (b[i] != c[i]) {
        ++inside;
      }
    }
  }
  EXPECT_GT(inside, 0) << "Home scrolls the name back to its start";
}

// A 70-letter name in the table is cut with an ellipsis on the main menu: its row and its score stay inside
// the TOP PILOTS board (x 118 to 432, y 4 to 104), and outside it the menu is as with a short name.
TEST(Flow, LongNameOnTheMainMenuStaysInsideTheBoard) {
  const std::string rest = "2\r\nB\r\n1\r\nC\r\n0\r\nD\r\n0\r\nE\r\n";
  const std::string cut = "\xE2\x80\xA6 - 3417";
  std::vector<std::uint32_t> pictures[2];
  std::string first;
  for (int longName = 0; longName < 2; ++longName) {
    Sandbox box;
    box.Put("score.dat", "3417\r\n" + std::string(longName ? 70 : 1, 'W') + "\r\n" + rest);
    const fs::path shot = box.Scratch("menu.png");
    const Played run = box.Play(kToMenu + "shot " + shot.string() + "\n");
    ASSERT_EQ(run.status, 0) << Text(run);
    pictures[longName] = Pixels(shot);
    ASSERT_EQ(pictures[longName].size(), 800u * 600u);
    first = run.At(run.Find("text", {{"screen", "Form2"}, {"control", "Label1"}}))["text"];
  }
  ASSERT_GT(first.size(), cut.size() + 10);
  EXPECT_EQ(first.substr(first.size() - cut.size()), cut);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (x >= 118 && x < 432 && y >= 4 && y < 104) continue;
      const std::size_t i = static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x);
      ASSERT_EQ(pictures[0][i], pictures[1][i]) << "the long name was drawn outside the board at " << x << "," << y;
    }
  }
}

// ---- The name screen by controller -------------------------------------------------

// A controller's button pressed and let go.
std::string Pad(const std::string& button, int times = 1) {
  return Repeat("pad button " + button + " down\npad button " + button + " up\n", times);
}

// The D-pad walks the screen's controls as they lie, the letter picker spells a name (wrapping at its edges,
// Back and DEL deleting), and confirm's release on map 3 takes it: the mission that follows is flown on map 3
// under that name, and the release does not go on to the menu.
// A D-pad held on the difficulty screen runs down the list as a held key does: from the first entry to
// SCORE MODE in one hold, and the mission that A starts is score mode. Held on the main menu, it moves
// the highlight again and again.
TEST(Flow, AHeldDpadRepeatsOnTheMenus) {
  Sandbox box;
  const Played run = box.Play(kToMenu + "pad attach\npad button dpdown down\nwait 700\npad button dpdown up\n" +
                              "press Up\npress Up\npress Enter\npad button dpdown down\nwait 800\n" +
                              "pad button dpdown up\n" + Pad("a") + "wait 100\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  const std::size_t menu = run.Find("show", {{"screen", "Form2"}});
  const std::size_t difficulty = run.Find("show", {{"screen", "Form3"}});
  ASSERT_LT(difficulty, run.trace.size()) << Text(run);
  // 700 ms held on the menu, which moves on a release: repeats at 500 ms and every 33 ms to 698 ms (7), the
  // release (1), then Up twice and Enter's move and done (4).
  EXPECT_EQ(SoundsIn(run, menu, difficulty).size(), 7u + 1u + 4u);
  EXPECT_LT(run.Find("mission", {{"entry", "10"}}), run.trace.size()) << Text(run);
}

TEST(Flow, ControllerSpellsTheNameAndTakesAMap) {
  Sandbox box;
  const fs::path lit = box.Scratch("lit.png"), replay = box.Scratch("mission.rtxr");
  const std::string picker = Pad("a") +                                                    // open, on "A"
                             Pad("a") + Pad("dpdown", 3) + Pad("dpright", 2) + Pad("a") +  // "c"
                             Pad("dpright", 2) + Pad("a") + Pad("b") + Pad("a") +          // "e", back, "e"
                             Pad("dpdown", 4) + Pad("a") + Pad("dpup", 4) + Pad("a") +     // DEL, "e"
                             Pad("dpdown", 5) + Pad("dpup") + Pad("dpleft") + Pad("a") +   // wraps to SPACE
                             Pad("dpleft") + Pad("dpup") + Pad("a") +  // wraps to DONE, "7"
                             Pad("dpdown") + Pad("a");                 // DONE
  const Played run =
      box.Play("wait 10\npress Esc\npad attach\n" + Pad("b") + Pad("start") + Pad("dpright") + "shot " +
                   lit.string() + "\n" + Pad("dpdown") + Pad("dpleft") + Pad("dpup") + Pad("dpright") +
                   picker + Pad("dpleft") + Pad("dpdown") +
                   "pad button a down\nwait 20\npad button a up\nwait 50\n" + StartMission(1) + "wait 100\n",
               "--record " + replay.string());
  ASSERT_EQ(run.Find("error"), run.trace.size()) << Text(run);
  std::vector<std::string> focus, names, picking;
  for (const Event& ev : run.All("focus")) focus.push_back(ev["control"]);
  for (const Event& ev : run.All("text")) {
    if (ev["control"] == "Edit1") names.push_back(ev["text"]);
  }
  for (const Event& ev : run.All("picker")) picking.push_back(ev["open"]);
  EXPECT_EQ(focus, (std::vector<std::string>{"Edit1", "LbSpeedButton2", "LbSpeedButton4", "LbSpeedButton3",
                                             "LbSpeedButton1", "Edit1", "LbSpeedButton1", "LbSpeedButton3"}));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Ac", "Ace", "Ac", "Ace", "Ac", "Ace", "Ace ", "Ace 7"}));
  EXPECT_EQ(picking, (std::vector<std::string>{"true", "false"}));
  EXPECT_GT(Pixels(lit).at(140 * 800 + 600) >> 8 & 0xff, 200u) << "map 2 lit under the focus";

  const std::size_t closed = run.Find("close", {{"screen", "Form6"}});
  ASSERT_LT(closed, run.trace.size()) << Text(run);
  EXPECT_EQ(run.At(closed).t, 30) << "on confirm's release";
  EXPECT_EQ(run.At(run.Find("show", {{"screen", "Form3"}})).t, 80) << "the menu waits for its own Enter";
  const platform::replay::ReplayFile flown = platform::replay::ReadReplayFile(replay.string());
  EXPECT_EQ(flown.header.mapNumber, 3);
  EXPECT_EQ(flown.header.pilotName, "Ace 7");
}

// The whole game by a controller alone, as the replay set's controller mission
// plays it: Start skips the intro, "Pad" is picked in the letter picker, map 3
// taken with the D-pad, SCORE MODE reached with the D-pad and A, ninety
// seconds steered by the stick and fired with A, and the score enters the table.
TEST(Flow, AControllerAlonePlaysFromTheIntroToTheHighScoreTable) {
  Sandbox box;
  const std::string rest = "0\r\nB\r\n0\r\nC\r\n0\r\nD\r\n0\r\nE\r\n";
  box.Put("score.dat", "0\r\nA\r\n" + rest);  // a table any hit enters
  const Played run = box.PlayFile(fs::path(ROTORIX_SOURCE_DIR) / "tests/replays/pad-score-map3.script");
  ASSERT_EQ(run.Find("error"), run.trace.size()) << Text(run);
  const std::string script = ReadFile(fs::path(ROTORIX_SOURCE_DIR) / "tests/replays/pad-score-map3.script");
  for (const char* key : {"press ", "down ", "up ", "text ", "click ", "joy "})
    EXPECT_EQ(script.find(std::string("\n") + key), std::string::npos)
        << "a keyboard or mouse command: " << key;

  std::vector<std::string> screens;
  for (const std::string& step : run.Story()) {
    if (step.rfind("sound", 0) != 0 && step.rfind("media", 0) != 0) screens.push_back(step);
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"show Form5", "close Form5", "show Form6", "close Form6",
                                               "show Form2", "show Form3", "mission 10", "close Form2",
                                               "close Form3", "over Your score: 1", "show Form2"}))
      << Text(run);
  const std::size_t closed = run.Find("close", {{"screen", "Form5"}});
  ASSERT_LT(closed, run.trace.size());
  EXPECT_LT(run.trace[closed].t, 1000) << "Start skipped the intro";
  EXPECT_EQ(box.Get("score.dat"), "1\r\nPad\r\n" + rest);  // in the place of the first lower score
  EXPECT_LT(run.Find("text", {{"screen", "Form2"}, {"control", "Label1"}, {"text", "Pad - 1"}}),
            run.trace.size())
      << Text(run);
}

// ---- A data folder copied from Windows -----------------------------------------------

// Windows finds its files whatever the case of their names; so does the game. The score table is written
// back under the name it was found by.
struct FolderCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> renames;  // in the data folder, in this order
  std::string table;                                          // the score table's name on disk
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class WindowsFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(WindowsFolder, PlaysAndKeepsItsScoresWhateverTheCaseOfItsNames) {
  const FolderCase& c = GetParam();
  Sandbox box;
  for (const auto& [from, to] : c.renames) fs::rename(box.Dir() / from, box.Dir() / to);
  box.Put(c.table, "5\r\nA\r\n4\r\nB\r\n3\r\nC\r\n2\r\nD\r\n1\r\nE\r\n");
  const Played run = box.Play(kNamedToMenu + StartMission(10) + Sweeps() + "wait 10000\n");
  EXPECT_EQ(run.Find("error"), run.trace.size()) << Text(run);
  ASSERT_LT(run.Find("over"), run.trace.size()) << Text(run);
  EXPECT_EQ(run.status, 0) << Text(run);
  const std::string table = box.Get(c.table);
  EXPECT_NE(table.find("Zo\xEB Ace\r\n"), std::string::npos) << table;
  EXPECT_FALSE(fs::exists(box.Dir() / "score.dat") && c.table != "score.dat") << "a second table was made";
}

INSTANTIATE_TEST_SUITE_P(
    Flow, WindowsFolder,
    ::testing::Values(FolderCase{"UpperCase",
                                 {{"maps/1.bmp", "maps/1.BMP"},
                                  {"maps", "MAPS"},
                                  {"music/game.mp3", "music/GAME.MP3"},
                                  {"music", "MUSIC"},
                                  {"videos/intro.avi", "videos/INTRO.AVI"},
                                  {"videos", "VIDEOS"},
                                  {"cursor.ani", "CURSOR.ANI"},
                                  {"score.dat", "SCORE.DAT"}},
                                 "SCORE.DAT"},
                      FolderCase{"MixedCase",
                                 {{"music/game.mp3", "music/Game.mp3"},
                                  {"music", "Music"},
                                  {"videos", "Videos"},
                                  {"maps/1.bmp", "maps/1.Bmp"},
                                  {"score.dat", "Score.dat"}},
                                 "Score.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two names that differ only in case, neither of them the game's: the first in sorted order is taken, and
// stderr says so once.
TEST(Flow, OfNamesDifferingOnlyInCaseTheFirstInOrderIsTakenAndSaidOnce) {
  Sandbox box;
  box.Remove("score.dat");
  box.Put("Score.dat", "7\r\nFirst\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  box.Put("SCORE.DAT", "9\r\nSecond\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  const Played run = box.Play(kToMenu + "wait 10\n");
  const std::size_t label = run.Find("text", {{"control", "Label1"}});
  ASSERT_LT(label, run.trace.size()) << Text(run);
  EXPECT_EQ(run.At(label)["text"], "Second - 9") << "SCORE.DAT sorts before Score.dat";
  std::size_t lines = 0;
  for (std::size_t at = run.err.find("several names"); at != std::string::npos;
       at = run.err.find("several names", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << run.err;
}

// ---- The runner itself ---------------------------------------------------------------

class ScriptError : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptError, StopsTheRunWithStatusTwoAndTheLineNumber) {
  Sandbox box;
  const Played run = box.Play(std::string("# a comment\n\nwait 10\n") + GetParam() + "\npress Esc\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.lines.empty()) << Text(run);
  EXPECT_NE(run.err.find("script.txt:4:"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Flow, ScriptError,
                         ::testing::Values("jump 3", "wait soon", "wait", "press Foo", "down", "click 800 10",
                                           "move 10", "joy button 33 down", "joy axis z 0", "numlock maybe",
                                           "focus sideways", "shot", "pad button trigger down",
                                           "pad button a sideways", "pad axis rightx 0",
                                           "pad axis leftx 40000", "pad wiggle", "close now"));

// Only a regular file of a sensible size is a script: anything else stops the runner before it starts.
TEST(Flow, ScriptThatIsNotAFileOrTooLargeIsRefusedWithStatusTwo) {
  Sandbox box;
  const fs::path fifo = box.Scratch("fifo.txt"), huge = box.Scratch("huge.txt"),
                 folder = box.Scratch("folder");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  WriteFile(huge, "wait 10\n");
  fs::resize_file(huge, 5u << 20);
  fs::create_directory(folder);
  const struct {
    std::string script;
    std::string message;
  } cases[] = {{fifo.string(), "fifo.txt: open: not a regular file"},
               {"/dev/zero", "/dev/zero: open: not a regular file"},
               {folder.string(), "folder: open: not a regular file"},
               {huge.string(), "huge.txt: read: too large"},
               {box.Scratch("none.txt").string(), "none.txt: open: No such file or directory"}};
  for (const auto& c : cases) {
    const Played run = box.PlayFile(c.script);
    EXPECT_EQ(run.status, 2) << c.script << ": " << Text(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Whatever checks the pictures afterwards would find none: a shot that cannot be written ends the run.
// A full disk (/dev/full) fails only as the file's last bytes go out: that ends the run too.
TEST(Flow, ShotThatCannotBeWrittenEndsTheRunWithStatusOne) {
  Sandbox box;
  for (const std::string& file :
       {box.Scratch("no/such/folder/menu.png").string(), std::string("/dev/full")}) {
    const Played run = box.Play(kToMenu + "shot " + file + "\npress Enter\nwait 100\n");
    EXPECT_EQ(run.status, 1) << file << ": " << Text(run);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(run.Find("show", {{"screen", "Form3"}}), run.trace.size()) << "the run stops at the shot";
    EXPECT_TRUE(run.All("end").empty());
  }
}

// The trace is the run's result: one that cannot be written whole fails the run, however the script ends.
TEST(Flow, TraceThatCannotBeWrittenFailsTheRun) {
  Sandbox box;
  const fs::path script = box.Scratch("script.txt");
  WriteFile(script, kToMenu + "wait 100\n");
  const std::string command = std::string("'") + ROTORIX_SIM + "' --dir '" + box.Dir().string() + "' '" +
                              script.string() + "' >/dev/full 2>'" + box.Scratch("err.txt").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFile(box.Scratch("err.txt")).find("cannot write the trace"), std::string::npos);
}

TEST(Flow, RunnerEndsWithEndAtTheEndOfTheScript) {
  Sandbox box;
  const Played run = box.Play("wait 10\npress Esc\nwait 1234\n");
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.lines.back(), "{\"t\":1244,\"e\":\"end\"}");
  EXPECT_EQ(run.All("end").size(), 1u);
  EXPECT_TRUE(run.All("exit").empty());
}

TEST(Flow, TimeOfDaySeedsTheRunSoTheSameStartGivesTheSameTrace) {
  Sandbox box;
  const std::string script = kToMenu + StartMission(1) + "down Right\ndown Space\nwait 4000\n";
  const Played a = box.Play(script, "--at 06:30:15.250");
  const Played b = box.Play(script, "--at 06:30:15.250");
  const Played c = box.Play(script, "--at 18:00:00.000");
  ASSERT_EQ(a.status, 0) << Text(a);
  EXPECT_EQ(a.lines, b.lines);
  ASSERT_FALSE(a.All("frame").empty());
  ASSERT_FALSE(c.All("frame").empty());
  EXPECT_NE(a.All("frame")[0]["monster"], c.All("frame")[0]["monster"]);
  for (const char* refused : {"24:00:00.000", "00:00:00.-1", "00:00:-1.000", "+1:00:00.000", "00:00:00.1000",
                              "00:00:00.", "00:00:00", "0:0:0.0x"}) {
    EXPECT_EQ(box.Play(script, std::string("--at '") + refused + "'").status, 2) << refused;
  }
}

TEST(Flow, ShotWritesTheScreenAsAn800x600Png) {
  Sandbox box;
  const fs::path shot = box.Scratch("menu.png");
  const Played run = box.Play(kToMenu + "shot " + shot.string() + "\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  const std::string png = ReadFile(shot);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  EXPECT_EQ(be32(16), 800u);
  EXPECT_EQ(be32(20), 600u);
}

// ---- Settings --------------------------------------------------------------------------

// The runner with a settings file of this text beside the game's folder.
Played PlayWithSettings(const Sandbox& box, const std::string& ini, const std::string& script) {
  WriteFile(box.Scratch("rotorix.ini"), ini);
  return box.Play(script, "--config '" + box.Scratch("rotorix.ini").string() + "'");
}

// The frames of a mission that fired.
long FiringFrames(const Played& run) {
  const auto frames = run.All("frame");
  return std::count_if(frames.begin(), frames.end(), [](const Event& f) { return f["fire"] == "true"; });
}

TEST(Settings, VolumesAndTheIntroComeFromTheFileAndTheTraceSaysSo) {
  Sandbox box;
  const Played run = PlayWithSettings(box, "[audio]\nmusic = 0\neffects = 40\n[game]\nintro = off\n",
                                      std::string("wait 10\n") + kClickMap1 + "press Down\nwait 50\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  const Event& settings = run.At(run.Find("settings"));
  EXPECT_EQ(settings["music"], "0");
  EXPECT_EQ(settings["effects"], "40");
  EXPECT_EQ(settings["intro"], "off");
  EXPECT_EQ(settings["fire"], "Z, Space");
  EXPECT_EQ(run.Find("settings"), 0u);
  // No intro at all: the pilot screen is the first, the music starts at once, silent; the intro's timer runs.
  const std::vector<std::string> story = run.Story();
  ASSERT_GE(story.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(story.begin(), story.begin() + 2),
            (std::vector<std::string>{"media Form1 play", "show Form6"}));
  EXPECT_EQ(run.Find("show", {{"screen", "Form5"}}), run.trace.size());
  EXPECT_EQ(run.At(run.Find("media", {{"screen", "Form1"}, {"cmd", "play"}}))["volume"], "0");
  EXPECT_LT(run.Find("timer", {{"name", "Form5.Timer1"}}), run.trace.size());
  EXPECT_EQ(run.At(run.Find("sound", {{"name", "move"}}))["volume"], "40");
}

// Without the intro the music starts at once, and its 220-s repeat is counted from then, not from where
// the intro would have ended.
TEST(Settings, WithoutTheIntroTheMusicRepeatsCountFromItsStart) {
  Sandbox box;
  const Played run =
      PlayWithSettings(box, "[game]\nintro = off\n", std::string("wait 10\n") + kClickMap1 + "wait 221000\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  std::vector<std::int64_t> music;
  for (const Event& ev : run.All("media"))
    if (ev["screen"] == "Form1" && ev["cmd"] == "play") music.push_back(ev.t);
  EXPECT_EQ(music, (std::vector<std::int64_t>{0, 220000}));
  const std::vector<std::string> atStart = TimersAt(run, 0);
  EXPECT_NE(std::find(atStart.begin(), atStart.end(), "Form1.Timer6 on"), atStart.end());
}

TEST(Settings, WithoutAFileTheRunnerNeverReadsThePlayersOwn) {
  Sandbox box;
  const fs::path config = box.Scratch("xdg");
  fs::create_directories(config / "rotorix");
  WriteFile(config / "rotorix" / "rotorix.ini", "[game]\nintro = off\n[audio]\nmusic = 0\n");
  const char* was = std::getenv("XDG_CONFIG_HOME");
  const std::string before = was ? was : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const Played run = box.Play(kToMenu);
  if (was) {
    setenv("XDG_CONFIG_HOME", before.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_EQ(run.status, 0) << Text(run);
  EXPECT_LT(run.Find("show", {{"screen", "Form5"}}), run.trace.size());
  EXPECT_EQ(run.Find("settings"), run.trace.size());
  for (const Event& ev : run.trace) EXPECT_EQ(ev["volume"], "") << ev.e;
}

TEST(Settings, ABadLineIsReportedOnceAndTheGamePlaysWithThatKeysDefault) {
  Sandbox box;
  const Played run = PlayWithSettings(box, "[audio]\neffects = 50\nmusic = loud\n", kToMenu + "press Down\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  EXPECT_EQ(run.err, "rotorix.ini:3: music: \"loud\" is not a whole number from 0 to 100; using 100\n");
  EXPECT_EQ(run.At(run.Find("settings"))["music"], "100");
  EXPECT_EQ(run.At(run.Find("sound", {{"name", "move"}}))["volume"], "50");
}

TEST(Settings, AMissionFiresOnTheKeysTheFileNamesAndNoLongerOnTheOldOnes) {
  Sandbox box;
  const std::string mission = kToMenu + StartMission(1) + "wait 300\n";
  const Played onF = PlayWithSettings(box, "[keys]\nfire = F\n", mission + "down F\nwait 300\nup F\n");
  ASSERT_EQ(onF.status, 0) << Text(onF);
  EXPECT_GT(FiringFrames(onF), 5);
  const Played onZ = PlayWithSettings(box, "[keys]\nfire = F\n", mission + "down Z\nwait 300\nup Z\n");
  ASSERT_EQ(onZ.status, 0) << Text(onZ);
  EXPECT_GT(onZ.All("frame").size(), 5u);
  EXPECT_EQ(FiringFrames(onZ), 0);
}

TEST(Settings, OptionsScreenChangesAtOnceAndSavesKeepingWhatItDoesNotKnow) {
  Sandbox box;
  // Music down a step, effects down two, F put in front of the fire keys, then back to the menu and a mission
  // fired with F.
  const std::string script = kToMenu + "press O\npress Left\npress Down\npress Left\npress Left\n" +
                             Repeat("press Down\n", 9) + "press Enter\npress F\npress Esc\n" +
                             StartMission(1) + "wait 300\ndown F\nwait 300\nup F\n";
  const Played run = PlayWithSettings(box, "; mine\n[video]\nfps = 60\n[audio]\nmusic = 100\n", script);
  ASSERT_EQ(run.status, 0) << Text(run);
  EXPECT_EQ(ReadFile(box.Scratch("rotorix.ini")),
            "; mine\n[video]\nfps = 60\n[audio]\nmusic = 90\neffects = 80\n\n[keys]\nfire = F, Z, Space\n");
  const std::size_t shown = run.Find("show", {{"screen", "FormOptions"}});
  const std::size_t closed = run.Find("close", {{"screen", "FormOptions"}});
  ASSERT_LT(closed, run.trace.size());
  EXPECT_LT(shown, closed);
  // The new effects volume is heard on the very key that set it.
  std::vector<std::string> volumes;
  for (std::size_t i = shown; i < closed; ++i) {
    if (run.trace[i].e == "sound") volumes.push_back(run.trace[i]["volume"]);
  }
  ASSERT_GE(volumes.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(volumes.begin(), volumes.begin() + 4),
            (std::vector<std::string>{"", "", "90", "80"}));
  EXPECT_LT(
      run.Find("text", {{"screen", "FormOptions"}, {"control", "Value11"}, {"text", "PRESS A KEY"}}, shown),
      run.Find("text", {{"screen", "FormOptions"}, {"control", "Value11"}, {"text", "F, Z, SPACE"}}, shown));
  // The menu kept its entry (Enter starts a new game), and the mission plays on the new keys.
  EXPECT_GT(FiringFrames(run), 5);
}

// The controller's lines: listed once a controller has been used or the file set them, scrolled into the
// screen's 14 places, stepped with Left and Right, saved on leaving; the list's markers show where it runs
// on past the places.
// One visit to the options screen from the menu: the run, where the screen showed and closed; the file the
// visit left and the captions the screen took on the way are checked. No run when the screen never closed.
struct OptionsVisit {
  std::optional<Played> run;
  std::size_t shown = 0, closed = 0;
};
OptionsVisit VisitOptions(const Sandbox& box, const std::string& ini, const std::string& script,
                          const std::string& file,
                          const std::vector<std::pair<std::string, std::string>>& captions) {
  OptionsVisit visit;
  Played run = PlayWithSettings(box, ini, kToMenu + script);
  EXPECT_EQ(run.status, 0) << Text(run);
  if (run.status != 0) return visit;
  visit.shown = run.Find("show", {{"screen", "FormOptions"}});
  visit.closed = run.Find("close", {{"screen", "FormOptions"}}, visit.shown);
  EXPECT_LT(visit.closed, run.trace.size());
  if (visit.closed >= run.trace.size()) return visit;
  EXPECT_EQ(ReadFile(box.Scratch("rotorix.ini")), file);
  for (const auto& [control, text] : captions) {
    EXPECT_LT(run.Find("text", {{"screen", "FormOptions"}, {"control", control}, {"text", text}}, visit.shown),
              visit.closed)
        << control << " " << text;
  }
  visit.run = std::move(run);
  return visit;
}

TEST(Settings, OptionsScreenSetsTheControllersButtons) {
  struct Case {
    const char* name;
    std::string ini, script, file;
    std::vector<std::pair<std::string, std::string>> shown;  // a place and a caption it took
    std::string never = "";                                  // a caption no place took
  };
  const std::vector<Case> cases = {
      {"a controller's D-pad steps steer and fire and its B leaves",
       "",
       "press O\npad attach\n" + Repeat(Pad("dpdown"), 14) + Pad("dpright") + Pad("dpdown") + Pad("dpright") +
           Pad("b"),
       "\n[controller]\nsteer = classic\nfire = b\n",
       {{"Name14", "PAD FIRE"}, {"Value14", "B"}, {"Name13", "PAD STEER"}, {"Value13", "CLASSIC"}}},
      {"confirm and back pass over each other's button; the new back leaves at once",
       "",
       "pad attach\npress O\n" + Repeat("press Down\n", 18) + "press Right\npress Down\npress Right\n" +
           Pad("y"),
       "\n[controller]\nconfirm = x\nback = y\n",
       {{"Name14", "PAD BACK"},
        {"Value13", "X"},
        {"Value14", "Y"},
        {"Status", "B IS THE BACK BUTTON TOO: PASSED OVER"}}},
      {"defaults put the file's controller settings back",
       "[controller]\nfire = y\nsteer = classic\n",
       "press O\n" + Repeat("press Down\n", 20) + "press Enter\npress Esc\n",
       "[controller]\nfire = a\nsteer = on\n",
       {{"Name14", "DEFAULTS"}, {"Name9", "PAD FIRE"}, {"Value9", "A"}}},
      {"without a controller no PAD line: DEFAULTS the 15th, the list scrolled one line",
       "[audio]\nmusic = 50\n",
       "press O\n" + Repeat("press Down\n", 14) + "press Enter\npress Esc\n",
       "[audio]\nmusic = 100\n",
       {{"Name14", "DEFAULTS"}, {"Name1", "EFFECTS"}},
       "PAD STEER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const OptionsVisit visit = VisitOptions(box, c.ini, c.script, c.file, c.shown);
    if (!visit.run) continue;
    const Played& run = *visit.run;
    if (!c.never.empty()) {
      EXPECT_EQ(run.Find("text", {{"text", c.never}}), run.trace.size());
    }
  }
}

// A key already on another line moves here and that line shows it lost it, unless it is that line's only key;
// on a full line the chosen key gives way; the words under the list say what happened. DISPLAY is the
// window's mode and is kept.
TEST(Settings, OptionsScreenSaysWhatAKeyChangeDidToTheOtherLines) {
  struct Case {
    const char* name;
    std::string script, file, status;
    std::vector<std::pair<std::string, std::string>> shown;  // a place and a caption it took
  };
  const std::string toUp = "press O\n" + Repeat("press Down\n", 6);
  const std::vector<Case> cases = {
      {"a key of DOWN moves to the full UP line, whose last key gives way",
       toUp + "press Enter\npress J\npress Esc\n",
       "\n[keys]\nup = J, K, Up\ndown = Down, Keypad 2\n",
       "J MOVED FROM DOWN, REPLACES KEYPAD 8",
       {{"Value7", "J, K, [UP]"}, {"Value8", "DOWN, KEYPAD 2"}, {"Value7", "PRESS A KEY FOR KEYPAD 8"}}},
      {"Left chooses the key a new one replaces",
       toUp + "press Left\npress Enter\npress W\npress Esc\n",
       "\n[keys]\nup = W, K, Keypad 8\n",
       "W REPLACES UP",
       {{"Value7", "K, [UP], KEYPAD 8"}, {"Value7", "W, [K], KEYPAD 8"}}},
      {"a line's only key stays there",
       "press O\n" + Repeat("press Down\n", 10) + "press Enter\npress S\npress Esc\n",
       "",
       "S IS THE ONLY KEY OF CROSSHAIR ON: NOT MOVED",
       {{"Value11", "Z, SPACE"}}},
      {"DISPLAY steps to a window",
       "press O\npress Down\npress Down\npress Right\npress Esc\n",
       "\n[display]\nmode = window\n",
       "",
       {{"Value3", "FULLSCREEN"}, {"Value3", "WINDOW"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const OptionsVisit visit = VisitOptions(box, "", c.script, c.file, c.shown);
    if (!visit.run) continue;
    const Played& run = *visit.run;
    if (!c.status.empty()) {
      EXPECT_LT(run.Find("text", {{"screen", "FormOptions"}, {"control", "Status"}, {"text", c.status}}, visit.shown),
                visit.closed);
    }
  }
}

// What the player set on the options screen and saw in force is in the file however the screen went:
// Esc, the window's close command (Alt+F4) or a termination signal while it was up; the next start shows
// it, and the file keeps what the game does not know.
TEST(Settings, OptionsScreenSavesHoweverItCloses) {
  for (const auto& [how, close] :
       std::vector<std::pair<std::string, std::string>>{{"Esc", "press Esc\n"},
                                                        {"the window's close", "close\n"},
                                                        {"a termination signal", "terminate\n"}}) {
    SCOPED_TRACE(how);
    Sandbox box;
    const Played run = PlayWithSettings(box, "[mine]\nkept = yes\n[audio]\nmusic = 100\n",
                                        kToMenu + "press O\npress Left\npress Down\npress Left\n" + close);
    ASSERT_EQ(run.status, 0) << Text(run);
    EXPECT_EQ(ReadFile(box.Scratch("rotorix.ini")),
              "[mine]\nkept = yes\n[audio]\nmusic = 90\neffects = 90\n");
    const Played next =
        box.Play(kToMenu + "press O\n", "--config '" + box.Scratch("rotorix.ini").string() + "'");
    ASSERT_EQ(next.status, 0) << Text(next);
    EXPECT_EQ(next.At(next.Find("settings"))["music"], "90");
    EXPECT_LT(next.Find("text", {{"screen", "FormOptions"}, {"control", "Value2"}, {"text", "90"}}),
              next.trace.size());
  }
}

// ---- Play your way ---------------------------------------------------------------------------

// The map a run took, as its recorded mission says.
int MapFlown(const fs::path& replay) {
  return platform::replay::ReadReplayFile(replay.string()).header.mapNumber;
}

// The pilot screen by keyboard alone: Tab and Shift+Tab walk the name box and the four maps, the arrows
// move between the maps as they lie, Enter or Space takes the focused map on its release (which does not
// go on to the menu), Enter in the name box moves to map 1; text typed while a map has the focus is not
// the name's; and a click on a map's picture takes that map.
TEST(Access, ThePilotScreenPlaysByKeyboardAlone) {
  struct Case {
    const char* name;
    std::string keys;
    int map;
    std::vector<std::string> focus;  // the focus as it moved
    std::int64_t closes = 30;        // when the screen closed
  };
  const std::vector<Case> cases = {
      {"Tab to map 1, the arrows round the maps, Enter",
       "press Tab\npress Right\npress Down\npress Left\n"
       "text q\ndown Enter\nwait 20\nup Enter\n",
       3,
       {"Edit1", "LbSpeedButton1", "LbSpeedButton2", "LbSpeedButton4", "LbSpeedButton3"}},
      {"Enter in the name box goes to map 1, Space takes it",
       "press Enter\ndown Space\nwait 20\nup Space\n",
       1,
       {"Edit1", "LbSpeedButton1"}},
      {"Shift+Tab goes back round to map 4",
       "down Shift\npress Tab\nup Shift\ndown Enter\nwait 20\nup Enter\n",
       4,
       {"Edit1", "LbSpeedButton4"}},
      {"Tab round all five stops and on to map 2",
       Repeat("press Tab\n", 7) + "down Space\nwait 20\nup Space\n",
       2,
       {"Edit1", "LbSpeedButton1", "LbSpeedButton2", "LbSpeedButton3", "LbSpeedButton4", "Edit1",
        "LbSpeedButton1", "LbSpeedButton2"}},
      {"a click on map 3's picture", "click 204 404\nwait 20\n", 3, {}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const fs::path replay = box.Scratch("mission.rtxr");
    const Played run = box.Play("wait 10\npress Esc\npress Backspace\ntext Ace\n" + c.keys + "wait 50\n" +
                                    StartMission(1) + "wait 100\n",
                                "--record " + replay.string());
    ASSERT_EQ(run.Find("error"), run.trace.size()) << Text(run);
    std::vector<std::string> focus;
    for (const Event& ev : run.All("focus")) focus.push_back(ev["control"]);
    EXPECT_EQ(focus, c.focus);
    const std::size_t closed = run.Find("close", {{"screen", "Form6"}});
    ASSERT_LT(closed, run.trace.size()) << Text(run);
    EXPECT_EQ(run.At(closed).t, c.closes) << "on the release";
    EXPECT_EQ(run.At(run.Find("show", {{"screen", "Form3"}})).t, 80) << "the menu waits for its own Enter";
    EXPECT_EQ(MapFlown(replay), c.map);
    EXPECT_EQ(platform::replay::ReadReplayFile(replay.string()).header.pilotName, "Ace");
  }
}

// A mission's frames as the trace has them, without their times.
std::vector<std::string> Frames(const Played& run) {
  std::vector<std::string> out;
  for (const Event& f : run.All("frame")) {
    std::string line;
    for (const auto& [key, value] : f.fields) {
      if (key != "t" && key != "e") line += key + "=" + value + " ";
    }
    out.push_back(line);
  }
  return out;
}

// Sweeps across the map with fire held, each key in the mission's own time at 450 j + 9 ms: between two
// frames, and a whole number of the clock's milliseconds at 90, 75 and 50 %.
std::string PacedSweeps(int percent) {
  const auto wait = [percent](int localMs) {
    return "wait " + std::to_string(localMs * 100 / percent) + "\n";
  };
  std::string s = wait(9) + "down Space\n";
  for (int i = 0; i < 40; ++i) {
    const char* side = i % 2 ? "Left" : "Right";
    const char* upDown = (i / 4) % 2 ? "Up" : "Down";
    const std::string boost = i % 7 == 3 ? "X" : "";  // a boost now and then
    s += std::string("down ") + side + "\n" + wait(1800) + "up " + side + "\ndown " + upDown + "\n" +
         (boost.empty() ? "" : "down X\n") + wait(450) + "up " + upDown + "\n" +
         (boost.empty() ? "" : "up X\n");
  }
  return s + "up Space\n" + wait(10000);
}

// The whole mission slowed alike: the same keys in the mission's own time give the same frames, hits and
// score at every pace; the clock runs 90 s of it in 90 / pace; the message says the pace, and a score
// below full pace stays out of the table.
TEST(Access, ASlowerMissionIsTheSameMissionAndItsScoreStaysOutOfTheTable) {
  const std::string table = "0\r\nA\r\n0\r\nB\r\n0\r\nC\r\n0\r\nD\r\n0\r\nE\r\n";
  std::vector<std::string> atFull;
  std::string fullMessage;
  for (int percent : {100, 90, 75, 50}) {
    SCOPED_TRACE(percent);
    Sandbox box;
    box.Put("score.dat", table);
    const fs::path replay = box.Scratch("mission.rtxr");
    const Played run = PlayWithSettings(box, "[access]\nspeed = " + std::to_string(percent) + "\n",
                                        kNamedToMenu + StartMission(10) + PacedSweeps(percent));
    ASSERT_EQ(run.status, 0) << Text(run);
    const std::int64_t t0 = run.At(run.Find("mission", {{"entry", "10"}})).t;
    const std::size_t over = run.Find("over");
    ASSERT_LT(over, run.trace.size()) << Text(run);
    const auto clockAt = [percent](std::int64_t local) { return (local * 100 + percent - 1) / percent; };
    EXPECT_EQ(run.At(over).t, t0 + clockAt(90000));
    EXPECT_EQ(run.At(run.Find("show", {{"screen", "Form2"}}, over)).t, t0 + clockAt(93000));
    const std::vector<std::string> frames = Frames(run);
    if (percent == 100) {
      atFull = frames;
      fullMessage = run.At(over)["message"];
      EXPECT_NE(box.Get("score.dat"), table) << "a score at full pace enters the table";
      continue;
    }
    ASSERT_EQ(frames.size(), atFull.size());
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], atFull[i]) << "frame " << i;
    EXPECT_EQ(run.At(over)["message"], fullMessage + " (" + std::to_string(percent) + "% speed)");
    EXPECT_EQ(box.Get("score.dat"), table);
    EXPECT_EQ(run.At(run.Find("settings"))["access.speed"], std::to_string(percent));
  }
  long hits = 0;
  for (const std::string& f : atFull) hits += f.find("hits=0 ") == std::string::npos;
  EXPECT_GT(hits, 0) << "the sweeps should hit the monster now and then";
}

// Fire by a press: the first press of a fire key starts the laser, the next stops it; a key held on is
// one press; the end of the mission stops it.
TEST(Access, ToggleFireStartsAndStopsTheLaserByPresses) {
  Sandbox box;
  const Played run = PlayWithSettings(
      box, "[access]\nfire = toggle\n",
      kToMenu + StartMission(1) + "down Space\nwait 100\nup Space\nwait 1000\n" +
          "down Z\nwait 100\nup Z\nwait 1000\ndown Space\nwait 100\nup Space\n" + "wait 2000\n");
  ASSERT_EQ(run.status, 0) << Text(run);
  const std::int64_t t0 = run.At(run.Find("mission", {{"entry", "1"}})).t;
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;  // the times the laser fired, as runs
  for (const Event& f : run.All("frame")) {
    if (f["fire"] != "true") continue;
    const std::int64_t at = f.t - t0;
    if (runs.empty() || at - runs.back().second > 25) runs.push_back({at, at});
    runs.back().second = at;
  }
  ASSERT_EQ(runs.size(), 2u) << Text(run);
  EXPECT_LE(runs[0].first, 25);
  EXPECT_GE(runs[0].second, 1075);  // on after the key's release, off with Z's press
  EXPECT_LE(runs[0].second, 1125);
  EXPECT_GE(runs[1].first, 2200);
  EXPECT_LE(runs[1].first, 2225);
  EXPECT_GT(runs[1].second, 4000);  // and on to the end of the script
  // Holding fire is still the default: the same keys fire only while held.
  const Played held = PlayWithSettings(box, "",
                                       kToMenu + StartMission(1) +
                                           "down Space\nwait 100\nup Space\n"
                                           "wait 1000\n");
  EXPECT_LE(FiringFrames(held), 5);
}

// Pause: P, Pause or a controller's Start stop the mission's time (no frame, no second counted, the
// monster still) with PAUSED on the picture, and start it again where it stood; the mission then ends
// as late as it stood. Esc while paused leaves it for the menu, lost, the table untouched.
TEST(Access, PauseStopsTheMissionsTimeAndEscLeavesItLost) {
  const std::string table = "0\r\nA\r\n0\r\nB\r\n0\r\nC\r\n0\r\nD\r\n0\r\nE\r\n";
  struct Case {
    const char* name;
    std::string pause, resume;
  };
  for (const Case& c :
       std::vector<Case>{{"P", "press P\n", "press P\n"},
                         {"Pause", "press Pause\n", "press Pause\n"},
                         {"a controller's Start", "pad attach\n" + Pad("start"), Pad("start")}}) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.Put("score.dat", table);
    const fs::path paused = box.Scratch("paused.png");
    const Played run = box.Play(kToMenu + StartMission(10) + "down Space\nwait 5010\n" + c.pause +
                                "wait 20000\nshot " + paused.string() + "\n" + c.resume + "wait 90000\n");
    ASSERT_EQ(run.Find("error"), run.trace.size()) << Text(run);
    const std::int64_t t0 = run.At(run.Find("mission", {{"entry", "10"}})).t;
    const std::size_t on = run.Find("pause", {{"on", "true"}});
    const std::size_t off = run.Find("pause", {{"on", "false"}});
    ASSERT_LT(off, run.trace.size()) << Text(run);
    EXPECT_EQ(run.At(off).t - run.At(on).t, 20000);
    const Event* before = FrameBefore(run, on);
    const std::size_t next = run.Find("frame", {}, on);
    ASSERT_TRUE(before != nullptr);
    EXPECT_GE(run.At(next).t, run.At(off).t) << "no frame while paused";
    EXPECT_EQ((*before)["time"], run.At(next)["time"]) << "no second counted down";
    EXPECT_EQ((*before)["monster"], run.At(next)["monster"]) << "the monster stayed";
    EXPECT_EQ(run.At(run.Find("over")).t, t0 + 110000) << "the mission ends as late as it stood";
    // PAUSED in the middle of the picture, in the end message's lime.
    const std::vector<std::uint32_t> pixels = Pixels(paused);
    ASSERT_EQ(pixels.size(), 800u * 600u);
    std::size_t lime = 0;
    for (int y = 270; y < 330; ++y) {
      for (int x = 300; x < 500; ++x)
        lime += (pixels[static_cast<std::size_t>(y * 800 + x)] & 0xffffffu) == 0x00ff00u;
    }
    EXPECT_GT(lime, 400u);
  }

  Sandbox box;
  box.Put("score.dat", table);
  const Played left = box.Play(kToMenu + StartMission(10) +
                               "down Space\nwait 5010\npress P\nwait 1000\n"
                               "press Esc\nwait 1000\n");
  ASSERT_EQ(left.Find("error"), left.trace.size()) << Text(left);
  const std::size_t gone = left.Find("left");
  ASSERT_LT(gone, left.trace.size()) << Text(left);
  EXPECT_EQ(left.At(left.Find("show", {{"screen", "Form2"}}, gone)).t, left.At(gone).t) << "the menu at once";
  EXPECT_EQ(left.Find("over"), left.trace.size()) << "no end message";
  EXPECT_EQ(box.Get("score.dat"), table);
  EXPECT_EQ(left.Find("frame", {}, gone), left.trace.size());
}

// Contrast on: the chosen line of the difficulty and options screens stands on a white backing that
// moves with the choice, and the mission's counters on a dark band; off, the pictures are as they were.
TEST(Access, ContrastPutsTheChosenLineOnABrightBacking) {
  Sandbox box;
  const auto shots = [&box](const std::string& ini, const std::string& tag) {
    const fs::path first = box.Scratch(tag + "1.png"), second = box.Scratch(tag + "2.png"),
                   options = box.Scratch(tag + "o.png"), hud = box.Scratch(tag + "h.png");
    const Played run = PlayWithSettings(
        box, ini,
        kToMenu + "press O\nshot " + options.string() + "\npress Esc\npress Enter\nshot " + first.string() +
            "\npress Down\nshot " + second.string() + "\npress Enter\nwait 100\nshot " + hud.string() + "\n");
    EXPECT_EQ(run.status, 0) << Text(run);
    return std::array<std::vector<std::uint32_t>, 4>{Pixels(first), Pixels(second), Pixels(options),
                                                     Pixels(hud)};
  };
  const auto off = shots("", "off"), on = shots("[access]\ncontrast = on\n", "on");
  const auto at = [](const std::vector<std::uint32_t>& px, int x, int y) {
    return px.at(static_cast<std::size_t>(y * 800 + x)) & 0xffffffu;
  };
  constexpr std::uint32_t kWhite = 0xffffffu, kBlack = 0;
  // Just left of entry 1 (at 184, 112) and of entry 2 (at 184, 152); the options' first line at 60, 100.
  EXPECT_EQ(at(on[0], 182, 130), kWhite);
  EXPECT_NE(at(on[0], 182, 170), kWhite);
  EXPECT_NE(at(on[1], 182, 130), kWhite);
  EXPECT_EQ(at(on[1], 182, 170), kWhite);
  EXPECT_EQ(at(on[2], 58, 118), kWhite);
  EXPECT_NE(at(on[2], 58, 151), kWhite);
  EXPECT_EQ(at(on[3], 150, 5), kBlack);
  for (const auto& px : off) ASSERT_EQ(px.size(), 800u * 600u);
  EXPECT_NE(at(off[0], 182, 130), kWhite);
  EXPECT_NE(at(off[2], 58, 118), kWhite);
  EXPECT_NE(at(off[3], 150, 5), kBlack);
}

}  // namespace
}  // namespace rotorix
