#pragma once
// Options screen: the instance FormOptions, opened with O from the main menu.
// In the difficulty screen's look: one line per setting, the chosen one in
// black on a yellow bar and the others in yellow. Up and Down choose a line,
// Left and Right change its value, Enter on a key line waits for the next key
// (Esc cancels) and adds it in front of that action's keys, Delete keeps only
// the first, Enter on "DEFAULTS" puts everything back. A key that another
// action had moves here and the line under the list says so; it is refused
// when it is that action's only key. On a line that has its three keys, Left
// and Right choose the one (in brackets) that a new key replaces. The PAD
// lines choose the controller's steering, buttons and dead zone; they are
// listed once a controller has been used (or the file set them). The list
// scrolls through 14 places, with arrows where it runs on. The lines are the
// settings table's (settings/table.h); DISPLAY follows the window's mode.
// Each change is heard or seen at once; Esc goes back to the menu. However
// the screen closes, the file is saved when something changed.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/forms.h"
#include "screens/screens.h"
#include "settings/settings_file.h"
#include "settings/table.h"

namespace rotorix::screens {

class TFormOptions : public platform::TForm {
 public:
  // apply puts settings in force at once (the volumes, the picture, the keys).
  TFormOptions(platform::Application& app, Screens& screens, settings::SettingsFile& file,
               std::function<void(const settings::Settings&)> apply);
  ~TFormOptions() override;
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  void FormKeyDown(int vk) override;
  void FormPadKey(platform::PadKey key, bool down) override;
  void FormInputChanged() override;
  // Where the game's window is, full screen or not, as it is now (Alt+Enter changes it behind the
  // screen's back); the file's value when there is no window.
  void SetDisplayModeSource(std::function<std::optional<settings::DisplayMode>()> source) {
    displayMode_ = std::move(source);
  }
  const std::string& Status() const { return Status_.Caption(); }

  // Whether the settings are kept in a file, which the main menu's hint points to.
  bool KeepsAFile() const { return !file_.Path().empty(); }
  int LineIndex() const { return line_; }
  const settings::Settings& Values() const { return values_; }

 private:
  void Change(int step);
  void Capture(int vk);
  void Changed();
  void ListLines(bool withPad);
  std::string Caption(int slot) const;
  void ShowLines();
  int Place() const;  // the chosen line's place in lines_
  void Leave();
  void ShowHints();
  void Say(std::string text);
  std::string ValueText(const settings::Setting& row) const;

  Screens& screens_;
  settings::SettingsFile& file_;
  std::function<void(const settings::Settings&)> apply_;
  settings::Settings values_;
  std::vector<const settings::Setting*> all_;  // every line the screen has: the table's, then DEFAULTS (none)
  int line_ = 0;                               // the chosen one, in all_
  std::vector<int> lines_;  // the lines in the list, the controller's only once one has been used
  int top_ = 0;             // the list's first line shown: it scrolls when there are more lines than places
  bool capturing_ = false;
  int replaced_ = 2;  // on a line with three keys, the one a new key replaces
  std::function<std::optional<settings::DisplayMode>()> displayMode_;
  platform::TImage Image1;
  platform::TLabel Label1;
  platform::TLabel Label2;   // the keys this screen takes
  platform::TLabel Status_;  // what the last change did to another line, or why it was refused
  platform::TLabel More1;    // the list goes on above
  platform::TLabel More2;    // and below
  std::vector<std::unique_ptr<platform::TShape>> bars_;  // behind the chosen line
  std::vector<std::unique_ptr<platform::TLabel>> names_;
  std::vector<std::unique_ptr<platform::TLabel>> valueLabels_;
};

}  // namespace rotorix::screens
