#pragma once
// A program directory of the test's own: entries of the build's program
// directory (PMSI_PROGRAM_DIR) copied or linked into a temporary folder, with
// the working directory "wks". A test may damage or remove its copies.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "test_support/temp_dir.h"

namespace pmsi::test {

// What a program directory takes of an entry of the build's one.
enum class Take { leave, copy, link };
using TakeRule = std::function<Take(const std::filesystem::path& entry)>;

// A fresh install: every file, but the sort job files (.ssp) that earlier
// runs left in the build's program directory.
inline Take fresh_install(const std::filesystem::path& entry) {
  return entry.extension() == ".ssp" ? Take::leave : Take::copy;
}

// Nothing of the build: an empty program directory.
inline Take nothing(const std::filesystem::path&) { return Take::leave; }

class ProgramDir {
 public:
  explicit ProgramDir(const TakeRule& take = fresh_install, bool with_wks = true,
                      std::string_view prefix = "pmsi_prog")
      : dir_(prefix) {
    namespace fs = std::filesystem;
    if (with_wks) fs::create_directory(wks());
    for (const auto& e : fs::directory_iterator(PMSI_PROGRAM_DIR)) {
      if (!e.is_regular_file()) continue;
      const fs::path to = path() / e.path().filename();
      switch (take(e.path())) {
        case Take::leave:
          break;
        case Take::copy:
          fs::copy_file(e.path(), to);
          break;
        case Take::link:
          fs::create_symlink(e.path(), to);
          break;
      }
    }
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::string str() const { return dir_.str(); }
  std::filesystem::path wks() const { return path() / "wks"; }
  void keep() { dir_.keep(); }

 private:
  TempDir dir_;
};

}  // namespace pmsi::test
