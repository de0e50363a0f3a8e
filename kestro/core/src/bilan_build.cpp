#include "kestro/bilan.h"

namespace kestro {

std::optional<std::string> last_launch_base(const std::string&) { return std::nullopt; }

pmsi::Result<Bilan> build_bilan(const std::string& work_dir, const std::string& base, const BilanProgress&) {
  Bilan b;
  b.base = base;
  b.work_dir = work_dir;
  return b;
}

}  // namespace kestro
