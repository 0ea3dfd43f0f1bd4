#include "program/program.h"

#include "assets/catalogue.h"
#include "game/game_screen.h"
#include "screens/difficulty.h"
#include "screens/info.h"
#include "screens/intro.h"
#include "screens/main_menu.h"
#include "screens/options.h"
#include "screens/pilot.h"

namespace rotorix::program {

using screens::TForm2;
using screens::TForm3;
using screens::TForm4;
using screens::TForm5;
using screens::TForm6;
using screens::TFormOptions;

struct Program::Owned {
  std::unique_ptr<game::TForm1> form1;
  std::unique_ptr<TForm2> form2;
  std::unique_ptr<TForm3> form3;
  std::unique_ptr<TForm4> form4;
  std::unique_ptr<TForm5> form5;
  std::unique_ptr<TForm6> form6;
  std::unique_ptr<TFormOptions> options;
};

namespace {
template <typename Form>
Form* Created(std::unique_ptr<Form>& slot, std::unique_ptr<Form> form) {
  slot = std::move(form);
  slot->FormCreate();
  return slot.get();
}
}  // namespace

Program::Program(const ProgramSetup& setup)
    : systemBox_(setup.systemBox),
      presenter_(setup.presenter),
      defaults_(setup.settings ? nullptr : std::make_unique<settings::SettingsFile>("", nullptr)),
      settings_(setup.settings ? setup.settings : defaults_.get()),
      owned_(std::make_unique<Owned>()) {
  audio_ = std::make_unique<platform::AudioDevice>(setup.audioDevice);
  app_ = std::make_unique<platform::Application>(setup.clock, setup.events, setup.trace, setup.presenter);
  app_->SetClipboard(setup.clipboard);
  app_->Title = "Kordavan";
  TraceSettings();
  platform::Application& app = *app_;
  screens_.Form1 = Created(owned_->form1, std::make_unique<game::TForm1>(app, *audio_, assets::kMusicFile));
  app.SetMainForm(*screens_.Form1);
  screens_.Form1->OnStartupChain = [this] { StartupChain(); };
  screens_.Form1->OnShowMainMenu = [this] { screens_.Form2->ShowModal(); };
  screens_.Form2 = Created(owned_->form2, std::make_unique<TForm2>(app, screens_));
  screens_.Form3 = Created(owned_->form3, std::make_unique<TForm3>(app, screens_));
  screens_.Form4 = Created(owned_->form4, std::make_unique<TForm4>(app, screens_));
  screens_.Form5 =
      Created(owned_->form5, std::make_unique<TForm5>(app, *audio_, screens_, assets::kIntroVideoFile));
  screens_.Form6 = Created(owned_->form6, std::make_unique<TForm6>(app, screens_));
  screens_.FormOptions = Created(
      owned_->options, std::make_unique<TFormOptions>(app, screens_, *settings_,
                                                      [this](const auto& values) { ApplySettings(values); }));
  // The window starts as the command line or the settings said; only a change on the options screen
  // moves it afterwards.
  shownMode_ = settings_->Values().mode;
  screens_.FormOptions->SetDisplayModeSource([this]() -> std::optional<settings::DisplayMode> {
    return presenter_ ? presenter_->ShownMode() : std::nullopt;
  });
  ApplySettings(settings_->Values());
}

void Program::ApplySettings(const settings::Settings& values) {
  audio_->SetVolumes(values.music, values.effects);
  screens_.Form1->SetKeys(values.keys);
  screens_.Form1->SetSpeed(values.speed);
  screens_.Form1->SetToggleFire(values.toggleFire);
  screens_.Form1->SetContrast(values.contrast);
  app_->SetPadBindings(values.pad);
  if (presenter_) presenter_->SetScaling(values.scaling, values.filter);
  if (presenter_ && values.mode != shownMode_) presenter_->SetShownMode(values.mode);
  shownMode_ = values.mode;
}

// The settings a run starts with, when it was given a file: a run without one
// plays with the defaults and its trace is what it always was.
void Program::TraceSettings() {
  platform::Trace& trace = app_->GetTrace();
  if (!trace.On() || settings_->Path().empty()) return;
  platform::TraceEvent event("settings");
  settings::ForEachSetting(settings_->Values(), [&](const char* section, const char* key,
                                                    const std::string& value) {
    // The controller's fire and boost, and the fire mode, are named apart from the keys'.
    const std::string_view from(section);
    event.Str(from == "controller" || from == "access" ? std::string(section) + "." + key : std::string(key),
              value);
  });
  trace.Emit(event);
}

Program::~Program() {
  // The screens go before the application and the sound device they use.
  owned_.reset();
  app_.reset();
  audio_.reset();
}

int Program::Run() {
  if (!ShowGameWindow()) return 1;
  // The first showing of the game screen sets its display up once, and the
  // display's set-up runs the start-up chain.
  app_->Guard([this] { screens_.Form1->DXDraw1.Initialize(); });
  app_->Run();
  return 0;
}

// The window appears only now, with every screen made, so a screen that
// cannot be made shows its error alone. A display that cannot be set up is
// reported in the system's box, as the game's own box would be in the
// window that is missing; the start-up chain does not run, and with no
// window to play in the program ends.
bool Program::ShowGameWindow() {
  try {
    app_->ShowWindow();
    return true;
  } catch (const std::exception& e) {
    const std::string text = platform::Application::ReportError(app_->GetTrace(), app_->Title, e.what());
    if (systemBox_) systemBox_(app_->Title, text);
    return false;
  }
}

void Program::StartupChain() {
  game::TForm1& form1 = *screens_.Form1;
  screens_.Form5->Timer1.SetEnabled(true);
  // Without the intro the chain goes on as after an Esc at its first instant:
  // its timer runs on, and the video never plays.
  if (settings_->Values().intro) screens_.Form5->ShowModal();
  if (app_->Terminated()) return;
  // The repeat is counted from when the music starts, whether the intro played
  // to its end, was skipped or is off (arming it again at the intro's 36 s
  // keeps its count).
  form1.Timer6.SetEnabled(true);
  form1.MediaPlayer1.Play();
  // Without a usable sound device the game plays on silently: the failure
  // is reported once and the chain goes on.
  app_->Guard([&] { form1.DXSound1.Initialize(); });
  screens_.Form6->ShowModal();
  if (app_->Terminated()) return;
  screens_.Form2->ShowModal();
}

int RunProgram(const ProgramSetup& setup, const std::function<void(Program&)>& onCreated,
               const std::function<void(Program&)>& onEnded) {
  std::unique_ptr<Program> program;
  try {
    program = std::make_unique<Program>(setup);
  } catch (const std::exception& e) {
    const std::string text = platform::Application::ReportError(setup.trace, "Application Error", e.what());
    if (setup.systemBox) setup.systemBox("Application Error", text);
    return 1;
  }
  if (onCreated) onCreated(*program);
  const int status = program->Run();
  if (onEnded) onEnded(*program);
  return status;
}

}  // namespace rotorix::program
