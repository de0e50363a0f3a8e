#pragma once
// The updater's own texts, exactly as the people who use it see them.
namespace pmsi::updater::texts {

inline constexpr char kApplicationTitle[] = "Mise à jour";
inline constexpr char kDefaultCaption[] = "Mise à jour";
inline constexpr char kInformation[] = "Information";
inline constexpr char kConfirmation[] = "Confirmation";
inline constexpr char kAnotherInstance[] = "Une instance de ce programme est déjà lancé !";
inline constexpr char kWrongFolderBefore[] = "Le répertoire indiqué ne correspond pas au répertoire de ";
inline constexpr char kWrongFolderAfter[] = " !";
inline constexpr char kDriveProblem[] = "Problème sur le lecteur ";
inline constexpr char kExtracting[] = "Extraction des fichiers ...";
inline constexpr char kOrvelReminder[] =
    "ATTENTION : il vous reste encore la mise à jour des modules à effectuer dans ORVEL-MCO !";
inline constexpr char kQuitQuestion[] = "Voulez-vous vraiment quitter le progamme ?";
inline constexpr char kArchiveRefused[] = "Archive de mise à jour refusée : ";
inline constexpr char kUpdateFailed[] = "Echec de la mise à jour : ";
inline constexpr char kListRefused[] = "Liste des bibliothèques refusée : ";
inline constexpr char kRegistrationFailed[] = "Echec de l'enregistrement de ";
// An update stopped while its files were put in place (a kill, a power cut)
// is taken back by the next one, before anything else.
inline constexpr char kRolledBackBefore[] = "La mise à jour interrompue de ";
inline constexpr char kRolledBackAfter[] = " a été annulée : ses fichiers sont revenus à la version d'avant.";
inline constexpr char kRecoveryFailed[] = "Echec de l'annulation de la mise à jour interrompue : ";
// Before the reason of a fault of the program itself.
inline constexpr char kInternalError[] = "Erreur interne : ";

}  // namespace pmsi::updater::texts
