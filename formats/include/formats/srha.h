#pragma once
// SRHA line: one stay summary per stay, written by the grouper at the stay's
// last RHS and read by the chaining (etape2), which keeps the line from
// kPrefixLength on. Positions 0-20 form the chaining prefix; in chaining mode
// 0 the grouper writes only positions 21 onwards.
#include <array>
#include <cstddef>

#include "formats/field.h"

namespace formats::srha {

// Chaining prefix.
inline constexpr Field stay_number{"stay_number", 0, 7};              // the merge key of etape2
inline constexpr Field first_week_monday{"first_week_monday", 7, 8};  // DDMMYYYY
inline constexpr Field first_week{"first_week", 15, 6};
// MMYYYY and YYYY of the stay's first Monday, as the chaining copies them.
inline constexpr Field month_year = sub(first_week_monday, 2, 6, "month_year");
inline constexpr Field year = sub(first_week_monday, 4, 4, "year");
inline constexpr std::size_t kPrefixLength = 21;

// Fixed part (60 characters), then the CM and GHJ lists.
inline constexpr Field finess{"finess", 21, 9};
inline constexpr Field format_code{"format_code", 30, 3};    // "M31"
inline constexpr Field srha_version{"srha_version", 33, 3};  // "240"
inline constexpr Field stay_ordinal{"stay_ordinal", 36, 7};
inline constexpr Field stay_type{"stay_type", 43, 1};
inline constexpr Field presence_total{"presence_total", 44, 3};
inline constexpr Field entry_mode{"entry_mode", 47, 1};
inline constexpr Field entry_origin{"entry_origin", 48, 1};
inline constexpr Field exit_mode{"exit_mode", 49, 1};
inline constexpr Field exit_destination{"exit_destination", 50, 1};
inline constexpr Field hosp_type{"hosp_type", 51, 1};
inline constexpr Field care_unit_count{"care_unit_count", 52, 2};
inline constexpr Field rhs_count{"rhs_count", 54, 2};
inline constexpr Field cm_entry_count{"cm_entry_count", 56, 2};
inline constexpr Field ghj_entry_count{"ghj_entry_count", 58, 2};
inline constexpr std::size_t kFixedLength = 60;
inline constexpr std::size_t kCmEntryWidth = 5;   // "%03d%02d" days, CM
inline constexpr std::size_t kGhjEntryWidth = 6;  // "%03d%03d" days, GHJ
inline constexpr std::array<Field, 18> kLayout{
    stay_number,      first_week_monday, first_week,      finess,     format_code,    srha_version,
    stay_ordinal,     stay_type,         presence_total,  entry_mode, entry_origin,   exit_mode,
    exit_destination, hosp_type,         care_unit_count, rhs_count,  cm_entry_count, ghj_entry_count};

}  // namespace formats::srha
