// The authority's tool opening what an export sent, on hostile bytes. The
// first byte of an input chooses what the rest is:
//   0  the archive sent, arhssr.zip
//   1  a split set: segments separated by "\n--8<--\n" lines, written as
//      arhssr.z01 (, arhssr.z02) and arhssr.zip
//   2  the archive inside the encryption: the target encrypts it with a fixed
//      random key, seals that key with the test public key and packs both
//      as the export does, so that the hostile bytes reach the inner reading
// The private key is the test key pair's under fuzz/keys/.
//
// Checked on every input: a refused export leaves neither the output folder
// nor any temporary beside it; an accepted one leaves the output folder with
// exactly the four files reported, and nothing else, all readable by their
// owner only. What an opening may write is capped low (kMaxWritten), so that
// the checks of announced sizes are reached by small inputs.
//
// PMSI_FUZZ_SEEDS=FOLDER fuzz_tutelle_open writes seed inputs (real exports
// made with the zip and encryption components) into FOLDER and exits;
// PMSI_FUZZ_VERBOSE=1 prints the outcome of every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "crclavix/crc16.h"
#include "ebcrypt/cipher.h"
#include "formats/export_package.h"
#include "support.h"
#include "tutelle/tutelle.h"
#include "zipper/zipper.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrivateKey[] = PMSI_SOURCE_DIR "/fuzz/keys/test_private.pem";
constexpr char kRandomKey[] = "5820193746501928374650192837465019283746";
constexpr std::string_view kSeparator = "\n--8<--\n";
// Deflated entries may grow a thousandfold: keep the inputs small.
constexpr std::size_t kMaxSent = 16 * 1024, kMaxInner = 4 * 1024;
constexpr std::uint64_t kMaxWritten = 256 * 1024;

const std::string& public_pem() {
  static const std::string pem = fuzz::read_file(PMSI_SOURCE_DIR "/fuzz/keys/test_public.pem");
  return pem;
}

// aleat.sym.cle.crypt for kRandomKey, sealed once per process.
const std::string& key_file_line() {
  static const std::string line = [] {
    ebcrypt::PublicKeyCipher cipher;
    std::string base64;
    if (cipher.load(ebcrypt::kModePemPublicKey, public_pem()) != EBC_OK ||
        cipher.encrypt(kRandomKey, base64) != EBC_OK)
      std::abort();
    return formats::with_length_prefix(base64) + "\r\n";
  }();
  return line;
}

fs::path work() { return fuzz::scratch() / "w"; }
fs::path sent() { return fuzz::scratch() / "envoi"; }
fs::path output() { return fuzz::scratch() / "sortie"; }

// The export's second half: encrypts the inner archive and packs it with the
// key file into envoi/arhssr.zip. False when the zip component refuses.
bool pack_sent(const std::string& inner, const zipper::Medium* medium = nullptr,
               const zipper::NewDiskHandler& new_disk = {}) {
  fs::create_directories(work());
  fs::create_directories(sent());
  const fs::path plain = work() / "arhssr.zip", sealed = work() / "arhssr.zip.crypt",
                 key = work() / "aleat.sym.cle.crypt";
  fuzz::write_file(plain, inner);
  fuzz::write_file(key, key_file_line());
  if (ebcrypt::encrypt_file(ebcrypt::kAlgorithmAesGcm, ebcrypt::kDerivationHkdf, kRandomKey, "",
                            plain.string(), sealed.string()) != EBC_OK)
    std::abort();
  zipper::Zipper z;
  z.set_compression_level(0);
  z.set_spanning_mode(zipper::kSpanningMode);
  z.set_files_to_process(sealed.string() + "\r" + key.string());
  z.set_zip_filename((sent() / "arhssr.zip").string());
  if (medium) {
    z.set_removable_medium(true);
    z.set_medium(*medium);
    z.set_new_disk_handler(new_disk);
  }
  return z.add() == zipper::kSuccess;
}

void write_split_set(std::string_view bytes) {
  fs::create_directories(sent());
  std::vector<std::string_view> segments;
  while (segments.size() < 2) {
    auto at = bytes.find(kSeparator);
    if (at == std::string_view::npos) break;
    segments.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + kSeparator.size());
  }
  for (std::size_t i = 0; i < segments.size(); ++i)
    fuzz::write_file(sent() / ("arhssr.z0" + std::to_string(i + 1)), segments[i]);
  fuzz::write_file(sent() / "arhssr.zip", bytes);
}

void check(const pmsi::Result<tutelle::OpenReport>& report) {
  static const bool verbose = std::getenv("PMSI_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "open_export: %s\n", report ? "ok" : report.error().c_str());
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fuzz::scratch())) {
    auto name = e.path().filename().string();
    if (name != "w" && name != "envoi" && name != "sortie") __builtin_trap();  // a temporary left behind
  }
  if (!report) {
    if (fs::exists(output(), ec)) __builtin_trap();
    return;
  }
  std::set<std::string> found, reported;
  // Decrypted data stays its owner's only.
  if (fs::status(output()).permissions() != fs::perms::owner_all) __builtin_trap();
  for (const auto& e : fs::directory_iterator(output())) {
    found.insert(e.path().filename().string());
    if (e.symlink_status().permissions() != (fs::perms::owner_read | fs::perms::owner_write))
      __builtin_trap();
  }
  for (const auto& f : report->files) {
    reported.insert(f.name);
    if (fs::file_size(output() / f.name, ec) != f.size) __builtin_trap();
  }
  if (found != reported || reported.size() != 4) __builtin_trap();
}

// Seeds -----------------------------------------------------------------------

struct RunFiles {
  std::string base = "RHA2003";
  std::string rha, sha, ano, ctrls;
};

RunFiles run_files(std::size_t rha_size) {
  RunFiles f;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < rha_size; ++i) {
    x = x * 1103515245 + 12345;
    f.rha += static_cast<char>('0' + (x >> 16) % 43);
  }
  f.sha = "SRHA 0000001 01 2003\r\nSRHA 0000002 02 2003\r\n";
  f.ano = "0000ANONYME0000001\r\n0000ANONYME0000002\r\n";
  f.ctrls = "controles\r\n";
  auto k = crclavix::key_text(crclavix::crc16(f.ano));
  f.rha += std::string(k.data(), k.size()) + "SUM4";
  return f;
}

// The first archive as the export makes it (level 6 unless told otherwise).
std::string inner_archive(const RunFiles& f, int level = 6) {
  const fs::path dir = fuzz::scratch() / "seed";
  fs::create_directories(dir);
  std::string list;
  for (auto [ext, bytes] :
       {std::pair{".rha", &f.rha}, {".sha", &f.sha}, {".ano", &f.ano}, {".ctrls", &f.ctrls}}) {
    fuzz::write_file(dir / (f.base + ext), *bytes);
    list += (dir / (f.base + ext)).string() + "\r";
  }
  zipper::Zipper z;
  z.set_compression_level(level);
  z.set_spanning_mode(zipper::kSpanningMode);
  z.set_files_to_process(list);
  z.set_zip_filename((dir / "arhssr.zip").string());
  if (z.add() != zipper::kSuccess) std::abort();
  std::string bytes = fuzz::read_file(dir / "arhssr.zip");
  fs::remove_all(dir);
  return bytes;
}

std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  return bytes;
}

std::string sent_single(const std::string& inner) {
  if (!pack_sent(inner)) std::abort();
  std::string bytes = fuzz::read_file(sent() / "arhssr.zip");
  fuzz::clear_scratch();
  return bytes;
}

// A set written disk after disk on a small medium; every full disk is set
// aside as the segment of its number, which is what a split set is.
std::string sent_split(const std::string& inner, std::uint64_t disk_size) {
  zipper::Medium medium = zipper::default_medium();
  medium.free_space = [disk_size](const std::string&) { return disk_size; };
  int disks = 0;
  auto new_disk = [&disks](int number) {
    disks = number - 1;
    fs::rename(sent() / "arhssr.zip", sent() / ("arhssr.z0" + std::to_string(number - 1)));
    return true;
  };
  if (!pack_sent(inner, &medium, new_disk) || disks == 0 || disks > 2) std::abort();
  std::string bytes;
  for (int i = 1; i <= disks; ++i)
    bytes += fuzz::read_file(sent() / ("arhssr.z0" + std::to_string(i))) + std::string(kSeparator);
  bytes += fuzz::read_file(sent() / "arhssr.zip");
  fuzz::clear_scratch();
  return bytes;
}

void write_seeds(const fs::path& dir) {
  auto seed = [&dir](const std::string& name, char mode, const std::string& payload) {
    fuzz::write_seed(dir, name, mode, payload);
  };
  const RunFiles small = run_files(300), large = run_files(1500);
  const std::string inner = inner_archive(small);
  const std::string sent = sent_single(inner);
  seed("sent-ok", 0, sent);
  seed("sent-stored-inner-ok", 0, sent_single(inner_archive(small, 0)));
  seed("sent-truncated", 0, sent.substr(0, sent.size() - 30));
  seed("sent-key-renamed", 0, replaced(sent, "aleat.sym.cle.crypt", "aleat.sym.cle.crypX"));
  std::string altered = sent;
  altered[200] ^= 0x10;  // inside the encrypted archive: CRC, then tag
  seed("sent-altered", 0, altered);

  seed("split2-ok", 1, sent_split(inner, 1024));
  seed("split3-ok", 1, sent_split(inner_archive(large, 0), 1024));
  std::string split = sent_split(inner, 1024);
  seed("split-missing-first", 1, split.substr(split.find(kSeparator) + kSeparator.size()));

  seed("inner-ok", 2, inner);
  seed("inner-stored-ok", 2, inner_archive(small, 0));
  RunFiles wrong_seal = small;
  wrong_seal.rha[wrong_seal.rha.size() - 8] ^= 1;
  seed("inner-wrong-seal", 2, inner_archive(wrong_seal));
  seed("inner-parent-name", 2, replaced(inner, "RHA2003.sha", "../2003.sha"));
  seed("inner-repeated-name", 2, replaced(inner, "RHA2003.rha", "RHA2003.ANO"));
  seed("inner-wrong-kind", 2, replaced(inner, "RHA2003.ano", "RHA2003.txt"));
  std::string bad_crc = inner_archive(small, 0);
  bad_crc[60] ^= 1;  // in the RHA data
  seed("inner-bad-crc", 2, bad_crc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (public_pem().empty() || fuzz::read_file(kPrivateKey).empty()) std::abort();
  (void)key_file_line();
  fuzz::write_seeds_if_asked(write_seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  tutelle::OpenOptions options;
  options.private_path = kPrivateKey;
  options.archive = sent().string();
  options.output = output().string();
  // Low enough that small inputs reach the limit, high enough for the seeds.
  options.max_total = kMaxWritten;
  switch (data[0] % 3) {
    case 0:
      if (payload.size() > kMaxSent) return 0;
      fs::create_directories(sent());
      fuzz::write_file(sent() / "arhssr.zip", payload);
      break;
    case 1:
      if (payload.size() > kMaxSent) return 0;
      write_split_set(payload);
      options.archive = (sent() / "arhssr.zip").string();
      break;
    case 2:
      if (payload.size() > kMaxInner) return 0;
      if (!pack_sent(std::string(payload))) return 0;
      break;
  }
  check(tutelle::open_export(options));
  fuzz::clear_scratch();
  return 0;
}
