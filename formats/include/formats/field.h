#pragma once
// A fixed-width field of a record: its name, its position (from 0) and its
// width in bytes. Every record layout of formats/ is a table of these.
//
// Fields are constexpr aggregates passed by value: a reader or a merge that
// names a field of a layout gets its place when compiling, so reading it costs
// what a literal offset would.
#include <cstddef>
#include <string_view>

namespace formats {

struct Field {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  constexpr std::size_t end() const { return offset + width; }
};

// The bytes of a field that the record holds (fewer, or none, when the record
// is shorter). Record content is bytes: nothing is decoded, trimmed or padded.
// Inline: every record reads a score of fields through it.
inline std::string_view field(std::string_view record, Field f) {
  if (f.offset >= record.size()) return {};
  return record.substr(f.offset, f.width);
}

// The part of a field that starts `at` bytes into it and is `width` bytes
// wide (the year of a date, the month and year of a Monday), under its own
// name or, without one, under the field's.
constexpr Field sub(Field f, std::size_t at, std::size_t width, std::string_view name = {}) {
  return Field{name.empty() ? f.name : name, f.offset + at, width};
}

}  // namespace formats
