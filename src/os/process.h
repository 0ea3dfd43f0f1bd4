#pragma once
// The operating system's process: its environment, its standard error, its clock's local time, and the
// separate process the system's error box runs in where the system has one. One file for each system
// (os/posix, os/windows), chosen by the build.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotorix::os {

std::optional<std::string> GetEnv(const char* name);
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// One line to standard error in one write, so another thread's output cannot tear it.
void WriteErrorLine(std::string_view line);

// This process's number, for names no other copy of the game makes at the same moment.
long ProcessId();

std::tm LocalTime(std::time_t t);
// The same moment in UTC: names ordered by it do not jump when the time zone changes.
std::tm UtcTime(std::time_t t);

// The user this process acts as, where files have owners the system reports (POSIX); none on Windows,
// whose files report no owner.
std::optional<std::uint32_t> UserId();

// Waits ms milliseconds of real time: only between tries of something another program holds.
void Pause(int ms);

// Runs show (a blocking message box) so that a SIGTERM or SIGINT while it is up still ends the program at
// once, by that signal, leaving no process of the box behind: on POSIX in a process of its own; where the
// system's box answers the program's end itself (Windows), in this process.
void RunBlockingBox(const std::function<void()>& show);

// The game's own process ignores a closed standard error (POSIX's SIGPIPE); nothing to do elsewhere.
void IgnoreBrokenPipes();

// The program's arguments after its name, in UTF-8 (Windows hands main() its ANSI code page's).
std::vector<std::string> Arguments(int argc, char** argv);

// The game is a window program on Windows, which has no console of its own: when it was started from one
// and its output goes nowhere else, --help, --version and the error lines are written there. Nothing to do
// on POSIX.
void UseParentConsole();

// Standard output as bytes: a trace written on Windows ends its lines with LF alone, as on Linux.
void BinaryStandardOutput();

}  // namespace rotorix::os
