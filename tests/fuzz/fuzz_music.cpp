// A music file's bytes through the game's own reader and FFmpeg, with the limits the game plays under: the
// first look, then the sound decoded a few pieces at a time. Any input plays or is refused with a
// GameError; nothing else may happen (no crash, no leak, no runaway memory or time).
#include <cstdint>
#include <vector>

#include "platform/formats/video_decoder.h"
#include "platform/toolkit/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rotorix::platform;
  const MediaSource source("music.mp3", {data, size}, MediaKind::Music);
  try {
    ProbeMedia(source);
    AudioTrackDecoder sound(source, 44100, 2);
    std::vector<std::int16_t> samples;
    for (int piece = 0; piece < 64 && sound.DecodeMore(samples); ++piece) samples.clear();
  } catch (const rotorix::GameError&) {
  }
  return 0;
}
