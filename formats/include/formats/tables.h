#pragma once
// The binary nomenclature table files that the table compiler (tools/tabc)
// writes and the grouper reads: the decision tree (arbressr.tab), the
// diagnoses (diag10sr.tab), the CDAM acts (actecssr.tab), the CCAM acts
// (ccamcssr.tab) and the geographic codes (codegeog.tab).
#include <cstddef>
#include <optional>
#include <string_view>

namespace formats {

// ---------------------------------------------------------------------------
// Binary layout. Every number is unsigned big-endian.
namespace table_layout {

inline constexpr const char* kTreeFile = "arbressr.tab";
inline constexpr const char* kDiagnosisFile = "diag10sr.tab";
inline constexpr const char* kCdamFile = "actecssr.tab";
inline constexpr const char* kCcamFile = "ccamcssr.tab";
inline constexpr const char* kGeographyFile = "codegeog.tab";

// File header of the four nomenclature files.
inline constexpr std::size_t kFileHeaderSize = 32;
inline constexpr std::size_t kVersionOffset = 8;  // classif_version, 2 characters
inline constexpr std::size_t kVersionWidth = 2;
inline constexpr std::size_t kHeaderValueOffset = 28;  // 32-bit value, not checked

// Section headers follow the file header, 32 bytes each.
inline constexpr std::size_t kSectionHeaderSize = 32;
inline constexpr std::size_t kRecordSizeOffset = 20;     // 8-bit
inline constexpr std::size_t kSectionLengthOffset = 21;  // 32-bit
inline constexpr std::size_t kSectionStartOffset = 25;   // 32-bit, absolute

// Integrity trailer (tree, diagnosis and CDAM files): table_sum of every byte
// before it.
inline constexpr std::size_t kTrailerSize = 4;

// Tree: records of 6 to 12 bytes; bytes 0-5 are the node.
inline constexpr std::size_t kTreeNodeSize = 6;
inline constexpr std::size_t kTreeRecordMin = 6;
inline constexpr std::size_t kTreeRecordMax = 12;
inline constexpr std::size_t kNodeTestType = 0;
inline constexpr std::size_t kNodeP1 = 1;
inline constexpr std::size_t kNodeP2 = 2;
inline constexpr std::size_t kNodeHighestBranch = 3;
inline constexpr std::size_t kNodeChildIndex = 4;  // 16-bit

// Diagnoses: section 1 = 2600 cumulative 16-bit counts, then 4-byte key
// entries (suffix key, record number) at +5200; section 2 = records of
// 2 to 13 bytes (positions byte, category, group pairs).
inline constexpr int kCategoryCount = 2600;
inline constexpr std::size_t kDiagnosisKeysOffset = 5200;
inline constexpr std::size_t kKeyEntrySize = 4;
inline constexpr std::size_t kDiagnosisRecordMin = 2;
inline constexpr std::size_t kDiagnosisRecordMax = 13;
inline constexpr int kSuffixKeyCount = 1584;

// CDAM acts: one byte per code, index letter * 1000 + number.
inline constexpr int kCdamCodeCount = 26000;

// CCAM acts: 17576 cumulative 16-bit counts, then 4-byte entries at +35152
// (letter 4 - 'A', 16-bit number of characters 5-8, act class).
inline constexpr int kBucketCount = 17576;
inline constexpr std::size_t kCcamKeysOffset = 35152;

// Geography: 62 bytes not read, 1021 16-bit start indexes from byte 62,
// 4-byte entries (commune suffix, 24-bit geographic number) from byte 2104.
inline constexpr std::size_t kGeographyIndexOffset = 62;
inline constexpr int kDepartmentCount = 1021;
inline constexpr std::size_t kGeographyEntriesOffset = 2104;
inline constexpr std::size_t kGeographyEntrySize = 4;

}  // namespace table_layout

// ---------------------------------------------------------------------------
// Code arithmetic of the lookups, which the compiler uses to place the codes.

// Category number of a diagnosis code: letter index of character 1 (A = 0,
// case-insensitive) * 100 + decimal value of characters 2-3 (stopping at the
// first non-digit). Nothing when character 1 is not a letter.
std::optional<int> diagnosis_category_number(std::string_view code);

// Suffix key of characters 4-6: v(blank) = 0, v(digit d) = d + 1, v('+') = 11
// in positions 4 and 5 only; 0...1583. Nothing for any other character (such
// a code is not found).
std::optional<int> diagnosis_suffix_key(std::string_view code);

// Bucket number of characters 1-3 of a CCAM code (letters, folded to upper
// case): 0...17575. Nothing when one of them is not a letter.
std::optional<int> ccam_bucket_number(std::string_view code);

}  // namespace formats
