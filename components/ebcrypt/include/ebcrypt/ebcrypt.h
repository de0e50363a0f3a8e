#pragma once
/* ebcrypt: the encryption component of the export. C entries with stable
 * names, looked up by name at run time (libebcrypt.so / ebcrypt.dll):
 *
 *   DllRegisterServer      registration at program start
 *   EbcEncryptFile         file cipher
 *   EbcPublicKeyCreate     public-key cipher: new object
 *   EbcPublicKeyLoad       public-key cipher: load the key
 *   EbcPublicKeyEncrypt    public-key cipher: encrypt a text
 *   EbcPublicKeyFree       public-key cipher: release the object
 *   EbcFreeString          release a text returned by the component
 *   EbcGetErrorMessage     French text of a result code
 *
 * Every call returns EBC_OK (0) or one of the EBC_ERR_ codes below. Texts
 * are passed as 8-bit byte strings (NUL-terminated) and used byte for byte.
 *
 * ---------------------------------------------------------------------------
 * Formats that leave the machine (what the receiving side must read)
 * ---------------------------------------------------------------------------
 *
 * Encrypted file (EbcEncryptFile with algorithm 60, derivation 3):
 *
 *   offset  size  content
 *   0       4     "EBC1"
 *   4       1     algorithm = 60 (AES-256-GCM)
 *   5       1     key derivation = 3 (HKDF-SHA256)
 *   6       12    nonce (random, from the operating system's CSPRNG)
 *   18      n     AES-256-GCM ciphertext of the whole input (n = input size)
 *   18+n    16    GCM tag
 *
 *   The 6 header bytes (offsets 0 to 5) are the additional authenticated
 *   data. The 256-bit key is HKDF-SHA256 (RFC 5869) with
 *     input key material = the bytes of the key text,
 *     salt               = the bytes of the salt text (an empty text means no
 *                          salt, i.e. HashLen zero bytes as RFC 5869 says),
 *     info               = the 15 bytes "ebcrypt file v1",
 *     length             = 32 bytes.
 *   Any change to the header, ciphertext or tag makes the tag check fail.
 *
 * Encrypted text (EbcPublicKeyEncrypt after loading with mode 0):
 *
 *   base64 (standard alphabet, "=" padding, no line breaks) of the RSA-OAEP
 *   encryption of the text's bytes, with SHA-256 as the OAEP hash, MGF1 with
 *   SHA-256, and no label. With the openssl command line:
 *     openssl pkeyutl -decrypt -inkey PRIVATE.pem -pkeyopt rsa_padding_mode:oaep
 *       -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256
 *   on the base64-decoded bytes.
 *
 * Key text of mode 0: a PEM "PUBLIC KEY" block (SubjectPublicKeyInfo) holding
 * an RSA key of at least 2048 bits. Anything else is refused, and a text that
 * holds a private key is refused in every case: a private key must never
 * travel.
 */
#ifdef _WIN32
#ifdef EBCRYPT_BUILDING
#define EBCRYPT_API __declspec(dllexport)
#else
#define EBCRYPT_API __declspec(dllimport)
#endif
#else
#define EBCRYPT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define EBC_OK 0
#define EBC_ERR_ARGUMENT 1        /* null or unusable argument */
#define EBC_ERR_ALGORITHM 2       /* algorithm other than 60 */
#define EBC_ERR_DERIVATION 3      /* key derivation other than 3 */
#define EBC_ERR_INPUT 4           /* input file cannot be opened or read */
#define EBC_ERR_OUTPUT 5          /* output file cannot be created or written */
#define EBC_ERR_KEY_MODE 6        /* key-loading mode other than 0 */
#define EBC_ERR_KEY_INVALID 7     /* not a PEM RSA public key, or fewer than 2048 bits */
#define EBC_ERR_KEY_PRIVATE 8     /* the key text holds a private key */
#define EBC_ERR_NO_KEY 9          /* encryption asked before a key was loaded */
#define EBC_ERR_CRYPTO 10         /* the cryptographic library failed */
#define EBC_ERR_FORMAT 11         /* (decryption) not an encrypted file of this format */
#define EBC_ERR_AUTHENTICATION 12 /* (decryption) tag check failed: altered data or wrong key */
#define EBC_ERR_MEMORY 13         /* out of memory */

/* Codes 6, 7 and 8 mean that the key text itself is unusable; the others that
 * the operation failed. */
#define EBC_IS_KEY_REFUSAL(code) ((code) >= EBC_ERR_KEY_MODE && (code) <= EBC_ERR_KEY_PRIVATE)

typedef struct EbcPublicKey EbcPublicKey;

/* Nothing to register here: returns 0 (success). */
EBCRYPT_API long DllRegisterServer(void);

/* Encrypts the file at input_path into output_path in the format above.
 * algorithm must be 60 and derivation 3; salt may be "" (no salt). The input
 * is streamed: memory does not grow with the file. On failure no output file
 * is left behind. */
EBCRYPT_API int EbcEncryptFile(int algorithm, int derivation, const char* key, const char* salt,
                               const char* input_path, const char* output_path);

/* Creates a public-key cipher object; *out receives it (null on failure). */
EBCRYPT_API int EbcPublicKeyCreate(EbcPublicKey** out);

/* Loads the key: mode must be 0, password is ignored (may be "" or null),
 * key_text is the PEM public key. A failed load leaves no key loaded. */
EBCRYPT_API int EbcPublicKeyLoad(EbcPublicKey* cipher, int mode, const char* password, const char* key_text);

/* Encrypts the text; *out receives a NUL-terminated base64 text allocated by
 * the component, to be released with EbcFreeString (null on failure). */
EBCRYPT_API int EbcPublicKeyEncrypt(EbcPublicKey* cipher, const char* text, char** out);

/* Releases the object (null is accepted). */
EBCRYPT_API void EbcPublicKeyFree(EbcPublicKey* cipher);

/* Wipes and releases a text returned by the component (null is accepted). */
EBCRYPT_API void EbcFreeString(char* text);

/* French text of a result code, UTF-8, static storage; never null. */
EBCRYPT_API const char* EbcGetErrorMessage(int code);

#ifdef __cplusplus
}
#endif
