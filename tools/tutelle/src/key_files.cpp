// pub.key and the key pair.
#include <cstdio>
#include <filesystem>
#include <random>

#include "common/paths.h"
#include "crclavix/crc16.h"
#include "ebcrypt/cipher.h"
#include "tutelle/tutelle.h"

namespace fs = std::filesystem;

namespace tutelle {
namespace {

// The export passes the covered part of pub.key to CalcCRC16 as a signed
// 16-bit count: 32,767 bytes + 4 of check value at most.
constexpr std::size_t kMaxPubKeySize = 32771;

std::string temporary_beside(const std::string& path) {
  std::random_device rd;
  return path + ".tmp" + std::to_string(rd() % 1000000);
}

// Writes the file under a temporary name, owner-only when secret, then
// renames it into place.
pmsi::Status write_file(const std::string& path, const std::string& bytes, bool secret) {
  std::string tmp = temporary_beside(path);
  {
    auto f = pmsi::open_file(tmp, "wb");
    if (!f) return pmsi::Error{"création impossible de " + tmp};
    if (secret) {
      std::error_code ec;
      fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
      if (ec) {
        f.value().reset();
        (void)pmsi::remove_file(tmp);
        return pmsi::Error{"droits d'accès impossibles à restreindre sur " + tmp};
      }
    }
    bool ok =
        std::fwrite(bytes.data(), 1, bytes.size(), f->get()) == bytes.size() && std::fflush(f->get()) == 0;
    f.value().reset();
    if (!ok) {
      (void)pmsi::remove_file(tmp);
      return pmsi::Error{"écriture impossible de " + path};
    }
  }
  if (!pmsi::rename_file(tmp, path)) {
    (void)pmsi::remove_file(tmp);
    return pmsi::Error{"écriture impossible de " + path};
  }
  return {};
}

}  // namespace

std::string prefixer_longueur(const std::string& text) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%08zu", text.size());
  return prefix + text;
}

std::string lire_prefixe(const std::string& text) {
  if (text.size() < 8 || text.find_first_not_of("0123456789") < 8) return {};
  std::size_t n = std::stoul(text.substr(0, 8));
  return text.substr(8, n);
}

std::string pub_key_file(const std::string& public_pem) {
  std::string body = prefixer_longueur(public_pem);
  auto key = crclavix::key_text(crclavix::crc16(body));
  return body + std::string(key.data(), key.size());
}

pmsi::Result<std::string> read_pub_key_file(const std::string& bytes) {
  if (bytes.size() <= 4 || bytes.size() > kMaxPubKeySize) return pmsi::Error{"fichier pub.key modifié"};
  std::string body = bytes.substr(0, bytes.size() - 4);
  auto key = crclavix::key_text(crclavix::crc16(body));
  if (bytes.compare(bytes.size() - 4, 4, key.data(), key.size()) != 0)
    return pmsi::Error{"fichier pub.key modifié"};
  std::string text = lire_prefixe(body);
  if (ebcrypt::holds_private_key(text)) return pmsi::Error{"le fichier pub.key contient une clef privée"};
  ebcrypt::PublicKeyCipher cipher;
  if (int rc = cipher.load(ebcrypt::kModePemPublicKey, text))
    return pmsi::Error{std::string("clef de pub.key inutilisable (") + ebcrypt::error_message(rc) + ")"};
  return text;
}

pmsi::Status make_keys(const KeysOptions& options) {
  for (const auto* p : {&options.private_path, &options.pub_path})
    if (!options.force && pmsi::exists(*p))
      return pmsi::Error{"le fichier " + *p + " existe déjà (--force pour le remplacer)"};
  std::error_code ec;
  if (options.private_path == options.pub_path || fs::equivalent(options.private_path, options.pub_path, ec))
    return pmsi::Error{"la clef privée et pub.key doivent être deux fichiers distincts"};
  ebcrypt::KeyPair pair;
  if (int rc = ebcrypt::generate_key_pair(options.bits, pair))
    return pmsi::Error{std::string("génération de la paire de clefs impossible (") +
                       ebcrypt::error_message(rc) + ")"};
  std::string pub = pub_key_file(pair.public_pem);
  // What leaves for the hospitals is checked as the export will check it.
  if (auto check = read_pub_key_file(pub); !check) return pmsi::Error{check.error()};
  if (auto st = write_file(options.private_path, pair.private_pem.str(), true); !st) return st;
  return write_file(options.pub_path, pub, false);
}

}  // namespace tutelle
