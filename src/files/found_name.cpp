#include "files/found_name.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "files/regular_file.h"
#include "os/files.h"

namespace rotorix::files {
namespace {

bool Exists(const std::string& path) {
  return os::Exists(path);
}

// The entries of folder whose names equal name but for case, in sorted order.
std::vector<std::string> SameButForCase(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& entry : os::ListFolder(folder.empty() ? "." : folder)) {
    if (::strcasecmp(entry.c_str(), name.c_str()) == 0) found.push_back(entry);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The player's to sort out; the game says once what it found and what it took.
void SayOnce(const std::string& path, const std::string& what) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!said.insert(path).second) return;
  Report(path, "find", what);
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    if (end > from) parts.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

std::string Joined(const std::string& folder, const std::string& part) {
  return folder.empty() ? part : folder.back() == '/' ? folder + part : folder + '/' + part;
}

// What the walk through the folders found: the paths that name an entry, and the folders where a part
// matched nothing (a "MAPS" with no 1.bmp beside the "Maps" that has it).
struct Walk {
  static constexpr std::size_t kMostPaths = 16;  // folders with many near-twins cannot make it costly
  std::vector<std::string> found;
  std::vector<std::string> deadEnds;

  // From `folder`, the parts from `i` on: an exact name is taken alone, as Windows takes it; else every
  // entry that differs only in case is followed. byCase: folder was reached through such an entry.
  void From(const std::string& folder, const std::vector<std::string>& parts, std::size_t i, bool byCase) {
    if (found.size() + deadEnds.size() >= kMostPaths) return;
    if (i == parts.size()) {
      found.push_back(folder);
      return;
    }
    const std::string& part = parts[i];
    if (part == "." || part == ".." || Exists(Joined(folder, part))) {
      From(Joined(folder, part), parts, i + 1, byCase);
      return;
    }
    const std::vector<std::string> names = SameButForCase(folder, part);
    if (names.empty() && byCase) deadEnds.push_back(folder);
    for (const std::string& name : names) From(Joined(folder, name), parts, i + 1, true);
  }
};

}  // namespace

std::string FoundName(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  Walk walk;
  walk.From(path.front() == '/' ? "/" : "", Parts(path), 0, false);
  if (walk.found.empty()) {
    // Nothing under any spelling: opening fails with the usual reason, and the folders named but for
    // case that were looked in are said, so that a "MAPS" without the file beside a "Maps" with it shows.
    if (!walk.deadEnds.empty())
      SayOnce(path, "not found; looked in " + Listed(walk.deadEnds) + " (names that differ only in case)");
    return path;
  }
  std::sort(walk.found.begin(), walk.found.end());
  if (walk.found.size() > 1) {
    SayOnce(path, "several names differ only in case (" + Listed(walk.found) + "); " + walk.found.front() +
                      " is used");
  }
  return walk.found.front();
}

}  // namespace rotorix::files
