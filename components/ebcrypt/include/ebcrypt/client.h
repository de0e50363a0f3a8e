#pragma once
// Callers' view of libebcrypt.so: loads the library by name from a directory
// at run time and wraps its C entries. Needs neither OpenSSL nor ebcrypt_core.
#include <string>
#include <string_view>

#include "common/dynlib.h"
#include "common/result.h"
#include "ebcrypt/ebcrypt.h"

namespace ebcrypt {

class Client {
 public:
  // Loads dir/libebcrypt.so (ebcrypt.dll) and looks every entry up.
  static pmsi::Result<Client> load(std::string_view dir);

  long register_server() const { return register_(); }
  int encrypt_file(int algorithm, int derivation, const std::string& key, const std::string& salt,
                   const std::string& input_path, const std::string& output_path) const;
  // Load (mode, "", key_text) then encrypt(text) on one public-key cipher
  // object; base64 receives the encrypted text. Returns the first failing code.
  int encrypt_text(int mode, const std::string& key_text, const std::string& text, std::string& base64) const;
  std::string message(int code) const { return message_(code); }

 private:
  explicit Client(pmsi::DynLib lib) : lib_(std::move(lib)) {}
  pmsi::DynLib lib_;
  long (*register_)(void) = nullptr;
  int (*encrypt_file_)(int, int, const char*, const char*, const char*, const char*) = nullptr;
  int (*create_)(EbcPublicKey**) = nullptr;
  int (*load_)(EbcPublicKey*, int, const char*, const char*) = nullptr;
  int (*encrypt_)(EbcPublicKey*, const char*, char**) = nullptr;
  void (*free_key_)(EbcPublicKey*) = nullptr;
  void (*free_string_)(char*) = nullptr;
  const char* (*message_)(int) = nullptr;
};

}  // namespace ebcrypt
