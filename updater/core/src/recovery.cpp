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
namespace {

// A commit left unfinished rolled back, and said done so that a second
// recovery stopped half way only removes; the failure's name is empty when
// it is the staging folder's.
std::optional<ExtractFailure> take_back(const std::string& root, const std::string& staging,
                                        const detail::Journal& journal, bool& rolled_back) {
  if (journal.state != detail::JournalState::commit) return std::nullopt;
  if (auto failed = detail::roll_back(root, staging, journal.steps))
    return ExtractFailure{journal.steps[failed->step].path, failed->reason};
  detail::sync_file_system(root);
  if (std::string reason = detail::write_journal(staging, {detail::JournalState::done, {}}); !reason.empty())
    return ExtractFailure{{}, reason};
  rolled_back = true;
  return std::nullopt;
}

}  // namespace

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
    const int lock = detail::lock_staging(staging);
    if (lock < 0) {
      result.failure = ExtractFailure{name, "une autre mise à jour est en cours dans ce dossier"};
      return result;
    }
    std::optional<ExtractFailure> failure = take_back(root, staging, *journal, result.rolled_back);
    if (!failure) detail::remove_staging(staging);
    detail::unlock_staging(lock);
    if (failure) {
      if (failure->name.empty()) failure->name = name;
      result.failure = std::move(failure);
      return result;
    }
  }
  return result;
}

}  // namespace pmsi::updater
