// The export's encryption step: the random key, pub.key, the encryption
// library's two ciphers and the key file.
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>

#include "common/paths.h"
#include "ebcrypt/client.h"
#include "formats/export_package.h"
#include "kestro/export.h"
#include "kestro/export_steps.h"
#include "kestro/texts.h"

namespace kestro {

namespace {

// Reads in 8 KiB chunks and stops as soon as the bytes exceed limit, so at most limit plus one
// chunk is held. A read error is reported rather than returning a truncated string.
pmsi::Result<std::string> read_whole(const std::string& path, std::uint64_t limit) {
  auto f = pmsi::open_file(path, "rb");
  if (!f) return pmsi::Error{f.error()};
  std::string bytes;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f->get())) > 0) {
    bytes.append(buf, n);
    if (bytes.size() > limit) return pmsi::Error{kFileTooLong};
  }
  if (std::ferror(f->get())) return pmsi::Error{kReadImpossible};
  return bytes;
}

}  // namespace

// The file must be readable within kMaxPublicKeyFile bytes and pass the format's integrity check;
// an unreadable file counts as not sound.
bool public_key_file_sound(const std::string& path) {
  auto bytes = read_whole(path, formats::kMaxPublicKeyFile);
  return bytes && formats::public_key_file_intact(*bytes);
}

// Builds a 40-digit key from OpenSSL random bytes, drawing further pools until enough bytes fall
// below the cut-off. If RAND_bytes fails, the partial key is wiped and an empty string is
// returned, which encrypt() reports as no randomness.
std::string random_key() {
  std::string key;
  key.reserve(40);  // no reallocation leaves a copy of the digits behind
  unsigned char pool[64];
  while (key.size() < 40) {
    if (RAND_bytes(pool, sizeof pool) != 1) {
      wipe_secret(key);
      return {};
    }
    // 252 = 28 * 9: the bytes above it would favour the low digits.
    for (unsigned char b : pool)
      if (b < 252 && key.size() < 40) key += static_cast<char>('0' + b % 9);
  }
  // The pool held the raw random bytes the digits came from.
  OPENSSL_cleanse(pool, sizeof pool);
  return key;
}

// OPENSSL_cleanse overwrites the bytes, where clear() alone would leave them in the buffer.
void wipe_secret(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

namespace {

// Wipes the referenced string when the scope ends, so every return of encrypt() after the key is
// drawn clears it.
struct Wiped {
  std::string& s;
  ~Wiped() { wipe_secret(s); }
};

// Always returns false, so a caller can return its result directly.
bool fatal(Ui& ui, const std::string& text) {
  ui.ask({kFatalError + text, kTitleExportInfo, pmsi::Icon::stop, pmsi::Buttons::ok});
  return false;
}

}  // namespace

// A build-time PMSI_PUBLIC_KEY_FILE takes the place of the file beside the program.
std::string public_key_path(const std::string& program_dir) {
#ifdef PMSI_PUBLIC_KEY_FILE
  (void)program_dir;
  return PMSI_PUBLIC_KEY_FILE;
#else
  return pmsi::join(program_dir, formats::kPublicKeyFile);
#endif
}

bool check_public_key_file(Frontend& f) {
  std::string pub_key = public_key_path(f.program_dir());
  if (!f.exists(pub_key, 0)) return fatal(f.ui(), kKeyFileNotFound);
  if (!public_key_file_sound(pub_key)) return fatal(f.ui(), kKeyFileModified);
  return true;
}

// The steps run in order: key check, random key, library load, archive encryption, then the public
// key text encrypted under the same random key. Last, the key file is written. state.key_file is
// set before any step can fail.
bool encrypt(Frontend& f, ExportState& state, const std::string& archive, const std::string& encrypted) {
  Ui& ui = f.ui();
  // Checked again: the key may have changed while the archive was packed.
  if (!check_public_key_file(f)) return false;
  std::string pub_key = public_key_path(f.program_dir());
  state.key_file = pmsi::join(f.work_dir(), formats::kKeyFile);

  std::string key = random_key();
  Wiped wipe{key};
  if (key.empty()) return fatal(ui, kRandomUnavailable);

  auto lib = ebcrypt::Client::load(f.program_dir());
  if (!lib) return fatal(ui, kEncryptionImpossible + lib.error() + kReasonEnd);
  // A key refusal and any other library error get different texts, both carrying the library's own
  // message.
  auto refused = [&](int rc) {
    if (EBC_IS_KEY_REFUSAL(rc)) return fatal(ui, kKeyUnusable + lib->message(rc) + kReasonEnd);
    return fatal(ui, kEncryptionImpossible + lib->message(rc) + kReasonEnd);
  };

  ui.progress({Step::export_encrypt, -1});
  ui.busy(true);
  int rc = lib->encrypt_file(60, 3, key, "", pmsi::resolve(archive), pmsi::resolve(encrypted));
  ui.busy(false);
  if (rc != EBC_OK) return refused(rc);

  auto text = read_whole(pub_key, formats::kMaxPublicKeyFile);
  if (!text) return fatal(ui, kEncryptionImpossible + text.error() + kReasonEnd);
  std::string crypted;
  // The whole of pub.key: its length prefix leaves the check value out.
  rc = lib->encrypt_text(0, formats::read_length_prefix(*text), key, crypted);
  if (rc != EBC_OK) return refused(rc);

  // The key file appears whole or not at all.
  std::string target = pmsi::resolve(state.key_file);
  std::string temporary = target + ".tmp";
  std::string line = formats::key_file_line(crypted);
  {
    auto out = pmsi::open_file(temporary, "wb");
    if (!out) return fatal(ui, kEncryptionImpossible + out.error() + kReasonEnd);
    bool written = std::fwrite(line.data(), 1, line.size(), out->get()) == line.size();
    // fclose is checked as well, since buffered bytes may fail to reach the disk only at close;
    // release() hands the handle over so it is closed once.
    written = std::fclose(out->release()) == 0 && written;
    if (!written) {
      (void)pmsi::remove_file(temporary);
      return fatal(ui, kWriteOfBefore + temporary + kWriteOfAfter);
    }
  }
  // A failed rename leaves no temporary behind.
  if (auto st = pmsi::rename_file(temporary, target); !st) {
    (void)pmsi::remove_file(temporary);
    return fatal(ui, kEncryptionImpossible + st.error() + kReasonEnd);
  }
  return true;
}

}  // namespace kestro
