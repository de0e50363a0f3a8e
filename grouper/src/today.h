#pragma once
// Today's local date, as the controls compare the record's dates with it.
#include <array>

#include "grouper/dates.h"

namespace grouper {

struct Today {
  std::array<char, 8> text{};
  Ymd date;
  long day = 0;
};

// The local date changes at most once a second: the clock is read on every
// call, the calendar conversion only when the second changes.
const Today& today();

}  // namespace grouper
