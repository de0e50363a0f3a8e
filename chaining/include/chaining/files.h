#pragma once
// Files of the chaining programs: the working directory derived from the
// program directory, the line reader of their inputs, and the check of their
// outputs at the end of a run.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/result.h"
#include "common/textfile.h"

namespace chaining {

// The working base of the program directory (pmsi::work_base) followed by
// "wks" and a separator, "wks" matched without regard to case.
std::string work_dir(std::string_view program_dir);

// Reads text lines whole, whatever their length, as a Windows text-mode
// stream gives them: a line ends at LF, and a CR just before that LF is part
// of the line end (any other CR stays). A last line without line end keeps
// all its characters.
//
// The file is read in large blocks and a line is handed out as a view into
// the block: the inputs of a launch hold millions of short lines, and copying
// each one (or reading it in fgets pieces) cost more than the merge itself.
class LineReader {
 public:
  static constexpr std::size_t kBlockSize = 1 << 18;

  // block_size: the first size of the block (it grows for a longer line).
  static pmsi::Result<LineReader> open(std::string_view path, std::size_t block_size = kBlockSize);

  // The next line without its line end, valid until the next call; false at
  // the end of the file (a read error ends the file too). Inline for a line
  // whose end is among the bytes read, the usual case: lines come by the
  // million.
  bool next(std::string_view& line) {
    const char* b = buf_.data();
    const void* lf = std::memchr(b + scan_, '\n', end_ - scan_);
    if (!lf) return next_reading(line);
    const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
    std::size_t n = at - pos_;
    if (n > 0 && b[at - 1] == '\r') --n;  // CR LF is one line end
    line = {b + pos_, n};
    pos_ = scan_ = at + 1;
    return true;
  }
  // The same, copied.
  bool next(std::string& line);
  // A read failed: the lines given so far are not the whole file.
  bool failed() const { return failed_; }

 private:
  LineReader(pmsi::FilePtr file, std::size_t block_size)
      : file_(std::move(file)), buf_(block_size > 0 ? block_size : 1) {}
  bool fill();
  bool next_reading(std::string_view& line);

  pmsi::FilePtr file_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;   // start of the next line
  std::size_t scan_ = 0;  // [pos_, scan_) is known to hold no LF
  std::size_t end_ = 0;   // end of the bytes read
  bool eof_ = false;
  bool failed_ = false;  // a read error ended the file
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
