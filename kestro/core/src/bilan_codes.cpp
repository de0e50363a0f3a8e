#include "kestro/bilan.h"

namespace kestro {

std::span<const CodeInfo> all_codes() { return {}; }

const CodeInfo* code_info(int) { return nullptr; }

}  // namespace kestro
