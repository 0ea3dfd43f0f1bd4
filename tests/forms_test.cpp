// The controls the screens are made of, and the error box's text rule.
#include "platform/toolkit/forms.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "game_fixture.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/keymap.h"
#include "platform/toolkit/pointer.h"

namespace rotorix {
namespace {

using platform::InputEvent;

class Idle : public platform::EventSource {
 public:
  std::optional<InputEvent> Next(std::int64_t) override { return std::nullopt; }
};

class FormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::StartSdlHeadless(); }
  platform::VirtualClock clock_;
  Idle events_;
  platform::Trace trace_;
  platform::Application app_{clock_, events_, trace_, nullptr};
  platform::TForm form_{app_, "Form9", 640, 480};
};

TEST(ErrorBoxText, AFullStopFollowsALastCharacterThatSortsAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"File not found", "File not found."},
      {"I/O error 5", "I/O error 5."},
      {"Image 'back1' not found", "Image 'back1' not found."},
      {"Done.", "Done."},
      {"Stop!", "Stop!"},  // '!' sorts before the full stop
      {"", ""},
  };
  for (const auto& [message, shown] : cases)
    EXPECT_EQ(platform::Application::BoxText(message), shown) << message;
}

TEST_F(FormsTest, EditBoxEditsWholeCharactersAtTheCaret) {
  platform::TEdit edit(form_, "Edit1", {10, 10, 137, 24}, "no name", platform::kGreen,
                       platform::Font::CharHeight("Arial", 13, platform::kYellow));
  EXPECT_EQ(edit.Caret(), edit.Text().size());  // the caret starts at the end
  for (int i = 0; i < 7; ++i) edit.EditKey(8);  // Backspace
  EXPECT_EQ(edit.Text(), "");
  edit.EditKey(8);  // nothing left: nothing happens
  edit.TypeText("Zoë");
  edit.EditKey(37);  // Left over the two-byte ë
  EXPECT_EQ(edit.Caret(), 2u);
  edit.TypeText("\t\n!");  // one line: control characters are dropped
  EXPECT_EQ(edit.Text(), "Zo!ë");
  edit.EditKey(36);  // Home
  edit.EditKey(46);  // Delete
  EXPECT_EQ(edit.Text(), "o!ë");
  edit.EditKey(35);  // End
  edit.EditKey(8);
  EXPECT_EQ(edit.Text(), "o!");
  EXPECT_FALSE(edit.EditKey(13));  // Enter is not an editing key
}

TEST_F(FormsTest, EditBoxSelectsItsTextOnFocusAndTypingReplacesIt) {
  platform::TEdit edit(form_, "Edit1", {10, 10, 137, 24}, "no name", platform::kGreen,
                       platform::Font::CharHeight("Arial", 13, platform::kYellow));
  form_.EnterFirstControl();
  EXPECT_EQ(edit.SelText(), "no name");
  edit.TypeText("A");
  edit.TypeText("ce");
  EXPECT_EQ(edit.Text(), "Ace");
  EXPECT_EQ(edit.SelText(), "");
  // Backspace takes the whole selection; an arrow only ends it.
  edit.SelectAll();
  edit.EditKey(8);
  EXPECT_EQ(edit.Text(), "");
  edit.TypeText("Zoë");
  edit.SelectAll();
  edit.EditKey(37);  // Left: the caret goes to the selection's start
  EXPECT_EQ(edit.Caret(), 0u);
  EXPECT_EQ(edit.SelText(), "");
  edit.TypeText("!");
  EXPECT_EQ(edit.Text(), "!Zoë");
}

// A box with a limit takes letters (not bytes) up to it, typed or pasted,
// and a selection typed over makes room.
TEST_F(FormsTest, EditBoxHoldsAtMostItsLetters) {
  platform::TEdit edit(form_, "Edit1", {10, 10, 137, 24}, "", platform::kGreen,
                       platform::Font::CharHeight("Arial", 13, platform::kYellow));
  edit.maxLetters = 5;
  edit.TypeText("Zo\xc3\xab \xc5\x81ukasz");  // Zoë Łukasz
  EXPECT_EQ(edit.Text(), "Zo\xc3\xab \xc5\x81");
  edit.TypeText("x");
  EXPECT_EQ(edit.Text(), "Zo\xc3\xab \xc5\x81");
  edit.EditKey(8);  // Backspace
  edit.TypeText("\tab");
  EXPECT_EQ(edit.Text(), "Zo\xc3\xab a");
  edit.SelectAll();
  edit.TypeText(std::string(1 << 20, 'p'));  // a megabyte pasted
  EXPECT_EQ(edit.Text(), "ppppp");
  // What the owner keeps of the text is cut too.
  edit.SelectAll();
  edit.keep = [](std::string_view typed) { return std::string(typed) + std::string(typed); };
  edit.TypeText("abcd");
  EXPECT_EQ(edit.Text(), "abcda");
}

TEST_F(FormsTest, LongTextScrollsInsideTheBoxAndKeepsTheCaretInView) {
  platform::TEdit edit(form_, "Edit1", {0, 0, 137, 24}, "", platform::kGreen,
                       platform::Font::CharHeight("Arial", 13, platform::kYellow));
  const std::string longName(80, 'W');
  edit.TypeText(longName);
  EXPECT_EQ(edit.Text(), longName);  // no length limit
  platform::SurfacePtr screen(SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 16, SDL_PIXELFORMAT_RGB565));
  platform::Canvas canvas(screen.get(), app_.Text());
  canvas.Fill(platform::kBlack);
  edit.Paint(canvas, 100, 100);
  // Nothing is drawn outside the box on either side, and the caret (yellow) is inside it.
  for (int y = 95; y < 130; ++y) {
    for (const int x : {100 - 40, 100 - 1, 100 + 137 + 2}) EXPECT_EQ(canvas.PixelAt(x, y), 0) << x << "," << y;
  }
  int caretColumns = 0;
  for (int x = 100; x < 100 + 137; ++x) {
    if (canvas.PixelAt(x, 112) == platform::To565(platform::kYellow)) ++caretColumns;
  }
  EXPECT_GT(caretColumns, 0);
}

TEST_F(FormsTest, ButtonClicksOnlyWhenReleasedOverIt) {
  platform::TLbSpeedButton button(form_, "LbSpeedButton1", {64, 72, 100, 23}, "1", platform::kGreen,
                                  platform::kLime, platform::Font::CharHeight("MS Sans Serif", 11, 0));
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  form_.MoveTo(80, 60);
  form_.MouseMove(150, 140);
  EXPECT_TRUE(button.Hot());
  form_.MouseDown(150, 140);
  EXPECT_TRUE(button.Pressed());
  form_.MouseUp(400, 400);  // dragged off before release
  EXPECT_EQ(clicks, 0);
  form_.MouseDown(150, 140);
  form_.MouseUp(151, 141);
  EXPECT_EQ(clicks, 1);
  form_.MouseDown(10, 10);  // outside every control
  form_.MouseUp(150, 140);
  EXPECT_EQ(clicks, 1);
}

// Events handed over one by one, then nothing.
class Queue : public platform::EventSource {
 public:
  explicit Queue(std::vector<InputEvent> events) : events_(std::move(events)) {}
  std::optional<InputEvent> Next(std::int64_t) override {
    if (next_ >= events_.size()) throw std::runtime_error("the loop asked for more events than were given");
    return events_[next_++];
  }

 private:
  std::vector<InputEvent> events_;
  std::size_t next_ = 0;
};

TEST(WindowCommands, CloseEndsTheScreenInFrontAndTerminationEndsEveryLoop) {
  struct Case {
    InputEvent::Kind kind;
    bool terminated;
  };
  for (const Case c : {Case{InputEvent::Kind::Quit, false}, Case{InputEvent::Kind::Terminate, true}}) {
    platform::VirtualClock clock;
    InputEvent event;
    event.kind = c.kind;
    Queue events({event});
    platform::Trace trace;
    platform::Application app(clock, events, trace, nullptr);
    platform::TForm main(app, "Form1", 800, 600), menu(app, "Form2", 800, 600);
    app.SetMainForm(main);
    menu.ShowModal();  // returns once the one event has ended its loop
    EXPECT_FALSE(menu.Visible());
    EXPECT_EQ(app.Terminated(), c.terminated);
  }
}

// A screen that runs a step when it is activated and closes at once.
class OneStepScreen : public platform::TForm {
 public:
  OneStepScreen(platform::Application& app, std::function<void()> step)
      : TForm(app, "Form8", 800, 600), step_(std::move(step)) {}
  void FormActivate() override {
    if (step_) step_();
    Close();
  }

 private:
  std::function<void()> step_;
};

// Records each change asked of the system's text input.
class TextInputWatch : public platform::EventSource {
 public:
  std::optional<InputEvent> Next(std::int64_t) override { return std::nullopt; }
  void TakeText(bool on) override { asked.push_back(on); }
  std::vector<bool> asked;
};

TEST(TextInput, IsOnOnlyWhileTheScreenInFrontHasItsFocusInAnEditBox) {
  testing::StartSdlHeadless();
  platform::VirtualClock clock;
  TextInputWatch events;
  platform::Trace trace;
  platform::Application app(clock, events, trace, nullptr);
  platform::TForm main(app, "Form1", 800, 600);
  app.SetMainForm(main);
  OneStepScreen box(app, nullptr);  // an error box over the name screen
  std::vector<bool> whileNamed;
  OneStepScreen name(app, [&] {
    whileNamed = events.asked;
    box.ShowModal();
  });
  platform::TEdit edit(name, "Edit1", {10, 10, 137, 24}, "no name", platform::kGreen,
                       platform::Font::CharHeight("Arial", 13, platform::kYellow));
  OneStepScreen menu(app, nullptr);
  name.ShowModal();
  menu.ShowModal();
  EXPECT_EQ(whileNamed, std::vector<bool>{true});
  // Off under the box, on again after it, off when the name screen closes;
  // the menu, with no edit box, asks for nothing.
  EXPECT_EQ(events.asked, (std::vector<bool>{true, false, true, false}));
}

struct ShapeCase {
  const char* name;
  std::vector<int> selectedMeanwhile;  // shapes selected while the screen is up; -1 shows a nested screen
  int after;
  friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

class ModalPointer : public FormsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ModalPointer, TheShapeBeforeComesBackUnlessAnotherWasSelectedMeanwhile) {
  const ShapeCase& c = GetParam();
  app_.SetMainForm(form_);
  platform::Pointer& pointer = app_.GetPointer();
  pointer.SetShape(5);
  OneStepScreen inner(app_, [&] { pointer.SetShape(7); });
  OneStepScreen quiet(app_, nullptr);
  OneStepScreen screen(app_, [&] {
    EXPECT_EQ(pointer.Shape(), 0);  // the default while a screen is up
    for (int shape : c.selectedMeanwhile) {
      if (shape == -1) {
        quiet.ShowModal();
      } else if (shape == -2) {
        inner.ShowModal();
      } else {
        pointer.SetShape(shape);
      }
    }
  });
  screen.ShowModal();
  EXPECT_EQ(pointer.Shape(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ModalPointer,
                         ::testing::Values(ShapeCase{"NothingSelected", {}, 5},
                                           ShapeCase{"AnotherSelected", {7}, 0},
                                           ShapeCase{"AnotherSelectedAndUndone", {7, 0}, 0},
                                           ShapeCase{"TheDefaultSelectedAgain", {0}, 5},
                                           ShapeCase{"ANestedScreenThatSelectsNothing", {-1}, 5},
                                           ShapeCase{"ANestedScreenThatSelectsAShape", {-2}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyCodes, KeypadSendsNavigationKeysToScreensOnlyWithNumLockOff) {
  struct Case {
    int tableVk;
    bool numLock;
    int screenVk;
  };
  const Case cases[] = {{104, true, 104}, {104, false, 38}, {98, false, 40},
                        {100, false, 37}, {102, false, 39}, {96, false, 45},
                        {110, false, 46}, {38, false, 38},  {13, true, 13}};
  for (const Case& c : cases) EXPECT_EQ(platform::ScreenVk(c.tableVk, c.numLock), c.screenVk) << c.tableVk;
}

}  // namespace
}  // namespace rotorix
