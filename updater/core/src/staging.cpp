#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/paths.h"
#include "common/reasons.h"
#include "journal.h"
#include "updater/archive.h"
#include "updater/platform.h"
#include "zip_entries.h"

namespace fs = std::filesystem;

namespace pmsi::updater {
namespace {

// The longest file name a component may have (ext4, NTFS, FAT with long names).
constexpr std::size_t kMaxName = 255;
// Space is counted in blocks of this size: a small file still takes one.
constexpr std::uintmax_t kBlock = 4096;

struct Item {
  std::size_t archive;  // in State::archives
  std::size_t root;     // in State::roots
  detail::Entry entry;
  std::optional<fs::perms> old_perms;  // the permissions of the file it replaces
};

struct Root {
  std::string dir;      // the target folder, resolved
  std::string staging;  // its staging folder, once made
  int lock = -1;        // held on the staging folder while it exists
};

struct Archive {
  std::string path;
  detail::ZipPtr zip;
};

bool present(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

struct Staging::State {
  FreeSpace free_space;
  detail::AfterRename commit_step;
  std::vector<Archive> archives;
  std::vector<Root> roots;
  std::vector<Item> items;
  // Every name planned, by root and folded relative path: true for a folder.
  std::map<std::string, bool> planned;

  static std::string key(std::size_t root, std::string_view rel) {
    return std::to_string(root) + ":" + detail::fold_case(rel);
  }

  std::size_t root_of(const std::string& dir) {
    for (std::size_t r = 0; r < roots.size(); ++r)
      if (roots[r].dir == dir) return r;
    roots.push_back({dir, {}, -1});
    return roots.size() - 1;
  }

  // Checks the item's path against what is planned and what is on disk, then
  // plans it; "" or the French reason of the clash.
  std::string place(std::size_t i) {
    Item& item = items[i];
    const std::vector<std::string> parts = detail::components(item.entry.path);
    std::string rel, disk = roots[item.root].dir;
    bool on_disk = true;  // every folder so far exists on disk
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (parts[k].size() > kMaxName) return errno_reason(ENAMETOOLONG);
      rel += (k == 0 ? "" : "/") + parts[k];
      const bool folder = k + 1 < parts.size() || item.entry.directory;
      auto [at, added] = planned.try_emplace(key(item.root, rel), folder);
      // A file of an earlier archive is put in place first, then replaced
      // by this one, as the same name on disk would be.
      if (!added && at->second != folder) return errno_reason(folder ? ENOTDIR : EISDIR);
      if (!on_disk) continue;
      disk = resolve(join(disk, parts[k]));
      std::error_code ec;
      const fs::file_status st = fs::symlink_status(disk, ec);
      if (!fs::exists(st)) {
        on_disk = false;
      } else if (folder) {
        if (!fs::is_directory(disk, ec)) return errno_reason(ENOTDIR);
      } else if (fs::is_directory(st)) {
        return errno_reason(EISDIR);
      } else if (fs::is_regular_file(disk, ec)) {
        item.old_perms = fs::status(disk, ec).permissions() & fs::perms::all;
      }
    }
    return {};
  }

  // The staging folder of a root: ".majN", a name that neither the folder
  // nor the update holds, so short that no path grows much longer for it.
  std::string make_staging_folder(std::size_t r) {
    for (int n = 0; n < 1000; ++n) {
      const std::string name = ".maj" + std::to_string(n);
      const std::string path = join(roots[r].dir, name);
      if (planned.count(key(r, name)) || present(resolve(path))) continue;
      std::error_code ec;
      if (fs::create_directory(path, ec)) {
        fs::permissions(path, fs::perms::owner_all, ec);
        roots[r].staging = path;
        roots[r].lock = detail::lock_staging(path);
        // Known as ours from now on: a run stopped here leaves a folder that
        // the next one removes.
        return detail::write_journal(path, {detail::JournalState::staging, {}});
      }
      if (ec) return system_reason(ec.value());
    }
    return errno_reason(EEXIST);
  }

  std::string write_staged(const Item& item, const std::string& temp, unsigned umask_bits) {
    zip_t* zip = archives[item.archive].zip.get();
    zip_file_t* zf = zip_fopen_index(zip, item.entry.index, 0);
    if (!zf) return detail::zip_reason(zip_error_code_zip(zip_get_error(zip)));
    errno = 0;
    std::FILE* out = std::fopen(temp.c_str(), "wbx");
    if (!out) {
      int err = errno;
      zip_fclose(zf);
      return errno_reason(err);
    }
    std::string reason;
    std::uintmax_t total = 0;
    char buf[65536];
    for (;;) {
      zip_int64_t n = zip_fread(zf, buf, sizeof buf);
      if (n < 0) {
        reason = detail::zip_reason(zip_error_code_zip(zip_file_get_error(zf)));
        break;
      }
      if (n == 0) break;
      total += static_cast<std::uintmax_t>(n);
      if (std::fwrite(buf, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
        reason = errno_reason(errno);
        break;
      }
    }
    int closed = zip_fclose(zf);
    if (reason.empty() && closed != 0) reason = detail::zip_reason(closed);
    // The CRC is checked on the bytes read: they must also be as many as declared.
    if (reason.empty() && total != item.entry.size) reason = detail::zip_reason(ZIP_ER_INCONS);
    if (std::fclose(out) != 0 && reason.empty()) reason = errno_reason(errno);
    if (reason.empty()) keep_attributes(item, temp, umask_bits);
    return reason;
  }

  // Permissions: the archiver's when stored, else the replaced file's (a
  // program stays executable); modification time: the stored one.
  static void keep_attributes(const Item& item, const std::string& temp, unsigned umask_bits) {
    std::error_code ec;
#ifndef _WIN32
    if (item.entry.mode)
      fs::permissions(temp, fs::perms(*item.entry.mode & ~umask_bits), ec);
    else if (item.old_perms)
      fs::permissions(temp, *item.old_perms, ec);
#else
    (void)umask_bits;
#endif
    if (item.entry.mtime) {
      auto when =
          std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(*item.entry.mtime));
      fs::last_write_time(temp, std::chrono::time_point_cast<fs::file_time_type::duration>(when), ec);
    }
  }

  // The steps of the commit, per root, every name as it will be on disk: an
  // existing file or folder keeps its own name (matched without regard to
  // case), a new one takes the name of the first entry that makes it.
  std::vector<std::vector<detail::JournalStep>> plan_steps() const {
    std::vector<std::vector<detail::JournalStep>> steps(roots.size());
    std::map<std::string, std::string> made;  // key -> path as made
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      const std::vector<std::string> parts = detail::components(item.entry.path);
      std::string rel, disk = roots[item.root].dir;
      bool on_disk = true;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        const bool folder = k + 1 < parts.size() || item.entry.directory;
        std::string name = parts[k];
        if (on_disk) {
          std::string found = resolve(join(disk, name));
          if (present(found)) {
            name = fs::path(found).filename().string();
            disk = found;
          } else {
            on_disk = false;
          }
        }
        rel = rel.empty() ? name : rel + "/" + name;
        if (on_disk) continue;
        auto [at, added] = made.try_emplace(key(item.root, rel), rel);
        rel = at->second;
        if (added && folder) steps[item.root].push_back({detail::JournalStep::folder, rel, i});
      }
      if (!item.entry.directory) steps[item.root].push_back({detail::JournalStep::file, rel, i});
    }
    return steps;
  }

  // The commit of root r whole or rolled back: durable, said so in its
  // journal, and its staging folder removed with the replaced files. When
  // the journal cannot say so, it goes, so that no later run takes the
  // commit back.
  void finish(std::size_t r) {
    Root& root = roots[r];
    if (root.staging.empty()) return;
    detail::sync_file_system(root.dir);
    if (!detail::write_journal(root.staging, {detail::JournalState::done, {}}).empty()) {
      std::error_code ec;
      fs::remove(join(root.staging, "journal"), ec);
    }
    detail::remove_staging(root.staging);
    release(root);
  }

  // The staging folder is no longer this update's: removed, or left for the
  // next run to take back.
  static void release(Root& root) {
    detail::unlock_staging(root.lock);
    root.lock = -1;
    root.staging.clear();
  }

  void remove_staging_folders() {
    for (Root& root : roots) {
      if (root.staging.empty()) continue;
      detail::remove_staging(root.staging);
      release(root);
    }
  }
};

Staging::Staging(FreeSpace free_space, std::function<void()> commit_step)
    : state_(std::make_unique<State>()) {
  state_->commit_step = std::move(commit_step);
  if (!free_space) {
    free_space = [](const std::string& dir) -> std::optional<std::uintmax_t> {
      std::error_code ec;
      fs::space_info info = fs::space(dir, ec);
      if (ec) return std::nullopt;
      return info.available;
    };
  }
  state_->free_space = std::move(free_space);
}

Staging::~Staging() { state_->remove_staging_folders(); }

ExtractResult Staging::plan(std::string_view archive, std::string_view target_dir, Layout layout) {
  ExtractResult result;
  const std::string path(archive);
  const std::string archive_name = fs::path(path).filename().string();
  detail::Entries entries = detail::read_entries(path, layout);
  if (entries.refused) {
    result.refused_entry = entries.refused;
    result.refused_reason = entries.refused_reason;
    return result;
  }
  if (entries.failure) {
    result.failures.push_back({archive_name, *entries.failure});
    return result;
  }
  State& s = *state_;
  const std::size_t root = s.root_of(resolve(target_dir));
  const std::size_t archive_index = s.archives.size();
  s.archives.push_back({path, std::move(entries.zip)});
  for (detail::Entry& entry : entries.list) {
    s.items.push_back({archive_index, root, std::move(entry), std::nullopt});
    std::string clash = s.place(s.items.size() - 1);
    if (!clash.empty()) {
      result.failures.push_back({s.items.back().entry.name, clash});
      return result;
    }
  }
  return result;
}

bool Staging::will_hold_file(std::string_view dir, std::string_view name) const {
  const State& s = *state_;
  const std::string resolved = resolve(dir);
  for (std::size_t r = 0; r < s.roots.size(); ++r) {
    if (s.roots[r].dir != resolved) continue;
    auto at = s.planned.find(State::key(r, name));
    if (at != s.planned.end()) return !at->second;
  }
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(resolve(join(resolved, name)), ec));
}

ExtractResult Staging::stage() {
  ExtractResult result;
  State& s = *state_;
  std::vector<std::uintmax_t> needed(s.roots.size(), 0);
  for (const Item& item : s.items)
    if (!item.entry.directory) needed[item.root] += (item.entry.size / kBlock + 1) * kBlock;
  for (std::size_t r = 0; r < s.roots.size(); ++r) {
    std::optional<std::uintmax_t> available = s.free_space(s.roots[r].dir);
    if (available && *available < needed[r]) {
      result.failures.push_back({s.roots[r].dir, "espace disque insuffisant (" + std::to_string(needed[r]) +
                                                     " octets nécessaires, " + std::to_string(*available) +
                                                     " disponibles)"});
      return result;
    }
  }
  for (std::size_t r = 0; r < s.roots.size(); ++r) {
    std::string reason = s.make_staging_folder(r);
    if (!reason.empty()) {
      result.failures.push_back({s.roots[r].dir, reason});
      return result;
    }
  }
  unsigned umask_bits = 022;
#ifndef _WIN32
  umask_bits = ::umask(0);
  ::umask(umask_bits);
#endif
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    Item& item = s.items[i];
    if (item.entry.directory) continue;
    std::string reason =
        s.write_staged(item, join(s.roots[item.root].staging, std::to_string(i)), umask_bits);
    if (!reason.empty()) {
      result.failures.push_back({item.entry.name, reason});
      s.remove_staging_folders();
      return result;
    }
  }
  return result;
}

ExtractResult Staging::commit() {
  ExtractResult result;
  State& s = *state_;
  const std::vector<std::vector<detail::JournalStep>> steps = s.plan_steps();
  // The staged files and the journal on disk before the first file of the
  // target is touched.
  for (const Root& root : s.roots) detail::sync_file_system(root.dir);
  for (std::size_t r = 0; r < s.roots.size(); ++r) {
    std::string reason = detail::write_journal(s.roots[r].staging, {detail::JournalState::commit, steps[r]});
    if (!reason.empty()) {
      result.failures.push_back({s.roots[r].dir, reason});
      for (std::size_t each = 0; each < s.roots.size(); ++each) s.finish(each);
      return result;
    }
  }
  if (s.commit_step) s.commit_step();
  for (std::size_t r = 0; r < s.roots.size(); ++r) {
    for (const detail::JournalStep& step : steps[r]) {
      std::string reason = detail::apply_step(s.roots[r].dir, s.roots[r].staging, step, s.commit_step);
      if (reason.empty()) continue;
      result.failures.push_back({s.items[step.item].entry.name, reason});
      for (std::size_t each = 0; each < s.roots.size(); ++each) {
        if (!detail::roll_back(s.roots[each].dir, s.roots[each].staging, steps[each]))
          s.finish(each);
        else
          State::release(s.roots[each]);  // left with its journal for the next run to take back
      }
      return result;
    }
  }
  for (std::size_t r = 0; r < s.roots.size(); ++r) s.finish(r);
  return result;
}

}  // namespace pmsi::updater
