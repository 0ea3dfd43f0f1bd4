#pragma once
// Options screen: the instance FormOptions, opened with O from the main menu.
// In the difficulty screen's look: one line per setting, the chosen one in
// black and the others in yellow. Up and Down choose a line, Left and Right
// change its value, Enter on a key line waits for the next key (Esc cancels)
// and adds it in front of that action's keys, Delete keeps only the first,
// Enter on "DEFAULTS" puts everything back. The PAD lines choose the
// controller's steering and buttons; they are listed once a controller has
// been used (or the file set them), and the list then scrolls through the
// same 14 places. The lines are the settings table's (settings/table.h).
// Each change is heard or seen at once; Esc goes back to the menu. However
// the screen closes, the file is saved when something changed.
#include <functional>
#include <memory>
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

  Screens& screens_;
  settings::SettingsFile& file_;
  std::function<void(const settings::Settings&)> apply_;
  settings::Settings values_;
  std::vector<const settings::Setting*> all_;  // every line the screen has: the table's, then DEFAULTS (none)
  int line_ = 0;                               // the chosen one, in all_
  std::vector<int> lines_;  // the lines in the list, the controller's only once one has been used
  int top_ = 0;             // the list's first line shown: it scrolls when there are more lines than places
  bool capturing_ = false;
  platform::TImage Image1;
  platform::TLabel Label1;
  platform::TLabel Label2;  // the keys this screen takes
  std::vector<std::unique_ptr<platform::TLabel>> names_;
  std::vector<std::unique_ptr<platform::TLabel>> valueLabels_;
};

}  // namespace rotorix::screens
