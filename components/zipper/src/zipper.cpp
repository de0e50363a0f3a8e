/*
 * Builds a ZIP archive from files_ after checking the archive path and the spanning settings. The
 * entries are collected and measured, then written either as one archive or as a spanned set, and
 * the files written are recorded in set_. commit renames the staged files in set_ to their final
 * paths, volumes first. discard deletes whatever is still staged; it runs at the start of each
 * add, on failure and in the destructor.
 */
#include "zipper/zipper.h"

#include <filesystem>
#include <new>

#include "common/paths.h"
#include "entries.h"

namespace zipper {
namespace {

std::string folder_of(const std::string& path) {
  std::size_t cut = path.size();
  while (cut > 0 && !pmsi::is_separator(path[cut - 1])) --cut;
  return path.substr(0, cut);
}

}  // namespace

Zipper::~Zipper() { discard(); }

int Zipper::add() try {
  using namespace detail;
  // Staged files left by an earlier add are removed first.
  discard();
  if (archive_.empty()) return kArchiveNotFound;
  const std::string archive = pmsi::resolve(archive_);
  const std::string folder = folder_of(archive);
  if (!folder.empty() && !pmsi::is_directory(folder)) return kArchiveNotFound;
  const bool spanning = spanning_mode_ == kSpanningMode;
  if ((volume_size_ > 0 || removable_) && !spanning) return kMultidiskNotEnabled;
  if (volume_size_ > 0 && volume_size_ < kMinVolumeSize) return kUnsupported;

  std::vector<Entry> entries;
  if (int rc = collect_entries(files_, entries)) return rc;
  for (auto& e : entries) {
    if (int rc = measure(e)) return rc;
    if (e.size >= 0xFFFFFFFFu) return kUnsupported;
  }

  // Room on the first medium or in one volume.
  std::uint64_t capacity = UINT64_MAX;
  if (spanning && volume_size_ > 0) capacity = volume_size_;
  // The smaller limit wins: volumes of 10 MB on a medium with 4 MB free give a capacity of 4 MB.
  if (spanning && removable_) capacity = std::min(capacity, medium_.free_space(folder));
  const bool may_span = spanning && (volume_size_ > 0 || removable_);

  // Staging is not used on removable media.
  const bool staged = staged_ && !removable_;
  // A single archive is tried when spanning is impossible or the stored size fits. Otherwise the
  // code goes straight to the spanned writer.
  if (!may_span || stored_archive_size(entries) <= capacity) {
    bool too_large = false;
    int rc =
        write_single(entries, level_, archive, may_span ? capacity : UINT64_MAX, staged, too_large, set_);
    // A removable medium that fills before its free space said so gets the
    // set instead, disk after disk.
    bool retry = rc == kDiskFull && removable_ && may_span;
    // Any result other than success with too_large set is returned, unless it is the removable
    // disk-full retry. The other cases go on to the spanned writer.
    if (!retry && (rc != kSuccess || !too_large)) return rc;
  }
  SpanSettings settings;
  settings.removable = removable_;
  settings.volume_size = volume_size_;
  settings.new_disk = &new_disk_;
  settings.medium = &medium_;
  int rc = write_spanned(entries, archive, settings, set_);
  // When the spanned write succeeds on a removable medium, or while staging is on, add returns
  // without renaming here.
  if (rc != kSuccess || removable_ || staged) return rc;
  return commit();
} catch (const std::bad_alloc&) {
  discard();
  return kOutOfMemory;
}

bool Zipper::can_commit() const {
  namespace fs = std::filesystem;
  for (const auto& f : set_) {
    if (f.staged.empty()) continue;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(f.path, ec);
    if (st.type() == fs::file_type::not_found) continue;
    // Each target must be absent, a regular file or a symlink. A status error or any other type,
    // such as a directory, refuses the whole commit.
    if (ec || (st.type() != fs::file_type::regular && st.type() != fs::file_type::symlink)) return false;
  }
  return true;
}

int Zipper::commit() {
  if (!can_commit()) {
    discard();
    return kAccess;
  }
  // The volumes first, the archive name last: a set cut short by a failure
  // has no file that claims to be its archive.
  for (std::size_t i = 0; i < set_.size(); ++i) {
    SetFile& f = set_[i];
    if (f.staged.empty()) continue;
    if (!pmsi::rename_file(f.staged, f.path)) {
      // When a rename fails, the final paths of the files before it are removed, so no part of the
      // set is left behind.
      for (std::size_t j = 0; j < i; ++j) (void)pmsi::remove_file(set_[j].path);
      discard();
      return kAccess;
    }
    f.staged.clear();
  }
  return kSuccess;
}

// Only names still staged are deleted; files already renamed by commit have an empty staged name
// and stay.
void Zipper::discard() {
  for (const auto& f : set_)
    if (!f.staged.empty()) (void)pmsi::remove_file(f.staged);
  set_.clear();
}

}  // namespace zipper
