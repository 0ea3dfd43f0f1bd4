#pragma once
// Two programs that update one small file (two copies of the game saving their settings) must never
// interleave: the second reads the file only once the first has replaced it, so neither undoes the other.
// Readers need no lock, since a file is always replaced whole in one rename.
#include <string>

#include "os/files.h"

namespace rotorix::files {

// Held from before a file is read for an update until it has been replaced. It is taken on the folder
// that holds the file (the file a link leads to), which stays the same object while the file itself is
// replaced; every updater of that file takes it the same way.
class UpdateLock {
 public:
  // Waits for the lock, a second at most: it is only ever held for one read and one write, so a holder
  // that keeps it longer has stopped, and the update goes on without it rather than hang the game. A
  // folder that cannot be opened goes without it as well: the lock orders updates, it guards nothing.
  explicit UpdateLock(const std::string& path);
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

  bool Held() const { return held_.IsOpen(); }

 private:
  os::File held_;  // the folder's, locked; closing it lets go
};

}  // namespace rotorix::files
