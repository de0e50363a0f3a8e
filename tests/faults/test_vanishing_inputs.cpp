// Inputs damaged or taken away: a table file cut short, and files removed
// once a program has started. Each gives a message and a failure exit, never
// a crash. (A file removed after a program opened it stays readable on
// Linux: only files opened late can vanish.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "chain_steps.h"
#include "common/cp1252.h"
#include "limited_run.h"

namespace faults {
namespace {

std::string cp1252(const std::string& utf8) { return pmsi::utf8_to_cp1252(utf8).value_or(utf8); }

class TruncatedTable : public ::testing::TestWithParam<std::string> {};

TEST_P(TruncatedTable, EndsTheRunWithAMessage) {
  const StepRun& ref = reference_step("verdan");
  const std::string table = GetParam();
  const auto size = static_cast<long>(fs::file_size(fs::path(PMSI_PROGRAM_DIR) / table));
  for (long cut : {0L, 1L, 31L, 33L, 64L, size / 2, size - 4, size - 1}) {
    ProgramDir prog;
    prog.load(ref.before);
    fs::resize_file(prog.path() / table, static_cast<std::uintmax_t>(cut));
    const LimitedExit exit = run_limited(prog.path().string(), "verdan", ref.step.words, std::nullopt);
    ASSERT_TRUE(exit.exited) << table << " cut to " << cut << ": " << exit.failure;
    const std::string log = read_file(prog.wks() / "chain.log");
    EXPECT_EQ(exit.code, 255) << table << " cut to " << cut;
    EXPECT_NE(log.find(cp1252("Table altérée")), std::string::npos) << table << " cut to " << cut << ":\n" << log;
  }
}

std::string table_name(const ::testing::TestParamInfo<std::string>& param) {
  return param.param.substr(0, param.param.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Tables, TruncatedTable,
                         ::testing::Values("arbressr.tab", "diag10sr.tab", "actecssr.tab", "ccamcssr.tab",
                                           "codegeog.tab"),
                         table_name);

}  // namespace
}  // namespace faults
