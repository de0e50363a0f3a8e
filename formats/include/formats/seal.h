#pragma once
// The seal of an RHA file: 8 bytes that etape2 appends to N.rha, the 4 key
// characters of the chaining file N.ano then the table_sum of the whole file
// including those 4 characters. The export checks the key before it sends
// N.rha; the authority checks it again when it opens the export. Neither
// reads the sum: what the hospitals send has always been checked so.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "common/table_sum.h"
#include "crclavix/crc16.h"

namespace formats {

inline constexpr std::size_t kSealLength = 8;

// The key part of a seal: the checksum library's key of N.ano, 4 characters.
using SealKey = crclavix::Key;

// A seal as read back from the end of a file.
struct Seal {
  SealKey key;
  pmsi::Sum4 sum;
};

// The table_sum of the bytes a file holds, and how many they are.
struct FileSum {
  pmsi::TableSum sum;
  std::uint64_t size = 0;
};

// The sum of an RHA file as it stands, made ahead of its seal: etape2 makes it
// while its merge runs, since the file is as long as the merge's inputs.
pmsi::Result<FileSum> sum_rha(std::string_view rha_path);

// Appends the 4 key characters, then the 4 bytes of the table_sum of the
// whole file including those 4 characters. The file must exist: a missing
// file is an error and nothing is created. A sum made ahead is taken up when
// the file still has the size it covered; otherwise the file is read again. A
// write that fails leaves the file as it was.
pmsi::Status seal_rha(std::string_view rha_path, const SealKey& key, const FileSum* ahead = nullptr);

// The last kSealLength bytes of a file as a seal. An error when the file
// cannot be opened; nothing when it is shorter than a seal or its end cannot
// be read (a file without a seal).
pmsi::Result<std::optional<Seal>> read_seal(std::string_view path);

// The key that seals an RHA file chained with the chaining file at ano_path:
// the checksum library's key of the whole file.
pmsi::Result<SealKey> seal_key(std::string_view ano_path);

// True when the seal is there and holds the key.
inline bool seal_holds(const std::optional<Seal>& seal, const SealKey& key) {
  return seal && seal->key == key;
}

}  // namespace formats
