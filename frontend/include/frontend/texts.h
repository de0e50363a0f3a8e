#pragma once
// What kestro and kestro-cli say to the person who runs them, in one place:
// window titles, labels and the messages of the launch and of the export.
// The words, accents and spacing are the system's own; change none of them.

namespace kestro {

// --- The launch: titles, labels, the checks, the sort engine, the chaining --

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
