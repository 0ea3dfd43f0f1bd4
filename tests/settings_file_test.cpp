// The settings file: what each line gives, what a bad one costs (one line on
// stderr and that key's default), and a rewrite that changes only what changed.
#include "settings/settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "sandbox.h"
#include "settings/key_names.h"
#include "settings/table.h"

namespace rotorix::settings {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Splits at \n alone, so a \r before it would stay in the line. A closing \n gives no extra empty
// entry, so the index of an entry is its line number counted from zero.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Starts from the defaults, so an expected value names just the settings that differ and follows
// the defaults if they change.
Settings With(const std::function<void(Settings&)>& change) {
  Settings s;
  change(s);
  return s;
}

// One text and what parsing it must give. PrintTo is found by argument-dependent lookup, so a
// failure shows the case's name instead of a dump of the struct.
struct FileCase {
  const char* name;
  std::string text;
  Settings expected;
  // Compared as a whole, so number, order and wording all count; an empty list demands that
  // nothing is reported.
  std::vector<std::string> warnings;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsFileCases : public ::testing::TestWithParam<FileCase> {};

// The path passed in is a full one, while the expected warnings begin with "rotorix.ini:", which
// pins that the parser reports just the last part of the path, followed by the line number counted
// from one.
TEST_P(SettingsFileCases, ReadsTheValuesAndReportsEachBadLine) {
  const ParsedFile parsed = ParseSettings(GetParam().text, "/home/p/.config/rotorix/rotorix.ini");
  EXPECT_EQ(parsed.values, GetParam().expected);
  EXPECT_EQ(parsed.warnings, GetParam().warnings);
}

// A refused line gives that key its default, not part of its value: "F, Nope" does not leave F
// bound. When confirm and back clash, the later line normally gives way, but its default must then
// be free. With confirm = b and back = b, refusing back would put it on its default b, still the
// confirm button; so confirm is refused instead and returns to a.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsFileCases,
    ::testing::Values(
        FileCase{"empty", "", Settings{}, {}},
        FileCase{"every_key",
                 "[audio]\nmusic = 0\neffects = 55\n[display]\nmode = window\nscaling = integer\n"
                 "filter = linear\nscreen = 2\nwindow = 1600x1200\n[game]\nintro = off\n[keys]\nup = W\ndown "
                 "= S, Keypad 5\n"
                 "left = A\nright = D\nfire = F, Right Ctrl, comma\nboost = Left Shift\ncrosshair_on = F1\n"
                 "crosshair_off = F12\n[controller]\nsteer = classic\nfire = RightShoulder\nboost = y\n"
                 "confirm = start\nback = dpleft\n",
                 With([](Settings& s) {
                   s.music = 0;
                   s.effects = 55;
                   s.mode = DisplayMode::Window;
                   s.scaling = Scaling::Integer;
                   s.filter = Filter::Linear;
                   s.screen = 2;
                   s.windowW = 1600;
                   s.windowH = 1200;
                   s.intro = false;
                   // One row per action in the order of the [keys] lines above, three slots each,
                   // with 0 for an unused slot. "down = S, Keypad 5" gives {'S', 101, 0}, and "F,
                   // Right Ctrl, comma" fills all three slots.
                   s.keys = {{{'W', 0, 0},
                              {'S', 101, 0},
                              {'A', 0, 0},
                              {'D', 0, 0},
                              {'F', 163, 188},
                              {160, 0, 0},
                              {112, 0, 0},
                              {123, 0, 0}}};
                   // The members follow the order steer, fire, boost, confirm, back. RightShoulder
                   // in the text and rightshoulder in the warnings name the same button, so case
                   // does not matter.
                   s.pad = {Steering::Classic, PadButton::RightShoulder, PadButton::Y, PadButton::Start,
                            PadButton::DpadLeft};
                 }),
                 {}},
        FileCase{"bad_values_keep_their_defaults",
                 "[audio]\nmusic = loud\neffects = 101\n[display]\nscaling = zoom\n[game]\nintro = maybe\n"
                 "[keys]\nfire = F, Nope\nup = A, B, C, D\nleft =\n",
                 Settings{},
                 {"rotorix.ini:2: music: \"loud\" is not a whole number from 0 to 100; using 100",
                  "rotorix.ini:3: effects: \"101\" is not a whole number from 0 to 100; using 100",
                  "rotorix.ini:5: scaling: \"zoom\" is not fit, integer or stretch; using fit",
                  "rotorix.ini:7: intro: \"maybe\" is not off or on; using on",
                  "rotorix.ini:9: fire: \"F, Nope\" has no key named \"Nope\"; using Z, Space",
                  "rotorix.ini:10: up: \"A, B, C, D\" has more than three keys; using K, Up, Keypad 8",
                  "rotorix.ini:11: left: \"\" needs one to three key names, separated by commas; using H, "
                  "Left, Keypad 4"}},
        FileCase{
            "monitors_count_from_one_and_windows_have_a_size",
            "[display]\nscreen = 0\nwindow = 1600 x 1200\nwindow = 100x100\n",
            Settings{},
            {"rotorix.ini:2: screen: \"0\" is not a monitor number from 1 to 64; using 1",
             "rotorix.ini:3: window: \"1600 x 1200\" is not auto or a size such as 1600x1200 (320x240 to "
             "8192x8192); using auto",
             "rotorix.ini:4: window: \"100x100\" is not auto or a size such as 1600x1200 (320x240 to "
             "8192x8192); using auto"}},
        FileCase{"controller_buttons_go_by_sdl_names",
                 "[controller]\nsteer = off\nfire = button1\nback = b\n[keys]\nconfirm = a\n",
                 Settings{},
                 {"rotorix.ini:2: steer: \"off\" is not on or classic; using on",
                  "rotorix.ini:3: fire: \"button1\" is not a controller button (a, b, x, y, leftshoulder, "
                  "rightshoulder, back, start, ...); using a"}},
        FileCase{"a_later_bad_line_does_not_keep_an_earlier_value",
                 "[audio]\nmusic = 10\nmusic = x\n",
                 Settings{},
                 {"rotorix.ini:3: music: \"x\" is not a whole number from 0 to 100; using 100"}},
        FileCase{"keys_outside_their_section_are_not_ours",
                 "music = 3\n[game]\nmusic = 4\n[Audio]\nmusic = 5\n",
                 Settings{},
                 {}},
        FileCase{"unknown_sections_and_keys_pass",
                 "[video]\nfps = 60\n[audio]\nreverb = on\nmusic = 20\n",
                 With([](Settings& s) { s.music = 20; }),
                 {}},
        FileCase{"crlf_and_comments",
                 "; mine\r\n[audio]\r\nmusic = 30 ; quiet\r\n# too\r\neffects=40\r\n",
                 With([](Settings& s) {
                   // The value ends before " ; quiet", and the \r belongs to the line end. If
                   // either were left in, 30 would no longer pass as a whole number.
                   s.music = 30;
                   s.effects = 40;
                 }),
                 {}},
        FileCase{
            "utf8_bom", "\xEF\xBB\xBF[game]\nintro = off\n", With([](Settings& s) { s.intro = false; }), {}},
        FileCase{"a_line_that_is_no_setting",
                 "[audio]\nmusic 20\neffects = 5\n",
                 With([](Settings& s) { s.effects = 5; }),
                 {"rotorix.ini:2: neither [section] nor key = value; the line is skipped"}},
        FileCase{"cr_only_line_ends",
                 "; an old editor's\r[audio]\reffects = 40\rmusic = loud\r[game]\rintro = off",
                 With([](Settings& s) {
                   s.effects = 40;
                   s.intro = false;
                 }),
                 {"rotorix.ini:4: music: \"loud\" is not a whole number from 0 to 100; using 100"}},
        FileCase{"confirm_and_back_on_one_button_the_later_line_gives_way",
                 "[controller]\nconfirm = y\nback = y\n",
                 With([](Settings& s) { s.pad.confirm = PadButton::Y; }),
                 {"rotorix.ini:3: back: \"y\" is the confirm button too; using b"}},
        FileCase{"back_on_confirms_default_button",
                 "[controller]\nback = a\n",
                 Settings{},
                 {"rotorix.ini:2: back: \"a\" is the confirm button too; using b"}},
        FileCase{"confirm_gives_way_when_backs_default_would_clash_all_the_same",
                 "[controller]\nconfirm = b\nback = b\n",
                 Settings{},
                 {"rotorix.ini:2: confirm: \"b\" is the back button too; using a"}},
        FileCase{"a_bad_back_line_and_confirm_on_its_default",
                 "[controller]\nback = nope\nconfirm = b\n",
                 Settings{},
                 {"rotorix.ini:2: back: \"nope\" is not a controller button (a, b, x, y, leftshoulder, "
                  "rightshoulder, back, start, ...); using b",
                  "rotorix.ini:3: confirm: \"b\" is the back button too; using a"}},
        FileCase{"fire_and_boost_on_one_button_the_later_line_gives_way",
                 "[controller]\nfire = y\nboost = y\n",
                 With([](Settings& s) { s.pad.fire = PadButton::Y; }),
                 {"rotorix.ini:3: boost: \"y\" is the fire button too; using x"}},
        FileCase{"the_stick_dead_zone_is_a_percentage_from_5_to_90",
                 "[controller]\ndeadzone = 40\ndeadzone = 95\ndeadzone = 4\ndeadzone = 3x\n",
                 Settings{},
                 {"rotorix.ini:3: deadzone: \"95\" is not a whole number from 5 to 90; using 25",
                  "rotorix.ini:4: deadzone: \"4\" is not a whole number from 5 to 90; using 25",
                  "rotorix.ini:5: deadzone: \"3x\" is not a whole number from 5 to 90; using 25"}},
        FileCase{"play_your_way",
                 "[access]\nspeed = 75\nfire = toggle\ncontrast = on\n",
                 With([](Settings& s) {
                   // The section is part of a key's identity: fire here chooses hold or toggle,
                   // while fire under [keys] and [controller] binds keys and a button.
                   s.speed = 75;
                   s.toggleFire = true;
                   s.contrast = true;
                 }),
                 {}},
        FileCase{"play_your_way_takes_only_its_own_values",
                 "[access]\nspeed = 60\nspeed = 25\nfire = on\ncontrast = yes\n",
                 Settings{},
                 {"rotorix.ini:2: speed: \"60\" is not 100, 90, 75 or 50; using 100",
                  "rotorix.ini:3: speed: \"25\" is not 100, 90, 75 or 50; using 100",
                  "rotorix.ini:4: fire: \"on\" is not hold or toggle; using hold",
                  "rotorix.ini:5: contrast: \"yes\" is not off or on; using off"}},
        FileCase{"an_overlong_line",
                 "[audio]\n; " + std::string(300, 'x') + "\nmusic = 7\n",
                 With([](Settings& s) { s.music = 7; }),
                 {"rotorix.ini:2: the line is too long; only its beginning is read"}}));

// Ties the writer to the reader: what FileText produces must parse without a warning, and to the
// same values it was made from.
TEST(SettingsFile, DefaultTextReadsBackAsTheDefaultsWithACommentForEachKey) {
  const std::string text = FileText(Settings{});
  const ParsedFile parsed = ParseSettings(text, "rotorix.ini");
  EXPECT_EQ(parsed.values, Settings{});
  EXPECT_THAT(parsed.warnings, IsEmpty());
  // A setting added to or taken out of the file changes this count, so the number has to be
  // updated along with it.
  EXPECT_EQ(parsed.keys.size(), 25u);
  for (const auto& [where, placed] : parsed.keys) {
    // placed.line counts from zero here, so line - 1 is the line above the key, and that one must
    // be the comment. A key on the very first line would make the index wrap round and at() throw.
    // rfind with position 0 tests just the start of the line.
    EXPECT_EQ(Lines(text).at(static_cast<std::size_t>(placed.line - 1)).rfind("; ", 0), 0u) << where;
  }
  // The leading \n shows that the heading starts a line of its own, followed directly by the first
  // key's comment and then the key.
  EXPECT_THAT(text, ::testing::HasSubstr("\n[keys]\n; Steers up. Each action takes up to three keys by their "
                                         "SDL names, separated by commas.\n"
                                         "up = K, Up, Keypad 8\n"));
}

TEST(SettingsFile, RewriteChangesOnlyTheValuesThatChangedAndKeepsEverythingElse) {
  // Holds things a rewrite could easily lose: a byte order mark, \r\n line ends, a section and a
  // key the game does not know, and a comment behind a value.
  const std::string text =
      "\xEF\xBB\xBF; my notes\r\n[video]\r\nfps = 60\r\n[audio]\r\nmusic = 100 ; loud\r\nreverb = on\r\n"
      "[keys]\r\nfire = F\r\n";
  const ParsedFile parsed = ParseSettings(text, "rotorix.ini");
  Settings changed = parsed.values;
  changed.music = 0;
  changed.effects = 50;   // missing from its section: added at its end
  changed.intro = false;  // no such section: a new one at the end
  // The text has fire = F, so the second slot is new; the empty third slot must leave no trailing
  // comma in "F, G".
  changed.Keys(Action::Fire) = {'F', 'G', 0};
  // music goes from 100 to 0 with its comment kept, effects lands after the unknown reverb line
  // but still inside [audio], and [game] comes last behind a blank line.
  EXPECT_EQ(UpdatedText(parsed, changed),
            "\xEF\xBB\xBF; my notes\r\n[video]\r\nfps = 60\r\n[audio]\r\nmusic = 0 ; loud\r\nreverb = on\r\n"
            "effects = 50\r\n[keys]\r\nfire = F, G\r\n\r\n[game]\r\nintro = off\r\n");
  // Looking right is not enough: the rewritten text must also parse to the values that were asked
  // for.
  EXPECT_EQ(ParseSettings(UpdatedText(parsed, changed), "rotorix.ini").values, changed);
  // With nothing changed the result is the same text byte for byte, mark and line ends included.
  EXPECT_EQ(UpdatedText(parsed, parsed.values), text);
}

struct LineEndCase {
  const char* name;
  std::string eol;
  friend void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsLineEnds : public ::testing::TestWithParam<LineEndCase> {};

// A file keeps its own line ends, whichever they are; the lines the game adds end the same way.
TEST_P(SettingsLineEnds, ARewriteKeepsThem) {
  // The case belongs to the registered suite and outlives the test body, so a reference is enough.
  const std::string& e = GetParam().eol;
  // [mine] follows [audio] directly, so the added effects line has to go into the middle of the
  // text; put at the end of the file it would belong to [mine].
  const ParsedFile parsed =
      ParseSettings("[audio]" + e + "music = 100" + e + "[mine]" + e + "x = 1" + e, "r.ini");
  Settings changed = parsed.values;
  changed.music = 0;
  changed.effects = 50;
  changed.intro = false;
  const std::string text = UpdatedText(parsed, changed);
  // The doubled e is the end of "x = 1" followed by the blank line before the new section; both
  // use the file's own line end.
  EXPECT_EQ(text, "[audio]" + e + "music = 0" + e + "effects = 50" + e + "[mine]" + e + "x = 1" + e + e +
                      "[game]" + e + "intro = off" + e);
  EXPECT_EQ(ParseSettings(text, "r.ini").values, changed);
  EXPECT_THAT(ParseSettings(text, "r.ini").warnings, IsEmpty());
}

// The last argument puts the case name into the test name, where GoogleTest accepts just letters,
// digits and underscores; hence cr_lf.
INSTANTIATE_TEST_SUITE_P(Files, SettingsLineEnds,
                         ::testing::Values(LineEndCase{"lf", "\n"}, LineEndCase{"cr_lf", "\r\n"},
                                           LineEndCase{"cr", "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file and the options screen work from one table: every value the screen can step to is one the file
// takes back and that agrees with the others, and every line the screen shows can be changed there.
TEST(SettingsTable, EveryValueTheScreenStepsToIsOneTheFileTakes) {
  for (const Setting& row : Table()) {
    SCOPED_TRACE(std::string(row.section) + "." + row.name);
    // Starts out as the defaults; the read below must accept the row's own default text.
    Settings read;
    // read returns the complaint as text, so an empty string means the value was taken.
    EXPECT_EQ(row.read(row.write(Settings{}), read), "");
    EXPECT_TRUE(row.Agrees(Settings{}));
    // A row without a caption is not shown on the screen; it has to pass the two checks above and
    // nothing more.
    if (!row.caption) continue;
    // Comparing two bools for inequality is an exclusive or: a shown row is either stepped through
    // or holds an action's keys, not both and not neither.
    EXPECT_NE(row.step != nullptr, row.keysOf.has_value());
    if (!row.step) continue;
    for (int direction : {1, -1}) {
      Settings s;
      // s carries over from step to step, so each pass checks the value reached from the one
      // before, first in one direction and then, from fresh defaults, in the other.
      for (int i = 0; i < 24; ++i) {
        row.Step(s, direction);
        Settings back = s;
        // Puts this row back to its default before reading. Without it back would already equal s
        // as a copy, and the comparison would pass even if read stored nothing.
        row.Reset(back);
        EXPECT_EQ(row.read(row.write(s), back), "") << row.write(s);
        EXPECT_EQ(back, s);
        EXPECT_TRUE(row.Agrees(s)) << row.write(s);
      }
    }
  }
}

TEST(SettingsFile, KeyNamesReadAsTheyAreWritten) {
  // Codes without a name are passed over. For the others the name must lead back to the very same
  // code, so two codes cannot share a name.
  for (int code = 1; code < 256; ++code) {
    const std::string name = KeyName(code);
    if (!name.empty()) {
      EXPECT_EQ(KeyCodeFromName(name), code) << name;
    }
  }
  // Names are matched without regard to case.
  EXPECT_EQ(KeyCodeFromName("keypad enter"), 13);
  // The function keys are numbered in a row: F1 is 112 in the cases above, so F10 is 112 + 9 =
  // 121.
  EXPECT_EQ(KeyCodeFromName("f10"), 121);
  // 0 means there is no such key, the same 0 that marks an empty slot in a binding. F0, F25 and
  // Keypad 10 have the right form but a number out of range.
  EXPECT_EQ(KeyCodeFromName("F0"), 0);
  EXPECT_EQ(KeyCodeFromName("F25"), 0);
  EXPECT_EQ(KeyCodeFromName("Keypad 10"), 0);
  EXPECT_EQ(KeyCodeFromName(""), 0);
}

TEST(SettingsFile, PlayerFileFollowsXdgConfigHomeElseHome) {
  EXPECT_EQ(PlayerSettingsPath("/x/conf", "/home/p"), "/x/conf/rotorix/rotorix.ini");
  // A relative first argument is passed over just like an empty or null one, so the file's place
  // does not depend on the folder the game is started from.
  EXPECT_EQ(PlayerSettingsPath("relative", "/home/p"), "/home/p/.config/rotorix/rotorix.ini");
  EXPECT_EQ(PlayerSettingsPath("", "/home/p"), "/home/p/.config/rotorix/rotorix.ini");
  EXPECT_EQ(PlayerSettingsPath(nullptr, "/home/p"), "/home/p/.config/rotorix/rotorix.ini");
  // With neither folder known the path is empty, which SettingsFile takes to mean that there is no
  // file; see the last test.
  EXPECT_EQ(PlayerSettingsPath(nullptr, nullptr), "");
}

class SettingsOnDisk : public ::testing::Test {
 protected:
  std::vector<std::string> reported;
  // The callback holds this and appends to reported. That works because each SettingsFile is a
  // local of the test body and is gone before the fixture is.
  SettingsFile::Report Collect() {
    return [this](const std::string& line) { reported.push_back(line); };
  }
  testing::Sandbox box;
};

TEST_F(SettingsOnDisk, FirstStartWritesTheDefaultsIntoMissingFolders) {
  // Neither conf nor conf/rotorix exists yet, so the constructor has to make both before it can
  // write.
  const auto path = box.Scratch("conf/rotorix/rotorix.ini");
  SettingsFile file(path.string(), Collect());
  EXPECT_EQ(file.Values(), Settings{});
  EXPECT_THAT(reported, IsEmpty());
  EXPECT_EQ(testing::ReadFile(path), FileText(Settings{}));
  struct stat info {};
  // An ASSERT, since info holds nothing to check if stat fails.
  ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
  // The mask drops the file type bits; 0700 leaves the folder to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SettingsOnDisk, SaveKeepsTheRestAndLeavesNoTemporaryFile) {
  const auto path = box.Scratch("rotorix.ini");
  testing::WriteFile(path, "[mine]\nkept = yes\n[audio]\nmusic = 80\n");
  SettingsFile file(path.string(), Collect());
  Settings changed = file.Values();
  changed.music = 20;
  EXPECT_TRUE(file.Save(changed));
  // Just the digits of music differ from the text written above; the unknown section stays first
  // and no other defaults are added.
  EXPECT_EQ(testing::ReadFile(path), "[mine]\nkept = yes\n[audio]\nmusic = 20\n");
  EXPECT_EQ(file.Values(), changed);
  // Counts the entries directly in the sandbox; a temporary file left behind would make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(box.Root()), {}), 2);  // the file and game/
  EXPECT_THAT(reported, IsEmpty());
}

TEST_F(SettingsOnDisk, ALinkStaysALinkAndTheFileItLeadsToIsRewritten) {
  const auto kept = box.Scratch("dotfiles.ini");
  const auto link = box.Scratch("rotorix.ini");
  testing::WriteFile(kept, "[audio]\nmusic = 80\n");
  // From here on the game knows just the link's path. A rename onto that path would replace the
  // link by a plain file and leave dotfiles.ini at 80, so a save has to work on the file the link
  // leads to.
  std::filesystem::create_symlink(kept, link);
  SettingsFile file(link.string(), Collect());
  Settings changed = file.Values();
  changed.music = 30;
  EXPECT_TRUE(file.Save(changed));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testing::ReadFile(kept), "[audio]\nmusic = 30\n");
  EXPECT_THAT(reported, IsEmpty());
}

TEST_F(SettingsOnDisk, AFolderOrAFifoIsReportedOnceAndTheDefaultsPlayWithoutWriting) {
  const auto folder = box.Scratch("folder.ini");
  std::filesystem::create_directory(folder);
  const auto fifo = box.Scratch("fifo.ini");
  // A plain open of a FIFO for reading waits until somebody writes to it, so a reader that does
  // not guard against this would hang here rather than fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {folder, fifo}) {
    // Both rounds share one list; without this the second would still hold the first one's line.
    reported.clear();
    SettingsFile file(path.string(), Collect());
    EXPECT_EQ(file.Values(), Settings{});
    EXPECT_THAT(reported,
                ElementsAre(path.string() + ": open: not a regular file; using the default settings"));
    Settings changed;
    changed.music = 1;
    // The save is refused because the path does not lead to a regular file; the folder must still
    // be a folder at the end.
    EXPECT_FALSE(file.Save(changed));
    EXPECT_EQ(file.Values(), changed);  // the game plays on with what the player chose
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(SettingsOnDisk, AFolderThatCannotBeWrittenLosesOnlyTheSaving) {
  // Permission bits do not hold root back: the file would be created, no report would come, and
  // the check below would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const auto dir = box.Scratch("ro");
  std::filesystem::create_directory(dir);
  ::chmod(dir.c_str(), 0500);
  // The file is missing, so the constructor itself tries to write the defaults; the failure is
  // reported there, without a call to Save.
  SettingsFile file((dir / "rotorix.ini").string(), Collect());
  EXPECT_EQ(file.Values(), Settings{});
  EXPECT_THAT(reported, ElementsAre((dir / "rotorix.ini").string() +
                                    ": create: Permission denied; the settings are not saved"));
  ::chmod(dir.c_str(), 0700);
}

// The reader takes files up to kMaxFileBytes, so the game never writes a larger one: such a save is
// refused in one line and the file stays as it was; the values are in force all the same.
TEST_F(SettingsOnDisk, ASaveNeverWritesMoreThanTheReaderTakes) {
  const auto path = box.Scratch("rotorix.ini");
  // Notes of the player's own, in lines of 64 bytes, then one shorter: a byte short of the limit.
  std::string text = "[audio]\nmusic = 5\n";
  while (text.size() + 64 + 3 < kMaxFileBytes) text += "; " + std::string(61, 'x') + "\n";
  // Fills up to one byte short of the limit, the 3 being "; " and the line end. The text starts
  // with 18 bytes and 1023 lines of 64 bring it to 65490, so 42 x's make a line of 45 and a total
  // of 65535. The loop stops at 65532 at the latest, so this count cannot go below zero.
  text += "; " + std::string(kMaxFileBytes - 1 - text.size() - 3, 'x') + "\n";
  // The byte counts below hold just for this exact size, so the test stops here if the filling is
  // off.
  ASSERT_EQ(text.size(), kMaxFileBytes - 1);
  testing::WriteFile(path, text);
  SettingsFile file(path.string(), Collect());
  Settings louder = file.Values();
  louder.music = 100;  // two bytes more
  // Changing 5 to 100 would make 65535 + 2 = 65537 bytes, one past the limit of 65536.
  EXPECT_FALSE(file.Save(louder));
  EXPECT_EQ(testing::ReadFile(path), text);
  EXPECT_THAT(reported, ElementsAre(path.string() +
                                    ": the settings are not saved: the file would grow past 65536 bytes, the "
                                    "most the game reads"));
  EXPECT_EQ(file.Values(), louder);
  Settings fits = louder;
  // The refused save left 5 on disk, so the growth is counted from there and not from the 100 in
  // force: 65535 + 1 = 65536.
  fits.music = 10;  // one byte more: the most the reader takes
  EXPECT_TRUE(file.Save(fits));
  EXPECT_EQ(testing::ReadFile(path).size(), kMaxFileBytes);
  reported.clear();
  // A fresh reader must take a file of exactly the limit without a word, so the limit itself is
  // still allowed.
  EXPECT_EQ(SettingsFile(path.string(), Collect()).Values(), fits);
  EXPECT_THAT(reported, IsEmpty());
}

// Two copies of the game on one file, each saving what its player changed: neither undoes the other.
TEST_F(SettingsOnDisk, TwoCopiesSavingOneAfterTheOtherBothKeepTheirChanges) {
  const auto path = box.Scratch("rotorix.ini");
  testing::WriteFile(path, "[audio]\nmusic = 80\n");
  // Both copies read the file before either saves, so each starts from music 80.
  SettingsFile first(path.string(), Collect());
  SettingsFile second(path.string(), Collect());
  Settings a = first.Values();
  a.music = 10;
  EXPECT_TRUE(first.Save(a));
  Settings b = second.Values();  // still music 80 here, unchanged by this player
  b.effects = 20;
  b.Keys(Action::Fire) = {'F', 0, 0};
  // b still carries music 80. Writing all of b would undo the first copy's 10, so a save must
  // write what changed since its own last known values.
  EXPECT_TRUE(second.Save(b));
  // a has not seen the second copy's effects and fire; this save must leave both alone and add
  // just intro.
  a.intro = false;
  EXPECT_TRUE(first.Save(a));
  // The new sections stand in the order of the saves: [keys] from the second copy, then [game]
  // from the first copy's last save.
  EXPECT_EQ(testing::ReadFile(path),
            "[audio]\nmusic = 10\neffects = 20\n\n[keys]\nfire = F\n\n[game]\nintro = off\n");
  EXPECT_THAT(reported, IsEmpty());
}

// Whatever another program did to the file after the game read it, a save changes only the keys the
// player changed, on the file as it is now.
TEST_F(SettingsOnDisk, ASaveChangesOnlyThePlayersKeysOnTheFileAsItIsNow) {
  struct Meanwhile {
    const char* what;
    std::optional<std::string> disk;  // none: removed
    std::string saved;
  };
  // In the first case the game knows effects as 100 and finds 30 on disk; the player did not touch
  // it, so 30 stays. In the last there is no file to edit, so the save starts from the full
  // default text and puts music 20 into it.
  const std::vector<Meanwhile> cases = {
      {"another program added a section and changed a key",
       "; mine\r\n[audio]\r\nmusic = 80\r\neffects = 30\r\n[video]\r\nfps = 60\r\n",
       "; mine\r\n[audio]\r\nmusic = 20\r\neffects = 30\r\n[video]\r\nfps = 60\r\n"},
      {"an old editor saved it with CR line ends", "[audio]\rmusic = 80\r", "[audio]\rmusic = 20\r"},
      {"the player removed it", std::nullopt,
       UpdatedText(ParseSettings(FileText(Settings{}), "r.ini"), With([](Settings& s) { s.music = 20; }))},
  };
  for (const Meanwhile& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = box.Scratch("rotorix.ini");
    testing::WriteFile(path, "[audio]\nmusic = 80\n");
    // Must be opened before the disk is changed below, so that what the game knows and what the
    // file holds differ.
    SettingsFile file(path.string(), Collect());
    if (c.disk) {
      testing::WriteFile(path, *c.disk);
    } else {
      std::filesystem::remove(path);
    }
    Settings changed = file.Values();
    changed.music = 20;
    EXPECT_TRUE(file.Save(changed));
    EXPECT_EQ(testing::ReadFile(path), c.saved);
    EXPECT_THAT(reported, IsEmpty());
  }
}

// A line the reader refused because it clashed with another (confirm on back's button) is written as the
// game had it in force once the other changes, so the file reads back as what the player saw.
TEST_F(SettingsOnDisk, ALineRefusedForAClashIsSavedAsItWasInForce) {
  const auto path = box.Scratch("rotorix.ini");
  // b is the default back button, so this line is refused and confirm stays on a; that makes the
  // bindings equal to the defaults.
  testing::WriteFile(path, "[controller]\nconfirm = b\n");
  SettingsFile file(path.string(), Collect());
  EXPECT_EQ(file.Values().pad, PadBindings{});
  Settings changed = file.Values();
  // Moving back to y frees b. Were the old confirm line left alone, the next read would accept it
  // and confirm would jump from a to b.
  changed.pad.back = PadButton::Y;
  EXPECT_TRUE(file.Save(changed));
  // confirm is rewritten although the player changed back alone; a is what was in force.
  EXPECT_EQ(testing::ReadFile(path), "[controller]\nconfirm = a\nback = y\n");
  EXPECT_EQ(ParseSettings(testing::ReadFile(path), "r.ini").values, changed);
}

// Two copies saving at the same moment, again and again, each its own settings: the update lock keeps
// one's read and rename from falling between the other's, so every change is in the file at the end.
TEST_F(SettingsOnDisk, TwoWritersAtOnceNeverLoseAChange) {
  using Change = std::function<void(Settings&)>;
  // This list and the one below have no setting in common, so the expected result is the same
  // however the two threads' saves interleave.
  const std::vector<Change> mine = {
      [](Settings& s) { s.music = 1; },
      [](Settings& s) { s.effects = 2; },
      [](Settings& s) { s.scaling = Scaling::Stretch; },
      [](Settings& s) { s.filter = Filter::Linear; },
      [](Settings& s) { s.screen = 3; },
      [](Settings& s) { s.intro = false; },
      [](Settings& s) { s.mode = DisplayMode::Window; },
      [](Settings& s) { s.windowW = 1000, s.windowH = 700; },
  };
  std::vector<Change> theirs;
  for (std::size_t a = 0; a < kActionCount; ++a) {
    // a is captured by value because the functions run after the loop is over. The first action
    // gets 'A', the next 'B', and so on.
    theirs.push_back([a](Settings& s) { s.keys[a] = {static_cast<int>('A' + a), 0, 0}; });
  }
  for (int round = 0; round < 3; ++round) {
    // A new file for each round; on a used one the changes would already be there and a lost one
    // would go unseen.
    const auto path = box.Scratch("race" + std::to_string(round) + ".ini");
    // Creates the file with the defaults and is destroyed at once, so both threads start from an
    // existing file. No report callback is given.
    SettingsFile(path.string(), nullptr);
    // Each thread opens its own SettingsFile and saves after every single change, which gives many
    // chances to collide. The callback drops its lines instead of using Collect, as both threads
    // would otherwise append to one unguarded vector.
    const auto save = [&path](const std::vector<Change>& changes) {
      SettingsFile file(path.string(), [](const std::string&) {});
      Settings values = file.Values();
      for (const Change& change : changes) {
        change(values);
        file.Save(values);
      }
    };
    std::thread other(save, theirs);
    save(mine);
    // Has to come before the file is read, and before path, which the lambda holds by reference,
    // goes out of scope.
    other.join();
    Settings expected;
    for (const Change& change : mine) change(expected);
    for (const Change& change : theirs) change(expected);
    ASSERT_EQ(ParseSettings(testing::ReadFile(path), "r.ini").values, expected) << "round " << round;
  }
}

// Watching a replay only reads the settings: the file is neither made nor changed.
TEST_F(SettingsOnDisk, ReadOnlyUseNeverMakesOrChangesTheFile) {
  // The folder conf is missing too; ordinary use would create it, as the first test on disk shows.
  const auto missing = box.Scratch("conf/rotorix.ini");
  SettingsFile none(missing.string(), Collect(), SettingsFile::Use::ReadOnly);
  EXPECT_EQ(none.Values(), Settings{});
  Settings changed;
  changed.music = 1;
  // changed differs from the values in force, so there is something to save and the refusal comes
  // from the read-only use.
  EXPECT_FALSE(none.Save(changed));
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
  const auto path = box.Scratch("rotorix.ini");
  testing::WriteFile(path, "[audio]\nmusic = 80\n");
  SettingsFile existing(path.string(), Collect(), SettingsFile::Use::ReadOnly);
  EXPECT_EQ(existing.Values().music, 80);
  EXPECT_FALSE(existing.Save(changed));
  EXPECT_EQ(testing::ReadFile(path), "[audio]\nmusic = 80\n");
  // Unlike a save that fails, one refused for read-only use is no error: Save returns false and
  // nothing is reported.
  EXPECT_THAT(reported, IsEmpty());
}

// An empty path is what PlayerSettingsPath gives when no folder is known. Saving then returns
// false without a report, whereas a path that leads to something unusable is reported.
TEST_F(SettingsOnDisk, NoPathMeansTheDefaultsAndNoFile) {
  SettingsFile file("", Collect());
  Settings changed;
  changed.intro = false;
  EXPECT_FALSE(file.Save(changed));
  EXPECT_THAT(reported, IsEmpty());
}

}  // namespace
}  // namespace rotorix::settings
