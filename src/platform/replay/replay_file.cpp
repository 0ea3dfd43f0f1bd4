/*
 * Turns a recorded mission into bytes and back. Writing checks the replay unless told not to,
 * picks the lowest format that can hold it, and appends the fields in a fixed order, with the
 * actions as a block behind its length and a CRC-32 at the end. Reading takes the fields in that
 * same order, the format number deciding which are there, and then applies the same check. The
 * writes and reads of each part must therefore be changed together.
 */
#include "platform/replay/replay_file.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/regular_file.h"
#include "files/replace_file.h"
#include "os/files.h"

namespace rotorix::platform::replay {

namespace {

using K = InputEvent::Kind;

// Bounds on what a replay may hold; a file beyond them is damaged or foreign.
constexpr std::size_t kMaxShortText = 512;  // the game version, the map's file name, a setting
constexpr std::size_t kMaxNameBytes = kMaxPilotLetters * 4;  // UTF-8: at most four bytes a letter
constexpr std::size_t kMaxTimers = 64;
// The actions of the longest mission: its frames, a few timers and events
// each. Bounds the memory a replay takes, whatever its bytes say.
constexpr std::size_t kMaxActions = 65'536;
// A checkpoint comes before every kChecksumEvery-th frame.
constexpr std::size_t kMaxCheckpoints = kMaxFrames / kChecksumEvery + 1;
constexpr std::size_t kMaxSettings = 256;
// The action's time step fits in the tag's upper five bits when below this; else a number follows.
constexpr std::uint8_t kLongStep = 31;

// Collects the bytes in memory, fixed-size numbers with the lowest byte first whatever the
// machine's own order, so files can move between machines.
class Writer {
 public:
  void U8(std::uint8_t v) { out.push_back(v); }
  void U16(std::uint16_t v) { Fixed(v, 2); }
  void U32(std::uint32_t v) { Fixed(v, 4); }
  void U64(std::uint64_t v) { Fixed(v, 8); }
  // Seven bits to a byte, lowest first, the top bit saying that more follow. 300 becomes 0xAC
  // 0x02: its low seven bits 0x2C with the top bit set, then 300 >> 7 = 2. Zero still takes one
  // byte.
  void Var(std::uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
  }
  // Zigzag coding puts the sign in the lowest bit so that small negative numbers stay short: 0,
  // -1, 1, -2 become 0, 1, 2, 3. Without it -1 would take ten bytes.
  void Signed(std::int64_t v) {
    Var((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void Str(const std::string& s) {
    Var(s.size());
    out.insert(out.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> out;

 private:
  void Fixed(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

// Reads what Writer wrote. The bytes are not copied, so they must outlive the reader. Each read
// goes through Need before pos_ moves, and running out throws ReplayError instead of giving a
// partial value.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : b_(bytes) {}
  std::uint8_t U8() {
    Need(1);
    return b_[pos_++];
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Fixed(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Fixed(4)); }
  std::uint64_t U64() { return Fixed(8); }
  std::uint64_t Var() {
    std::uint64_t v = 0;
    // Ten bytes, shifts 0 to 63, are enough for 64 bits; a tenth byte that still announces another
    // ends the read with an error.
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t byte = U8();
      v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return v;
    }
    throw ReplayError("damaged (a number runs on)");
  }
  // The limit is checked on the full 64-bit value, before callers narrow it to a size or an int.
  std::uint64_t Var(std::uint64_t max, const std::string& what) {
    const std::uint64_t v = Var();
    if (v > max) throw ReplayError("damaged (" + what + " out of range)");
    return v;
  }
  std::int64_t Signed() {
    const std::uint64_t v = Var();
    // Undoes the zigzag: 5 gives 2 ^ -1 = -3, and 6 gives 3 ^ 0 = 3.
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }
  std::int32_t Signed32(const char* what) {
    const std::int64_t v = Signed();
    if (v < INT32_MIN || v > INT32_MAX) throw ReplayError(std::string("damaged (") + what + " out of range)");
    return static_cast<std::int32_t>(v);
  }
  std::string Str(std::size_t max, const std::string& what) {
    // The length is held to max and then to the bytes left before the string is made, so a damaged
    // length cannot ask for a huge allocation.
    const std::size_t n = static_cast<std::size_t>(Var(max, what));
    Need(n);
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  std::size_t Left() const { return b_.size() - pos_; }
  std::span<const std::uint8_t> Take(std::size_t n) {
    Need(n);
    const auto part = b_.subspan(pos_, n);
    pos_ += n;
    return part;
  }

 private:
  void Need(std::size_t n) const {
    // Written as a subtraction because pos_ + n could wrap for a huge n. pos_ is never past the
    // end, so the difference cannot wrap.
    if (n > b_.size() - pos_) throw ReplayError("cut short");
  }
  std::uint64_t Fixed(int n) {
    Need(static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b_[pos_++]) << (8 * i);
    return v;
  }
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

// The 256 keys fill 32 bytes, eight to a byte from the lowest bit: key 65 is bit 1 of byte 8.
void WriteKeys(Writer& w, const std::bitset<256>& keys) {
  for (int byte = 0; byte < 32; ++byte) {
    std::uint8_t v = 0;
    for (int bit = 0; bit < 8; ++bit) v |= static_cast<std::uint8_t>(keys.test(byte * 8 + bit) << bit);
    w.U8(v);
  }
}

std::bitset<256> ReadKeys(Reader& r) {
  std::bitset<256> keys;
  for (int byte = 0; byte < 32; ++byte) {
    const std::uint8_t v = r.U8();
    for (int bit = 0; bit < 8; ++bit) keys.set(static_cast<std::size_t>(byte * 8 + bit), (v >> bit) & 1);
  }
  return keys;
}

// The kind goes first because it tells ReadEvent which fields follow; a field added to a case here
// needs its read in the same place there.
void WriteEvent(Writer& w, const InputEvent& e) {
  w.U8(static_cast<std::uint8_t>(e.kind));
  switch (e.kind) {
    case K::KeyDown:
    case K::KeyUp:
      w.Var(static_cast<std::uint32_t>(e.tableVk));
      w.Var(static_cast<std::uint32_t>(e.eventVk));
      w.U8(e.repeat);
      break;
    case K::Text:
      w.Str(e.text);
      break;
    case K::MouseMove:
    case K::MouseDown:
    case K::MouseUp:
      w.Signed(e.x);
      w.Signed(e.y);
      break;
    case K::FocusIn:
      WriteKeys(w, e.held);
      break;
    case K::JoyAxis:
      w.U8(static_cast<std::uint8_t>(e.index));
      w.Signed(e.value);
      break;
    case K::JoyButton:
      w.U8(static_cast<std::uint8_t>(e.index));
      w.U8(e.down);
      break;
    default:  // FocusOut, JoyAttach, PadAttach, JoyDetach, Quit, Terminate, Redraw: the kind says all
      break;
  }
}

InputEvent ReadEvent(Reader& r, std::uint16_t version) {
  InputEvent e;
  const std::uint8_t kind = r.U8();
  // A game controller's attach came with format 2.
  const K newest = version >= 2 ? K::PadAttach : K::Redraw;
  // Checked before the cast, so that e.kind holds a value the stated format knows.
  if (kind > static_cast<std::uint8_t>(newest)) throw ReplayError("damaged (unknown event)");
  e.kind = static_cast<K>(kind);
  switch (e.kind) {
    case K::KeyDown:
    case K::KeyUp:
      e.tableVk = static_cast<int>(r.Var(255, "key code"));
      e.eventVk = static_cast<int>(r.Var(255, "key code"));
      e.repeat = r.U8() != 0;
      break;
    case K::Text:
      e.text = r.Str(kMaxShortText, "typed text");
      break;
    case K::MouseMove:
    case K::MouseDown:
    case K::MouseUp:
      e.x = r.Signed32("mouse position");
      e.y = r.Signed32("mouse position");
      break;
    case K::FocusIn:
      e.held = ReadKeys(r);
      break;
    case K::JoyAxis:
      e.index = r.U8();
      e.value = r.Signed32("joystick axis");
      break;
    case K::JoyButton:
      e.index = r.U8();
      e.down = r.U8() != 0;
      break;
    default:
      break;
  }
  return e;
}

// A checkpoint's values as the change from the one before (zero before the
// first): a mask of the values that changed, then each change, zigzag-coded.
void WriteState(Writer& w, std::span<const std::uint64_t> state, std::vector<std::uint64_t>& previous) {
  // One bit for each field. From {5, 6, 9} to {5, 7, 9} the mask is 2 and a single change of 1
  // follows; a checkpoint equal to the last is one zero byte.
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < state.size(); ++i)
    if (state[i] != previous[i]) mask |= std::uint64_t{1} << i;
  w.Var(mask);
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (!(mask >> i & 1)) continue;
    // The subtraction is unsigned and may wrap: from 5 to 3 it gives the pattern of -2, stored as
    // 3. ReadState adds it back with the same wrapping, so the exact value returns.
    w.Signed(static_cast<std::int64_t>(state[i] - previous[i]));
    // Kept for the next checkpoint's differences. The reader updates its own copy likewise, so one
    // wrong value would carry on into the later ones.
    previous[i] = state[i];
  }
}

void ReadState(Reader& r, std::vector<std::uint64_t>& previous, std::vector<std::uint64_t>& states) {
  // The largest mask has one bit for each named field, 7 for three fields, so a bit for a field
  // the header does not name is refused.
  const std::uint64_t mask = r.Var((std::uint64_t{1} << previous.size()) - 1, "state");
  for (std::size_t i = 0; i < previous.size(); ++i)
    if (mask >> i & 1) previous[i] += static_cast<std::uint64_t>(r.Signed());
  // The full values are appended, unchanged ones too, so that every checkpoint takes the same room
  // in states.
  states.insert(states.end(), previous.begin(), previous.end());
}

void WriteActions(Writer& w, const ReplayFile& replay) {
  std::int64_t at = replay.header.startMs;
  std::vector<std::uint64_t> previous(replay.header.stateFields.size());
  for (const Action& a : replay.actions) {
    // Times are stored as steps from the action before, the first from startMs. This needs them in
    // order, which ValidateActions checks.
    const std::uint64_t step = static_cast<std::uint64_t>(a.atMs - at);
    at = a.atMs;
    const std::uint8_t kind = static_cast<std::uint8_t>(a.kind);
    // The kind takes the lower three bits. A step of 25 fits beside it as 25 << 3 = 200; a step of
    // 40 puts 31 there and 40 - 31 = 9 in the number that follows. A step of exactly 31 is
    // followed by 0.
    w.U8(static_cast<std::uint8_t>(kind | ((step < kLongStep ? step : kLongStep) << 3)));
    if (step >= kLongStep) w.Var(step - kLongStep);
    switch (a.kind) {
      case Action::Kind::Frame:
        break;
      case Action::Kind::Timer:
        w.Var(a.timer);
        break;
      case Action::Kind::Event:
        WriteEvent(w, a.event);
        break;
      case Action::Kind::Checksum:
        w.U64(a.checksum);
        break;
      case Action::Kind::State:
        WriteState(w, replay.State(a.state), previous);
        break;
    }
  }
}

void ReadActions(std::span<const std::uint8_t> bytes, std::uint16_t version, ReplayFile& replay) {
  Reader r(bytes);
  std::vector<Action>& actions = replay.actions;
  const std::size_t timers = replay.header.timers.size();
  std::int64_t at = replay.header.startMs;
  std::vector<std::uint64_t> previous(replay.header.stateFields.size());
  std::uint32_t frames = 0;
  // A checkpoint of the state came with format 3.
  const auto newest = version >= 3 ? Action::Kind::State : Action::Kind::Checksum;
  // The block carries no count of actions: it ends where its bytes do, and an action that would
  // need more is reported as cut short.
  while (r.Left() > 0) {
    if (actions.size() == kMaxActions) throw ReplayError("damaged (more actions than a mission has)");
    const std::uint8_t tag = r.U8();
    Action a;
    if ((tag & 7) > static_cast<std::uint8_t>(newest)) throw ReplayError("damaged (unknown action)");
    a.kind = static_cast<Action::Kind>(tag & 7);
    std::uint64_t step = tag >> 3;
    // A step longer than a day is not a mission's.
    if (step == kLongStep) step += r.Var(86'400'000, "time step");
    at += static_cast<std::int64_t>(step);
    a.atMs = at;
    switch (a.kind) {
      case Action::Kind::Frame:
        if (++frames > kMaxFrames) throw ReplayError("damaged (more frames than a mission has)");
        break;
      case Action::Kind::Timer:
        // With no timers the limit is 0, as timers - 1 would wrap round to a huge number; index 0
        // then gets past this and is refused on the next line.
        a.timer = static_cast<std::uint32_t>(r.Var(timers == 0 ? 0 : timers - 1, "timer"));
        if (timers == 0) throw ReplayError("damaged (a timer without a name)");
        break;
      case Action::Kind::Event:
        a.event = ReadEvent(r, version);
        break;
      case Action::Kind::Checksum:
        a.checksum = r.U64();
        break;
      case Action::Kind::State:
        // This has to come before the divisions below, which would otherwise divide by zero.
        if (previous.empty()) throw ReplayError("damaged (a state without names)");
        if (replay.states.size() / previous.size() >= kMaxCheckpoints)
          throw ReplayError("damaged (more frames than a mission has)");
        // The number is not in the file but follows from the values read so far: with 12 fields
        // and 24 values stored, this is checkpoint 2.
        a.state = static_cast<std::uint32_t>(replay.states.size() / previous.size());
        ReadState(r, previous, replay.states);
        break;
    }
    actions.push_back(std::move(a));  // at least one byte each, and at most kMaxActions
  }
}

// The inner call, with no buffer, returns zlib's starting value; the outer one runs over the
// bytes.
std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Format 1 until a game controller took part: a replay without one reads in
// every game that reads replays. Format 3 once it holds the state itself.
std::uint16_t FormatOf(const ReplayFile& replay) {
  // An error from the score table also asks for format 3, since the older formats have no place
  // for it.
  if (!replay.header.stateFields.empty() || !replay.outcome.scoreWriteError.empty()) return 3;
  // A controller may be there at the start or be attached on the way; either one needs format 2,
  // for the header's flag or for the event.
  const bool pad = replay.header.input.pad ||
                   std::any_of(replay.actions.begin(), replay.actions.end(), [](const Action& a) {
                     return a.kind == Action::Kind::Event && a.event.kind == K::PadAttach;
                   });
  return pad ? 2 : 1;
}

[[noreturn]] void Damaged(const std::string& what) {
  throw ReplayError("damaged (" + what + ")");
}

// Counts the bytes that begin a character, leaving out UTF-8's continuation bytes (10xxxxxx): "é"
// is two bytes and one letter.
std::size_t Letters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

bool InAxisRange(std::int64_t v) {
  return v >= -32768 && v <= 32767;
}

// The velocity travels as the bits of a double, so it returns exactly. Since NaN compares false
// with everything, the limit alone would let it through; isfinite catches it.
void ValidateSpeed(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  if (!std::isfinite(v) || std::fabs(v) > kTopSpeed) Damaged("velocity out of range");
}

// Mouse positions are game pixels, the bars round the picture included.
constexpr int kMaxMouse = 1 << 20;

void ValidateEvent(const InputEvent& e) {
  switch (e.kind) {
    case K::KeyDown:
    case K::KeyUp:
      if (e.tableVk < 0 || e.tableVk > 255 || e.eventVk < 0 || e.eventVk > 255)
        Damaged("key code out of range");
      break;
    case K::Text:
      if (e.text.size() > kMaxShortText) Damaged("typed text out of range");
      break;
    case K::MouseMove:
    case K::MouseDown:
    case K::MouseUp:
      if (std::abs(e.x) > kMaxMouse || std::abs(e.y) > kMaxMouse) Damaged("mouse position out of range");
      break;
    case K::JoyAxis:
      if (e.index < 0 || e.index > 1 || !InAxisRange(e.value)) Damaged("joystick axis out of range");
      break;
    case K::JoyButton:
      if (e.index < 0 || e.index > 31) Damaged("joystick button out of range");
      break;
    default:
      // Kinds without fields need just this test that the number is a known one.
      if (e.kind > K::PadAttach) Damaged("unknown event");
      break;
  }
}

void ValidateTexts(const ReplayHeader& h, const Outcome& o) {
  const auto shortText = [](const std::string& s, const char* what) {
    if (s.size() > kMaxShortText) Damaged(std::string(what) + " out of range");
  };
  shortText(h.gameVersion, "game version");
  shortText(h.mapFile, "map name");
  shortText(o.message, "end message");
  shortText(o.scoreWriteError, "score table's error");
  if (h.playSettings.size() > kMaxSettings) Damaged("settings out of range");
  for (const auto& [name, value] : h.playSettings) {
    shortText(name, "setting");
    shortText(value, "setting");
  }
  if (h.timers.size() > kMaxTimers) Damaged("timers out of range");
  for (const std::string& t : h.timers) shortText(t, "timer name");
  if (h.stateFields.size() > kMaxStateFields) Damaged("state out of range");
  for (const std::string& f : h.stateFields) shortText(f, "state");
}

// Walks the actions once in the order they were recorded, keeping the same running time and counts
// as ReadActions, since a replay to be written has not passed through the reader's limits.
void ValidateActions(const ReplayFile& replay) {
  const ReplayHeader& h = replay.header;
  if (replay.actions.size() > kMaxActions) Damaged("more actions than a mission has");
  std::int64_t at = h.startMs;
  std::uint32_t frames = 0, checkpoints = 0;
  for (const Action& a : replay.actions) {
    // Times may stand still but not go back. The longest step is a day plus 31, because the file
    // can hold 31 in the tag and up to a day in the number after it.
    if (a.atMs < at || a.atMs - at > 86'400'000 + kLongStep) Damaged("time step out of range");
    at = a.atMs;
    switch (a.kind) {
      case Action::Kind::Frame:
        if (++frames > kMaxFrames) Damaged("more frames than a mission has");
        break;
      case Action::Kind::Timer:
        if (a.timer >= h.timers.size()) Damaged("timer out of range");
        break;
      case Action::Kind::Event:
        ValidateEvent(a.event);
        break;
      case Action::Kind::Checksum:
        break;
      case Action::Kind::State:
        // Checkpoints must be numbered 0, 1, 2 in the order they come, since the file leaves the
        // number out and the reader counts them anew.
        if (h.stateFields.empty() || a.state != checkpoints++) Damaged("state out of range");
        if (checkpoints > kMaxCheckpoints) Damaged("more frames than a mission has");
        break;
    }
  }
  // With the numbering checked above, this makes sure that each checkpoint has its full row of
  // values and that no values are left over.
  if (replay.states.size() != checkpoints * h.stateFields.size()) Damaged("state out of range");
  if (frames != replay.outcome.frames) Damaged("its frames do not add up");
}

}  // namespace

// Used on the way out and on the way in, so that a replay the game checks and writes is one it
// accepts again. It throws ReplayError at the first thing out of bounds and changes nothing.
void Validate(const ReplayFile& replay) {
  const ReplayHeader& h = replay.header;
  if (h.difficulty < 1 || h.difficulty > 10) Damaged("difficulty out of range");
  if (h.mapNumber > 4) Damaged("map number out of range");
  // Two limits: bytes, as the reader allows for the field, and letters, since a name in plain
  // ASCII could keep within the bytes with four times the letters.
  if (h.pilotName.size() > kMaxNameBytes || Letters(h.pilotName) > kMaxPilotLetters)
    Damaged("pilot name longer than " + std::to_string(kMaxPilotLetters) + " letters");
  // A day has 24 * 60 * 60 * 1000 = 86,400,000 ms, so the last offset allowed is 86,399,999.
  if (h.dayOffsetMs >= 86'400'000) Damaged("time of day out of range");
  if (h.startMs < 0 || h.startMs > (std::int64_t{1} << 48)) Damaged("start time out of range");
  ValidateSpeed(h.velXBits);
  ValidateSpeed(h.velYBits);
  if (!InAxisRange(h.input.axes[0]) || !InAxisRange(h.input.axes[1])) Damaged("joystick axis out of range");
  ValidateTexts(h, replay.outcome);
  ValidateActions(replay);
  const Outcome& o = replay.outcome;
  if (o.kind > Outcome::Kind::Abandoned) Damaged("unknown outcome");
  // A frame downs at most two monsters, one at each end of the laser.
  if (o.score < 0 || o.score > static_cast<std::int32_t>(2 * kMaxFrames)) Damaged("score out of range");
}

const char* OutcomeName(Outcome::Kind kind) {
  switch (kind) {
    case Outcome::Kind::Won:
      return "won";
    case Outcome::Kind::LostAmmunition:
      return "lost: no ammunition";
    case Outcome::Kind::LostTime:
      return "lost: time up";
    case Outcome::Kind::ScoreMode:
      return "score mode";
    case Outcome::Kind::Abandoned:
      return "abandoned";
  }
  // Reached only by a value outside the enum; each named outcome has returned above.
  return "?";
}

// With check off, a replay outside the limits is encoded as it stands, and keeping to them is up
// to the caller.
std::vector<std::uint8_t> EncodeReplay(const ReplayFile& replay, bool check) {
  if (check) Validate(replay);
  const ReplayHeader& h = replay.header;
  // Settled once, before the first byte: it goes into the file and also decides below whether the
  // format 3 fields are written.
  const std::uint16_t version = FormatOf(replay);
  Writer w;
  w.out.assign(kMagic.begin(), kMagic.end());
  w.U16(version);
  w.Str(h.gameVersion);
  w.Str(h.mapFile);
  w.U64(h.mapPixelHash);
  w.U8(h.mapNumber);
  w.U8(h.difficulty);
  w.Str(h.pilotName);
  w.U32(h.dayOffsetMs);
  w.Signed(h.startMs);
  w.U32(h.seed);
  w.U64(h.velXBits);
  w.U64(h.velYBits);
  // Four flags share a byte, from the lowest bit: boost, active, joystick attached, pad. With
  // boost and pad alone it is 1 + 8 = 9.
  w.U8(static_cast<std::uint8_t>(h.boost | (h.input.active << 1) | (h.input.joystickAttached << 2) |
                                 (h.input.pad << 3)));
  WriteKeys(w, h.input.keys);
  w.Signed(h.input.axes[0]);
  w.Signed(h.input.axes[1]);
  w.U32(h.input.buttons);
  w.Var(h.playSettings.size());
  for (const auto& [name, value] : h.playSettings) {
    w.Str(name);
    w.Str(value);
  }
  w.Var(h.timers.size());
  for (const std::string& t : h.timers) w.Str(t);
  if (version >= 3) {
    w.Var(h.stateFields.size());
    for (const std::string& f : h.stateFields) w.Str(f);
  }
  // Encoded apart because their length in bytes goes in front of them and is not known until they
  // are done.
  Writer actions;
  WriteActions(actions, replay);
  w.Var(actions.out.size());
  w.out.insert(w.out.end(), actions.out.begin(), actions.out.end());
  const Outcome& o = replay.outcome;
  w.U8(static_cast<std::uint8_t>(o.kind));
  w.Signed(o.score);
  w.Var(o.frames);
  w.U64(o.finalChecksum);
  w.Str(o.message);
  if (version >= 3) w.Str(o.scoreWriteError);
  // Covers everything before it, the magic and the version included. The sum is worked out before
  // its own four bytes are appended.
  w.U32(Crc(w.out));
  // The move is needed because out is a member of a local object, which a plain return would copy.
  return std::move(w.out);
}

ReplayFile DecodeReplay(std::span<const std::uint8_t> bytes, bool checkCrc) {
  // The length is tested first, so the comparison cannot run past the end; the two extra bytes are
  // the version read below.
  if (bytes.size() < kMagic.size() + 2 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    throw ReplayError("not a Rotorix replay");
  Reader r(bytes);
  for (std::size_t i = 0; i < kMagic.size(); ++i) r.U8();
  const std::uint16_t version = r.U16();
  // Asked before the checksum, so that a file from a newer game is named as such whatever its
  // later bytes look like.
  if (version > kFormatVersion)
    throw ReplayError("made by a newer game (replay format " + std::to_string(version) +
                      ", this game reads up to " + std::to_string(kFormatVersion) + ")");
  if (version == 0) throw ReplayError("damaged (format version 0)");
  // Makes sure the last four bytes, the checksum, lie behind the version and do not overlap it.
  if (bytes.size() < kMagic.size() + 2 + 4) throw ReplayError("cut short");
  if (checkCrc) {
    const auto body = bytes.first(bytes.size() - 4);
    Reader tail(bytes.last(4));
    if (Crc(body) != tail.U32()) throw ReplayError("damaged or cut short (its checksum does not match)");
  }
  ReplayFile replay;
  ReplayHeader& h = replay.header;
  h.gameVersion = r.Str(kMaxShortText, "game version");
  h.mapFile = r.Str(kMaxShortText, "map name");
  h.mapPixelHash = r.U64();
  h.mapNumber = r.U8();
  h.difficulty = r.U8();
  if (h.difficulty < 1 || h.difficulty > 10) throw ReplayError("damaged (difficulty out of range)");
  h.pilotName = r.Str(kMaxNameBytes, "pilot name");
  h.dayOffsetMs = r.U32();
  if (h.dayOffsetMs >= 86'400'000) throw ReplayError("damaged (time of day out of range)");
  h.startMs = r.Signed();
  // Checked before the actions are read, because ReadActions adds up to 65,536 steps of about a
  // day each to it; from 2^48 that sum stays far inside 64 bits.
  if (h.startMs < 0 || h.startMs > (std::int64_t{1} << 48))
    throw ReplayError("damaged (start time out of range)");
  h.seed = r.U32();
  h.velXBits = r.U64();
  h.velYBits = r.U64();
  const std::uint8_t flags = r.U8();
  h.boost = flags & 1;
  h.input.active = (flags >> 1) & 1;
  h.input.joystickAttached = (flags >> 2) & 1;
  // Format 1 has no such flag, so a set bit there is passed over.
  h.input.pad = version >= 2 && ((flags >> 3) & 1);
  h.input.keys = ReadKeys(r);
  h.input.axes[0] = r.Signed32("joystick axis");
  h.input.axes[1] = r.Signed32("joystick axis");
  h.input.buttons = r.U32();
  const std::size_t settings = static_cast<std::size_t>(r.Var(kMaxSettings, "settings"));
  for (std::size_t i = 0; i < settings; ++i) {
    std::string name = r.Str(kMaxShortText, "setting");
    std::string value = r.Str(kMaxShortText, "setting");
    h.playSettings.emplace_back(std::move(name), std::move(value));
  }
  const std::size_t timers = static_cast<std::size_t>(r.Var(kMaxTimers, "timers"));
  for (std::size_t i = 0; i < timers; ++i) h.timers.push_back(r.Str(kMaxShortText, "timer name"));
  if (version >= 3) {
    const std::size_t fields = static_cast<std::size_t>(r.Var(kMaxStateFields, "state"));
    for (std::size_t i = 0; i < fields; ++i) h.stateFields.push_back(r.Str(kMaxShortText, "state"));
  }
  // The block cannot claim more than the bytes left. Take then gives ReadActions just its part, so
  // a damaged action cannot read on into the outcome.
  const std::size_t actionBytes = static_cast<std::size_t>(r.Var(r.Left(), "actions"));
  ReadActions(r.Take(actionBytes), version, replay);
  Outcome& o = replay.outcome;
  const std::uint8_t kind = r.U8();
  if (kind > static_cast<std::uint8_t>(Outcome::Kind::Abandoned))
    throw ReplayError("damaged (unknown outcome)");
  o.kind = static_cast<Outcome::Kind>(kind);
  o.score = r.Signed32("score");
  o.frames = static_cast<std::uint32_t>(r.Var(UINT32_MAX, "frames"));
  o.finalChecksum = r.U64();
  o.message = r.Str(kMaxShortText, "end message");
  if (version >= 3) o.scoreWriteError = r.Str(kMaxShortText, "score table's error");
  // Read to step over it; the comparison, when asked for, was made above. What is left must then
  // be nothing.
  r.U32();  // the file's checksum
  if (r.Left() != 0) throw ReplayError("damaged (bytes after its end)");
  // Catches what single fields cannot show, such as a frame count that disagrees with the actions.
  Validate(replay);
  return replay;
}

ReplayFile ReadReplayFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (const files::FileFailure failure = files::ReadRegularFile(path, kMaxReplayBytes, bytes))
    throw ReplayError(files::Describe(path, failure));
  try {
    return DecodeReplay(bytes);
  } catch (const ReplayError& e) {
    // DecodeReplay sees bytes and no name, so the path is put in front here.
    throw ReplayError(path + ": " + e.what());
  }
}

std::optional<std::string> CannotWriteTo(const std::string& path) {
  // A name through a link is the file it leads to: a link to a device is a device.
  os::FileInfo info;
  // A path that does not resolve is looked up as given. A nonzero result from Info raises no
  // objection, which lets a new name through.
  if (os::Info(os::RealPath(path).value_or(path), info) != 0 || info.regular) return std::nullopt;
  return path + ": " + (info.folder ? "a folder" : "a device or a pipe") +
         ", not a regular file: a replay is written only to a regular file or a new name";
}

void WriteReplayFile(const std::string& path, const ReplayFile& replay) {
  if (auto why = CannotWriteTo(path)) throw ReplayError(*why);
  // Encoding checks the replay and may throw, so it comes before the file is replaced: a refused
  // replay leaves the old file as it was.
  const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const files::FileFailure failure = files::ReplaceFileWith(path, text))
    throw ReplayError(files::Describe(path, failure));
}

}  // namespace rotorix::platform::replay
