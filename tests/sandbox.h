#pragma once
// A scratch folder for the tests that run the game or the runner on the
// game's files: a fresh copy of the data folder in ROOT/game, with room in
// ROOT beside it for scripts, logs and pictures. Everything in it goes when
// the sandbox does, so the files a test removes, spoils or rewrites are its
// own.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "os/files.h"

namespace rotorix::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Sandbox {
 public:
  // The large read-only files are linked rather than copied. score.dat, which
  // the game rewrites, is a real copy, and so is every file named in `copied`
  // (by its place in the data folder): a test that watches the folder for a
  // file being read needs one, since a read through a link is reported where
  // the link leads.
  explicit Sandbox(std::initializer_list<std::filesystem::path> copied = {}) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "rotorix-test-XXXXXX").string();
    if (os::MakeUniqueFolder(pattern) != 0) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    dir_ = root_ / "game";
    std::vector<fs::path> copies(copied);
    copies.emplace_back("score.dat");
    const fs::path data = ROTORIX_DATA_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      const fs::path name = fs::relative(entry.path(), data);
      const fs::path to = dir_ / name;
      if (entry.is_directory()) {
        fs::create_directories(to);
      } else {
        fs::create_directories(to.parent_path());
        if (std::find(copies.begin(), copies.end(), name) != copies.end()) {
          fs::copy_file(entry.path(), to);
        } else {
          // Where a player may not make links (Windows), a copy.
          std::error_code linked;
          fs::create_symlink(entry.path(), to, linked);
          if (linked) fs::copy_file(entry.path(), to);
        }
      }
    }
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The copy of the data folder.
  const std::filesystem::path& Dir() const { return dir_; }
  // The folder that holds it, and a file there.
  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Scratch(const std::string& name) const { return root_ / name; }

  void Remove(const std::string& file) const { std::filesystem::remove(dir_ / file); }
  void Put(const std::string& file, const std::string& bytes) const {
    std::filesystem::remove(dir_ / file);
    WriteFile(dir_ / file, bytes);
  }
  std::string Get(const std::string& file) const { return ReadFile(dir_ / file); }

 private:
  std::filesystem::path root_;
  std::filesystem::path dir_;
};

// A sandbox made the current folder for the test, as the game's folder is.
class GameFolder : public Sandbox {
 public:
  GameFolder() : old_(std::filesystem::current_path()) { std::filesystem::current_path(Dir()); }
  ~GameFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace rotorix::testing
