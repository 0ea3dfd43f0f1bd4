/*
 * Records missions as replays, keeps them in a folder beside the score table, and plays them back
 * to check that they come out the same. MissionRecording hangs itself on the game screen's
 * callbacks: Started snapshots settings, clock, map and input into a header, Over adds the
 * outcome, and Keep writes the result. PlayBack goes the other way on a virtual clock: it checks
 * the header, builds a game screen of its own, restores the snapshot, runs the mission and
 * compares the end. Both directions share the helpers for settings, score, state fields and map
 * files, so a change to one side has to suit the other. VerifyReplays reads, plays back and
 * reports a list of files.
 */
#include "program/replays.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>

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

// What the name box takes, the table keeps and a replay holds.
static_assert(replay::kMaxPilotLetters == scores::kMaxNameLetters);

namespace {

// Shared by ReplayFileName and GameMadeName, so tidying recognises what keeping writes.
constexpr const char* kReplayExtension = ".rtxr";

// The velocity goes into the header as its raw bits, since a rounded value would let the flight
// drift away from the recorded one. memcpy is the defined way to read a double's bytes as an
// integer.
std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Undoes Bits exactly: FromBits(Bits(v)) has the same bits as v.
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
// Joined to an entry of kActionNames, whose position is also the index into KeyBindings:
// "keys.fire" is position 4, so it stands for keys[4].
constexpr const char* kKeysPrefix = "keys.";
constexpr const char* kPadSteer = "pad.steer";
constexpr const char* kPadFire = "pad.fire";
constexpr const char* kPadBoost = "pad.boost";
constexpr const char* kPadDeadZone = "pad.deadzone";
// A mission flown slower than the game's own pace, or with fire switched by a press, says so the same way
// ("access.speed" = "50", "access.fire" = "toggle"): the replay then plays back at that pace, and a
// header that claims another pace than the one flown does not verify.
constexpr const char* kAccessSpeed = "access.speed";
constexpr const char* kAccessFire = "access.fire";

// The settings a mission is played back with. Every member starts at the game's default because a
// replay names only what departs from it.
struct PlaySettings {
  settings::KeyBindings keys = settings::kDefaultKeys;
  settings::PadBindings pad;
  int speed = 100;
  bool toggleFire = false;
};

// Writes the list that PlaySettingsIn reads back. With everything at its default the list is
// empty. A setting added here needs its reading there too, or playback refuses the replay as
// unknown.
std::vector<std::pair<std::string, std::string>> PlaySettingsOf(const settings::KeyBindings& keys,
                                                                const settings::PadBindings& pad, int speed,
                                                                bool toggleFire) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t a = 0; a < settings::kActionCount; ++a) {
    // The whole triple is compared, so changing one of an action's codes writes all three.
    if (keys[a] == settings::kDefaultKeys[a]) continue;
    const settings::KeyCodes& codes = keys[a];
    out.emplace_back(
        std::string(kKeysPrefix) + kActionNames[a],
        std::to_string(codes[0]) + "," + std::to_string(codes[1]) + "," + std::to_string(codes[2]));
  }
  const settings::PadBindings defaults;
  // Any steering but the default is written as "classic"; a further kind of steering would need a
  // word of its own here and in PlaySettingsIn.
  if (pad.steer != defaults.steer) out.emplace_back(kPadSteer, "classic");
  if (pad.fire != defaults.fire) out.emplace_back(kPadFire, settings::PadButtonName(pad.fire));
  if (pad.boost != defaults.boost) out.emplace_back(kPadBoost, settings::PadButtonName(pad.boost));
  if (pad.deadzone != defaults.deadzone) out.emplace_back(kPadDeadZone, std::to_string(pad.deadzone));
  if (speed != 100) out.emplace_back(kAccessSpeed, std::to_string(speed));
  if (toggleFire) out.emplace_back(kAccessFire, "toggle");
  return out;
}

settings::KeyCodes CodesOf(const std::string& name, const std::string& text) {
  unsigned a = 0, b = 0, c = 0;
  char tail = 0;
  // The final %c catches trailing text: "70,0,0" converts three items and passes, "70,0,0x"
  // converts four and is refused. %3u stops after three digits, so the numbers cannot overflow,
  // and a value such as 300 is left for the 255 check.
  if (std::sscanf(text.c_str(), "%3u,%3u,%3u%c", &a, &b, &c, &tail) != 3 || a > 255 || b > 255 || c > 255)
    throw replay::ReplayError("damaged (setting " + name + " is not three key codes)");
  return {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)};
}

// An unknown button name throws instead of falling back to the default, since a mission played on
// another button would not repeat the recorded one.
settings::PadButton ButtonOf(const std::string& name, const std::string& text) {
  const std::optional<settings::PadButton> button = settings::PadButtonFromName(text);
  if (!button) throw replay::ReplayError("damaged (setting " + name + " is not a controller button)");
  return *button;
}

// Turns the header's list back into settings. A name that is absent keeps its default, a name that
// comes twice takes the later value, and an unknown name or a bad value throws ReplayError.
PlaySettings PlaySettingsIn(const std::vector<std::pair<std::string, std::string>>& playSettings) {
  PlaySettings out;
  for (const auto& [name, value] : playSettings) {
    if (name == kAccessSpeed) {
      // Comparing the text first means stoi gets nothing but one of these three numbers. "100" is
      // refused as well: it is the default, which PlaySettingsOf does not write.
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
    if (name == kPadDeadZone) {
      unsigned percent = 0;
      char tail = 0;
      // Takes 1 to 99. "100" reads as 10 with the tail "0", which makes two conversions and is
      // refused; "0" fails the lower bound.
      if (std::sscanf(value.c_str(), "%2u%c", &percent, &tail) != 1 || percent < 1)
        throw replay::ReplayError("damaged (setting " + name + " is not a percentage)");
      out.pad.deadzone = static_cast<int>(percent);
      continue;
    }
    if (name == kPadFire || name == kPadBoost) {
      (name == kPadFire ? out.pad.fire : out.pad.boost) = ButtonOf(name, value);
      continue;
    }
    const auto known = std::find_if(kActionNames.begin(), kActionNames.end(), [&name](const char* action) {
      return name == kKeysPrefix + std::string(action);
    });
    if (known == kActionNames.end())
      throw replay::ReplayError("played with a setting this game does not know (" + name + ")");
    // The position of the name in kActionNames is the action's index, the same one PlaySettingsOf
    // counted with.
    out.keys[static_cast<std::size_t>(known - kActionNames.begin())] = CodesOf(name, value);
  }
  return out;
}

// In score mode Enemies is itself the score. In a level it is what remains, so the score is the
// table's number less that: if the table gives 20 and 13 are left, the score is 7. The entry
// counts from 1, and an entry of 0 would index far outside the table.
std::int32_t Score(const game::MissionState& m, int entry) {
  if (m.ScoreMode == 1) return m.Enemies;
  return game::kDifficultyTable[static_cast<std::size_t>(entry - 1)].enemies - m.Enemies;
}

// The order of the tests matters: a mission not yet over is abandoned whatever its mode, and score
// mode is settled before the message is looked at, so it is never won or lost. With the ammunition
// gone a loss counts as that, even if time ran out too.
replay::Outcome OutcomeOf(const game::MissionState& m, int entry) {
  replay::Outcome o;
  o.score = Score(m, entry);
  o.message = m.MessageText;
  using K = replay::Outcome::Kind;
  if (!m.MissionOver) {
    o.kind = K::Abandoned;
  } else if (m.ScoreMode == 1) {
    // The win is known by the exact text of the message; if the game's wording changes, this has
    // to change with it, or wins are filed as losses.
    o.kind = K::ScoreMode;
  } else if (m.MessageText == "YOU WIN") {
    o.kind = K::Won;
  } else {
    o.kind = m.Ammo <= 0 ? K::LostAmmunition : K::LostTime;
  }
  return o;
}

// Goes into the header so that PlayBack can refuse a replay whose state has other fields or
// another order, before its values are compared by position.
std::vector<std::string> StateFieldNames() {
  std::vector<std::string> names;
  for (const game::StateField& f : game::kStateFields) names.emplace_back(f.name);
  return names;
}

// The first value of the state now that differs from a recorded checkpoint.
std::optional<std::string> CompareState(const game::MissionState& m,
                                        std::span<const std::uint64_t> recorded) {
  std::vector<std::uint64_t> now;
  game::AppendState(m, now);
  // Position i means the same field in both lists and in kStateFields, so AppendState has to add
  // its values in that table's order. The comparison ends with the shorter list.
  for (std::size_t i = 0; i < now.size() && i < recorded.size(); ++i) {
    if (now[i] == recorded[i]) continue;
    const game::StateField& f = game::kStateFields[i];
    return std::string(f.name) + " recorded " + game::StateValueText(f, recorded[i]) + ", replayed " +
           game::StateValueText(f, now[i]);
  }
  return std::nullopt;
}

// Map 1 is entry 0 of the table. Numbers outside 1 to 4 do not touch the table; map 0 is a legal
// one, flown without a chosen map.
std::string MapFile(int mapNumber) {
  return mapNumber >= 1 && mapNumber <= 4 ? assets::kMapFiles[static_cast<std::size_t>(mapNumber - 1)] : "";
}

}  // namespace

// ---- Recording -------------------------------------------------------------

MissionRecording::MissionRecording(Program& program, std::optional<std::string> alsoTo, bool keepBeside)
    : program_(program),
      alsoTo_(std::move(alsoTo)),
      keepBeside_(keepBeside),
      recorder_([&program] { return game::StateChecksum(program.Forms().Form1->Mission()); },
                [&program](std::vector<std::uint64_t>& out) {
                  game::AppendState(program.Forms().Form1->Mission(), out);
                }) {
  // The recorder's functions look the mission up through the program at each call, and the
  // handlers set below hold this object. The program must outlive the recording, and this object
  // must stay in place while the game screen can still call them.
  game::TForm1& form1 = *program_.Forms().Form1;
  program_.App().SetObserver(&recorder_);
  // A score the table could not take brings up the error box in the middle
  // of the mission's timers: the replay keeps its message, so playing back
  // shows the same box at the same time.
  form1.EnterScore = [this, enter = std::move(form1.EnterScore)](std::int32_t score,
                                                                 const std::string& name) {
    // The screen's earlier handler, moved into enter, still does the work. The error is noted and
    // thrown on, so the game reports it just as it would without a recording.
    try {
      enter(score, name);
    } catch (const std::exception& e) {
      if (recorder_.Recording()) scoreWriteError_ = e.what();
      throw;
    }
  };
  form1.OnMissionStarting = [this](int entry) { Started(entry); };
  form1.OnMissionOver = [this] { Over(); };
}

// Ends recording when the program does. A mission still in flight is closed through Over, where
// its MissionOver is still false, so it is kept as abandoned.
void MissionRecording::Finish() {
  program_.App().SetObserver(nullptr);
  if (recorder_.Recording()) Over();
}

// Takes down all that the mission's course depends on at its start. PlayBack puts the same items
// back before it calls StartMission, so anything new that influences a mission belongs in both
// places.
void MissionRecording::Started(int entry) {
  platform::Application& app = program_.App();
  game::TForm1& form1 = *program_.Forms().Form1;
  const game::MissionState& m = form1.Mission();
  replay::ReplayHeader h;
  h.gameVersion = VersionLine();
  h.mapNumber = static_cast<std::uint8_t>(m.MapNumber);
  h.mapFile = MapFile(m.MapNumber);
  // Image 1 is the picture the mission flies over. PlayBack hashes the same slot, so a map file
  // with the right name but another picture is noticed.
  h.mapPixelHash = form1.DXImageList1.ImageByIndex(1).PictureHash();
  h.difficulty = static_cast<std::uint8_t>(entry);
  // Over needs the entry to work out the score. The error text is cleared so that a failed score
  // entry from an earlier mission does not end up in this one's outcome.
  entry_ = entry;
  scoreWriteError_.clear();
  h.pilotName = m.PlayerName;
  h.stateFields = StateFieldNames();
  h.playSettings = PlaySettingsOf(form1.Keys(), app.PadBindings(), form1.Speed(), form1.ToggleFire());
  platform::Clock& clock = app.GetClock();
  // Offset, start and seed come from one clock. PlayBack works the seed out again from the other
  // two and refuses a header in which they disagree.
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
  // Bit b stands for button b: with buttons 0 and 3 held the value is 1 + 8 = 9. PlayBack takes it
  // apart by the same shifts.
  for (std::size_t b = 0; b < joy.buttons.size(); ++b) h.input.buttons |= std::uint32_t{joy.buttons[b]} << b;
  h.input.active = app.Active();
  // Comes last because the finished header is moved into the recorder; h must not be read after
  // this.
  recorder_.Start(std::move(h), {&form1.Timer1, &form1.Timer2, &form1.Timer3, &form1.Timer4, &form1.Timer5,
                                 &form1.DXTimer1});
}

// Reached from the game screen when a mission ends and from Finish when one is cut short. The
// outcome is read from the state as it stands now, and if the recorder gives no replay back,
// nothing is kept.
void MissionRecording::Over() {
  replay::Outcome outcome = OutcomeOf(program_.Forms().Form1->Mission(), entry_);
  outcome.scoreWriteError = scoreWriteError_;
  if (auto done = recorder_.Stop(std::move(outcome))) Keep(*done);
}

// Makes up to two copies, one under the file name asked for and one in the replays' folder. Each
// has its own try block, so a failure of the first does not cost the second.
void MissionRecording::Keep(const replay::ReplayFile& replay) {
  // A replay that cannot be kept costs the player nothing else: one line says why.
  const auto report = [](const std::string& why) {
    os::WriteErrorLine("Kordavan: replay not kept: " + Escaped(why));
  };
  if (alsoTo_) {
    try {
      replay::WriteReplayFile(*alsoTo_, replay);
    } catch (const std::exception& e) {
      report(e.what());
    }
    // Cleared after a failed write too: the named file is for the first mission that ends, and
    // later ones do not overwrite it.
    alsoTo_.reset();
  }
  if (!keepBeside_) return;
  try {
    const std::string folder = KeptReplaysFolder();
    KeepReplay(folder, replay, std::time(nullptr));
    // The folder is tidied away from the event loop; one tidying at a time.
    if (pruning_.valid()) pruning_.wait();
    // The task gets its own copy of the folder name, since the local one is gone before it ends.
    // The future is held in pruning_ because dropping it here would wait for the task on the spot.
    pruning_ = std::async(std::launch::async, [folder] { PruneReplays(folder); });
  } catch (const std::exception& e) {
    report(e.what());
  }
}

// A tidying still under way uses the folder in the background, so it is allowed to finish first.
MissionRecording::~MissionRecording() {
  if (pruning_.valid()) pruning_.wait();
}

// Resolves the score table's name first, so the folder lies beside the real file and not beside a
// link to it. A table at "/games/table" gives "/games/replays"; a bare name gives "./replays". If
// the name cannot be resolved it is used as it is.
std::string ReplayFolder() {
  const std::string table = os::RealPath(scores::kScoreFileName).value_or(scores::kScoreFileName);
  const std::size_t slash = table.find_last_of(os::kFolderSeparators);
  return (slash == std::string::npos ? std::string(".") : table.substr(0, slash)) + "/replays";
}

namespace {

// A folder replays may be made in: a real folder (not a link elsewhere) of
// this user's, where the system says who owns what.
void CheckOwnFolder(const std::string& folder, const char* what) {
  os::FileInfo info;
  if (const os::Error err = os::LinkInfo(folder, info))
    throw replay::ReplayError(folder + ": " + os::ErrorText(err));
  if (!info.folder || info.link) throw replay::ReplayError(folder + ": " + what + " is not a folder");
  const std::optional<std::uint32_t> user = os::UserId();
  if (user && info.owner != *user)
    throw replay::ReplayError(folder + ": " + what + " is not the player's own");
}

}  // namespace

// Finds the folder, making it when needed, and throws ReplayError when replays should not be kept
// there. The parent is checked before anything is created in it.
std::string KeptReplaysFolder() {
  const std::string table = os::RealPath(scores::kScoreFileName).value_or(scores::kScoreFileName);
  os::FileInfo info;
  // A table whose details cannot be read, such as one not written yet, passes this test.
  if (os::Info(table, info) == 0 && !info.regular)
    throw replay::ReplayError(table +
                              ": the score table is not a regular file, so no replays are kept beside it");
  const std::string folder = ReplayFolder();
  CheckOwnFolder(folder.substr(0, folder.size() - std::string_view("/replays").size()),
                 "the score table's folder");
  // EEXIST is the usual case after the first replay. It does not say what is there, which is why
  // the folder is checked after this as well.
  if (const os::Error err = os::MakeFolder(folder, 0755); err != 0 && err != EEXIST)
    throw replay::ReplayError(folder + ": mkdir: " + os::ErrorText(err));
  CheckOwnFolder(folder, "the replays' folder");
  return folder;
}

// The time comes first, in UTC and with fixed widths, so sorting by name sorts by time even when
// local clocks change; PruneReplays relies on that. Map 2, level 3, score 7 and copy 2 end in
// "_map2_level3_score7_2.rtxr"; the first copy has no number.
std::string ReplayFileName(const replay::ReplayFile& replay, std::int64_t unixSeconds, int copy) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  const std::tm utc = os::UtcTime(t);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d_%H-%M-%S", &utc);
  const replay::ReplayHeader& h = replay.header;
  const std::string level = h.difficulty == 10 ? "score-mode" : "level" + std::to_string(h.difficulty);
  return std::string(when) + "_map" + std::to_string(h.mapNumber) + "_" + level + "_score" +
         std::to_string(replay.outcome.score) + (copy > 1 ? "_" + std::to_string(copy) : "") +
         kReplayExtension;
}

std::string KeepReplay(const std::string& folder, const replay::ReplayFile& replay,
                       std::int64_t unixSeconds) {
  // Encoded before any file is made, so an error here leaves nothing behind in the folder.
  const std::vector<std::uint8_t> bytes = replay::EncodeReplay(replay);
  // Written whole under a name of its own, then given its name without
  // replacing one: two games ending a mission in one second both keep theirs.
  std::string temp = folder + "/.replay.new-XXXXXX";
  os::File file;
  if (const os::Error err = os::CreateUnique(temp, file))
    throw replay::ReplayError(folder + ": create: " + os::ErrorText(err));
  // Every failed step up to the naming goes through here: the temporary file is removed and the
  // error thrown, so a call to fail does not return.
  const auto fail = [&temp](const char* step, os::Error err) {
    os::Remove(temp);
    throw replay::ReplayError(temp + ": " + step + ": " + os::ErrorText(err));
  };
  if (const os::Error err = file.SetMode(os::NewFileMode())) fail("chmod", err);
  if (const os::Error err =
          file.WriteAll(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    fail("write", err);
  // The contents are flushed to disk before the file gets its final name, so a crash does not
  // leave that name on a half-written replay.
  if (const os::Error err = file.Sync()) fail("fsync", err);
  if (const os::Error err = file.Close()) fail("close", err);
  constexpr int kCopies = 100;
  // A hard link fails with EEXIST when the name is taken, which moves on to the next number: a
  // third replay with the same second, map, level and score becomes "_3".
  for (int copy = 1; copy <= kCopies; ++copy) {
    const std::string name = ReplayFileName(replay, unixSeconds, copy);
    const std::string path = folder + "/" + name;
    os::Error err = os::HardLink(temp, path);
    if (err == EEXIST) continue;
    // A folder without second names (FAT) takes the name by a rename, when it is free.
    if (err != 0 && !os::Exists(path)) err = os::ReplaceName(temp, path);
    // After a link this drops the spare name and leaves the replay under its final one; after a
    // rename there is nothing left to remove; after a failure it clears up.
    os::Remove(temp);
    if (err != 0) throw replay::ReplayError(path + ": " + os::ErrorText(err));
    os::SyncFolder(folder);
    return name;
  }
  // Reached when all 100 names are taken. fail throws, so the return below just satisfies the
  // function's type.
  fail("link", EEXIST);
  return {};
}

namespace {

// A name the game gave a replay: "2026-12-16_14-05-09_map2_level3_score7.rtxr".
bool GameMadeName(const std::string& name) {
  // Looks at the shape and not at the whole date, so a file named like this counts as the game's,
  // whoever put it there. The cast is needed because isdigit is undefined for negative char
  // values.
  return name.size() > 20 && std::isdigit(static_cast<unsigned char>(name[0])) &&
         name.find("_map") != std::string::npos && name.ends_with(kReplayExtension);
}

// The score of a score-mode replay by its name, when the name says it is one.
std::optional<std::int32_t> ScoreModeScore(const std::string& name) {
  constexpr std::string_view kScoreMode = "_score-mode_score";
  const std::size_t at = name.find(kScoreMode);
  if (at == std::string::npos) return std::nullopt;
  std::int32_t score = 0;
  const char* first = name.data() + at + kScoreMode.size();
  // Reading stops at the first character that is not part of the number:
  // "_score-mode_score42_2.rtxr" gives 42, not the copy number. No digits, or a number too large
  // for 32 bits, gives no score.
  const auto [end, ec] = std::from_chars(first, name.data() + name.size(), score);
  if (ec != std::errc() || end == first) return std::nullopt;
  return score;
}

}  // namespace

// Keeps the newest kReplaysKept replays and, of the older ones, those that belong to a row of the
// score table. The other old ones are removed.
void PruneReplays(const std::string& folder) {
  std::vector<std::string> names;
  for (std::string& name : os::ListFolder(folder)) {
    if (GameMadeName(name)) names.push_back(std::move(name));  // what the player put there stays
  }
  if (names.size() <= kReplaysKept) return;
  std::sort(names.begin(), names.end(), std::greater<>());  // newest first: the names begin with the time
  std::vector<scores::ScoreEntry> rows;
  try {
    scores::ReadScoreTable([&rows](int, const scores::ScoreEntry& row) { rows.push_back(row); });
  } catch (const std::exception&) {
    return;  // without the table no replay is known to be free to go
  }
  // Each row holds on to one old replay. As the loop goes from newer to older, that is the newest
  // match, and a second replay with the same name and score does not stay on the strength of the
  // same row.
  std::vector<bool> rowHasOne(rows.size(), false);
  std::size_t reads = 0;
  for (std::size_t i = kReplaysKept; i < names.size(); ++i) {
    const std::string path = folder + "/" + names[i];
    // Only a score-mode replay of a row's score may be a row's: only those
    // are read, and only so many at one tidying; the rest wait for the next.
    const std::optional<std::int32_t> score = ScoreModeScore(names[i]);
    const bool maybeARows =
        score && std::any_of(rows.begin(), rows.end(),
                             [&](const scores::ScoreEntry& row) { return row.score == *score; });
    if (!maybeARows) {
      os::Remove(path);
      continue;
    }
    // With the reads used up, a replay that may be a row's is left where it is. The loop still
    // goes on, since those that cannot be a row's are removed without reading.
    if (reads == kPruneReads) continue;
    ++reads;
    bool standing = false;
    try {
      const replay::ReplayFile old = replay::ReadReplayFile(path);
      // The replay holds the name in UTF-8 and the table in code page 1252, so a name with accents
      // would not match unconverted.
      const std::string name = scores::Utf8ToCp1252(old.header.pilotName);
      for (std::size_t row = 0; row < rows.size() && !standing; ++row) {
        standing = !rowHasOne[row] && old.header.difficulty == 10 && rows[row].score == old.outcome.score &&
                   rows[row].name == name;
        if (standing) rowHasOne[row] = true;
      }
    } catch (const replay::ReplayError&) {
      // Damaged under the game's own name: it goes like any other old one.
    }
    if (!standing) os::Remove(path);
  }
}

// ---- Playing back ----------------------------------------------------------

ReplayResult PlayBack(const replay::ReplayFile& r, platform::Presenter* presenter, replay::Pacer pacer,
                      std::FILE* traceTo) {
  const replay::ReplayHeader& h = r.header;
  // Read first, so a replay with settings unknown here is refused before anything is built.
  const PlaySettings played = PlaySettingsIn(h.playSettings);
  // Map 0: the pilot screen was closed before a map was chosen, and the
  // mission flies over the picture the game starts with.
  if (h.mapNumber > 4 || MapFile(h.mapNumber) != h.mapFile)
    throw replay::ReplayError("damaged (unknown map " + h.mapFile + ")");
  if (!h.stateFields.empty() && h.stateFields != StateFieldNames())
    throw replay::ReplayError("recorded by another version of the game (" + h.gameVersion +
                              ") that keeps another state");
  if (h.seed != platform::VirtualClock(h.dayOffsetMs).DayAt(h.startMs))
    throw replay::ReplayError("damaged (its random seed does not follow its clock)");
  // The clock starts at the recorded moment, so times the mission takes from it agree with the
  // recording.
  platform::VirtualClock clock(h.dayOffsetMs);
  clock.AdvanceTo(h.startMs);
  platform::Trace trace = traceTo ? platform::Trace(clock, traceTo) : platform::Trace();
  platform::AudioDevice audio(false);
  // The player is needed to build the application, yet its functions need the application and the
  // screen. They hold references to these two pointers, which are filled in below and must be set
  // before a function is called.
  game::TForm1* form1 = nullptr;
  platform::Application* shown = nullptr;
  replay::Pacer paceShown;
  if (pacer) {
    paceShown = [&shown, pacer = std::move(pacer)](std::int64_t from, std::int64_t to) {
      // The picture is brought up to date before the pacer is called, so the viewer sees the
      // current frame during any wait.
      shown->PresentIfDirty();
      return pacer(from, to);
    };
  }
  replay::Player player(
      clock, r, [&form1] { return game::StateChecksum(form1->Mission()); }, std::move(paceShown),
      [&form1](std::span<const std::uint64_t> recorded) { return CompareState(form1->Mission(), recorded); });
  platform::Application app(clock, player, trace, presenter);
  shown = &app;
  app.SetObserver(&player);
  if (!presenter) app.SetPixelsWatched([] { return false; });
  game::TForm1 screen(app, audio, "");
  form1 = &screen;
  app.SetMainForm(screen);
  screen.FormCreate();
  // The recorded settings go in after FormCreate, the order in which Program sets up its own game
  // screen.
  screen.SetKeys(played.keys);
  screen.SetSpeed(played.speed);
  screen.SetToggleFire(played.toggleFire);
  app.SetPadBindings(played.pad);
  // Nothing is entered; a table that could not be written fails as it did.
  screen.EnterScore = [&r](std::int32_t, const std::string&) {
    if (!r.outcome.scoreWriteError.empty()) throw scores::ScoreFileError(r.outcome.scoreWriteError);
  };
  app.ShowWindow();
  // This screen has no OnStartupChain handler, so setting up its display brings up no intro, pilot
  // screen or menu.
  screen.DXDraw1.Initialize();
  platform::TPictureCollectionItem& map = screen.DXImageList1.ImageByIndex(1);
  if (h.mapNumber != 0) map.LoadFromFile(h.mapFile);
  if (map.PictureHash() != h.mapPixelHash)
    throw replay::ReplayError(h.mapNumber != 0 ? "its map " + h.mapFile + " is not the one here"
                                               : "the picture it flew over is not this game's");
  screen.DXImageList1.Restore();
  // The screens that lead up to a mission are not made here, so the pilot's name, the map and its
  // colour are written straight into the state, with the recorded velocity and thrust.
  // StartMission has to come after them.
  game::MissionState& m = screen.Mission();
  m.PlayerName = h.pilotName;
  m.MapNumber = h.mapNumber;
  m.HudColor = h.mapNumber != 0 ? screens::MapHudColor(h.mapNumber) : 0;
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
  // Keys and buttons already held when the recording began must be down before the mission starts,
  // as the recorded input continues from that point.
  app.RestoreInput(keys, joy, h.input.active);
  screen.StartMission(h.difficulty);
  app.Run();

  ReplayResult result;
  result.stopped = player.Stopped();
  result.score = Score(m, h.difficulty);
  result.mismatchFrame = player.Mismatch();
  result.mismatch = player.MismatchText();
  // A mismatch found on the way is more exact than these, so they run just when there is none and
  // playback was not stopped. They go from coarse to fine: frames, then score, then checksum of
  // the whole state.
  if (!result.mismatchFrame && !result.stopped) {
    if (!player.Finished() || player.Frames() != r.outcome.frames)
      result.mismatch = "the mission ended after " + std::to_string(player.Frames()) + " frames, recorded " +
                        std::to_string(r.outcome.frames);
    else if (result.score != r.outcome.score)
      result.mismatch =
          "score recorded " + std::to_string(r.outcome.score) + ", replayed " + std::to_string(result.score);
    else if (StateChecksum(m) != r.outcome.finalChecksum)
      result.mismatch = "the final state's checksum differs";
    // Callers tell a mismatch by mismatchFrame, so one found at the end needs a frame as well and
    // gets the last one played.
    if (!result.mismatch.empty()) result.mismatchFrame = player.Frames();
  }
  return result;
}

// Makes text from replays, file names and errors fit to print on one line. Well-formed UTF-8
// passes through; broken bytes, control characters and marks that turn the writing direction
// become visible escapes.
std::string Escaped(std::string_view text, bool quoted) {
  std::string out;
  char hex[16];
  const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = byteAt(i);
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    std::size_t n = c < 0x80                ? 1
                    : c >= 0xc2 && c < 0xe0 ? 2
                    : c >= 0xe0 && c < 0xf0 ? 3
                    : c >= 0xf0 && c < 0xf5 ? 4
                                            : 0;
    // Keeps the payload bits of the first byte; the loop adds six from each following byte. For c3
    // a9 that is 3, then 3 * 64 + 0x29 = 0xe9.
    std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
    for (std::size_t k = 1; k < n; ++k) {
      if (i + k >= text.size() || (byteAt(i + k) & 0xc0) != 0x80) {
        // A sequence cut short counts as broken from its first byte. Just that byte is escaped,
        // and reading resumes at the next one, so e2 41 comes out as "\xe2A".
        n = 0;
        break;
      }
      cp = cp << 6 | (byteAt(i + k) & 0x3f);
    }
    // Refuses longer spellings of characters that have a shorter one, and values beyond Unicode's
    // last. Two-byte sequences need no test, since the lead bytes c0 and c1 are already excluded
    // above.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff));
    if (n == 0 || overlong || (cp >= 0xd800 && cp < 0xe000)) {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
      ++i;
      continue;
    }
    // These characters reorder the text around them or break the line, so the printed line could
    // read differently from what it holds.
    const bool turns = (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200e ||
                       cp == 0x200f || cp == 0x2028 || cp == 0x2029 || cp == 0x061c;
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7f) {
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(cp));
      out += hex;
    } else if ((cp >= 0x80 && cp < 0xa0) || turns) {
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(cp));
      out += hex;
    } else if (quoted && (cp == '"' || cp == '\\')) {
      // Inside quotation marks a quote or backslash in the text gets a backslash, so the closing
      // quote stays recognisable.
      out += '\\';
      out += static_cast<char>(cp);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

// Builds the one line reported for a replay, such as "a.rtxr: map 2, ..., score 7, replayed 7:
// ok". Text taken from the file goes through Escaped, so a name with a line break cannot split it.
std::string VerifyLine(const std::string& file, const replay::ReplayFile& r, const ReplayResult& result) {
  const replay::ReplayHeader& h = r.header;
  // A score-mode mission always ends as one: its level says so once.
  std::string how = h.difficulty == 10 ? "score mode" : "level " + std::to_string(h.difficulty);
  if (r.outcome.kind != replay::Outcome::Kind::ScoreMode || h.difficulty != 10)
    how += std::string(", ") + replay::OutcomeName(r.outcome.kind);
  std::string line = Escaped(file) + ": map " + std::to_string(h.mapNumber) + ", " + how + ", \"" +
                     Escaped(h.pilotName, true) + "\", score " + std::to_string(r.outcome.score) +
                     ", replayed " + std::to_string(result.score);
  // The pace was played back as the header claims it, so a false claim shows as a mismatch.
  for (const auto& [name, value] : h.playSettings) {
    if (name == kAccessSpeed) line += ", assisted: " + Escaped(value) + "% speed";
  }
  line += ": ";
  if (!result.mismatchFrame) return line + "ok";
  line += "MISMATCH at frame " + std::to_string(*result.mismatchFrame);
  if (!result.mismatch.empty()) line += ": " + Escaped(result.mismatch);
  // The two versions are named just after a mismatch, where a difference between them may explain
  // it.
  if (h.gameVersion != VersionLine())
    line += " (recorded by \"" + Escaped(h.gameVersion, true) + "\", this is \"" + VersionLine() + "\")";
  return line;
}

// Checks each file in turn and carries on after a failure. The result is the worst seen: 0 when no
// file fails, 1 for a mismatch, 2 for a file that cannot be verified.
int VerifyReplays(const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& file : files) {
    try {
      const replay::ReplayFile r = replay::ReadReplayFile(file);
      const ReplayResult result = PlayBack(r, nullptr, {});
      std::printf("%s\n", VerifyLine(file, r, result).c_str());
      // max keeps an earlier 2 from being lowered to 1 by a later mismatch.
      if (result.mismatchFrame) status = std::max(status, 1);
    } catch (const replay::ReplayError& e) {
      // Some errors already begin with the file's name. That prefix and its ": " are cut off, so
      // the name is not printed twice.
      const std::string what = e.what();
      std::printf("%s: cannot be verified: %s\n", Escaped(file).c_str(),
                  Escaped(what.rfind(file + ": ", 0) == 0 ? what.substr(file.size() + 2) : what).c_str());
      status = 2;
    } catch (const std::exception& e) {
      std::printf("%s: cannot be verified: %s\n", Escaped(file).c_str(), Escaped(e.what()).c_str());
      status = 2;
    }
  }
  std::fflush(stdout);
  return status;
}

}  // namespace rotorix::program
