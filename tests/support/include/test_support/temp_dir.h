#pragma once
// A folder of its own for one test, removed at the end (unless kept).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pmsi::test {

class TempDir {
 public:
  // `prefix` names the folder so that a kept one shows which test left it.
  explicit TempDir(std::string_view prefix = "pmsi") {
    namespace fs = std::filesystem;
    // Another process (the debug and the asan build run the same tests at
    // once) may draw the same name: create_directory says so, draw again.
    static thread_local std::mt19937_64 draw{std::random_device{}() ^
                                             (std::uint64_t{std::random_device{}()} << 32)};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = base / (std::string(prefix) + "_" + std::to_string(draw()));
      if (fs::create_directory(candidate)) {
        path_ = std::move(candidate);
        return;
      }
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
  }
  ~TempDir() {
    if (keep_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string file(std::string_view name) const { return (path_ / name).string(); }
  // The names of the folder's entries, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Leaves the folder for a look after a failure.
  void keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace pmsi::test
