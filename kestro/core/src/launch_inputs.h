#pragma once
// What a launch knows of its inputs and outputs before it touches anything:
// the names it refuses, every file it writes, renames or deletes, the
// identity and state of an input file, and the grouper's out-of-period count.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestro::detail {

// A name with a blank at either end or a control character: the sort engine
// drops trailing blanks from its paths and reads its job file a line at
// a time, so such a name would reach another file than the one checked.
bool unsafe_name(const std::string& name);

// The files a launch of base name n in chaining mode `mode` writes, renames or
// deletes, as it names them (B: working base, W: its working directory).
std::vector<std::string> launch_outputs(const std::string& base, const std::string& w, const std::string& n,
                                        int mode);

// False when a result file named after n would exceed the file system's
// limit on a name or on a path.
bool outputs_fit(const std::string& w, const std::string& n, int mode);

// Size, modification and change times and identity of a file, through
// resolve(). The change time is the system's own: a writer can put the size
// and the modification time back (touch -r), never the change time.
struct FileStamp {
  std::uint64_t device = 0, file = 0;  // the same pair: the same file
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the file system's own units
  std::int64_t changed = 0;   // likewise

  bool same_file(const FileStamp& o) const { return device == o.device && file == o.file; }
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::string& path);

// The counts of the grouper's execution report at the end of its run log:
// RHS read and RHS outside the period.
struct PeriodCounts {
  long read = 0;
  long out_of_period = 0;
};
std::optional<PeriodCounts> period_counts(const std::string& log_path);

}  // namespace kestro::detail
