#include "kestro/bilan.h"

namespace kestro {

std::string bilan_text(const Bilan&) { return {}; }
std::string bilan_csv(const Bilan&) { return {}; }
std::string bilan_json(const Bilan&) { return {}; }

}  // namespace kestro
