#pragma once
// RHA line: one anonymous weekly summary per accepted RHS, written by the
// grouper, sealed by the chaining and sent to the supervisory authority. The
// line break follows the acts.
#include <array>
#include <cstddef>

#include "formats/field.h"

namespace formats::rha {

inline constexpr Field finess{"finess", 0, 9};
inline constexpr Field format_code{"format_code", 9, 3};   // "M22" / "M23"
inline constexpr Field rha_version{"rha_version", 12, 3};  // "240"
inline constexpr Field read_grouping{"read_grouping", 15, 9};
// The grouping read from the RHS: its classification version (2 characters)
// then these three.
inline constexpr Field read_cm = sub(read_grouping, 2, 2, "read_cm");
inline constexpr Field read_ghj = sub(read_grouping, 4, 3, "read_ghj");
inline constexpr Field read_return_code = sub(read_grouping, 7, 2, "read_return_code");
inline constexpr Field classif_version{"classif_version", 24, 2};
inline constexpr Field cm{"cm", 26, 2};
inline constexpr Field ghj{"ghj", 28, 3};
inline constexpr Field return_code{"return_code", 31, 2};
inline constexpr Field stay_ordinal{"stay_ordinal", 33, 7};
inline constexpr Field hosp_type{"hosp_type", 40, 1};
inline constexpr Field age_years{"age_years", 41, 3};
inline constexpr Field sex{"sex", 44, 1};
inline constexpr Field geo_code{"geo_code", 45, 5};
inline constexpr Field entry_mode{"entry_mode", 50, 1};
inline constexpr Field entry_origin{"entry_origin", 51, 1};
inline constexpr Field exit_mode{"exit_mode", 52, 1};
inline constexpr Field exit_destination{"exit_destination", 53, 1};
inline constexpr Field days_from_entry{"days_from_entry", 54, 3};
inline constexpr Field presence_days{"presence_days", 57, 7};
inline constexpr Field rhs_number{"rhs_number", 64, 2};
inline constexpr Field entry_marker{"entry_marker", 66, 1};
inline constexpr Field exit_marker{"exit_marker", 67, 1};
inline constexpr Field month_year{"month_year", 68, 6};  // MMYYYY of week_monday
inline constexpr Field delay_days{"delay_days", 74, 3};
inline constexpr Field diagnoses{"diagnoses", 77, 48};  // eight of 6
inline constexpr Field scores{"scores", 125, 6};
inline constexpr Field flag_153{"flag_153", 131, 1};
inline constexpr Field durations{"durations", 132, 48};
inline constexpr Field act_count{"act_count", 180, 2};
inline constexpr std::size_t kActsOffset = 182;
// Every field in line order (the read grouping as one field).
inline constexpr std::array<Field, 29> kLayout{
    finess,        format_code, rha_version,  read_grouping, classif_version,  cm,
    ghj,           return_code, stay_ordinal, hosp_type,     age_years,        sex,
    geo_code,      entry_mode,  entry_origin, exit_mode,     exit_destination, days_from_entry,
    presence_days, rhs_number,  entry_marker, exit_marker,   month_year,       delay_days,
    diagnoses,     scores,      flag_153,     durations,     act_count};

}  // namespace formats::rha
