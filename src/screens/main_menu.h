#pragma once
// Main menu screen: class TForm2, the instance Form2.
// The title picture, three entries (new game, credits, quit) moved with Up and
// Down and chosen with Enter on release, and the five-place high-score table
// in red in the top-left corner.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/forms.h"
#include "screens/screens.h"

namespace rotorix::screens {

// A row of the table as "name - score", the name cut short with an ellipsis when the row would be wider
// than maxWidth pixels (widthOf measures a text); the score always shows whole.
std::string FitScoreRow(const std::string& name, const std::string& score, int maxWidth,
                        const std::function<int(const std::string&)>& widthOf);

class TForm2 : public platform::TForm {
 public:
  TForm2(platform::Application& app, Screens& screens);
  void FormCreate() override;
  void FormShow() override;
  void FormKeyUp(int vk) override;
  // A controller's Start opens the options as O does.
  int KeyForPad(platform::PadKey key) const override;
  // The menu moves on a key's release: a held direction moves it again at each repeat.
  void FormPadRepeat(platform::PadKey key) override;
  // The options hint names Start once the controller was the last used.
  void FormInputChanged() override;

  int MenuIndex() const { return menuIndex_; }
  platform::TLabel& ScoreLabel(int place) { return *labels_[static_cast<std::size_t>(place - 1)]; }
  bool HighlightVisible(int entry) const {
    return highlights_[static_cast<std::size_t>(entry - 1)]->Visible();
  }

 private:
  void ShowHighlight();
  void ShowHint();
  Screens& screens_;
  int menuIndex_ = 1;
  platform::TImage Image1;
  std::array<std::unique_ptr<platform::TImage>, 3> highlights_;  // Image2, Image3, Image4
  std::array<std::unique_ptr<platform::TLabel>, 5> labels_;      // Label1 to Label5
  platform::TLabel hint_;                                        // where the options are
};

}  // namespace rotorix::screens
