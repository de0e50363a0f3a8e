// The seven sort jobs of the front end on small inputs, run in-process:
// order, stability, duplicate filters, counts and the log report.
#include <gtest/gtest.h>

#include <map>

#include "common/cp1252.h"
#include "sort_job.h"
#include "job_file.h"
#include "sortsol_test_util.h"
#include "test_support/records.h"

namespace {

using namespace sortsol_test;

namespace v1 = formats::rhs::v1;

// Overwrites field f with exactly f.width bytes. Replacing with another length would shift every
// later field, so the size check keeps the record length fixed. h adds the header length to the
// field offset.
void put(std::string& rec, const formats::Field& f, std::size_t h, const std::string& value) {
  ASSERT_EQ(value.size(), f.width) << f.name;
  rec.replace(h + f.offset, f.width, value);
}

// An RHS line with the fields that job 1 sorts on (a leading grouping of 12
// characters shifts them all); `tag` goes in the IPP field so that the test
// can follow it.
std::string rhs(std::size_t h, const std::string& stay, const std::string& week, const std::string& entry,
                const std::string& exit, const std::string& tag) {
  // An h of 0 gives an M01 record; any other h gives an M13 one. job1_keys and tag_of must be
  // called with the same h to find the shifted fields.
  std::string rec = test_support::valid_rhs(h ? "M13" : "M01");
  put(rec, v1::stay_number, h, stay);
  // The tag is left-aligned and padded with blanks to the IPP width, so tag_of reads it back from
  // the field's first byte.
  put(rec, v1::ipp, h, tag + std::string(v1::ipp.width - tag.size(), ' '));
  put(rec, v1::entry_date, h, entry);
  put(rec, v1::exit_date, h, exit);
  put(rec, v1::week, h, week);
  return rec;
}

// Only the first byte of IPP is read, so tags are single letters.
std::string tag_of(const std::string& rec, std::size_t h) { return rec.substr(h + v1::ipp.offset, 1); }

// Splits on CR LF only, so a lone CR stays inside its record.
std::vector<std::string> split(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    // A last record without CR LF fails here and is then dropped by the break.
    EXPECT_NE(end, std::string::npos) << "every output record ends with CR LF";
    if (end == std::string::npos) break;
    out.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

struct JobRun {
  sortsol::SortOutcome outcome;
  std::string output;
};

// Goes through a job file on disk and read_job_file, unlike job_for in the external tests. It then
// reads whatever is at the output path.
JobRun run_job(const ScratchDir& dir, const JobLines& job, const sortsol::SortOptions& options = {}) {
  write_bytes(dir.file("fich1.ssp"), job.text());
  auto parsed = sortsol::read_job_file(dir.file("fich1.ssp"));
  EXPECT_FALSE(parsed.error) << parsed.error->message;
  JobRun r{sortsol::run_sort(parsed.job, options), {}};
  r.output = read_bytes(job.output);
  return r;
}

// Job 1 keys as the front end writes them for a header length h.
std::vector<std::string> job1_keys(std::size_t h) {
  // Offsets are the M01 positions plus h. With h = 12 the stay key starts at 24 and the dates at
  // 66 and 76, the same statements the M13 job file test reads.
  auto n = [h](std::size_t off) { return std::to_string(off + h); };
  return {"KEY(String,ASC,0," + n(12) + ",7)", "KEY(String,ASC,0," + n(76) + ",4)", "KEY(UIntS,ASC,0," + n(74) + ",2)",
          "KEY(Date,ASC,0," + n(54) + ",\"DDMMYYYY\")", "KEY(Date,ASC,0," + n(64) + ",\"DDMMYYYY\")"};
}

TEST(SortJobs, RhsJobOrdersByStayYearWeekEntryAndExitDate) {
  // Header lengths: none for M01, and the 12-character grouping for M13.
  for (std::size_t h : {0u, 12u}) {  // M01 and M13 files
    ScratchDir dir;
    const std::string blank(8, ' ');
    const std::vector<std::string> input{
        rhs(h, "0000002", "012021", "01012021", blank, "A"),
        rhs(h, "0000001", "522020", "21122020", blank, "B"),
        rhs(h, "0000001", "012021", "21122020", "05012021", "C"),  // year 2021 after 2020 despite week 01
        rhs(h, "0000001", "522020", "20122020", blank, "D"),       // same week as B, entered a day earlier
        rhs(h, "0000002", " 92021", "01012021", blank, "E"),       // week 9: after 08 although " 9" < "08" as bytes
        rhs(h, "0000002", "082021", "01012021", blank, "G"),
        rhs(h, "0000003", "012021", "31122020", blank, "H"),       // 2020 before 2021 although "31" > "01"
        rhs(h, "0000003", "012021", "01012021", blank, "I"),       // blank exit date first
        rhs(h, "0000003", "012021", "01012021", "03012021", "J"),
        rhs(h, "0000003", "012021", "01012021", "02012021", "K"),
        rhs(h, "0000002", "012021", "01012021", blank, "L"),       // same keys as A: stays after it
    };
    JobLines job{dir.file("rhs.txt"), dir.file("$$$in.srt"), "", true, job1_keys(h), ""};
    write_bytes(job.input, lines(input));
    JobRun r = run_job(dir, job);
    ASSERT_FALSE(r.outcome.error) << r.outcome.error->message;
    std::string order;
    for (const auto& rec : split(r.output)) order += tag_of(rec, h);
    // Stay 0000001 gives D and B (year 2020, D entered a day earlier), then C (2021). Stay 0000002
    // gives A and L (equal keys, input order), then G (week 08) and E (week 9). Stay 0000003 gives
    // H (entered in 2020), then I, K and J by exit date, with the blank exit first.
    EXPECT_EQ(order, "DBCALGEHIKJ") << "h=" << h;
    EXPECT_EQ(r.outcome.figures.records_read, 11);
    EXPECT_EQ(r.outcome.figures.records_removed, 0);
    // Only the output, the job file and the input remain.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"$$$in.srt", "fich1.ssp", "rhs.txt"})) << "no temporary left";
  }
}

// ANO-HOSP: integrity key (4), ano code (4), anonymous number (17), HOSP number (20).
std::string ano_hosp(const std::string& anonymous, const std::string& hosp) {
  // The first 8 bytes are the integrity key and the ano code. With the anonymous number padded to
  // 17, the HOSP number starts at 25, where jobs 2 and 3 key on its 20 bytes.
  return "C0DE0001" + anonymous + std::string(17 - anonymous.size(), ' ') + hosp + std::string(20 - hosp.size(), ' ');
}
// HOSP-PMSI: SSR stay number (7), HOSP number (20).
std::string hosp_pmsi(const std::string& stay, const std::string& hosp) {
  // The stay number takes bytes 0 to 6, so the HOSP number starts at 7, which is job 4's key.
  return stay + hosp + std::string(20 - hosp.size(), ' ');
}
// ANO-PMSI: ano code (4), link status (1), anonymous number (17), SSR stay number (7).
std::string ano_pmsi(const std::string& anonymous, const std::string& stay) {
  // The first 5 bytes hold the ano code and the link status. After 17 bytes of anonymous number,
  // the stay number starts at 22, the 7-byte key of jobs 5 and 6.
  return "00010" + anonymous + std::string(17 - anonymous.size(), ' ') + stay;
}

TEST(SortJobs, PurgeJobsDropDuplicatesAndCountThem) {
  // x1 and y1 share HOSP number H1 and differ in their anonymous number; z2 alone has H2.
  const std::string x1 = ano_hosp("ANONX", "H1"), y1 = ano_hosp("ANONY", "H1"), z2 = ano_hosp("ANONZ", "H2");
  // Both SRHA records share their first 7 bytes, which form job 7's key, and differ after them.
  // Job 7 therefore keeps them in input order, b before a.
  const std::string srha_a = "0000007020120210512345678", srha_b = "0000007020120210599999999";
  struct Case {
    const char* what;
    std::string key, filter;
    std::vector<std::string> input, expected;
    std::int64_t removed;
  };
  // In the second case x1 and y1 have equal keys and keep their input order, while the later x1 is
  // an exact copy and is removed. Under the KEYS filter in the third case, x1 goes because it
  // follows y1 with the same HOSP number.
  const Case cases[] = {
      {"job 2: three identical ANO-HOSP records, one stays", "KEY(String,ASC,0,25,20)", "FILTER(DUPLICATES,RECORD)",
       {z2, z2, z2}, {z2}, 2},
      {"job 2: same HOSP number, different records, both stay; an equal record further on goes",
       "KEY(String,ASC,0,25,20)", "FILTER(DUPLICATES,RECORD)", {z2, x1, y1, x1}, {x1, y1, z2}, 1},
      {"job 3: same HOSP number, the first record stays", "KEY(String,ASC,0,25,20)", "FILTER(DUPLICATES,KEYS)",
       {z2, y1, x1}, {y1, z2}, 1},
      {"job 4: no duplicate, nothing removed", "KEY(String,ASC,0,7,20)", "FILTER(DUPLICATES,RECORD)",
       {hosp_pmsi("0000002", "H9"), hosp_pmsi("0000001", "H10")},
       {hosp_pmsi("0000001", "H10"), hosp_pmsi("0000002", "H9")}, 0},
      {"job 5: exact ANO-PMSI duplicates", "KEY(String,ASC,0,22,7)", "FILTER(DUPLICATES,RECORD)",
       {ano_pmsi("B", "0000002"), ano_pmsi("A", "0000001"), ano_pmsi("B", "0000002")},
       {ano_pmsi("A", "0000001"), ano_pmsi("B", "0000002")}, 1},
      {"job 6: same SSR number", "KEY(String,ASC,0,22,7)", "FILTER(DUPLICATES,KEYS)",
       {ano_pmsi("B", "0000001"), ano_pmsi("A", "0000001")}, {ano_pmsi("B", "0000001")}, 1},
      {"job 7: SRHA exact duplicates", "KEY(String,ASC,0,0,7)", "FILTER(DUPLICATES,RECORD)",
       {srha_b, srha_a, srha_b}, {srha_b, srha_a}, 1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    JobLines job{dir.file("in.$$$"), dir.file("out.srt"), dir.file("etape1.err"), false, {c.key}, c.filter};
    write_bytes(job.input, lines(c.input));
    JobRun r = run_job(dir, job);
    ASSERT_FALSE(r.outcome.error) << c.what << ": " << r.outcome.error->message;
    EXPECT_EQ(split(r.output), c.expected) << c.what;
    EXPECT_EQ(r.outcome.figures.records_read, static_cast<std::int64_t>(c.input.size())) << c.what;
    EXPECT_EQ(r.outcome.figures.records_removed, c.removed) << c.what;
    // In every case here, records written equals records read minus records removed.
    EXPECT_EQ(r.outcome.figures.records_written, static_cast<std::int64_t>(c.expected.size())) << c.what;
  }
}

TEST(SortJobs, RecordsAreBytesUpToTheLineEnd) {
  struct Case {
    const char* what;
    std::string input, expected;
  };
  // Records end at LF, and a CR just before it is dropped with it. The output ends each record
  // with CR LF.
  const Case cases[] = {
      {"the last record may lack its line end", "b\r\na", "a\r\nb\r\n"},
      {"a line feed alone ends a record", "b\na\n", "a\r\nb\r\n"},
      {"a lone carriage return is content", "b\r\na\rz\r\n", "a\rz\r\nb\r\n"},
      {"empty records sort first and stay", "b\r\n\r\na\r\n", "\r\na\r\nb\r\n"},
      {"an empty file gives an empty output", "", ""},
      {"NUL bytes are content", std::string("b\0\r\na\0\r\n", 8), std::string("a\0\r\nb\0\r\n", 8)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    JobLines job{dir.file("in"), dir.file("out"), "", false, {"KEY(String,ASC,0,0,1)"}, ""};
    write_bytes(job.input, c.input);
    JobRun r = run_job(dir, job);
    ASSERT_FALSE(r.outcome.error) << c.what;
    EXPECT_EQ(r.output, c.expected) << c.what;
  }
}

TEST(SortJobs, LogReportIsAppendedToWhatTheLogHolds) {
  ScratchDir dir;
  JobLines job{dir.file("anohosp"), dir.file("anohosp1b.srt"), dir.file("etape1.err"), false,
              {"KEY(String,ASC,0,25,20)"}, "FILTER(DUPLICATES,RECORD)"};
  const std::string z2 = ano_hosp("ANONZ", "H2");
  write_bytes(job.input, lines({z2, z2, z2}));
  // The log already holds a line, and the report must be added after it, not replace it.
  write_bytes(job.log, "A10 - ligne existante\r\n");
  JobRun r = run_job(dir, job);
  ASSERT_FALSE(r.outcome.error);
  const std::string log = read_bytes(job.log);
  // The report is written in CP1252, so the expected text is converted because of its accented
  // words.
  const std::string cp = *pmsi::utf8_to_cp1252(
      "   Enregistrements lus       : 3\r\n"
      "   Enregistrements supprimés : 2\r\n"
      "   Enregistrements écrits    : 1\r\n");
  // rfind from position 0 tests for a prefix: the old content, an empty line, then the header
  // naming the input and output paths.
  EXPECT_EQ(log.rfind("A10 - ligne existante\r\n\r\nTri sortsol de " + job.input + " vers " + job.output + "\r\n", 0), 0u)
      << log;
  // The counts are 3 read, 2 removed as copies of z2, and 1 written.
  EXPECT_NE(log.find(cp), std::string::npos) << log;
}

}  // namespace
