/*
 * Gives the French reason for an errno value, the wording both platforms share; Error::system
 * pairs the platform's system_reason text with the raw code.
 */
#include "common/reasons.h"

#include <cerrno>
#include <string>

#include "common/result.h"

namespace pmsi {

std::string errno_reason(int err) {
  switch (err) {
    case ENOENT:
      return "fichier introuvable";
    case ENOSPC:
      return "disque plein";
#ifdef EDQUOT
    case EDQUOT:
      return "quota disque dépassé";
#endif
    case EACCES:
    // Both codes read alike to the user, so they share one text.
    case EPERM:
      return "permission refusée";
    case EROFS:
      return "support en lecture seule";
    case EEXIST:
      return "le fichier existe déjà";
    case EISDIR:
      return "un dossier porte ce nom";
    case ENOTDIR:
      return "un fichier porte le nom d'un dossier du chemin";
    case ENOTEMPTY:
      return "dossier non vide";
    case EBUSY:
      return "fichier ou périphérique occupé";
    case ETXTBSY:
      return "programme en cours d'exécution";
    case EXDEV:
      return "déplacement impossible d'un disque à un autre";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    case EINVAL:
      return "argument invalide";
    case EFBIG:
      return "fichier trop grand";
    case ENAMETOOLONG:
      return "nom trop long";
    case ELOOP:
      return "trop de liens symboliques";
    case ENOEXEC:
      return "programme non exécutable";
    case ENOMEM:
      return "mémoire insuffisante";
    case EAGAIN:
      return "ressource momentanément indisponible";
    case EIO:
      return "erreur d'entrée/sortie";
    case EBADF:
      return "descripteur de fichier invalide";
    case EINTR:
      return "appel interrompu";
    case EPIPE:
      return "tube fermé";
    case ECHILD:
      return "aucun processus fils";
    case ENXIO:
    case ENODEV:
      return "périphérique introuvable";
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return "aucun support dans le lecteur";
#endif
    default:
      // Any other value is given by its number: 9999 gives "erreur système n° 9999".
      return "erreur système n° " + std::to_string(err);
  }
}

// The Error keeps the code beside its text, so callers can still test which failure it was.
Error Error::system(int code) { return Error{system_reason(code), code}; }

}  // namespace pmsi
