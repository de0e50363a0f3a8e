// Opening an export: everything lands in a temporary folder beside DOSSIER,
// readable by its owner only, which is renamed into place only when every
// check has passed.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/paths.h"
#include "ebcrypt/cipher.h"
#include "formats/export_package.h"
#include "formats/seal.h"
#include "private_files.h"
#include "tutelle/texts.h"
#include "tutelle/tutelle.h"
#include "zipper/zip_set.h"

namespace fs = std::filesystem;

namespace tutelle {
namespace {

using formats::kEncryptedArchive;
using formats::kKeyFile;
// "%08d" + base64 of an RSA block (16,384-bit keys at most) + CR LF, with room.
constexpr std::uint64_t kMaxKeyFile = 64 * 1024;

bool same_name(std::string a, std::string b) {
  auto low = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  return low(std::move(a)) == low(std::move(b));
}

bool ends_with(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() && same_name(name.substr(name.size() - suffix.size()), suffix);
}

// A plain file name: nothing that could climb out of the output folder.
bool plain_name(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\:") == std::string::npos &&
         n.find('\0') == std::string::npos;
}

// A private key in PEM is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxPrivateKeyFile = 1024 * 1024;
// Below this size an entry is written whatever its ratio: a few hundred
// bytes of one repeated character pack past 1000:1 and harm nobody.
constexpr std::uint64_t kRatioFloor = 1024 * 1024;
constexpr std::uint64_t kMaxRatio = 1000;

std::string in_bytes(std::uint64_t n) { return std::to_string(n) + texts::kBytes; }

// What an opening is about to write, checked against the announced sizes
// before the first byte of it: a few megabytes sent can announce gigabytes.
struct WriteBudget {
  const OpenOptions& options;
  std::string folder;         // where the work folder and DOSSIER live
  std::uint64_t planned = 0;  // announced by the steps already allowed

  pmsi::Status allow(const std::vector<const zipper::ZipEntry*>& entries, std::uint64_t extra) {
    std::uint64_t step = extra;
    for (const auto* e : entries) {
      if (e->size > kRatioFloor && e->size > kMaxRatio * std::max<std::uint64_t>(e->packed, 1))
        return pmsi::Error{texts::kArchiveRefused + e->name + texts::kAnnounces + in_bytes(e->size) +
                           texts::kFor + in_bytes(e->packed) + texts::kCompressedRatio +
                           std::to_string(kMaxRatio) + ")"};
      step += e->size;
    }
    if (planned + step > options.max_total)
      return pmsi::Error{texts::kOpeningWouldWrite + in_bytes(planned + step) + texts::kBeyondLimit +
                         in_bytes(options.max_total)};
    const auto free = options.free_space ? options.free_space(folder) : detail::free_space(folder);
    if (free && step > *free)
      return pmsi::Error{texts::kNoFreeSpace + folder + " : " + in_bytes(step) + texts::kNeeded +
                         in_bytes(*free) + texts::kAvailable};
    planned += step;
    return {};
  }
};

const zipper::ZipEntry* find_entry(const zipper::ZipSet& set, const char* name) {
  for (const auto& e : set.entries())
    if (same_name(e.name, name)) return &e;
  return nullptr;
}

// An entry of the set, written to a new file readable by its owner only:
// what an export carries is health data, and the key that protects it.
class PrivateFile : public zipper::EntryOutput {
 public:
  explicit PrivateFile(std::string path) : path_(std::move(path)) {}
  pmsi::Status open() override {
    auto fd = detail::create_new_file(path_, true);
    if (!fd) return pmsi::Error{texts::kCannotWrite + path_};
    fd_ = std::move(fd.value());
    return {};
  }
  bool write(const void* data, std::size_t n) override { return detail::write_all(fd_.get(), data, n); }
  bool close() override { return fd_.reset(); }
  void discard() override { (void)pmsi::remove_file(path_); }

 private:
  std::string path_;
  detail::Fd fd_;
};

pmsi::Status extract(zipper::ZipSet& set, const zipper::ZipEntry& e, const std::string& dest) {
  PrivateFile out(dest);
  return set.extract(e, out);
}

pmsi::Result<std::string> archive_path(const std::string& given) {
  std::string p = pmsi::resolve(given);
  if (pmsi::is_directory(p)) p = pmsi::resolve(pmsi::join(p, formats::kSentArchive));
  if (!pmsi::exists(p)) return pmsi::Error{texts::kArchiveNotFound + p};
  return p;
}

}  // namespace

pmsi::Result<OpenReport> open_export(const OpenOptions& options) {
  using pmsi::Error;
  std::error_code ec;
  const fs::path output(options.output);
  if (options.output.empty()) return Error{texts::kNoOutputFolder};
  fs::path target = fs::absolute(output, ec).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();  // "DOSSIER/"
  // An opening cut short (killed, power lost) leaves decrypted files behind.
  detail::remove_left_over_work_folders(target.string());
  if (fs::exists(output, ec) && (!fs::is_directory(output, ec) || !fs::is_empty(output, ec)))
    return Error{texts::kOutputFolderBefore + options.output + texts::kOutputFolderNotEmpty};

  auto private_key = detail::read_secret_file(options.private_path, kMaxPrivateKeyFile);
  if (!private_key) return Error{texts::kPrivateKeyUnreadable + options.private_path};

  auto path = archive_path(options.archive);
  if (!path) return Error{path.error()};
  auto outer = zipper::ZipSet::open(path.value());
  if (!outer) return Error{outer.error()};
  const auto* sealed_entry = find_entry(outer.value(), kEncryptedArchive);
  const auto* key_entry = find_entry(outer.value(), kKeyFile);
  if (!sealed_entry || !key_entry)
    return Error{texts::kArchiveLacks + std::string(kEncryptedArchive) + texts::kAnd + kKeyFile};
  // A key file holds one line of a few hundred bytes; it is read whole.
  if (key_entry->size > kMaxKeyFile) return Error{texts::kKeyFileUnreadable + std::string(kKeyFile)};
  // Both entries, then the decrypted archive, no larger than its sealed form.
  WriteBudget budget{options, target.parent_path().string()};
  if (auto st = budget.allow({key_entry, sealed_entry}, sealed_entry->size); !st) return Error{st.error()};

  fs::create_directories(target.parent_path(), ec);
  auto temp = detail::WorkFolder::create(target.string());
  if (!temp) return Error{temp.error()};
  const fs::path work = fs::path(temp->path()) / ".travail";
  if (::mkdir(work.c_str(), 0700) != 0) return Error{texts::kCannotCreate + work.string()};

  const std::string key_file = (work / kKeyFile).string(), sealed = (work / kEncryptedArchive).string();
  if (auto st = extract(outer.value(), *key_entry, key_file); !st) return Error{st.error()};
  if (auto st = extract(outer.value(), *sealed_entry, sealed); !st) return Error{st.error()};

  // aleat.sym.cle.crypt: "%08d" + base64 + CR LF.
  auto key_line = detail::read_secret_file(key_file, kMaxKeyFile);
  if (!key_line) return Error{texts::kKeyFileUnreadable + std::string(kKeyFile)};
  const std::string& line = key_line->str();
  const std::string text = formats::read_length_prefix(line);
  if (text.empty() || line != formats::key_file_line(text))
    return Error{texts::kKeyFileUnreadable + std::string(kKeyFile)};
  ebcrypt::SecretText random_key;
  if (int rc = ebcrypt::decrypt_with_private_key(private_key->str(), text, random_key)) {
    if (rc == EBC_ERR_KEY_INVALID) return Error{texts::kPrivateKeyUnusable + options.private_path};
    return Error{texts::kPrivateKeyNotForThis + std::string(ebcrypt::error_message(rc)) + texts::kCloseParen};
  }
  private_key->wipe();
  // The decryption writes into the file as it is: created owner-only first.
  const std::string inner_path = (work / formats::kFirstArchive).string();
  if (auto created = detail::create_new_file(inner_path, true); !created) return Error{created.error()};
  if (int rc = ebcrypt::decrypt_file(random_key.str(), "", sealed, inner_path))
    return Error{texts::kDecryptionOf + std::string(kEncryptedArchive) + texts::kImpossibleBecause +
                 ebcrypt::error_message(rc) + texts::kCloseParen};
  random_key.wipe();

  auto inner = zipper::ZipSet::open(inner_path);
  if (!inner) return Error{texts::kDecryptedArchive + inner.error()};
  const auto& entries = inner->entries();
  if (entries.size() != 4 || !ends_with(entries[1].name, ".sha") || !ends_with(entries[2].name, ".ano") ||
      !ends_with(entries[3].name, ".ctrls"))
    return Error{texts::kNotTheFourFiles};
  if (auto st = budget.allow({&entries[0], &entries[1], &entries[2], &entries[3]}, 0); !st)
    return Error{st.error()};
  OpenReport report;
  for (const auto& e : entries) {
    if (!plain_name(e.name)) return Error{texts::kNameRefused + e.name};
    for (const auto& f : report.files)
      if (same_name(f.name, e.name)) return Error{texts::kNameRepeated + e.name};
    if (auto st = extract(inner.value(), e, (fs::path(temp->path()) / e.name).string()); !st)
      return Error{st.error()};
    report.files.push_back({e.name, e.size});
  }

  auto seal = formats::read_seal((fs::path(temp->path()) / entries[0].name).string());
  auto ano = formats::seal_key((fs::path(temp->path()) / entries[2].name).string());
  if (!ano) return Error{ano.error()};
  const std::string wanted(ano->data(), ano->size());
  const std::optional<formats::Seal> found = seal ? *seal : std::nullopt;
  report.seal = found ? std::string(found->key.data(), found->key.size()) : std::string();
  if (!formats::seal_holds(found, *ano))
    return Error{texts::kSealOfRha + entries[0].name + texts::kOpenParen + report.seal +
                 texts::kSealNotMatching + entries[2].name + texts::kOpenParen + wanted + texts::kCloseParen};

  fs::remove_all(work, ec);
  if (fs::exists(target, ec)) fs::remove(target, ec);
  if (auto st = temp->rename_to(target.string()); !st)
    return Error{texts::kCannotCreate + options.output + " : " + st.error()};
  return report;
}

}  // namespace tutelle
