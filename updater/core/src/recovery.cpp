// What the next update does with the staging folders of one that was stopped.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "journal.h"
#include "updater/archive.h"

namespace fs = std::filesystem;

namespace pmsi::updater {

Recovery recover_interrupted(std::string_view target_dir) {
  Recovery result;
  const std::string root = resolve(target_dir);
  std::vector<std::string> folders;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (detail::staging_folder_name(name) && fs::is_directory(fs::symlink_status(entry.path(), ignored)))
      folders.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders) {
    const std::string staging = join(root, name);
    std::optional<std::string> text = detail::read_journal_text(staging);
    if (!text) continue;  // a folder of the product's own that bears such a name
    bool damaged = false;
    std::optional<detail::Journal> journal = detail::decode_journal(*text, &damaged);
    if (!journal) {
      if (!damaged) continue;
      result.failure = ExtractFailure{name, "journal de mise à jour illisible"};
      return result;
    }
    if (journal->state == detail::JournalState::commit) {
      if (auto failed = detail::roll_back(root, staging, journal->steps)) {
        result.failure = ExtractFailure{journal->steps[failed->step].path, failed->reason};
        return result;
      }
      detail::sync_file_system(root);
      // Once said, a second recovery stopped half way only removes.
      if (std::string reason = detail::write_journal(staging, {detail::JournalState::done, {}});
          !reason.empty()) {
        result.failure = ExtractFailure{name, reason};
        return result;
      }
      result.rolled_back = true;
    }
    detail::remove_staging(staging);
  }
  return result;
}

}  // namespace pmsi::updater
