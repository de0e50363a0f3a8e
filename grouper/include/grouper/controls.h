#pragma once
// Field controls of one RHS in its version-1 shape: every field is checked
// and each failed control appends a code to the record's error list. The
// first blocking code (in the order the controls run) is the return code;
// non-blocking codes are collected and change nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "grouper/field_masks.h"
#include "grouper/tables.h"

namespace grouper {

// Up to 100 codes in the order found; a code found when the list is full is
// dropped (record_error).
inline constexpr std::size_t kErrorListCapacity = 100;

struct ErrorList {
  std::array<std::int16_t, kErrorListCapacity> codes{};
  std::size_t count = 0;

  // Only the codes of the last record are set (the rest stays 0): clearing
  // those is enough, and far cheaper than the whole list for every record.
  void clear() {
    std::fill_n(codes.begin(), count, std::int16_t{0});
    count = 0;
  }
  void record_error(int code) {
    if (count < codes.size()) codes[count++] = static_cast<std::int16_t>(code);
  }
  std::span<const std::int16_t> found() const { return {codes.data(), count}; }
};

// The 35 codes that do not stop the grouping.
bool is_non_blocking(int code);

// First code of the list that is neither 0 nor non-blocking; 0 when none.
int first_blocking_code(const ErrorList& errors);

// What the controls read besides the record: the Monday of the record's week
// and the table lookups made before them.
struct ControlInput {
  std::string_view record;       // version-1 shape, at least 204 characters
  std::string_view week_monday;  // DDMMYYYY of the record's `week`
  std::span<const pmsi::DiagnosisSlot, pmsi::kDiagnosisSlotCount> diagnoses;
  std::span<const pmsi::ActSlot> acts;  // the acts loaded (at most 10)
};

// Today's local date, DDMMYYYY, from the system clock.
std::array<char, 8> reference_date();

// run_controls: CM := 90, GHJ := 900, clears the list, runs every control
// (with today's date from the system clock), and sets the return code to the
// first blocking code (0 when none), which it returns.
std::int16_t run_controls(const ControlInput& in, ErrorList& errors, std::int16_t& return_code,
                          std::int16_t& cm, std::int16_t& ghj);

}  // namespace grouper
