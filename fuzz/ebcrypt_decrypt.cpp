// The receiving side of the export's encryption on hostile bytes. The first
// byte of an input chooses what the rest is:
//   0  an encrypted file (arhssr.zip.crypt), decrypted with a fixed key text
//   1  the base64 text of an encrypted key, decrypted with a fixed private key
//   2  a pub.key file as delivered (length prefix, PEM, check value)
//   3  the same without its check value: the target appends the right one,
//      so that the key text inside reaches the PEM reader
// The key pair under fuzz/keys/ serves the fuzz targets only.
//
// PMSI_FUZZ_SEEDS=FOLDER fuzz_ebcrypt_decrypt writes the seed inputs made
// with the encryption side into FOLDER and exits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crclavix/crc16.h"
#include "ebcrypt/cipher.h"
#include "formats/export_package.h"
#include "support.h"
#include "tutelle/tutelle.h"

namespace {

namespace fs = std::filesystem;

// A random key as the export draws it: 40 decimal digits.
constexpr char kFileKey[] = "8315026473910582746301928374650192837465";
constexpr std::size_t kTagAndHeader = 6 + 12 + 16;

const std::string& private_pem() {
  static const std::string pem = fuzz::read_file(PMSI_SOURCE_DIR "/fuzz/keys/test_private.pem");
  return pem;
}

const std::string& public_pem() {
  static const std::string pem = fuzz::read_file(PMSI_SOURCE_DIR "/fuzz/keys/test_public.pem");
  return pem;
}

std::string with_check_value(const std::string& body) {
  auto key = crclavix::key_text(crclavix::crc16(body));
  return body + std::string(key.data(), key.size());
}

void decrypt_file(const std::string& bytes) {
  const fs::path in = fuzz::scratch() / "arhssr.zip.crypt", out = fuzz::scratch() / "arhssr.zip";
  fuzz::write_file(in, bytes);
  int rc = ebcrypt::decrypt_file(kFileKey, "", in.string(), out.string());
  std::error_code ec;
  switch (rc) {
    case EBC_OK:
      // Only the ciphertext comes out: header and tag are not plaintext.
      if (fs::file_size(out, ec) + kTagAndHeader != bytes.size()) __builtin_trap();
      break;
    case EBC_ERR_FORMAT:
    case EBC_ERR_ALGORITHM:
    case EBC_ERR_DERIVATION:
    case EBC_ERR_AUTHENTICATION:
      // A refused file leaves no plaintext behind, not even a part of it.
      if (fs::exists(out, ec)) __builtin_trap();
      break;
    default:
      __builtin_trap();  // an input fault reported as something else
  }
}

void decrypt_key(const std::string& base64) {
  ebcrypt::SecretText text;
  int rc = ebcrypt::decrypt_with_private_key(private_pem(), base64, text);
  if (rc == EBC_OK) {
    // RSA-OAEP with SHA-256 on a 2048-bit key carries at most 190 bytes.
    if (text.str().size() > 190) __builtin_trap();
  } else if (rc == EBC_ERR_FORMAT || rc == EBC_ERR_AUTHENTICATION) {
    if (!text.str().empty()) __builtin_trap();
  } else {
    __builtin_trap();
  }
}

void read_pub_key(const std::string& bytes) {
  std::string text = formats::read_length_prefix(bytes);
  if (text.size() + 8 > bytes.size() && !text.empty()) __builtin_trap();
  auto key = tutelle::read_pub_key_file(bytes);
  if (!key) return;
  if (ebcrypt::holds_private_key(*key)) __builtin_trap();
  ebcrypt::PublicKeyCipher cipher;
  if (cipher.load(ebcrypt::kModePemPublicKey, *key) != EBC_OK) __builtin_trap();
}

// Seeds -----------------------------------------------------------------------

std::string encrypted(const std::string& plain, const std::string& key) {
  const fs::path in = fuzz::scratch() / "plain", out = fuzz::scratch() / "sealed";
  fuzz::write_file(in, plain);
  if (ebcrypt::encrypt_file(ebcrypt::kAlgorithmAesGcm, ebcrypt::kDerivationHkdf, key, "", in.string(),
                            out.string()) != EBC_OK)
    std::abort();
  return fuzz::read_file(out);
}

std::string wrapped(const std::string& text) {
  ebcrypt::PublicKeyCipher cipher;
  std::string base64;
  if (cipher.load(ebcrypt::kModePemPublicKey, public_pem()) != EBC_OK ||
      cipher.encrypt(text, base64) != EBC_OK)
    std::abort();
  return base64;
}

void write_seeds(const fs::path& dir) {
  const std::string plain = "PK\x03\x04 a small archive standing for arhssr.zip\r\n";
  const std::string sealed = encrypted(plain, kFileKey);
  fuzz::write_seed(dir, "file-ok", 0, sealed);
  fuzz::write_seed(dir, "file-empty-ok", 0, encrypted("", kFileKey));
  fuzz::write_seed(dir, "file-other-key", 0, encrypted(plain, "0000000000000000000000000000000000000000"));
  fuzz::write_seed(dir, "file-truncated", 0, sealed.substr(0, sealed.size() - 5));
  std::string altered = sealed;
  altered[4] = 61;
  fuzz::write_seed(dir, "file-algorithm", 0, altered);
  altered = sealed;
  altered[20] ^= 1;
  fuzz::write_seed(dir, "file-altered", 0, altered);
  fuzz::write_seed(dir, "file-header-only", 0, sealed.substr(0, 18));

  const std::string key = wrapped(kFileKey);
  fuzz::write_seed(dir, "key-ok", 1, key);
  fuzz::write_seed(dir, "key-short", 1, wrapped("1"));
  fuzz::write_seed(dir, "key-not-base64", 1, key.substr(0, key.size() - 3) + "*==");
  fuzz::write_seed(dir, "key-truncated", 1, key.substr(0, key.size() - 8));
  fuzz::write_seed(dir, "key-padding", 1, "QUJD\nRA==");
  fuzz::write_seed(dir, "key-line", 1, formats::with_length_prefix(key) + "\r\n");

  fuzz::write_seed(dir, "pub-ok", 2, formats::public_key_file(public_pem()));
  fuzz::write_seed(dir, "pub-private", 2, formats::public_key_file(private_pem()));
  fuzz::write_seed(dir, "pub-check-value", 2, formats::public_key_file(public_pem()).substr(0, 300) + "0000");
  fuzz::write_seed(dir, "pub-prefix", 2, with_check_value("0000045x" + public_pem()));
  fuzz::write_seed(dir, "body-ok", 3, formats::with_length_prefix(public_pem()));
  fuzz::write_seed(dir, "body-short-count", 3, "00000100" + public_pem());
  fuzz::write_seed(dir, "body-two-blocks", 3, formats::with_length_prefix(public_pem() + private_pem()));
  fuzz::write_seed(
      dir, "body-garbage-pem", 3,
      formats::with_length_prefix("-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n"
                                  "-----END PUBLIC KEY-----\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (private_pem().empty() || public_pem().empty()) std::abort();
  fuzz::write_seeds_if_asked(write_seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] & 3) {
    case 0:
      decrypt_file(payload);
      fuzz::clear_scratch();
      break;
    case 1:
      decrypt_key(payload);
      break;
    case 2:
      read_pub_key(payload);
      break;
    case 3:
      read_pub_key(with_check_value(payload));
      break;
  }
  return 0;
}
