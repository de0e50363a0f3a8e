#pragma once
// rundll: asks a library to run one of its entries, as the platform's
// library-registration starter does: "LIBRARY,Entry" in one word.
#include <string>
#include <string_view>

#include "common/result.h"

namespace pmsi::rundll {

struct Call {
  std::string library;
  std::string entry;
};

// Splits "LIBRARY,Entry[ arguments]" at its last comma; the entry ends at the
// first blank.
Result<Call> parse_call(std::string_view word);

// The name of an exported symbol of the library file equal to entry without
// regard to ASCII case (the exact name first).
Result<std::string> find_export(const std::string& library_path, const std::string& entry);

// Loads the library, runs the entry (an HRESULT-returning function without
// arguments, like DllRegisterServer). Returns the French reason of a failure.
Status run_call(const Call& call);

}  // namespace pmsi::rundll
