#pragma once
// Format detection of RHS lines and the version-1 shape the controls, the
// grouping and the RHA writer work on. The formats and their layouts are
// formats/rhs.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/rhs.h"

namespace grouper {

enum DetectResult : std::int16_t { kAccepted = 0, kSizeIncompatible = 1, kUnknownFormat = 2 };

struct Detection {
  std::int16_t result = kAccepted;
  int version = 0;                                                     // 0 to 6 (0: unrecognised outer code)
  std::array<char, formats::rhs::kReadGroupingWidth> read_grouping{};  // 9 blanks without grouping
  std::size_t min_length = 0;                                          // L of the line's format
  std::size_t act_width = 0;                                           // M of the line's format
  std::string_view read_grouping_view() const { return {read_grouping.data(), read_grouping.size()}; }
};

// Classifies one line (without its line end). Lines of an even version, and
// lines whose code at offset 9 is none of the six, lose their first 12
// characters (the leading grouping) in place. Never fails: the result says
// accepted, size incompatible or unknown format.
Detection detect_format(std::string& line);

// Version of a format code ("M01" -> 1 ... "M13" -> 6), 0 for any other.
int format_version(std::string_view code);

// The record in version-1 shape: a version-2/3 record's eight diagnoses are
// cut to 6 characters (trailing "+" among those 6 becoming blanks, from the
// 6th back to the 3rd) and packed at 99, and bytes 147-162 are dropped. A
// record that is not of version 2/3 (own code neither "M02" nor "M03") is
// copied as it stands. `out` holds the whole converted record.
void to_version1_shape(std::string_view record, std::string& out);

}  // namespace grouper
