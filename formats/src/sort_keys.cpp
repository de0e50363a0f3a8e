/*
 * Renders one sort key as KEY(type,ASC,0,offset,last) text, with the offset moved by shift and
 * last being the quoted date mask for dates or the field width otherwise.
 */
#include "formats/sort_keys.h"

namespace formats {

std::string key_text(const SortKey& key, std::size_t shift) {
  const char* type = key.kind == KeyKind::text              ? "String"
                     : key.kind == KeyKind::unsigned_number ? "UIntS"
                                                            : "Date";
  std::string t = std::string("KEY(") + type + ",ASC,0," + std::to_string(key.field.offset + shift) + ",";
  if (key.kind == KeyKind::date)
    t += "\"" + std::string(key.date_mask) + "\"";
  else
    t += std::to_string(key.field.width);
  return t + ")";
}

}  // namespace formats
