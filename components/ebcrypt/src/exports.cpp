// The C entries of libebcrypt.so / ebcrypt.dll over the code of cipher.h.
#include <openssl/crypto.h>

#include <cstring>
#include <new>

#include "ebcrypt/cipher.h"

// The opaque handle of the C interface: C callers only pass the pointer back, and the C++ cipher
// inside does the work.
struct EbcPublicKey {
  ebcrypt::PublicKeyCipher cipher;
};

extern "C" {

EBCRYPT_API long DllRegisterServer(void) { return 0; }

EBCRYPT_API int EbcEncryptFile(int algorithm, int derivation, const char* key, const char* salt,
                               const char* input_path, const char* output_path) {
  // A null salt is taken as the empty text, which means no salt.
  if (!key || !input_path || !output_path) return EBC_ERR_ARGUMENT;
  // No exception may cross the C boundary. Allocation failure becomes EBC_ERR_MEMORY and anything
  // else becomes EBC_ERR_CRYPTO.
  try {
    return ebcrypt::encrypt_file(algorithm, derivation, key, salt ? salt : "", input_path, output_path);
  } catch (const std::bad_alloc&) {
    return EBC_ERR_MEMORY;
  } catch (...) {
    return EBC_ERR_CRYPTO;
  }
}

EBCRYPT_API int EbcPublicKeyCreate(EbcPublicKey** out) {
  if (!out) return EBC_ERR_ARGUMENT;
  *out = new (std::nothrow) EbcPublicKey;
  return *out ? EBC_OK : EBC_ERR_MEMORY;
}

EBCRYPT_API int EbcPublicKeyLoad(EbcPublicKey* cipher, int mode, const char* /*password*/,
                                 const char* key_text) {
  if (!cipher || !key_text) return EBC_ERR_ARGUMENT;
  try {
    return cipher->cipher.load(mode, key_text);
  } catch (const std::bad_alloc&) {
    return EBC_ERR_MEMORY;
  }
}

EBCRYPT_API int EbcPublicKeyEncrypt(EbcPublicKey* cipher, const char* text, char** out) {
  // Once out is known to be valid, it is nulled before any other check, so every later failure
  // leaves the caller a null text.
  if (!out) return EBC_ERR_ARGUMENT;
  *out = nullptr;
  if (!cipher || !text) return EBC_ERR_ARGUMENT;
  try {
    std::string base64;
    int rc = cipher->cipher.encrypt(text, base64);
    if (rc != EBC_OK) return rc;
    // Allocated with new[] and holding the terminating NUL (size + 1), to match the delete[] of
    // EbcFreeString.
    char* copy = new (std::nothrow) char[base64.size() + 1];
    if (!copy) return EBC_ERR_MEMORY;
    std::memcpy(copy, base64.c_str(), base64.size() + 1);
    *out = copy;
    return EBC_OK;
  } catch (const std::bad_alloc&) {
    return EBC_ERR_MEMORY;
  }
}

EBCRYPT_API void EbcPublicKeyFree(EbcPublicKey* cipher) { delete cipher; }

EBCRYPT_API void EbcFreeString(char* text) {
  if (!text) return;
  // Wipes the base64 text up to its NUL before the memory is released.
  OPENSSL_cleanse(text, std::strlen(text));
  delete[] text;
}

EBCRYPT_API const char* EbcGetErrorMessage(int code) { return ebcrypt::error_message(code); }

}  // extern "C"
