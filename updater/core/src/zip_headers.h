#pragma once
// The two copies of every entry's description in a zip archive, compared.
// A zip reader takes an entry's name, sizes, method and CRC from the central
// directory and only skips over the local header in front of the data; an
// archive damaged in one copy is then extracted under a name or with sizes
// that its maker never wrote. The update accepts an archive only when both
// copies agree, read here independently of the zip library, which the caller
// then holds to the same list of entries.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pmsi::updater::detail {

struct CentralEntry {
  std::string name;  // the stored bytes
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0, size = 0;
  std::uint64_t local_offset = 0;
};

struct HeaderFault {
  std::string name;    // the entry's stored name, empty for the archive as a whole
  std::string reason;  // French
};

struct Headers {
  std::vector<CentralEntry> entries;  // in central directory order
  std::optional<HeaderFault> fault;
};

// Reads n bytes at offset into out; false when the archive holds fewer.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t n, std::string& out)>;

// The central directory (zip64 included), found from the end of the archive
// (the end record closes it exactly, after its comment), and every entry's
// local header read at its offset and compared with it: name, method, CRC
// and both sizes. With flag bit 3 the local CRC and sizes may be zero: the
// data descriptor that follows the data must then hold the central values
// (with or without its signature, sizes of 4 or 8 bytes). The data of every
// entry lies before the central directory. The first fault found is given.
Headers read_headers(const ReadAt& read, std::uint64_t archive_size);
Headers read_headers(const std::string& archive_path);

}  // namespace pmsi::updater::detail
