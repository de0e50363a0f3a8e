// Inputs larger than the memory budget: sorted runs on disk, merged with a
// bounded fan-in, give what the in-memory sort gives; failures leave the
// output as it was and no temporary behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "sort_job.h"
#include "job_file.h"
#include "sortsol/sortsol.h"
#include "sortsol_test_util.h"

namespace {

using namespace sortsol_test;
using sortsol::DuplicateFilter;

// Records: text key (3), number (2, blank-padded), date DDMMYYYY (8), payload
// (1). Few distinct values, so large groups of equal keys and exact
// duplicates far apart in the input.
std::vector<std::string> random_records(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  const char* texts[] = {"AAA", "AAB", "ABA", "B  "};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    char rec[32];
    // Each record is 14 bytes: 3 of text, a number from 0 to 12 padded to 2 with a blank, day 01
    // to 03, month 01 to 02, year 2019 to 2021, and one payload letter from x to z. For instance
    // "AAB", " 7", "03", "02", "2020" and "y" give "AAB 703022020y". rec[32] leaves room for the
    // terminator.
    std::snprintf(rec, sizeof rec, "%s%2u%02u%02u%04u%c", texts[rng() % 4], static_cast<unsigned>(rng() % 13),
                  static_cast<unsigned>(rng() % 3 + 1), static_cast<unsigned>(rng() % 2 + 1),
                  static_cast<unsigned>(2019 + rng() % 3), static_cast<char>('x' + rng() % 3));
    out.push_back(rec);
  }
  return out;
}

// The keys cover the first 13 bytes: text at 0 for 3, an unsigned number at 3 for 2, and a
// DDMMYYYY date at 5 whose length comes from its format. The payload byte at 13 is in no key, so
// records that differ only there have equal keys.
const std::vector<std::string> kKeys{"KEY(String,ASC,0,0,3)", "KEY(UIntS,ASC,0,3,2)", "KEY(Date,ASC,0,5,\"DDMMYYYY\")"};

// Reference result from the definitions: the first occurrence of each record
// (or of each key) in input order, then a stable sort on the decoded keys.
std::vector<std::string> reference(const std::vector<std::string>& input, DuplicateFilter filter) {
  auto key = [](const std::string& r) {
    // The tuple puts the date's year, month and day in that order so dates compare by time, not by
    // their DDMMYYYY bytes. "AAB 703022020y" yields ("AAB", 7, "2020", "02", "03"), and stoi skips
    // the padding blank of " 7".
    return std::make_tuple(r.substr(0, 3), std::stoi(r.substr(3, 2)), r.substr(9, 4), r.substr(7, 2), r.substr(5, 2));
  };
  std::vector<std::string> kept;
  std::set<std::string> records;
  // decltype does not evaluate its operand, so input[0] is never read, even when input is empty.
  std::set<decltype(key(input[0]))> keys;
  for (const auto& r : input) {
    // insert fails for a value already in the set, so only the first occurrence passes. With
    // DuplicateFilter::none neither set is used.
    if (filter == DuplicateFilter::record && !records.insert(r).second) continue;
    if (filter == DuplicateFilter::keys && !keys.insert(key(r)).second) continue;
    kept.push_back(r);
  }
  // Stability keeps records with equal decoded keys in input order, including those that differ
  // only in the payload, and the program's output must match that byte for byte.
  std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return kept;
}

// Parses a job for the scratch input and output, with no log, the fixed keys and the given filter
// line (empty for none). A parse failure is recorded, but the job is still returned.
sortsol::SortJob job_for(const ScratchDir& dir, const std::string& filter) {
  JobLines job{dir.file("in"), dir.file("out"), "", false, kKeys, filter};
  auto parsed = sortsol::parse_job_file(job.text(), "fich1.ssp");
  EXPECT_FALSE(parsed.error);
  return parsed.job;
}

TEST(ExternalSort, RunsAndMergesGiveTheInMemoryResult) {
  const std::vector<std::string> input = random_records(3000, 7);
  const std::pair<std::string, DuplicateFilter> filters[] = {
      {"", DuplicateFilter::none},
      {"FILTER(DUPLICATES,RECORD)", DuplicateFilter::record},
      {"FILTER(DUPLICATES,KEYS)", DuplicateFilter::keys}};
  // Each filter gets a fresh directory, so the output and leftovers of one case cannot affect the
  // next.
  for (const auto& [line, filter] : filters) {
    ScratchDir dir;
    write_bytes(dir.file("in"), lines(input));
    const sortsol::SortJob job = job_for(dir, line);
    const std::string expected = lines(reference(input, filter));

    // Without options the whole input is sorted in memory, which is why no run is counted.
    auto in_memory = sortsol::run_sort(job);
    ASSERT_FALSE(in_memory.error) << in_memory.error->message;
    EXPECT_EQ(in_memory.figures.runs, 0);
    EXPECT_EQ(read_bytes(dir.file("out")), expected) << line;

    struct Budget {
      std::size_t memory, fan_in;
      std::int64_t min_runs, min_passes;
    };
    // Many runs merged 3 at a time over several passes; and a few runs
    // merged once with the last chunk, which stays in memory.
    for (const Budget& b : {Budget{4096, 3, 10, 3}, Budget{65536, 16, 1, 1}}) {
      sortsol::SortOptions options;
      options.memory_bytes = b.memory;
      options.fan_in = b.fan_in;
      auto external = sortsol::run_sort(job, options);
      ASSERT_FALSE(external.error) << external.error->message;
      // Merging 10 runs 3 at a time goes from 10 to 4, then 2, then 1, so the first budget expects
      // at least 3 passes.
      EXPECT_GE(external.figures.runs, b.min_runs) << line << b.memory;
      EXPECT_GE(external.figures.merge_passes, b.min_passes) << line << b.memory;
      EXPECT_EQ(read_bytes(dir.file("out")), expected) << line << b.memory;
      // records_read counts every input record, before any filter removes some.
      EXPECT_EQ(external.figures.records_read, 3000);
      // Duplicates lie far apart in the input and land in different runs, yet the merge must
      // remove exactly as many as the in-memory sort does.
      EXPECT_EQ(external.figures.records_removed, in_memory.figures.records_removed) << line << b.memory;
      // After each external run only the input and output remain: every run file is removed.
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "out"})) << "temporaries removed";
    }
  }
}

TEST(ExternalSort, ARecordLongerThanTheBudgetIsSortedWhole) {
  ScratchDir dir;
  // At 20000 bytes this record alone exceeds the 1024-byte budget. It must come out neither split
  // nor cut, between "a" and "c".
  const std::string longest(20000, 'b');
  write_bytes(dir.file("in"), lines({"c", longest, "a"}));
  sortsol::SortOptions tiny;
  tiny.memory_bytes = 1024;
  auto r = sortsol::run_sort(job_for(dir, ""), tiny);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(read_bytes(dir.file("out")), lines({"a", longest, "c"}));
}

// A disk that fills after a number of bytes.
std::size_t g_room = 0;
// Has fwrite's signature so it can be set as SortOptions::write. A write that does not fit in
// g_room writes nothing at all, sets errno to ENOSPC and returns 0, so the sort fails once a
// chosen number of bytes has been written.
std::size_t filling_disk(const void* data, std::size_t size, std::size_t count, std::FILE* f) {
  std::size_t n = size * count;
  if (n > g_room) {
    errno = ENOSPC;
    return 0;
  }
  // Room is taken before the real write, so the counter covers every byte handed over.
  g_room -= n;
  return std::fwrite(data, size, count, f);
}

TEST(ExternalSort, AFullDiskLeavesTheOutputAsItWasAndNoTemporary) {
  const std::vector<std::string> input = random_records(500, 3);
  struct Case {
    const char* what;
    std::size_t memory, room;
  };
  // Each case pairs a memory budget with a room size chosen so that the labelled phase reaches the
  // limit. ASSERT_TRUE on the error checks that it does.
  const Case cases[] = {{"in memory", 0, 100}, {"while writing runs", 2048, 3000}, {"while merging", 2048, 8000},
                         {"while merging with the last chunk", 16384, 6000}};
  for (const Case& c : cases) {
    ScratchDir dir;
    write_bytes(dir.file("in"), lines(input));
    // A previous output lets the test see that a failed sort neither replaces nor truncates it.
    write_bytes(dir.file("out"), "previous output\r\n");
    sortsol::SortOptions options;
    options.memory_bytes = c.memory;
    options.write = &filling_disk;
    // filling_disk is a plain function pointer and cannot carry state, so its room lives in a
    // global that must be reset before every run.
    g_room = c.room;
    auto r = sortsol::run_sort(job_for(dir, "FILTER(DUPLICATES,RECORD)"), options);
    ASSERT_TRUE(r.error) << c.what;
    EXPECT_EQ(r.error->code, SSI_ERR_DISK_FULL) << c.what;
    EXPECT_EQ(read_bytes(dir.file("out")), "previous output\r\n") << c.what;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "out"})) << c.what;
  }
}

TEST(ExternalSort, FilesThatCannotBeOpenedAreReportedBeforeAnyOutput) {
  struct Case {
    const char* what;
    std::string input, output, log;
    int code;
  };
  ScratchDir dir;
  write_bytes(dir.file("in"), "b\r\na\r\n");
  const std::string missing_dir = dir.file("absent");
  // Each case breaks one path: a file that does not exist, the directory itself given as input,
  // and an output or a log in a folder that does not exist.
  const Case cases[] = {
      {"input missing", dir.file("nothing"), dir.file("out"), "", SSI_ERR_INPUT},
      {"input is a directory", dir.file("."), dir.file("out"), "", SSI_ERR_INPUT},
      {"output directory missing", dir.file("in"), missing_dir + "/out", "", SSI_ERR_OUTPUT},
      {"log directory missing", dir.file("in"), dir.file("out"), missing_dir + "/etape1.err", SSI_ERR_LOG},
  };
  for (const Case& c : cases) {
    JobLines job{c.input, c.output, c.log, false, {"KEY(String,ASC,0,0,1)"}, ""};
    auto parsed = sortsol::parse_job_file(job.text(), "f");
    ASSERT_FALSE(parsed.error);
    auto r = sortsol::run_sort(parsed.job);
    ASSERT_TRUE(r.error) << c.what;
    EXPECT_EQ(r.error->code, c.code) << c.what << ": " << r.error->message;
    // Only the input remains. Even a log that cannot be opened leaves no output file behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in"})) << c.what;
  }
}

}  // namespace
