#include "chaining/files.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/paths.h"
#include "common/work_base.h"

namespace chaining {

std::string work_dir(std::string_view program_dir) {
  std::string w = pmsi::resolve(pmsi::join(pmsi::work_base_or(program_dir), "wks"));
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
    failed_ = std::ferror(file_.get()) != 0;
    return false;
  }
  end_ += n;
  return true;
}

// next() once the bytes read hold no further line end: reads on until one
// comes (next() then hands out the line) or the file ends.
bool LineReader::next_reading(std::string_view& line) {
  do {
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
  } while (!std::memchr(buf_.data() + scan_, '\n', end_ - scan_));
  return next(line);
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

void WriteCheck::report(std::string_view what, const std::string& path) {
  messages_ += std::string(what) + " : " + path + "\n";
  err_.text(what);
  err_.printf(" : %s\n", path.c_str());  // the path is bytes, not a system text
}

bool WriteCheck::close(pmsi::TextWriter& out, const std::string& path) {
  if (out.close()) return true;
  report("Pb d'écriture fichier", path);
  return false;
}

bool WriteCheck::read_whole(const LineReader& in, std::string_view what, const std::string& path) {
  if (!in.failed()) return true;
  report(what, path);
  return false;
}

bool WriteCheck::finish(std::string* console) {
  if (err_.close()) return messages_.empty();
  if (console) *console += messages_ + "Pb d'écriture fichier : " + err_path_ + "\n";
  return false;
}

}  // namespace chaining
