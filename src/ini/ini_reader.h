#pragma once
// Our own reader of INI text, for the builds that have no inih (the Windows build): the same lines give the
// same calls, in the same order, with the same first bad line, as inih (r55, as Debian builds it: ";" and "#"
// comments at the start of a line, ";" after a space, continuation lines, a UTF-8 byte-order mark, names and
// sections cut to 49 bytes, lines of at most 199 bytes). The fuzz target fuzz_ini_reader holds it to that
// against Debian's inih.
namespace rotorix::ini {

using Reader = char* (*)(char* str, int num, void* stream);
using Handler = int (*)(void* user, const char* section, const char* name, const char* value);

// Reads lines from reader until it returns null and calls handler for each name = value (or name: value);
// returns 0, or the number of the first line that was neither, or whose handler returned 0.
int ParseStream(Reader reader, void* stream, Handler handler, void* user);

}  // namespace rotorix::ini
