// An intro's bytes through the game's own reader and FFmpeg, with the limits the game plays under: the
// first frame, a few frames shown and passed over, a rewind. Any input plays or is refused with a
// GameError; nothing else may happen (no crash, no leak, no runaway memory or time).
#include <cstdint>
#include <vector>

#include "platform/formats/video_decoder.h"
#include "platform/toolkit/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rotorix::platform;
  const MediaSource source("intro.avi", {data, size}, MediaKind::Video);
  try {
    VideoDecoder video(source);
    constexpr int kW = 64, kH = 48;
    std::vector<std::uint16_t> picture(kW * kH);
    for (int frame = 0; frame < 8; ++frame) {
      const bool more =
          frame % 3 == 1 ? video.SkipFrame() : video.NextFrame(picture.data(), kW, kH, kW * 2).has_value();
      if (!more) break;
    }
    video.Rewind();
    video.NextFrame(picture.data(), kW, kH, kW * 2);
  } catch (const rotorix::GameError&) {
  }
  return 0;
}
