/*
 * Maps each EBC_ result code to its French message; any other code gets a generic unknown-error
 * text, so the result is never null.
 */
#include "ebcrypt/cipher.h"

namespace ebcrypt {

// Returns string literals, which live for the whole program, so the pointer that
// EbcGetErrorMessage hands to C callers stays valid and is never freed.
const char* error_message(int code) {
  switch (code) {
    case EBC_OK:
      return "Opération réussie";
    case EBC_ERR_ARGUMENT:
      return "Paramètre invalide";
    case EBC_ERR_ALGORITHM:
      return "Algorithme de chiffrement non pris en charge";
    case EBC_ERR_DERIVATION:
      return "Méthode de dérivation de clef non prise en charge";
    case EBC_ERR_INPUT:
      return "Lecture du fichier source impossible";
    case EBC_ERR_OUTPUT:
      return "Écriture du fichier destination impossible";
    case EBC_ERR_KEY_MODE:
      return "Mode de chargement de clef non pris en charge";
    case EBC_ERR_KEY_INVALID:
      return "La clef n'est pas une clef publique RSA au format PEM d'au moins 2048 bits";
    case EBC_ERR_KEY_PRIVATE:
      return "La clef fournie est une clef privée : refusée";
    case EBC_ERR_NO_KEY:
      return "Aucune clef chargée";
    case EBC_ERR_CRYPTO:
      return "Échec de l'opération cryptographique";
    case EBC_ERR_FORMAT:
      return "Données chiffrées dans un format inconnu";
    case EBC_ERR_AUTHENTICATION:
      return "Données chiffrées altérées ou clef incorrecte";
    case EBC_ERR_MEMORY:
      return "Mémoire insuffisante";
    // Negative codes and codes above EBC_ERR_MEMORY land here.
    default:
      return "Erreur inconnue";
  }
}

}  // namespace ebcrypt
