#pragma once
// The trace: one JSON object a line, written by the headless runner so tests
// can follow what the program did. The real game runs with tracing off, and
// callers check On() before building an event, unless a test watching the real
// game asks for its account: the same lines, a mission's frames only now and
// then, and a "picture" line once what they announced is on the screen.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/toolkit/clock.h"

namespace rotorix::platform {

class TraceEvent {
 public:
  explicit TraceEvent(std::string_view name);
  TraceEvent& Str(std::string_view key, std::string_view value);
  TraceEvent& Int(std::string_view key, std::int64_t value);
  TraceEvent& Bool(std::string_view key, bool value);
  // A value written as it stands: a number, an array, a nested object.
  TraceEvent& Raw(std::string_view key, std::string_view json);
  const std::string& Body() const { return body_; }
  const std::string& Name() const { return name_; }

 private:
  void Key(std::string_view key);
  std::string name_;
  std::string body_;
};

class Trace {
 public:
  Trace() = default;
  // The runner's trace: every event.
  Trace(const Clock& clock, std::FILE* out) : clock_(&clock), out_(out) {}
  // The real game's account of what it shows, for a test that watches its window: a test waits on these
  // lines instead of hoping to catch a picture in the few seconds it shows.
  static Trace Account(const Clock& clock, std::FILE* out);
  // One mission frame in this many is written to an account, the first of each mission among them: one
  // a second, as the game draws a frame every 25 ms.
  static constexpr int kAccountFrameEvery = 40;

  bool On() const { return out_ != nullptr; }
  void Emit(const TraceEvent& event);
  // The game's display finished a frame.
  void Drawn() { owedFrame_ = false; }
  // A picture went to the window with screen in front: in an account, the "picture" line a screen shown or
  // closed, an error, a mission's start or end owe, once the picture shows it (the mission's once its
  // display has drawn a frame after it).
  void Presented(std::string_view screen);

 private:
  void Write(const TraceEvent& event);
  const Clock* clock_ = nullptr;
  std::FILE* out_ = nullptr;
  bool account_ = false;
  int framesInMission_ = 0;
  bool owedPicture_ = false;
  bool owedFrame_ = false;
};

}  // namespace rotorix::platform
