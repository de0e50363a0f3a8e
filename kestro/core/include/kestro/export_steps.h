#pragma once
// The procedures of the export and of its encryption step, one by one, for
// the export itself and for the tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestro/texts.h"
#include "kestro/ui.h"

namespace kestro {

// The RHA file's seal checked against its anonymous file: 0 they match,
// 1 a file cannot be read, 2 they differ (an RHA file shorter than a seal
// differs). The boxes of 1 and 2 are shown here.
int check_seal(Ui& ui, const std::string& ano_path, const std::string& rha_path);

// Presence of the archive sent: 0 there, 1 absent (or no name), 2 the
// destination cannot be listed (the box is shown here).
int sent_archive_state(Ui& ui, const std::string& path);

// The destination as the export needs it before anything is packed: a
// folder that exists, that can be written to, and that is not the working
// directory (compared by identity: links, "..", case). False after its box.
bool check_destination(Ui& ui, const std::string& destination, const std::string& working_dir);

// True when both paths name the same existing folder or file.
bool same_file(const std::string& a, const std::string& b);

// A file of the set sent, as the zip component wrote it.
struct SentFile {
  std::string path;
  std::uint64_t size = 0;
};

// True when every file of the set sent is in the destination at the size
// written (and there is at least one). Otherwise its box names the first
// file missing or cut short (sent when the set is empty).
bool sent_set_complete(Ui& ui, const std::string& sent, const std::vector<SentFile>& files);

// The box for a zip result code, or nothing for codes 0 and below and for
// 10, 30 and 140. multidisk: the zip component's MultidiskMode.
std::optional<pmsi::Message> zip_message(int code, const std::string& op, bool multidisk);

// pub.key at path read and checked: its check value right, its size within
// the package's limit.
bool public_key_file_sound(const std::string& path);

// A fresh random key: 40 digits "0" to "8", from the operating system's
// cryptographic generator (rejection sampling, no bias). Empty when the
// generator fails.
std::string random_key();

// Overwrites a secret's bytes in a way the compiler keeps.
void wipe_secret(std::string& secret);

// The RHA file's base name as the file dialog sets it: the name without its
// folders, cut before its first ".".
std::string rha_base_name(const std::string& rha_file);

}  // namespace kestro

namespace kestro {

class Frontend;
struct ExportState;

// Where the authority's public key is read: pub.key in the program
// directory, or the fixed path a build sets with PMSI_PUBLIC_KEY_FILE (the
// Debian package: /etc/pmsi-ssr/pub.key, its program directory under /opt
// being the package's alone).
std::string public_key_path(const std::string& program_dir);

// The public key (public_key_path): present, and its check value right.
// False after its "Erreur Grave" box.
bool check_public_key_file(Frontend& f);

// The encryption step: a fresh key, the first archive encrypted with it into
// the encrypted archive, the key encrypted with pub.key's public key into
// state.key_file. False after its error box.
bool encrypt(Frontend& f, ExportState& state, const std::string& archive, const std::string& encrypted);

}  // namespace kestro
