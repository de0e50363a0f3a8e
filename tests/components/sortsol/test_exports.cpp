// The library as its callers use it: loaded at run time from the program
// directory, entries looked up by name, the front end's call sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/dynlib.h"
#include "sortsol/sortsol.h"
#include "sortsol_test_util.h"

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

namespace {

using namespace sortsol_test;

// Function pointers typed from the header's own declarations, so each entry is called with the
// signature the header gives it. lib is declared first, so it is built before the pointers are
// looked up in it.
struct Engine {
  pmsi::DynLib lib;
  decltype(&SSICreateFromFile) create;
  decltype(&SSIRegisterCallback) register_callback;
  decltype(&SSISort) sort;
  decltype(&SSIGetStats) get_stats;
  decltype(&SSIFree) free;
  decltype(&SSIGetErrorMessage) error_message;

  // Throws instead of asserting, because this static factory returns a value. A missing library or
  // entry ends the test with the loader's message.
  static Engine load() {
    auto lib = pmsi::DynLib::load(PMSI_PROGRAM_DIR, "sortsol");
    if (!lib) throw std::runtime_error(lib.error());
    Engine e{std::move(lib.value()), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    auto fn = [&](const char* name) {
      auto s = e.lib.symbol(name);
      if (!s) throw std::runtime_error(s.error());
      return s.value();
    };
    e.create = reinterpret_cast<decltype(e.create)>(fn("SSICreateFromFile"));
    e.register_callback = reinterpret_cast<decltype(e.register_callback)>(fn("SSIRegisterCallback"));
    e.sort = reinterpret_cast<decltype(e.sort)>(fn("SSISort"));
    e.get_stats = reinterpret_cast<decltype(e.get_stats)>(fn("SSIGetStats"));
    e.free = reinterpret_cast<decltype(e.free)>(fn("SSIFree"));
    e.error_message = reinterpret_cast<decltype(e.error_message)>(fn("SSIGetErrorMessage"));
    return e;
  }

  // length goes in as the room for text (255, leaving one byte of the zeroed buffer for the NUL)
  // and comes back as the number of characters written; the string is built from that count.
  std::string message(int32_t code) {
    char text[256];
    std::memset(text, 0, sizeof text);
    int32_t length = 255;
    EXPECT_EQ(error_message(code, text, &length), 0);
    return std::string(text, static_cast<std::size_t>(length));
  }

  // The front end's `trier`: returns the first failing code and its message.
  std::pair<int32_t, std::string> trier(const std::string& job_file_path, unsigned char (&stats)[56]) {
    // The record's first 4 bytes carry its size, 56, in host byte order; the engine reads that
    // field and the other 52 bytes are left to it.
    int32_t size = 56;
    std::memcpy(stats, &size, 4);
    InfoTri info{};
    info.size = sizeof(InfoTri);
    int32_t handle = 0;
    // When create fails there is no handle, so the function returns without calling free.
    int32_t code = create(&handle, job_file_path.c_str(), &info);
    if (code != 0) return {code, message(code)};
    register_callback(handle, nullptr, 0);
    code = sort(handle);
    // The failing code and its message are taken before the handle is freed; on this path the
    // result of free is not checked.
    if (code != 0) {
      auto failure = std::make_pair(code, message(code));
      free(handle);
      return failure;
    }
    code = get_stats(handle, reinterpret_cast<StatTri*>(stats));
    EXPECT_EQ(free(handle), 0);
    return {code, code ? message(code) : ""};
  }
};

// Assembles a little-endian int32 from 4 bytes. The top byte is widened to unsigned before the
// shift by 24, so a high byte of 0x80 or more is not shifted into the sign bit of an int. For
// example, bytes 38 00 00 00 give 56.
int32_t at(const unsigned char (&stats)[56], std::size_t offset) {
  return static_cast<int32_t>(stats[offset] | stats[offset + 1] << 8 | stats[offset + 2] << 16 |
                              static_cast<uint32_t>(stats[offset + 3]) << 24);
}

const std::string kAnoHosp = "C0DE0001ANONZ            H2                  ";

TEST(SortsolLibrary, TheFrontEndsCallSequenceSortsAndCounts) {
  Engine engine = Engine::load();
  ScratchDir dir;
  // Three identical records with a duplicate filter give 3 read, 2 removed and 1 written, at
  // offsets 32, 40 and 36 of the statistics record.
  JobLines job{dir.file("ano hosp.txt"), dir.file("anohosp1b.srt"), dir.file("etape1.err"), false,
              {"KEY(String,ASC,0,25,20)"}, "FILTER(DUPLICATES,RECORD)"};
  write_bytes(job.input, lines({kAnoHosp, kAnoHosp, kAnoHosp}));
  write_bytes(dir.file("fich1.ssp"), job.text());
  unsigned char stats[56] = {};
  auto [code, text] = engine.trier(dir.file("fich1.ssp"), stats);
  ASSERT_EQ(code, 0) << text;
  EXPECT_EQ(at(stats, 0), 56);
  EXPECT_EQ(at(stats, 32), 3) << "records read";
  EXPECT_EQ(at(stats, 40), 2) << "records removed";
  EXPECT_EQ(at(stats, 36), 1) << "records written";
  EXPECT_EQ(read_bytes(job.output), lines({kAnoHosp}));
}

TEST(SortsolLibrary, AMissingInputIsReportedAndTheStatisticsKeepTheirValues) {
  Engine engine = Engine::load();
  ScratchDir dir;
  JobLines job{dir.file("absent.txt"), dir.file("out.srt"), "", false, {"KEY(String,ASC,0,7,20)"},
              "FILTER(DUPLICATES,RECORD)"};
  write_bytes(dir.file("fich2.ssp"), job.text());
  unsigned char stats[56];
  // Every byte is set to 0x5A so that any write into bytes 4 to 55 shows up. Bytes 0 to 3 are
  // skipped because trier writes the size there.
  std::memset(stats, 0x5A, sizeof stats);
  unsigned char before[56];
  std::memcpy(before, stats, sizeof stats);
  auto [code, text] = engine.trier(dir.file("fich2.ssp"), stats);
  EXPECT_EQ(code, SSI_ERR_INPUT);
  EXPECT_NE(text.find("absent.txt"), std::string::npos) << text;
  EXPECT_EQ(std::memcmp(stats + 4, before + 4, 52), 0);

  // Statistics asked after a failed sort leave the record alone too.
  int32_t handle = 0;
  InfoTri info{};
  info.size = sizeof(InfoTri);
  // create succeeds even though the input does not exist; the missing file is only reported when
  // sort runs.
  ASSERT_EQ(engine.create(&handle, dir.file("fich2.ssp").c_str(), &info), 0);
  EXPECT_EQ(engine.sort(handle), SSI_ERR_INPUT);
  StatTri s;
  std::memset(&s, 0x5A, sizeof s);
  s.size = 56;
  EXPECT_EQ(engine.get_stats(handle, &s), SSI_ERR_NO_STATS);
  EXPECT_EQ(s.records_read, 0x5A5A5A5A);
  EXPECT_EQ(engine.free(handle), 0);
  // A handle that has been freed is refused by both free and sort, so a second free is reported
  // rather than acted on.
  EXPECT_EQ(engine.free(handle), SSI_ERR_HANDLE);
  EXPECT_EQ(engine.sort(handle), SSI_ERR_HANDLE);
}

TEST(SortsolLibrary, AMalformedStatementIsReportedWithItsLine) {
  Engine engine = Engine::load();
  ScratchDir dir;
  write_bytes(dir.file("fich1.ssp"),
              lines({"INPUTFILE(a)", "OUTPUTFILE(b)", kFileType, "KEY(String,DESC,0,0,7)"}));
  unsigned char stats[56] = {};
  auto [code, text] = engine.trier(dir.file("fich1.ssp"), stats);
  EXPECT_EQ(code, SSI_ERR_STATEMENT);
  EXPECT_NE(text.find("ligne 4"), std::string::npos) << text;
  EXPECT_NE(text.find("DESC"), std::string::npos) << text;
  // A short buffer gets the beginning of the text, NUL-terminated.
  char small[8];
  // Room for 8 bytes holds 7 characters and the NUL, and length comes back as 7.
  int32_t length = sizeof small;
  EXPECT_EQ(engine.error_message(code, small, &length), 0);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(std::string(small), text.substr(0, 7));
}

// Returns the child's exit code. The result is -1 when the program cannot be started or does not
// exit normally (POSIX branch only). posix_spawn takes argv[0] as the path, with no search of
// PATH. args must outlive the call because argv points into its strings.
int run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
#ifdef _WIN32
  return static_cast<int>(_spawnv(_P_WAIT, argv[0], argv.data()));
#else
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), nullptr) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST(SortsolTool, RunsEachJobAndFailsWhenOneFails) {
  ScratchDir dir;
  JobLines good{dir.file("in.txt"), dir.file("out.srt"), "", false, {"KEY(String,ASC,0,0,1)"}, ""};
  write_bytes(good.input, lines({"b", "a"}));
  write_bytes(dir.file("good.ssp"), good.text());
  write_bytes(dir.file("bad.ssp"), "SORT\r\n");
  const std::string tool = std::string(PMSI_PROGRAM_DIR) + "/sortsol" + PMSI_EXE_SUFFIX;
  EXPECT_EQ(run_program({tool, dir.file("good.ssp")}), 0);
  EXPECT_EQ(read_bytes(good.output), lines({"a", "b"}));
  // A failing job file anywhere in the list makes the tool exit with 1.
  EXPECT_EQ(run_program({tool, dir.file("bad.ssp"), dir.file("good.ssp")}), 1);
}

}  // namespace

namespace {

// The engine's memory budget for the jobs that follow (nullptr: its default).
void set_memory_budget(const char* mib) {
#ifdef _WIN32
  // On Windows, an empty value removes the variable, so this and the unsetenv branch both bring
  // back the engine's default.
  _putenv_s("SORTSOL_MEMORY_MB", mib ? mib : "");
#else
  if (mib)
    ::setenv("SORTSOL_MEMORY_MB", mib, 1);
  else
    ::unsetenv("SORTSOL_MEMORY_MB");
#endif
}

// The callback's calls so far, and the call at which it asks to stop (0:
// never).
int callback_calls = 0;
int stop_at_call = 0;
// Counts the calls and checks that each one is a progress event carrying the value 77 given at
// registration. It asks to stop only on call number stop_at_call; since the count is at least 1
// when compared, 0 never matches.
int32_t counting_callback(int32_t, int32_t event, int32_t user_value) {
  EXPECT_EQ(event, SSI_EVENT_PROGRESS);
  EXPECT_EQ(user_value, 77);
  return ++callback_calls == stop_at_call ? 1 : 0;
}

// The job run with the counting callback: its code, and the folder's names
// other than the input, job file and log.
struct Stopped {
  int32_t code;
  std::vector<std::string> left;
};

// Resets both globals before the run, so callback_calls ends up as this run's total. The listing
// skips the input, job file and log, so any temporary file the job left would appear in left next
// to out.srt.
Stopped sort_stopping_at(Engine& engine, ScratchDir& dir, int call) {
  callback_calls = 0;
  stop_at_call = call;
  int32_t handle = 0;
  InfoTri info{};
  info.size = sizeof(InfoTri);
  EXPECT_EQ(engine.create(&handle, dir.file("fich1.ssp").c_str(), &info), 0);
  EXPECT_EQ(engine.register_callback(handle, counting_callback, 77), 0);
  Stopped s{engine.sort(handle), {}};
  EXPECT_EQ(engine.free(handle), 0);
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name != "in.txt" && name != "fich1.ssp" && name != "etape1.err") s.left.push_back(name);
  }
  return s;
}

}  // namespace

// The caller stops a job through its callback, in any phase (reading,
// writing runs, merging, writing the output): no temporary stays and the
// earlier output is as it was; a callback that never asks lets it finish.
TEST(SortsolLibrary, TheCallbackStopsTheJobAtAnyPhase) {
  Engine engine = Engine::load();
  for (const char* budget : {"256", "1"}) {
    SCOPED_TRACE(std::string("SORTSOL_MEMORY_MB=") + budget);
    set_memory_budget(budget);
    ScratchDir dir;
    std::vector<std::string> records;
    // Each line is a 9-digit key plus 91 'x', which makes 100 characters, or 102 bytes with CR LF.
    // 30000 lines come to 3,060,000 bytes, about 2.9 MiB, which is more than the 1 MiB budget.
    for (int i = 0; i < 30000; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "%09d", (i * 7919) % 30011);
      records.push_back(std::string(key) + std::string(91, 'x'));
    }
    write_bytes(dir.file("in.txt"), lines(records));
    write_bytes(dir.file("out.srt"), "earlier output\r\n");
    JobLines job{dir.file("in.txt"), dir.file("out.srt"), dir.file("etape1.err"), false,
                 {"KEY(String,ASC,0,9,20)"}, ""};
    write_bytes(dir.file("fich1.ssp"), job.text());

    const Stopped whole = sort_stopping_at(engine, dir, 0);
    ASSERT_EQ(whole.code, 0);
    // Read right after the full run, this is the total number of callback calls for a job that
    // runs to the end.
    const int calls = callback_calls;
    ASSERT_GE(calls, 4) << "the callback is called as the job goes";
    const std::string sorted = read_bytes(dir.file("out.srt"));

    write_bytes(dir.file("out.srt"), "earlier output\r\n");
    // Stops at the first call, the middle call and the last call. Each time the job must report
    // that it stopped, leave only out.srt, and leave out.srt with its earlier content.
    for (int call : {1, calls / 2, calls}) {
      const Stopped s = sort_stopping_at(engine, dir, call);
      EXPECT_EQ(s.code, SSI_ERR_STOPPED) << "stopped at call " << call << " of " << calls;
      EXPECT_EQ(s.left, std::vector<std::string>{"out.srt"}) << call;
      EXPECT_EQ(read_bytes(dir.file("out.srt")), "earlier output\r\n") << call;
    }
    // Call calls + 1 is never reached, so the job finishes, and its output must match the first
    // full run.
    EXPECT_EQ(sort_stopping_at(engine, dir, calls + 1).code, 0);
    EXPECT_EQ(read_bytes(dir.file("out.srt")), sorted);
  }
  // Puts the default budget back for any tests that follow in the same process.
  set_memory_budget(nullptr);
}
