/*
 * Turns an errno value into a short French reason for the user's messages, with its own wording
 * for the common file errors; any other value falls back to the C library's strerror text.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "updater/platform.h"

namespace pmsi::updater {

std::string system_reason(int err) {
  switch (err) {
    case ENOENT:
      return "fichier introuvable";
    case ENOSPC:
      return "disque plein";
#ifdef EDQUOT
    case EDQUOT:
      return "quota disque dépassé";
#endif
    // Both errors read as a refused access.
    case EACCES:
    case EPERM:
      return "accès refusé";
    case EROFS:
      return "support en lecture seule";
    case EISDIR:
      return "un dossier porte ce nom";
    case ENOTDIR:
      return "un fichier porte le nom d'un dossier du chemin";
    case EFBIG:
      return "fichier trop grand";
    case ENAMETOOLONG:
      return "nom trop long";
    case ENOEXEC:
      return "programme non exécutable";
    case EIO:
      return "erreur d'entrée/sortie";
    default:
      return std::strerror(err);
  }
}

}  // namespace pmsi::updater
