#pragma once
// The procedures of the export and of its encryption step, one by one, for
// the export itself and for the tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/ui.h"

namespace kestro {

// Titles of the export's own boxes.
inline constexpr char kTitleExport[] = "Verdan V2";
inline constexpr char kTitleExportInfo[] = "Verdan V2 : Information";
inline constexpr char kTitleCrc[] = "VERDAN V2";

// The file names of an export: in the working directory, in the program
// directory and in the destination.
inline constexpr char kFirstArchive[] = "arhssr.zip";
inline constexpr char kEncryptedArchive[] = "arhssr.zip.crypt";
inline constexpr char kKeyFile[] = "aleat.sym.cle.crypt";
inline constexpr char kPublicKeyFile[] = "pub.key";
inline constexpr char kSentArchive[] = "arhssr.zip";

// The longest pub.key whose covered part still fits the checksum call's
// signed 16-bit count.
inline constexpr std::uint64_t kMaxPublicKeyFile = 32771;

// Trailer check of an RHA file against its anonymous file: 0 they match,
// 1 the anonymous file cannot be read, 2 they differ (an RHA file of fewer
// than 8 bytes differs). The boxes of 1 and 2 are shown here.
int controleCrc(Ui& ui, const std::string& ano_path, const std::string& rha_path);

// Presence of the archive sent: 0 there, 1 absent (or no name), 2 the
// destination cannot be listed (the box is shown here).
int etatFichier(Ui& ui, const std::string& path);

// The destination as the export needs it before anything is packed: a
// folder that exists, that can be written to, and that is not the working
// directory (compared by identity: links, "..", case). False after its box.
bool controleDestination(Ui& ui, const std::string& destination, const std::string& working_dir);

// True when both paths name the same existing folder or file.
bool memeFichier(const std::string& a, const std::string& b);

// A file of the set sent, as the zip component wrote it.
struct FichierEnvoye {
  std::string path;
  std::uint64_t size = 0;
};

// True when every file of the set sent is in the destination at the size
// written (and there is at least one). Otherwise its box names the first
// file missing or cut short (sent when the set is empty).
bool envoiComplet(Ui& ui, const std::string& sent, const std::vector<FichierEnvoye>& files);

// The box for a zip result code, or nothing for codes 0 and below and for
// 10, 30 and 140. multidisk: the zip component's MultidiskMode.
std::optional<pmsi::Message> messageZip(int code, const std::string& op, bool multidisk);

// "%08d" of the text's length, then the text.
std::string prefixerLongueur(const std::string& text);
// The text after an 8-digit length prefix, as long as the prefix says (or
// what there is).
std::string lirePrefixe(const std::string& text);

// pub.key check: more than 4 and at most kMaxPublicKeyFile bytes, the last 4
// being the check value of all the bytes before them.
bool controleClef(const std::string& path);

// A fresh random key: 40 digits "0" to "8", from the operating system's
// cryptographic generator (rejection sampling, no bias). Empty when the
// generator fails.
std::string cleAleatoire();

// Overwrites a secret's bytes in a way the compiler keeps.
void effacerSecret(std::string& secret);

// The RHA file's base name as the file dialog sets it: the name without its
// folders, cut before its first ".".
std::string nomBaseRha(const std::string& fichrha);

}  // namespace kestro

namespace kestro {

class Frontend;
struct ExportState;

// pub.key in the program directory: present, and its check value right.
// False after its "Erreur Grave" box.
bool controleFichierClef(Frontend& f);

// The encryption step: a fresh key, the first archive encrypted with it into
// the encrypted archive, the key encrypted with pub.key's public key into
// state.fichierCle. False after its error box.
bool chiffrer(Frontend& f, ExportState& state, const std::string& archive, const std::string& encrypted);

}  // namespace kestro
