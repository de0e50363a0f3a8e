#pragma once
// Helpers of the sort engine's tests: a scratch directory, whole files, and
// sort job files written line by line as the front end writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

namespace sortsol_test {

namespace fs = std::filesystem;

inline const std::string kFileType = R"(FILETYPE(DELIMITED,"0x00" ,"0x0D,0x0A"))";

using ScratchDir = pmsi::test::TempDir;
using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

// Records joined with CR LF after each.
inline std::string lines(const std::vector<std::string>& records) {
  std::string out;
  for (const auto& r : records) out += r + "\r\n";
  return out;
}

// The statements of one job, in the front end's order and spelling.
struct JobLines {
  std::string input, output, log;
  bool blank_after_output = false;  // the RHS job writes "OUTPUTFILE(path )"
  std::vector<std::string> keys;    // whole KEY lines
  std::string filter;               // whole FILTER line or empty
  std::string text() const {
    std::vector<std::string> l{"INPUTFILE(" + input + ")",
                               "OUTPUTFILE(" + output + (blank_after_output ? " )" : ")"), kFileType};
    if (!log.empty()) l.push_back("LOGFILE(" + log + ",TRUE)");
    l.insert(l.end(), keys.begin(), keys.end());
    if (!filter.empty()) l.push_back(filter);
    return lines(l);
  }
};

}  // namespace sortsol_test
