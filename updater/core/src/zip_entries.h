#pragma once
// The entries of an update archive, read and checked one by one before
// anything is written (shared by archive.cpp and staging.cpp).
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/archive.h"

namespace pmsi::updater::detail {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct Entry {
  zip_uint64_t index = 0;
  std::string name;  // as stored
  std::string path;  // relative to the target folder, '/'-separated
  bool directory = false;
  std::uintmax_t size = 0;       // as the archive declares it
  std::optional<unsigned> mode;  // permission bits stored by a Unix archiver
  std::optional<std::time_t> mtime;
};

struct Entries {
  ZipPtr zip;
  std::optional<std::string> refused;  // the hostile entry's name, printable
  std::string refused_reason;          // French, when the name alone does not say it
  std::optional<std::string> failure;  // why the archive cannot be read
  std::vector<Entry> list;             // folder entries of a flat archive left out
};

// Opens the archive and checks every entry name and type: absolute names,
// drive letters, "..", links, devices, names equal without regard to case,
// names holding a control character, a folder type that its name belies, and
// a local header that disagrees with the central directory refuse the whole
// archive.
Entries read_entries(const std::string& archive, Layout layout);

// The name with every control character (C0, DEL, C1) written as "\xNN"
// for each of its bytes, so that a message shows what is there.
std::string printable(std::string_view name);
bool has_control_character(std::string_view utf8);

// The parts of a '/'-separated path, empty ones included ("a//b/" gives
// "a", "", "b", "").
std::vector<std::string> components(const std::string& path);

// The French reason of a libzip error code.
std::string zip_reason(int code);

}  // namespace pmsi::updater::detail
