/*
 * Lays out the export's key files as text behind an eight-digit zero-padded decimal length.
 * pub.key also ends with a check value: the CRC-16 of every byte before it, written as key text.
 * public_key_file builds that layout. public_key_file_intact checks its size bounds and its check
 * value, and public_key_text drops the check value and reads back the prefixed text.
 */
#include "formats/export_package.h"

#include <algorithm>
#include <cstdio>

#include "crclavix/crc16.h"

namespace formats {
namespace {

std::string check_value(std::string_view covered) {
  const crclavix::Key key = crclavix::key_text(crclavix::crc16(covered));
  return std::string(key.data(), key.size());
}

}  // namespace

std::string with_length_prefix(std::string_view text) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%08zu", text.size());
  return prefix + std::string(text);
}

std::string read_length_prefix(std::string_view text) {
  if (text.size() < kLengthPrefixWidth) return {};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kLengthPrefixWidth; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return {};
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  // substr clamps the count, so a prefix larger than what follows yields only the bytes present.
  return std::string(text.substr(kLengthPrefixWidth, n));
}

std::string key_file_line(std::string_view encrypted_key) {
  return with_length_prefix(encrypted_key) + "\r\n";
}

std::string public_key_file(std::string_view key_text) {
  std::string body = with_length_prefix(key_text);
  return body + check_value(body);
}

bool public_key_file_intact(std::string_view bytes) {
  if (bytes.size() <= kCheckValueLength || bytes.size() > kMaxPublicKeyFile) return false;
  const std::string_view covered = bytes.substr(0, bytes.size() - kCheckValueLength);
  return bytes.substr(covered.size()) == check_value(covered);
}

std::string public_key_text(std::string_view bytes) {
  return read_length_prefix(bytes.substr(0, bytes.size() - std::min(bytes.size(), kCheckValueLength)));
}

}  // namespace formats
