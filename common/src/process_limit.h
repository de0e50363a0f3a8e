#pragma once
// What both platforms' process layers say of a program past its time limit.
#include <chrono>

#include "common/result.h"

namespace pmsi::detail {

Error no_end_after(std::chrono::milliseconds limit);

}  // namespace pmsi::detail
