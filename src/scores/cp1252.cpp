#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "scores/score_file.h"

namespace rotorix::scores {
namespace {

// The characters of bytes 0x80 to 0x9F. The five bytes Windows-1252 leaves unassigned stand for the control
// characters of the same number, as Windows itself decodes them, so every byte survives a round trip.
constexpr std::array<char32_t, 32> kHighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kInvalid = 0xFFFFFFFF;

char32_t DecodeByte(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte};
}

// The byte Windows-1252 has for a character, if any.
std::optional<char> ByteFor(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

// Letters and signs that no decomposition leads to a letter of the file, with the one a reader takes for
// them: the barred and stroked letters of Polish, Croatian, Maltese, Sami and Turkish, and a few signs.
struct BestFit {
  char32_t from;
  char to;
};
constexpr BestFit kBestFit[] = {
    {0x0110, 'D'}, {0x0111, 'd'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0131, 'i'}, {0x0141, 'L'},
    {0x0142, 'l'}, {0x0166, 'T'}, {0x0167, 't'}, {0x0180, 'b'}, {0x0197, 'I'}, {0x01B5, 'Z'},
    {0x01B6, 'z'}, {0x01E4, 'G'}, {0x01E5, 'g'}, {0x0237, 'j'}, {0x0268, 'i'}, {0x2010, '-'},
    {0x2011, '-'}, {0x2012, '-'}, {0x2015, '-'}, {0x2032, '\''}, {0x2033, '"'}, {0x2044, '/'},
    {0x2212, '-'},
};

std::optional<char> BestFitFor(char32_t c) {
  for (const BestFit& fit : kBestFit) {
    if (fit.from == c) return fit.to;
  }
  return std::nullopt;
}

// The file's bytes for a text of code points, if it holds every one of them.
std::optional<std::string> BytesFor(const utf8proc_int32_t* text, utf8proc_ssize_t length) {
  std::string out;
  for (utf8proc_ssize_t i = 0; i < length; ++i) {
    const std::optional<char> byte = ByteFor(static_cast<char32_t>(text[i]));
    if (!byte) return std::nullopt;
    out += *byte;
  }
  return out;
}

// A character the file has no byte for, as the nearest text it can hold: the character taken apart
// (accents split off, compatibility forms such as ligatures and full-width letters spelled out), then put
// back together with as many of its accents as the file keeps (so a "u" with two accents keeps its
// diaeresis as "\xFC"), the rest of the accents dropped; or the best-fit letter; else "?".
std::string NearestFor(char32_t c) {
  if (const std::optional<char> fit = BestFitFor(c)) return std::string(1, *fit);
  constexpr utf8proc_ssize_t kMost = 32;
  std::array<utf8proc_int32_t, kMost> parts{};
  int boundary = 0;
  const utf8proc_ssize_t count =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), parts.data(), kMost,
                              static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &boundary);
  if (count <= 0 || count > kMost) return "?";
  for (utf8proc_ssize_t kept = count; kept > 0; --kept) {
    std::array<utf8proc_int32_t, kMost> head{};
    std::copy(parts.begin(), parts.begin() + kept, head.begin());
    const utf8proc_ssize_t composed =
        utf8proc_normalize_utf32(head.data(), kept, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE));
    if (composed < 0) break;
    std::optional<std::string> bytes = BytesFor(head.data(), composed);
    if (!bytes) continue;
    // What follows the part kept: accents the file cannot combine are dropped, anything else stays as far
    // as the file holds it.
    for (utf8proc_ssize_t i = kept; i < count; ++i) {
      const utf8proc_category_t kind = utf8proc_category(parts[static_cast<std::size_t>(i)]);
      if (kind == UTF8PROC_CATEGORY_MN || kind == UTF8PROC_CATEGORY_MC || kind == UTF8PROC_CATEGORY_ME) continue;
      *bytes += ByteFor(static_cast<char32_t>(parts[static_cast<std::size_t>(i)])).value_or('?');
    }
    return *bytes;
  }
  // A letter whose base itself has no byte, such as a stroked letter with an accent.
  if (const std::optional<char> fit = BestFitFor(static_cast<char32_t>(parts[0]))) return std::string(1, *fit);
  return "?";
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the UTF-8 sequence at text[i] and moves i past it. A malformed sequence (a stray continuation
// byte, a cut-off sequence, an overlong form, a surrogate, a value past U+10FFFF) gives kInvalid for its
// first byte only, so decoding picks up again at the next byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || lead > 0xF4 || i + extra > text.size()) return kInvalid;
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return kInvalid;
    c = (c << 6) | (next & 0x3F);
  }
  constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kInvalid;
  i += extra;
  return c;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = DecodeUtf8(utf8, i);
    if (c == kInvalid) {
      out += '?';
    } else if (const std::optional<char> byte = ByteFor(c)) {
      out += *byte;
    } else {
      out += NearestFor(c);
    }
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() * 2);
  for (const char byte : cp1252) AppendUtf8(out, DecodeByte(static_cast<unsigned char>(byte)));
  return out;
}

}  // namespace rotorix::scores
