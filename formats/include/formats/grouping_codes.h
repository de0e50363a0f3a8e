#pragma once
// The groupings that are not leaves of the decision tree: what the grouper
// writes in the CM, GHJ and return code fields of an RHA line (and what the
// sample generator reads back) when a week cannot be grouped.
namespace formats {

struct Grouping {
  int cm;
  int ghj;
};

// A CM from this one on is not a group: the week is in error.
inline constexpr int kFirstErrorCm = 90;

// A blocking control refused the record; the return code is the control's.
inline constexpr Grouping kBlockingControl{90, 900};
// The walk of the decision tree failed; the return code says how.
inline constexpr Grouping kTreeWalkError{99, 904};
// The week lies outside the period of the launch.
inline constexpr Grouping kOutsidePeriod{90, 904};
inline constexpr int kOutsidePeriodReturnCode = 96;

}  // namespace formats
