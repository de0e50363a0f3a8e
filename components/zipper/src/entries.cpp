/*
 * Turns the CR- or LF-separated file list into entries that carry a resolved path, a stored name
 * without folders and an MS-DOS timestamp, rejecting unreadable files and names that clash once
 * case is ignored. measure then reads each file once for the size and CRC-32 that stored entries
 * write ahead of their data. stored_archive_size predicts the bytes of an unspanned stored
 * archive. default_medium supplies the file-system free space and write used for segments.
 */
#include "entries.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>

#include "common/paths.h"

namespace zipper::detail {
namespace {

// Scans back to the last separator, so a path ending in a separator gives an empty name, which
// collect_entries rejects with kAccess.
std::string base_name(const std::string& path) {
  std::size_t cut = path.size();
  while (cut > 0 && !pmsi::is_separator(path[cut - 1])) --cut;
  return path.substr(cut);
}

// Lowercases byte by byte so the duplicate check ignores case.
std::string folded(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// MS-DOS date and time of the file's last change, local time.
void set_dos_time(Entry& e) {
  std::error_code ec;
  auto ft = std::filesystem::last_write_time(e.path, ec);
  // When the change time cannot be read, the current time is stored instead.
  std::time_t t = ec ? std::time(nullptr)
                     : std::chrono::system_clock::to_time_t(
                           std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                               std::chrono::file_clock::to_sys(ft)));
  const std::tm* tm = std::localtime(&t);
  if (!tm || tm->tm_year < 80) {
    e.dos_date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    e.dos_time = 0;
    return;
  }
  // Hours go in bits 11-15, minutes in bits 5-10 and seconds halved in bits 0-4: 14:30:59 becomes
  // (14<<11)|(30<<5)|29.
  e.dos_date = static_cast<std::uint16_t>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
  e.dos_time = static_cast<std::uint16_t>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
}

}  // namespace

int collect_entries(const std::string& list, std::vector<Entry>& entries) {
  entries.clear();
  std::size_t start = 0;
  // The <= bound with the empty-piece skip means CRLF pairs, doubled separators and a trailing
  // separator add no entries.
  while (start <= list.size()) {
    std::size_t end = list.find_first_of("\r\n", start);
    if (end == std::string::npos) end = list.size();
    std::string path = list.substr(start, end - start);
    start = end + 1;
    if (path.empty()) continue;
    Entry e;
    e.path = pmsi::resolve(path);
    e.name = base_name(e.path);
    entries.push_back(std::move(e));
  }
  if (entries.empty()) return kEmptyList;
  std::set<std::string> names;
  for (auto& e : entries) {
    // Entries are checked in list order, so the first failing one decides the code; a file that is
    // unreadable and also a duplicate gives kAccess.
    if (e.name.empty() || pmsi::is_directory(e.path) || !pmsi::open_file(e.path, "rb")) return kAccess;
    if (!names.insert(folded(e.name)).second) return kRepeatedNames;
    set_dos_time(e);
  }
  return kSuccess;
}

int measure(Entry& e) {
  auto f = pmsi::open_file(e.path, "rb");
  if (!f) return kAccess;
  std::vector<unsigned char> buf(64 * 1024);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t size = 0;
  for (;;) {
    std::size_t n = std::fread(buf.data(), 1, buf.size(), f->get());
    if (n == 0) break;
    crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    size += n;
  }
  if (std::ferror(f->get())) return kAccess;
  e.size = size;
  e.crc = static_cast<std::uint32_t>(crc);
  return kSuccess;
}

std::uint64_t stored_archive_size(const std::vector<Entry>& entries) {
  // A single 100-byte "a.txt" gives 22 + 30 + 5 + 100 + 46 + 5 = 208 bytes.
  std::uint64_t total = 22;  // end of central directory record
  for (const auto& e : entries) total += 30 + e.name.size() + e.size + 46 + e.name.size();
  return total;
}

}  // namespace zipper::detail

namespace zipper {

Medium default_medium() {
  Medium m;
  // A small reserve is kept back for the file system's own records.
  m.free_space = [](const std::string& folder) -> std::uint64_t {
    constexpr std::uint64_t kReserve = 4096;
    std::error_code ec;
    auto info = std::filesystem::space(folder.empty() ? "." : folder, ec);
    // Unknown free space is reported as unlimited, leaving the volume size and the segment limit
    // to bound a segment.
    if (ec || info.available == static_cast<std::uintmax_t>(-1)) return UINT64_MAX;
    return info.available > kReserve ? info.available - kReserve : 0;
  };
  m.write = [](std::FILE* f, const void* data, std::size_t n) { return std::fwrite(data, 1, n, f); };
  return m;
}

}  // namespace zipper
