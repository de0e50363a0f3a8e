// Opening an export: everything lands in a temporary folder beside DOSSIER,
// which is renamed into place only when every check has passed.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "common/paths.h"
#include "crclavix/crc16.h"
#include "ebcrypt/cipher.h"
#include "tutelle/tutelle.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace tutelle {
namespace {

constexpr char kArchiveName[] = "arhssr.zip";
constexpr char kSealedArchive[] = "arhssr.zip.crypt";
constexpr char kKeyFile[] = "aleat.sym.cle.crypt";
// "%08d" + base64 of an RSA block (16,384-bit keys at most) + CR LF, with room.
constexpr std::uint64_t kMaxKeyFile = 64 * 1024;

// Lowercases ASCII letters in both names byte by byte before comparing, so "A.SHA" and "a.sha" are
// equal.
bool same_name(std::string a, std::string b) {
  auto low = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  return low(std::move(a)) == low(std::move(b));
}

bool ends_with(const std::string& name, const std::string& suffix) {
  // The name must be strictly longer than the suffix: a name that is just ".sha" does not match.
  return name.size() > suffix.size() && same_name(name.substr(name.size() - suffix.size()), suffix);
}

// A plain file name: nothing that could climb out of the output folder.
bool plain_name(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\:") == std::string::npos &&
         n.find('\0') == std::string::npos;
}

// Reads the file as raw bytes. A file that cannot be opened yields an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Removes the temporary folder unless it was renamed into place.
struct TempFolder {
  fs::path path;
  bool kept = false;
  ~TempFolder() {
    std::error_code ec;
    if (!kept) fs::remove_all(path, ec);
  }
};

// Returns the first entry whose name matches, ignoring case, or null.
const detail::ZipEntry* find_entry(const detail::ZipSet& set, const char* name) {
  for (const auto& e : set.entries())
    if (same_name(e.name, name)) return &e;
  return nullptr;
}

pmsi::Result<std::string> archive_path(const std::string& given) {
  std::string p = pmsi::resolve(given);
  if (pmsi::is_directory(p)) p = pmsi::resolve(pmsi::join(p, kArchiveName));
  if (!pmsi::exists(p)) return pmsi::Error{"archive introuvable : " + p};
  return p;
}

}  // namespace

// Runs the steps in this order: check the output folder and read the private key, find both
// entries in the outer archive, extract them into a work folder, decrypt the random key, then the
// inner archive. It then extracts and names the four files, checks the seal and renames the folder
// into place. Every early return lets TempFolder delete what was written.
pmsi::Result<OpenReport> open_export(const OpenOptions& options) {
  using pmsi::Error;
  std::error_code ec;
  const fs::path output(options.output);
  if (options.output.empty()) return Error{"dossier de sortie non renseigné"};
  // An existing output is accepted only if it is an empty folder. A file or a folder with content
  // is refused.
  if (fs::exists(output, ec) && (!fs::is_directory(output, ec) || !fs::is_empty(output, ec)))
    return Error{"le dossier de sortie " + options.output + " existe et n'est pas vide"};

  std::string private_pem = read_all(options.private_path);
  ebcrypt::SecretText private_key(std::move(private_pem));
  if (private_key.str().empty()) return Error{"clef privée illisible : " + options.private_path};

  auto path = archive_path(options.archive);
  if (!path) return Error{path.error()};
  auto outer = detail::ZipSet::open(path.value());
  if (!outer) return Error{outer.error()};
  const auto* sealed_entry = find_entry(outer.value(), kSealedArchive);
  const auto* key_entry = find_entry(outer.value(), kKeyFile);
  if (!sealed_entry || !key_entry)
    return Error{std::string("l'archive ne contient pas ") + kSealedArchive + " et " + kKeyFile};
  // A key file holds one line of a few hundred bytes; it is read whole.
  if (key_entry->size > kMaxKeyFile) return Error{"fichier de clef illisible : " + std::string(kKeyFile)};

  std::random_device rd;
  // The temporary folder sits in the same parent as DOSSIER. For example, /data/out gives
  // /data/out.tutelle and up to six random digits, so the final rename stays within one folder.
  fs::path target = fs::absolute(output, ec).lexically_normal();
  // A trailing separator leaves an empty file name, so the path is stepped up once to reach
  // DOSSIER itself.
  if (target.filename().empty()) target = target.parent_path();  // "DOSSIER/"
  TempFolder temp{target.parent_path() /
                  (target.filename().string() + ".tutelle" + std::to_string(rd() % 1000000))};
  const fs::path work = temp.path / ".travail";
  // create_directories returns false if the folder already exists. A name collision with an
  // earlier folder is refused rather than reused.
  if (!fs::create_directories(work, ec) || ec) return Error{"création impossible de " + work.string()};

  const std::string key_file = (work / kKeyFile).string(), sealed = (work / kSealedArchive).string();
  if (auto st = outer->extract(*key_entry, key_file); !st) return Error{st.error()};
  if (auto st = outer->extract(*sealed_entry, sealed); !st) return Error{st.error()};

  // aleat.sym.cle.crypt: "%08d" + base64 + CR LF.
  const std::string line = read_all(key_file);
  const std::string text = lire_prefixe(line);
  // The expected line is rebuilt from the decoded text and must equal the file byte for byte. For
  // a 344-byte text, the file must be exactly "00000344", the text, then CR LF.
  if (text.empty() || line != prefixer_longueur(text) + "\r\n")
    return Error{"fichier de clef illisible : " + std::string(kKeyFile)};
  ebcrypt::SecretText random_key;
  if (int rc = ebcrypt::decrypt_with_private_key(private_key.str(), text, random_key)) {
    if (rc == EBC_ERR_KEY_INVALID) return Error{"clef privée inutilisable : " + options.private_path};
    return Error{"la clef privée ne correspond pas à cet envoi (" + std::string(ebcrypt::error_message(rc)) +
                 ")"};
  }
  const std::string inner_path = (work / kArchiveName).string();
  if (int rc = ebcrypt::decrypt_file(random_key.str(), "", sealed, inner_path))
    return Error{"déchiffrement de " + std::string(kSealedArchive) + " impossible (" +
                 ebcrypt::error_message(rc) + ")"};
  // The random key is erased as soon as the inner archive is decrypted.
  random_key.wipe();

  auto inner = detail::ZipSet::open(inner_path);
  if (!inner) return Error{"archive déchiffrée : " + inner.error()};
  const auto& entries = inner->entries();
  // The order of the entries is fixed: entry 0 is the RHA file, then .sha, .ano and .ctrls. The
  // seal check below relies on indices 0 and 2.
  if (entries.size() != 4 || !ends_with(entries[1].name, ".sha") || !ends_with(entries[2].name, ".ano") ||
      !ends_with(entries[3].name, ".ctrls"))
    return Error{
        "l'archive déchiffrée ne contient pas les quatre fichiers attendus (RHA, .sha, .ano, .ctrls)"};
  OpenReport report;
  for (const auto& e : entries) {
    // Names are checked before each extraction, so nothing lands outside the temporary folder. A
    // name that differs from an earlier one only by case is refused, because it could overwrite it
    // on a case-insensitive disk.
    if (!plain_name(e.name)) return Error{"nom de fichier refusé dans l'archive : " + e.name};
    for (const auto& f : report.files)
      if (same_name(f.name, e.name)) return Error{"nom de fichier répété dans l'archive : " + e.name};
    if (auto st = inner->extract(e, (temp.path / e.name).string()); !st) return Error{st.error()};
    report.files.push_back({e.name, e.size});
  }

  // Seal: 4 bytes at length - 7 of the RHA file = key of the whole .ano file.
  const std::string rha = read_all((temp.path / entries[0].name).string());
  auto ano = crclavix::file_crc16((temp.path / entries[2].name).string());
  if (!ano) return Error{ano.error()};
  auto expected = crclavix::key_text(ano.value());
  const std::string wanted(expected.data(), expected.size());
  // The seal is the four bytes that start eight bytes before the end. For a 100-byte RHA file
  // these are bytes 92 to 95, counting from 0. A file under eight bytes gives an empty seal, which
  // cannot match.
  report.seal = rha.size() >= 8 ? rha.substr(rha.size() - 8, 4) : std::string();
  if (report.seal != wanted)
    return Error{"scellement du fichier de RHA " + entries[0].name + " (" + report.seal +
                 ") ne correspondant pas au fichier anonyme " + entries[2].name + " (" + wanted + ")"};

  // Removing the work folder leaves only the four extracted files to be moved into place.
  fs::remove_all(work, ec);
  // The target was checked to be absent or an empty folder, so removing it here clears the way for
  // rename.
  if (fs::exists(target, ec)) fs::remove(target, ec);
  fs::rename(temp.path, target, ec);
  if (ec) return Error{"création impossible de " + options.output + " : " + ec.message()};
  // Only after a successful rename is the folder kept. Before that, the destructor deletes it.
  temp.kept = true;
  return report;
}

}  // namespace tutelle
