// File cipher: "EBC1" header, AES-256-GCM with a key from HKDF-SHA256, streamed
// through a fixed buffer.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/paths.h"
#include "ebcrypt/cipher.h"

namespace ebcrypt {
namespace {

// The first four bytes of every encrypted file; decrypt_file refuses any other start with
// EBC_ERR_FORMAT.
constexpr unsigned char kMagic[4] = {'E', 'B', 'C', '1'};
// Magic, algorithm and derivation bytes. Only these are fed as additional authenticated data; the
// nonce that follows them enters as the GCM initialisation vector.
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
// HKDF info; sizeof - 1 drops the NUL, giving the 15 bytes of the format.
constexpr char kInfo[] = "ebcrypt file v1";
// Read size per step, so memory stays flat whatever the file size.
constexpr std::size_t kBlock = 64 * 1024;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// 32 bytes that are wiped when they go out of scope.
struct DerivedKey {
  std::array<unsigned char, kKeySize> bytes{};
  ~DerivedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Fills out with 32 bytes of HKDF-SHA256 over the key text. Returns false when OpenSSL can't fetch
// or run HKDF.
bool derive_key(std::string_view key, std::string_view salt, DerivedKey& out) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf) return false;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (!ctx) return false;
  // Five slots: digest, key, info, the optional salt and the end marker.
  OSSL_PARAM params[5];
  std::size_t n = 0;
  char digest[] = "SHA256";
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] =
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(key.data()), key.size());
  params[n++] =
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kInfo), sizeof kInfo - 1);
  // An empty salt is left out, so HKDF falls back to its zero-byte default as the format requires.
  if (!salt.empty())
    params[n++] =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size());
  params[n] = OSSL_PARAM_construct_end();
  bool ok = EVP_KDF_derive(ctx, out.bytes.data(), out.bytes.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  return ok;
}

// Zero-length writes succeed without calling fwrite.
bool write_all(std::FILE* f, const void* data, std::size_t n) {
  return n == 0 || std::fwrite(data, 1, n, f) == n;
}

// Flush and error state catch buffered writes that failed earlier. fclose runs whatever they
// report, and release leaves f empty so no second close follows.
bool close_checked(pmsi::FilePtr& f) {
  bool ok = std::fflush(f.get()) == 0 && !std::ferror(f.get());
  return std::fclose(f.release()) == 0 && ok;
}

// Removes a partly written output on every failure path.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  // A handle still held here means commit never ran, so the file is closed before it is deleted.
  ~OutputFile() {
    if (!file_) return;
    file_.reset();
    (void)pmsi::remove_file(path_);
  }
  bool open() {
    auto f = pmsi::open_file(path_, "wb");
    if (!f) return false;
    file_ = std::move(f.value());
    return true;
  }
  std::FILE* get() const { return file_.get(); }
  // After commit the handle is empty, so the destructor no longer deletes a successful output.
  bool commit() {
    bool ok = close_checked(file_);
    if (!ok) (void)pmsi::remove_file(path_);
    return ok;
  }

 private:
  std::string path_;
  pmsi::FilePtr file_;
};

// Opening the output with "wb" would truncate the input before it is read. An output that does not
// exist yet cannot be the input.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::exists(pmsi::resolve(b), ec) &&
         std::filesystem::equivalent(pmsi::resolve(a), pmsi::resolve(b), ec);
}

}  // namespace

int encrypt_file(int algorithm, int derivation, std::string_view key, std::string_view salt,
                 const std::string& input_path, const std::string& output_path) {
  if (algorithm != kAlgorithmAesGcm) return EBC_ERR_ALGORITHM;
  if (derivation != kDerivationHkdf) return EBC_ERR_DERIVATION;
  if (key.empty() || input_path.empty() || output_path.empty() || same_file(input_path, output_path))
    return EBC_ERR_ARGUMENT;
  auto in = pmsi::open_file(input_path, "rb");
  if (!in) return EBC_ERR_INPUT;

  DerivedKey dk;
  unsigned char header[kHeaderSize + kNonceSize] = {kMagic[0],
                                                    kMagic[1],
                                                    kMagic[2],
                                                    kMagic[3],
                                                    static_cast<unsigned char>(algorithm),
                                                    static_cast<unsigned char>(derivation)};
  // Key and nonce are made before the output is opened, so a failure here creates no file.
  if (!derive_key(key, salt, dk) || RAND_bytes(header + kHeaderSize, kNonceSize) != 1) return EBC_ERR_CRYPTO;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The IV length is set before key and nonce. The header is then fed with a null output as
  // additional data, before any plaintext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, dk.bytes.data(), header + kHeaderSize) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, header, kHeaderSize) != 1)
    return EBC_ERR_CRYPTO;

  OutputFile out(output_path);
  if (!out.open() || !write_all(out.get(), header, sizeof header)) return EBC_ERR_OUTPUT;
  // sealed keeps 32 bytes beyond one block of input as headroom for the update's output.
  std::vector<unsigned char> plain(kBlock), sealed(kBlock + 32);
  for (;;) {
    std::size_t n = std::fread(plain.data(), 1, plain.size(), in->get());
    // A zero-byte read ends the loop; ferror tells a read error apart from end of file.
    if (n == 0) {
      if (std::ferror(in->get())) return EBC_ERR_INPUT;
      break;
    }
    if (EVP_EncryptUpdate(ctx.get(), sealed.data(), &len, plain.data(), static_cast<int>(n)) != 1)
      return EBC_ERR_CRYPTO;
    if (!write_all(out.get(), sealed.data(), static_cast<std::size_t>(len))) return EBC_ERR_OUTPUT;
  }
  // Wipes the last plaintext block before the tag is written.
  OPENSSL_cleanse(plain.data(), plain.size());
  unsigned char tag[kTagSize];
  // The tag covers header and ciphertext and goes last, after any bytes from the final call.
  if (EVP_EncryptFinal_ex(ctx.get(), sealed.data(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
    return EBC_ERR_CRYPTO;
  if (!write_all(out.get(), sealed.data(), static_cast<std::size_t>(len)) ||
      !write_all(out.get(), tag, kTagSize) || !out.commit())
    return EBC_ERR_OUTPUT;
  return EBC_OK;
}

int decrypt_file(std::string_view key, std::string_view salt, const std::string& input_path,
                 const std::string& output_path) {
  if (key.empty() || input_path.empty() || output_path.empty() || same_file(input_path, output_path))
    return EBC_ERR_ARGUMENT;
  std::error_code ec;
  // The ciphertext length comes from the file size: a 100-byte file holds 18 header bytes, 66
  // ciphertext bytes and a 16-byte tag.
  auto size = std::filesystem::file_size(pmsi::resolve(input_path), ec);
  auto in = pmsi::open_file(input_path, "rb");
  if (ec || !in) return EBC_ERR_INPUT;
  unsigned char header[kHeaderSize + kNonceSize];
  // Anything shorter than 34 bytes, the header and tag alone, cannot be this format.
  if (size < sizeof header + kTagSize || std::fread(header, 1, sizeof header, in->get()) != sizeof header ||
      std::memcmp(header, kMagic, 4) != 0)
    return EBC_ERR_FORMAT;
  if (header[4] != kAlgorithmAesGcm) return EBC_ERR_ALGORITHM;
  if (header[5] != kDerivationHkdf) return EBC_ERR_DERIVATION;

  DerivedKey dk;
  if (!derive_key(key, salt, dk)) return EBC_ERR_CRYPTO;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, dk.bytes.data(), header + kHeaderSize) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, header, kHeaderSize) != 1)
    return EBC_ERR_CRYPTO;

  OutputFile out(output_path);
  if (!out.open()) return EBC_ERR_OUTPUT;
  // The loop stops exactly where the tag starts, so the tag is never fed to the cipher as
  // ciphertext.
  std::uintmax_t left = size - sizeof header - kTagSize;
  std::vector<unsigned char> sealed(kBlock), plain(kBlock + 32);
  while (left > 0) {
    std::size_t want = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
    if (std::fread(sealed.data(), 1, want, in->get()) != want) return EBC_ERR_INPUT;
    left -= want;
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, sealed.data(), static_cast<int>(want)) != 1)
      return EBC_ERR_CRYPTO;
    // Plaintext reaches the output before the tag is checked. On a failed check, the OutputFile
    // destructor deletes it.
    if (!write_all(out.get(), plain.data(), static_cast<std::size_t>(len))) return EBC_ERR_OUTPUT;
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  unsigned char tag[kTagSize];
  if (std::fread(tag, 1, kTagSize, in->get()) != kTagSize) return EBC_ERR_INPUT;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1) return EBC_ERR_CRYPTO;
  // Setting the tag and then finishing is where GCM authenticates. A mismatch means altered data,
  // or the wrong key or salt.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data(), &len) != 1) return EBC_ERR_AUTHENTICATION;
  if (!out.commit()) return EBC_ERR_OUTPUT;
  return EBC_OK;
}

}  // namespace ebcrypt
