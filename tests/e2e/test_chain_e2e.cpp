// The whole chaining run in mode 1, as the front end drives it: verdan
// groups the RHS and writes srhab.$$$ and hospmsi.$$$; sortsol runs sort jobs
// 2 to 4 from the job files the front end writes; etape1 links the
// stays to the anonymous numbers; sortsol runs jobs 5 to 7; etape2 writes the
// chained files and seals the RHA file. All in one temporary program
// directory, every result compared byte for byte with hand-checked files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "sort_report.h"
#include "test_support/bytes.h"
#include "test_support/program_dir.h"

namespace {

namespace fs = std::filesystem;
using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

const fs::path kCase = fs::path(E2E_FIXTURES) / "chain_mode1";
const std::string kSuffix = E2E_EXE_SUFFIX;
const std::string kBaseName = "chain";

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// etape2 names the RHA file under the relative program path: ".\WKS\" on
// Windows (the name as the program builds it), "./wks/" here.
std::string with_unix_paths(std::string text) {
  replace_all(text, ".\\WKS\\", "./wks/");
  replace_all(text, ".\\wks\\", "./wks/");
  return text;
}

// Everything the chain needs beside the working directory: the five
// programs, the checksum library (unless left out) and the demo tables.
class ProgramDir : public pmsi::test::ProgramDir {
 public:
  explicit ProgramDir(bool with_library)
      : pmsi::test::ProgramDir(
            [with_library](const fs::path& entry) {
              for (const char* built : {E2E_VERDAN, E2E_ETAPE1, E2E_ETAPE2, E2E_SORTSOL})
                if (entry.filename() == fs::path(built).filename()) return pmsi::test::Take::copy;
              if (with_library && entry.filename() == fs::path(E2E_CRCLAVIX).filename())
                return pmsi::test::Take::copy;
              return entry.extension() == ".tab" ? pmsi::test::Take::copy : pmsi::test::Take::leave;
            },
            true, "chain_e2e") {}

  void run(const std::string& program, const std::vector<std::string>& words, int expected_code = 0) const {
    const e2e::ProgramExit exit = e2e::run_program(str(), program + kSuffix, words);
    ASSERT_TRUE(exit.exited) << program << ": " << exit.failure;
    EXPECT_EQ(exit.code, expected_code) << program;
  }
};

// The working directory the programs write in: `dir`, named `w` in the sort
// jobs' paths. By default the program directory's, relative to it, the
// current directory of every program here.
struct Work {
  fs::path dir;
  std::string w = "wks/";
};

// One sort job of the chaining run: the job file as the front
// end writes it, then the engine.
void sort(const ProgramDir& prog, const Work& work, const std::string& job_file, const std::string& input,
          const std::string& output, const std::string& key, const std::string& filter) {
  write_bytes(work.dir / job_file, "INPUTFILE(" + input + ")\r\n" + "OUTPUTFILE(" + output + ")\r\n" +
                                   "FILETYPE(DELIMITED,\"0x00\" ,\"0x0D,0x0A\")\r\n" + "LOGFILE(" + work.w +
                                   "etape1.err,TRUE)\r\n" + key + "\r\n" + "FILTER(DUPLICATES," + filter +
                                   ")\r\n");
  prog.run("sortsol", {work.w + job_file});
}

struct ChainCase {
  const char* name;      // also the folder of its expected files
  bool with_library;     // crclavix beside the programs
  bool rha_deleted;      // N.rha removed between etape1 and etape2
};

// verdan, sort jobs 2 to 4, etape1, sort jobs 5 to 7, etape2.
void run_chain(const ProgramDir& prog, const ChainCase& c, const Work& work) {
  const std::string& w = work.w;
  fs::copy_file(kCase / "rhs.txt", work.dir / "$$$in.srt");
  fs::copy_file(kCase / "anohosp.txt", prog.path() / "anohosp.txt");
  prog.run("verdan", {"C:\\rhs\\chain.txt", kBaseName, "1", "1999", "1"});

  write_bytes(work.dir / "etape1.log", "");
  write_bytes(work.dir / "etape1.err", "");
  sort(prog, work, "fich1.ssp", "anohosp.txt", w + "anohosp1b.srt", "KEY(String,ASC,0,25,20)", "RECORD");
  sort(prog, work, "fich1.ssp", w + "anohosp1b.srt", w + "anohosp1.srt", "KEY(String,ASC,0,25,20)", "KEYS");
  sort(prog, work, "fich2.ssp", w + "HOSPMSI.$$$", w + "hospmsi1.srt", "KEY(String,ASC,0,7,20)", "RECORD");
  prog.run("etape1", {w + "anohosp1.srt", w + "hospmsi1.srt"}, c.with_library ? 0 : 1);

  sort(prog, work, "fich1.ssp", w + "ano-pmsi.$$$", w + "ano-pmsi.$$$.srt1", "KEY(String,ASC,0,22,7)",
       "RECORD");
  sort(prog, work, "fich1.ssp", w + "ano-pmsi.$$$.srt1", w + "ano-pmsi.$$$.srt", "KEY(String,ASC,0,22,7)",
       "KEYS");
  fs::remove(work.dir / "ano-pmsi.$$$.srt1");
  sort(prog, work, "fich2.ssp", w + "srhab.$$$", w + "srhab.$$$.srt", "KEY(String,ASC,0,0,7)", "RECORD");
  if (c.rha_deleted) fs::remove(work.dir / (kBaseName + ".rha"));
  // Without the library, or without N.rha, nothing is sealed with the key of
  // N.ano: the step fails, its files written all the same.
  prog.run("etape2", {kBaseName}, c.with_library && !c.rha_deleted ? 0 : 1);
}

// Names the case in the test's failure text.
void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

// The case's results in the working directory, its name in the sort jobs'
// paths read as "wks/", the fixtures' name for it.
bool outputs_match(const ChainCase& c, const Work& work) {
  const fs::path expected_dir = kCase / "expected" / c.name;
  bool all_same = true;
  for (const char* name : {"ANO-PMSI.$$$", "chain.sha", "chain.ano", "chain.rha", "etape1.log", "etape1.err"}) {
    const fs::path expected_file = expected_dir / name;
    const fs::path actual_file = work.dir / name;
    if (!fs::exists(expected_file)) {
      if (fs::exists(actual_file)) {
        ADD_FAILURE() << name << ": written but not expected";
        all_same = false;
      }
      continue;
    }
    std::string expected = read_bytes(expected_file);
    std::string actual = read_bytes(actual_file);
    if (std::string(name) == "etape1.err") {
      expected = e2e::without_durations(expected);
      actual = with_unix_paths(e2e::without_durations(actual));
      if (work.w != "wks/") replace_all(actual, work.w, "wks/");
    }
    if (!fs::exists(actual_file)) {
      ADD_FAILURE() << name << ": expected but not written";
      all_same = false;
    } else if (expected != actual) {
      ADD_FAILURE() << name << " differs (" << expected.size() << " bytes expected, " << actual.size()
                    << " written)";
      all_same = false;
    }
  }
  return all_same;
}

class Chain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Chain, OutputsMatch) {
  const ChainCase c = GetParam();
  ProgramDir prog(c.with_library);
  run_chain(prog, c, {prog.wks()});
  if (!outputs_match(c, {prog.wks()})) {
    prog.keep();
    std::cerr << "run left in " << prog.path().string() << "\n";
  }
}

// The working base in the environment, as the front end starts them: verdan,
// etape1 and etape2 write in its wks, the same files as in their own
// folder's, and nothing in their own folder.
TEST(ChainInAWorkingBase, WritesTheSameFilesThere) {
  ProgramDir prog(true);
  pmsi::test::TempDir base("chain_base");
  fs::create_directory(base.path() / "WKS");
  const std::string b = base.str();
#ifdef _WIN32
  ::_putenv_s("PMSI_TRAVAIL", b.c_str());
#else
  ::setenv("PMSI_TRAVAIL", b.c_str(), 1);
#endif
  const Work work{base.path() / "WKS",
                  (base.path() / "WKS").string() + std::string(1, fs::path::preferred_separator)};
  run_chain(prog, {"full", true, false}, work);
#ifdef _WIN32
  ::_putenv_s("PMSI_TRAVAIL", "");
#else
  ::unsetenv("PMSI_TRAVAIL");
#endif
  EXPECT_TRUE(outputs_match({"full", true, false}, work));
  // The grouper's own files beside the chaining's.
  for (const char* name : {"chain.log", "chain.fmt.err", "chain.dif"})
    EXPECT_TRUE(fs::exists(work.dir / name)) << name;
  EXPECT_TRUE(fs::is_empty(prog.wks()));
}

std::string case_name(const ::testing::TestParamInfo<ChainCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Mode1, Chain,
    ::testing::Values(ChainCase{"full", true, false},
                      // No checksum library: no ANO-HOSP key can be checked,
                      // and the seal holds the key buffer's own "0000".
                      ChainCase{"no_library", false, false},
                      // The grouper's RHA file gone before step 2: nothing to
                      // seal, nothing created in its place.
                      ChainCase{"rha_deleted", true, true}),
    case_name);

}  // namespace
