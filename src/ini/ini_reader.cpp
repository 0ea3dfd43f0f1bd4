#include "ini_reader.h"

#include <cstring>

namespace rotorix::ini {
namespace {

constexpr int kMaxLine = 200;    // with its terminating zero
constexpr int kMaxSection = 50;  // with its terminating zero
constexpr int kMaxName = 50;     // with its terminating zero
constexpr const char* kLineCommentStarts = ";#";
constexpr char kInlineComment = ';';

// The C locale's white space, whatever the locale of the program.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char* StripRight(char* s) {
  char* p = s + std::strlen(s);
  while (p > s && IsSpace(*(p - 1))) *--p = '\0';
  return s;
}

char* SkipLeft(char* s) {
  while (*s && IsSpace(*s)) ++s;
  return s;
}

// The first of chars, or an inline comment (";" after white space), or the end.
char* FindCharsOrComment(char* s, const char* chars) {
  bool afterSpace = false;
  while (*s && (!chars || !std::strchr(chars, *s)) && !(afterSpace && *s == kInlineComment)) {
    afterSpace = IsSpace(*s);
    ++s;
  }
  return s;
}

void CopyCut(char* to, const char* from, std::size_t size) {
  std::size_t i = 0;
  for (; i + 1 < size && from[i]; ++i) to[i] = from[i];
  to[i] = '\0';
}

bool IsLineComment(char c) {
  // The end of an empty line counts as one, as strchr finds a string's terminating zero.
  return c == '\0' || std::strchr(kLineCommentStarts, c) != nullptr;
}

}  // namespace

int ParseStream(Reader reader, void* stream, Handler handler, void* user) {
  char line[kMaxLine];
  char section[kMaxSection] = "";
  char previousName[kMaxName] = "";
  int number = 0;
  int error = 0;
  while (reader(line, kMaxLine, stream) != nullptr) {
    ++number;
    char* start = line;
    if (number == 1 && static_cast<unsigned char>(start[0]) == 0xEF &&
        static_cast<unsigned char>(start[1]) == 0xBB && static_cast<unsigned char>(start[2]) == 0xBF) {
      start += 3;
    }
    start = SkipLeft(StripRight(start));
    if (IsLineComment(*start)) continue;
    if (*previousName && start > line) {
      // An indented line goes on with the previous name's value.
      char* end = FindCharsOrComment(start, nullptr);
      *end = '\0';
      StripRight(start);
      if (!handler(user, section, previousName, start) && !error) error = number;
    } else if (*start == '[') {
      char* end = FindCharsOrComment(start + 1, "]");
      if (*end == ']') {
        *end = '\0';
        CopyCut(section, start + 1, sizeof section);
        *previousName = '\0';
      } else if (!error) {
        error = number;
      }
    } else {
      char* end = FindCharsOrComment(start, "=:");
      if (*end == '=' || *end == ':') {
        *end = '\0';
        char* name = StripRight(start);
        char* value = end + 1;
        end = FindCharsOrComment(value, nullptr);
        *end = '\0';
        value = SkipLeft(value);
        StripRight(value);
        CopyCut(previousName, name, sizeof previousName);
        if (!handler(user, section, name, value) && !error) error = number;
      } else if (!error) {
        error = number;
      }
    }
  }
  return error;
}

}  // namespace rotorix::ini
