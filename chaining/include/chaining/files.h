#pragma once
// Files of the chaining programs: the working directory derived from the
// program directory, and the line reader of their inputs.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/paths.h"

namespace chaining {

// The program directory followed by "wks" and a separator, "wks" matched
// without regard to case.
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
  // the end of the file (a read error ends the file too).
  bool next(std::string_view& line);
  // The same, copied.
  bool next(std::string& line);

 private:
  LineReader(pmsi::FilePtr file, std::size_t block_size)
      : file_(std::move(file)), buf_(block_size > 0 ? block_size : 1) {}
  bool fill();

  pmsi::FilePtr file_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;   // start of the next line
  std::size_t scan_ = 0;  // [pos_, scan_) is known to hold no LF
  std::size_t end_ = 0;   // end of the bytes read
  bool eof_ = false;
};

}  // namespace chaining
