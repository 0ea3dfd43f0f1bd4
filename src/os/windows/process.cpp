// The process on Windows: the environment in UTF-16, standard error, the error box in this process.
#include "os/process.h"

// windows.h first: the headers of its parts build on it.
// clang-format off
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>

#include "os/windows/text.h"

namespace rotorix::os {

std::optional<std::string> GetEnv(const char* name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  if (!value) return std::nullopt;
  return Narrow(value);
}

// The C runtime's copy and the system's, which SDL and other libraries read.
void SetEnv(const char* name, const std::string& value) {
  _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

void UnsetEnv(const char* name) {
  _wputenv_s(Wide(name).c_str(), L"");
  SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
}

void WriteErrorLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  [[maybe_unused]] const int written = _write(2, text.data(), static_cast<unsigned>(text.size()));
}

long ProcessId() {
  return static_cast<long>(GetCurrentProcessId());
}

void Pause(int ms) {
  Sleep(static_cast<DWORD>(ms));
}

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

std::tm UtcTime(std::time_t t) {
  std::tm utc{};
  gmtime_s(&utc, &t);
  return utc;
}

std::optional<std::uint32_t> UserId() {
  return std::nullopt;
}

// Windows has no SIGPIPE: a write to a closed pipe fails and nothing more.
void IgnoreBrokenPipes() {}

std::vector<std::string> Arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void BinaryStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

// Only standard handles that lead nowhere are pointed at the console: output sent to a file or a pipe (as
// Wine and the tests do) stays where it goes.
void UseParentConsole() {
  const auto leadsNowhere = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
  };
  const bool out = leadsNowhere(STD_OUTPUT_HANDLE);
  const bool err = leadsNowhere(STD_ERROR_HANDLE);
  if (!out && !err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (out) std::freopen("CONOUT$", "w", stdout);
  if (err) std::freopen("CONOUT$", "w", stderr);
}

// A Windows message box belongs to this process: when the program is ended (Ctrl+C in its console, the task
// manager), the box goes with it. Nothing is left behind to wait for.
void RunBlockingBox(const std::function<void()>& show) {
  show();
}

}  // namespace rotorix::os
