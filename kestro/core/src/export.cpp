// The export window without the window: the RHA file's choice, the launch
// checks, the export itself (the set sent) and the window's Visualiser menu.
#include "kestro/export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/paths.h"
#include "formats/export_package.h"
#include "common/reasons.h"
#include "kestro/export_steps.h"
#include "kestro/texts.h"
#include "kestro/work_lock.h"
#include "sent_set_swap.h"
#include "zipper/zipper.h"

namespace kestro {

namespace {

namespace fs = std::filesystem;

void refuse(Ui& ui, const std::string& text) {
  ui.ask({text, kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
  ui.focus(Control::rha);
}

// One export: the two archives, the encryption, the prompts, the clean-up.
class SentSet {
 public:
  SentSet(Frontend& f, ExportState& s) : f_(f), ui_(f.ui()), s_(s), w_(f.work_dir()) {}

  ExportEnd run();

 private:
  int add(zipper::Zipper& z, Step step);
  void remove_archives();
  void remove_working_file(const std::string& path);
  bool new_disk(int disk);
  bool replace(const std::string& sent);
  bool swap(zipper::Zipper& d, const std::string& sent);
  // True, once the working files are removed, when kestro-cli was
  // interrupted: the export stops before the new set takes the old one's
  // place.
  bool interrupted();

  Frontend& f_;
  Ui& ui_;
  ExportState& s_;
  std::string w_;
};

int SentSet::add(zipper::Zipper& z, Step step) {
  ui_.progress({step, -1});
  ui_.busy(true);
  int code = z.add();
  ui_.busy(false);
  return code;
}

ExportEnd SentSet::run() {
  const std::string b = s_.rha_base;
  const std::string first = pmsi::join(w_, formats::kFirstArchive);
  const std::string encrypted = pmsi::join(w_, formats::kEncryptedArchive);

  zipper::Zipper z;
  z.set_compression_level(6);
  z.set_spanning_mode(zipper::kSpanningMode);
  z.set_files_to_process(s_.rha_file + "\r" + pmsi::join(w_, b + ".sha") + "\r" + pmsi::join(w_, b + ".ano") +
                         "\r" + pmsi::join(w_, b + ".ctrls") + "\r");
  z.set_zip_filename(first);
  int code = add(z, Step::export_archive);
  if (interrupted()) return ExportEnd::interrupted;
  if (code != 0) {
    if (auto m = zip_message(code, kZipAdd, z.multidisk_mode())) ui_.ask(*m);
    return ExportEnd::failed;
  }

  const bool encrypted_ok = encrypt(f_, s_, first, encrypted);
  if (interrupted()) return ExportEnd::interrupted;
  if (!encrypted_ok) {
    remove_archives();
    return ExportEnd::failed;
  }

  pmsi::Answer a = ui_.ask({kFirstDisk, kTitleExportInfo, pmsi::Icon::information, pmsi::Buttons::ok_cancel});
  if (interrupted()) return ExportEnd::interrupted;
  if (a != pmsi::Answer::ok) {
    remove_archives();
    return ExportEnd::refused;
  }

  // In a folder the new set is written beside the old one and takes its
  // place only once it is whole; a removable medium may not hold both, so
  // there the old archive goes first.
  const bool in_folder = s_.volume_size > 0;
  bool replacing = false;
  const std::string sent = pmsi::join(s_.destination, formats::kSentArchive);
  switch (sent_archive_state(ui_, sent)) {
    case 2:
      remove_archives();
      return ExportEnd::failed;
    case 0:
      if (ui_.ask({kReplaceArchive, kTitleExport, pmsi::Icon::question, pmsi::Buttons::yes_no}) != pmsi::Answer::yes) {
        remove_archives();
        return ExportEnd::refused;
      }
      replacing = true;
      if (in_folder) break;
      if (ui_.ask({kOldArchiveLost, kTitleExport, pmsi::Icon::exclamation, pmsi::Buttons::ok_cancel}) != pmsi::Answer::ok) {
        remove_archives();
        return ExportEnd::refused;
      }
      if (interrupted()) return ExportEnd::interrupted;
      if (!replace(sent)) {
        // The unencrypted archive never outlives an export that went past it.
        remove_archives();
        return ExportEnd::failed;
      }
      break;
    default:
      break;
  }

  zipper::Zipper d;
  d.set_compression_level(0);
  d.set_spanning_mode(zipper::kSpanningMode);
  d.set_files_to_process(encrypted + "\r" + s_.key_file);
  d.set_zip_filename(sent);
  if (in_folder) {
    d.set_volume_size(s_.volume_size);
    d.set_staged(true);
  } else {
    d.set_removable_medium(true);
    if (s_.disk_size > 0) d.set_volume_size(s_.disk_size);
    d.set_new_disk_handler([this](int disk) { return new_disk(disk); });
  }
  code = add(d, Step::export_disks);
  // Past this point the new set takes the old one's place: the export ends
  // as it does, done or failed, whatever signal comes.
  if (interrupted()) {
    d.discard();
    return ExportEnd::interrupted;
  }
  if (code == 0 && in_folder) {
    if (replacing && !d.can_commit()) {
      code = zipper::kAccess;
    } else if (replacing && !swap(d, sent)) {
      remove_archives();
      return ExportEnd::failed;
    } else if (!replacing) {
      code = d.commit();
    }
  }
  if (code != 0) {
    d.discard();
    if (auto m = zip_message(code, kZipAdd, d.multidisk_mode())) ui_.ask(*m);
    remove_archives();
    return ExportEnd::failed;
  }
  remove_archives();
  // Success is told only once the files sent are there, as written.
  std::vector<SentFile> files;
  for (const auto& file : d.set_files()) files.push_back({file.path, file.size});
  if (!sent_set_complete(ui_, sent, files)) return ExportEnd::failed;
  ui_.ask({kExportDone, kTitle, pmsi::Icon::information, pmsi::Buttons::ok});
  return ExportEnd::done;
}

bool SentSet::interrupted() {
  if (!interruption()) return false;
  remove_archives();
  return true;
}

bool SentSet::new_disk(int disk) {
  // Stopping here makes add() remove what it wrote; run() then sees why.
  if (interruption()) return false;
  std::string text =
      disk == 0 ? std::string(kInsertLastDisk) : kInsertDiskBefore + std::to_string(disk) + kInsertDiskAfter;
  ui_.busy(false);
  bool ok = ui_.ask({text, kTitle, pmsi::Icon::none, pmsi::Buttons::ok_cancel}) == pmsi::Answer::ok;
  ui_.busy(true);
  return ok && !interruption();
}

// The box of a file of the destination that cannot be moved or deleted.
void destination_failure(Ui& ui, int err) {
  std::string text = err == EACCES || err == EPERM || err == EROFS
                         ? std::string(kWriteProtected)
                         : kErrorNumber + std::to_string(err) + " : " + pmsi::errno_reason(err);
  ui.ask({text, kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
}

// Deletes the archive already in the destination and every volume of its
// set, however many.
bool SentSet::replace(const std::string& sent) {
  const auto old = detail::sent_set_on_disk(sent);
  if (!old) {
    destination_failure(ui_, old.failure().system_code);
    return false;
  }
  for (const std::string& file : *old) {
    if (std::remove(file.c_str()) != 0) {
      destination_failure(ui_, errno);
      return false;
    }
  }
  return true;
}

// The staged set in the old one's place, whole; on failure the old set is
// as it was, the new one gone and the box shown.
bool SentSet::swap(zipper::Zipper& d, const std::string& sent) {
  const auto old = detail::sent_set_on_disk(sent);
  if (!old) {
    d.discard();
    destination_failure(ui_, old.failure().system_code);
    return false;
  }
  const int err = detail::swap_sent_sets(d, *old);
  if (err == 0) return true;
  if (err < 0) {
    if (auto m = zip_message(zipper::kAccess, kZipAdd, d.multidisk_mode())) ui_.ask(*m);
  } else {
    destination_failure(ui_, err);
  }
  return false;
}

void SentSet::remove_working_file(const std::string& path) {
  if (auto st = f_.remove(path); !st)
    ui_.ask({kCannotRemove + path + " : " + st.error(), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
}

void SentSet::remove_archives() {
  remove_working_file(pmsi::join(w_, formats::kFirstArchive));
  remove_working_file(pmsi::join(w_, formats::kEncryptedArchive));
  remove_working_file(pmsi::join(w_, "etabcrypt.key"));
}

}  // namespace

Export::Export(Frontend& f) : f_(f) { state_.destination = default_destination(); }

std::string Export::default_destination() {
#ifdef _WIN32
  return "a:\\";
#else
  const char* user = std::getenv("USER");
  if (!user || !*user) return {};
  for (const char* root : {"/media/", "/run/media/"}) {
    std::error_code ec;
    fs::path dir = fs::path(root) / user;
    std::vector<std::string> media;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.is_directory(ec)) media.push_back(e.path().string());
    if (!media.empty()) {
      std::sort(media.begin(), media.end());
      return media.front();
    }
  }
  return {};
#endif
}

void Export::reopen() { state_.rha_file.clear(); }

pmsi::FileChoice Export::rha_dialog(const std::string& start_dir) {
  return {kRhaDialogTitle, kRhaDialogFilter, ".*", start_dir, "*.rha"};
}

void Export::set_rha_file(const std::string& name) {
  state_.rha_file = name;
  state_.rha_base = rha_base_name(name);
}

void Export::choose_rha() {
  pmsi::FileChoice d = rha_dialog(f_.work_dir());
  std::string name = f_.ui().choose_file(d);
  set_rha_file(name.empty() ? d.initial_name : name);
}

ExportEnd Export::run() {
  return f_.run_exclusive(ExportEnd::refused, ExportEnd::failed, [this] { return checks_then_export(); });
}

ExportEnd Export::checks_then_export() {
  Ui& ui = f_.ui();
  const std::string& r = state_.rha_file;
  if (r.empty()) {
    refuse(ui, kNoRhaFile);
    return ExportEnd::refused;
  }
  if (incorrect_name(r)) {
    refuse(ui, kIncorrectRhaName);
    return ExportEnd::refused;
  }
  // One launch or export at a time in the working directory, taken before the
  // files a launch writes are looked at; taking the lock also removes what an
  // export that died left there (an unencrypted partial archive of health
  // data must not stay behind).
  auto lock = WorkLock::take(f_);
  if (!lock) return ExportEnd::refused;
  if (!f_.exists(r, 1)) {
    refuse(ui, kRhaNotFound);
    return ExportEnd::refused;
  }
  const std::string w = f_.work_dir();
  const std::string ano = pmsi::join(w, state_.rha_base + ".ano");
  bool all = f_.exists(ano, 1);
  all = f_.exists(pmsi::join(w, state_.rha_base + ".sha"), 1) && all;
  all = f_.exists(pmsi::join(w, state_.rha_base + ".ctrls"), 1) && all;
  if (!all) {
    refuse(ui, kNoChainingFiles);
    return ExportEnd::refused;
  }
  switch (check_seal(ui, ano, r)) {
    case 0:
      break;
    case 2:
      return ExportEnd::refused;
    default:
      return ExportEnd::failed;
  }
  // What the export needs further on is checked now, before the archive is
  // packed and encrypted.
  if (!check_public_key_file(f_)) return ExportEnd::failed;
  if (!check_destination(ui, state_.destination, w)) return ExportEnd::refused;

  lock->remove_stale_temporaries();
  SentSet sent_set(f_, state_);
  return sent_set.run();
}

void Export::view(ExportViewEntry entry) {
  struct Entry {
    const char *suffix, *title, *ext, *filter, *initial;
  };
  static const Entry entries[] = {
      {".log", kViewLogTitle, ".LOG", kViewLogFilter, "*.log"},
      {".fmt.err", kViewFormatTitle, ".fmt.err", kViewErrFilter, "*.fmt.err"},
      {".suite.err", kViewSequenceTitle, ".suite.err", kViewDifFilter, "*.suite.err"},
      {".dif", kViewDifferencesTitle, ".DIF", kViewDifFilter, "*.dif"},
      {".chainage.log", kViewSequenceTitle, ".chainage.log", kViewChainingLogFilter, "*.chainage.log"},
      {".chainage.err", kViewSequenceTitle, ".chainage.err", kViewChainingErrFilter, "*.chainage.err"},
  };
  const Entry& e = entries[static_cast<int>(entry)];
  const bool report = entry == ExportViewEntry::report;
  const std::string w = f_.work_dir();
  if (!state_.rha_file.empty()) {
    std::string name = pmsi::join(w, state_.rha_base + e.suffix);
    if (report || f_.exists(name, 0)) f_.show(name);
    return;
  }
  std::string name = f_.ui().choose_file({e.title, e.filter, e.ext, w, e.initial});
  if (name.empty()) name = e.initial;
  if (incorrect_name(name)) return;
  if (!f_.exists(name, 1)) return;
  if (report || f_.exists(name, 0)) f_.show(name);
}

}  // namespace kestro
