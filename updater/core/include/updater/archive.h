#pragma once
// Extraction of the update archives (zip). Every entry is checked before
// anything is written; each file is written under a temporary name in its
// target folder and renamed over the old one, so a failure leaves the old
// file as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pmsi::updater {

enum class Layout {
  keep_folders,  // maj.cmp: the stored folders are recreated
  flat,          // dll.cmp: every file lands in the target folder itself
};

struct ExtractFailure {
  std::string name;    // entry name, or the archive's when it cannot be read
  std::string reason;  // French
};

struct ExtractResult {
  // Set when the archive is refused: the offending entry name. Nothing of
  // the archive has been written then.
  std::optional<std::string> refused_entry;
  std::vector<ExtractFailure> failures;
  bool ok() const { return !refused_entry && failures.empty(); }
};

ExtractResult extract_archive(std::string_view archive, std::string_view target_dir, Layout layout);

namespace detail {

// Where an entry goes, relative to the target folder, '/'-separated; "\" in
// a stored name separates components too.
struct EntryPath {
  bool refused = false;
  bool directory = false;  // a folder entry
  std::string path;        // empty for a folder entry of a flat archive
};
EntryPath entry_path(std::string_view name, Layout layout);

// Case folding for names compared as Windows does (ASCII and Latin letters).
std::string fold_case(std::string_view utf8);

}  // namespace detail
}  // namespace pmsi::updater
