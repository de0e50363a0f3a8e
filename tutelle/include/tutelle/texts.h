/*
 * Holds every fixed message of the tool as a character array, so one place controls the exact
 * words. Some constants are whole messages. Others are fragments that start or end with a space or
 * a parenthesis and are joined around a value. For example, kOutputFolderBefore, then the folder,
 * then kOutputFolderNotEmpty reads "le dossier de sortie out existe et n'est pas vide".
 */
#pragma once
// What tutelle says to the person who runs it, in one place: its usage, its
// lines of output (but the format of a file's line, beside its arguments in
// cli.cpp) and the reasons of its refusals. The words, accents and
// spacing are the tool's own; change none of them. The split-set reader's
// own reasons come from zipper.

namespace tutelle::texts {

// The command line and what it prints.
inline constexpr char kHelp[] =
    "Usage : tutelle cles --prive PRIVE.pem --pub pub.key [--bits N] [--force]\n"
    "  ou : tutelle ouvrir --prive PRIVE.pem --archive CHEMIN --sortie DOSSIER\n"
    "L'outil de la tutelle : crée la paire de clefs dont la moitié publique,\n"
    "pub.key, est livrée aux établissements, et ouvre ce que leur export envoie.\n"
    "\n"
    "Commandes :\n"
    "  cles      écrit la clef privée PRIVE.pem et la clef publique pub.key\n"
    "  ouvrir    réunit les volumes de l'archive, vérifie leurs CRC, déchiffre\n"
    "            l'envoi avec la clef privée, écrit ses fichiers dans DOSSIER\n"
    "            (absent ou vide) et vérifie le scellement du fichier de RHA\n"
    "\n"
    "Options :\n"
    "  --prive PRIVE.pem   la clef privée (écrite par cles, lue par ouvrir)\n"
    "  --pub pub.key       la clef publique à livrer (cles)\n"
    "  --bits N            la taille des clefs en bits (cles ; 3072 par défaut)\n"
    "  --force             remplace des fichiers de clefs déjà présents (cles)\n"
    "  --archive CHEMIN    arhssr.zip, ou le dossier qui le contient (ouvrir)\n"
    "  --sortie DOSSIER    le dossier des fichiers de l'envoi (ouvrir)\n"
    "  -h, --help          affiche cette aide et quitte\n"
    "  -V, --version       affiche la version et quitte\n"
    "Une option et sa valeur s'écrivent --option VALEUR ou --option=VALEUR.\n"
    "\n"
    "Statut : 0 succès, 1 échec, 2 erreur d'utilisation.\n";
// Put before each failure message, which is then ended with a newline.
inline constexpr char kErrorLine[] = "tutelle : erreur : ";
// Followed by the written path and a newline, once make_keys has succeeded.
inline constexpr char kPrivateKeyWritten[] = "Clef privée : ";
inline constexpr char kPublicKeyWritten[] = "Clef publique à livrer : ";
// kSealConformBefore, the seal found, then kSealConformAfter make up one line.
inline constexpr char kSealConformBefore[] = "Scellement du fichier de RHA : conforme (";
inline constexpr char kSealConformAfter[] = ")\n";
// Ends with its own newline and is printed after the seal line.
inline constexpr char kOriginNotAuthenticated[] =
    "Attention : l'origine de l'envoi n'est pas authentifiée (quiconque détient pub.key peut constituer un "
    "envoi que cet outil accepte).\n";

// The key pair and pub.key.
inline constexpr char kPubKeyModified[] = "fichier pub.key modifié";
inline constexpr char kPubKeyHoldsPrivateKey[] = "le fichier pub.key contient une clef privée";
// The fragments ending in "(" are followed by a library error message and then kCloseParen.
inline constexpr char kPubKeyUnusable[] = "clef de pub.key inutilisable (";
inline constexpr char kKeyPairImpossible[] = "génération de la paire de clefs impossible (";
// kTheFile, a path, then kIsSymbolicLink or kExistsUseForce form one message.
inline constexpr char kTheFile[] = "le fichier ";
inline constexpr char kIsSymbolicLink[] = " est un lien symbolique : refusé";
inline constexpr char kExistsUseForce[] = " existe déjà (--force pour le remplacer)";
// Used whether the two paths are spelled alike or lead to the same existing file.
inline constexpr char kKeysMustDiffer[] = "la clef privée et pub.key doivent être deux fichiers distincts";

// Opening an export.
inline constexpr char kBytes[] = " octets";
inline constexpr char kArchiveRefused[] = "archive refusée : ";
inline constexpr char kAnnounces[] = " annonce ";
inline constexpr char kFor[] = " pour ";
inline constexpr char kCompressedRatio[] = " compressés (taux de compression supérieur à ";
inline constexpr char kOpeningWouldWrite[] = "archive refusée : son ouverture écrirait ";
inline constexpr char kBeyondLimit[] = ", au-delà de la limite de ";
inline constexpr char kNoFreeSpace[] = "espace libre insuffisant dans ";
inline constexpr char kNeeded[] = " nécessaires, ";
inline constexpr char kAvailable[] = " disponibles";
inline constexpr char kArchiveNotFound[] = "archive introuvable : ";
inline constexpr char kNoOutputFolder[] = "dossier de sortie non renseigné";
inline constexpr char kOutputFolderBefore[] = "le dossier de sortie ";
inline constexpr char kOutputFolderNotEmpty[] = " existe et n'est pas vide";
inline constexpr char kPrivateKeyUnreadable[] = "clef privée illisible : ";
// kArchiveLacks, one entry name, kAnd and the other entry name form one message.
inline constexpr char kArchiveLacks[] = "l'archive ne contient pas ";
inline constexpr char kAnd[] = " et ";
inline constexpr char kKeyFileUnreadable[] = "fichier de clef illisible : ";
inline constexpr char kPrivateKeyUnusable[] = "clef privée inutilisable : ";
// The alternative to kPrivateKeyUnusable when decryption fails for a reason other than an invalid
// key.
inline constexpr char kPrivateKeyNotForThis[] = "la clef privée ne correspond pas à cet envoi (";
inline constexpr char kDecryptionOf[] = "déchiffrement de ";
inline constexpr char kImpossibleBecause[] = " impossible (";
inline constexpr char kDecryptedArchive[] = "archive déchiffrée : ";
// The parenthesis lists the files in the order the decrypted archive must hold them.
inline constexpr char kNotTheFourFiles[] =
    "l'archive déchiffrée ne contient pas les quatre fichiers attendus (RHA, .sha, .ano, .ctrls)";
inline constexpr char kNameRefused[] = "nom de fichier refusé dans l'archive : ";
inline constexpr char kNameRepeated[] = "nom de fichier répété dans l'archive : ";
// kSealOfRha, the RHA name, kOpenParen, the seal found, kSealNotMatching, the .ano name,
// kOpenParen, the expected value, then kCloseParen.
inline constexpr char kSealOfRha[] = "scellement du fichier de RHA ";
inline constexpr char kSealNotMatching[] = ") ne correspondant pas au fichier anonyme ";
inline constexpr char kOpenParen[] = " (";
inline constexpr char kCloseParen[] = ")";

// Files on disk.
inline constexpr char kCannotCreate[] = "création impossible de ";
// Each of these is followed by the path concerned.
inline constexpr char kCannotWrite[] = "écriture impossible de ";
inline constexpr char kCannotRestrict[] = "droits d'accès impossibles à restreindre sur ";

}  // namespace tutelle::texts
