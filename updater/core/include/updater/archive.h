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
//   3. commit: a journal of the steps is written and synced in the staging
//      folder, then each replaced file is moved aside into the staging folder
//      and the staged one renamed into its place. On any failure every new
//      file and folder is removed and every replaced file put back, so the
//      target folder is as it was (names, contents, modes).
// The staging folders are removed at the end, and whenever a Staging that
// has not committed goes away. A commit stopped by a kill or a power cut is
// rolled back by recover_interrupted(), which the next update runs first.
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
  // Set when the archive is refused: the offending entry name (empty when
  // the archive as a whole is at fault), printable.
  std::optional<std::string> refused_entry;
  // Why, in French, when the name alone does not say it.
  std::string refused_reason;
  // The failure that stopped the update (one at most).
  std::vector<ExtractFailure> failures;
  bool ok() const { return !refused_entry && failures.empty(); }
};

class Staging {
 public:
  // Free bytes for the files of a folder; nullopt when unknown (no check).
  using FreeSpace = std::function<std::optional<std::uintmax_t>(const std::string& dir)>;
  // free_space: the file system's own figure unless a test gives another.
  // commit_step: called once the commit's journal is on disk, then after
  // each rename of a file of the commit (tests stop the process there).
  explicit Staging(FreeSpace free_space = {}, std::function<void()> commit_step = {});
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

struct Recovery {
  bool rolled_back = false;               // an interrupted commit was taken back
  std::optional<ExtractFailure> failure;  // it could not be: its staging folder stays
};
// Before anything else is written in target_dir: every commit that a kill or
// a power cut stopped there is rolled back, the replaced files put back and
// the new ones removed, and the staging folders left by any stopped update go.
Recovery recover_interrupted(std::string_view target_dir);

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
