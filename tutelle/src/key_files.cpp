// pub.key and the key pair.
#include <cstdio>
#include <filesystem>

#include "common/paths.h"
#include "ebcrypt/cipher.h"
#include "formats/export_package.h"
#include "private_files.h"
#include "tutelle/texts.h"
#include "tutelle/tutelle.h"

namespace fs = std::filesystem;

namespace tutelle {

// Checks the pub.key bytes in three steps and returns the key text only when all pass: the file
// must be intact, its text must hold no private key, and it must load as a PEM public key.
pmsi::Result<std::string> read_pub_key_file(const std::string& bytes) {
  if (!formats::public_key_file_intact(bytes)) return pmsi::Error{texts::kPubKeyModified};
  std::string text = formats::public_key_text(bytes);
  if (ebcrypt::holds_private_key(text)) return pmsi::Error{texts::kPubKeyHoldsPrivateKey};
  ebcrypt::PublicKeyCipher cipher;
  // load returns zero on success; any other code is turned into its message and placed inside the
  // unusable-key error.
  if (int rc = cipher.load(ebcrypt::kModePemPublicKey, text))
    return pmsi::Error{texts::kPubKeyUnusable + std::string(ebcrypt::error_message(rc)) + texts::kCloseParen};
  return text;
}

// Nothing is generated until both paths pass their checks. The private key is written before the
// public file, so a failure there leaves no new pub.key behind.
pmsi::Status make_keys(const KeysOptions& options) {
  for (const auto* p : {&options.private_path, &options.pub_path}) {
    // A key written through a link would land wherever the link points.
    if (pmsi::is_symbolic_link(pmsi::resolve(*p)))
      return pmsi::Error{texts::kTheFile + *p + texts::kIsSymbolicLink};
    if (!options.force && pmsi::exists(*p)) return pmsi::Error{texts::kTheFile + *p + texts::kExistsUseForce};
  }
  std::error_code ec;
  // With ec, equivalent returns false when either path is missing, so the plain string comparison
  // is what catches two identical new paths.
  if (options.private_path == options.pub_path || fs::equivalent(options.private_path, options.pub_path, ec))
    return pmsi::Error{texts::kKeysMustDiffer};
  ebcrypt::KeyPair pair;
  if (int rc = ebcrypt::generate_key_pair(options.bits, pair))
    return pmsi::Error{texts::kKeyPairImpossible + std::string(ebcrypt::error_message(rc)) +
                       texts::kCloseParen};
  std::string pub = formats::public_key_file(pair.public_pem);
  // What leaves for the hospitals is checked as the export will check it.
  if (auto check = read_pub_key_file(pub); !check) return pmsi::Error{check.error()};
  // The private key is written with secret set (mode 0600); a failure returns here and pub.key is
  // left as it was.
  if (auto st = detail::replace_file(options.private_path, pair.private_pem.str(), true); !st) return st;
  return detail::replace_file(options.pub_path, pub, false);
}

}  // namespace tutelle
