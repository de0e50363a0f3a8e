#pragma once
// Files of the chaining programs: the working directory derived from the
// program directory, the line reader of their inputs, and the check of their
// outputs at the end of a run.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/textfile.h"

namespace chaining {

// The program directory followed by "wks" and a separator, "wks" matched
// without regard to case.
std::string work_dir(std::string_view program_dir);

// Reads text lines whole, whatever their length. A line loses its last
// character only when that character is the line end, so a last line
// without line end keeps all its characters.
class LineReader {
 public:
  static pmsi::Result<LineReader> open(std::string_view path);

  // The next line without its line end; false at the end of the file.
  bool next(std::string& line);
  // A read failed: the lines given so far are not the whole file.
  bool failed() const { return reader_.failed(); }

 private:
  explicit LineReader(pmsi::TextReader reader) : reader_(std::move(reader)), buf_(1 << 12) {}
  pmsi::TextReader reader_;
  std::vector<char> buf_;
};

// The files of a run checked at its end: inputs read to their end, outputs
// closed one by one, each failure reported in the error file with the file's
// path ("Pb d'écriture fichier : %s\n" for an output). A run with such a
// failure ends with exit code 1.
class WriteCheck {
 public:
  WriteCheck(pmsi::TextWriter& err, std::string err_path) : err_(err), err_path_(std::move(err_path)) {}

  // Closes `out`; false, with its message, when a write to it failed.
  bool close(pmsi::TextWriter& out, const std::string& path);
  // False, with "<what> : %s\n" and the path, when `in` could not be read
  // to its end.
  bool read_whole(const LineReader& in, std::string_view what, const std::string& path);
  // A failure of the run already written to the error file (UTF-8 line).
  void add_failure(std::string message) { messages_ += std::move(message); }
  // Closes the error file. False when any write of the run failed; the
  // messages that the error file could not hold, its own failure included,
  // are then added to `console` (UTF-8) for the caller to show.
  bool finish(std::string* console);

 private:
  pmsi::TextWriter& err_;
  std::string err_path_;
  void report(std::string_view what, const std::string& path);

  std::string messages_;  // every failure reported, as written to err_
};

}  // namespace chaining
