#pragma once
// The sort keys of the launch's sort jobs, taken from the record layouts they
// sort: a KEY statement of the sort engine's job files names a key's type,
// order, position and width (or, for a date, its mask).
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "formats/chaining_files.h"
#include "formats/field.h"
#include "formats/rhs.h"
#include "formats/srha.h"

namespace formats {

enum class KeyKind { text, unsigned_number, date };

struct SortKey {
  KeyKind kind;
  Field field;
  std::string_view date_mask = {};  // a date key's mask, in place of its width
};

// Job 1 over the RHS file, most significant first: stay number, year and week
// of the week field, entry and exit dates. Their offsets count from the start
// of a record without leading grouping.
inline constexpr std::array<SortKey, 5> kRhsSortKeys{{
    {KeyKind::text, rhs::v1::stay_number},
    {KeyKind::text, rhs::v1::week_year},
    {KeyKind::unsigned_number, rhs::v1::week_number},
    {KeyKind::date, rhs::v1::entry_date, "DDMMYYYY"},
    {KeyKind::date, rhs::v1::exit_date, "DDMMYYYY"},
}};

// The merge keys of the chaining files.
inline constexpr SortKey kAnoHospSortKey{KeyKind::text, ano_hosp::admin_number};
inline constexpr SortKey kHospPmsiSortKey{KeyKind::text, hosp_pmsi::admin_number};
inline constexpr SortKey kAnoPmsiSortKey{KeyKind::text, ano_pmsi::stay_number};
inline constexpr SortKey kSrhaSortKey{KeyKind::text, srha::stay_number};

// The KEY statement of a key whose field lies `shift` bytes further in the
// line (the leading grouping of the M1x formats): "KEY(String,ASC,0,12,7)",
// "KEY(UIntS,ASC,0,74,2)", "KEY(Date,ASC,0,54,\"DDMMYYYY\")".
std::string key_text(const SortKey& key, std::size_t shift = 0);

}  // namespace formats
