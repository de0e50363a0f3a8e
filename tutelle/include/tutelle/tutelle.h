#pragma once
// tutelle: the authority's receiving tool. Makes the key pair whose public
// half is delivered as pub.key, and opens what an export sends: joins the
// segments, checks the zip CRCs, decrypts the random key with the private key
// and the archive with the random key, and checks the RHA file's seal.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tutelle {

// The key text of a pub.key, checked as the export checks it (size, check
// value) and refused when it holds a private key.
pmsi::Result<std::string> read_pub_key_file(const std::string& bytes);

struct KeysOptions {
  std::string private_path;
  std::string pub_path;
  int bits = 3072;
  bool force = false;
};
pmsi::Status make_keys(const KeysOptions& options);

struct OpenOptions {
  std::string private_path;
  std::string archive;  // arhssr.zip, or the folder holding it
  std::string output;   // DOSSIER: absent or empty
  // Everything an opening writes (both entries sent, the decrypted archive,
  // the four files), as the archives announce it, is checked against this
  // limit and the free space before the first byte is written; an entry of
  // more than 1 MiB that announces over 1000 times its compressed size is
  // refused too. DOSSIER and its files are readable by their owner only.
  std::uint64_t max_total = std::uint64_t{8} << 30;
  // Bytes free for this user in a folder; nothing when unknown. Empty: the
  // file system's figure.
  std::function<std::optional<std::uint64_t>(const std::string& folder)> free_space;
};
struct OpenedFile {
  std::string name;
  std::uint64_t size = 0;
};
struct OpenReport {
  std::vector<OpenedFile> files;  // RHA, .sha, .ano, .ctrls
  std::string seal;               // the key of the RHA file's seal, as found
};
pmsi::Result<OpenReport> open_export(const OpenOptions& options);

// The command line without the program name: "cles ..." or "ouvrir ...".
// Exit code 0 success, 1 failure, 2 usage error.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tutelle
