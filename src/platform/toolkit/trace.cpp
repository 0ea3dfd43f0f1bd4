#include "platform/toolkit/trace.h"

#include <charconv>
#include <cinttypes>

namespace rotorix::platform {

namespace {

// Appends text as a JSON string.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

// An event is built in one string with room for a frame's fields, written in
// place: the runner traces every frame.
TraceEvent::TraceEvent(std::string_view name) : name_(name) {
  body_.reserve(320);
  body_ += ",\"e\":";
  AppendQuoted(body_, name);
}

TraceEvent& TraceEvent::Str(std::string_view key, std::string_view value) {
  Key(key);
  AppendQuoted(body_, value);
  return *this;
}

TraceEvent& TraceEvent::Int(std::string_view key, std::int64_t value) {
  Key(key);
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  body_.append(digits, end);
  return *this;
}

TraceEvent& TraceEvent::Bool(std::string_view key, bool value) {
  return Raw(key, value ? "true" : "false");
}

TraceEvent& TraceEvent::Raw(std::string_view key, std::string_view json) {
  Key(key);
  body_ += json;
  return *this;
}

void TraceEvent::Key(std::string_view key) {
  body_ += ',';
  AppendQuoted(body_, key);
  body_ += ':';
}

Trace Trace::Account(const Clock& clock, std::FILE* out) {
  Trace account(clock, out);
  account.account_ = true;
  return account;
}

void Trace::Emit(const TraceEvent& event) {
  if (!out_) return;
  if (!account_) {
    Write(event);
    return;
  }
  const std::string& name = event.Name();
  if (name == "frame") {
    // A line for each of the 40 frames a second would be most of the account.
    if (framesInMission_++ % kAccountFrameEvery != 0) return;
  } else if (name == "mission" || name == "over") {
    framesInMission_ = 0;
    owedPicture_ = owedFrame_ = true;
  } else if (name == "close") {
    owedPicture_ = true;  // a mission started as its menus close still owes its first frame
  } else if (name == "show" || name == "error") {
    // The screen or box now in front is what shows, drawn at once; the game's frames stop under a box.
    owedPicture_ = true;
    owedFrame_ = false;
  }
  Write(event);
}

void Trace::Presented(std::string_view screen) {
  if (!account_ || !owedPicture_ || owedFrame_) return;
  owedPicture_ = false;
  Write(TraceEvent("picture").Str("screen", screen));
}

void Trace::Write(const TraceEvent& event) {
  std::fprintf(out_, "{\"t\":%" PRId64 "%s}\n", clock_->NowMs(), event.Body().c_str());
  std::fflush(out_);
}

}  // namespace rotorix::platform
