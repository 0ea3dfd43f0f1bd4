// Sanitizer builds only: fontconfig keeps a little memory from parsing its
// configuration for the life of the process. That is fontconfig's, not ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
