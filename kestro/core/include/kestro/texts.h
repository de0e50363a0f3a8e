#pragma once
// What kestro and kestro-cli say to the person who runs them, in one place:
// window titles, labels and the messages of the launch, of the export and of
// the Bilan window.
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
// Where the front end writes: the main window's status line, kestro-cli's
// verbose output.
inline std::string work_folder_status(const std::string& work_dir) {
  return "Dossier de travail : " + work_dir;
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

// Before the reason of a fault of the program itself, which ends a launch or
// an export (with the title kTitle and the stop icon).
inline constexpr char kInternalError[] = "Erreur interne : ";

// --- The export -------------------------------------------------------------

// The export's own titles (its closing and zip boxes take the program's title).
inline constexpr char kTitleExport[] = "Verdan V2";
inline constexpr char kTitleExportInfo[] = "Verdan V2 : Information";
inline constexpr char kTitleCrc[] = "VERDAN V2";

// Choosing the RHA file, and the checks before anything is packed.
inline constexpr char kRhaDialogTitle[] = "Choix du fichier de RHA";
inline constexpr char kRhaDialogFilter[] = "Fichier de RHA (*.rha)";
inline constexpr char kNoRhaFile[] = "Fichier de RHA non renseigné";
inline constexpr char kIncorrectRhaName[] = "Nom de Fichier incorrect";
inline constexpr char kRhaNotFound[] = "Fichier non trouvé";
inline constexpr char kNoChainingFiles[] =
    "Ce fichier ne peut pas être exporté : Absence de fichier de chaînage associé";
inline constexpr char kNoAccessBefore[] = "Accès au fichier ";
inline constexpr char kNoAccessAfter[] = " impossible";
inline constexpr char kAnoModified[] =
    "Fichier Anonyme modifié après sa génération ou ne correspondant pas au fichier de RHA "
    "choisi.";

// pub.key and the encryption step: "Erreur Grave : " and the reason.
inline constexpr char kFatalError[] = "Erreur Grave : ";
inline constexpr char kKeyFileNotFound[] = "Fichier contenant la clef de chiffrement non trouvé";
inline constexpr char kKeyFileModified[] = "Fichier contenant la clef de chiffrement modifié";
inline constexpr char kEncryptionImpossible[] = "chiffrement impossible (";
inline constexpr char kRandomUnavailable[] = "chiffrement impossible (générateur aléatoire indisponible)";
inline constexpr char kKeyUnusable[] = "clef de chiffrement inutilisable (";
inline constexpr char kWriteOfBefore[] = "chiffrement impossible (écriture de ";
inline constexpr char kWriteOfAfter[] = " impossible)";
inline constexpr char kReasonEnd[] = ")";
inline constexpr char kFileTooLong[] = "fichier trop long";
inline constexpr char kReadImpossible[] = "lecture impossible";

// The disks, the archive already in the destination, the end.
inline constexpr char kFirstDisk[] =
    "Mettez une disquette (au format 3''1/4) libellée 'disquette N°1' dans le lecteur. Appuyez "
    "sur OK pour commencer.";
inline constexpr char kReplaceArchive[] =
    "Un fichier arhssr.ZIP existe déjà sur la disquette. Voulez-vous le remplacer ? ";
inline constexpr char kOldArchiveLost[] =
    "L'ancienne archive va être supprimée avant l'écriture de la nouvelle : elle sera perdue si "
    "l'exportation échoue.";
inline constexpr char kExportDone[] = "Exportation réalisée avec succès.";
inline constexpr char kInsertLastDisk[] = "Insérer la dernière disquette dans le lecteur.";
inline constexpr char kInsertDiskBefore[] = "Insérer la disquette N°";
inline constexpr char kInsertDiskAfter[] = " dans le lecteur.";
inline constexpr char kWriteProtected[] = "Fichier ou disquette protégée en écriture.";
inline constexpr char kErrorNumber[] = "Erreur n°";
inline constexpr char kCannotRemove[] = "Impossible de supprimer ";

// The destination, as its listing answers, and the set sent.
inline constexpr char kBadFileName[] = "Nom de fichier incorrect";
inline constexpr char kDeviceNotReady[] = "Le périphérique n'est pas prêt";
inline constexpr char kNoDevice[] = "Périphérique non disponible";
inline constexpr char kPathAccessError[] = "Erreur d'accès au chemin/fichier";
inline constexpr char kPathNotFound[] = "Chemin d'accès introuvable";
inline constexpr char kDestinationIsWorkDirBefore[] =
    "Le dossier de destination ne peut pas être le répertoire de travail (";
inline constexpr char kDestinationIsWorkDirAfter[] = ") : choisissez un autre dossier.";
inline constexpr char kSentIncompleteBefore[] = "L'archive envoyée ";
inline constexpr char kSentIncompleteAfter[] =
    " est absente ou incomplète : l'exportation n'est pas réalisée.";

// The zip component's results: the operation named, then one text per code.
inline constexpr char kZipAdd[] = "ajout";
inline constexpr char kZipSkippedBefore[] = "Certains fichiers ont été ignorés pendant l'opération : ";
inline constexpr char kZipEmpty[] = "Le fichier Zip est vide.";
inline constexpr char kZipNotFound[] = "Fichier archive introuvable.";
inline constexpr char kZipCorrupt[] = "Le fichier archive est corrompu.";
inline constexpr char kZipMemoryBefore[] = "Epuisement de la mémoire pendant l'opération : ";
inline constexpr char kZipFullDiskInserted[] = "Une disquette pleine a été insérée au lieu d'une vide.";
inline constexpr char kZipDiskFullBefore[] = "Disquette pleine pendant l'opération : ";
inline constexpr char kZipBusy[] =
    "Une autre application est en train d'exécuter une tâche similaire. Attendez que l'autre "
    "application ait terminé son traitement.";
inline constexpr char kZipAbortedBefore[] = "L'opération : ";
inline constexpr char kZipAbortedAfter[] = " a été avortée.";
inline constexpr char kZipTestFailed[] = "Echec du Test - Erreurs dans l'archive.";
inline constexpr char kZipNothingTested[] = "Aucun fichier de l'archive n'a été testé avec succès.";
inline constexpr char kZipLibraryMissing[] = "Le fichier XCDZIP.DLL ou XCDUNZIP.DLL est introuvable.";
inline constexpr char kZipTemporaryFile[] = "Problème avec le fichier temporaire.";
inline constexpr char kZipParentFolder[] = "Tentative d'effacement du répertoire parent.";
inline constexpr char kZipRepeatedNames[] = "Noms répétés après suppression du chemin.";
inline constexpr char kZipDate[] =
    "Impossible de mettre à jour la date du fichier Zip. L'archive ne contient que des "
    "répertoires ou est vide.";
inline constexpr char kZipAccess[] = "Impossible d'accéder au fichier Zip ou à l'un des fichiers à traiter.";
inline constexpr char kZipNoMultidisk[] = "Ne peut pas utiliser le mode Multidisque s'il n'est pas activé.";
inline constexpr char kZipWrongDisk[] = "La mauvaise disquette a été insérée trop de fois.";
inline constexpr char kZipMultidiskUnsupported[] =
    "Operation non prise en charge pour les archives Multidisques.";
inline constexpr char kZipOtherBefore[] = "Une erreur est survenue pendant l'opération : ";
inline constexpr char kZipOtherAfter[] = " pour le fichier spécifié.";

// The export window's Visualiser menu, without an RHA file chosen.
inline constexpr char kViewLogTitle[] = "Choix du fichier d'erreur";
inline constexpr char kViewLogFilter[] = "Fichier d'erreur (*.LOG)";
inline constexpr char kViewFormatTitle[] = "Choix du fichier des erreurs de format de RHS";
inline constexpr char kViewErrFilter[] = "Fichier d'erreur (*.ERR)";
inline constexpr char kViewSequenceTitle[] = "Choix du fichier des erreurs de suite de RHS";
inline constexpr char kViewDifFilter[] = "Fichier d'erreur (*.DIF)";
inline constexpr char kViewDifferencesTitle[] = "Choix du fichier des différences de groupage";
inline constexpr char kViewChainingLogFilter[] = "Fichier d'erreur (*.chainage.log)";
inline constexpr char kViewChainingErrFilter[] = "Fichier d'erreur (*.chainage.err)";

}  // namespace kestro

// --- The Bilan window and its HTML page ---------------------------------------

namespace kestro::bilan_texts {

inline constexpr char kBilanTitle[] = "Bilan du traitement";
inline constexpr char kBilanHeading[] = "Bilan du traitement %1";
inline constexpr char kBilanReading[] = "Lecture des fichiers du traitement…";
inline constexpr char kBilanNoLaunch[] =
    "Aucun traitement dans le dossier de travail : lancez d'abord un traitement.";
inline constexpr char kNotRecorded[] = "non enregistré";

inline constexpr char kSummaryGroup[] = "Résumé";
inline constexpr char kRhsRead[] = "RHS lus";
inline constexpr char kStays[] = "Séjours";
inline constexpr char kWeeksGrouped[] = "Semaines groupées";
inline constexpr char kWeeksBlocking[] = "Semaines en erreur bloquante";
inline constexpr char kWeeksWarning[] = "Semaines avec avertissement";
inline constexpr char kOutOfPeriod[] = "RHS hors période";
inline constexpr char kFormatErrors[] = "Erreurs de format";
inline constexpr char kSequenceErrors[] = "Erreurs de séquence";
inline constexpr char kSameGrouping[] = "Groupage identique";
inline constexpr char kEtape1[] = "Chaînage étape 1 (liés / non liés)";
inline constexpr char kEtape2[] = "Chaînage étape 2 (liés / non liés)";
inline constexpr char kDifferingWeeks[] = "Semaines groupées différemment";

inline constexpr char kFilterLabel[] = "Filtrer :";
inline constexpr char kFilterHint[] = "code, champ ou texte";
inline constexpr char kErrorsGroup[] = "Erreurs par code";
inline constexpr char kColCode[] = "Code";
inline constexpr char kColCount[] = "Nombre";
inline constexpr char kColBlocking[] = "Bloquant";
inline constexpr char kColField[] = "Champ";
inline constexpr char kColDescription[] = "Description";
inline constexpr char kYes[] = "Oui";
inline constexpr char kNo[] = "Non";
inline constexpr char kUnknownCode[] = "Code inconnu";

inline constexpr char kRecordsNone[] = "Cliquez sur un code pour voir ses enregistrements.";
inline constexpr char kRecordsOf[] =
    "Enregistrements du code %1 (double-clic : le fichier de RHS trié à cette ligne)";
inline constexpr char kRecordsFirst[] =
    "Enregistrements du code %1 : les %2 premiers sur %3 (double-clic : le fichier de RHS trié à cette "
    "ligne)";
inline constexpr char kColLine[] = "Ligne";
inline constexpr char kColStay[] = "Séjour";
inline constexpr char kColWeek[] = "Semaine";
inline constexpr char kColValue[] = "Valeur";

inline constexpr char kCmChartTitle[] = "Semaines par CM";
inline constexpr char kCmSeries[] = "Semaines";
inline constexpr char kCodesChartTitle[] = "Erreurs bloquantes par code";
inline constexpr char kCodesSeries[] = "Enregistrements";
inline constexpr char kChartEmpty[] = "(aucune donnée)";

inline constexpr char kSaveCsv[] = "Enregistrer en CSV…";
inline constexpr char kSaveHtml[] = "Enregistrer en HTML…";
inline constexpr char kClose[] = "Fermer";
inline constexpr char kSaveCsvTitle[] = "Enregistrer le bilan (CSV)";
inline constexpr char kSaveCsvFilter[] = "Fichier CSV (*.csv)";
inline constexpr char kSaveHtmlTitle[] = "Enregistrer le bilan (HTML)";
inline constexpr char kSaveHtmlFilter[] = "Page HTML (*.html)";
inline constexpr char kSaved[] = "Bilan enregistré dans %1";
// Followed by the file name, " : " and the system's reason.
inline constexpr char kCannotWrite[] = "Impossible d'enregistrer ";

// The HTML page.
inline constexpr char kHtmlCounts[] = "Chiffres du traitement";
inline constexpr char kHtmlCodes[] = "Erreurs par code";
inline constexpr char kHtmlCms[] = "Semaines par CM";
inline constexpr char kHtmlGhjs[] = "GHJ les plus fréquents";
inline constexpr char kHtmlDifferences[] = "Différences de groupage";
inline constexpr char kHtmlCharts[] = "Graphiques";
inline constexpr char kColCm[] = "CM";
inline constexpr char kColGhj[] = "GHJ";
inline constexpr char kColWeeks[] = "Semaines";
inline constexpr char kColPercent[] = "% des semaines groupées";
inline constexpr char kColRead[] = "Groupage lu";
inline constexpr char kColReadShort[] = "Lu";
inline constexpr char kColComputedShort[] = "Calculé";
inline constexpr char kColComputed[] = "Groupage calculé";
inline constexpr char kHtmlRhsFile[] = "Fichier de RHS";
inline constexpr char kHtmlWorkDir[] = "Dossier de travail";
inline constexpr char kHtmlNone[] = "Aucune.";

}  // namespace kestro::bilan_texts

// --- The desktop program's help and start ------------------------------------

namespace kestro::help_texts {

// The "Aide" menu.
inline constexpr char kGuideTitle[] = "Guide d'utilisation";
inline constexpr char kGuideMissing[] =
    "Le guide d'utilisation est introuvable : ni dans le dossier guide du dossier des programmes, "
    "ni dans /usr/share/doc/pmsi-ssr/guide, où le paquet l'installe.";
inline constexpr char kGuideBack[] = "Précédent";
inline constexpr char kGuideHome[] = "Sommaire";
inline constexpr char kAboutTitle[] = "À propos de kestro";
// "kestro, version " + the package's version + kAboutAfterVersion.
inline constexpr char kAboutBeforeVersion[] = "kestro, version ";
inline constexpr char kAboutAfterVersion[] =
    " (PMSI SSR)\n\n"
    "Groupage, chaînage et export pour la tutelle des résumés hebdomadaires standardisés (RHS) "
    "des soins de suite et de réadaptation.\n\n"
    "Le même traitement sans fenêtre, en ligne de commande : kestro-cli.";

// kestro started where it cannot open a window: the first line says why, the
// second what to do instead.
inline constexpr char kNoDisplay[] =
    "kestro : ce programme a besoin d'un affichage graphique, et aucun n'est accessible "
    "(ni DISPLAY ni WAYLAND_DISPLAY n'est défini).\n";
inline constexpr char kDisplayUnreachableBefore[] =
    "kestro : ce programme a besoin d'un affichage graphique, et celui qui est indiqué ne répond pas (";
inline constexpr char kDisplayUnreachableAfter[] = ").\n";
inline constexpr char kUseTheCommandLine[] =
    "Pour lancer un traitement sans fenêtre, en ligne de commande : kestro-cli lancer "
    "(voir « kestro-cli --help »).\n";

}  // namespace kestro::help_texts
