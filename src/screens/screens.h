#pragma once
// The six screens and the options, made once at start-up and shown and hidden for the whole
// run. Each screen reaches the others through this table.
namespace rotorix::game {
class TForm1;
}

namespace rotorix::screens {

class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TFormOptions;

struct Screens {
  game::TForm1* Form1 = nullptr;  // the game screen, the main screen
  TForm2* Form2 = nullptr;        // main menu
  TForm3* Form3 = nullptr;        // difficulty
  TForm4* Form4 = nullptr;        // info (credits)
  TForm5* Form5 = nullptr;        // intro video
  TForm6* Form6 = nullptr;        // pilot name and map
  TFormOptions* FormOptions = nullptr;  // the player's settings
};

}  // namespace rotorix::screens
