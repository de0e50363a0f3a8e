// pub.key and the key pair.
#include <cstdio>
#include <filesystem>

#include "common/paths.h"
#include "crclavix/crc16.h"
#include "ebcrypt/cipher.h"
#include "private_files.h"
#include "tutelle/tutelle.h"

namespace fs = std::filesystem;

namespace tutelle {
namespace {

// The export passes the covered part of pub.key to CalcCRC16 as a signed
// 16-bit count: 32,767 bytes + 4 of check value at most.
constexpr std::size_t kMaxPubKeySize = 32771;

}  // namespace

// Prefixes the text with its byte count as zero-padded decimal digits, at least eight of them. For
// example, a 451-byte text becomes "00000451" followed by the text.
std::string prefixer_longueur(const std::string& text) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%08zu", text.size());
  return prefix + text;
}

std::string lire_prefixe(const std::string& text) {
  // Returns empty unless the first eight characters are all digits. When all characters are
  // digits, find_first_not_of gives npos, which is not below 8. At most the announced count is
  // taken, fewer if the text is shorter, and anything after it is ignored.
  if (text.size() < 8 || text.find_first_not_of("0123456789") < 8) return {};
  std::size_t n = std::stoul(text.substr(0, 8));
  return text.substr(8, n);
}

// The check value is the four-character key text of the CRC-16 over the prefixed body.
// read_pub_key_file recomputes it the same way.
std::string pub_key_file(const std::string& public_pem) {
  std::string body = prefixer_longueur(public_pem);
  auto key = crclavix::key_text(crclavix::crc16(body));
  return body + std::string(key.data(), key.size());
}

pmsi::Result<std::string> read_pub_key_file(const std::string& bytes) {
  // The file needs at least one byte before its four-character check value, and must stay within
  // the count the export can hand to its CRC.
  if (bytes.size() <= 4 || bytes.size() > kMaxPubKeySize) return pmsi::Error{"fichier pub.key modifié"};
  std::string body = bytes.substr(0, bytes.size() - 4);
  auto key = crclavix::key_text(crclavix::crc16(body));
  if (bytes.compare(bytes.size() - 4, 4, key.data(), key.size()) != 0)
    return pmsi::Error{"fichier pub.key modifié"};
  std::string text = lire_prefixe(body);
  // Refused before loading, so a file that holds a private key is rejected even if the cipher
  // could read its public part.
  if (ebcrypt::holds_private_key(text)) return pmsi::Error{"le fichier pub.key contient une clef privée"};
  ebcrypt::PublicKeyCipher cipher;
  // A nonzero return code from load means the text is not a usable public key in PEM form.
  if (int rc = cipher.load(ebcrypt::kModePemPublicKey, text))
    return pmsi::Error{std::string("clef de pub.key inutilisable (") + ebcrypt::error_message(rc) + ")"};
  return text;
}

pmsi::Status make_keys(const KeysOptions& options) {
  for (const auto* p : {&options.private_path, &options.pub_path}) {
    // A key written through a link would land wherever the link points.
    if (pmsi::is_symbolic_link(pmsi::resolve(*p)))
      return pmsi::Error{"le fichier " + *p + " est un lien symbolique : refusé"};
    // Both paths are checked before anything is generated or written.
    if (!options.force && pmsi::exists(*p))
      return pmsi::Error{"le fichier " + *p + " existe déjà (--force pour le remplacer)"};
  }
  std::error_code ec;
  // equivalent reports false, through ec, when either file does not exist yet. Comparing the
  // strings catches identical spellings in that case.
  if (options.private_path == options.pub_path || fs::equivalent(options.private_path, options.pub_path, ec))
    return pmsi::Error{"la clef privée et pub.key doivent être deux fichiers distincts"};
  ebcrypt::KeyPair pair;
  if (int rc = ebcrypt::generate_key_pair(options.bits, pair))
    return pmsi::Error{std::string("génération de la paire de clefs impossible (") +
                       ebcrypt::error_message(rc) + ")"};
  std::string pub = pub_key_file(pair.public_pem);
  // What leaves for the hospitals is checked as the export will check it.
  if (auto check = read_pub_key_file(pub); !check) return pmsi::Error{check.error()};
  // The private key is written before pub.key. If that write fails, no new pub.key is produced.
  if (auto st = detail::replace_file(options.private_path, pair.private_pem.str(), true); !st) return st;
  return detail::replace_file(options.pub_path, pub, false);
}

}  // namespace tutelle
