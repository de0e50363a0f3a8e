#pragma once
// Extraction of the update archives (zip), all or nothing. An update goes in
// three steps:
//   1. plan: every entry of every archive is checked before anything is
//      written: a hostile name refuses the whole archive; a name that clashes
//      with another entry or with the target folder (a file where a folder is
//      or will be, or the reverse, a name too long) fails it.
//   2. stage: once the free space is known to suffice, every file is written
//      under a short temporary name in a staging folder made at the root of
//      its target folder, on the same file system.
//   3. commit: each replaced file is moved aside into the staging folder and
//      the staged one renamed into its place. On any failure every new file
//      and folder is removed and every replaced file put back, so the target
//      folder is as it was (names, contents, modes).
// The staging folders are removed at the end, and whenever a Staging that
// has not committed goes away.
#include <cstdint>
#include <functional>
#include <memory>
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
  std::string name;    // entry name, the archive's or a folder's
  std::string reason;  // French
};

struct ExtractResult {
  // Set when the archive is refused: the offending entry name.
  std::optional<std::string> refused_entry;
  // The failure that stopped the update (one at most).
  std::vector<ExtractFailure> failures;
  bool ok() const { return !refused_entry && failures.empty(); }
};

class Staging {
 public:
  // Free bytes for the files of a folder; nullopt when unknown (no check).
  using FreeSpace = std::function<std::optional<std::uintmax_t>(const std::string& dir)>;
  // free_space: the file system's own figure unless a test gives another.
  explicit Staging(FreeSpace free_space = {});
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Step 1 for one archive. A later archive's file replaces an earlier
  // archive's file of the same name. Nothing is written.
  ExtractResult plan(std::string_view archive, std::string_view target_dir, Layout layout);
  // True when dir/name (without regard to case) is a regular file now, or a
  // file of a planned archive, and so a regular file once committed.
  bool will_hold_file(std::string_view dir, std::string_view name) const;
  // Step 2, for every planned archive.
  ExtractResult stage();
  // Step 3; after a failure everything is as before plan().
  ExtractResult commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One archive, planned, staged and committed.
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
