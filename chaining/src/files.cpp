#include "chaining/files.h"

#include <utility>

#include "common/paths.h"

namespace chaining {

std::string work_dir(std::string_view program_dir) {
  std::string w = pmsi::resolve(pmsi::join(program_dir, "wks"));
  w += pmsi::kSeparator;
  return w;
}

pmsi::Result<LineReader> LineReader::open(std::string_view path) {
  auto r = pmsi::TextReader::open(path);
  if (!r) return pmsi::Error{r.error()};
  return LineReader(std::move(r.value()));
}

bool LineReader::next(std::string& line) {
  line.clear();
  bool any = false;
  while (std::size_t n = reader_.read_line(buf_.data(), buf_.size())) {
    any = true;
    if (buf_[n - 1] == '\n') {
      line.append(buf_.data(), n - 1);
      return true;
    }
    line.append(buf_.data(), n);
  }
  return any;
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
