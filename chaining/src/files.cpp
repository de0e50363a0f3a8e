#include "chaining/files.h"

#include <cstdio>
#include <cstring>

#include "common/paths.h"

namespace chaining {

std::string work_dir(std::string_view program_dir) {
  std::string w = pmsi::resolve(pmsi::join(program_dir, "wks"));
  w += pmsi::kSeparator;
  return w;
}

pmsi::Result<LineReader> LineReader::open(std::string_view path, std::size_t block_size) {
  // Binary: the line ends are handled here, the same on every platform.
  auto f = pmsi::open_file(path, "rb");
  if (!f) return pmsi::Error{f.error()};
  return LineReader(std::move(f.value()), block_size);
}

// Moves the unfinished line to the front of the block (growing the block when
// the line fills it) and reads on behind it; false at the end of the file.
bool LineReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    scan_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  std::size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_.get());
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool LineReader::next(std::string_view& line) {
  for (;;) {
    const char* b = buf_.data();
    if (const void* lf = std::memchr(b + scan_, '\n', end_ - scan_)) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
      std::size_t n = at - pos_;
      if (n > 0 && b[at - 1] == '\r') --n;  // CR LF is one line end
      line = {b + pos_, n};
      pos_ = scan_ = at + 1;
      return true;
    }
    scan_ = end_;
    if (!fill()) {
      if (pos_ == end_) {
        line = {};
        return false;
      }
      line = {buf_.data() + pos_, end_ - pos_};
      pos_ = scan_ = end_;
      return true;
    }
  }
}

bool LineReader::next(std::string& line) {
  std::string_view v;
  if (!next(v)) {
    line.clear();
    return false;
  }
  line.assign(v);
  return true;
}

}  // namespace chaining
