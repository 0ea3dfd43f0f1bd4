#pragma once
// Media files made to break a player, built in the test: playlists and manifests that name other files and
// addresses, sound whose headers claim absurd rates and blocks, pictures far larger than a screen, tags far
// larger than the sound. None takes more than a few hundred kilobytes on disk.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace rotorix::testing {

inline void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void PutBe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A PCM WAV whose header claims this rate, channel count and block size, with dataBytes of silence.
inline std::string Wav(std::uint32_t rate, int channels, int blockAlign, std::uint32_t dataBytes) {
  std::string w = "RIFF";
  PutLe(w, 36 + dataBytes, 4);
  w += "WAVEfmt ";
  PutLe(w, 16, 4);
  PutLe(w, 1, 2);  // PCM
  PutLe(w, static_cast<std::uint32_t>(channels), 2);
  PutLe(w, rate, 4);
  PutLe(w, rate * static_cast<std::uint32_t>(blockAlign), 4);
  PutLe(w, static_cast<std::uint32_t>(blockAlign), 2);
  PutLe(w, 16, 2);
  w += "data";
  PutLe(w, dataBytes, 4);
  return w + std::string(dataBytes, '\0');
}

// A DASH manifest whose one track lies at an address on this machine.
inline std::string DashManifest() {
  return "<?xml version=\"1.0\"?>\n"
         "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" profiles=\"urn:mpeg:dash:profile:isoff-live:2011\" "
         "type=\"static\" mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\">\n"
         "<Period><AdaptationSet mimeType=\"audio/mpeg\"><Representation id=\"1\" bandwidth=\"128000\">"
         "<BaseURL>http://127.0.0.1:9/music.mp3</BaseURL></Representation></AdaptationSet></Period></MPD>\n";
}

// A session description that would have the player listen for RTP on every address.
inline std::string SdpSession() {
  return "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=music\nc=IN IP4 0.0.0.0\nt=0 0\nm=audio 25004 RTP/AVP 0\n";
}

// An HLS playlist of one segment at an address on this machine.
inline std::string HlsPlaylist() {
  return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
         "#EXTINF:10.0,\nhttp://127.0.0.1:9/music.ts\n#EXT-X-ENDLIST\n";
}

// A playlist naming another file (a FIFO, say) to play instead.
inline std::string ConcatPlaylist(const std::string& file) {
  return "ffconcat version 1.0\nfile '" + file + "'\n";
}

// The start of a PNG picture of w x h: enough for a decoder to size the picture it would make.
inline std::string PngHeader(std::uint32_t w, std::uint32_t h) {
  std::string png = "\x89PNG\r\n\x1a\n";
  PutBe(png, 13, 4);
  png += "IHDR";
  PutBe(png, w, 4);
  PutBe(png, h, 4);
  png += std::string("\x08\x02\x00\x00\x00", 5);
  PutBe(png, 0, 4);  // CRC, which decoders do not check by default
  PutBe(png, 16, 4);
  png += "IDAT" + std::string(16, '\x78') + std::string(4, '\0');
  return png;
}

// An ID3v2.3 tag holding one picture frame (a cover).
inline std::string Id3Cover(const std::string& picture) {
  std::string frame = std::string("\0image/png\0\x03\0", 13) + picture;
  std::string tag = "APIC";
  PutBe(tag, static_cast<std::uint32_t>(frame.size()), 4);
  tag += std::string(2, '\0') + frame;
  std::string header = "ID3\x03";
  header += std::string(2, '\0');
  const auto size = static_cast<std::uint32_t>(tag.size());
  for (int shift = 21; shift >= 0; shift -= 7) header += static_cast<char>((size >> shift) & 0x7f);
  return header + tag;
}

// Writes `sound` after an ID3v2.4 tag of tagBytes, the tag's body a hole that costs no disk.
inline void WriteAfterHugeTag(const std::filesystem::path& path, std::uint32_t tagBytes,
                              const std::string& sound) {
  std::string header = "ID3\x04";
  header += std::string(2, '\0');
  for (int shift = 21; shift >= 0; shift -= 7) header += static_cast<char>((tagBytes >> shift) & 0x7f);
  {
    std::ofstream out(path, std::ios::binary);
    out << header;
  }
  std::filesystem::resize_file(path, header.size() + tagBytes);
  std::ofstream(path, std::ios::binary | std::ios::app) << sound;
}

// An AVI of `frames` copies of one video packet (`codec`, the header saying headerW x headerH), and, when
// audioRate is not 0, a mono 16-bit PCM track whose header claims that rate.
struct AviSpec {
  AVCodecID codec = AV_CODEC_ID_RAWVIDEO;
  int headerW = 64, headerH = 48;
  std::string packet = std::string(64 * 48 * 3, '\x40');  // a grey BGR24 picture
  int frames = 10;
  int audioRate = 0;
  const char* container = "avi";  // or "mov", an MP4 of the QuickTime kind
};

inline AVStream* AddVideo(AVFormatContext* out, const AviSpec& spec) {
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = spec.codec;
  stream->codecpar->codec_tag = 0;
  stream->codecpar->format = AV_PIX_FMT_BGR24;
  stream->codecpar->bits_per_coded_sample = 24;
  stream->codecpar->width = spec.headerW;
  stream->codecpar->height = spec.headerH;
  stream->time_base = {1, 25};
  return stream;
}

inline AVStream* AddSound(AVFormatContext* out, int rate) {
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  stream->codecpar->sample_rate = rate;
  stream->codecpar->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  stream->codecpar->bits_per_coded_sample = 16;
  stream->codecpar->block_align = 2;
  stream->time_base = {1, rate};
  return stream;
}

inline bool WritePacket(AVFormatContext* out, int stream, const std::string& bytes, std::int64_t pts) {
  AVPacket* packet = av_packet_alloc();
  bool ok = av_new_packet(packet, static_cast<int>(bytes.size())) >= 0;
  if (ok) {
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->pts = packet->dts = pts;
    packet->stream_index = stream;
    packet->flags |= AV_PKT_FLAG_KEY;
    ok = av_interleaved_write_frame(out, packet) >= 0;
  }
  av_packet_free(&packet);
  return ok;
}

inline bool WriteAvi(const std::string& path, const AviSpec& spec) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, spec.container, path.c_str()) < 0) return false;
  AddVideo(out, spec);
  if (spec.audioRate) AddSound(out, spec.audioRate);
  bool ok =
      avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  for (int i = 0; ok && i < spec.frames; ++i) {
    ok = WritePacket(out, 0, spec.packet, i);
    if (ok && spec.audioRate) ok = WritePacket(out, 1, std::string(64, '\0'), 32 * i);
  }
  ok = ok && av_write_trailer(out) >= 0;
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// One w x h picture of a diagonal gradient, encoded as PNG: slow to decode, small on disk.
inline std::string GradientPng(int w, int h) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!c) return "";
  c->width = w;
  c->height = h;
  c->pix_fmt = AV_PIX_FMT_RGB24;
  c->time_base = {1, 25};
  c->compression_level = 1;
  AVFrame* f = av_frame_alloc();
  AVPacket* p = av_packet_alloc();
  std::string png;
  f->format = AV_PIX_FMT_RGB24;
  f->width = w;
  f->height = h;
  if (avcodec_open2(c, codec, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w * 3; ++x)
        f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(x / 3 + y);
    }
    avcodec_send_frame(c, f);
    avcodec_send_frame(c, nullptr);
    if (avcodec_receive_packet(c, p) == 0) png.assign(reinterpret_cast<char*>(p->data), p->size);
  }
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return png;
}

// An AVI whose frames are PNG pictures of w x h (only their start: enough to size the picture).
inline AviSpec PngAvi(int headerW, int headerH, std::uint32_t w, std::uint32_t h) {
  AviSpec spec;
  spec.codec = AV_CODEC_ID_PNG;
  spec.headerW = headerW;
  spec.headerH = headerH;
  spec.packet = PngHeader(w, h);
  spec.frames = 2;
  return spec;
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace rotorix::testing

namespace rotorix::testing {

// The AVI's (or MP4's) bytes, made in a scratch file.
inline std::string AviBytes(const AviSpec& spec) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("avi-" + std::to_string(::getpid()) + "." + spec.container);
  std::string bytes = WriteAvi(scratch.string(), spec) ? ReadAll(scratch) : "";
  std::filesystem::remove(scratch);
  return bytes;
}

// An MP4 of 10 pictures (and as many pieces of sound) whose `box` claims `count` where the first number of
// its table stands: the samples of a stsz (all of one size), the first run of a stts.
inline std::string Mp4Claiming(const char* box, std::uint32_t count) {
  AviSpec spec;
  spec.container = "mov";
  spec.audioRate = 8000;
  std::string bytes = AviBytes(spec);
  const std::size_t at = bytes.find(box);
  if (at == std::string::npos) return "";
  std::string patched;
  PutBe(patched, count, 4);
  bytes.replace(at + 4 + 8, 4, patched);
  return bytes;
}

// An MP4 whose first track's chunks are said to lie at `offset` (a table of 64-bit offsets in place of
// its 32-bit one), or "" when that table is too short to hold one such offset.
inline std::string Mp4ChunksAt(std::uint64_t offset) {
  AviSpec spec;
  spec.container = "mov";
  spec.audioRate = 8000;
  std::string bytes = AviBytes(spec);
  const std::size_t at = bytes.find("stco");
  if (at == std::string::npos || static_cast<unsigned char>(bytes[at + 11]) < 2) return "";
  std::string table;
  PutBe(table, 1, 4);  // one chunk
  PutBe(table, static_cast<std::uint32_t>(offset >> 32), 4);
  PutBe(table, static_cast<std::uint32_t>(offset), 4);
  bytes.replace(at, 4, "co64");
  bytes.replace(at + 8, table.size(), table);
  return bytes;
}

// A FLAC file of a second of silence, encoded by FFmpeg.
inline std::string FlacSilence() {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("flac-" + std::to_string(::getpid()) + ".flac");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
  AVFormatContext* out = nullptr;
  if (!codec || avformat_alloc_output_context2(&out, nullptr, "flac", scratch.c_str()) < 0) return "";
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->sample_rate = 44100;
  c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  c->time_base = {1, 44100};
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVFrame* f = av_frame_alloc();
  AVPacket* p = av_packet_alloc();
  bool ok =
      avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
  stream->time_base = c->time_base;
  ok = ok && avio_open(&out->pb, scratch.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, nullptr) >= 0;
  auto drain = [&] {
    while (ok && avcodec_receive_packet(c, p) == 0) {
      p->stream_index = 0;
      av_packet_rescale_ts(p, c->time_base, stream->time_base);
      ok = av_write_frame(out, p) >= 0;
      av_packet_unref(p);
    }
  };
  for (std::int64_t at = 0; ok && at < 44100; at += c->frame_size) {
    av_frame_unref(f);
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    f->nb_samples = c->frame_size;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    f->pts = at;
    ok = av_frame_get_buffer(f, 0) >= 0 &&
         av_samples_set_silence(f->data, 0, f->nb_samples, 1, c->sample_fmt) >= 0 &&
         avcodec_send_frame(c, f) >= 0;
    drain();
  }
  if (ok) avcodec_send_frame(c, nullptr);
  drain();
  ok = ok && av_write_trailer(out) >= 0;
  avio_closep(&out->pb);
  avformat_free_context(out);
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&c);
  std::string bytes = ok ? ReadAll(scratch) : "";
  std::filesystem::remove(scratch);
  return bytes;
}

// `flac` with a legal cover-picture block of the largest size a block may have (16 MiB) after the block
// that describes the sound; the picture's bytes a hole that costs no disk.
inline void WriteFlacWithHugePicture(const std::filesystem::path& path, const std::string& flac) {
  constexpr std::uint32_t kBlock = (1u << 24) - 1;
  std::string head = flac.substr(0, 42);
  const bool wasLast = (head[4] & 0x80) != 0;
  head[4] = static_cast<char>(head[4] & 0x7f);
  std::string picture;
  PutBe(picture, 3, 4);  // the front cover
  PutBe(picture, 9, 4);
  picture += "image/png";
  PutBe(picture, 0, 4);                              // no description
  for (int i = 0; i < 4; ++i) PutBe(picture, 0, 4);  // width, height, depth, colours: unknown
  PutBe(picture, kBlock - static_cast<std::uint32_t>(picture.size()) - 4, 4);
  std::string block(1, static_cast<char>(6 | (wasLast ? 0x80 : 0)));
  PutBe(block, kBlock, 3);
  {
    std::ofstream out(path, std::ios::binary);
    out << head << block << picture;
  }
  std::filesystem::resize_file(path, head.size() + block.size() + kBlock);
  std::ofstream(path, std::ios::binary | std::ios::app) << flac.substr(42);
}

}  // namespace rotorix::testing
