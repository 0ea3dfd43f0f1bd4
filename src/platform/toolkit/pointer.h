#pragma once
// The mouse pointer: a display counter (visible while it is 0 or more), a
// table of loaded pointers by number, and the application-wide shape
// (0 is the default arrow).
#include <map>
#include <memory>
#include <string>

namespace rotorix::platform {

class Application;

class Pointer {
 public:
  explicit Pointer(Application& app);
  ~Pointer();
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;

  void ShowCursor(bool show);
  int Counter() const { return counter_; }
  int Shape() const { return shape_; }
  void SetShape(int shape);
  // How many times a shape has been selected: a modal screen compares it
  // before and after to see whether another shape was chosen meanwhile.
  int Selections() const { return selections_; }
  // Whether the pointer is over a text control, which shows the text I-beam
  // while the application-wide shape is the default.
  void SetOverText(bool on);
  // Loads an animated (or static) pointer file into slot `number`, replacing
  // what was there. A missing or bad file leaves the slot empty, silently.
  void LoadFromFile(int number, const std::string& path);
  bool HasCursor(int number) const;

 private:
  struct Loaded;
  void Apply();
  void Animate();
  void Traced();
  Application& app_;
  int counter_ = 0;
  int shape_ = 0;
  int selections_ = 0;
  bool overText_ = false;
  struct System;
  std::unique_ptr<System> system_;  // the system's I-beam
  std::map<int, std::unique_ptr<Loaded>> table_;
  struct Animation;
  std::unique_ptr<Animation> animation_;
};

}  // namespace rotorix::platform
