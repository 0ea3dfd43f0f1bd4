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

// Two entries that differ only in case are the player's to sort out; the game says once which it took.
void SayOnce(const std::string& path, const std::string& taken) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!said.insert(path).second) return;
  Report(path, "find", "several names differ only in case; " + taken + " is used");
}

}  // namespace

std::string FoundName(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string found;  // the folder reached so far, ending without a slash
  std::size_t from = 0;
  if (path.front() == '/') {
    found = "/";
    from = 1;
  }
  bool several = false;
  while (from <= path.size()) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    const std::string part = path.substr(from, end - from);
    from = end + 1;
    if (part.empty()) continue;
    const std::string folder = found;
    if (!found.empty() && found.back() != '/') found += '/';
    if (part == "." || part == ".." || Exists(found + part)) {
      found += part;
      continue;
    }
    const std::vector<std::string> names = SameButForCase(folder, part);
    if (names.empty()) return path;
    several = several || names.size() > 1;
    found += names.front();
  }
  if (several) SayOnce(path, found);
  return found;
}

}  // namespace rotorix::files
