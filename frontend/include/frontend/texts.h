#pragma once
// What kestro and kestro-cli say to the person who runs them, in one place:
// window titles, labels and the messages of the launch and of the export.
// The words, accents and spacing are the system's own; change none of them.

#include <cstddef>
#include <string>

namespace kestro {

// --- The launch: titles, labels, the checks, the sort engine, the chaining --

// Titles of the front end's boxes (the existence check's differs in case).
inline constexpr char kTitle[] = "Verdan version 3";
inline constexpr char kTitleListing[] = "Verdan Version 3";
// The version label at start-up: "Verdan Version " + major + "." + minor.
inline constexpr char kVersionLabel[] = "Verdan Version 3.2";
inline constexpr const char* kSemesters[] = {"Premier Semestre", "Deuxième Semestre"};
inline constexpr const char* kYears[] = {"1998", "1999", "2000", "2001", "2002", "2003"};
// The title of the sort engine's own error box.
inline constexpr char kSortErrorTitle[] = "Sort Solution Error";

// The checks before anything is written.
inline constexpr char kNoRhsFile[] = "Fichier de RHS non renseigné";
inline constexpr char kNoHospPmsiName[] = "Nom du fichier HOSP-PMSI non renseigné";
inline constexpr char kNoAnoHospName[] = "Nom du fichier ANO-HOSP non renseigné";
inline constexpr char kLaunchWithoutChaining[] = "Voulez allez lancer VERDAN sans faire de chainage";
inline constexpr char kIncorrectFileName[] = "Nom de Fichier incorrect";
inline constexpr char kInputNotFound[] = "Fichier introuvable !";
// Then the code of the first record's format, then kExpectedRhsTypes.
inline constexpr char kWrongRhsType[] = "Attention ! type de fichier incorrect (1er enregistrement) : ";
inline constexpr char kExpectedRhsTypes[] = "\r\nType attendu est M01 ou M11 ";
// Then the kind of key file ("ANO-HOSP", "HOSP-PMSI"), then kWrongKeyFileLength.
inline constexpr char kWrongKeyFile[] = "Attention ! Vous n'avez pas choisi un fichier ";
inline std::string wrong_key_file_length(std::size_t expected, std::size_t observed) {
  return " \r\nTaille incorrecte - Attendu : " + std::to_string(expected) +
         " - Observée : " + std::to_string(observed);
}
inline std::string input_is_an_output(const std::string& input, const std::string& output) {
  return "Le fichier " + input + " est le fichier " + output +
         ", que le traitement écrit ou supprime : il ne peut pas en être l'entrée.";
}

// One launch or export at a time, in the working folder.
inline std::string launch_under_way(const std::string& work_dir) {
  return "Un traitement est déjà en cours dans " + work_dir + ".";
}
// "Impossible de créer <path> : permission refusée": the action names its
// file once, the reason is the system's, in French.
inline std::string cannot(const std::string& action, const std::string& path, const std::string& reason) {
  const bool vowel = action.rfind("o", 0) == 0 || action.rfind("é", 0) == 0;
  return std::string(vowel ? "Impossible d'" : "Impossible de ") + action + " " + path + " : " + reason;
}

// The steps, as the status line shows them.
inline constexpr char kStatusSortRhs[] = "Tri du fichier de RHS";
inline constexpr char kStatusGrouper[] = "Lancement de VERDAN ...";
inline constexpr char kStatusSortAnoHosp[] = "Tri du fichier ANO-HOSP";
inline constexpr char kStatusSortHospPmsi[] = "Tri du fichier HOSP-PMSI";
inline constexpr char kStatusEtape1[] = "Association des fichiers ANO-HOSP et HOSP-PMSI";
inline constexpr char kStatusSortRha[] = "Tri du fichier de RHA";
// The step named by a failure before the first program.
inline constexpr char kStepPreparation[] = "Préparation du répertoire de travail";
inline constexpr char kStepEndOfChaining[] = "Fin du chaînage";

// After the grouping: most RHS outside the period chosen.
inline std::string out_of_period(const std::string& outside, const std::string& read, long percent,
                                 const std::string& semester, const std::string& year) {
  return "Attention : " + outside + " RHS sur " + read + " (" + std::to_string(percent) +
         " %) sont hors de la période choisie (" + semester + " " + year +
         "). Vérifiez le semestre et l'année.";
}
inline std::string launch_failed(const std::string& step, const std::string& work_dir) {
  return "Le traitement a échoué à l'étape : " + step + ". Les fichiers de " + work_dir +
         " ne sont pas à envoyer.";
}
inline std::string input_changed(const std::string& input) {
  return "Le fichier " + input + " a été modifié pendant sa lecture : relancez quand il sera complet.";
}
inline std::string launch_done(const std::string& work_dir) {
  return "Génération des fichiers de RHA et de SRHA terminée.\r\n"
         "Les fichiers générés sont dans le répertoire : " +
         work_dir;
}

// The viewing menu and the existence check.
inline constexpr char kFileNotFoundListing[] = "Fichier introuvable ";
inline constexpr char kFileNotFoundView[] = "Fichier non trouvé";
inline constexpr char kListingBadName[] = "L'identification de fichier d'entrée n'est pas valide.";
inline constexpr char kListingNotReady[] = "Introduire une disquette dans le lecteur et réessayer.";
inline constexpr char kListingNoDevice[] = "Le lecteur spécifié est introuvable";
inline constexpr char kListingOther[] = "Problème d'ouverture du fichier non définie";
// After "Impossible d'afficher <path>".
#ifdef _WIN32
inline constexpr char kNoViewer[] = " : aucun visualiseur.";
#else
inline constexpr char kNoViewer[] = " : aucun visualiseur (définissez KESTRO_VIEWER ou installez xdg-open).";
#endif

// --- The export -------------------------------------------------------------

}  // namespace kestro
