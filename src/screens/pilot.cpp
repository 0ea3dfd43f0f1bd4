// Pilot name and map screen: class TForm6, the instance Form6.
#include "screens/pilot.h"

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "platform/toolkit/pointer.h"
#include "scores/score_file.h"

namespace rotorix::screens {

using platform::Font;
using platform::Rect;

namespace {

struct MapChoice {
  Rect button;
  Rect preview;
  std::uint32_t hudColor;
};

constexpr std::array<MapChoice, 4> kMaps = {{
    {{64, 72, 100, 23}, {40, 104, 169, 129}, platform::kYellow},     // grassland
    {{432, 72, 100, 23}, {408, 104, 169, 129}, platform::kRed},      // desert
    {{64, 248, 100, 23}, {40, 280, 169, 129}, platform::kRed},       // snow
    {{432, 248, 100, 23}, {416, 280, 169, 129}, platform::kYellow},  // lava
}};

}  // namespace

std::uint32_t MapHudColor(int k) {
  return kMaps[static_cast<std::size_t>(k - 1)].hudColor;
}

TForm6::TForm6(platform::Application& app, Screens& screens)
    : TForm(app, "Form6", 640, 480),
      Shape1(*this, "Shape1", Rect{0, 0, 640, 480}, platform::kGreen, platform::kYellow, 5),
      Label1(*this, "Label1", Rect{16, 8, 592, 40}, "Select enter your name and select map",
             Font::CharHeight("Arial", 35, platform::kYellow)),
      Edit1(*this, "Edit1", Rect{232, 120, 137, 24}, "no name", platform::kGreen,
            Font::CharHeight("Arial", 13, platform::kYellow)),
      screens_(screens) {
  for (int k = 1; k <= 4; ++k) {
    const MapChoice& map = kMaps[static_cast<std::size_t>(k - 1)];
    auto& button = Buttons[static_cast<std::size_t>(k - 1)];
    button = std::make_unique<platform::TLbSpeedButton>(
        *this, "LbSpeedButton" + std::to_string(k), map.button, std::to_string(k), platform::kGreen,
        platform::kLime, Font::CharHeight("MS Sans Serif", 11, platform::kBlack));
    button->onClick = [this, k] { MapButtonClick(k); };
    Previews[static_cast<std::size_t>(k - 1)] =
        std::make_unique<platform::TImage>(*this, "Image" + std::to_string(k), map.preview,
                                           assets::ScreenPictureWhenShown("preview" + std::to_string(k)));
  }
  // The box shows a name as the score table will keep it, letter for letter.
  Edit1.keep = [](std::string_view typed) { return scores::AsStored(typed); };
  CenterOnScreen();
}

void TForm6::FormActivate() {
  App().GetPointer().ShowCursor(true);
}

void TForm6::FormKeyDown(int vk) {
  Edit1.EditKey(vk);
}

void TForm6::FormText(std::string_view utf8) {
  Edit1.TypeText(utf8);
}

void TForm6::MapButtonClick(int k) {
  game::TForm1& form1 = *screens_.Form1;
  form1.Mission().PlayerName = Edit1.Text();
  // The pointer goes only once the map has loaded, so a failed load leaves it
  // on this screen for another try.
  form1.DXImageList1.ImageByIndex(1).LoadFromFile(assets::kMapFiles[static_cast<std::size_t>(k - 1)]);
  App().GetPointer().ShowCursor(false);
  form1.Mission().HudColor = MapHudColor(k);
  form1.Mission().MapNumber = k;
  Close();
}

}  // namespace rotorix::screens
