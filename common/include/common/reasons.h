#pragma once
// The reason of a failed system call, in French, for the messages the system
// shows its users. Every code the programs meet has its own words; any other
// reads "erreur système n° N", never the C library's English text.
#include <string>

namespace pmsi {

// The reason of a C runtime error number (errno): the same words everywhere.
std::string errno_reason(int err);

// The reason of the system's own code: errno here, a GetLastError() value on
// Windows, where it reads as the errno of the same meaning does.
std::string system_reason(int code);

// The system's code of the last failed call of this thread.
int last_system_code();

}  // namespace pmsi
