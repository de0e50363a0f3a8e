// The export's checks: the RHA trailer, the archive already in the
// destination, the base name, and the zip results' messages.
#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "common/paths.h"
#include "crclavix/crc16.h"
#include "frontend/export_steps.h"
#include "frontend/frontend.h"
#include "frontend/platform.h"

namespace kestro {

// Compares the CRC-16 of the anonymous file, turned into a 4-character key by key_text, with 4
// bytes stored near the end of the RHA file. It returns 0 when they match. It returns 1 after a
// message when either file cannot be opened, and 2 after a message when the bytes differ or cannot
// be read.
int controleCrc(Ui& ui, const std::string& ano_path, const std::string& rha_path) {
  auto crc = crclavix::file_crc16(ano_path);
  if (!crc) {
    ui.ask({"Accès au fichier " + ano_path + " impossible", kTitleCrc, pmsi::Icon::stop, pmsi::Buttons::ok});
    return 1;
  }
  crclavix::Key key = crclavix::key_text(*crc);
  const pmsi::Message modified{
      "Fichier Anonyme modifié après sa génération ou ne correspondant pas au fichier de RHA "
      "choisi.",
      kTitleCrc, pmsi::Icon::stop, pmsi::Buttons::ok};
  auto f = pmsi::open_file(rha_path, "rb");
  if (!f) {
    ui.ask({"Accès au fichier " + rha_path + " impossible", kTitleCrc, pmsi::Icon::stop, pmsi::Buttons::ok});
    return 1;
  }
  char seal[4];
  // The check value starts 8 bytes before the end; a shorter file has none.
  if (std::fseek(f->get(), -8, SEEK_END) != 0 || std::fread(seal, 1, 4, f->get()) != 4 ||
      std::memcmp(seal, key.data(), 4) != 0) {
    // The seek, the short read and differing bytes all lead to the same message. Only the bytes
    // from 8 to 5 before the end are compared; the last four are never read.
    ui.ask(modified);
    return 2;
  }
  return 0;
}

namespace {

// Turns the failure kinds of list_file into the text that etatFichier shows. Any kind not listed,
// including other_failure, gets the generic access text.
const char* listing_text(Listing l) {
  switch (l) {
    case Listing::bad_name:
      return "Nom de fichier incorrect";
    case Listing::not_ready:
      return "Le périphérique n'est pas prêt";
    case Listing::no_device:
      return "Périphérique non disponible";
    default:
      return "Erreur d'accès au chemin/fichier";
  }
}

// Keeps everything up to and including the last separator, so "a/b/c.zip" gives "a/b/" and a bare
// "c.zip" gives an empty string.
std::string folder_of(const std::string& path) {
  std::size_t cut = path.size();
  while (cut > 0 && !pmsi::is_separator(path[cut - 1])) --cut;
  // A bare name has no destination folder: it would land wherever the program
  // happens to run.
  return path.substr(0, cut);
}

}  // namespace

// Returns 0 when path names an existing regular file. It returns 1 with no message when path is
// empty or the file is absent from an existing folder. It returns 2 after a message when the
// folder is missing or the path cannot be examined.
int etatFichier(Ui& ui, const std::string& path) {
  if (path.empty()) return 1;
  Listing l = list_file(path);
  if (l == Listing::found) return 0;
  std::string why;
  if (l == Listing::absent) {
    // A destination folder that is not there cannot be written to: it is
    // reported here like a drive that is not ready.
    std::string folder = folder_of(path);
    // An absent file in a folder that exists is the ordinary case and is not reported. A bare name
    // gives an empty folder and so falls through to the "not found" message.
    if (!folder.empty() && pmsi::is_directory(folder)) return 1;
    why = "Chemin d'accès introuvable";
  } else {
    why = listing_text(l);
  }
  ui.ask({why + " [" + path + "]", kTitleExport, pmsi::Icon::stop, pmsi::Buttons::ok});
  return 2;
}

namespace {

// On Windows, mode 2 tests write permission only. On POSIX the folder must also be searchable,
// since a file can only be created inside with both rights.
bool writable_folder(const std::string& dir) {
#ifdef _WIN32
  return _access(dir.c_str(), 2) == 0;
#else
  // As the export's own rights will be checked when it writes there.
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace

// True only when both resolved paths exist and name the same file or folder. Because the
// error_code overload is used, a missing path gives false instead of throwing.
bool memeFichier(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(pmsi::resolve(a), pmsi::resolve(b), ec) && !ec;
}

// Three checks run in order, each returning false after its own message: the sent archive's path
// must be examinable, the folder must be writable, and it must differ from the working folder.
bool controleDestination(Ui& ui, const std::string& destination, const std::string& working_dir) {
  const std::string sent = pmsi::join(destination, kSentArchive);
  // Only result 2 stops here. An archive already present (0) and one not yet written (1) both go
  // on to the next check.
  if (etatFichier(ui, sent) == 2) return false;
  if (!writable_folder(pmsi::resolve(destination))) {
    ui.ask({"Fichier ou disquette protégée en écriture.", kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return false;
  }
  // The archive sent would take the name of the working copy, which the
  // clean-up deletes: the export would destroy what it sends.
  if (memeFichier(destination, working_dir)) {
    ui.ask({"Le dossier de destination ne peut pas être le répertoire de travail (" + working_dir +
                ") : choisissez un autre dossier.",
            kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return false;
  }
  return true;
}

// Every listed file must exist as a regular file of exactly the recorded size. The first one that
// fails is named in the message and false is returned. An empty list is reported under the name
// sent.
bool envoiComplet(Ui& ui, const std::string& sent, const std::vector<FichierEnvoye>& files) {
  auto missing = [&](const std::string& path) {
    ui.ask({"L'archive envoyée " + path + " est absente ou incomplète : l'exportation n'est pas réalisée.",
            kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return false;
  };
  if (files.empty()) return missing(sent);
  for (const auto& file : files) {
    std::error_code ec;
    // With the error_code overload, a file that has vanished sets ec instead of throwing; ec is
    // then tested with the listing and the size.
    const std::uint64_t size = std::filesystem::file_size(pmsi::resolve(file.path), ec);
    if (list_file(file.path) != Listing::found || ec || size != file.size) return missing(file.path);
  }
  return true;
}

// Turns a zip library result code into the box to show, or into nothing. The op text names the
// operation inside several messages, and multidisk changes only the wording of code 150.
std::optional<pmsi::Message> messageZip(int code, const std::string& op, bool multidisk) {
  // Zero, any negative code, and 10, 30 and 140 produce no box at all.
  if (code <= 0 || code == 10 || code == 30 || code == 140) return std::nullopt;
  // The stop icon is the default; only codes 40, 50 and 190 switch it to the exclamation icon.
  pmsi::Icon icon = pmsi::Icon::stop;
  std::string text;
  switch (code) {
    case 40:
      text = "Certains fichiers ont été ignorés pendant l'opération : " + op + ".";
      icon = pmsi::Icon::exclamation;
      break;
    case 50:
      text = "Le fichier Zip est vide.";
      icon = pmsi::Icon::exclamation;
      break;
    case 100:
      text = "Fichier archive introuvable.";
      break;
    case 110:
    case 160:
      text = "Le fichier archive est corrompu.";
      break;
    case 120:
      text = "Epuisement de la mémoire pendant l'opération : " + op + ".";
      break;
    case 150:
      text = multidisk ? "Une disquette pleine a été insérée au lieu d'une vide."
                       : "Disquette pleine pendant l'opération : " + op + ".";
      break;
    case 180:
      text =
          "Une autre application est en train d'exécuter une tâche similaire. Attendez que "
          "l'autre application ait terminé son traitement.";
      break;
    case 190:
      text = "L'opération : " + op + " a été avortée.";
      icon = pmsi::Icon::exclamation;
      break;
    case 200:
      text = "Echec du Test - Erreurs dans l'archive.";
      break;
    case 210:
      text = "Aucun fichier de l'archive n'a été testé avec succès.";
      break;
    case 240:
      text = "Le fichier XCDZIP.DLL ou XCDUNZIP.DLL est introuvable.";
      break;
    case 280:
      text = "Problème avec le fichier temporaire.";
      break;
    case 350:
      text = "Tentative d'effacement du répertoire parent.";
      break;
    case 370:
      text = "Noms répétés après suppression du chemin.";
      break;
    case 380:
      text =
          "Impossible de mettre à jour la date du fichier Zip. L'archive ne contient que des "
          "répertoires ou est vide.";
      break;
    case 400:
      text = "Impossible d'accéder au fichier Zip ou à l'un des fichiers à traiter.";
      break;
    case 410:
      text = "Ne peut pas utiliser le mode Multidisque s'il n'est pas activé.";
      break;
    case 420:
      text = "La mauvaise disquette a été insérée trop de fois.";
      break;
    case 430:
      text = "Operation non prise en charge pour les archives Multidisques.";
      break;
    // Any code not listed above, for example 999, gets this generic text naming op.
    default:
      text = "Une erreur est survenue pendant l'opération : " + op + " pour le fichier spécifié.";
      break;
  }
  return pmsi::Message{text, kTitle, icon, pmsi::Buttons::ok};
}

std::string nomBaseRha(const std::string& fichrha) { return base_name(fichrha); }

}  // namespace kestro
