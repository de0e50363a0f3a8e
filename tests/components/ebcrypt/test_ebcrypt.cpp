// The encryption component against independent implementations: the openssl
// command line for the public-key cipher, python3-cryptography for the file
// format (both directions), then tampering and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "ebcrypt/cipher.h"
#include "ebcrypt/client.h"
#include "test_support/bytes.h"

namespace fs = std::filesystem;

namespace {

using pmsi::test::noise;
using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

// Appends a stderr redirection to a POSIX-style null device before handing the command to the
// shell, and returns the raw status of std::system; the tests only compare it with zero, which is
// what a command that succeeded returns.
int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// Decrypts (mode "dec") or encrypts with a fixed nonce (mode "enc") in the
// documented format, independently of OpenSSL's C API.
constexpr const char* kPython = R"(import sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
mode, key, salt, src, dst = sys.argv[1:6]
k = HKDF(algorithm=hashes.SHA256(), length=32, salt=salt.encode() or None,
         info=b"ebcrypt file v1").derive(key.encode())
data = open(src, "rb").read()
if mode == "dec":
    head, nonce = data[:6], data[6:18]
    assert head == b"EBC1" + bytes([60, 3])
    open(dst, "wb").write(AESGCM(k).decrypt(nonce, data[18:], head))
else:
    head, nonce = b"EBC1" + bytes([60, 3]), bytes(range(12))
    open(dst, "wb").write(head + nonce + AESGCM(k).encrypt(nonce, data, head))
)";

class Ebcrypt : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the slow key generation happens once: a 2048-bit RSA pair
  // for the accepted path, a 1024-bit RSA public key and a P-256 EC public key that the refusal
  // cases need, and the reference script that the file-format test runs.
  static void SetUpTestSuite() {
    // One folder per process: ctest may run the cases side by side.
    dir_ = fs::temp_directory_path() / ("ebcrypt_tests_" + std::to_string(std::random_device{}()));
    // Clearing the folder before creating it means leftovers under the same random name cannot
    // stand in for the files written below.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write_bytes(dir_ / "ref.py", kPython);
    std::string d = dir_.string();
    ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + d + "/priv.pem"), 0);
    ASSERT_EQ(run("openssl pkey -in " + d + "/priv.pem -pubout -out " + d + "/pub.pem"), 0);
    ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + d + "/small.pem"),
              0);
    ASSERT_EQ(run("openssl pkey -in " + d + "/small.pem -pubout -out " + d + "/small_pub.pem"), 0);
    ASSERT_EQ(run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + d + "/ec.pem"), 0);
    ASSERT_EQ(run("openssl pkey -in " + d + "/ec.pem -pubout -out " + d + "/ec_pub.pem"), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  // Each case gets a fresh client loaded from the program directory, so no state carries over from
  // one case to the next.
  void SetUp() override {
    auto c = ebcrypt::Client::load(PMSI_PROGRAM_DIR);
    ASSERT_TRUE(c) << c.error();
    client_ = std::make_unique<ebcrypt::Client>(std::move(c.value()));
  }
  static std::string path(const std::string& name) { return (dir_ / name).string(); }

  static fs::path dir_;
  std::unique_ptr<ebcrypt::Client> client_;
};
// Definition of the static member. It is filled by SetUpTestSuite and used by every case through
// path().
fs::path Ebcrypt::dir_;

const std::string kKey = "0123456780123456780123456780123456780123";

TEST_F(Ebcrypt, RegistersAndSpeaksFrench) {
  EXPECT_EQ(client_->register_server(), 0);
  EXPECT_EQ(client_->message(EBC_ERR_AUTHENTICATION), "Données chiffrées altérées ou clef incorrecte");
  for (int code = EBC_OK; code <= EBC_ERR_MEMORY; ++code)
    EXPECT_NE(client_->message(code), "Erreur inconnue");
}

// Encrypts the same key twice and checks the output's shape. One result is decrypted by the
// openssl command line with OAEP and SHA-256 for both the digest and MGF1; the other is decrypted
// by the component's own private-key routine.
TEST_F(Ebcrypt, PublicKeyCipherDecryptsWithOpensslCommandLine) {
  std::string first, second;
  ASSERT_EQ(client_->encrypt_text(0, read_bytes(path("pub.pem")), kKey, first), EBC_OK);
  ASSERT_EQ(client_->encrypt_text(0, read_bytes(path("pub.pem")), kKey, second), EBC_OK);
  EXPECT_NE(first, second);       // OAEP is randomised
  // A 2048-bit RSA key gives 256 bytes of ciphertext; ceil(256 / 3) = 86 groups of 4 characters
  // gives 344, so there is no line break and the padding fits inside the last group.
  EXPECT_EQ(first.size(), 344u);  // 256 bytes in base64, one line
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  write_bytes(path("key.b64"), first);
  ASSERT_EQ(run("openssl base64 -d -A -in " + path("key.b64") + " -out " + path("key.bin")), 0);
  ASSERT_EQ(run("openssl pkeyutl -decrypt -inkey " + path("priv.pem") + " -in " + path("key.bin") + " -out " +
                path("key.txt") +
                " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256"),
            0);
  EXPECT_EQ(read_bytes(path("key.txt")), kKey);

  ebcrypt::SecretText back;
  ASSERT_EQ(ebcrypt::decrypt_with_private_key(read_bytes(path("priv.pem")), second, back), EBC_OK);
  EXPECT_EQ(back.str(), kKey);
}

TEST_F(Ebcrypt, UnusableKeysAreRefused) {
  struct Case {
    int mode;
    std::string key;
    int code;
  };
  // Each case is a key the cipher must turn down, with the mode and the refusal code expected. A
  // private key gives the private-key code even when a valid public key comes before it in the
  // same text; a short RSA key, an EC key, garbage and empty text give the invalid-key code; mode
  // 1 gives the mode code.
  const Case cases[] = {
      {0, read_bytes(path("priv.pem")), EBC_ERR_KEY_PRIVATE},
      {0, read_bytes(path("pub.pem")) + read_bytes(path("priv.pem")), EBC_ERR_KEY_PRIVATE},
      {0, read_bytes(path("small_pub.pem")), EBC_ERR_KEY_INVALID},
      {0, read_bytes(path("ec_pub.pem")), EBC_ERR_KEY_INVALID},
      {0, "not a key", EBC_ERR_KEY_INVALID},
      {0, "", EBC_ERR_KEY_INVALID},
      {1, read_bytes(path("pub.pem")), EBC_ERR_KEY_MODE},
  };
  for (const auto& c : cases) {
    // Starting from "x" shows that a refusal clears the output rather than leaving the old content
    // there.
    std::string out = "x";
    int rc = client_->encrypt_text(c.mode, c.key, kKey, out);
    EXPECT_EQ(rc, c.code) << c.key.substr(0, 40);
    EXPECT_TRUE(EBC_IS_KEY_REFUSAL(rc));
    EXPECT_EQ(out, "");
  }
  ebcrypt::PublicKeyCipher unloaded;
  std::string out;
  EXPECT_EQ(unloaded.encrypt(kKey, out), EBC_ERR_NO_KEY);
}

// Known answers of the file format both ways, across the 64 KiB buffer.
TEST_F(Ebcrypt, FileFormatMatchesIndependentImplementation) {
  // The sizes are 0 bytes, 1 byte, and 7 bytes past 64 KiB, so the last one crosses the buffer
  // edge. Each size runs with no salt and with a salt. In each direction, one side writes the file
  // and the other side reads it.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536 + 7}}) {
    for (std::string salt : {"", "sel"}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, salt '" + salt + "'");
      std::string plain = noise(size, static_cast<unsigned>(size + 1));
      write_bytes(path("plain"), plain);
      ASSERT_EQ(client_->encrypt_file(60, 3, kKey, salt, path("plain"), path("sealed")), EBC_OK);
      // 34 bytes of overhead: the 6-byte header (4 magic bytes plus the algorithm and derivation
      // bytes) and the 12-byte nonce that the script slices off, plus the 16-byte GCM tag that
      // AESGCM appends.
      EXPECT_EQ(fs::file_size(path("sealed")), size + 34);
      ASSERT_EQ(run("python3 " + path("ref.py") + " dec " + kKey + " '" + salt + "' " + path("sealed") + " " +
                    path("opened")),
                0);
      EXPECT_EQ(read_bytes(path("opened")), plain);

      ASSERT_EQ(run("python3 " + path("ref.py") + " enc " + kKey + " '" + salt + "' " + path("plain") + " " +
                    path("theirs")),
                0);
      ASSERT_EQ(ebcrypt::decrypt_file(kKey, salt, path("theirs"), path("ours")), EBC_OK);
      EXPECT_EQ(read_bytes(path("ours")), plain);
    }
  }
}

// One byte changed anywhere, or the wrong key: refused, and no plaintext left.
TEST_F(Ebcrypt, TamperedFilesAreRefused) {
  write_bytes(path("plain"), noise(1000, 7));
  ASSERT_EQ(ebcrypt::encrypt_file(60, 3, kKey, "", path("plain"), path("sealed")), EBC_OK);
  const std::string sealed = read_bytes(path("sealed"));
  struct Case {
    const char* what;
    std::size_t offset;  // byte flipped; npos: none
    std::string key;
    int code;
  };
  // Offsets follow the layout above. Byte 0 is in the magic, byte 4 is the algorithm, byte 5 is
  // the derivation, byte 10 falls in the nonce (bytes 6 to 17), and the last byte is in the tag.
  // npos flips nothing. An offset equal to the size means the last byte is dropped instead.
  const Case cases[] = {
      {"magic", 0, kKey, EBC_ERR_FORMAT},
      {"algorithm", 4, kKey, EBC_ERR_ALGORITHM},
      {"derivation", 5, kKey, EBC_ERR_DERIVATION},
      {"nonce", 10, kKey, EBC_ERR_AUTHENTICATION},
      {"ciphertext", 500, kKey, EBC_ERR_AUTHENTICATION},
      {"tag", sealed.size() - 1, kKey, EBC_ERR_AUTHENTICATION},
      {"wrong key", std::string::npos, "1" + kKey.substr(1), EBC_ERR_AUTHENTICATION},
      {"truncated", sealed.size(), kKey, EBC_ERR_AUTHENTICATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = sealed;
    if (c.offset == sealed.size())
      bad.pop_back();
    else if (c.offset != std::string::npos)
      bad[c.offset] = static_cast<char>(bad[c.offset] ^ 0x01);
    write_bytes(path("bad"), bad);
    // Removing any earlier output first means the check after the call proves that this refused
    // decryption did not leave a file.
    fs::remove(path("out"));
    EXPECT_EQ(ebcrypt::decrypt_file(c.key, "", path("bad"), path("out")), c.code);
    EXPECT_FALSE(fs::exists(path("out")));
  }
}

TEST_F(Ebcrypt, FileCipherRefusals) {
  write_bytes(path("plain"), "abc");
  struct Case {
    int algorithm, derivation;
    std::string input, output;
    int code;
  };
  // An unknown algorithm (61) or derivation (2), a missing input, an output in a folder that does
  // not exist, and an output that is the input itself. Each is refused before any output is made.
  // The last check shows that the shared input and output case left the plaintext unchanged.
  const Case cases[] = {
      {61, 3, path("plain"), path("o"), EBC_ERR_ALGORITHM},
      {60, 2, path("plain"), path("o"), EBC_ERR_DERIVATION},
      {60, 3, path("absent"), path("o"), EBC_ERR_INPUT},
      {60, 3, path("plain"), path("no/such/folder/o"), EBC_ERR_OUTPUT},
      {60, 3, path("plain"), path("plain"), EBC_ERR_ARGUMENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client_->encrypt_file(c.algorithm, c.derivation, kKey, "", c.input, c.output), c.code);
    EXPECT_FALSE(fs::exists(path("o")));
  }
  EXPECT_EQ(read_bytes(path("plain")), "abc");
}

TEST(Base64, Rfc4648VectorsAndStrictDecoding) {
  const std::pair<std::string, std::string> known[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const auto& [plain, text] : known) {
    EXPECT_EQ(ebcrypt::base64_encode(plain), text);
    std::string back;
    EXPECT_TRUE(ebcrypt::base64_decode(text, back));
    EXPECT_EQ(back, plain);
  }
  // Strict decoding refuses each of these: padding that is too short, a trailing line break, too
  // much padding, data after the padding, and a character outside the standard alphabet.
  for (const char* bad : {"Zg=", "Zm9v\n", "Z===", "Zg==Zg==", "Zm-v"}) {
    std::string back;
    EXPECT_FALSE(ebcrypt::base64_decode(bad, back)) << bad;
  }
}

}  // namespace
