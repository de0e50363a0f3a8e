#pragma once
// The CCAM V0 -> V0bis transcoding pass over the RHS file.
#include <array>
#include <string>
#include <string_view>

namespace pmsi {
class TextWriter;
}

namespace grouper {

// -1 deleted code (replacement: 9 blanks), 1 V0 code (replacement: its V0bis
// code), 0 otherwise (replacement: the code itself). `code` is 8 characters;
// `replacement` receives 9 characters (NUL-terminated at [9]).
int lookup_ccam_v0(std::string_view code, std::array<char, 10>& replacement);

struct TranscodeCounts {
  long concerned = 0;  // M03 / M13 lines
  long treated = 0;    // acts of concerned lines
  long transcoded = 0;
  long deleted = 0;
  // The copy is not whole: its input could not be read to the end, or a
  // write to it failed.
  bool input_failed = false;
  bool output_failed = false;
};

// Copies input_path to output_path turning CCAM V0 act codes into V0bis
// codes, and writes the account of the pass to `log`. `aux_err_path` is the
// "transcod.err" file that the pass creates and leaves empty; failing to
// create it is printed on the console and the pass goes on. Failing to open
// the input or the output is written to the log and ends the pass. Returns
// the counts and whether the copy is whole; the driver stops on a copy that
// is not.
TranscodeCounts transcode_ccam(const std::string& input_path, const std::string& output_path,
                               pmsi::TextWriter& log, const std::string& aux_err_path);

}  // namespace grouper
