// The export window without the window: the RHA file's choice, the launch
// checks, the export itself (envoi) and the window's Visualiser menu.
#include "frontend/export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/paths.h"
#include "frontend/export_steps.h"
#include "frontend/work_lock.h"
#include "zipper/zipper.h"

namespace kestro {

namespace {

namespace fs = std::filesystem;

// Shows a stop box and puts focus back on the RHA field; this is the common end of each refused
// check.
void refuse(Ui& ui, const std::string& text) {
  ui.ask({text, kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
  ui.focus(Control::rha);
}

// One export: the two archives, the encryption, the prompts, the clean-up.
class Envoi {
 public:
  // Holds references to the front end and the export state, which must outlive the Envoi; w_ is
  // the working directory, read once.
  Envoi(Frontend& f, ExportState& s) : f_(f), ui_(f.ui()), s_(s), w_(f.work_dir()) {}

  ExportEnd run();

 private:
  int add(zipper::Zipper& z, Step step);
  void effacerArchives();
  void remove(const std::string& path);
  bool nouveauDisque(int disk);
  bool remplacer(const std::string& sent);

  Frontend& f_;
  Ui& ui_;
  ExportState& s_;
  std::string w_;
};

// Reports the step with fraction -1, meaning no percentage, and keeps the busy state on only
// around the blocking add. Gives back the zip component's code.
int Envoi::add(zipper::Zipper& z, Step step) {
  ui_.progress({step, -1});
  ui_.busy(true);
  int code = z.add();
  ui_.busy(false);
  return code;
}

// Packs the RHA file and its .sha, .ano and .ctrls files into the first archive and encrypts it.
// It then asks for the medium, settles any archive already sent, and stores the encrypted archive
// and the key file in the destination. From the encryption on, each way out removes the working
// archives.
ExportEnd Envoi::run() {
  const std::string b = s_.nomBaseRha;
  const std::string first = pmsi::join(w_, kFirstArchive);
  const std::string encrypted = pmsi::join(w_, kEncryptedArchive);

  zipper::Zipper z;
  z.set_compression_level(6);
  z.set_spanning_mode(zipper::kSpanningMode);
  // Each name is followed by "\r", the last one included.
  z.set_files_to_process(s_.fichrha + "\r" + pmsi::join(w_, b + ".sha") + "\r" + pmsi::join(w_, b + ".ano") +
                         "\r" + pmsi::join(w_, b + ".ctrls") + "\r");
  z.set_zip_filename(first);
  int code = add(z, Step::export_archive);
  if (code != 0) {
    // Codes for which messageZip gives nothing fail without a box.
    if (auto m = messageZip(code, "ajout", z.multidisk_mode())) ui_.ask(*m);
    return ExportEnd::failed;
  }

  if (!chiffrer(f_, s_, first, encrypted)) {
    effacerArchives();
    return ExportEnd::failed;
  }

  pmsi::Answer a =
      ui_.ask({"Mettez une disquette (au format 3''1/4) libellée 'disquette N°1' dans le lecteur. "
               "Appuyez sur OK pour commencer.",
               kTitleExportInfo, pmsi::Icon::information, pmsi::Buttons::ok_cancel});
  if (a != pmsi::Answer::ok) {
    effacerArchives();
    return ExportEnd::refused;
  }

  // In a folder the new set is written beside the old one and takes its
  // place only once it is whole; a removable medium may not hold both, so
  // there the old archive goes first.
  const bool in_folder = s_.volume_size > 0;
  bool replace = false;
  const std::string sent = pmsi::join(s_.destination, kSentArchive);
  // 2 means the destination cannot be listed, and 0 means an archive is there and must be
  // replaced; 1 (absent) goes straight on.
  switch (etatFichier(ui_, sent)) {
    case 2:
      effacerArchives();
      return ExportEnd::failed;
    case 0:
      if (ui_.ask({"Un fichier arhssr.ZIP existe déjà sur la disquette. Voulez-vous le "
                   "remplacer ? ",
                   kTitleExport, pmsi::Icon::question, pmsi::Buttons::yes_no}) != pmsi::Answer::yes) {
        effacerArchives();
        return ExportEnd::refused;
      }
      replace = true;
      // In a folder the old archive is removed only after the new set is staged, further down.
      if (in_folder) break;
      if (ui_.ask({"L'ancienne archive va être supprimée avant l'écriture de la nouvelle : elle sera "
                   "perdue si l'exportation échoue.",
                   kTitleExport, pmsi::Icon::exclamation, pmsi::Buttons::ok_cancel}) != pmsi::Answer::ok) {
        effacerArchives();
        return ExportEnd::refused;
      }
      if (!remplacer(sent)) {
        // The unencrypted archive never outlives an export that went past it.
        effacerArchives();
        return ExportEnd::failed;
      }
      break;
    default:
      break;
  }

  zipper::Zipper d;
  d.set_compression_level(0);
  d.set_spanning_mode(zipper::kSpanningMode);
  // fichierCle is the encrypted key file that chiffrer left in the state.
  d.set_files_to_process(encrypted + "\r" + s_.fichierCle);
  d.set_zip_filename(sent);
  // A folder gets volumes of volume_size, written staged. A removable medium gets the disk size
  // when it is known, and a prompt for each new disk.
  if (in_folder) {
    d.set_volume_size(s_.volume_size);
    d.set_staged(true);
  } else {
    d.set_removable_medium(true);
    if (s_.disk_size > 0) d.set_volume_size(s_.disk_size);
    d.set_new_disk_handler([this](int disk) { return nouveauDisque(disk); });
  }
  code = add(d, Step::export_disks);
  if (code == 0 && in_folder) {
    // The old archive is deleted only when the staged set can be committed; otherwise kAccess is
    // reported and the old archive stays.
    if (replace && !d.can_commit()) {
      code = zipper::kAccess;
    } else if (replace && !remplacer(sent)) {
      d.discard();
      effacerArchives();
      return ExportEnd::failed;
    } else {
      code = d.commit();
    }
  }
  if (code != 0) {
    // Drops what was staged or written of the new set before the box is shown.
    d.discard();
    if (auto m = messageZip(code, "ajout", d.multidisk_mode())) ui_.ask(*m);
    effacerArchives();
    return ExportEnd::failed;
  }
  effacerArchives();
  // Success is told only once the files sent are there, as written.
  std::vector<FichierEnvoye> files;
  // The paths and sizes the zip component reports are checked in the destination.
  for (const auto& file : d.set_files()) files.push_back({file.path, file.size});
  if (!envoiComplet(ui_, sent, files)) return ExportEnd::failed;
  ui_.ask({"Exportation réalisée avec succès.", kTitle, pmsi::Icon::information, pmsi::Buttons::ok});
  return ExportEnd::done;
}

// Disk 0 asks for the last disk. Busy is turned off while the person answers and back on after;
// the result is true only for OK.
bool Envoi::nouveauDisque(int disk) {
  std::string text = disk == 0 ? std::string("Insérer la dernière disquette dans le lecteur.")
                               : "Insérer la disquette N°" + std::to_string(disk) + " dans le lecteur.";
  ui_.busy(false);
  bool ok = ui_.ask({text, kTitle, pmsi::Icon::none, pmsi::Buttons::ok_cancel}) == pmsi::Answer::ok;
  ui_.busy(true);
  return ok;
}

// Deletes the archive already in the destination and the segments of its set.
bool Envoi::remplacer(const std::string& sent) {
  // Access, permission and read-only errors are reported as write protection; other errors give
  // the number and the system text.
  auto fail = [&](int err) {
    std::string text = err == EACCES || err == EPERM || err == EROFS
                           ? std::string("Fichier ou disquette protégée en écriture.")
                           : "Erreur n°" + std::to_string(err) + " : " + std::strerror(err);
    ui_.ask({text, kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return false;
  };
  if (std::remove(pmsi::resolve(sent).c_str()) != 0) return fail(errno);
  // The stem drops the last four characters, ".zip", and the segments .z01 to .z99 are probed:
  // "D/arhssr.zip" leads to "D/arhssr.z01". Absent segments are skipped; the first failed removal
  // stops the loop with its box.
  std::string stem = sent.substr(0, sent.size() - 4);
  for (int i = 1; i < 100; ++i) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".z%02d", i);
    std::string segment = stem + ext;
    if (list_file(segment) != Listing::found) continue;
    if (std::remove(pmsi::resolve(segment).c_str()) != 0) return fail(errno);
  }
  return true;
}

// A failed removal shows its box but does not stop the caller.
void Envoi::remove(const std::string& path) {
  if (auto st = f_.remove(path); !st)
    ui_.ask({"Impossible de supprimer " + path + " : " + st.error(), kTitle, pmsi::Icon::stop,
             pmsi::Buttons::ok});
}

void Envoi::effacerArchives() {
  remove(pmsi::join(w_, kFirstArchive));
  remove(pmsi::join(w_, kEncryptedArchive));
  remove(pmsi::join(w_, "etabcrypt.key"));
}

}  // namespace

Export::Export(Frontend& f) : f_(f) { state_.destination = default_destination(); }

// On Windows this is the floppy drive. Elsewhere it is the first folder by name under
// /media/$USER, or under /run/media/$USER when the first has none. Listing errors are ignored, and
// an unset USER or no folder gives an empty destination.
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

// Only the chosen file is cleared; nomBaseRha keeps its last value until a new choice.
void Export::reopen() { state_.fichrha.clear(); }

pmsi::FileChoice Export::rha_dialog(const std::string& start_dir) {
  return {"Choix du fichier de RHA", "Fichier de RHA (*.rha)", ".*", start_dir, "*.rha"};
}

void Export::choose_rha() {
  pmsi::FileChoice d = rha_dialog(f_.work_dir());
  std::string name = f_.ui().choose_file(d);
  // An empty answer falls back to the dialog's initial name; the base name is derived only for a
  // non-empty choice.
  state_.fichrha = name.empty() ? d.initial_name : name;
  if (!state_.fichrha.empty()) state_.nomBaseRha = nomBaseRha(state_.fichrha);
}

ExportEnd Export::lancer() {
  return f_.run_exclusive(ExportEnd::refused, ExportEnd::failed, [this] { return checks_then_export(); });
}

// The checks run in this order: a name, a valid name, the work lock, the RHA file, its chaining
// files, the trailer check, pub.key and then the destination.
ExportEnd Export::checks_then_export() {
  Ui& ui = f_.ui();
  const std::string& r = state_.fichrha;
  if (r.empty()) {
    refuse(ui, "Fichier de RHA non renseigné");
    return ExportEnd::refused;
  }
  if (incorrect_name(r)) {
    refuse(ui, "Nom de Fichier incorrect");
    return ExportEnd::refused;
  }
  // One launch or export at a time in the working directory, taken before the
  // files a launch writes are looked at; taking the lock also removes what an
  // export that died left there (an unencrypted partial archive of health
  // data must not stay behind).
  auto lock = WorkLock::take(f_);
  if (!lock) return ExportEnd::refused;
  if (!f_.exists(r, 1)) {
    refuse(ui, "Fichier non trouvé");
    return ExportEnd::refused;
  }
  const std::string w = f_.work_dir();
  const std::string ano = pmsi::join(w, state_.nomBaseRha + ".ano");
  // exists runs first in each line, so all three files are looked up even after one is missing.
  bool all = f_.exists(ano, 1);
  all = f_.exists(pmsi::join(w, state_.nomBaseRha + ".sha"), 1) && all;
  all = f_.exists(pmsi::join(w, state_.nomBaseRha + ".ctrls"), 1) && all;
  if (!all) {
    refuse(ui, "Ce fichier ne peut pas être exporté : Absence de fichier de chaînage associé");
    return ExportEnd::refused;
  }
  // A mismatch (2) is a refusal; an unreadable anonymous file (1) is a failure.
  switch (controleCrc(ui, ano, r)) {
    case 0:
      break;
    case 2:
      return ExportEnd::refused;
    default:
      return ExportEnd::failed;
  }
  // What the export needs further on is checked now, before the archive is
  // packed and encrypted.
  if (!controleFichierClef(f_)) return ExportEnd::failed;
  if (!controleDestination(ui, state_.destination, w)) return ExportEnd::refused;

  // Stale temporaries are removed only once every check has passed, just before packing.
  lock->remove_stale_temporaries();
  Envoi envoi(f_, state_);
  return envoi.run();
}

void Export::view(ExportViewEntry entry) {
  struct Entry {
    const char *suffix, *title, *ext, *filter, *initial;
  };
  static const Entry entries[] = {
      {".log", "Choix du fichier d'erreur", ".LOG", "Fichier d'erreur (*.LOG)", "*.log"},
      {".fmt.err", "Choix du fichier des erreurs de format de RHS", ".fmt.err", "Fichier d'erreur (*.ERR)",
       "*.fmt.err"},
      {".suite.err", "Choix du fichier des erreurs de suite de RHS", ".suite.err", "Fichier d'erreur (*.DIF)",
       "*.suite.err"},
      {".dif", "Choix du fichier des différences de groupage", ".DIF", "Fichier d'erreur (*.DIF)", "*.dif"},
      {".chainage.log", "Choix du fichier des erreurs de suite de RHS", ".chainage.log",
       "Fichier d'erreur (*.chainage.log)", "*.chainage.log"},
      {".chainage.err", "Choix du fichier des erreurs de suite de RHS", ".chainage.err",
       "Fichier d'erreur (*.chainage.err)", "*.chainage.err"},
  };
  // The table is indexed by the enumerator's value, so its order must follow ExportViewEntry.
  const Entry& e = entries[static_cast<int>(entry)];
  const bool log = entry == ExportViewEntry::log;
  const std::string w = f_.work_dir();
  // With an RHA file chosen, the file is named from its base name in the working directory and no
  // dialog is shown. The log is opened even when exists(name, 0) would fail.
  if (!state_.fichrha.empty()) {
    std::string name = pmsi::join(w, state_.nomBaseRha + e.suffix);
    if (log || f_.exists(name, 0)) f_.show(name);
    return;
  }
  std::string name = f_.ui().choose_file({e.title, e.filter, e.ext, w, e.initial});
  // An empty answer keeps the pattern, e.g. "*.log", which then goes through the same checks.
  if (name.empty()) name = e.initial;
  if (incorrect_name(name)) return;
  if (!f_.exists(name, 1)) return;
  if (log || f_.exists(name, 0)) f_.show(name);
}

}  // namespace kestro
