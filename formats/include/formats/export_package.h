#pragma once
// The export package as it travels from a hospital to the supervisory
// authority, written by the front end's export and read by the authority's
// tool:
//
//   working directory   arhssr.zip           the four result files, stored
//                       arhssr.zip.crypt     arhssr.zip encrypted with a random key
//                       aleat.sym.cle.crypt  one line: length prefix + the random
//                                            key encrypted with pub.key's key, CR LF
//   program directory   pub.key              length prefix + the public key text,
//                                            then the 4-character check value of
//                                            all the bytes before it
//   destination         arhssr.zip           arhssr.zip.crypt and aleat.sym.cle.crypt
//
// The length prefix is "%08d" of the text's length, then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

inline constexpr char kFirstArchive[] = "arhssr.zip";
inline constexpr char kEncryptedArchive[] = "arhssr.zip.crypt";
inline constexpr char kKeyFile[] = "aleat.sym.cle.crypt";
inline constexpr char kPublicKeyFile[] = "pub.key";
inline constexpr char kSentArchive[] = "arhssr.zip";

inline constexpr std::size_t kLengthPrefixWidth = 8;
inline constexpr std::size_t kCheckValueLength = 4;
// The longest pub.key whose covered part still fits the checksum call's
// signed 16-bit count: 32,767 bytes + 4 of check value.
inline constexpr std::uint64_t kMaxPublicKeyFile = 32771;

// "%08d" of the text's length, then the text.
std::string with_length_prefix(std::string_view text);
// The text after an 8-digit length prefix, as long as the prefix says (or
// what there is); empty when the first 8 characters are not all digits.
std::string read_length_prefix(std::string_view text);

// The line of aleat.sym.cle.crypt for an encrypted key text.
std::string key_file_line(std::string_view encrypted_key);

// pub.key as delivered for a public key text.
std::string public_key_file(std::string_view key_text);
// True when pub.key's bytes are more than 4 and at most kMaxPublicKeyFile,
// the last 4 being the check value of all the bytes before them.
bool public_key_file_intact(std::string_view bytes);
// The key text that pub.key's bytes carry (not checked).
std::string public_key_text(std::string_view bytes);

}  // namespace formats
