// The export's encryption step: the random key, pub.key, the encryption
// library's two ciphers and the key file.
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>

#include "common/paths.h"
#include "crclavix/crc16.h"
#include "ebcrypt/client.h"
#include "frontend/export.h"
#include "frontend/export_steps.h"

namespace kestro {

// Prefixes text with its byte length as eight zero-padded decimal digits, so "abc" becomes
// "00000003abc". lirePrefixe reads the result back.
std::string prefixerLongueur(const std::string& text) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%08zu", text.size());
  return prefix + text;
}

// Returns the part after an 8-digit decimal length, taking at most that many bytes. Input shorter
// than 8 characters, or with a non-digit in the prefix, gives an empty string. "00000003abcdef"
// gives "abc", and a length past the end takes only what remains.
std::string lirePrefixe(const std::string& text) {
  if (text.size() < 8) return {};
  std::size_t n = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return {};
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return text.substr(8, n);
}

namespace {

// Reads in 8 KiB blocks and fails as soon as the total passes limit, so an oversized file is never
// read whole. A read error found after the loop is returned as an error, not as a shortened
// result.
pmsi::Result<std::string> read_whole(const std::string& path, std::uint64_t limit) {
  auto f = pmsi::open_file(path, "rb");
  if (!f) return pmsi::Error{f.error()};
  std::string bytes;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f->get())) > 0) {
    bytes.append(buf, n);
    if (bytes.size() > limit) return pmsi::Error{"fichier trop long"};
  }
  if (std::ferror(f->get())) return pmsi::Error{"lecture impossible"};
  return bytes;
}

}  // namespace

// The key file must end with a 4-character seal: the key_text of the CRC-16 of all bytes before
// it. A file that is unreadable, over kMaxPublicKeyFile, or of 4 bytes or fewer is rejected.
bool controleClef(const std::string& path) {
  auto bytes = read_whole(path, kMaxPublicKeyFile);
  if (!bytes || bytes->size() <= 4) return false;
  std::string_view all(*bytes);
  crclavix::Key key = crclavix::key_text(crclavix::crc16(all.substr(0, all.size() - 4)));
  return all.substr(all.size() - 4) == std::string_view(key.data(), key.size());
}

// Builds 40 characters, one digit b % 9 for each accepted random byte from OpenSSL. If the
// generator fails, the partial key is wiped and an empty string is returned, which chiffrer treats
// as failure.
std::string cleAleatoire() {
  std::string key;
  key.reserve(40);  // no reallocation leaves a copy of the digits behind
  unsigned char pool[64];
  while (key.size() < 40) {
    if (RAND_bytes(pool, sizeof pool) != 1) {
      effacerSecret(key);
      return {};
    }
    // 252 = 28 * 9: the bytes above it would favour the low digits.
    for (unsigned char b : pool)
      if (b < 252 && key.size() < 40) key += static_cast<char>('0' + b % 9);
  }
  // The pool is wiped as well, since its bytes determine the digits.
  OPENSSL_cleanse(pool, sizeof pool);
  return key;
}

// Overwrites the bytes with OPENSSL_cleanse before clearing, so the old contents do not stay in
// the buffer the string keeps after clear().
void effacerSecret(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

namespace {

// Holds a reference and wipes that string at the end of its scope, so every return path of
// chiffrer erases the random key.
struct Wiped {
  std::string& s;
  ~Wiped() { effacerSecret(s); }
};

// Shows the text with the "Erreur Grave" prefix and returns false, so callers can return its
// result directly.
bool grave(Ui& ui, const std::string& text) {
  ui.ask({"Erreur Grave : " + text, kTitleExportInfo, pmsi::Icon::stop, pmsi::Buttons::ok});
  return false;
}

}  // namespace

bool controleFichierClef(Frontend& f) {
  std::string k = pmsi::join(f.program_dir(), kPublicKeyFile);
  if (!f.exists(k, 0)) return grave(f.ui(), "Fichier contenant la clef de chiffrement non trouvé");
  if (!controleClef(k)) return grave(f.ui(), "Fichier contenant la clef de chiffrement modifié");
  return true;
}

bool chiffrer(Frontend& f, ExportState& state, const std::string& archive, const std::string& encrypted) {
  Ui& ui = f.ui();
  // Checked again: the key may have changed while the archive was packed.
  if (!controleFichierClef(f)) return false;
  std::string k = pmsi::join(f.program_dir(), kPublicKeyFile);
  // The key file path is stored in state before any later step can fail.
  state.fichierCle = pmsi::join(f.work_dir(), kKeyFile);

  std::string cle = cleAleatoire();
  Wiped wipe{cle};
  if (cle.empty()) return grave(ui, "chiffrement impossible (générateur aléatoire indisponible)");

  auto lib = ebcrypt::Client::load(f.program_dir());
  if (!lib) return grave(ui, "chiffrement impossible (" + lib.error() + ")");
  // Key refusals from the library get their own wording. Every other non-OK code is reported as a
  // plain encryption failure. Both include the library's message text.
  auto refused = [&](int rc) {
    if (EBC_IS_KEY_REFUSAL(rc))
      return grave(ui, "clef de chiffrement inutilisable (" + lib->message(rc) + ")");
    return grave(ui, "chiffrement impossible (" + lib->message(rc) + ")");
  };

  // The progress shows no known fraction (-1), and the UI is marked busy only around the file
  // encryption.
  ui.progress({Step::export_encrypt, -1});
  ui.busy(true);
  int rc = lib->encrypt_file(60, 3, cle, "", pmsi::resolve(archive), pmsi::resolve(encrypted));
  ui.busy(false);
  if (rc != EBC_OK) return refused(rc);

  auto text = read_whole(k, kMaxPublicKeyFile);
  if (!text) return grave(ui, "chiffrement impossible (" + text.error() + ")");
  std::string crypted;
  // The random key and the text of pub.key, without its length prefix, go through encrypt_text;
  // its output is what the key file holds.
  rc = lib->encrypt_text(0, lirePrefixe(*text), cle, crypted);
  if (rc != EBC_OK) return refused(rc);

  // The key file appears whole or not at all.
  std::string target = pmsi::resolve(state.fichierCle);
  // The line is first written to a .tmp file beside the target and then renamed over it. A failed
  // write or a failed rename removes the .tmp file.
  std::string temporary = target + ".tmp";
  // The stored line is the length-prefixed output followed by a CR LF end.
  std::string line = prefixerLongueur(crypted) + "\r\n";
  {
    auto out = pmsi::open_file(temporary, "wb");
    if (!out) return grave(ui, "chiffrement impossible (" + out.error() + ")");
    bool written = std::fwrite(line.data(), 1, line.size(), out->get()) == line.size();
    // release() hands the FILE to fclose, so the holder does not close it a second time. The
    // fclose result counts because buffered bytes can fail to reach the file at close.
    written = std::fclose(out->release()) == 0 && written;
    if (!written) {
      (void)pmsi::remove_file(temporary);
      return grave(ui, "chiffrement impossible (écriture de " + temporary + " impossible)");
    }
  }
  if (auto st = pmsi::rename_file(temporary, target); !st) {
    (void)pmsi::remove_file(temporary);
    return grave(ui, "chiffrement impossible (" + st.error() + ")");
  }
  return true;
}

}  // namespace kestro
