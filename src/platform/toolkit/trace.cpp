#include "platform/toolkit/trace.h"

#include <cinttypes>

namespace rotorix::platform {

TraceEvent::TraceEvent(std::string_view name) {
  body_ = ",\"e\":" + Quote(name);
}

TraceEvent& TraceEvent::Str(std::string_view key, std::string_view value) {
  return Raw(key, Quote(value));
}

TraceEvent& TraceEvent::Int(std::string_view key, std::int64_t value) {
  return Raw(key, std::to_string(value));
}

TraceEvent& TraceEvent::Bool(std::string_view key, bool value) {
  return Raw(key, value ? "true" : "false");
}

TraceEvent& TraceEvent::Raw(std::string_view key, std::string_view json) {
  body_ += ',';
  body_ += Quote(key);
  body_ += ':';
  body_ += json;
  return *this;
}

std::string TraceEvent::Quote(std::string_view text) {
  std::string out = "\"";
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
  return out + "\"";
}

void Trace::Emit(const TraceEvent& event) {
  if (!out_) return;
  std::fprintf(out_, "{\"t\":%" PRId64 "%s}\n", clock_->NowMs(), event.Body().c_str());
  std::fflush(out_);
}

}  // namespace rotorix::platform
