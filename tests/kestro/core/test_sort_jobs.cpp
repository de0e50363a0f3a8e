// The sort jobs: their job files byte for byte, and one job through
// the real engine and through an engine that fails at each call.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/paths.h"
#include "kestro/sort_jobs.h"
#include "support.h"

namespace kestro::test {
namespace {

// Working folder given to every job builder; the expected bytes below spell its files as "/p/wks/"
// and are rewritten with the platform's separator before comparing.
const std::string W = "/p/wks";

TEST(SortJobs, JobFilesOfTheSevenJobs) {
  // Every job file carries this line right after its INPUTFILE and OUTPUTFILE lines, and every
  // line ends in CR LF.
  const std::string head = "FILETYPE(DELIMITED,\"0x00\" ,\"0x0D,0x0A\")\r\n";
  // Only the chaining jobs name etape1.err as their log; the two RHS jobs have no LOGFILE line.
  const std::string log = "LOGFILE(/p/wks/etape1.err,TRUE)\r\n";
  struct Case {
    SortJob job;
    std::string bytes;
  };
  // The two RHS jobs differ only by the offset passed: with 12, every key position moves by 12 (12
  // to 24, 76 to 88, 54 to 66). Job 2 writes anohosp1b.srt, which job 3 reads, dropping duplicate
  // records first and then duplicate keys; jobs 5 to 7 read only files of W, so they get empty
  // input paths.
  std::vector<Case> cases = {
      {sort_job_rhs("/d/rhs 1.txt", W, 0),
       "INPUTFILE(/d/rhs 1.txt)\r\nOUTPUTFILE(/p/wks/$$$in.srt )\r\n" + head +
           "KEY(String,ASC,0,12,7)\r\nKEY(String,ASC,0,76,4)\r\nKEY(UIntS,ASC,0,74,2)\r\n"
           "KEY(Date,ASC,0,54,\"DDMMYYYY\")\r\nKEY(Date,ASC,0,64,\"DDMMYYYY\")\r\n"},
      {sort_job_rhs("/d/rhs.txt", W, 12),
       "INPUTFILE(/d/rhs.txt)\r\nOUTPUTFILE(/p/wks/$$$in.srt )\r\n" + head +
           "KEY(String,ASC,0,24,7)\r\nKEY(String,ASC,0,88,4)\r\nKEY(UIntS,ASC,0,86,2)\r\n"
           "KEY(Date,ASC,0,66,\"DDMMYYYY\")\r\nKEY(Date,ASC,0,76,\"DDMMYYYY\")\r\n"},
      {sort_job_chaining(2, W, "/d/ano.txt", "/d/hosp.txt"),
       "INPUTFILE(/d/ano.txt)\r\nOUTPUTFILE(/p/wks/anohosp1b.srt)\r\n" + head + log +
           "KEY(String,ASC,0,25,20)\r\nFILTER(DUPLICATES,RECORD)\r\n"},
      {sort_job_chaining(3, W, "/d/ano.txt", "/d/hosp.txt"),
       "INPUTFILE(/p/wks/anohosp1b.srt)\r\nOUTPUTFILE(/p/wks/anohosp1.srt)\r\n" + head + log +
           "KEY(String,ASC,0,25,20)\r\nFILTER(DUPLICATES,KEYS)\r\n"},
      {sort_job_chaining(4, W, "/d/ano.txt", "/d/hosp.txt"),
       "INPUTFILE(/d/hosp.txt)\r\nOUTPUTFILE(/p/wks/hospmsi1.srt)\r\n" + head + log +
           "KEY(String,ASC,0,7,20)\r\nFILTER(DUPLICATES,RECORD)\r\n"},
      {sort_job_chaining(5, W, "", ""),
       "INPUTFILE(/p/wks/ano-pmsi.$$$)\r\nOUTPUTFILE(/p/wks/ano-pmsi.$$$.srt1)\r\n" + head + log +
           "KEY(String,ASC,0,22,7)\r\nFILTER(DUPLICATES,RECORD)\r\n"},
      {sort_job_chaining(6, W, "", ""),
       "INPUTFILE(/p/wks/ano-pmsi.$$$.srt1)\r\nOUTPUTFILE(/p/wks/ano-pmsi.$$$.srt)\r\n" + head + log +
           "KEY(String,ASC,0,22,7)\r\nFILTER(DUPLICATES,KEYS)\r\n"},
      {sort_job_chaining(7, W, "", ""),
       "INPUTFILE(/p/wks/srhab.$$$)\r\nOUTPUTFILE(/p/wks/srhab.$$$.srt)\r\n" + head + log +
           "KEY(String,ASC,0,0,7)\r\nFILTER(DUPLICATES,RECORD)\r\n"},
  };
  ProgramDir prog;
  // One job file, overwritten by each case in turn.
  fs::path file = prog.data() / "fich1.ssp";
  for (auto& c : cases) {
    // The working directory's files are joined with the platform's separator.
    const std::string joined = W + pmsi::kSeparator;
    // The search resumes past the inserted text: where the separator is "/", the replacement
    // equals the match, and searching again at the same spot would never end.
    for (std::size_t at = c.bytes.find("/p/wks/"); at != std::string::npos;
         at = c.bytes.find("/p/wks/", at + joined.size()))
      c.bytes.replace(at, 7, joined);
    ASSERT_TRUE(write_job_file(file.string(), c.job));
    EXPECT_EQ(read_bytes(file), c.bytes);
  }
#ifndef _WIN32
  // Paths are written as the file system's bytes.
  ASSERT_TRUE(write_job_file(file.string(), sort_job_rhs("/d/donn\xc3\xa9" "es.txt", W, 0)));
  // 28 bytes cover "INPUTFILE(" and the path through ")\r\n": 10 + 7 + 2 + 7 + 2, the two
  // non-ASCII bytes kept as they are.
  EXPECT_EQ(read_bytes(file).substr(0, 28), "INPUTFILE(/d/donn\xc3\xa9" "es.txt)\r\n");
#endif
}

TEST(SortJobs, RealEngineSortsAndReportsItsErrors) {
  ProgramDir prog;
  auto engine = SortEngine::load(prog.str());
  ASSERT_TRUE(engine) << engine.error();
  fs::path in = prog.data() / "ano.txt", out = prog.data() / "out.srt", job_file = prog.data() / "f.ssp";
  // 25 filler bytes, then the 20-byte field at offset 25 that job 2 sorts on; the three records
  // are identical.
  const std::string rec = "ABCD0000" + std::string(17, 'x') + "00000000000000000001\r\n";
  write_bytes(in, rec + rec + rec);
  SortJob s = sort_job_chaining(2, prog.data().string(), in.string(), "");
  // Written into the data folder rather than W's anohosp1b.srt.
  s.output = out.string();
  ASSERT_TRUE(write_job_file(job_file.string(), s));
  ScriptedUi ui;
  StatTri stats{};
  EXPECT_TRUE(engine->trier(job_file.string(), stats, ui));
  EXPECT_EQ(stats.size, 56);
  // Job 2 drops duplicate records, so of the three read, two are removed and one is written.
  EXPECT_EQ(stats.records_read, 3);
  EXPECT_EQ(stats.records_removed, 2);
  EXPECT_EQ(read_bytes(out), rec);
  EXPECT_TRUE(ui.log.empty());

  // A missing input: the engine's box, and the figures of the last job stay.
  fs::remove(in);
  EXPECT_FALSE(engine->trier(job_file.string(), stats, ui));
  ASSERT_EQ(ui.of_kind("message").size(), 1u);
  EXPECT_EQ(ui.of_kind("message")[0].title, "Sort Solution Error");
  EXPECT_EQ(ui.of_kind("message")[0].icon, pmsi::Icon::none);
  EXPECT_NE(ui.messages()[0].find("ano.txt"), std::string::npos) << ui.messages()[0];
  EXPECT_EQ(stats.records_read, 3);
  EXPECT_EQ(stats.records_removed, 2);
}

}  // namespace
}  // namespace kestro::test
