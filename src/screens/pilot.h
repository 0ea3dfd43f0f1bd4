#pragma once
// Pilot name and map screen: class TForm6, the instance Form6.
// An edit box for the name and four map buttons with their previews. A click
// takes the name, loads the map as the background of every mission and picks
// the head-up display's colour. A game controller moves a focus between the
// name box and the buttons, and spells the name on a letter picker; the
// keyboard moves the same focus with Tab, and a click on a map's picture
// takes that map as its button does.
#include <array>
#include <memory>

#include "platform/toolkit/forms.h"
#include "screens/screens.h"

namespace rotorix::screens {

// The head-up display's colour over map K (1 to 4).
std::uint32_t MapHudColor(int k);

class TForm6 : public platform::TForm {
 public:
  TForm6(platform::Application& app, Screens& screens);
  void FormActivate() override;
  void FormKeyDown(int vk) override;
  void FormKeyUp(int vk) override;
  void FormText(std::string_view utf8) override;
  void FormPadKey(platform::PadKey key, bool down) override;
  void Paint(platform::Canvas& canvas) override;
  // Map button K (1 to 4) clicked.
  void MapButtonClick(int k);

  platform::TShape Shape1;
  platform::TLabel Label1;
  platform::TEdit Edit1;
  std::array<std::unique_ptr<platform::TLbSpeedButton>, 4> Buttons;  // LbSpeedButton1 to 4
  std::array<std::unique_ptr<platform::TImage>, 4> Previews;         // Image1 to 4

 private:
  void MovePadFocus(int to);
  void ShowFocus();
  // Tab and the arrows, Enter and Space while a map has the focus.
  bool FocusKey(int vk);
  void ArmFocused();
  void PickerKey(platform::PadKey key);
  void PickerConfirm();
  void NameEdited();
  void PaintPicker(platform::Canvas& canvas, int x, int y);
  platform::TLbSpeedButton* FocusedButton();
  Screens& screens_;
  // The focus: 0 the name box, K map button K. It shows only once a
  // controller's key or Tab has been pressed here.
  int padFocus_ = 0;
  bool padUsed_ = false;
  int armed_ = 0;    // the map button confirm went down on; its release clicks it
  int armedBy_ = 0;  // the key (Enter or Space) that armed it, 0 for the controller's confirm
  bool picking_ = false;
  int pickRow_ = 0, pickColumn_ = 0;  // the picker's chosen cell
};

}  // namespace rotorix::screens
