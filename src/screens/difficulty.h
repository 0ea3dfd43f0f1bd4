#pragma once
// Difficulty screen: class TForm3, the instance Form3.
// Levels "1" to "9" and "SCORE MODE", moved with Up and Down on each key
// press, clamped, the selected entry in black and the others in yellow. Enter
// starts the mission on release; Esc goes back.
#include <array>
#include <memory>

#include "platform/toolkit/forms.h"
#include "screens/screens.h"

namespace rotorix::screens {

class TForm3 : public platform::TForm {
 public:
  TForm3(platform::Application& app, Screens& screens);
  void FormCreate() override;
  void FormShow() override;
  void FormKeyDown(int vk) override;
  void FormKeyUp(int vk) override;

  int DifficultyIndex() const { return difficultyIndex_; }
  // Entry 1 to 10; entry N is shown by label number N + 1.
  platform::TLabel& EntryLabel(int entry) { return *entries_[static_cast<std::size_t>(entry - 1)]; }

 private:
  // With contrast on, the chosen entry stands on a bright backing.
  void MarkChosen();
  Screens& screens_;
  int difficultyIndex_ = 1;
  platform::TImage Image1;
  platform::TLabel Label1;
  std::array<std::unique_ptr<platform::TLabel>, 10> entries_;  // Label2 to Label11
};

}  // namespace rotorix::screens
