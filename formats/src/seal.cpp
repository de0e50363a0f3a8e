#include "formats/seal.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/paths.h"
#include "common/reasons.h"

namespace formats {
namespace {

// Adds the bytes from the file's position to its end.
pmsi::Status add_to_end(std::FILE* fp, std::string_view path, FileSum& s) {
  // Small enough to stay in cache for both loops of the sum.
  std::vector<std::uint8_t> buf(1 << 16);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0) {
    s.sum.update({buf.data(), n});
    s.size += n;
  }
  if (std::ferror(fp))
    return pmsi::Error{"Impossible de lire " + std::string(path) + " : " + pmsi::errno_reason(errno)};
  return {};
}

bool has_size(std::string_view path, std::uint64_t size) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(pmsi::resolve(path), ec);
  return !ec && n == size;
}

}  // namespace

pmsi::Result<FileSum> sum_rha(std::string_view rha_path) {
  auto f = pmsi::open_file(rha_path, "rb");
  if (!f) return pmsi::Error{f.error()};
  FileSum s;
  if (auto st = add_to_end(f->get(), rha_path, s); !st) return pmsi::Error{st.error()};
  return s;
}

pmsi::Status seal_rha(std::string_view rha_path, const SealKey& key, const FileSum* ahead) {
  // "r+b" never creates the file.
  auto f = pmsi::open_file(rha_path, "r+b");
  if (!f) return pmsi::Error{f.error()};
  std::FILE* fp = f->get();
  // The sum runs over the file as it will stand once the key is appended: the
  // present bytes, then the key.
  FileSum s;
  if (ahead && has_size(rha_path, ahead->size)) {
    s = *ahead;
  } else if (auto st = add_to_end(fp, rha_path, s); !st) {
    return st;
  }
  std::string_view key_text(key.data(), key.size());
  s.sum.update(key_text);
  pmsi::Sum4 sum = s.sum.result();
  char seal[kSealLength] = {key[0],
                            key[1],
                            key[2],
                            key[3],
                            static_cast<char>(sum[0]),
                            static_cast<char>(sum[1]),
                            static_cast<char>(sum[2]),
                            static_cast<char>(sum[3])};
  bool written = std::fseek(fp, 0, SEEK_END) == 0 && std::fwrite(seal, 1, sizeof seal, fp) == sizeof seal;
  written = std::fclose(f->release()) == 0 && written;
  if (written) return {};
  // A seal cut short would make the file neither sealed nor as it was: the
  // bytes that did reach it are taken off again.
  const int why = errno;
  std::error_code ec;
  std::filesystem::resize_file(pmsi::resolve(rha_path), s.size, ec);
  return pmsi::Error{
      "Impossible d'écrire dans " + std::string(rha_path) + " : " + pmsi::errno_reason(why) +
      (ec ? " ; la partie écrite n'a pu être retirée : " + pmsi::system_reason(ec.value()) : std::string())};
}

pmsi::Result<std::optional<Seal>> read_seal(std::string_view path) {
  auto f = pmsi::open_file(path, "rb");
  if (!f) return pmsi::Error{f.error()};
  unsigned char bytes[kSealLength];
  constexpr long kFromEnd = -static_cast<long>(kSealLength);
  if (std::fseek(f->get(), kFromEnd, SEEK_END) != 0 ||
      std::fread(bytes, 1, sizeof bytes, f->get()) != sizeof bytes)
    return std::optional<Seal>{};
  Seal seal;
  for (std::size_t i = 0; i < seal.key.size(); ++i) seal.key[i] = static_cast<char>(bytes[i]);
  for (std::size_t i = 0; i < seal.sum.size(); ++i) seal.sum[i] = bytes[seal.key.size() + i];
  return std::optional<Seal>{seal};
}

pmsi::Result<SealKey> seal_key(std::string_view ano_path) {
  auto crc = crclavix::file_crc16(ano_path);
  if (!crc) return pmsi::Error{crc.error()};
  return crclavix::key_text(*crc);
}

}  // namespace formats
