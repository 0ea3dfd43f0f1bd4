#pragma once
// The trace: one JSON object a line, written by the headless runner so tests
// can follow what the program did. The real game runs with tracing off, and
// callers check On() before building an event.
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

 private:
  void Key(std::string_view key);
  std::string body_;
};

class Trace {
 public:
  Trace() = default;
  Trace(const Clock& clock, std::FILE* out) : clock_(&clock), out_(out) {}
  bool On() const { return out_ != nullptr; }
  void Emit(const TraceEvent& event);

 private:
  const Clock* clock_ = nullptr;
  std::FILE* out_ = nullptr;
};

}  // namespace rotorix::platform
