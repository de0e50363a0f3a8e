/*
 * Loads the ebcrypt library from a directory and resolves its eight C entries into function
 * pointers once; each method then forwards through them. encrypt_text chains create, load, encrypt
 * and both frees, so a caller never handles the component's objects or strings.
 */
#include "ebcrypt/client.h"

namespace ebcrypt {

pmsi::Result<Client> Client::load(std::string_view dir) {
  auto lib = pmsi::DynLib::load(dir, "ebcrypt");
  if (!lib) return pmsi::Error{lib.error()};
  Client c(std::move(lib.value()));
  std::string missing;
  // Every lookup is tried. A failure overwrites missing, so only the last unresolved entry's error
  // is reported.
  auto get = [&](auto& fn, const char* name) {
    auto f = c.lib_.function<std::remove_reference_t<decltype(fn)>>(name);
    if (f)
      fn = f.value();
    else
      missing = f.error();
  };
  get(c.register_, "DllRegisterServer");
  get(c.encrypt_file_, "EbcEncryptFile");
  get(c.create_, "EbcPublicKeyCreate");
  get(c.load_, "EbcPublicKeyLoad");
  get(c.encrypt_, "EbcPublicKeyEncrypt");
  get(c.free_key_, "EbcPublicKeyFree");
  get(c.free_string_, "EbcFreeString");
  get(c.message_, "EbcGetErrorMessage");
  // A Client is returned only with all eight pointers set, so its methods call them without null
  // checks.
  if (!missing.empty()) return pmsi::Error{missing};
  return c;
}

int Client::encrypt_file(int algorithm, int derivation, const std::string& key, const std::string& salt,
                         const std::string& input_path, const std::string& output_path) const {
  return encrypt_file_(algorithm, derivation, key.c_str(), salt.c_str(), input_path.c_str(),
                       output_path.c_str());
}

int Client::encrypt_text(int mode, const std::string& key_text, const std::string& text,
                         std::string& base64) const {
  base64.clear();
  EbcPublicKey* cipher = nullptr;
  int rc = create_(&cipher);
  if (rc != EBC_OK) return rc;
  rc = load_(cipher, mode, "", key_text.c_str());
  char* out = nullptr;
  if (rc == EBC_OK) rc = encrypt_(cipher, text.c_str(), &out);
  // The text is copied before free_string_ wipes and releases the component's copy.
  if (rc == EBC_OK) base64 = out;
  free_string_(out);
  free_key_(cipher);
  return rc;
}

}  // namespace ebcrypt
