// Sanitizer builds only: libraries that keep a little memory for the life of the process, which is theirs,
// not ours. fontconfig keeps what it parsed of its configuration; libdbus (which SDL opens on a desktop,
// for the screensaver and input methods) keeps its connection data, 1 KB that it never frees.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
