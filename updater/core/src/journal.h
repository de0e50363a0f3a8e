#pragma once
// The journal of an update's commit, kept in its staging folder so that an
// update stopped by a kill or a power cut can be taken back by the next
// Setup. The rule: an update counts as installed only once its journal says
// so; any commit found unfinished is rolled back to the files it replaced.
// Rolling back needs only renames of files already on disk (the replaced
// files wait whole in the staging folder), and the update that was stopped
// had neither registered its libraries nor said its final message: run again,
// it installs whole.
//
// Files of a staging folder: "journal" (written under "journal.tmp", synced,
// renamed, the folder synced), and for the file step of item i: "i", the new
// file until it is put in place, and "ia", the file it replaced, from the
// moment it is moved aside. The state of every step is read from which of
// these names exist, so that rolling back twice does no harm.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pmsi::updater::detail {

struct JournalStep {
  enum Kind { folder, file };
  Kind kind = file;
  std::string path;      // relative to the target folder, '/'-separated, names as on disk
  std::size_t item = 0;  // file: its names in the staging folder; both: the entry it serves
  bool operator==(const JournalStep&) const = default;
};

enum class JournalState {
  staging,  // files are being written aside: the target folder is untouched
  commit,   // files are being put in place: roll back
  done,     // the commit is whole, or rolled back: only the staging folder is left
};

struct Journal {
  JournalState state = JournalState::staging;
  std::vector<JournalStep> steps;
  bool operator==(const Journal&) const = default;
};

std::string encode_journal(const Journal& journal);
// nullopt: not a journal of ours, or a damaged one (`damaged` tells which).
std::optional<Journal> decode_journal(const std::string& text, bool* damaged = nullptr);

// The text of the journal of a staging folder; nullopt when it holds none.
std::optional<std::string> read_journal_text(const std::string& staging);
// Durably replaces the journal of a staging folder; "" or the French reason.
std::string write_journal(const std::string& staging, const Journal& journal);

// "" or the French reason.
using AfterRename = std::function<void()>;
std::string apply_step(const std::string& root, const std::string& staging, const JournalStep& step,
                       const AfterRename& after_rename);

struct StepFailure {
  std::size_t step;    // in the steps given
  std::string reason;  // French
};
// Puts back every file the steps replaced and removes the folders they made
// (when empty), in reverse order, from whatever state the disk is in.
std::optional<StepFailure> roll_back(const std::string& root, const std::string& staging,
                                     const std::vector<JournalStep>& steps);

// Makes the renames and writes so far durable on the file system of dir.
void sync_file_system(const std::string& dir);

// The lock of a staging folder, held by the update that writes in it for as
// long as the folder exists (the system drops it when the process dies): a
// folder whose lock another process holds belongs to an update under way,
// perhaps of another user, and is left alone. -1 when it is held elsewhere;
// where the platform has no such lock, 0.
int lock_staging(const std::string& staging);
void unlock_staging(int lock);

// A staging folder goes with its journal last, so that one only half removed
// is still known as ours.
void remove_staging(const std::string& staging);

// ".maj" followed by digits.
bool staging_folder_name(const std::string& name);

}  // namespace pmsi::updater::detail
