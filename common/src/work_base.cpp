#include "common/work_base.h"

namespace pmsi {

std::string work_base_or(std::string_view program_dir) {
  auto base = work_base(program_dir);
  if (base) return *base;
  // A folder named but unusable stays the one: the writes fail there and say
  // so, rather than go where nobody looks for them.
  std::string named = named_work_base();
  return named.empty() ? std::string(program_dir) : named;
}

}  // namespace pmsi
