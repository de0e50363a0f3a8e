#pragma once
// The work behind the C entries of ebcrypt.h, plus the receiving side (file
// decryption, private-key decryption, key pairs) that only the authority's
// tool links. Formats are described in ebcrypt.h. Every call returns one of
// the EBC_ codes of ebcrypt.h.
#include <memory>
#include <string>
#include <string_view>

#include "ebcrypt/ebcrypt.h"

namespace ebcrypt {

inline constexpr int kAlgorithmAesGcm = 60;
inline constexpr int kDerivationHkdf = 3;
inline constexpr int kModePemPublicKey = 0;

// A std::string that is wiped before its memory is released.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string s) : s_(std::move(s)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& o) noexcept : s_(std::move(o.s_)) { o.wipe(); }
  SecretText& operator=(SecretText&& o) noexcept;
  ~SecretText() { wipe(); }
  std::string& str() { return s_; }
  const std::string& str() const { return s_; }
  void wipe();

 private:
  std::string s_;
};

int encrypt_file(int algorithm, int derivation, std::string_view key, std::string_view salt,
                 const std::string& input_path, const std::string& output_path);

// Decrypts a file written by encrypt_file. The plaintext is written to
// output_path as it streams; when the tag check fails at the end the output
// is deleted and EBC_ERR_AUTHENTICATION returned.
int decrypt_file(std::string_view key, std::string_view salt, const std::string& input_path,
                 const std::string& output_path);

// True when the text holds a PEM private-key block of any kind.
bool holds_private_key(std::string_view pem);

class PublicKeyCipher {
 public:
  PublicKeyCipher();
  ~PublicKeyCipher();
  PublicKeyCipher(const PublicKeyCipher&) = delete;
  PublicKeyCipher& operator=(const PublicKeyCipher&) = delete;

  int load(int mode, std::string_view key_text);
  // base64 of RSA-OAEP(SHA-256, MGF1-SHA-256) of the text's bytes.
  int encrypt(std::string_view text, std::string& base64) const;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};

// Reverse of PublicKeyCipher::encrypt with the PEM private key.
int decrypt_with_private_key(std::string_view private_pem, std::string_view base64, SecretText& text);

struct KeyPair {
  SecretText private_pem;  // PKCS#8 "PRIVATE KEY"
  std::string public_pem;  // SubjectPublicKeyInfo "PUBLIC KEY"
};
// A new RSA key pair of the given size (2048 to 16384 bits).
int generate_key_pair(int bits, KeyPair& pair);

// Standard base64, padding, no line breaks; decode refuses anything else.
std::string base64_encode(std::string_view bytes);
bool base64_decode(std::string_view text, std::string& bytes);

const char* error_message(int code);

}  // namespace ebcrypt
