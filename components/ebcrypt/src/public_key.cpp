// Public-key cipher: PEM RSA keys of at least 2048 bits, RSA-OAEP with
// SHA-256 and MGF1-SHA-256, base64 text. Also the receiving side's private-key
// decryption and key-pair generation.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <vector>

#include "ebcrypt/cipher.h"

namespace ebcrypt {
namespace {

// kMinBits is the smallest key size that usable_rsa accepts, both when a key is loaded and when
// one is used to decrypt, and the smallest that generate_key_pair will create. kMaxBits is only
// the upper bound for generation.
constexpr int kMinBits = 2048;
constexpr int kMaxBits = 16384;

// These deleters let each std::unique_ptr free its OpenSSL object on every early return, so none
// of the error paths below needs explicit cleanup.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// Called after the init call on both the encrypting and the decrypting context. The two sides must
// agree on padding, OAEP digest and MGF1 digest, or decryption fails.
bool set_oaep(EVP_PKEY_CTX* ctx) {
  return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1;
}

// Both conditions must hold. A key that is RSA but has 1024 bits fails, and so does a 4096-bit key
// of any other type.
bool usable_rsa(EVP_PKEY* k) { return EVP_PKEY_is_a(k, "RSA") && EVP_PKEY_get_bits(k) >= kMinBits; }

// Copies whatever a memory BIO holds. A zero or negative length from BIO_get_mem_data gives an
// empty string.
std::string bio_text(BIO* b) {
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

// The index of each character is its 6-bit value. base64_value below is its exact inverse.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for '=', blanks and line breaks, so base64_decode refuses wrapped text and handles
// padding on its own.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// The guard stops a self-move from wiping the very text it would keep. Wiping the old content
// first and then o clears both the replaced secret and whatever the moved-from string may still
// hold.
SecretText& SecretText::operator=(SecretText&& o) noexcept {
  if (this != &o) {
    wipe();
    s_ = std::move(o.s_);
    o.wipe();
  }
  return *this;
}

// OPENSSL_cleanse overwrites the bytes in a way the compiler may not optimise away; clear() alone
// would leave them in memory.
void SecretText::wipe() {
  if (!s_.empty()) OPENSSL_cleanse(s_.data(), s_.size());
  s_.clear();
}

// The output is 4 characters per started group of 3 bytes, and empty input gives an empty string.
// Example: "Ma" is 0x4D,0x61, so v is 0x4D6100; its 6-bit groups 19, 22 and 4 give "TWE", then '='
// follows, making "TWE=".
std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // Writing the test as i + 2 < size keeps it from underflowing when fewer than two bytes remain.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = byte(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = byte(i) << 16 | byte(i + 1) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Every 4 characters yield 3 bytes, less one per '='. '=' is only accepted at positions 2 or 3 of
// the last group. Once a '=' is seen, any later non-pad character fails, so "TW=E" is refused
// while "TWE=" decodes to "Ma". Empty text succeeds with no bytes.
bool base64_decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        ++pad;
        // A pad still shifts v, so the real bytes stay in the top 16 or 8 bits, where the lines
        // below read them.
        v <<= 6;
        continue;
      }
      int d = base64_value(c);
      if (d < 0 || pad > 0) return false;
      v = v << 6 | static_cast<unsigned>(d);
    }
    bytes += static_cast<char>(v >> 16);
    if (pad < 2) bytes += static_cast<char>(v >> 8 & 0xFF);
    if (pad < 1) bytes += static_cast<char>(v & 0xFF);
  }
  return true;
}

// Checks each "-----BEGIN " label (11 characters) up to its closing dashes for "PRIVATE KEY", so
// "RSA PRIVATE KEY" and "ENCRYPTED PRIVATE KEY" blocks are both caught. A label with no closing
// dashes ends the scan and returns false.
bool holds_private_key(std::string_view pem) {
  std::size_t at = 0;
  while ((at = pem.find("-----BEGIN ", at)) != std::string_view::npos) {
    std::size_t end = pem.find("-----", at + 11);
    if (end == std::string_view::npos) return false;
    if (pem.substr(at + 11, end - at - 11).find("PRIVATE KEY") != std::string_view::npos) return true;
    at = end;
  }
  return false;
}

struct PublicKeyCipher::Key {
  Pkey pkey;
};

PublicKeyCipher::PublicKeyCipher() = default;
PublicKeyCipher::~PublicKeyCipher() = default;

int PublicKeyCipher::load(int mode, std::string_view key_text) {
  // Resetting first means any failure below leaves no key loaded, and encrypt then returns
  // EBC_ERR_NO_KEY.
  key_.reset();
  if (mode != kModePemPublicKey) return EBC_ERR_KEY_MODE;
  // Input holding a private-key block is refused before any parsing, even when it also contains a
  // public key.
  if (holds_private_key(key_text)) return EBC_ERR_KEY_PRIVATE;
  Bio bio(BIO_new_mem_buf(key_text.data(), static_cast<int>(key_text.size())));
  if (!bio) return EBC_ERR_MEMORY;
  Pkey k(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!k || !usable_rsa(k.get())) return EBC_ERR_KEY_INVALID;
  key_ = std::make_unique<Key>(Key{std::move(k)});
  return EBC_OK;
}

// Each call builds its own context, so the method can be const and calls share nothing but the
// key. The first EVP_PKEY_encrypt call, with a null output, only reports the maximum size in n.
int PublicKeyCipher::encrypt(std::string_view text, std::string& base64) const {
  base64.clear();
  if (!key_) return EBC_ERR_NO_KEY;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_->pkey.get(), nullptr));
  std::size_t n = 0;
  auto in = reinterpret_cast<const unsigned char*>(text.data());
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !set_oaep(ctx.get()) ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &n, in, text.size()) != 1)
    return EBC_ERR_CRYPTO;
  // With SHA-256 OAEP the plaintext limit is the key size in bytes minus 66. For a 2048-bit key
  // that is 256 - 66 = 190 bytes.
  std::vector<unsigned char> out(n);
  // Fails when the text is longer than OAEP allows for the key size.
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &n, in, text.size()) != 1) return EBC_ERR_CRYPTO;
  base64 = base64_encode(std::string_view(reinterpret_cast<const char*>(out.data()), n));
  return EBC_OK;
}

// text is wiped first, so every failure leaves it empty. Bad or empty base64 gives EBC_ERR_FORMAT
// before the key is parsed. Only a failure of the final decrypt call, such as a wrong key or
// altered data, maps to EBC_ERR_AUTHENTICATION; failures while setting up give EBC_ERR_CRYPTO.
int decrypt_with_private_key(std::string_view private_pem, std::string_view base64, SecretText& text) {
  text.wipe();
  std::string sealed;
  if (!base64_decode(base64, sealed) || sealed.empty()) return EBC_ERR_FORMAT;
  Bio bio(BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size())));
  if (!bio) return EBC_ERR_MEMORY;
  Pkey k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!k || !usable_rsa(k.get())) return EBC_ERR_KEY_INVALID;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr));
  std::size_t n = 0;
  auto in = reinterpret_cast<const unsigned char*>(sealed.data());
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || !set_oaep(ctx.get()) ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &n, in, sealed.size()) != 1)
    return EBC_ERR_CRYPTO;
  std::vector<unsigned char> out(n);
  // n is first the maximum size and then becomes the true plaintext length, which is why only n
  // bytes are copied.
  int rc = EVP_PKEY_decrypt(ctx.get(), out.data(), &n, in, sealed.size());
  if (rc == 1) text.str().assign(reinterpret_cast<const char*>(out.data()), n);
  // The scratch buffer is cleansed whether or not decryption succeeded.
  OPENSSL_cleanse(out.data(), out.size());
  return rc == 1 ? EBC_OK : EBC_ERR_AUTHENTICATION;
}

// Bits outside 2048..16384 are refused before any work is done. The private key is written as
// unencrypted PEM into a secure-memory BIO, and the public key into a plain memory BIO. pair is
// only assigned after both writes succeed.
int generate_key_pair(int bits, KeyPair& pair) {
  if (bits < kMinBits || bits > kMaxBits) return EBC_ERR_ARGUMENT;
  Pkey k(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)));
  if (!k) return EBC_ERR_CRYPTO;
  Bio priv(BIO_new(BIO_s_secmem())), pub(BIO_new(BIO_s_mem()));
  if (!priv || !pub) return EBC_ERR_MEMORY;
  if (PEM_write_bio_PrivateKey(priv.get(), k.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(pub.get(), k.get()) != 1)
    return EBC_ERR_CRYPTO;
  pair.private_pem = SecretText(bio_text(priv.get()));
  pair.public_pem = bio_text(pub.get());
  return EBC_OK;
}

}  // namespace ebcrypt
