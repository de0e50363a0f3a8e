// Inputs damaged or taken away: a table file cut short, and files removed
// once a program has started. Each gives a message and a failure exit, never
// a crash. (A file removed after a program opened it stays readable on
// Linux: only files opened late can vanish.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <functional>
#include <ostream>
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
    const std::string log = read_bytes(prog.wks() / "chain.log");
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

// An input that cannot be read: a directory in its place, which opens but
// gives a read error.
struct UnreadableCase {
  const char* step;
  const char* input;    // in wks
  const char* message;  // what the failure report holds
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.step << " " << c.input; }

class UnreadableInput : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableInput, EndsTheRunWithAMessage) {
  const UnreadableCase c = GetParam();
  const StepRun& ref = reference_step(c.step);
  ProgramDir prog;
  prog.load(ref.before);
  fs::remove(prog.wks() / c.input);
  fs::create_directory(prog.wks() / c.input);
  const LimitedExit exit = run_limited(prog.path().string(), ref.step.program, ref.step.words, std::nullopt);
  ASSERT_TRUE(exit.exited) << exit.failure;
  EXPECT_NE(exit.code, 0);
  EXPECT_TRUE(reported(ref.step, {c.message}, exit.console, prog.snapshot())) << exit.console;
  if (std::string(c.step) == "etape2") {
    // Nothing sealed with the key of a chaining file made from part of the input.
    EXPECT_EQ(read_bytes(prog.wks() / "chain.rha"), ref.before.at("chain.rha"));
  }
}

std::string test_name(std::string text) {
  for (char& ch : text)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return text;
}

std::string unreadable_name(const ::testing::TestParamInfo<UnreadableCase>& param) {
  return test_name(std::string(param.param.step) + "_" + param.param.input);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnreadableInput,
    ::testing::Values(UnreadableCase{"verdan", "$$$in.srt", "Erreur lecture fichier en entree"},
                      UnreadableCase{"etape1", "anohosp1.srt", "Pb de lecture fichier ANO-HOSP"},
                      UnreadableCase{"etape1", "hospmsi1.srt", "Pb de lecture fichier HOSP-PMSI"},
                      UnreadableCase{"etape2", "ano-pmsi.$$$.srt", "Pb de lecture fichier ANO-PMSI"},
                      UnreadableCase{"etape2", "srhab.$$$.srt", "Pb de lecture fichier de SRHA modifié"},
                      UnreadableCase{"sort_srhab", "srhab.$$$", "Fichier d'entrée introuvable ou illisible"}),
    unreadable_name);

// Feeds a FIFO standing for an input once the program has opened it: the
// program then waits on its first read while `meanwhile` runs. The open is
// retried without blocking, so that a program that never opens the FIFO
// cannot hang the test.
void feed_fifo(const fs::path& fifo, const std::string& bytes, const std::function<void()>& meanwhile) {
  int fd = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (fd < 0) {
    ADD_FAILURE() << fifo << " never opened by the program";
    return;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  meanwhile();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program stopped reading
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// A file that a program opens late, removed once the program has started.
struct RemovedCase {
  const char* step;
  const char* fifo;     // the input in wks that holds the program at its first read
  const char* removed;  // path under the program directory
  int code;
  const char* message;
};

void PrintTo(const RemovedCase& c, std::ostream* out) { *out << c.step << " " << c.removed; }

class RemovedAfterStart : public ::testing::TestWithParam<RemovedCase> {};

TEST_P(RemovedAfterStart, EndsTheRunWithAMessage) {
  const RemovedCase c = GetParam();
  const StepRun& ref = reference_step(c.step);
  ProgramDir prog;
  prog.load(ref.before);
  const fs::path fifo = prog.wks() / c.fifo;
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path removed = prog.path() / c.removed;
  ASSERT_TRUE(fs::exists(removed));
  const LimitedExit exit = run_limited(prog.path().string(), ref.step.program, ref.step.words, std::nullopt, [&] {
    feed_fifo(fifo, ref.before.at(c.fifo), [&] { fs::remove(removed); });
  });
  ASSERT_TRUE(exit.exited) << exit.failure;
  EXPECT_EQ(exit.code, c.code);
  EXPECT_TRUE(reported(ref.step, {c.message}, exit.console, prog.snapshot())) << exit.console;
  EXPECT_FALSE(fs::exists(removed)) << "created again";
}

std::string removed_name(const ::testing::TestParamInfo<RemovedCase>& param) {
  return test_name(std::string(param.param.step) + "_" + fs::path(param.param.removed).filename().string());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RemovedAfterStart,
    ::testing::Values(
        // The tables are looked for once the input has been copied.
        RemovedCase{"verdan", "$$$in.srt", "arbressr.tab", 255, "Tables non trouvees"},
        // N.rha is opened for its seal once the merge is over.
        RemovedCase{"etape2", "ano-pmsi.$$$.srt", "wks/chain.rha", 1, "Problème lors du scellement du fichier"}),
    removed_name);

}  // namespace
}  // namespace faults
