// Replays: the file's format and its refusals, a mission recorded through the
// program's own loop (with late wake-ups, as a busy machine gives) played back
// to the bit, a changed replay found out at the frame it changes, and the
// replays kept beside the score table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_screen.h"
#include "game/mission.h"
#include "platform/headless/script.h"
#include "platform/replay/replay_file.h"
#include "platform/replay/labelled_view.h"
#include "platform/replay/viewer.h"
#include "game_fixture.h"
#include "platform/toolkit/trace.h"
#include "program/program.h"
#include "program/replays.h"
#include "sandbox.h"
#include "scores/score_file.h"
#include "settings/settings_file.h"

namespace rotorix {
namespace {

namespace fs = std::filesystem;
namespace replay = platform::replay;
using platform::InputEvent;
using K = InputEvent::Kind;

// ---- The file --------------------------------------------------------------

replay::Action EventAt(std::int64_t at, InputEvent e) {
  replay::Action a;
  a.kind = replay::Action::Kind::Event;
  a.atMs = at;
  a.event = std::move(e);
  return a;
}

std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// One of every action and event kind, with time steps short and long.
replay::ReplayFile Sample() {
  replay::ReplayFile r;
  replay::ReplayHeader& h = r.header;
  h.gameVersion = "rotorix 1.0.0";
  h.mapFile = "maps\\2.bmp";
  h.mapPixelHash = 0x0123456789abcdefull;
  h.mapNumber = 2;
  h.difficulty = 10;
  h.pilotName = "Zoë";
  h.dayOffsetMs = 43'200'000;
  h.startMs = 12'345;
  h.seed = 43'212'345;
  h.velXBits = 0xbff0000000000000ull;
  h.velYBits = 0x3ff8000000000000ull;
  h.input.keys.set(37);
  h.input.joystickAttached = true;
  h.input.axes = {-32768, 32767};
  h.input.buttons = 0x80000001u;
  h.playSettings = {{"keys.fire", "32"}};
  h.timers = {"Form1.Timer1", "Form1.DXTimer1"};
  std::int64_t at = h.startMs;
  const auto push = [&](replay::Action a, std::int64_t step) {
    at += step;
    a.atMs = at;
    r.actions.push_back(std::move(a));
  };
  InputEvent key;
  key.kind = K::KeyDown;
  key.tableVk = 104;
  key.eventVk = 38;
  key.repeat = true;
  push(EventAt(0, key), 0);
  key.kind = K::KeyUp;
  push(EventAt(0, key), 30);
  InputEvent text;
  text.kind = K::Text;
  text.text = "é!";
  push(EventAt(0, text), 31);
  InputEvent focus;
  focus.kind = K::FocusIn;
  focus.held.set(32);
  focus.held.set(255);
  push(EventAt(0, focus), 100'000);
  InputEvent axis;
  axis.kind = K::JoyAxis;
  axis.index = 1;
  axis.value = -20'000;
  push(EventAt(0, axis), 1);
  InputEvent button;
  button.kind = K::JoyButton;
  button.index = 31;
  button.down = true;
  push(EventAt(0, button), 2);
  InputEvent click;
  click.kind = K::MouseDown;
  click.x = -77;
  click.y = 650;
  push(EventAt(0, click), 3);
  for (K plain : {K::FocusOut, K::JoyAttach, K::JoyDetach, K::Quit, K::Terminate}) {
    InputEvent e;
    e.kind = plain;
    push(EventAt(0, e), 4);
  }
  replay::Action sum;
  sum.kind = replay::Action::Kind::Checksum;
  sum.checksum = 0xfeedfacecafebeefull;
  push(sum, 25);
  replay::Action frame;
  frame.kind = replay::Action::Kind::Frame;
  push(frame, 0);
  replay::Action timer;
  timer.kind = replay::Action::Kind::Timer;
  timer.timer = 1;
  push(timer, 26);
  r.outcome.kind = replay::Outcome::Kind::ScoreMode;
  r.outcome.score = 17;
  r.outcome.frames = 1;
  r.outcome.finalChecksum = 42;
  r.outcome.message = "Your score: 17";
  return r;
}

TEST(ReplayFormat, WhatIsWrittenReadsBackTheSame) {
  const std::vector<std::uint8_t> bytes = replay::EncodeReplay(Sample());
  const replay::ReplayFile back = replay::DecodeReplay(bytes);
  EXPECT_EQ(replay::EncodeReplay(back), bytes);
  EXPECT_EQ(back.header.pilotName, "Zoë");
  EXPECT_EQ(back.header.input.axes[0], -32768);
  ASSERT_EQ(back.actions.size(), Sample().actions.size());
  EXPECT_EQ(back.actions[3].atMs, Sample().actions[3].atMs);
  EXPECT_TRUE(back.actions[3].event.held.test(255));
  EXPECT_EQ(back.actions[6].event.x, -77);
  EXPECT_EQ(back.outcome.message, "Your score: 17");
}

struct Refusal {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
  const char* says;
};

class ReplayRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ReplayRefusals, OneLineSaysWhy) {
  std::vector<std::uint8_t> bytes = replay::EncodeReplay(Sample());
  GetParam().spoil(bytes);
  try {
    replay::DecodeReplay(bytes);
    FAIL() << "read";
  } catch (const replay::ReplayError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayRefusals,
    ::testing::Values(Refusal{"Empty", [](auto& b) { b.clear(); }, "not a Rotorix replay"},
                      Refusal{"Foreign", [](auto& b) { b[0] = 'P'; }, "not a Rotorix replay"},
                      Refusal{"Newer", [](auto& b) { b[8] = 4; }, "newer game (replay format 4"},
                      Refusal{"VersionZero", [](auto& b) { b[8] = 0; }, "damaged"},
                      Refusal{"Cut", [](auto& b) { b.resize(b.size() / 2); }, "checksum does not match"},
                      Refusal{"FlippedByte", [](auto& b) { b[b.size() / 3] ^= 0x10; },
                              "checksum does not match"},
                      Refusal{"Appended", [](auto& b) { b.push_back(0); }, "checksum does not match"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayFormat, EveryCutAndEveryFlippedByteIsRefused) {
  const std::vector<std::uint8_t> good = replay::EncodeReplay(Sample());
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_THROW(replay::DecodeReplay(std::span(good).first(n)), replay::ReplayError) << n;
    // Without the file's checksum, the reader's own bounds still hold.
    try {
      replay::DecodeReplay(std::span(good).first(n), false);
    } catch (const replay::ReplayError&) {
    }
    std::vector<std::uint8_t> flipped = good;
    flipped[n] ^= 0x01;
    EXPECT_THROW(replay::DecodeReplay(flipped), replay::ReplayError) << n;
  }
}

TEST(ReplayFormat, ALengthBeyondTheFileIsRefusedBeforeAnythingIsAllocated) {
  std::vector<std::uint8_t> bytes(replay::kMagic.begin(), replay::kMagic.end());
  bytes.insert(bytes.end(), {1, 0});                                      // format 1
  bytes.insert(bytes.end(), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f});  // a game version of 2^49 bytes
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  EXPECT_THROW(replay::DecodeReplay(bytes, false), replay::ReplayError);
}

TEST(ReplayFormat, ANinetySecondMissionFitsIn64KiB) {
  // Every frame of 90 s at 40 a second, the whole state every few with the
  // craft, its velocity and the counters all changed, a key event every
  // frame besides: more than a player's fingers give.
  replay::ReplayFile r = Sample();
  r.actions.clear();
  r.header.stateFields.assign(15, "value");
  std::int64_t at = r.header.startMs;
  for (int frame = 0; frame < 3600; ++frame) {
    at += 25;
    InputEvent key;
    key.kind = frame % 2 ? K::KeyUp : K::KeyDown;
    key.tableVk = key.eventVk = 32;
    r.actions.push_back(EventAt(at, key));
    replay::Action a;
    a.atMs = at;
    if (frame % replay::kChecksumEvery == 0) {
      a.kind = replay::Action::Kind::State;
      a.state = static_cast<std::uint32_t>(frame / replay::kChecksumEvery);
      const double velocity = 24.9 * std::sin(frame);
      for (std::uint64_t v :
           {std::uint64_t(frame % 700), std::uint64_t(frame % 500), Bits(velocity), Bits(-velocity),
            Bits(5.0), Bits(2.0), std::uint64_t(frame * 7 % 720), std::uint64_t(frame * 3 % 480),
            std::uint64_t(100'000 - frame), std::uint64_t(frame / 9), std::uint64_t(90 - frame / 40),
            std::uint64_t(0), std::uint64_t(frame % 2), std::uint64_t(0), std::uint64_t(1)})
        r.states.push_back(v);
      r.actions.push_back(a);
    }
    a.kind = replay::Action::Kind::Frame;
    r.actions.push_back(a);
  }
  r.outcome.frames = 3600;
  EXPECT_LE(replay::EncodeReplay(r).size(), 64u * 1024u);
}

// ---- Limits the writer and the reader share ---------------------------------

replay::Action FrameAt(std::int64_t at) {
  replay::Action a;
  a.kind = replay::Action::Kind::Frame;
  a.atMs = at;
  return a;
}

struct Limit {
  const char* name;
  std::function<void(replay::ReplayFile&)> spoil;
  const char* says;
};

class ReplayLimits : public ::testing::TestWithParam<Limit> {};

// What the writer refuses the reader refuses too: damaged, in one line.
TEST_P(ReplayLimits, TheWriterAndTheReaderRefuseAlike) {
  replay::ReplayFile r = Sample();
  GetParam().spoil(r);
  const auto refusal = [](const std::function<void()>& step) -> std::string {
    try {
      step();
    } catch (const replay::ReplayError& e) {
      return e.what();
    }
    return "accepted";
  };
  const std::string written = refusal([&] { replay::EncodeReplay(r); });
  const std::vector<std::uint8_t> bytes = replay::EncodeReplay(r, false);
  const std::string read = refusal([&] { replay::DecodeReplay(bytes); });
  for (const std::string& said : {written, read}) {
    EXPECT_EQ(said.rfind("damaged (", 0), 0u) << said;
    EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayLimits,
    ::testing::Values(
        Limit{"NameOf33Letters", [](auto& r) { r.header.pilotName = std::string(33, 'a'); }, "pilot name"},
        Limit{"NameOf33WideLetters",
              [](auto& r) {
                r.header.pilotName.clear();
                for (int i = 0; i < 33; ++i) r.header.pilotName += "\xc3\xa9";
              },
              "pilot name"},
        Limit{"NameOf70000Letters", [](auto& r) { r.header.pilotName = std::string(70'000, 'a'); },
              "pilot name"},
        Limit{"NaNVelocity", [](auto& r) { r.header.velXBits = Bits(std::nan("")); }, "velocity"},
        Limit{"InfiniteVelocity", [](auto& r) { r.header.velYBits = Bits(-HUGE_VAL); }, "velocity"},
        Limit{"HugeVelocity", [](auto& r) { r.header.velXBits = Bits(1e300); }, "velocity"},
        Limit{"FasterThanFrictionAllows", [](auto& r) { r.header.velYBits = Bits(25.5); }, "velocity"},
        Limit{"AxisInTheHeader", [](auto& r) { r.header.input.axes[1] = 40'000; }, "joystick axis"},
        Limit{"AThirdAxis",
              [](auto& r) {
                for (auto& a : r.actions)
                  if (a.event.kind == K::JoyAxis) a.event.index = 2;
              },
              "joystick axis"},
        Limit{"AButtonBeyond31",
              [](auto& r) {
                for (auto& a : r.actions)
                  if (a.event.kind == K::JoyButton) a.event.index = 32;
              },
              "joystick button"},
        Limit{"KeyCode", [](auto& r) { r.actions[0].event.tableVk = 300; }, "key code"},
        Limit{"Difficulty", [](auto& r) { r.header.difficulty = 11; }, "difficulty"},
        Limit{"MapNumber", [](auto& r) { r.header.mapNumber = 5; }, "map number"},
        Limit{"TimerIndex", [](auto& r) { r.actions.back().timer = 2; }, "timer"},
        Limit{"TimeRunsBack", [](auto& r) { r.actions.back().atMs = r.header.startMs - 1; }, "time step"},
        Limit{"FramesThatDoNotAddUp", [](auto& r) { r.outcome.frames = 2; }, "frames"},
        Limit{"MoreFramesThanAMissionHas",
              [](auto& r) {
                for (std::uint32_t i = 0; i < replay::kMaxFrames; ++i)
                  r.actions.push_back(FrameAt(r.actions.back().atMs + 25));
                r.outcome.frames = replay::kMaxFrames + 1;
              },
              "frames"},
        Limit{"NegativeScore", [](auto& r) { r.outcome.score = -1; }, "score"},
        Limit{"MoreHitsThanFramesAllow", [](auto& r) { r.outcome.score = 2 * replay::kMaxFrames + 1; },
              "score"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayFormat, ANameOfThirtyTwoLettersOfAnyWidthReadsBack) {
  replay::ReplayFile r = Sample();
  for (const char* letter : {"a", "\xc3\xab", "\xe2\x82\xac", "\xf0\x9f\x9a\x81"}) {
    r.header.pilotName.clear();
    for (std::size_t i = 0; i < replay::kMaxPilotLetters; ++i) r.header.pilotName += letter;
    EXPECT_EQ(replay::DecodeReplay(replay::EncodeReplay(r)).header.pilotName, r.header.pilotName);
  }
}

TEST(ReplayFormat, AFileBeyondTheLimitIsRefusedInOneLineUnread) {
  testing::GameFolder folder;
  testing::WriteFile("big.rtxr", std::string(replay::kMaxReplayBytes + 1, 'R'));
  try {
    replay::ReadReplayFile("big.rtxr");
    FAIL() << "read";
  } catch (const replay::ReplayError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
}

// ---- What --verify prints ---------------------------------------------------

struct Escape {
  const char* name;
  std::string text;
  bool quoted;
  std::string shown;
};

class VerifyEscapes : public ::testing::TestWithParam<Escape> {};

TEST_P(VerifyEscapes, NamesCannotForgeALine) {
  EXPECT_EQ(program::Escaped(GetParam().text, GetParam().quoted), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Text, VerifyEscapes,
                         ::testing::Values(Escape{"Plain", "Zo\xc3\xab \xe2\x82\xac", true,
                                                  "Zo\xc3\xab \xe2\x82\xac"},
                                           Escape{"LineBreak", "Ace\nx.rtxr: ok", true, "Ace\\nx.rtxr: ok"},
                                           Escape{"TerminalEscape", "\x1b[2K\r", true, "\\x1b[2K\\x0d"},
                                           Escape{"Quotes", "say \"hi\" \\o/", true, "say \\\"hi\\\" \\\\o/"},
                                           Escape{"QuotesOutsideQuotes", "a\"b\\c", false, "a\"b\\c"},
                                           Escape{"C1Control",
                                                  "\xc2\x9b"
                                                  "2K",
                                                  true, "\\u009b2K"},
                                           Escape{"TextTurnedRound", "\xe2\x80\xaeko", true, "\\u202eko"},
                                           Escape{"NotUtf8", "\xff\xc0\xaf", true, "\\xff\\xc0\\xaf"},
                                           Escape{"CutSequence", "a\xe2\x82", true, "a\\xe2\\x82"},
                                           Escape{"Delete", "\x7f", false, "\\x7f"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyLine, OneLineThatSaysEachThingOnce) {
  replay::ReplayFile r = Sample();
  r.header.pilotName = "Ace\"\n/tmp/x.rtxr: map 1, level 1, \"Bob\", won, score 10, replayed 10: ok";
  program::ReplayResult ok;
  ok.score = r.outcome.score;
  const std::string line = program::VerifyLine("a\nb.rtxr", r, ok);
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  EXPECT_EQ(line.rfind("a\\nb.rtxr: map 2, score mode, \"Ace\\\"\\n/tmp/x.rtxr", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(", score 17, replayed 17: ok")) << line;
  r.outcome.kind = replay::Outcome::Kind::Abandoned;
  EXPECT_NE(program::VerifyLine("x", r, ok).find("score mode, abandoned"), std::string::npos);
  r.header.difficulty = 4;
  r.outcome.kind = replay::Outcome::Kind::LostTime;
  EXPECT_NE(program::VerifyLine("x", r, ok).find(": map 2, level 4, lost: time up, \"Ace"),
            std::string::npos);
}

// ---- A mission recorded and played back ------------------------------------

// The script's events, with the machine late to wake up: each wait ends a
// little after its deadline, and now and then a great deal after it.
class LateWakeUps final : public platform::EventSource {
 public:
  LateWakeUps(platform::VirtualClock& clock, platform::EventSource& inner) : clock_(clock), inner_(inner) {}
  std::optional<InputEvent> Next(std::int64_t deadlineMs) override {
    const bool waits = deadlineMs > clock_.NowMs();
    auto event = inner_.Next(deadlineMs);
    if (waits && !event) {
      ++waits_;
      clock_.Advance(waits_ % 97 == 0 ? 180 : waits_ % 7);
    }
    return event;
  }

 private:
  platform::VirtualClock& clock_;
  platform::EventSource& inner_;
  int waits_ = 0;
};

// Level 9 over map 3: steering, boost, the crosshair, the focus lost and
// back, a joystick's button, and fire until the 200 shots are gone.
constexpr const char* kMission = R"(wait 10
press Esc
text Ace
click 194 319
press Enter
press Down
press Down
press Down
press Down
press Down
press Down
press Down
press Down
press Enter
down Right
wait 700
down Up
press S
wait 300
up Right
press X
down Space
wait 1200
up Up
focus out
wait 400
focus in
down Left
wait 900
joy attach
joy button 1 down
wait 600
joy button 1 up
up Left
press R
wait 6000
up Space
wait 3500
)";

// Plays the script in the program with its missions recorded; returns the first mission's replay.
replay::ReplayFile Record(const std::string& script, bool late, settings::SettingsFile* settings = nullptr,
                          const std::function<void(program::Program&)>& prepare = {}) {
  const fs::path file = fs::current_path() / "recorded.rtxr";
  platform::VirtualClock clock(10 * 3'600'000 + 1234);
  platform::headless::ScriptEventSource events(clock, platform::headless::ParseScript(script));
  LateWakeUps lateEvents(clock, events);
  platform::Trace trace;
  program::ProgramSetup setup{clock, late ? static_cast<platform::EventSource&>(lateEvents) : events, trace,
                              nullptr, true};
  setup.settings = settings;
  std::unique_ptr<program::MissionRecording> recording;
  try {
    program::RunProgram(setup, [&](program::Program& program) {
      if (prepare) prepare(program);
      recording = std::make_unique<program::MissionRecording>(program, file.string(), false);
      program.App().SetPixelsWatched([] { return false; });
    });
  } catch (const platform::headless::ScriptEnded&) {
  }
  return replay::ReadReplayFile(file.string());
}

TEST(ReplayPlayback, AMissionWithLateWakeUpsPlaysBackToTheBit) {
  testing::GameFolder folder;
  for (bool late : {false, true}) {
    const replay::ReplayFile r = Record(kMission, late);
    EXPECT_EQ(r.header.mapNumber, 3);
    EXPECT_EQ(r.header.difficulty, 9);
    EXPECT_EQ(r.header.pilotName, "Ace");
    EXPECT_EQ(r.outcome.kind, replay::Outcome::Kind::LostAmmunition);
    EXPECT_EQ(r.outcome.message, "GAME OVER");
    EXPECT_GT(r.outcome.frames, 300u);
    const program::ReplayResult result = program::PlayBack(r, nullptr, {});
    EXPECT_FALSE(result.mismatchFrame) << "late " << late << ": frame " << *result.mismatchFrame;
    EXPECT_EQ(result.score, r.outcome.score);
  }
}

// Keys the player put elsewhere travel with the replay: verified on a game
// with the default keys, W still steers and F still fires.
TEST(ReplayPlayback, AMissionOnThePlayersOwnKeysPlaysBackOnThem) {
  testing::GameFolder folder;
  std::ofstream("keys.ini") << "[keys]\nup = W\nfire = F\n";
  settings::SettingsFile keys((fs::current_path() / "keys.ini").string(), [](const std::string&) {});
  std::string script = kMission;
  for (auto [from, to] :
       {std::pair{"down Up", "down W"}, {"up Up", "up W"}, {"down Space", "down F"}, {"up Space", "up F"}})
    script.replace(script.find(from), std::string(from).size(), to);
  replay::ReplayFile r = Record(script, false, &keys);
  EXPECT_EQ(r.header.playSettings, (std::vector<std::pair<std::string, std::string>>{
                                       {"keys.up", "87,0,0"}, {"keys.fire", "70,0,0"}}));
  EXPECT_EQ(r.outcome.kind, replay::Outcome::Kind::LostAmmunition);  // F fired all 200 shots
  EXPECT_FALSE(program::PlayBack(r, nullptr, {}).mismatchFrame);

  r.header.playSettings.pop_back();  // without its fire key the mission goes otherwise
  EXPECT_TRUE(program::PlayBack(r, nullptr, {}).mismatchFrame);
  r.header.playSettings = {{"keys.jump", "70,0,0"}};
  EXPECT_THROW(program::PlayBack(r, nullptr, {}), replay::ReplayError);
}

// A mission flown by a game controller: steered by its stick and D-pad,
// boosted and fired by its buttons. It is written in format 2 and plays back
// only with the steering it was flown with.
TEST(ReplayPlayback, AMissionFlownByAControllerPlaysBackWithItsSteering) {
  testing::GameFolder folder;
  std::string script = kMission;
  const std::string pad =
      "pad attach\npad axis leftx 32767\nwait 700\npad button dpup down\npad button x down\n"
      "pad button x up\npad button a down\nwait 1200\npad button dpup up\npad axis leftx -32768\n"
      "wait 900\npad axis leftx 0\nwait 6000\npad button a up\nwait 3500\n";
  script = script.substr(0, script.find("down Right")) + pad;
  replay::ReplayFile r = Record(script, false);
  EXPECT_TRUE(r.header.playSettings.empty());
  EXPECT_EQ(replay::EncodeReplay(r)[8], 3);  // it carries the state at its checkpoints
  const replay::ReplayFile back = replay::DecodeReplay(replay::EncodeReplay(r));
  EXPECT_EQ(back.actions.size(), r.actions.size());
  EXPECT_EQ(r.outcome.kind, replay::Outcome::Kind::LostAmmunition);  // A fired all 200 shots
  EXPECT_FALSE(program::PlayBack(back, nullptr, {}).mismatchFrame);

  r.header.playSettings = {{"pad.steer", "classic"}};  // the stick would not have steered
  EXPECT_TRUE(program::PlayBack(r, nullptr, {}).mismatchFrame);
  r.header.playSettings = {{"pad.fire", "rightshoulder"}};
  EXPECT_TRUE(program::PlayBack(r, nullptr, {}).mismatchFrame);
  r.header.playSettings = {{"pad.fire", "trigger"}};
  EXPECT_THROW(program::PlayBack(r, nullptr, {}), replay::ReplayError);
  // The stick went to its ends only: any dead zone plays it the same; a dead zone that is no number is
  // damage.
  r.header.playSettings = {{"pad.deadzone", "90"}};
  EXPECT_FALSE(program::PlayBack(r, nullptr, {}).mismatchFrame);
  r.header.playSettings = {{"pad.deadzone", "9x"}};
  EXPECT_THROW(program::PlayBack(r, nullptr, {}), replay::ReplayError);
  // A dead zone of the player's own is carried.
  std::ofstream("deadzone.ini") << "[controller]\ndeadzone = 40\n";
  settings::SettingsFile deadzone((fs::current_path() / "deadzone.ini").string(), [](const std::string&) {});
  EXPECT_EQ(Record(script, false, &deadzone).header.playSettings,
            (std::vector<std::pair<std::string, std::string>>{{"pad.deadzone", "40"}}));
}

// A replay is written in the oldest format that holds it: 1 without a
// controller, 2 with one, 3 once it holds the state at its checkpoints.
TEST(ReplayFormat, TheOldestFormatThatHoldsIt) {
  replay::ReplayFile r = Sample();
  EXPECT_EQ(replay::EncodeReplay(r)[8], 1);
  InputEvent pad;
  pad.kind = K::PadAttach;
  r.actions.insert(r.actions.begin(), EventAt(r.header.startMs, pad));
  EXPECT_EQ(replay::EncodeReplay(r)[8], 2);
  r.header.stateFields = {"ammo"};
  EXPECT_EQ(replay::EncodeReplay(r)[8], 3);
}

// With steer = classic a game controller plays by the joystick's rules to
// the bit: the stored controller mission, flown with a controller's names for
// the same buttons and stick, makes the same frames and the same end.
TEST(ReplayPlayback, AClassicControllerFliesAsThePlainJoystickDid) {
  testing::GameFolder folder;
  std::ifstream in(std::string(ROTORIX_SOURCE_DIR) + "/tests/replays/controller-map2.script");
  const std::string joystick((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(joystick.find("joy axis y"), std::string::npos);
  std::string pad = joystick;
  for (auto [from, to] : {std::pair{"joy attach", "pad attach"},
                          {"joy detach", "pad detach"},
                          {"joy button 1", "pad button a"},
                          {"joy axis x", "pad axis leftx"},
                          {"joy axis y", "pad axis lefty"}}) {
    for (std::size_t at = pad.find(from); at != std::string::npos; at = pad.find(from, at))
      pad.replace(at, std::string(from).size(), to);
  }
  ASSERT_EQ(pad.find("joy "), std::string::npos);
  std::ofstream("classic.ini") << "[controller]\nsteer = classic\n";
  settings::SettingsFile classic((fs::current_path() / "classic.ini").string(), [](const std::string&) {});

  const replay::ReplayFile asJoystick = Record(joystick, false);
  const replay::ReplayFile asPad = Record(pad, false, &classic);
  const auto checksums = [](const replay::ReplayFile& r) { return r.states; };
  EXPECT_EQ(asPad.header.playSettings,
            (std::vector<std::pair<std::string, std::string>>{{"pad.steer", "classic"}}));
  EXPECT_EQ(checksums(asPad), checksums(asJoystick));
  EXPECT_EQ(asPad.outcome.frames, asJoystick.outcome.frames);
  EXPECT_EQ(asPad.outcome.finalChecksum, asJoystick.outcome.finalChecksum);
  EXPECT_EQ(asPad.outcome.message, asJoystick.outcome.message);
  EXPECT_FALSE(program::PlayBack(asPad, nullptr, {}).mismatchFrame);
  // Steering on, the same stick takes the craft elsewhere.
  EXPECT_NE(checksums(Record(pad, false)), checksums(asJoystick));
}

// Where in the replay a change is made, and what it is.
struct Change {
  const char* name;
  std::function<void(replay::ReplayFile&)> make;
};

std::size_t NthFrame(const replay::ReplayFile& r, std::uint32_t n) {
  std::uint32_t frames = 0;
  for (std::size_t i = 0; i < r.actions.size(); ++i) {
    if (r.actions[i].kind == replay::Action::Kind::Frame && frames++ == n) return i;
  }
  return r.actions.size();
}

class ReplayChanges : public ::testing::TestWithParam<Change> {};

TEST_P(ReplayChanges, AreFoundAtTheFrameTheyChange) {
  testing::GameFolder folder;
  static const replay::ReplayFile recorded = Record(kMission, true);
  replay::ReplayFile r = recorded;
  GetParam().make(r);
  const program::ReplayResult result = program::PlayBack(r, nullptr, {});
  ASSERT_TRUE(result.mismatchFrame);
  EXPECT_GE(*result.mismatchFrame, 40u);
  EXPECT_LE(*result.mismatchFrame, 40u + replay::kChecksumEvery);
}

INSTANTIATE_TEST_SUITE_P(
    Replays, ReplayChanges,
    ::testing::Values(Change{"AFrameLater",
                             [](replay::ReplayFile& r) {
                               for (std::size_t i = NthFrame(r, 40); i < r.actions.size(); ++i)
                                 r.actions[i].atMs += 3;
                             }},
                      Change{"ATimerRunInPlaceOfAFrame",
                             [](replay::ReplayFile& r) {
                               auto& a = r.actions[NthFrame(r, 40)];
                               a.kind = replay::Action::Kind::Timer;
                               a.timer = 0;
                             }},
                      Change{"AKeyPressedThatWasNot",
                             [](replay::ReplayFile& r) {
                               const std::size_t at = NthFrame(r, 40);
                               InputEvent e;
                               e.kind = K::KeyDown;
                               e.tableVk = e.eventVk = 40;  // Down
                               r.actions.insert(r.actions.begin() + static_cast<std::ptrdiff_t>(at),
                                                EventAt(r.actions[at].atMs, e));
                             }},
                      Change{"AStateThatWasNot",
                             [](replay::ReplayFile& r) {
                               for (std::size_t i = NthFrame(r, 40); i < r.actions.size(); ++i) {
                                 if (r.actions[i].kind == replay::Action::Kind::State) {
                                   r.states[r.actions[i].state * r.header.stateFields.size()] ^= 1;
                                   break;
                                 }
                               }
                             }},
                      Change{"AChecksumThatWasNot",
                             [](replay::ReplayFile& r) {
                               // As a replay of the formats before the state was kept holds it.
                               for (std::size_t i = NthFrame(r, 40); i < r.actions.size(); ++i) {
                                 if (r.actions[i].kind == replay::Action::Kind::State) {
                                   r.actions[i].kind = replay::Action::Kind::Checksum;
                                   r.actions[i].checksum = 1;
                                   break;
                                 }
                               }
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every mission a player can fly plays back to the bit, the ones where the
// program did something outside the mission too.
struct Flight {
  const char* name;
  std::string script;
  std::function<void(program::Program&)> prepare;
  replay::Outcome::Kind outcome;
  int map;
};

class EveryMission : public ::testing::TestWithParam<Flight> {};

TEST_P(EveryMission, Verifies) {
  testing::GameFolder folder;
  const Flight& flight = GetParam();
  const replay::ReplayFile r = Record(flight.script, true, nullptr, flight.prepare);
  EXPECT_EQ(r.outcome.kind, flight.outcome);
  EXPECT_EQ(r.header.mapNumber, flight.map);
  const program::ReplayResult result = program::PlayBack(r, nullptr, {});
  EXPECT_FALSE(result.mismatchFrame) << program::VerifyLine("x.rtxr", r, result);
  EXPECT_EQ(result.score, r.outcome.score);
}

// The pilot screen's window closed: the mission flies with no map chosen.
const std::string kNoMap = R"(wait 10
press Esc
close
wait 500
press Enter
press Down
press Down
press Down
press Down
press Down
press Down
press Down
press Down
press Enter
down Space
down Right
wait 7000
up Space
wait 3500
)";

// Score mode to its end, where the table cannot take the score: the error
// box holds the frames back until Enter closes it.
const std::string kScoreNotKept = std::string(kMission).substr(0, std::string(kMission).find("press Down")) +
                                  R"(press Down
press Down
press Down
press Down
press Down
press Down
press Down
press Down
press Down
press Enter
down Space
wait 92000
up Space
wait 1500
press Enter
wait 3500
)";

INSTANTIATE_TEST_SUITE_P(
    Replays, EveryMission,
    ::testing::Values(Flight{"Plain", kMission, {}, replay::Outcome::Kind::LostAmmunition, 3},
                      Flight{"WithoutAMap", kNoMap, {}, replay::Outcome::Kind::LostAmmunition, 0},
                      Flight{"WhenTheScoreCannotBeKept", kScoreNotKept,
                             [](program::Program& program) {
                               program.Forms().Form1->EnterScore = [](std::int32_t, const std::string&) {
                                 throw scores::ScoreFileError("File access denied");
                               };
                             },
                             replay::Outcome::Kind::ScoreMode, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The error box of a score the table could not take is part of the mission:
// the replay keeps its message, and without it the playback goes otherwise.
TEST(ReplayPlayback, AScoreTheTableCouldNotTakeKeepsItsErrorBox) {
  testing::GameFolder folder;
  replay::ReplayFile r = Record(kScoreNotKept, false, nullptr, [](program::Program& program) {
    program.Forms().Form1->EnterScore = [](std::int32_t, const std::string&) {
      throw scores::ScoreFileError("File access denied");
    };
  });
  EXPECT_EQ(r.outcome.scoreWriteError, "File access denied");
  EXPECT_EQ(replay::DecodeReplay(replay::EncodeReplay(r)).outcome.scoreWriteError, "File access denied");
  EXPECT_FALSE(program::PlayBack(r, nullptr, {}).mismatchFrame);
  r.outcome.scoreWriteError.clear();
  EXPECT_TRUE(program::PlayBack(r, nullptr, {}).mismatchFrame);
}

// A playback that differs names where: the frame, the first value and both readings.
TEST(ReplayPlayback, AMismatchSaysWhatDiffered) {
  testing::GameFolder folder;
  replay::ReplayFile r = Record(kMission, false);
  const std::size_t at = NthFrame(r, 40) - 1;
  ASSERT_EQ(r.actions[at].kind, replay::Action::Kind::State);
  const std::size_t ammo = r.actions[at].state * r.header.stateFields.size() + 8;
  ASSERT_EQ(r.header.stateFields[8], "ammo");
  const std::uint64_t was = r.states[ammo];
  r.states[ammo] += 3;
  program::ReplayResult result = program::PlayBack(r, nullptr, {});
  const std::string expected =
      "MISMATCH at frame 40: ammo recorded " + std::to_string(was + 3) + ", replayed " + std::to_string(was);
  EXPECT_TRUE(program::VerifyLine("x.rtxr", r, result).ends_with(expected))
      << program::VerifyLine("x.rtxr", r, result);
  // Made by another version of the game: the line says so.
  r.header.gameVersion = "rotorix 0.9";
  result = program::PlayBack(r, nullptr, {});
  EXPECT_NE(program::VerifyLine("x.rtxr", r, result).find("(recorded by \"rotorix 0.9\", this is"),
            std::string::npos);
  // A frame where the recording had another action names both.
  r = Record(kMission, false);
  for (std::size_t i = NthFrame(r, 40); i < r.actions.size(); ++i) r.actions[i].atMs += 3;
  result = program::PlayBack(r, nullptr, {});
  EXPECT_NE(result.mismatch.find(" ran at "), std::string::npos) << result.mismatch;
}

TEST(ReplayPlayback, AClaimedScoreThatWasNotIsAMismatchAtTheEnd) {
  testing::GameFolder folder;
  replay::ReplayFile r = Record(kMission, false);
  r.outcome.score += 1;
  const program::ReplayResult result = program::PlayBack(r, nullptr, {});
  ASSERT_TRUE(result.mismatchFrame);
  EXPECT_EQ(*result.mismatchFrame, r.outcome.frames);
  EXPECT_NE(program::VerifyLine("x.rtxr", r, result).find("MISMATCH at frame"), std::string::npos);
}

TEST(ReplayPlayback, AMapThatIsNotTheOneFlownIsRefused) {
  testing::GameFolder folder;
  const replay::ReplayFile r = Record(kMission, false);
  fs::remove("maps/3.bmp");
  fs::copy_file("maps/1.bmp", "maps/3.bmp");
  EXPECT_THROW(program::PlayBack(r, nullptr, {}), replay::ReplayError);
}

// ---- Played your way ---------------------------------------------------------

// The settings a mission is played with, from a file of this text.
std::unique_ptr<settings::SettingsFile> SettingsOf(const std::string& name, const std::string& text) {
  std::ofstream(name) << text;
  return std::make_unique<settings::SettingsFile>((fs::current_path() / name).string(),
                                                  [](const std::string&) {});
}

// A slower mission carries its pace and plays back only at it: verified, it says it was assisted; a
// header that claims another pace, or none, does not verify; a pace the game does not offer is refused.
TEST(ReplayPlayback, ASlowerMissionPlaysBackOnlyAtItsOwnPace) {
  testing::GameFolder folder;
  for (const char* percent : {"90", "75", "50"}) {
    SCOPED_TRACE(percent);
    const auto slow = SettingsOf(std::string("slow") + percent + ".ini",
                                 std::string("[access]\nspeed = ") + percent + "\n");
    // Fire held on at the end, so the mission ends at any pace with its ammunition spent.
    replay::ReplayFile r =
        Record(kMission + std::string("down Space\nwait 12000\nup Space\n"), false, slow.get());
    EXPECT_EQ(r.header.playSettings,
              (std::vector<std::pair<std::string, std::string>>{{"access.speed", percent}}));
    const program::ReplayResult result = program::PlayBack(r, nullptr, {});
    EXPECT_FALSE(result.mismatchFrame);
    EXPECT_NE(
        program::VerifyLine("x.rtxr", r, result).find(std::string(", assisted: ") + percent + "% speed: ok"),
        std::string::npos)
        << program::VerifyLine("x.rtxr", r, result);
    for (const char* claimed : {"50", "75", "90"}) {
      if (std::string(claimed) == percent) continue;
      r.header.playSettings = {{"access.speed", claimed}};
      EXPECT_TRUE(program::PlayBack(r, nullptr, {}).mismatchFrame) << "claims " << claimed;
    }
    r.header.playSettings.clear();
    EXPECT_TRUE(program::PlayBack(r, nullptr, {}).mismatchFrame) << "claims full pace";
    r.header.playSettings = {{"access.speed", "60"}};
    EXPECT_THROW(program::PlayBack(r, nullptr, {}), replay::ReplayError);
  }
  // At full pace nothing is written, and nothing said.
  const replay::ReplayFile full = Record(kMission, false);
  EXPECT_TRUE(full.header.playSettings.empty());
  EXPECT_EQ(program::VerifyLine("x.rtxr", full, program::PlayBack(full, nullptr, {})).find("assisted"),
            std::string::npos);
}

// Fire by a press travels with the replay as the keys do.
TEST(ReplayPlayback, AMissionFiredByPressesPlaysBackOnlySo) {
  testing::GameFolder folder;
  const auto toggle = SettingsOf("toggle.ini", "[access]\nfire = toggle\n");
  // A short press of Space: held, it would fire two frames; toggled, until a joystick's press stops it.
  std::string script = kMission;
  script.replace(script.find("down Space\n"), 11, "down Space\nwait 50\nup Space\n");
  script.erase(script.find("up Space\n", script.find("wait 6000")), 9);
  script += "down Z\nwait 100\nup Z\nwait 10000\n";  // on again until the ammunition is spent
  replay::ReplayFile r = Record(script, false, toggle.get());
  EXPECT_EQ(r.header.playSettings,
            (std::vector<std::pair<std::string, std::string>>{{"access.fire", "toggle"}}));
  EXPECT_FALSE(program::PlayBack(r, nullptr, {}).mismatchFrame);
  r.header.playSettings.clear();
  EXPECT_TRUE(program::PlayBack(r, nullptr, {}).mismatchFrame);
}

// A paused mission is recorded with its pause as the keys that made it, and plays back to the bit; left
// while paused, it ends abandoned and plays back so too.
TEST(ReplayPlayback, APausedMissionPlaysBackWithItsPause) {
  testing::GameFolder folder;
  std::string paused = kMission;
  paused.insert(paused.find("wait 900"), "press P\nwait 4321\npress Pause\n");
  const replay::ReplayFile r = Record(paused, false);
  EXPECT_EQ(r.outcome.kind, replay::Outcome::Kind::LostAmmunition);
  EXPECT_FALSE(program::PlayBack(r, nullptr, {}).mismatchFrame);

  std::string left = kMission;
  left.insert(left.find("wait 900"), "press P\nwait 500\npress Esc\n");
  const replay::ReplayFile gone = Record(left, false);
  EXPECT_EQ(gone.outcome.kind, replay::Outcome::Kind::Abandoned);
  EXPECT_FALSE(program::PlayBack(gone, nullptr, {}).mismatchFrame);
}

// ---- Replays beside the score table ----------------------------------------

TEST(ReplayKeeping, TheNewestAndThoseOfTheTablesRowsAreKept) {
  testing::GameFolder folder;
  const std::string dir = program::ReplayFolder();
  EXPECT_EQ(fs::path(dir).filename(), "replays");
  fs::create_directories(dir);
  // The table's rows: 41 by "Ace" and 7 by "Zoë".
  testing::WriteFile("score.dat", "41\r\nAce\r\n7\r\nZo\xeb\r\n0\r\nnone\r\n0\r\nnone\r\n0\r\nnone\r\n");
  replay::ReplayFile r = Sample();
  r.header.playSettings.clear();
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    r.header.pilotName = i == 1 ? "Ace" : i == 3 ? "Zoë" : "Bob";
    r.outcome.score = i == 1 ? 41 : i == 3 ? 7 : 41;
    const std::string name = program::ReplayFileName(r, 1'700'000'000 + i * 60);
    names.push_back(name);
    replay::WriteReplayFile(dir + "/" + name, r);
  }
  testing::WriteFile(dir + "/notes.txt", "mine");
  program::PruneReplays(dir);
  for (int i = 0; i < 60; ++i) {
    const bool kept = i >= 10 || i == 1 || i == 3;
    EXPECT_EQ(fs::exists(dir + "/" + names[static_cast<std::size_t>(i)]), kept)
        << names[static_cast<std::size_t>(i)];
  }
  EXPECT_TRUE(fs::exists(dir + "/notes.txt"));
}

// A table's row keeps exactly one replay, its newest; old ones are read
// only so many at a time, the rest wait for the next tidying.
TEST(ReplayKeeping, OneReplayForEachRowAndBoundedWork) {
  testing::GameFolder folder;
  const std::string dir = program::ReplayFolder();
  fs::create_directories(dir);
  testing::WriteFile("score.dat", "41\r\nAce\r\n0\r\nnone\r\n0\r\nnone\r\n0\r\nnone\r\n0\r\nnone\r\n");
  replay::ReplayFile r = Sample();
  r.header.playSettings.clear();
  r.header.pilotName = "Ace";
  r.outcome.score = 41;
  const std::size_t old = 2 * program::kPruneReads - 1;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < old + program::kReplaysKept; ++i)
    names.push_back(program::KeepReplay(dir, r, 1'700'000'000 + static_cast<std::int64_t>(i)));
  const auto count = [&dir] {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  };
  program::PruneReplays(dir);
  EXPECT_EQ(count(), program::kReplaysKept + 1 + (old - program::kPruneReads));
  program::PruneReplays(dir);
  EXPECT_EQ(count(), program::kReplaysKept + 1);
  EXPECT_TRUE(fs::exists(dir + "/" + names[old - 1]));  // the newest of the old ones
}

TEST(ReplayKeeping, TwoGamesEndingInOneSecondBothKeepTheirs) {
  testing::GameFolder folder;
  const std::string dir = program::KeptReplaysFolder();
  replay::ReplayFile r = Sample();
  r.header.playSettings.clear();
  const std::string first = program::KeepReplay(dir, r, 0);
  r.outcome.message = "the second";
  const std::string second = program::KeepReplay(dir, r, 0);
  EXPECT_EQ(first, "1970-01-01_00-00-00_map2_score-mode_score17.rtxr");  // UTC, whatever the time zone
  EXPECT_EQ(second, "1970-01-01_00-00-00_map2_score-mode_score17_2.rtxr");
  EXPECT_EQ(replay::ReadReplayFile(dir + "/" + second).outcome.message, "the second");
  EXPECT_EQ(replay::ReadReplayFile(dir + "/" + first).outcome.message, "Your score: 17");
  // Nothing half-written is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// A replay is written only to a regular file or a new name; replays are
// kept only beside a table that is a regular file.
TEST(ReplayKeeping, NothingButARegularFileIsWritten) {
  testing::GameFolder folder;
  fs::create_directory("folder");
  fs::create_symlink("/dev/null", "null-link");
  testing::WriteFile("mine.rtxr", "old");
  const std::vector<std::pair<std::string, const char*>> refused = {
      {"folder", "a folder"}, {"/dev/null", "a device or a pipe"}, {"null-link", "a device or a pipe"}};
  for (const auto& [path, says] : refused) {
    const std::optional<std::string> why = replay::CannotWriteTo(path);
    ASSERT_TRUE(why) << path;
    EXPECT_NE(why->find(says), std::string::npos) << *why;
    EXPECT_THROW(replay::WriteReplayFile(path, Sample()), replay::ReplayError);
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_directory("folder"));
  for (const char* path : {"mine.rtxr", "new.rtxr"}) {
    EXPECT_FALSE(replay::CannotWriteTo(path)) << path;
    replay::WriteReplayFile(path, Sample());
    EXPECT_EQ(replay::ReadReplayFile(path).outcome.score, 17);
  }
  fs::remove("score.dat");
  fs::create_symlink("/dev/null", "score.dat");
  try {
    program::KeptReplaysFolder();
    FAIL() << "a folder beside a device";
  } catch (const replay::ReplayError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists("/dev/replays"));
}

TEST(ReplayKeeping, TheFileNameSaysWhenWhereHowHardAndTheScore) {
  replay::ReplayFile r = Sample();
  r.outcome.score = 17;
  const std::string name = program::ReplayFileName(r, 0);
  EXPECT_NE(name.find("_map2_score-mode_score17.rtxr"), std::string::npos) << name;
  r.header.difficulty = 3;
  EXPECT_NE(program::ReplayFileName(r, 0).find("_map2_level3_score17.rtxr"), std::string::npos);
}

TEST(ReplayKeeping, PlayingBackEntersNoScore) {
  testing::GameFolder folder;
  const replay::ReplayFile r = Record(kMission, false);
  // A table every result enters.
  const std::string table = "-1\r\na\r\n-1\r\nb\r\n-1\r\nc\r\n-1\r\nd\r\n-1\r\ne\r\n";
  testing::WriteFile("score.dat", table);
  replay::ReplayFile scored = r;
  scored.header.difficulty = 10;  // plays differently: the point is only that nothing is written
  program::PlayBack(scored, nullptr, {});
  EXPECT_EQ(testing::ReadFile("score.dat"), table);
  EXPECT_FALSE(fs::exists(program::ReplayFolder()));
}

// ---- Watching --------------------------------------------------------------

InputEvent KeyDown(int vk) {
  InputEvent e;
  e.kind = K::KeyDown;
  e.eventVk = vk;
  return e;
}

class Keys final : public platform::EventSource {
 public:
  explicit Keys(platform::VirtualClock& clock) : clock_(clock) {}
  std::vector<std::pair<std::int64_t, int>> presses;  // at, eventVk
  std::optional<InputEvent> Next(std::int64_t deadlineMs) override {
    for (auto& [at, vk] : presses) {
      if (vk && at <= deadlineMs) {
        clock_.AdvanceTo(at);
        const InputEvent e = KeyDown(vk);
        vk = 0;
        return e;
      }
    }
    clock_.AdvanceTo(deadlineMs);
    return std::nullopt;
  }

 private:
  platform::VirtualClock& clock_;
};

TEST(ReplayViewer, SpeedPauseAndEnd) {
  platform::VirtualClock real;
  Keys keys(real);
  replay::Viewer viewer(real, keys);
  // Plain: a second of the mission takes a second.
  ASSERT_TRUE(viewer.Pace(0, 1000));
  EXPECT_EQ(real.NowMs(), 1000);
  // Faster: + (main keys) and + (keypad) give four times, - takes it to twice.
  keys.presses = {{1000, 187}, {1000, 107}, {1000, 189}};
  ASSERT_TRUE(viewer.Pace(1000, 3000));
  EXPECT_EQ(viewer.Speed(), 2.0);
  EXPECT_EQ(real.NowMs(), 2000);
  // Never beyond sixteen times or below a quarter.
  for (int i = 0; i < 8; ++i) viewer.Handle(KeyDown(187));
  EXPECT_EQ(viewer.Speed(), replay::Viewer::kFastest);
  for (int i = 0; i < 12; ++i) viewer.Handle(KeyDown(109));
  EXPECT_EQ(viewer.Speed(), replay::Viewer::kSlowest);
  // Space pauses until Space again; Esc ends.
  keys.presses = {{2000, 32}, {7000, 32}};
  ASSERT_TRUE(viewer.Pace(0, 250));
  EXPECT_EQ(real.NowMs(), 8000);
  keys.presses = {{8100, 27}};
  EXPECT_FALSE(viewer.Pace(0, 1000));
}

TEST(ReplayViewer, TheEndMessageKeepsItsRealTimeAtAnySpeed) {
  platform::VirtualClock real;
  Keys keys(real);
  replay::Viewer viewer(real, keys);
  for (int i = 0; i < 4; ++i) viewer.Handle(KeyDown(187));
  viewer.SetEndMessageFrom(10000);
  ASSERT_TRUE(viewer.Pace(0, 8000));
  ASSERT_TRUE(viewer.Pace(8000, 10000));
  EXPECT_EQ(real.NowMs(), 625);  // 10 s at sixteen times
  ASSERT_TRUE(viewer.Pace(10000, 13000));
  EXPECT_EQ(real.NowMs(), 3625);
  EXPECT_EQ(viewer.Speed(), replay::Viewer::kFastest);  // what the label says the player chose
}

TEST(ReplayLabel, SaysReplayTheSpeedPausedAndTheMissionsTime) {
  EXPECT_EQ(replay::ReplayLabel(1, false, 0), "REPLAY  1x  0:00.0");
  EXPECT_EQ(replay::ReplayLabel(16, true, 65'234), "REPLAY  16x  PAUSED  1:05.2");
  EXPECT_EQ(replay::ReplayLabel(0.25, false, 599'999), "REPLAY  1/4x  9:59.9");
  EXPECT_EQ(replay::ReplayLabel(0.5, false, 90'000), "REPLAY  1/2x  1:30.0");
}

// A window that counts the pictures it is given and keeps the last.
class CountingWindow final : public platform::Presenter {
 public:
  void Present(SDL_Surface* frame565) override {
    ++shown;
    last = platform::SurfacePtr(SDL_ConvertSurface(frame565, frame565->format, 0));
  }
  int shown = 0;
  platform::SurfacePtr last;
};

std::uint16_t Pixel(SDL_Surface* s, int x, int y) {
  return static_cast<const std::uint16_t*>(s->pixels)[y * s->pitch / 2 + x];
}

TEST(ReplayLabel, DrawnOverACopyAndAtSixteenTimesOnlyWhatTheScreenCanShow) {
  testing::StartSdlHeadless();
  platform::VirtualClock real;
  Keys keys(real);
  replay::Viewer viewer(real, keys);
  CountingWindow window;
  replay::LabelledView view(window, real, viewer, 1000);
  viewer.SetView(&view);
  platform::SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 16, SDL_PIXELFORMAT_RGB565));
  SDL_FillRect(frame.get(), nullptr, 0x1234);

  // A 90-second mission of 25-ms frames: each frame is drawn and presented only when watched.
  const auto play = [&](std::int64_t from, std::int64_t to) {
    int drawn = 0;
    for (std::int64_t t = from; t < to; t += 25) {
      if (!viewer.Pace(t, t + 25)) break;
      if (!view.Watching()) continue;
      ++drawn;
      view.Present(frame.get());
    }
    return drawn;
  };
  EXPECT_EQ(play(1000, 2000), 40);  // at its own pace every frame shows
  EXPECT_EQ(window.shown, 40);
  for (int i = 0; i < 4; ++i) viewer.Handle(KeyDown(187));
  const std::int64_t before = real.NowMs();
  const int drawn = play(2000, 92000);
  EXPECT_NEAR(real.NowMs() - before, 90000 / 16, 2);  // it keeps sixteen times
  EXPECT_LE(drawn, 90000 / 16 / replay::LabelledView::kShownEveryMs + 1);
  EXPECT_GE(drawn, 90000 / 16 / 32);  // and still shows a picture at least every other screen refresh
  EXPECT_EQ(window.shown, 40 + drawn);

  // The label is in the top right-hand corner of what the window got, never in the mission's picture.
  EXPECT_EQ(Pixel(frame.get(), 790, 10), 0x1234);
  EXPECT_NE(Pixel(window.last.get(), 790, 10), 0x1234);
  EXPECT_EQ(Pixel(window.last.get(), 400, 300), 0x1234);
  // A pause shows at once, with the picture standing still.
  keys.presses = {{real.NowMs() + 10, 32}, {real.NowMs() + 500, 27}};
  EXPECT_FALSE(viewer.Pace(92000, 93000));
  EXPECT_EQ(window.shown, 40 + drawn + 1);
}

TEST(ReplayViewer, AGameControllerWorksItToo) {
  platform::VirtualClock real;
  Keys keys(real);
  replay::Viewer viewer(real, keys);
  const auto button = [](settings::PadButton b) {
    InputEvent e;
    e.kind = K::JoyButton;
    e.index = static_cast<int>(b);
    e.down = true;
    return e;
  };
  // A plain joystick's second button is not a controller's B.
  InputEvent attach;
  attach.kind = K::JoyAttach;
  viewer.Handle(attach);
  EXPECT_TRUE(viewer.Handle(button(settings::PadButton::B)));
  attach.kind = K::PadAttach;
  viewer.Handle(attach);
  viewer.Handle(button(settings::PadButton::DpadUp));
  EXPECT_EQ(viewer.Speed(), 2.0);
  viewer.Handle(button(settings::PadButton::DpadLeft));
  viewer.Handle(button(settings::PadButton::DpadDown));
  EXPECT_EQ(viewer.Speed(), 0.5);
  viewer.Handle(button(settings::PadButton::Start));
  EXPECT_TRUE(viewer.Paused());
  viewer.Handle(button(settings::PadButton::A));
  EXPECT_FALSE(viewer.Paused());
  EXPECT_FALSE(viewer.Handle(button(settings::PadButton::B)));
}

}  // namespace
}  // namespace rotorix
