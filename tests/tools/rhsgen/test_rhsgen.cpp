/*
 * Checks the RHS generator: the same seed gives the same bytes, the line count asked for is met
 * exactly, each line has its format's layout and code, lines follow the front end's sort order,
 * faults come at the rates asked for, and options are parsed or refused. Built with
 * RHSGEN_WITH_GROUPER, the grouper's own detection, stay sequence checks, field controls, CCAM
 * transcoding lookup and a full in-process verdan run recount what the generator's Summary claims.
 * The tests rely on the helpers below: make generates a text, lines_of splits it on CR LF,
 * format_index and record_of find the record the grouper reads, and faulty builds the shared
 * options.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/fields.h"
#include "formats/rhs.h"
#include "grouper/dates.h"
#include "grouper/detect_format.h"
#include "grouper/transcode.h"
#include "rhsgen/catalogue.h"
#include "rhsgen/rhsgen.h"
#include "test_support/bytes.h"

#ifdef RHSGEN_WITH_GROUPER
#include <cstdio>
#include <filesystem>

#include "common/textfile.h"
#include "grouper/controls.h"
#include "grouper/driver.h"
#include "grouper/run.h"
#include "grouper/tables.h"
#include "grouper/sequence.h"
#endif

namespace {

using rhsgen::Options;
using rhsgen::Summary;

// Generates into memory with the given catalogue. A generation error fails the current test and
// yields an empty text, so the caller goes on with zero lines instead of stopping.
std::string make(const Options& o, Summary* s = nullptr,
                 const rhsgen::Catalogue& c = rhsgen::Catalogue::built_in()) {
  auto text = rhsgen::generate_to_string(o, c, s);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
  return text.ok() ? text.value() : std::string();
}

// Lines without their CR LF; every line must end with CR LF and hold no other
// line-end byte.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    // A tail with no CR LF is reported and dropped, so a missing final line end shows as a failure
    // plus one line fewer. For example, "A\r\nB" gives {"A"} and one failure.
    EXPECT_NE(end, std::string::npos) << "last line without CR LF";
    if (end == std::string::npos) break;
    std::string line = text.substr(pos, end - pos);
    // Only the CR LF pair is searched for, so a lone CR or LF inside a line would otherwise go
    // unseen.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    out.push_back(std::move(line));
    pos = end + 2;
  }
  return out;
}

int format_index(std::string_view line) {
  // Reads the code at the record's fixed code offset and returns its index among the first six
  // entries of kFormats, or -1 for any other code.
  const std::string_view code = pmsi::field(line, formats::rhs::kFormatCodeOffset, formats::rhs::kFormatCodeWidth);
  for (int i = 0; i < 6; ++i)
    if (formats::rhs::kFormats[static_cast<std::size_t>(i)].code == code) return i;
  return -1;
}

// The record as the grouper sees it after detection.
std::string_view record_of(std::string_view line) {
  const int f = format_index(line);
  // Formats with leading grouping put kLeadingGroupingWidth characters before the record;
  // stripping them lets the record's own offsets apply. A line of unknown format (-1) is left
  // whole.
  return f >= 0 && formats::rhs::kFormats[static_cast<std::size_t>(f)].leading_grouping
             ? line.substr(formats::rhs::kLeadingGroupingWidth)
             : line;
}

Options faulty(long count, std::uint64_t seed) {
  // Fault rates are given in field order: format, blocking, non-blocking, sequence and
  // out-of-period, as the rate checks and the named fields used later show.
  Options o;
  o.count = count;
  o.seed = seed;
  o.tables = PMSI_PROGRAM_DIR;  // the demo tables, for the identical read groupings
  o.faults = {0.02, 0.03, 0.04, 0.1, 0.05};
  return o;
}

TEST(Rhsgen, SameSeedGivesSameBytesAndAnotherSeedOthers) {
  // Semester 1 is paired with 1999 and semester 2 with 1998. Running the same options twice must
  // give equal bytes, and changing only the seed must give different ones.
  for (int semester : {1, 2}) {
    Options o = faulty(3000, 42);
    o.semester = semester;
    o.year = semester == 1 ? 1999 : 1998;
    const std::string a = make(o);
    EXPECT_EQ(a, make(o));
    o.seed = 43;
    EXPECT_NE(a, make(o));
  }
}

TEST(Rhsgen, WritesExactlyTheCountAskedFor) {
  // Zero must give an empty text. Both the lines split out and Summary::lines must equal the
  // count.
  for (long count : {0L, 1L, 7L, 2500L}) {
    Options o = faulty(count, 5);
    Summary s;
    EXPECT_EQ(static_cast<long>(lines_of(make(o, &s)).size()), count);
    EXPECT_EQ(s.lines, count);
  }
}

// Every line carries its format's code and has the length its act count
// gives: L + n x M, plus the leading grouping; the record's own code is the
// one of its version without grouping. Field faults keep the layout.
TEST(Rhsgen, EveryLineHasTheLengthAndCodeOfItsFormat) {
  // Each format alone, then all six at equal weight.
  const std::vector<std::array<int, 6>> mixes = {
      {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0},
      {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1}};
  for (const auto& mix : mixes) {
    Options o = faulty(4000, 11);
    // With no format faults, every line must carry one of the six codes, which the ASSERT_GE below
    // relies on.
    o.faults.format = 0;
    o.format_weights = mix;
    Summary s;
    const auto lines = lines_of(make(o, &s));
    std::array<long, 6> seen{};
    for (const std::string& line : lines) {
      const int f = format_index(line);
      ASSERT_GE(f, 0) << line;
      // A format given weight 0 must never appear.
      ASSERT_GT(mix[static_cast<std::size_t>(f)], 0) << line;
      ++seen[static_cast<std::size_t>(f)];
      const formats::rhs::FormatSpec& spec = formats::rhs::kFormats[static_cast<std::size_t>(f)];
      const std::string_view rec = record_of(line);
      // f & ~1 clears the low bit, so index 3 maps to 2 and index 5 maps to 4. Each
      // leading-grouping format's record thus carries the code of the entry before it.
      ASSERT_EQ(pmsi::field(rec, formats::rhs::kFormatCodeOffset, 3),
                formats::rhs::kFormats[static_cast<std::size_t>(f & ~1)].code);
      ASSERT_GE(rec.size(), spec.min_length) << line;
      // The act count sits in the last two characters of the minimal record. The full length is
      // then min_length plus that count times act_width; for example, 3 acts of width M give L +
      // 3M.
      const long acts = pmsi::read_blank_tolerant(pmsi::field(rec, spec.min_length - 2, 2));
      EXPECT_LE(acts, 10);
      ASSERT_EQ(rec.size(), spec.min_length + static_cast<std::size_t>(acts) * spec.act_width) << line;
#ifdef RHSGEN_WITH_GROUPER
      // Detection runs on a copy, so the line printed in failure messages stays as generated.
      std::string copy = line;
      const grouper::Detection d = grouper::detect_format(copy);
      ASSERT_EQ(d.result, grouper::kAccepted) << line;
      EXPECT_EQ(d.version, spec.version);
      // Only leading-grouping formats expose a read grouping, their first 9 characters; the others
      // report kNoReadGrouping.
      EXPECT_EQ(d.read_grouping_view(),
                spec.leading_grouping ? std::string_view(line).substr(0, 9) : formats::rhs::kNoReadGrouping);
#endif
    }
    EXPECT_EQ(seen, s.per_format);
  }
}

// Keys of the front end's first sort job, each read at the record's own
// offsets: stay number and year as text, week as a number, the two dates
// in calendar order (a blank date first).
using SortKey = std::tuple<std::string, std::string, long, long, long>;

// Turns DDMMYYYY into a YYYYMMDD number. For example, "03032003" gives 2003×10000 + 3×100 + 3 =
// 20030303, and a blank date gives 0, so it sorts before any real date.
long date_key(std::string_view d) {
  if (pmsi::is_blank(d)) return 0;
  return pmsi::read_atoi(d.substr(4, 4)) * 10000 + pmsi::read_atoi(d.substr(2, 2)) * 100 +
         pmsi::read_atoi(d.substr(0, 2));
}

SortKey sort_key(std::string_view rec) {
  namespace v1 = formats::rhs::v1;
  const std::string_view week = pmsi::field(rec, v1::week.offset, v1::week.width);
  // The week field holds the week then the year. "102003" gives the year "2003" as text and week
  // 10 as a number. The tuple then compares stay number, year, week, entry date and exit date in
  // that order.
  return {std::string(pmsi::field(rec, v1::stay_number.offset, v1::stay_number.width)),
          std::string(week.substr(2, 4)), pmsi::read_atoi(week.substr(0, 2)),
          date_key(pmsi::field(rec, v1::entry_date.offset, v1::entry_date.width)),
          date_key(pmsi::field(rec, v1::exit_date.offset, v1::exit_date.width))};
}

TEST(Rhsgen, LinesComeInTheFrontEndsSortOrder) {
  for (int semester : {1, 2}) {
    Options o = faulty(20000, 3);
    o.semester = semester;
    // Raised out-of-period and sequence rates put many disturbed lines into the sort. Each
    // adjacent pair must then be non-decreasing.
    o.faults.out_of_period = 0.2;
    o.faults.sequence = 0.3;
    const auto lines = lines_of(make(o));
    for (std::size_t i = 1; i < lines.size(); ++i)
      ASSERT_LE(sort_key(record_of(lines[i - 1])), sort_key(record_of(lines[i])))
          << "line " << i + 1 << "\n" << lines[i - 1] << "\n" << lines[i];
  }
}

TEST(Rhsgen, FaultsAppearAtTheRequestedRates) {
  Options o = faulty(40000, 8);
  Summary s;
  const auto lines = lines_of(make(o, &s));
  const double rhs = static_cast<double>(s.lines - s.format_faults);
  // Each rate is accepted within ±25%. For example, 40000 lines at 2% format faults leave about
  // 39200 RHS; the 3% blocking rate then expects 1176 lines, and anything from 883 to 1469 passes.
  auto near = [](double got, double want) { return got > want * 0.75 && got < want * 1.25; };
  EXPECT_PRED2(near, s.format_faults, 0.02 * rhs);
  EXPECT_PRED2(near, s.blocking_faults, 0.03 * rhs);
  EXPECT_PRED2(near, s.non_blocking_faults, 0.04 * rhs);
  // The out-of-period rate is measured against all lines, while the field fault rates are measured
  // against the lines that are not format faults.
  EXPECT_PRED2(near, s.out_of_period, 0.05 * static_cast<double>(s.lines));
  EXPECT_GT(s.sequence_faults, 0);
#ifdef RHSGEN_WITH_GROUPER
  // Counted again with the grouper's own detection and period window.
  grouper::PeriodWindow window;
  // The window comes from the options' semester and year, and failing to build it stops the test.
  ASSERT_TRUE(grouper::period_window(o.semester, o.year, window));
  long rejected = 0, out_of_period = 0;
  for (std::string line : lines) {
    const grouper::Detection d = grouper::detect_format(line);
    if (d.result != grouper::kAccepted) {
      ++rejected;
      continue;
    }
    // The week is read at its version 1 offset on the line after detection and tested against the
    // window.
    const long code = grouper::week_field_code(pmsi::field(line, formats::rhs::v1::week.offset, 6));
    if (!window.contains(code)) ++out_of_period;
  }
  EXPECT_EQ(rejected, s.format_faults);
  EXPECT_EQ(out_of_period, s.out_of_period);
#endif
}

#ifdef RHSGEN_WITH_GROUPER
// Stays that the grouper's sequence checks find faulty: exactly those given a
// sequence fault, whatever the other faults.
long faulty_stays(const Options& o, long* stays) {
  const auto lines = lines_of(make(o));
  // The sequence checks write their codes and messages to files, so these go into a folder with a
  // random name that is removed at the end.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("rhsgen_sequence_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  auto codes = pmsi::TextWriter::open((dir / "codes").string());
  auto messages = pmsi::TextWriter::open((dir / "messages").string());
  EXPECT_TRUE(codes.ok() && messages.ok());
  grouper::SequenceFiles files{&codes.value(), &messages.value()};
  std::vector<std::string> stay;
  long found = 0;
  *stays = 0;
  // Each gathered stay is numbered in turn and checked with semester "1" and year "2003".
  auto close_stay = [&] {
    if (stay.empty()) return;
    ++*stays;
    const int n = static_cast<int>(stay.size());
    // A long stay with out-of-period weeks may pass 50 RHS: not checked.
    const int result = grouper::check_stay_sequence(files, stay, n, *stays, "1", "2003");
    // Too many RHS is not counted as a fault; it is only expected from a stay longer than
    // kSequenceMaxRhs.
    if (result == grouper::kSequenceTooManyRhs) {
      EXPECT_GT(n, grouper::kSequenceMaxRhs);
    } else if (result != 0) {
      ++found;
    }
    stay.clear();
  };
  for (std::string line : lines) {
    if (grouper::detect_format(line).result != grouper::kAccepted) continue;
    // A stay is the run of consecutive accepted lines sharing the 7 characters from offset 12. A
    // change closes the stay being gathered, and this works because the lines come sorted by stay
    // number.
    if (!stay.empty() && stay.front().substr(12, 7) != line.substr(12, 7)) close_stay();
    stay.push_back(line);
  }
  // Closes the last stay, which no following line would close.
  close_stay();
  codes->close();
  messages->close();
  std::filesystem::remove_all(dir);
  return found;
}

TEST(Rhsgen, SequenceFaultsAreTheOnlyInconsistenciesTheGrouperFinds) {
  for (auto [rate, semester] : {std::pair{0.0, 1}, {0.0, 2}, {0.25, 1}, {0.25, 2}}) {
    Options o = faulty(20000, 21);
    o.semester = semester;
    // Sequence rates of 0 and 0.25, with the other fault rates held fixed. Both the stays found
    // faulty and the stay count must match the Summary.
    o.faults = {0.02, 0.05, 0.05, rate, 0.1};
    Summary s;
    make(o, &s);
    long stays = 0;
    EXPECT_EQ(faulty_stays(o, &stays), s.sequence_faults) << "rate " << rate;
    EXPECT_EQ(stays, s.stays);
    if (rate > 0) {
      EXPECT_GT(s.sequence_faults, 0);
    }
  }
}

// The grouper's field controls over every accepted line, with the table
// lookups answered from the catalogue (a known code is allowed everywhere).
struct ControlCount {
  long blocking = 0;      // lines with a blocking return code
  long non_blocking = 0;  // lines with only non-blocking codes
};

ControlCount control_lines(const std::string& text, const rhsgen::Catalogue& c) {
  // Matches by prefix: a catalogue entry that begins with the code counts as known.
  auto known = [](const std::vector<std::string>& v, std::string_view code) {
    for (const auto& k : v)
      if (k.compare(0, code.size(), code) == 0) return true;
    return false;
  };
  ControlCount out;
  std::string v1;
  for (std::string line : lines_of(text)) {
    const grouper::Detection d = grouper::detect_format(line);
    if (d.result != grouper::kAccepted) continue;
    // Accepted lines are rewritten into the version 1 shape, so one set of offsets serves every
    // format.
    grouper::to_version1_shape(line, v1);
    std::array<pmsi::DiagnosisSlot, pmsi::kDiagnosisSlotCount> diags{};
    for (std::size_t i = 0; i < diags.size(); ++i) {
      const std::string_view code = std::string_view(v1).substr(formats::rhs::v1::diag_1.offset + 6 * i, 6);
      std::copy(code.begin(), code.end(), diags[i].code.begin());
      diags[i].positions = 0xFF;
      diags[i].data_size = 1;
      // Every slot gets the same positions and data size. The one data byte then differs only by
      // whether any of the four diagnosis lists knows the code.
      diags[i].data[0] = known(c.main_diagnoses, code) || known(c.second_diagnoses, code) ||
                                 known(c.third_diagnoses, code) || known(c.assoc_diagnoses, code)
                             ? 11
                             : 0;
    }
    std::vector<pmsi::ActSlot> acts;
    const long n = pmsi::read_blank_tolerant(pmsi::field(v1, formats::rhs::v1::act_count.offset, 2));
    // At most 10 acts are read, whatever the count field says. The act width from detection
    // chooses the list: 4 means CdAM, any other width means CCAM.
    for (long i = 0; i < n && i < 10; ++i) {
      pmsi::ActSlot a;
      a.width = static_cast<int>(d.act_width);
      const std::string_view code =
          pmsi::field(v1, formats::rhs::v1::kActsOffset + static_cast<std::size_t>(i) * d.act_width, d.act_width);
      std::copy(code.begin(), code.end(), a.code.begin());
      a.act_class = known(a.width == 4 ? c.cdam_acts : c.ccam_acts, code) ? 1 : 0;
      acts.push_back(a);
    }
    const std::string monday = grouper::week_monday(pmsi::field(v1, formats::rhs::v1::week.offset, 6));
    grouper::ErrorList errors;
    std::int16_t rc = 0, cm = 0, ghj = 0;
    grouper::run_controls({v1, monday, diags, acts}, errors, rc, cm, ghj);
    // A nonzero return code counts the line as blocking. Only a line without one can count as
    // non-blocking, so each line is counted at most once.
    if (rc != 0)
      ++out.blocking;
    else if (errors.count > 0)
      ++out.non_blocking;
  }
  return out;
}

// The built-in lists, and the demo classification's sources when present.
std::vector<rhsgen::Catalogue> catalogues() {
  std::vector<rhsgen::Catalogue> out{rhsgen::Catalogue::built_in()};
  // The built-in catalogue is always used, and the demo sources are added only when they load, so
  // the test runs over one or two catalogues.
  auto demo = rhsgen::Catalogue::from_sources(PMSI_SOURCE_DIR "/data/tables");
  if (demo.ok()) out.push_back(demo.value());
  return out;
}

TEST(Rhsgen, FieldFaultsAreTheOnlyOnesTheGrouperControlsFind) {
  for (const rhsgen::Catalogue& c : catalogues()) {
    // Three runs: no field faults, blocking only, and non-blocking only.
    for (auto [blocking, non_blocking] : {std::pair{0.0, 0.0}, {0.1, 0.0}, {0.0, 0.1}}) {
      Options o = faulty(20000, 33);
      o.faults = {0.02, blocking, non_blocking, 0.1, 0.05};
      Summary s;
      const ControlCount found = control_lines(make(o, &s, c), c);
      EXPECT_EQ(found.blocking, s.blocking_faults) << c.origin;
      EXPECT_EQ(found.non_blocking, s.non_blocking_faults) << c.origin;
    }
  }
}
#endif

#ifdef RHSGEN_WITH_GROUPER
// Old CCAM codes are the ones the grouper's transcoding lists know: V0 codes
// found as such, deleted codes as deleted, and nothing else.
TEST(Rhsgen, OldCcamCodesAreTheOnesTheTranscodingKnows) {
  rhsgen::Catalogue from_list = rhsgen::Catalogue::built_in();
  // This catalogue is the built-in one plus the V0 list read from the source data.
  ASSERT_TRUE(from_list.read_ccam_v0_list(PMSI_SOURCE_DIR "/data/ccam/ccam_v0.txt").ok());
  for (const rhsgen::Catalogue& c : {rhsgen::Catalogue::built_in(), from_list}) {
    for (double rate : {0.0, 0.3}) {
      Options o = faulty(5000, 17);
      o.old_ccam.rate = rate;
      Summary s;
      long v0 = 0, deleted = 0;
      for (std::string line : lines_of(make(o, &s, c))) {
        const grouper::Detection d = grouper::detect_format(line);
        // Only accepted lines whose acts have the CCAM width are looked up.
        if (d.result != grouper::kAccepted || d.act_width != formats::rhs::kCcamActWidth) continue;
        const long n = pmsi::read_blank_tolerant(pmsi::field(line, formats::rhs::v23::act_count.offset, 2));
        for (long i = 0; i < n; ++i) {
          std::array<char, 10> replacement{};
          const auto act = pmsi::field(line, formats::rhs::v23::kActsOffset + 8 * static_cast<std::size_t>(i), 8);
          // A lookup result of 1 counts as a V0 code and -1 as a deleted one; any other result is
          // counted in neither.
          const int found = grouper::lookup_ccam_v0(act, replacement);
          v0 += found == 1;
          deleted += found == -1;
        }
      }
      EXPECT_EQ(v0, s.ccam_v0_acts);
      EXPECT_EQ(deleted, s.ccam_deleted_acts);
      if (rate > 0) {
        // At rate 0.3, both kinds must appear, with more V0 codes than deleted ones.
        EXPECT_GT(v0, deleted);
        EXPECT_GT(deleted, 0);
      }
    }
  }
}
#endif

#ifdef RHSGEN_WITH_GROUPER
namespace fs = std::filesystem;

// The RHA lines of verdan run in process over the generated (already
// sorted) file, from a temporary program directory with the demo tables.
std::vector<std::string> rha_of_run(const std::string& text, const Options& o) {
  const fs::path prog =
      fs::temp_directory_path() / ("rhsgen_identical_" + std::to_string(std::random_device{}()));
  fs::remove_all(prog);
  // A fresh program directory with a "wks" folder, holding copies of the five demo table files.
  fs::create_directories(prog / "wks");
  for (const char* name : {"arbressr.tab", "diag10sr.tab", "actecssr.tab", "ccamcssr.tab", "codegeog.tab"})
    fs::copy_file(fs::path(PMSI_PROGRAM_DIR) / name, prog / name);
  // The generated text becomes wks/$$$in.srt, the sorted input that verdan reads; its output is
  // then read back from wks/demo.rha.
  if (std::FILE* f = std::fopen((prog / "wks" / "$$$in.srt").string().c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string argv0 = (prog / "verdan").string(), semester = std::to_string(o.semester),
                    year = std::to_string(o.year);
  // argv0 names a file inside the temporary directory, followed by the input name, run name,
  // semester, year and a final "0".
  const char* words[] = {argv0.c_str(), "demo.txt", "demo", semester.c_str(), year.c_str(), "0"};
  EXPECT_EQ(grouper::verdan(words), grouper::kExitOk);
  std::vector<std::string> rha = lines_of(pmsi::test::read_bytes(prog / "wks" / "demo.rha"));
  fs::remove_all(prog);
  return rha;
}

// With share 1 every RHA but the out-of-period ones (which verdan alone
// sets to 90 904 96) carries a read grouping equal to the computed one,
// blocking errors, old CCAM codes and walk errors included; with share 0
// the tables are not even read and the groupings stay random.
TEST(Rhsgen, ReadGroupingsAreVerdansForTheShareAskedFor) {
  auto demo = rhsgen::Catalogue::from_sources(PMSI_SOURCE_DIR "/data/tables");
  ASSERT_TRUE(demo.ok());
  for (double share : {1.0, 0.5, 0.0}) {
    Options o = faulty(4000, 61);
    // Weight goes only to indices 1, 3 and 5, the formats named in the comment.
    o.format_weights = {0, 2, 0, 1, 0, 1};  // M11, M12, M13
    o.old_ccam.rate = 0.2;
    o.identical = share;
    // With share 0, the tables point to a missing directory, which shows they are never read.
    if (share == 0) o.tables = "no such directory";
    Summary s;
    const std::string text = make(o, &s, demo.value());
    const long rhs = s.lines - s.format_faults;
    long grouped = 0, identical = 0, out_of_period = 0;
    for (const std::string& rha : rha_of_run(text, o)) {
      ASSERT_GE(rha.size(), 33u) << rha;
      // Each RHA holds the read grouping at columns 15 to 23 and the computed one at 24 to 32,
      // hence the 33-character minimum.
      const std::string_view read = std::string_view(rha).substr(15, 9);
      const std::string_view computed = std::string_view(rha).substr(24, 9);
      // Out-of-period lines are counted and set aside before any comparison.
      if (computed.substr(2) == "9090496") {
        ++out_of_period;
        continue;
      }
      if (share == 1.0) {
        ASSERT_EQ(read, computed) << rha;
      }
      // Lines whose computed grouping has "90" at characters 2 and 3 are not counted as grouped.
      if (computed.substr(2, 2) == "90") continue;  // blocking error
      ++grouped;
      // Identity is judged on characters 4 to 6 of the two groupings.
      identical += read.substr(4, 3) == computed.substr(4, 3);
    }
    EXPECT_EQ(out_of_period, s.out_of_period);
    // At least 80% of RHS must be grouped. For example, with about 3900 RHS, more than 3120 must
    // pass.
    EXPECT_GT(grouped, rhs * 8 / 10);
    if (share == 1.0) {
      EXPECT_EQ(s.identical_groupings, rhs);
    } else if (share == 0.5) {
      EXPECT_GT(s.identical_groupings, rhs * 45 / 100);
      EXPECT_LT(s.identical_groupings, rhs * 55 / 100);
      EXPECT_GT(identical, grouped * 45 / 100);
    } else {
      EXPECT_EQ(s.identical_groupings, 0);
      EXPECT_LT(identical, grouped / 10);
      // Raising the share then makes the tables necessary, so generation must fail with an error
      // naming the missing directory.
      o.identical = 0.9;  // the tables are needed now, and missing
      auto failed = rhsgen::generate_to_string(o, demo.value());
      ASSERT_FALSE(failed.ok());
      EXPECT_NE(failed.error().find("no such directory"), std::string::npos) << failed.error();
    }
  }
}
#endif

TEST(Rhsgen, OptionsAreReadOrRefusedWithTheWordAtFault) {
  struct Case {
    std::vector<std::string_view> words;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"--seed", "7", "--count=10", "--semester", "2", "--year", "1998"}, true},
      {{"--formats", "M01,M13:3", "--blocking", "5%", "--out-of-period=0.1"}, true},
      {{"-o", "x.txt", "-n", "3", "--tables-src", "dir", "--finess", "2A0000001"}, true},
      {{"--identical", "75%", "--tables", "prog"}, true},
      {{"--identical", "1.1"}, false},
      {{"--year", "2004"}, false},
      {{"--semester", "3"}, false},
      {{"--formats", "M04"}, false},
      {{"--formats", "M01:0"}, false},
      {{"--blocking", "1.5"}, false},
      {{"--count"}, false},
      {{"--finess", "12345"}, false},
      {{"--colour", "red"}, false},
      {{"stray"}, false},
  };
  for (const Case& c : cases) {
    auto o = rhsgen::parse_options(c.words);
    EXPECT_EQ(o.ok(), c.ok) << c.words.front();
    if (!o.ok()) {
      // A refusal must quote something: its message has to contain a quote character.
      EXPECT_NE(o.error().find('\''), std::string::npos);
    }
  }
  auto o = rhsgen::parse_options(cases[1].words);
  ASSERT_TRUE(o.ok());
  // "M01,M13:3" gives M01 its default weight of 1 and M13 weight 3 at index 5. "5%" is read as
  // 0.05, and identical, not given here, defaults to 0.9.
  EXPECT_EQ(o->format_weights, (std::array<int, 6>{1, 0, 0, 0, 0, 3}));
  EXPECT_DOUBLE_EQ(o->faults.blocking, 0.05);
  EXPECT_DOUBLE_EQ(o->identical, 0.9);
  auto shared = rhsgen::parse_options(cases[3].words);
  ASSERT_TRUE(shared.ok());
  EXPECT_DOUBLE_EQ(shared->identical, 0.75);
  EXPECT_EQ(shared->tables, "prog");
  const std::string help = rhsgen::help_text();
  // Every option name, in its long form, must appear in the help text.
  for (const char* name : {"--seed", "--semester", "--year", "--count", "--formats", "--finess",
                           "--tables-src", "--output", "--format-errors", "--blocking",
                           "--non-blocking", "--sequence", "--out-of-period", "--ccam-v0",
                           "--ccam-deleted", "--ccam-v0-list", "--identical", "--tables", "--help"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
