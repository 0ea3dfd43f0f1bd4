#pragma once
// inih's calling interface over our own reader (ini_reader.h), for the builds without Debian's inih: the
// settings code includes <ini.h> on every system.
#include "ini_reader.h"

typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);
typedef char* (*ini_reader)(char* str, int num, void* stream);

inline int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user) {
  return rotorix::ini::ParseStream(reader, stream, handler, user);
}
