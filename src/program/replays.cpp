#include "program/replays.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "os/files.h"
#include "os/process.h"
#include "platform/toolkit/error.h"
#include "program/command_line.h"
#include "program/program.h"
#include "scores/score_file.h"
#include "screens/pilot.h"
#include "settings/key_names.h"
#include "settings/settings.h"

namespace rotorix::program {

namespace replay = platform::replay;

namespace {

constexpr const char* kReplayExtension = ".rtxr";

std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double FromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The keys in force decide what a key press does in a mission, so a replay
// played on other keys than the game's own carries them, one setting an
// action ("keys.fire" = "70,0,0", key-table codes): it then plays back the
// same on a machine whose player kept the defaults. A controller's steering
// and its fire and boost buttons are carried the same way ("pad.steer" =
// "classic", "pad.fire" = "rightshoulder"). Defaults are not written, so a
// replay on them reads as one from before keys could change.
constexpr std::array<const char*, settings::kActionCount> kActionNames = {
    "up", "down", "left", "right", "fire", "boost", "crosshair_on", "crosshair_off"};
constexpr const char* kKeysPrefix = "keys.";
constexpr const char* kPadSteer = "pad.steer";
constexpr const char* kPadFire = "pad.fire";
constexpr const char* kPadBoost = "pad.boost";
// A mission flown slower than the game's own pace, or with fire switched by a press, says so the same way
// ("access.speed" = "50", "access.fire" = "toggle"): the replay then plays back at that pace, and a
// header that claims another pace than the one flown does not verify.
constexpr const char* kAccessSpeed = "access.speed";
constexpr const char* kAccessFire = "access.fire";

struct PlaySettings {
  settings::KeyBindings keys = settings::kDefaultKeys;
  settings::PadBindings pad;
  int speed = 100;
  bool toggleFire = false;
};

std::vector<std::pair<std::string, std::string>> PlaySettingsOf(const settings::KeyBindings& keys,
                                                                const settings::PadBindings& pad, int speed,
                                                                bool toggleFire) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t a = 0; a < settings::kActionCount; ++a) {
    if (keys[a] == settings::kDefaultKeys[a]) continue;
    const settings::KeyCodes& codes = keys[a];
    out.emplace_back(std::string(kKeysPrefix) + kActionNames[a], std::to_string(codes[0]) + "," +
                                                                   std::to_string(codes[1]) + "," +
                                                                   std::to_string(codes[2]));
  }
  const settings::PadBindings defaults;
  if (pad.steer != defaults.steer) out.emplace_back(kPadSteer, "classic");
  if (pad.fire != defaults.fire) out.emplace_back(kPadFire, settings::PadButtonName(pad.fire));
  if (pad.boost != defaults.boost) out.emplace_back(kPadBoost, settings::PadButtonName(pad.boost));
  if (speed != 100) out.emplace_back(kAccessSpeed, std::to_string(speed));
  if (toggleFire) out.emplace_back(kAccessFire, "toggle");
  return out;
}

settings::KeyCodes CodesOf(const std::string& name, const std::string& text) {
  unsigned a = 0, b = 0, c = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%3u,%3u,%3u%c", &a, &b, &c, &tail) != 3 || a > 255 || b > 255 || c > 255)
    throw replay::ReplayError("damaged (setting " + name + " is not three key codes)");
  return {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)};
}

settings::PadButton ButtonOf(const std::string& name, const std::string& text) {
  const std::optional<settings::PadButton> button = settings::PadButtonFromName(text);
  if (!button) throw replay::ReplayError("damaged (setting " + name + " is not a controller button)");
  return *button;
}

PlaySettings PlaySettingsIn(const std::vector<std::pair<std::string, std::string>>& playSettings) {
  PlaySettings out;
  for (const auto& [name, value] : playSettings) {
    if (name == kAccessSpeed) {
      if (value != "90" && value != "75" && value != "50")
        throw replay::ReplayError("damaged (setting " + name + " is not 90, 75 or 50)");
      out.speed = std::stoi(value);
      continue;
    }
    if (name == kAccessFire) {
      if (value != "toggle") throw replay::ReplayError("damaged (setting " + name + " is not toggle)");
      out.toggleFire = true;
      continue;
    }
    if (name == kPadSteer) {
      if (value != "classic") throw replay::ReplayError("damaged (setting " + name + " is not classic)");
      out.pad.steer = settings::Steering::Classic;
      continue;
    }
    if (name == kPadFire || name == kPadBoost) {
      (name == kPadFire ? out.pad.fire : out.pad.boost) = ButtonOf(name, value);
      continue;
    }
    const auto known = std::find_if(kActionNames.begin(), kActionNames.end(),
                                    [&name](const char* action) { return name == kKeysPrefix + std::string(action); });
    if (known == kActionNames.end())
      throw replay::ReplayError("played with a setting this game does not know (" + name + ")");
    out.keys[static_cast<std::size_t>(known - kActionNames.begin())] = CodesOf(name, value);
  }
  return out;
}

std::int32_t Score(const game::MissionState& m, int entry) {
  if (m.ScoreMode == 1) return m.Enemies;
  return game::kDifficultyTable[static_cast<std::size_t>(entry - 1)].enemies - m.Enemies;
}

replay::Outcome OutcomeOf(const game::MissionState& m, int entry) {
  replay::Outcome o;
  o.score = Score(m, entry);
  o.message = m.MessageText;
  using K = replay::Outcome::Kind;
  if (!m.MissionOver) {
    o.kind = K::Abandoned;
  } else if (m.ScoreMode == 1) {
    o.kind = K::ScoreMode;
  } else if (m.MessageText == "YOU WIN") {
    o.kind = K::Won;
  } else {
    o.kind = m.Ammo <= 0 ? K::LostAmmunition : K::LostTime;
  }
  return o;
}

std::string MapFile(int mapNumber) {
  return mapNumber >= 1 && mapNumber <= 4 ? assets::kMapFiles[static_cast<std::size_t>(mapNumber - 1)] : "";
}

}  // namespace

// ---- Recording -------------------------------------------------------------

MissionRecording::MissionRecording(Program& program, std::optional<std::string> alsoTo, bool keepBeside)
    : program_(program),
      alsoTo_(std::move(alsoTo)),
      keepBeside_(keepBeside),
      recorder_([&program] { return game::StateChecksum(program.Forms().Form1->Mission()); }) {
  game::TForm1& form1 = *program_.Forms().Form1;
  program_.App().SetObserver(&recorder_);
  form1.OnMissionStarting = [this](int entry) { Started(entry); };
  form1.OnMissionOver = [this] { Over(); };
}

void MissionRecording::Finish() {
  program_.App().SetObserver(nullptr);
  if (recorder_.Recording()) Over();
}

void MissionRecording::Started(int entry) {
  platform::Application& app = program_.App();
  game::TForm1& form1 = *program_.Forms().Form1;
  const game::MissionState& m = form1.Mission();
  replay::ReplayHeader h;
  h.gameVersion = VersionLine();
  h.mapNumber = static_cast<std::uint8_t>(m.MapNumber);
  h.mapFile = MapFile(m.MapNumber);
  h.mapPixelHash = form1.DXImageList1.ImageByIndex(1).PictureHash();
  h.difficulty = static_cast<std::uint8_t>(entry);
  entry_ = entry;
  h.pilotName = m.PlayerName;
  h.playSettings = PlaySettingsOf(form1.Keys(), app.PadBindings(), form1.Speed(), form1.ToggleFire());
  platform::Clock& clock = app.GetClock();
  h.dayOffsetMs = clock.DayAt(0);
  h.startMs = clock.NowMs();
  h.seed = clock.DayAt(h.startMs);
  h.velXBits = Bits(m.VelX);
  h.velYBits = Bits(m.VelY);
  h.boost = m.Boost;
  const auto keys = app.KeyTable();
  for (std::size_t vk = 0; vk < keys.size(); ++vk) h.input.keys.set(vk, keys[vk]);
  const platform::JoystickState& joy = app.Joystick();
  h.input.joystickAttached = joy.attached;
  h.input.pad = joy.pad;
  h.input.axes = {joy.axes[0], joy.axes[1]};
  for (std::size_t b = 0; b < joy.buttons.size(); ++b) h.input.buttons |= std::uint32_t{joy.buttons[b]} << b;
  h.input.active = app.Active();
  recorder_.Start(std::move(h), {&form1.Timer1, &form1.Timer2, &form1.Timer3, &form1.Timer4, &form1.Timer5,
                                 &form1.DXTimer1});
}

void MissionRecording::Over() {
  if (auto done = recorder_.Stop(OutcomeOf(program_.Forms().Form1->Mission(), entry_))) Keep(*done);
}

void MissionRecording::Keep(const replay::ReplayFile& replay) {
  // A replay that cannot be kept costs the player nothing else: one line says why.
  const auto report = [](const std::string& why) { std::fprintf(stderr, "Kordavan: replay not kept: %s\n", why.c_str()); };
  if (alsoTo_) {
    try {
      replay::WriteReplayFile(*alsoTo_, replay);
    } catch (const std::exception& e) {
      report(e.what());
    }
    alsoTo_.reset();
  }
  if (!keepBeside_) return;
  try {
    const std::string folder = ReplayFolder();
    if (const os::Error err = os::MakeFolder(folder, 0755); err != 0 && err != EEXIST)
      throw replay::ReplayError(folder + ": mkdir: " + os::ErrorText(err));
    replay::WriteReplayFile(folder + "/" + ReplayFileName(replay, std::time(nullptr)), replay);
    PruneReplays(folder);
  } catch (const std::exception& e) {
    report(e.what());
  }
}

std::string ReplayFolder() {
  const std::string table = os::RealPath(scores::kScoreFileName).value_or(scores::kScoreFileName);
  const std::size_t slash = table.find_last_of(os::kFolderSeparators);
  return (slash == std::string::npos ? std::string(".") : table.substr(0, slash)) + "/replays";
}

std::string ReplayFileName(const replay::ReplayFile& replay, std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  const std::tm local = os::LocalTime(t);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d_%H-%M-%S", &local);
  const replay::ReplayHeader& h = replay.header;
  const std::string level = h.difficulty == 10 ? "score-mode" : "level" + std::to_string(h.difficulty);
  return std::string(when) + "_map" + std::to_string(h.mapNumber) + "_" + level + "_score" +
         std::to_string(replay.outcome.score) + kReplayExtension;
}

void PruneReplays(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : os::ListFolder(folder)) {
    if (name.size() > 5 && name.ends_with(kReplayExtension)) names.push_back(name);
  }
  if (names.size() <= kReplaysKept) return;
  std::sort(names.begin(), names.end(), std::greater<>());  // newest first: the names begin with the time
  std::vector<scores::ScoreEntry> rows;
  try {
    scores::ReadScoreTable([&rows](int, const scores::ScoreEntry& row) { rows.push_back(row); });
  } catch (const std::exception&) {
    return;  // without the table no replay is known to be free to go
  }
  for (std::size_t i = kReplaysKept; i < names.size(); ++i) {
    const std::string path = folder + "/" + names[i];
    try {
      const replay::ReplayFile old = replay::ReadReplayFile(path);
      const bool standing = old.header.difficulty == 10 && std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                              return row.score == old.outcome.score &&
                                     row.name == scores::Utf8ToCp1252(old.header.pilotName);
                            });
      if (!standing) os::Remove(path);
    } catch (const replay::ReplayError&) {
      // Not a replay this game can read: it is not ours to remove.
    }
  }
}

// ---- Playing back ----------------------------------------------------------

ReplayResult PlayBack(const replay::ReplayFile& r, platform::Presenter* presenter, replay::Pacer pacer,
                      std::FILE* traceTo) {
  const replay::ReplayHeader& h = r.header;
  const PlaySettings played = PlaySettingsIn(h.playSettings);
  if (h.mapNumber < 1 || h.mapNumber > 4 || MapFile(h.mapNumber) != h.mapFile)
    throw replay::ReplayError("damaged (unknown map " + h.mapFile + ")");
  if (h.seed != platform::VirtualClock(h.dayOffsetMs).DayAt(h.startMs))
    throw replay::ReplayError("damaged (its random seed does not follow its clock)");
  platform::VirtualClock clock(h.dayOffsetMs);
  clock.AdvanceTo(h.startMs);
  platform::Trace trace = traceTo ? platform::Trace(clock, traceTo) : platform::Trace();
  platform::AudioDevice audio(false);
  game::TForm1* form1 = nullptr;
  platform::Application* shown = nullptr;
  replay::Pacer paceShown;
  if (pacer) {
    paceShown = [&shown, pacer = std::move(pacer)](std::int64_t from, std::int64_t to) {
      shown->PresentIfDirty();
      return pacer(from, to);
    };
  }
  replay::Player player(clock, r, [&form1] { return game::StateChecksum(form1->Mission()); }, std::move(paceShown));
  platform::Application app(clock, player, trace, presenter);
  shown = &app;
  app.SetObserver(&player);
  if (!presenter) app.SetPixelsWatched([] { return false; });
  game::TForm1 screen(app, audio, "");
  form1 = &screen;
  app.SetMainForm(screen);
  screen.FormCreate();
  screen.SetKeys(played.keys);
  screen.SetSpeed(played.speed);
  screen.SetToggleFire(played.toggleFire);
  app.SetPadBindings(played.pad);
  screen.EnterScore = [](std::int32_t, const std::string&) {};
  app.ShowWindow();
  screen.DXDraw1.Initialize();
  platform::TPictureCollectionItem& map = screen.DXImageList1.ImageByIndex(1);
  map.LoadFromFile(h.mapFile);
  if (map.PictureHash() != h.mapPixelHash)
    throw replay::ReplayError("its map " + h.mapFile + " is not the one here");
  screen.DXImageList1.Restore();
  game::MissionState& m = screen.Mission();
  m.PlayerName = h.pilotName;
  m.MapNumber = h.mapNumber;
  m.HudColor = screens::MapHudColor(h.mapNumber);
  m.VelX = FromBits(h.velXBits);
  m.VelY = FromBits(h.velYBits);
  m.SetThrust(h.boost);
  std::array<bool, 256> keys{};
  for (std::size_t vk = 0; vk < keys.size(); ++vk) keys[vk] = h.input.keys.test(vk);
  platform::JoystickState joy;
  joy.attached = h.input.joystickAttached;
  joy.pad = h.input.pad;
  joy.axes = {h.input.axes[0], h.input.axes[1]};
  for (std::size_t b = 0; b < joy.buttons.size(); ++b) joy.buttons[b] = (h.input.buttons >> b) & 1;
  app.RestoreInput(keys, joy, h.input.active);
  screen.StartMission(h.difficulty);
  app.Run();

  ReplayResult result;
  result.stopped = player.Stopped();
  result.score = Score(m, h.difficulty);
  result.mismatchFrame = player.Mismatch();
  if (!result.mismatchFrame && !result.stopped &&
      (!player.Finished() || player.Frames() != r.outcome.frames || StateChecksum(m) != r.outcome.finalChecksum ||
       result.score != r.outcome.score))
    result.mismatchFrame = player.Frames();
  return result;
}

std::string VerifyLine(const std::string& file, const replay::ReplayFile& r, const ReplayResult& result) {
  const replay::ReplayHeader& h = r.header;
  const std::string level = h.difficulty == 10 ? "score mode" : "level " + std::to_string(h.difficulty);
  std::string line = file + ": map " + std::to_string(h.mapNumber) + ", " + level + ", \"" + h.pilotName +
                     "\", " + replay::OutcomeName(r.outcome.kind) + ", score " +
                     std::to_string(r.outcome.score) + ", replayed " + std::to_string(result.score);
  // The pace was played back as the header claims it, so a false claim shows as a mismatch.
  if (const int speed = PlaySettingsIn(h.playSettings).speed; speed != 100)
    line += ", assisted: " + std::to_string(speed) + "% speed";
  line += ": ";
  return line + (result.mismatchFrame ? "MISMATCH at frame " + std::to_string(*result.mismatchFrame) : "ok");
}

int VerifyReplays(const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& file : files) {
    try {
      const replay::ReplayFile r = replay::ReadReplayFile(file);
      const ReplayResult result = PlayBack(r, nullptr, {});
      std::printf("%s\n", VerifyLine(file, r, result).c_str());
      if (result.mismatchFrame) status = std::max(status, 1);
    } catch (const replay::ReplayError& e) {
      const std::string what = e.what();
      std::printf("%s: cannot be verified: %s\n", file.c_str(),
                  what.rfind(file + ": ", 0) == 0 ? what.substr(file.size() + 2).c_str() : what.c_str());
      status = 2;
    } catch (const std::exception& e) {
      std::printf("%s: cannot be verified: %s\n", file.c_str(), e.what());
      status = 2;
    }
  }
  std::fflush(stdout);
  return status;
}

}  // namespace rotorix::program
