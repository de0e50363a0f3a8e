// The Bilan of a launch: the code table against the controls' own source,
// the model on launches whose outputs are known (the end-to-end fixtures and
// generated files run through the real programs), and kestro-cli bilan in
// its three formats, read back by Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "cli_run.h"
#include "common/cp1252.h"
#include "formats/grouping_codes.h"
#include "grouper/controls.h"
#include "grouper/group.h"
#include "kestro/bilan.h"

namespace kestro::test {
namespace {

// PMSI_SOURCE_DIR is a macro set at build time that names the source tree. The fixtures and the
// controls' source are read from there in place, not copied.
const fs::path kSource = PMSI_SOURCE_DIR;
const fs::path kFixtures = kSource / "tests" / "e2e" / "fixtures";

// The file is read in binary so CR LF and Windows-1252 bytes come through untouched. A file that
// cannot be opened gives an empty string.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The codes the controls can append to a record's list, read from their
// source: every error(N) and the codes of each diagnosis position's rule.
std::set<int> codes_in_controls() {
  const std::string src = file_text(kSource / "grouper" / "src" / "controls.cpp");
  std::set<int> codes;
  // call matches literal numbers inside error(N). rule takes the first four numbers of each
  // DiagnosisRule kDiag… initialiser, which are the codes a diagnosis position can give.
  const std::regex call(R"(\berror\((\d+)\))"),
      rule(R"(DiagnosisRule kDiag\w*\{(\d+), (\d+), (\d+), (\d+),)");
  for (std::sregex_iterator i(src.begin(), src.end(), call), end; i != end; ++i)
    codes.insert(std::stoi((*i)[1]));
  // A code passed by name would escape this reading.
  const std::regex named(R"(\berror\(([^0-9)][^)]*)\))");
  const std::set<std::string> read_here = {"int code",       "code",           "rule.not_found",
                                           "rule.group_210", "rule.group_212", "rule.position_code"};
  for (std::sregex_iterator i(src.begin(), src.end(), named), end; i != end; ++i)
    EXPECT_TRUE(read_here.count((*i)[1])) << "a control's code this test does not read: " << (*i)[0];
  for (std::sregex_iterator i(src.begin(), src.end(), rule), end; i != end; ++i)
    for (int g = 1; g <= 4; ++g) codes.insert(std::stoi((*i)[g]));
  return codes;
}

TEST(BilanCodes, OneDescriptionForEachCodeTheControlsCanProduceAndNoneElse) {
  const std::set<int> emitted = codes_in_controls();
  // The lower bound catches regexes that quietly stop matching after the source changes layout,
  // which would otherwise let the loop below pass with almost no codes.
  ASSERT_GT(emitted.size(), 60u) << "the controls' source no longer reads as expected";
  // Across 0 to 999, each code the controls produce needs a full description whose blocking flag
  // agrees with is_non_blocking, and any code they do not produce must have no entry.
  for (int code = 0; code < 1000; ++code) {
    const CodeInfo* info = code_info(code);
    if (!emitted.count(code)) {
      EXPECT_EQ(info, nullptr) << "code " << code << " is described but no control produces it";
      continue;
    }
    ASSERT_NE(info, nullptr) << "code " << code << " has no description";
    EXPECT_EQ(info->code, code);
    EXPECT_FALSE(info->description.empty()) << code;
    EXPECT_FALSE(info->field.empty()) << code;
    EXPECT_EQ(info->blocking, !grouper::is_non_blocking(code)) << code;
  }
  // The weeks the grouping itself could not classify.
  const int outside = grouping_code_key(formats::kOutsidePeriod.ghj, formats::kOutsidePeriodReturnCode);
  std::set<int> grouping{outside};
  for (int walk :
       {grouper::kWalkTooManySteps, grouper::kWalkBranchBeyondHighest, grouper::kWalkNodeOutsideTree})
    grouping.insert(grouping_code_key(formats::kTreeWalkError.ghj, walk));
  for (int key : grouping) EXPECT_NE(code_info(key), nullptr) << key;
  EXPECT_EQ(grouping_code_key(formats::kBlockingControl.ghj, 47), 47);
  EXPECT_EQ(code_label(outside), "904-96");

  // The whole table: sorted, each key once, each one of the above.
  int previous = -1;
  for (const CodeInfo& c : all_codes()) {
    EXPECT_GT(c.code, previous);
    previous = c.code;
    EXPECT_TRUE(emitted.count(c.code) || grouping.count(c.code)) << c.code;
  }
  EXPECT_EQ(all_codes().size(), emitted.size() + grouping.size());
}

// A launch's files in a folder of their own.
struct Launch {
  pmsi::test::TempDir dir{"bilan"};
  void copy(const fs::path& from) {
    for (const auto& e : fs::directory_iterator(from))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir.path() / e.path().filename());
  }
  void put(const std::string& name, const fs::path& from) { fs::copy_file(from, dir.path() / name); }
  Bilan build(const std::string& base = "demo") const {
    auto b = build_bilan(dir.str(), base);
    EXPECT_TRUE(b) << (b ? "" : b.error());
    return b ? *b : Bilan{};
  }
};

// Linear search over the bilan's codes; null when the code is absent.
const BilanCode* find_code(const Bilan& b, int code) {
  for (const BilanCode& c : b.codes)
    if (c.code == code) return &c;
  return nullptr;
}

TEST(BilanModel, AMixedLaunchCountsCodesGroupsAndDifferences) {
  Launch l;
  l.copy(kFixtures / "main_mode0" / "expected");
  const Bilan b = l.build();
  EXPECT_EQ(b.rhs_file, "C:\\rhs\\demo.txt");
  const BilanCounts& c = b.counts;
  EXPECT_EQ(c.rhs_read, 11);
  EXPECT_EQ(c.stays, 8);
  EXPECT_EQ(c.weeks_grouped, 8);
  EXPECT_EQ(c.weeks_blocking, 1);
  EXPECT_EQ(c.weeks_warning, -1);  // written by no program
  EXPECT_EQ(c.out_of_period, 1);
  EXPECT_EQ(c.format_errors, 1);
  EXPECT_EQ(c.sequence_errors, 1);
  EXPECT_EQ(c.same_grouping, 4);
  EXPECT_DOUBLE_EQ(c.same_grouping_percent, 40.0);
  EXPECT_FALSE(b.chained);

  ASSERT_EQ(b.codes.size(), 2u);
  const BilanCode* sex = find_code(b, 16);
  ASSERT_NE(sex, nullptr);
  EXPECT_EQ(sex->count, 1);
  EXPECT_TRUE(sex->blocking);
  ASSERT_NE(sex->info, nullptr);
  ASSERT_EQ(sex->records.size(), 1u);
  EXPECT_EQ(sex->records[0].line, 7);
  EXPECT_EQ(sex->records[0].stay, "0000005");
  EXPECT_EQ(sex->records[0].week, "051999");
  EXPECT_EQ(sex->records[0].value, "3");  // the sex field of line 7 of the sorted input
  const BilanCode* outside = find_code(b, 90496);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->records.at(0).line, 10);
  EXPECT_EQ(outside->records.at(0).week, "261999");

  ASSERT_EQ(b.format_records.size(), 1u);
  EXPECT_EQ(b.format_records[0].line, 2);
  EXPECT_EQ(b.format_records[0].value, "Format incorrect : Taille incompatible : 35");
  ASSERT_EQ(b.sequence_findings.size(), 1u);
  EXPECT_EQ(b.sequence_findings[0].text, "Sexe inconstant");

  ASSERT_EQ(b.cms.size(), 2u);
  EXPECT_EQ(b.cms[0].key, "01");
  EXPECT_EQ(b.cms[0].weeks, 7);
  // 7 of the 8 grouped weeks fall in CM 01, and 7 / 8 = 87.5 %.
  EXPECT_DOUBLE_EQ(b.cms[0].percent, 87.5);
  EXPECT_EQ(b.cms[1].key, "21");
  ASSERT_EQ(b.ghjs.size(), 2u);
  EXPECT_EQ(b.ghjs[0].key, "012");
  EXPECT_EQ(b.ghjs[1].key, "211");
  // The single week of GHJ 211 is 1 / 8 = 12.5 % of the grouped weeks.
  EXPECT_DOUBLE_EQ(b.ghjs[1].percent, 12.5);

  EXPECT_EQ(b.differing_weeks, 2);
  ASSERT_EQ(b.differences.size(), 2u);
  // A difference pairs the CM and GHJ read from the input with those the grouping computed, each
  // written as "CM GHJ".
  EXPECT_EQ(b.differences[0].read, "01 001");
  EXPECT_EQ(b.differences[0].computed, "01 012");
  EXPECT_EQ(b.comparison.ghj_ghj, 6);
  EXPECT_EQ(b.comparison.ghj_cm90, 0);
}

TEST(BilanModel, LaunchesWithNothingGroupedOrATreeError) {
  struct Case {
    const char* fixture;
    std::int64_t read, grouped, blocking, format_errors, sequence;
    int code;  // the one code met, 0 for none
  };
  // Each case lists, in order, the RHS read, weeks grouped, blocking weeks, format errors and
  // sequence errors, then the single code met.
  const Case cases[] = {
      {"grouping_error", 3, 1, 2, 0, 0, 90402},  // the tree walk fails on two weeks
      {"all_rejected", 4, 0, 0, 4, 0, 0},
      {"empty_input", 0, 0, 0, 0, 0, 0},
      {"stay_51", 51, 51, 0, 0, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fixture);
    Launch l;
    l.copy(kFixtures / k.fixture / "expected");
    const Bilan b = l.build();
    EXPECT_EQ(b.counts.rhs_read, k.read);
    EXPECT_EQ(b.counts.weeks_grouped, k.grouped);
    EXPECT_EQ(b.counts.weeks_blocking, k.blocking);
    EXPECT_EQ(b.counts.format_errors, k.format_errors);
    EXPECT_EQ(static_cast<std::int64_t>(b.format_records.size()), k.format_errors);
    EXPECT_EQ(b.counts.sequence_errors, k.sequence);
    // Only the grouping_error fixture's report carries the same-grouping figure; the other three
    // expect -1, as weeks_warning does above.
    EXPECT_EQ(b.counts.same_grouping, std::string(k.fixture) == "grouping_error" ? 1 : -1);
    if (k.code) {
      ASSERT_EQ(b.codes.size(), 1u);
      EXPECT_EQ(b.codes[0].code, k.code);
      // Every blocking week in the case carries the one code, so the code's count equals the
      // blocking weeks.
      EXPECT_EQ(b.codes[0].count, k.blocking);
      EXPECT_TRUE(b.codes[0].records[0].value.empty());  // no field to show
    } else {
      EXPECT_TRUE(b.codes.empty());
    }
  }
}

TEST(BilanModel, AStayOfTooManyRhsIsOneOfItsSequenceProblems) {
  Launch l;
  l.copy(kFixtures / "stay_51" / "expected");
  const Bilan b = l.build();
  ASSERT_EQ(b.sequence_findings.size(), 1u);
  EXPECT_EQ(b.sequence_findings[0].text, "Nombre de RHS trop important pour un séjour (50 maximum)");
}

TEST(BilanModel, ChainingCountsAndFindingsFromTheChainingReport) {
  Launch l;
  l.copy(kFixtures / "main_mode1" / "expected");
  // The chaining report is step 1 of chain_mode1's full run, put under the demo.chainage names
  // that build_bilan reads for base "demo".
  const fs::path chain = kFixtures / "chain_mode1" / "expected" / "full";
  l.put("demo.chainage.log", chain / "etape1.log");
  l.put("demo.chainage.err", chain / "etape1.err");
  const Bilan b = l.build();
  ASSERT_TRUE(b.chained);
  EXPECT_EQ(b.etape1.linked, 3);
  EXPECT_EQ(b.etape1.not_linked, 3);
  EXPECT_EQ(b.etape2.linked, 6);
  EXPECT_EQ(b.etape2.not_linked, 0);
  std::set<std::string> codes;
  for (const BilanFinding& f : b.chaining_findings) {
    codes.insert(f.code);
    EXPECT_EQ(f.count, 1) << f.code;
  }
  EXPECT_EQ(codes, (std::set<std::string>{"A10", "A14", "A20", "A20B", "C10"}));

  // A chaining report older than the grouper's belongs to an earlier launch.
  fs::last_write_time(l.dir.path() / "demo.chainage.log",
                      fs::last_write_time(l.dir.path() / "demo.log") - std::chrono::hours(1));
  EXPECT_FALSE(l.build().chained);
}

TEST(BilanModel, RecordsAreKeptUpToTheCapAndCounted) {
  Launch l;
  std::string log;
  // The synthetic report has 500 more blocking lines than the cap. The trailer line is appended
  // because without it the report counts as unfinished, as the next test shows.
  const int weeks = static_cast<int>(kMaxRecordsPerCode) + 500;
  for (int i = 1; i <= weeks; ++i)
    log += "Enreg n\xB0: " + std::to_string(i) +
           " - N\xB0 de SSR : 0000001 / 011999 : Erreur de groupage : 900 - 47 \r\n";
  log +=
      "\r\nFINESS N\xB0 750000001      Rapport d'ex\xE9"
      "cution de VERDAN  Version 240 \r\n";
  write_bytes(l.dir.file("big.log"), log);
  const Bilan b = l.build("big");
  ASSERT_EQ(b.codes.size(), 1u);
  EXPECT_EQ(b.codes[0].count, weeks);
  EXPECT_EQ(b.codes[0].records.size(), kMaxRecordsPerCode);
  // The kept records are the first ones in order: the last one kept is line kMaxRecordsPerCode,
  // while count still covers every line.
  EXPECT_EQ(b.codes[0].records.back().line, static_cast<std::int64_t>(kMaxRecordsPerCode));
  EXPECT_EQ(b.counts.weeks_blocking, weeks);
}

TEST(BilanModel, MissingOrUnfinishedReportIsAFrenchError) {
  Launch l;
  auto missing = build_bilan(l.dir.str(), "demo");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Aucun lancement à résumer"), std::string::npos) << missing.error();
  // The grouper stopped before its report.
  write_bytes(l.dir.file("demo.log"), "Tables non trouvees /x\r\n");
  auto unfinished = build_bilan(l.dir.str(), "demo");
  ASSERT_FALSE(unfinished);
  EXPECT_NE(unfinished.error().find("Le rapport d'exécution du groupage manque"), std::string::npos);
  // A base containing a parent-directory step is refused even though the folder exists.
  EXPECT_FALSE(build_bilan(l.dir.str(), "../demo"));
}

TEST(BilanModel, ProgressCancelAndFilesThatAreNotText) {
  Launch l;
  // 3u << 20 is 3,145,728 bytes of 'x' on the first line, ahead of 10,000 report lines.
  std::string log(3u << 20, 'x');  // one line longer than any the grouper writes
  for (int i = 1; i <= 10000; ++i)
    log += "\r\nEnreg n\xB0: " + std::to_string(i) +
           " - N\xB0 de SSR : 0000001 / 011999 : Erreur de groupage : 900 - 2 ";
  log +=
      "\r\nFINESS N\xB0 750000001      Rapport d'ex\xE9"
      "cution de VERDAN  Version 240 \r\n";
  write_bytes(l.dir.file("demo.log"), log);

  std::vector<int> seen;
  BilanProgress progress;
  progress.percent = [&](int p) { seen.push_back(p); };
  auto b = build_bilan(l.dir.str(), "demo", progress);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->counts.weeks_blocking, 10000);
  ASSERT_FALSE(seen.empty());
  // Progress values must never go down and must end at exactly 100.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);

  // The cancel flag is already set before the call, so the build stops at its first check and
  // returns "Bilan interrompu.".
  std::atomic<bool> cancel{true};
  progress.cancel = &cancel;
  auto stopped = build_bilan(l.dir.str(), "demo", progress);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Bilan interrompu.");

#ifndef _WIN32
  // A folder named dir.log cannot be read as a file. The error must start with the path, followed
  // by the system's reason.
  fs::create_directory(l.dir.path() / "dir.log");
  auto unreadable = build_bilan(l.dir.str(), "dir");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().rfind("Impossible de lire " + l.dir.file("dir.log") + " : ", 0), 0u)
      << unreadable.error();
#endif
}

// An empty folder and a missing one both give nullopt. The newer chaining log and the step log are
// not grouper reports, so "new" wins over "old" on the age of new.log.
TEST(BilanModel, LastLaunchIsTheNewestGrouperReport) {
  Launch l;
  EXPECT_EQ(last_launch_base(l.dir.str()), std::nullopt);
  EXPECT_EQ(last_launch_base(l.dir.file("absent")), std::nullopt);
  const auto now = fs::file_time_type::clock::now();
  auto put = [&](const std::string& name, int minutes_ago) {
    write_bytes(l.dir.file(name), "x");
    fs::last_write_time(l.dir.path() / name, now - std::chrono::minutes(minutes_ago));
  };
  put("old.log", 10);
  put("old.fmt.err", 10);
  put("new.log", 5);
  put("new.fmt.err", 5);
  put("new.chainage.log", 1);  // the chaining report of the same launch
  put("etape1.log", 0);        // a step's log
  EXPECT_EQ(last_launch_base(l.dir.str()), "new");
}

// ---- Generated launches through the real programs.

struct Generated {
  ProgramDir prog;
  std::string summary;  // rhsgen's line on standard error
  CliRun launch;

  // rhsgen's figure next to `name` in its summary ("format 35", "229 séjours").
  std::int64_t said(const std::string& name) const {
    std::smatch m;
    if (!std::regex_search(summary, m, std::regex("(?:" + name + " (\\d+))|(?:(\\d+) " + name + ")")))
      return -1;
    return std::stoll(m[1].matched ? m[1].str() : m[2].str());
  }

  // The seed and count are fixed, so rhsgen produces the same 1500 RHS each time. Each word is
  // wrapped in single quotes for the shell, and stderr goes to a file that becomes summary. The
  // launch runs without chaining and with --bilan.
  explicit Generated(const std::vector<std::string>& faults) {
    const fs::path rhs = prog.data() / "rhs.txt", said_file = prog.data() / "rhsgen.err";
    std::vector<std::string> words = {"--seed", "11",     "--count", "1500",     "--semester",
                                      "1",      "--year", "2003",    "--output", rhs.string()};
    words.insert(words.end(), faults.begin(), faults.end());
    std::string cmd = "'" + (prog.path() / "rhsgen").string() + "'";
    for (const auto& w : words) cmd += " '" + w + "'";
    EXPECT_EQ(std::system((cmd + " 2>'" + said_file.string() + "'").c_str()), 0);
    summary = read_bytes(said_file);
    launch = run_cli(prog, {"lancer", "--rhs", rhs.string(), "--semestre", "1", "--annee", "2003",
                            "--sans-chainage", "--bilan"});
  }
  fs::path wks() const { return prog.path() / "wks"; }
};

#ifndef _WIN32
TEST(BilanGenerated, FaultsOfEachKindAreFoundWhereTheLaunchPutThem) {
  Generated g({"--format-errors", "2%", "--blocking", "5%", "--non-blocking", "5%", "--sequence", "10%",
               "--out-of-period", "5%"});
  ASSERT_EQ(g.launch.status, 0) << g.launch.err;
  // --bilan: the summary after the launch.
  EXPECT_NE(g.launch.out.find("Bilan du lancement rhs"), std::string::npos) << g.launch.out;
  EXPECT_EQ(last_launch_base(g.wks().string()), "rhs");

  auto built = build_bilan(g.wks().string(), "rhs");
  ASSERT_TRUE(built) << built.error();
  const Bilan& b = *built;
  const BilanCounts& c = b.counts;
  EXPECT_EQ(c.rhs_read, 1500);
  EXPECT_EQ(c.format_errors, g.said("format"));
  EXPECT_GT(c.format_errors, 0);
  EXPECT_EQ(c.out_of_period, g.said("hors période"));
  EXPECT_EQ(c.stays, g.said("séjours"));
  // Every accepted line is grouped, in error or outside the period.
  EXPECT_EQ(c.weeks_grouped + c.weeks_blocking + c.out_of_period, c.rhs_read - c.format_errors);
  // A blocking fault per line at most; some land on weeks outside the period.
  EXPECT_GT(c.weeks_blocking, 0);
  EXPECT_LE(c.weeks_blocking, g.said("bloquants"));
  EXPECT_GE(c.sequence_errors, g.said("suite"));
  EXPECT_FALSE(b.sequence_findings.empty());

  std::int64_t in_codes = 0;
  for (const BilanCode& k : b.codes) {
    ASSERT_NE(k.info, nullptr) << k.code;
    EXPECT_TRUE(k.blocking) << k.code;  // only the return code reaches the report
    in_codes += k.count;
    for (const BilanRecord& r : k.records) {
      EXPECT_GT(r.line, 0);
      EXPECT_EQ(r.stay.size(), 7u);
    }
  }
  // The codes' counts add up to every blocking and out-of-period week, so each such week sits
  // under exactly one code.
  EXPECT_EQ(in_codes, c.weeks_blocking + c.out_of_period);
  // The values come from the sorted input: every blocking week's line holds its stay.
  const BilanCode* outside = find_code(b, 90496);
  ASSERT_NE(outside, nullptr);
  // For the out-of-period code, the value read from the sorted input is the week field itself.
  for (const BilanRecord& r : outside->records) EXPECT_EQ(r.value, r.week);

  double cm_total = 0;
  std::int64_t cm_weeks = 0;
  for (const BilanShare& s : b.cms) {
    cm_total += s.percent;
    cm_weeks += s.weeks;
  }
  EXPECT_EQ(cm_weeks, c.weeks_grouped);
  // Each CM's percent is a share of the grouped weeks, so together they reach 100 apart from
  // floating-point rounding.
  EXPECT_NEAR(cm_total, 100.0, 1e-6);
  EXPECT_LE(b.ghjs.size(), kTopGroups);
  // GHJs are kept up to kTopGroups and listed by descending week count.
  for (std::size_t i = 1; i < b.ghjs.size(); ++i) EXPECT_GE(b.ghjs[i - 1].weeks, b.ghjs[i].weeks);
  std::int64_t pairs = 0;
  for (const BilanDifference& d : b.differences) pairs += d.weeks;
  EXPECT_EQ(pairs, b.differing_weeks);
  EXPECT_GT(b.differing_weeks, 0);
}

TEST(BilanGenerated, ACleanFileHasNoErrors) {
  Generated g({});
  ASSERT_EQ(g.launch.status, 0) << g.launch.err;
  auto b = build_bilan(g.wks().string(), "rhs");
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->counts.rhs_read, 1500);
  // With no injected fault, every one of the 1500 lines is grouped and no code appears.
  EXPECT_EQ(b->counts.weeks_grouped, 1500);
  EXPECT_EQ(b->counts.weeks_blocking, 0);
  EXPECT_EQ(b->counts.format_errors, 0);
  EXPECT_EQ(b->counts.out_of_period, 0);
  EXPECT_TRUE(b->codes.empty());
  EXPECT_NE(g.launch.out.find("Aucune semaine en erreur."), std::string::npos);
}

// Runs a Python program on a file; what it prints.
std::string python(const std::string& program, const fs::path& file) {
  // The program is placed inside single quotes for the shell, so it must not contain one; the
  // Python texts use double quotes throughout. Python's errors are merged into the output and show
  // up in the comparison.
  const std::string cmd = "python3 -c '" + program + "' '" + file.string() + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(BilanCli, TheThreeFormatsReadBackAndTheErrors) {
  Generated g({"--blocking", "5%", "--format-errors", "1%"});
  ASSERT_EQ(g.launch.status, 0) << g.launch.err;
  auto b = build_bilan(g.wks().string(), "rhs");
  ASSERT_TRUE(b);

  const CliRun text = run_cli(g.prog, {"bilan"});
  EXPECT_EQ(text.status, 0) << text.err;
  // With no --base, bilan summarises the last launch, and its text must match bilan_text of the
  // model built here. Naming the base and the texte format explicitly gives the same bytes.
  EXPECT_EQ(text.out, bilan_text(*b));
  const CliRun named = run_cli(g.prog, {"bilan", "--base", "rhs", "--format", "texte"});
  EXPECT_EQ(named.out, text.out);

  const CliRun json = run_cli(g.prog, {"bilan", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  write_bytes(g.prog.data() / "bilan.json", json.out);
  // In the JSON, weeks_warning of -1 comes out as null, which Python prints as None. The first
  // code's description is compared, or an empty string when it has no info.
  const std::string top = b->codes.at(0).info ? std::string(b->codes[0].info->description) : "";
  EXPECT_EQ(
      python(
          "import json,sys; d=json.load(open(sys.argv[1],encoding=\"utf-8\")); c=d[\"counts\"]; "
          "print(c[\"rhs_read\"], c[\"format_errors\"], c[\"weeks_blocking\"], c[\"weeks_warning\"], "
          "d[\"codes\"][0][\"count\"], len(d[\"codes\"][0][\"records\"]), d[\"codes\"][0][\"description\"], "
          "sum(x[\"weeks\"] for x in d[\"cms\"]))",
          g.prog.data() / "bilan.json"),
      std::to_string(b->counts.rhs_read) + " " + std::to_string(b->counts.format_errors) + " " +
          std::to_string(b->counts.weeks_blocking) + " None " + std::to_string(b->codes[0].count) + " " +
          std::to_string(b->codes[0].records.size()) + " " + top + " " +
          std::to_string(b->counts.weeks_grouped) + "\n");

  const CliRun csv = run_cli(g.prog, {"bilan", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The first LF must come straight after a CR.
  EXPECT_EQ(csv.out.find("\n"), csv.out.find("\r\n") + 1);   // CR LF
  EXPECT_NE(csv.out.find("S\xE9jours"), std::string::npos);  // Windows-1252
  write_bytes(g.prog.data() / "bilan.csv", csv.out);
  // The counts' rows, and the rows of the records section whose code is the most frequent.
  EXPECT_EQ(
      python("import csv,sys; "
             "rows=list(csv.reader(open(sys.argv[1],encoding=\"cp1252\",newline=\"\"),delimiter=\";\")); "
             "v=dict((r[0],r[1]) for r in rows if len(r)>1); "
             "import itertools; i=rows.index([\"Enregistrements\"]); top=rows[rows.index([\"Codes\"])+2][0]; "
             "recs=[r for r in itertools.takewhile(lambda r: r, rows[i+2:]) if r[0]==top]; "
             "print(v[\"RHS lus\"], v[\"Enregistrements au format incorrect\"], v[\"Semaines avec erreur non "
             "bloquante\"], len(recs))",
             g.prog.data() / "bilan.csv"),
      std::to_string(b->counts.rhs_read) + " " + std::to_string(b->counts.format_errors) +
          " non enregistrés par le groupeur " + std::to_string(b->codes[0].records.size()) + "\n");

  struct Bad {
    std::vector<std::string> words;
    int status;
    const char* err;
  };
  // Usage errors exit with 2 and an unknown base with 1. In every case nothing is written to
  // standard output.
  const Bad bad[] = {
      {{"bilan", "--format", "xml"}, 2, "kestro-cli : format incorrect : xml\n"},
      {{"bilan", "--base"}, 2, "kestro-cli : valeur manquante après --base\n"},
      {{"bilan", "--base", "absent"}, 1, "Aucun lancement à résumer : "},
  };
  for (const Bad& k : bad) {
    const CliRun r = run_cli(g.prog, k.words);
    EXPECT_EQ(r.status, k.status) << k.words.back();
    EXPECT_EQ(r.err.substr(0, std::string(k.err).size()), k.err);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(BilanWriters, JsonFollowsItsPublishedSchema) {
  pmsi::test::TempDir out("bilan_json");
  std::vector<std::string> files;
  auto keep = [&](const Bilan& b, const std::string& name) {
    write_bytes(out.file(name), bilan_json(b));
    files.push_back(name);
  };
  for (const char* fixture : {"main_mode0", "all_rejected", "grouping_error", "empty_input"}) {
    Launch l;
    l.copy(kFixtures / fixture / "expected");
    keep(l.build(), std::string(fixture) + ".json");
  }
  Launch chained;
  chained.copy(kFixtures / "main_mode1" / "expected");
  chained.put("demo.chainage.log", kFixtures / "chain_mode1" / "expected" / "full" / "etape1.log");
  chained.put("demo.chainage.err", kFixtures / "chain_mode1" / "expected" / "full" / "etape1.err");
  keep(chained.build(), "chained.json");
  write_bytes(out.file("files"), [&] {
    std::string list;
    for (const auto& f : files) list += out.file(f) + "\n";
    return list;
  }());
  // Five bilans are validated: four fixtures and one chained launch. Their paths go one per line
  // into a list that Python splits. The schema itself is checked first, and a missing jsonschema
  // module skips the test instead of failing it.
  const std::string said = python(
      "import json,sys\n"
      "try:\n import jsonschema\n"
      "except ImportError:\n print(\"no jsonschema\"); sys.exit()\n"
      "s=json.load(open(\"" +
          (kSource / "docs" / "bilan-schema.json").string() +
          "\"))\n"
          "jsonschema.Draft202012Validator.check_schema(s)\n"
          "for f in open(sys.argv[1]).read().split():\n "
          "jsonschema.validate(json.load(open(f,encoding=\"utf-8\")), s)\n"
          "print(\"ok\")",
      out.file("files"));
  if (said == "no jsonschema\n") GTEST_SKIP() << "Python's jsonschema module is missing";
  EXPECT_EQ(said, "ok\n");
}

TEST(BilanCli, NoLaunchToSummarise) {
  ProgramDir prog;
  const CliRun r = run_cli(prog, {"bilan"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Aucun lancement à résumer dans " + (prog.path() / "wks").string() + ".\n");
  EXPECT_TRUE(r.out.empty());
}
#endif

TEST(BilanWriters, CsvCellsAreQuotedAndFormulasKeptAsText) {
  Bilan b;
  b.base = "demo";
  b.rhs_file = "C:\\données\\a;b.txt";
  BilanCode k;
  k.code = 16;
  k.count = 1;
  k.info = code_info(16);
  k.records.push_back({3, "0000001", "011999", "=1+\"2\""});
  b.codes.push_back(k);
  const std::string csv = bilan_csv(b);
  EXPECT_NE(csv.find("Fichier RHS;\"C:\\donn\xE9"
                     "es\\a;b.txt\"\r\n"),
            std::string::npos)
      << csv;
  // The value starts with '=', so it gets a leading apostrophe. Its inner quotes are doubled and
  // the cell is quoted. The ';' in the RHS path forces quoting too, and é is written as one
  // Windows-1252 byte.
  EXPECT_NE(csv.find("16;3;0000001;011999;\"'=1+\"\"2\"\"\"\r\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1);
  const std::string json = bilan_json(b);
  // JSON keeps the value without the apostrophe, escaping quotes and backslashes, and writes é as
  // UTF-8.
  EXPECT_NE(json.find("\"value\":\"=1+\\\"2\\\"\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"rhs_file\":\"C:\\\\données\\\\a;b.txt\""), std::string::npos) << json;
}


// The base name of the RHS file names the launch: a name that a spreadsheet
// would take for a formula stays text, as every cell from the files does.
TEST(BilanWriters, ANameThatLooksLikeAFormulaStaysText) {
  Bilan b;
  b.base = "=HYPERLINK(\"http://x\";\"ouvrir\")";
  b.work_dir = "@dossier";
  const std::string csv = bilan_csv(b);
  // This name holds quotes and a ';', so it gets the apostrophe and quoting. "@dossier" needs
  // neither quote nor escape and only gets the apostrophe.
  EXPECT_NE(csv.find("Bilan du lancement;\"'=HYPERLINK(\"\"http://x\"\";\"\"ouvrir\"\")\"\r\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("Dossier de travail;'@dossier\r\n"), std::string::npos) << csv;
  // +, -, a tab and a CR at the start each get the apostrophe. Only the CR case expects the cell
  // to be quoted as well.
  for (const char* lead : {"+1", "-1", "\t=1", "\r=1"}) {
    b.base = lead;
    EXPECT_NE(bilan_csv(b).find("Bilan du lancement;" + std::string(lead[0] == '\r' ? "\"'" : "'")),
              std::string::npos)
        << lead;
  }
}

// A damaged RHA file (bytes of no encoding where its CM and GHJ are) and a
// base name that is not UTF-8 (made under Windows' code page): every form
// written from the model is valid UTF-8, the CSV valid Windows-1252 of the
// same text.
TEST(BilanWriters, EveryFormIsValidTextWhateverTheFilesHold) {
  Launch l;
  l.copy(kFixtures / "main_mode0" / "expected");
#ifdef _WIN32
  // Windows names its files in UTF-16: there a name has no bytes of another
  // encoding to meet.
  const std::string base = "demo", shown = "demo";
#else
  const std::string base = "d\xE9mo", shown = "démo";  // "démo" in Windows-1252
#endif
  for (const char* suffix : {".log", ".fmt.err", ".suite.err", ".dif", ".rha", ".ctrls", ".sha"})
    fs::rename(l.dir.path() / ("demo" + std::string(suffix)), l.dir.path() / (base + suffix));
  std::string rha = read_bytes(l.dir.path() / (base + ".rha"));
  ASSERT_GT(rha.size(), 31u);
  // The five bytes at offset 26 overwrite the first record's CM and GHJ; the size check ensures
  // the file reaches that far.
  rha.replace(26, 5, "1\xE9\xFF\x80\xC3");  // CM "1é", GHJ three stray bytes
  write_bytes(l.dir.path() / (base + ".rha"), rha);

  const Bilan b = l.build(base);
  EXPECT_EQ(b.base, shown);
  bool damaged_cm = false;
  for (const BilanShare& s : b.cms) damaged_cm |= s.key == "1é";
  EXPECT_TRUE(damaged_cm);
  bool damaged_ghj = false;
  // The model keeps the damaged GHJ bytes as text in its key instead of dropping or rejecting
  // them.
  for (const BilanShare& s : b.ghjs) damaged_ghj |= s.key == "ÿ\u20AC\u00C3";
  EXPECT_TRUE(damaged_ghj);
  const std::string json = bilan_json(b), text = bilan_text(b);
  EXPECT_TRUE(pmsi::valid_utf8(json)) << json;
  EXPECT_TRUE(pmsi::valid_utf8(text)) << text;
  EXPECT_NE(json.find("\"base\":\"" + shown + "\""), std::string::npos) << json;
  const std::string csv = bilan_csv(b);
  // The CSV writes the damaged CM back as the Windows-1252 bytes it came from.
  EXPECT_NE(csv.find("\n1\xE9;"), std::string::npos);
  EXPECT_TRUE(pmsi::valid_utf8(pmsi::cp1252_to_utf8(csv)));
  // The CSV decodes to valid UTF-8 and that text encodes back to Windows-1252, so every character
  // it holds exists in that code page.
  EXPECT_TRUE(pmsi::utf8_to_cp1252(pmsi::cp1252_to_utf8(csv)).has_value());
}

#ifndef _WIN32
// The window runs in the user's locale (Qt sets it from the environment), in
// which a comma is the decimal separator: every figure of the model built
// there is the one built in the C locale, which kestro-cli's JSON gives.
TEST(BilanModel, FiguresAreTheSameInAFrenchLocale) {
  Launch l;
  l.copy(kFixtures / "main_mode0" / "expected");
  std::string log = read_bytes(l.dir.path() / "demo.log");
  // A parse that depends on the locale and stops at the point would still read 40.00 as 40. Only a
  // figure with non-zero decimals such as 44.81 shows the difference.
  const std::size_t at = log.find("( 40.00%)");
  ASSERT_NE(at, std::string::npos);
  log.replace(at, 9, "( 44.81%)");
  write_bytes(l.dir.path() / "demo.log", log);

  struct Forms {
    Bilan model;
    std::string json, csv, text;
  };
  auto forms = [&] {
    Forms f{l.build(), {}, {}, {}};
    f.json = bilan_json(f.model);
    f.csv = bilan_csv(f.model);
    f.text = bilan_text(f.model);
    return f;
  };
  const Forms c = forms();
  EXPECT_DOUBLE_EQ(c.model.counts.same_grouping_percent, 44.81);
  EXPECT_NE(c.json.find("\"same_grouping_percent\":44.81"), std::string::npos) << c.json;

  // The locale and LC_ALL are saved and then restored before any assertion or skip, so later tests
  // always run in the locale they had.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const char* const had = std::getenv("LC_ALL");
  const std::string had_value = had ? had : "";
  ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
  // setlocale with "" takes LC_ALL from the environment and returns null when fr_FR.UTF-8 is not
  // installed.
  const bool french = std::setlocale(LC_ALL, "") != nullptr;
  Forms fr;
  if (french) fr = forms();
  std::setlocale(LC_ALL, before.c_str());
  if (had) ::setenv("LC_ALL", had_value.c_str(), 1);
  else ::unsetenv("LC_ALL");
  if (!french) GTEST_SKIP() << "the locale fr_FR.UTF-8 is not installed (scripts/setup makes it)";

  EXPECT_DOUBLE_EQ(fr.model.counts.same_grouping_percent, 44.81);
  EXPECT_EQ(fr.json, c.json);
  EXPECT_EQ(fr.csv, c.csv);
  EXPECT_EQ(fr.text, c.text);
}
#endif
}  // namespace
}  // namespace kestro::test
