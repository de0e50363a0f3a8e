/*
 * Reports POSIX system errors through errno and its text.
 */
#include "common/reasons.h"

#include <cerrno>

namespace pmsi {

std::string system_reason(int code) { return errno_reason(code); }

int last_system_code() { return errno; }

}  // namespace pmsi
