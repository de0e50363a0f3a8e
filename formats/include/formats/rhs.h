#pragma once
// RHS records: the six accepted formats and their field layouts.
//
// Positions count from 0, widths are in bytes. How a line is recognised
// (detection, the version-1 shape) is the grouper's; what a format is, and
// where its fields lie, is here, for the grouper, the launch's checks and sort
// keys, the sample generators and the tests.
#include <array>
#include <cstddef>
#include <string_view>

#include "formats/field.h"

namespace formats::rhs {

struct FormatSpec {
  std::string_view code;   // at offset 9 of the line
  int version;             // 1 to 6
  int rhs_version;         // 1 to 3
  bool leading_grouping;   // 12 leading characters removed at detection
  std::size_t min_length;  // L: length of the fixed part (header removed)
  std::size_t act_width;   // M: width of one act code
};

inline constexpr std::size_t kFormatCodeOffset = 9;
inline constexpr std::size_t kFormatCodeWidth = 3;
// Leading grouping: removed from the line at detection; its first 9
// characters are the line's read_grouping.
inline constexpr std::size_t kLeadingGroupingWidth = 12;
inline constexpr std::size_t kReadGroupingWidth = 9;
inline constexpr std::string_view kNoReadGrouping = "         ";  // 9 blanks

namespace leading {
inline constexpr Field read_classif_version{"read_classif_version", 0, 2};
inline constexpr Field read_cm{"read_cm", 2, 2};
inline constexpr Field read_ghj{"read_ghj", 4, 3};
inline constexpr Field read_return_code{"read_return_code", 7, 2};
inline constexpr Field format_code{"format_code", 9, 3};
inline constexpr std::array<Field, 5> kLayout{read_classif_version, read_cm, read_ghj, read_return_code,
                                              format_code};
}  // namespace leading

// Version-1 record (header removed), also the shape the controls, the
// grouping and the RHA writer work on. Offsets 0 to 98 are the same in every
// version.
namespace v1 {
inline constexpr Field finess{"finess", 0, 9};
inline constexpr Field format_code{"format_code", 9, 3};
inline constexpr Field stay_number{"stay_number", 12, 7};
inline constexpr Field hosp_type{"hosp_type", 19, 1};
inline constexpr Field ipp{"ipp", 20, 20};
inline constexpr Field birth_date{"birth_date", 40, 8};
inline constexpr Field sex{"sex", 48, 1};
inline constexpr Field postal_code{"postal_code", 49, 5};
inline constexpr Field entry_date{"entry_date", 54, 8};
inline constexpr Field entry_mode{"entry_mode", 62, 1};
inline constexpr Field entry_origin{"entry_origin", 63, 1};
inline constexpr Field exit_date{"exit_date", 64, 8};
inline constexpr Field exit_mode{"exit_mode", 72, 1};
inline constexpr Field exit_destination{"exit_destination", 73, 1};
inline constexpr Field week{"week", 74, 6};  // WWYYYY
inline constexpr Field presence_days{"presence_days", 80, 7};
inline constexpr Field um{"um", 87, 4};
inline constexpr Field delay_date{"delay_date", 91, 8};
inline constexpr Field diag_1{"diag_1", 99, 6};
inline constexpr Field diag_2{"diag_2", 105, 6};
inline constexpr Field diag_3{"diag_3", 111, 6};
inline constexpr Field diag_assoc{"diag_assoc", 117, 30};  // five of 6
inline constexpr Field scores{"scores", 147, 6};
inline constexpr Field flag_153{"flag_153", 153, 1};
inline constexpr Field durations{"durations", 154, 48};  // twelve of 4
inline constexpr Field act_count{"act_count", 202, 2};
// The week number and the year of `week`.
inline constexpr Field week_number = sub(week, 0, 2, "week_number");
inline constexpr Field week_year = sub(week, 2, 4, "week_year");
inline constexpr std::size_t kDiagWidth = 6;
inline constexpr std::size_t kDiagCount = 8;  // diag_1..3 then five associated
inline constexpr std::size_t kActsOffset = 204;
inline constexpr std::size_t kLength = 204;
inline constexpr std::array<Field, 26> kLayout{
    finess,      format_code,   stay_number, hosp_type,    ipp,       birth_date, sex,
    postal_code, entry_date,    entry_mode,  entry_origin, exit_date, exit_mode,  exit_destination,
    week,        presence_days, um,          delay_date,   diag_1,    diag_2,     diag_3,
    diag_assoc,  scores,        flag_153,    durations,    act_count};
}  // namespace v1

// Versions 2 and 3 (header removed): offsets 0 to 98 as v1; eight diagnoses
// of 8 characters padded with "+" or blanks; then what v1 holds at 147-203.
namespace v23 {
inline constexpr Field diagnoses{"diagnoses", 99, 64};  // eight of 8
inline constexpr Field scores{"scores", 163, 6};
inline constexpr Field flag_153{"flag_153", 169, 1};
inline constexpr Field durations{"durations", 170, 48};
inline constexpr Field act_count{"act_count", 218, 2};
inline constexpr std::size_t kDiagWidth = 8;
inline constexpr std::size_t kDiagCount = 8;
inline constexpr std::size_t kActsOffset = 220;
inline constexpr std::size_t kLength = 220;
inline constexpr std::array<Field, 5> kLayout{diagnoses, scores, flag_153, durations, act_count};
}  // namespace v23

inline constexpr std::size_t kCdamActWidth = 4;  // versions 1 and 2
inline constexpr std::size_t kCcamActWidth = 8;  // version 3

// In the order detection compares them.
inline constexpr std::array<FormatSpec, 6> kFormats{{
    {"M01", 1, 1, false, v1::kLength, kCdamActWidth},
    {"M11", 2, 1, true, v1::kLength, kCdamActWidth},
    {"M02", 3, 2, false, v23::kLength, kCdamActWidth},
    {"M12", 4, 2, true, v23::kLength, kCdamActWidth},
    {"M03", 5, 3, false, v23::kLength, kCcamActWidth},
    {"M13", 6, 3, true, v23::kLength, kCcamActWidth},
}};

// The format of a code ("M01" ... "M13"), null for any other text.
constexpr const FormatSpec* find_format(std::string_view code) {
  for (const FormatSpec& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// The format of a record's own code, the code at offset 9 once a leading
// grouping is removed: M01, M02 or M03; null for any other text.
constexpr const FormatSpec* find_own_format(std::string_view code) {
  const FormatSpec* f = find_format(code);
  return f && !f->leading_grouping ? f : nullptr;
}

}  // namespace formats::rhs
