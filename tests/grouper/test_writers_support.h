#pragma once
// Shared by the RHA, SRHA and sequence-check tests: version-1 records built
// field by field, output files in a temporary directory read back as bytes,
// and the system's texts as they appear in files (Windows-1252, CR LF).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "common/cp1252.h"
#include "common/textfile.h"
#include "formats/rhs.h"
#include "test_support/bytes.h"
#include "test_support/records.h"
#include "test_support/temp_dir.h"

namespace writers_test {

namespace fs = std::filesystem;

// Sets a field, blank-padded or cut to its width.
inline void set_field(std::string& record, const formats::Field& f, std::string_view v) {
  std::string s(v.substr(0, std::min(v.size(), f.width)));
  s.resize(f.width, ' ');
  record.replace(f.offset, f.width, s);
}

// A version-1 record of 204 characters with plausible content; tests
// overwrite the fields they are about.
inline std::string make_record() {
  std::string r = test_support::valid_rhs("M01");
  auto set = [&](const formats::Field& f, std::string_view v) { set_field(r, f, v); };
  using namespace formats::rhs::v1;
  set(stay_number, "0001234");
  set(hosp_type, "1");
  set(ipp, "IPP-0000000000000042");
  set(postal_code, "75012");
  set(entry_date, "06012003");  // Monday of week 2 of 2003
  set(entry_mode, "8");
  set(week, "022003");
  set(diag_1, "Z5000 ");
  set(durations, "000100020003000400050006000700080009001000110012");
  return r;
}


// The system's text (UTF-8 in the source) as written in a file.
inline std::string cp1252(std::string_view utf8) {
  auto b = pmsi::utf8_to_cp1252(utf8);
  EXPECT_TRUE(b.has_value()) << utf8;
  std::string s;
  for (char c : b.value_or(std::string{})) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

using pmsi::test::read_bytes;
using pmsi::test::TempDir;

// A TextWriter on a file of a temporary directory, read back after close.
class OutputFile {
 public:
  OutputFile(const TempDir& dir, const std::string& name) : path_(dir.path() / name) {
    auto w = pmsi::TextWriter::open(path_.string());
    EXPECT_TRUE(w.ok()) << path_;
    if (w) writer_.emplace(std::move(w.value()));
  }
  pmsi::TextWriter* writer() { return writer_ ? &*writer_ : nullptr; }
  std::string bytes() {
    if (writer_) {
      writer_->close();
      writer_.reset();
    }
    return read_bytes(path_);
  }

 private:
  fs::path path_;
  std::optional<pmsi::TextWriter> writer_;
};

}  // namespace writers_test
