#pragma once
// Shared by the fuzz targets: a scratch folder of the process's own, and the
// small file operations the targets need around it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, made once per process and
// emptied by clear_scratch(); removed at exit.
inline const fs::path& scratch() {
  struct Dir {
    fs::path path;
    Dir() {
      path = fs::temp_directory_path() / ("pmsi-fuzz-" + std::to_string(::getpid()));
      fs::create_directories(path);
    }
    ~Dir() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static Dir dir;
  return dir.path;
}

inline void clear_scratch() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch(), ec)) fs::remove_all(entry.path(), ec);
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits the input at the first occurrence of a separator line, so that one
// input can carry two files; the second part is empty when there is none.
inline std::pair<std::string_view, std::string_view> split_input(const std::uint8_t* data, std::size_t size,
                                                                  std::string_view separator = "\n--8<--\n") {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  auto at = all.find(separator);
  if (at == std::string_view::npos) return {all, {}};
  return {all.substr(0, at), all.substr(at + separator.size())};
}

// A seed file: the byte that picks the target's mode, then the payload.
inline void write_seed(const fs::path& dir, const std::string& name, char mode, std::string_view payload) {
  write_file(dir / name, std::string(1, mode) + std::string(payload));
}

// With PMSI_FUZZ_SEEDS=DIR in the environment, the target writes its seeds
// into DIR (made with the project's own code) and the process ends.
template <class WriteSeeds>
void write_seeds_if_asked(WriteSeeds&& write_seeds) {
  const char* dir = std::getenv("PMSI_FUZZ_SEEDS");
  if (!dir) return;
  fs::create_directories(dir);
  write_seeds(fs::path(dir));
  std::exit(0);
}

}  // namespace fuzz
