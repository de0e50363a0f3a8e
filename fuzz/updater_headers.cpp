// The update archive's two descriptions of every entry, and the journal of a
// commit, on hostile bytes, in memory. The first byte of an input chooses
// what the rest is:
//   0  an archive, through detail::read_headers: when it is accepted, every
//      entry's local header lies inside the archive before the central
//      directory, holds the central name, and is followed by the entry's
//      data within the same bounds
//   1  a journal, through detail::decode_journal: one it accepts names no
//      step outside the target folder and comes back the same once written
//      again
//
// PMSI_FUZZ_SEEDS=FOLDER fuzz_updater_headers writes seed archives (made with
// libzip, and by hand with data descriptors) and journals into FOLDER and
// exits.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../updater/core/src/journal.h"
#include "../updater/core/src/zip_headers.h"
#include "support.h"

namespace {

namespace detail = pmsi::updater::detail;

// Reads WIDTH bytes at AT as a little-endian number, without bounds checks, so callers check the
// range first. The loop starts from the highest byte so it ends up highest: bytes 50 4B 03 04 give
// 0x04034b50.
std::uint64_t le(std::string_view b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width; i-- > 0;)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

void check_archive(std::string_view bytes) {
  // Refuses any read that runs past the input. Comparing n with size - offset, rather than offset
  // + n with size, cannot overflow for huge offsets.
  const detail::ReadAt read = [bytes](std::uint64_t offset, std::size_t n, std::string& out) {
    if (offset > bytes.size() || n > bytes.size() - offset) return false;
    out.assign(bytes.substr(static_cast<std::size_t>(offset), n));
    return true;
  };
  const detail::Headers headers = detail::read_headers(read, bytes.size());
  // A refused archive passes only when it says why; nothing else is checked for it.
  if (headers.fault) {
    if (headers.fault->reason.empty()) __builtin_trap();
    return;
  }
  for (const detail::CentralEntry& e : headers.entries) {
    // Each accepted entry must leave room for the 30 fixed bytes of a local header at its offset.
    if (e.local_offset > bytes.size() || bytes.size() - e.local_offset < 30) __builtin_trap();
    const auto at = static_cast<std::size_t>(e.local_offset);
    if (le(bytes, at, 4) != 0x04034b50) __builtin_trap();
    // The name length is at offset 26 and the extra length at 28; the name itself starts at 30.
    const auto name_len = static_cast<std::size_t>(le(bytes, at + 26, 2));
    const auto extra_len = static_cast<std::size_t>(le(bytes, at + 28, 2));
    if (bytes.size() - at - 30 < name_len + extra_len) __builtin_trap();
    if (bytes.substr(at + 30, name_len) != e.name) __builtin_trap();
    if (le(bytes, at + 8, 2) != e.method) __builtin_trap();
    // The entry's data starts after the name and extra field, and its compressed size must fit in
    // what follows.
    const std::uint64_t data = at + 30 + name_len + extra_len;
    if (data > bytes.size() || bytes.size() - data < e.compressed) __builtin_trap();
  }
}

void check_journal(std::string_view bytes) {
  bool damaged = false;
  const std::string text(bytes);
  auto journal = detail::decode_journal(text, &damaged);
  if (!journal) return;
  for (const detail::JournalStep& step : journal->steps) {
    const std::string& p = step.path;
    // Wrapping the path in slashes makes "/../" match a ".." component anywhere: "a/../b" becomes
    // "/a/../b/", and ".." alone becomes "/../".
    if (p.empty() || p.front() == '/' || ("/" + p + "/").find("/../") != std::string::npos) __builtin_trap();
  }
  // Round trip: the accepted journal, encoded and decoded again, must compare equal.
  auto again = detail::decode_journal(detail::encode_journal(*journal));
  if (!again || !(*again == *journal)) __builtin_trap();
}

// Seeds -----------------------------------------------------------------------

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& files, bool stored) {
  const auto path = fuzz::scratch() / "seed.zip";
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) std::abort();
  for (const auto& [name, data] : files) {
    zip_int64_t idx;
    // A name ending in '/' becomes a folder entry, and its data is ignored.
    if (!name.empty() && name.back() == '/') {
      idx = zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
      idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
      // libzip takes the source only when the add succeeds, so a failed add frees it here.
      if (idx < 0) zip_source_free(src);
    }
    if (idx < 0) std::abort();
    // A fixed time, so the same entries give the same seed bytes.
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), 1767268800, 0);
    if (stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) std::abort();
  std::string bytes = fuzz::read_file(path);
  fuzz::fs::remove(path);
  return bytes;
}

// The inverse of le: WIDTH bytes, lowest first; bits above WIDTH are dropped.
std::string le_bytes(std::uint64_t v, int width) {
  std::string out(static_cast<std::size_t>(width), '\0');
  for (auto& c : out) {
    c = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
  return out;
}

// One stored entry of "hello" followed by a data descriptor.
std::string descriptor_zip(bool signature, bool wide) {
  const std::string name = "tab/t1.tab", data = "hello";
  const std::uint32_t crc = 0x3610a686;  // of "hello"
  // Flag 8 puts the CRC and sizes in a data descriptor after the data. The local header therefore
  // holds 12 zero bytes where they would go, and method 0 stores "hello" as is.
  std::string out = le_bytes(0x04034b50, 4) + le_bytes(20, 2) + le_bytes(8, 2) + le_bytes(0, 2) +
                    le_bytes(0x5C216000, 4) + std::string(12, '\0') + le_bytes(name.size(), 2) +
                    le_bytes(0, 2) + name + data;
  if (signature) out += le_bytes(0x08074b50, 4);
  // The descriptor's sizes are 8 bytes each when WIDE and 4 otherwise, always after the CRC.
  out += le_bytes(crc, 4) + le_bytes(data.size(), wide ? 8 : 4) + le_bytes(data.size(), wide ? 8 : 4);
  const std::size_t cd = out.size();
  // The 8 zero bytes are the extra length, comment length, start disk and internal attributes.
  // They are followed by zero external attributes and local offset 0.
  const std::string central = le_bytes(0x02014b50, 4) + le_bytes(20, 2) + le_bytes(20, 2) + le_bytes(8, 2) +
                              le_bytes(0, 2) + le_bytes(0x5C216000, 4) + le_bytes(crc, 4) +
                              le_bytes(data.size(), 4) + le_bytes(data.size(), 4) + le_bytes(name.size(), 2) +
                              std::string(8, '\0') + le_bytes(0, 4) + le_bytes(0, 4) + name;
  // End record: disks 0 and 0, one entry on this disk and in all, then the directory's size, its
  // offset and an empty comment.
  out += central + le_bytes(0x06054b50, 4) + le_bytes(0, 4) + le_bytes(1, 2) + le_bytes(1, 2) +
         le_bytes(central.size(), 4) + le_bytes(cd, 4) + le_bytes(0, 2);
  return out;
}

void write_seeds(const fuzz::fs::path& dir) {
  auto seed = [&dir](const std::string& name, char mode, const std::string& payload) {
    fuzz::write_seed(dir, name, mode, payload);
  };
  const std::vector<std::pair<std::string, std::string>> update{{"prog", "new program"},
                                                                {"tab/", ""},
                                                                {"tab/t17.tab", "table 17 version 2"},
                                                                {"doc/aide.txt", std::string(300, 'a')}};
  seed("zip-deflated", 0, make_zip(update, false));
  seed("zip-stored", 0, make_zip(update, true));
  seed("zip-empty", 0, make_zip({}, false));
  std::string commented = make_zip({{"a.txt", "a"}}, true);
  // With no archive comment, the end record's last 2 bytes are the comment length. Setting it to 3
  // makes the appended "abc" the comment.
  commented[commented.size() - 2] = 3;
  seed("zip-comment", 0, commented + "abc");
  std::string misnamed = make_zip(update, true);
  // rfind finds the central directory's copy of the name, which comes after the local header's
  // copy. Offset 9 is a character of "t17", so the two names differ.
  misnamed[misnamed.rfind("tab/t17.tab") + 9] = 0x7F;
  seed("zip-central-name-damaged", 0, misnamed);
  seed("zip-descriptor", 0, descriptor_zip(true, false));
  seed("zip-descriptor-bare", 0, descriptor_zip(false, false));
  seed("zip-descriptor-wide", 0, descriptor_zip(true, true));

  detail::Journal journal{detail::JournalState::commit,
                          {{detail::JournalStep::folder, "tab", 1},
                           {detail::JournalStep::file, "tab/t17.tab", 2},
                           {detail::JournalStep::file, "odd\\name\nwith line", 3}}};
  seed("journal-commit", 1, detail::encode_journal(journal));
  seed("journal-staging", 1, detail::encode_journal({detail::JournalState::staging, {}}));
  // The first 40 bytes of a full commit journal, so a cut-off journal is among the seeds.
  seed("journal-cut", 1, detail::encode_journal(journal).substr(0, 40));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::write_seeds_if_asked(write_seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  // An even first byte sends the rest to the archive checks and an odd one to the journal checks.
  if (data[0] % 2 == 0)
    check_archive(payload);
  else
    check_journal(payload);
  return 0;
}
