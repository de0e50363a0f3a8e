/*
 * Reads a file only as far as its first carriage return, keeping at most head_bytes of that line
 * while counting its full length. This way a format code is read from a large file without loading
 * it whole.
 */
#include "kestro/first_line.h"

#include <cstdio>
#include <cstring>

#include "common/paths.h"

namespace kestro {

pmsi::Result<FirstLine> read_first_line(const std::string& path, std::size_t head_bytes) {
  auto f = pmsi::open_file(path, "rb");
  if (!f) return pmsi::Error{f.error()};
  FirstLine line;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f->get())) > 0) {
    const char* cr = static_cast<const char*>(std::memchr(buf, '\r', n));
    std::size_t take = cr ? static_cast<std::size_t>(cr - buf) : n;
    if (line.head.size() < head_bytes)
      line.head.append(buf, std::min(take, head_bytes - line.head.size()));
    line.length += take;
    if (cr) break;
  }
  if (std::ferror(f->get())) return pmsi::Error{"read error"};
  return line;
}

}  // namespace kestro
