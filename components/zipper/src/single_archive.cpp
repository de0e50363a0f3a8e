// An ordinary archive through libzip, under a temporary name.
#include <zip.h>

#include <cerrno>
#include <filesystem>

#include "common/paths.h"
#include "entries.h"

namespace zipper::detail {
namespace {

// Memory and temp-file failures keep their own codes; any other failure gives 150 when the system
// error was ENOSPC, otherwise 400.
int code_of(const zip_error_t* err) {
  int sys = zip_error_code_system(err);
  switch (zip_error_code_zip(err)) {
    case ZIP_ER_MEMORY:
      return kOutOfMemory;
    case ZIP_ER_TMPOPEN:
      return kTempFile;
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
      return sys == ENOSPC ? kDiskFull : kAccess;
    default:
      return sys == ENOSPC ? kDiskFull : kAccess;
  }
}

}  // namespace

// "arhssr.zip" is staged as "arhssr.zip.part".
std::string staged_name(const std::string& name) { return name + ".part"; }

int write_single(const std::vector<Entry>& entries, int level, const std::string& archive,
                 std::uint64_t capacity, bool staged, bool& too_large, std::vector<SetFile>& set) {
  too_large = false;
  const std::string part = staged_name(archive);
  (void)pmsi::remove_file(part);
  int zerr = 0;
  zip_t* za = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!za) return zerr == ZIP_ER_MEMORY ? kOutOfMemory : kTempFile;
  // zip_discard drops the archive without writing it, then the staged file is deleted.
  auto fail = [&](int code) {
    zip_discard(za);
    (void)pmsi::remove_file(part);
    return code;
  };
  // Level 0 or below stores; above 9 is clamped, so 12 deflates at level 9.
  const bool stored = level <= 0;
  const auto clamped = static_cast<zip_uint32_t>(level > 9 ? 9 : (level < 0 ? 0 : level));
  for (const auto& e : entries) {
    zip_source_t* src = zip_source_file(za, e.path.c_str(), 0, -1);
    if (!src) return fail(code_of(zip_get_error(za)));
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      // A source that zip_file_add refused still belongs to the caller and is freed here.
      zip_source_free(src);
      return fail(code_of(zip_get_error(za)));
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 clamped) != 0)
      return fail(code_of(zip_get_error(za)));
  }
  // libzip reads the listed files and writes the archive here, so unreadable files and full disks
  // are reported by zip_close.
  if (zip_close(za) != 0) {
    int code = code_of(zip_get_error(za));
    return fail(code);
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(part, ec);
  if (ec) {
    (void)pmsi::remove_file(part);
    return kTempFile;
  }
  // With capacity 1,000,000 and 1,200,000 bytes written, the file is deleted and too_large tells
  // the caller to span instead; the code stays kSuccess.
  if (size > capacity) {
    (void)pmsi::remove_file(part);
    too_large = true;
    return kSuccess;
  }
  // Staged: the set records the .part name and nothing is renamed until commit.
  if (staged) {
    set.push_back({archive, part, size});
    return kSuccess;
  }
  if (!pmsi::rename_file(part, archive)) {
    (void)pmsi::remove_file(part);
    return kTempFile;
  }
  set.push_back({archive, "", size});
  return kSuccess;
}

}  // namespace zipper::detail
