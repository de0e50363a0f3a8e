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

namespace {
std::string unwritten_message(const std::string& path) { return "Pb d'écriture fichier : " + path + "\n"; }
}  // namespace

bool WriteCheck::close(pmsi::TextWriter& out, const std::string& path) {
  if (out.close()) return true;
  messages_ += unwritten_message(path);
  err_.printf("Pb d'écriture fichier : %s\n", path.c_str());
  return false;
}

bool WriteCheck::finish(std::string* console) {
  if (err_.close()) return messages_.empty();
  if (console) *console += messages_ + unwritten_message(err_path_);
  return false;
}

}  // namespace chaining
