#pragma once
// The first line of a file as the front end's checks read it: up to the first
// CR (a lone LF does not end it), without loading the whole line.
#include <cstddef>
#include <string>

#include "common/result.h"

namespace kestro {

struct FirstLine {
  std::string head;        // its first bytes, at most the number asked for
  std::size_t length = 0;  // its whole length, line end excluded
};

pmsi::Result<FirstLine> read_first_line(const std::string& path, std::size_t head_bytes);

}  // namespace kestro
