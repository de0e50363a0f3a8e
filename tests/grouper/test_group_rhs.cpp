// group_rhs from a record to CM, GHJ and return code, over small table files
// written to a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/table_sum.h"
#include "common/textfile.h"
#include "grouper/group.h"
#include "test_support/records.h"

namespace grouper {

namespace v1 = formats::rhs::v1;
namespace v23 = formats::rhs::v23;
namespace {

// Writes text over the record from offset (the record is long enough).
void overwrite(std::string& r, std::size_t offset, std::string_view text) {
  // The string keeps its length: exactly text.size() characters from offset are replaced and
  // nothing is appended.
  std::copy(text.begin(), text.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
}

namespace fs = std::filesystem;
namespace L = formats::table_layout;
using Bytes = std::vector<std::uint8_t>;

// Writes the low `width` bytes of value, most significant first. Example: value 0x0102 with width
// 2 puts 0x01 at off and 0x02 at off+1; with width 1 only 0x02 is kept. b must already hold
// off+width bytes.
void put_be(Bytes& b, std::size_t off, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// One table section: record_size goes into its header's record-size byte, and bytes is the body
// copied after all the headers.
struct Section {
  std::uint8_t record_size;
  Bytes bytes;
};

// File header with version "V1", the section headers, the sections one after
// the other, and the table_sum trailer.
Bytes table_file(const std::vector<Section>& sections) {
  // All section headers are reserved and zeroed first, so b.size() at each step is where the next
  // body will start. With two sections the first body begins at kFileHeaderSize + 2 *
  // kSectionHeaderSize.
  Bytes b(L::kFileHeaderSize + L::kSectionHeaderSize * sections.size(), 0);
  b[L::kVersionOffset] = 'V';
  b[L::kVersionOffset + 1] = '1';
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const std::size_t h = L::kFileHeaderSize + L::kSectionHeaderSize * k;
    b[h + L::kRecordSizeOffset] = sections[k].record_size;
    put_be(b, h + L::kSectionLengthOffset, static_cast<std::uint32_t>(sections[k].bytes.size()), 4);
    // Taken before the insert below, so it is this section's own first byte, counting the headers
    // and every earlier body.
    put_be(b, h + L::kSectionStartOffset, static_cast<std::uint32_t>(b.size()), 4);
    b.insert(b.end(), sections[k].bytes.begin(), sections[k].bytes.end());
  }
  // The sum covers the whole file built so far and is appended last; a byte changed after this
  // point would not match the trailer.
  const pmsi::Sum4 sum = pmsi::table_sum(std::span<const std::uint8_t>(b));
  b.insert(b.end(), sum.begin(), sum.end());
  return b;
}

// Packs the five fields in TreeNode order, narrowing each int: values above 255, or above 65535
// for child, would wrap.
pmsi::TreeNode node(int type, int p1, int p2, int highest, int child) {
  return {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(p1), static_cast<std::uint8_t>(p2),
          static_cast<std::uint8_t>(highest), static_cast<std::uint16_t>(child)};
}
// A leaf carries CM in p2 and GHJ in child_index; leaf(50, 250) is the node the tests expect to
// yield CM 50 and GHJ 250.
pmsi::TreeNode leaf(int cm, int ghj) { return node(0, 0, cm, 0, ghj); }

// The tree: fewer than 3 days of presence -> CM 50 / GHJ 250; otherwise by
// diagnosis category, branch b -> CM 10 + b / GHJ 100 + b, except category
// 11 which asks for an act of class 7 (GHJ 107) or not (GHJ 100).
Bytes tree_file() {
  // Nineteen nodes, laid out so that each node's branches sit one after the other from its
  // child_index: the root's two branches are nodes 1 and 2, node 1's fourteen (highest_branch 13)
  // are nodes 3 to 16, and node 3's two are nodes 17 and 18.
  std::vector<pmsi::TreeNode> nodes(19);
  nodes[0] = node(17, 3, 0, 1, 1);
  nodes[1] = node(1, 0, 0, 13, 3);
  nodes[2] = leaf(50, 250);
  for (int b = 0; b <= 13; ++b) nodes[static_cast<std::size_t>(3 + b)] = leaf(10 + b, 100 + b);
  // Replaces the leaf just written at node 3 with the act-class test; the CM 10 / GHJ 100 leaf it
  // held moves to node 17.
  nodes[3] = node(3, 0, 7, 1, 17);
  nodes[17] = leaf(10, 100);
  nodes[18] = leaf(10, 107);
  Bytes s;
  for (const pmsi::TreeNode& n : nodes) {
    // Six bytes per node, matching the record size 6 given to the section below; the two zero
    // bytes hold child_index's place and are filled big-endian by put_be.
    s.insert(s.end(), {n.test_type, n.p1, n.p2, n.highest_branch, 0, 0});
    put_be(s, s.size() - 2, n.child_index, 2);
  }
  return table_file({{6, s}});
}

// Diagnosis records of 6 bytes: positions, category, two group pairs.
Bytes diagnosis_file() {
  struct Entry {
    const char* code;
    std::uint8_t category;
  };
  // Codes are padded to six characters, like the record's diagnosis fields. The category byte goes
  // into the record, while the key's category number and suffix are derived from the code itself.
  const Entry entries[] = {{"Z500  ", 11}, {"S7200 ", 12}, {"Z501  ", 99}, {"A01   ", 13}};
  // Lookups that find no key land on this all-zero record; the version-2/3 test expects category 0
  // and positions 0 for blank and unknown codes.
  Bytes records(6, 0);  // record 0: not in the table
  std::map<int, std::vector<std::pair<int, int>>> keys;  // category -> (suffix, record)
  int record = 1;
  for (const Entry& e : entries) {
    // Positions byte 0xFF, then the category, then four zero bytes for the two group pairs;
    // records are numbered from 1, in the order of entries.
    records.insert(records.end(), {0xFF, e.category, 0, 0, 0, 0});
    // Grouping keys by category number lets the index be written one category at a time, in
    // ascending order. The dereferences take every code here as parseable.
    keys[*formats::diagnosis_category_number(e.code)].push_back({*formats::diagnosis_suffix_key(e.code), record++});
  }
  // The leading kDiagnosisKeysOffset bytes hold one 2-byte count per category at 2*k. Each key
  // after them is a 2-byte suffix followed by a 2-byte record number, both big-endian.
  Bytes index(L::kDiagnosisKeysOffset, 0);
  int count = 0;
  for (int k = 0; k < L::kCategoryCount; ++k) {
    // keys[k] inserts an empty list for a category with no codes, so the body is skipped but that
    // category's count is still written.
    for (auto [suffix, r] : keys[k]) {
      index.insert(index.end(), 4, 0);
      put_be(index, index.size() - 4, static_cast<std::uint32_t>(suffix), 2);
      put_be(index, index.size() - 2, static_cast<std::uint32_t>(r), 2);
      ++count;
    }
    // The count is cumulative and includes category k, so category k's keys run from slot k-1's
    // count up to slot k's. Example: two keys in category 5 and none before give 0 in slots 0 to 4
    // and 2 from slot 5 onward.
    put_be(index, 2 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(count), 2);
  }
  return table_file({{4, index}, {6, records}});
}

Bytes cdam_file() {
  // One act-class byte per CDAM code number, 0 for every code but one.
  Bytes s(static_cast<std::size_t>(L::kCdamCodeCount), 0);
  s[123] = 7;  // A123
  return table_file({{1, s}});
}

Bytes ccam_file() {
  // Bucket counts are cumulative, as in the diagnosis index: every slot from the AAM bucket onward
  // holds 1, so the single key belongs to that bucket alone.
  Bytes s(L::kCcamKeysOffset, 0);
  const int bucket = *formats::ccam_bucket_number("AAM");
  for (int n = bucket; n < L::kBucketCount; ++n) put_be(s, 2 * static_cast<std::size_t>(n), 1, 2);
  // The key is the fourth letter as an offset from 'A', then the number as two bytes, then the
  // class. The lower-case case in WalksTheTreeToALeaf expects this key not to match.
  s.insert(s.end(), {'P' - 'A', 0, 10, 7});  // AAMP0010, class 7
  return table_file({{4, s}});
}

void write_file(const fs::path& path, const Bytes& b) {
  // Binary mode writes the bytes unchanged. The temporary stream is flushed and closed at the end
  // of the statement, before any test reads the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The same record in version 2 or 3: eight diagnoses of 8 characters.
std::string v23_record(const char* code, const std::string& diagnoses, const std::string& acts) {
  // Keeps the version-1 record up to the v23 diagnoses offset, puts the 64-character diagnosis
  // block there, and resumes the version-1 text at its scores field, so the version-1 diagnosis
  // fields are dropped.
  const std::string v1r = test_support::valid_rhs();
  std::string r = v1r.substr(0, v23::diagnoses.offset) + diagnoses + v1r.substr(v1::scores.offset);
  overwrite(r, v1::format_code.offset, code);
  // M03 acts are 8 characters and others 4, and the count is written as two digits. Example: M03
  // with "AAMP0010" gives 1, written "01"; more than 99 acts would not fit.
  const std::size_t n = acts.size() / (std::string_view(code) == "M03" ? 8 : 4);
  const char count[2] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  overwrite(r, v23::act_count.offset, std::string_view(count, 2));
  // The acts follow the record directly, as many as the act count says.
  return r + acts;
}

class GroupRhs : public ::testing::Test {
 protected:
  // Each test gets its own directory, named from the random seed and the test name, which holds
  // the four tables and the log. tables_dir_ ends with '/' because it is passed on as a path
  // prefix.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("group_rhs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    write_file(dir_ / L::kTreeFile, tree_file());
    write_file(dir_ / L::kDiagnosisFile, diagnosis_file());
    write_file(dir_ / L::kCdamFile, cdam_file());
    write_file(dir_ / L::kCcamFile, ccam_file());
    auto log = pmsi::TextWriter::open((dir_ / "report.log").string());
    // A fatal failure here keeps the test body from running without a log.
    ASSERT_TRUE(log.ok());
    log_.emplace(std::move(log.value()));
    tables_dir_ = dir_.string() + "/";
  }
  void TearDown() override {
    // The log is closed before its directory is removed.
    log_.reset();
    fs::remove_all(dir_);
  }
  // tables_ and result_ live across calls within one test, so a test can group several records in
  // a row. act_width defaults to the 4-character CDAM acts.
  std::int16_t group(std::string_view record, std::size_t act_width = 4) {
    return group_rhs(record, act_width, tables_, tables_dir_, *log_, result_);
  }
  // Reads a version-1 field from the grouped record, the shape that every format is brought to.
  std::string grouped(const formats::Field& f) const { return std::string(field(result_.grouped_record_view(), f)); }

  fs::path dir_;
  std::string tables_dir_;
  std::optional<pmsi::TextWriter> log_;
  pmsi::Tables tables_;
  GroupResult result_;
};

TEST_F(GroupRhs, WalksTheTreeToALeaf) {
  struct Case {
    const char* name;
    std::string record;
    std::size_t act_width;
    int cm, ghj;
  };
  std::string few_days = test_support::valid_rhs();
  // Two days of presence, below the three that the category branches need.
  overwrite(few_days, v1::presence_days.offset, "1100000");
  std::string category_12 = test_support::valid_rhs();
  // Z501 maps to a category-99 record. The case expects diag_2's category 12 to be used instead,
  // reaching the node-4 leaf (CM 11, GHJ 101).
  overwrite(category_12, v1::diag_1.offset, "Z501  ");  // 99: category of diag_2 taken
  std::string with_act = test_support::valid_rhs();
  // One act: A123 is appended in the case below and has class 7 in the CDAM table.
  overwrite(with_act, v1::act_count.offset, "01");
  // Eight diagnosis slots of 8 characters each, with '+' filling a slot past its code.
  const std::string m02_diags = "Z500++++A01+++  " + std::string(48, ' ');
  const std::string m03_diags = "Z500    S7200+++" + std::string(48, ' ');
  const Case cases[] = {
      {"no act of class 7", test_support::valid_rhs(), 4, 10, 100},
      {"act A123 of class 7", with_act + "A123", 4, 10, 107},
      {"fewer than 3 days", few_days, 4, 50, 250},
      {"diag_1 category 99, diag_2 category 12", category_12, 4, 11, 101},
      {"M02 with a CDAM act at 220", v23_record("M02", m02_diags, "A123"), 4, 10, 107},
      {"M03 with a CCAM act", v23_record("M03", m03_diags, "AAMP0010"), 8, 10, 107},
      {"M03 act whose fourth letter is lower case", v23_record("M03", m03_diags, "AAMp0010"), 8, 10, 100},
  };
  // result_ is reused for each case; the error list is checked once, after the last case.
  for (const Case& c : cases) {
    EXPECT_EQ(group(c.record, c.act_width), 0) << c.name;
    EXPECT_EQ(result_.cm, c.cm) << c.name;
    EXPECT_EQ(result_.ghj, c.ghj) << c.name;
    EXPECT_EQ(result_.return_code, 0) << c.name;
    EXPECT_TRUE(result_.tree_walked) << c.name;
    EXPECT_STREQ(result_.classif_version.data(), "V1") << c.name;
  }
  EXPECT_EQ(std::vector<int>(result_.errors.found().begin(), result_.errors.found().end()), std::vector<int>{82});
}

TEST_F(GroupRhs, BringsVersion2And3ToTheVersion1Shape) {
  // Slot 0 holds Z500, slot 1 A01, slot 2 a blank, slot 3 A0+1, and slots 4 to 7 blanks. The
  // expectations show trailing '+' read as blanks while the inner '+' of A0+1 stays.
  const std::string diags = "Z500++++A01+++  " + std::string(8, ' ') + "A0+1++++" + std::string(32, ' ');
  ASSERT_EQ(group(v23_record("M02", diags, "A123")), 0);
  EXPECT_EQ(grouped(v1::diag_1), "Z500  ");
  EXPECT_EQ(grouped(v1::diag_2), "A01   ");
  EXPECT_EQ(grouped(v1::diag_assoc).substr(0, 6), "A0+1  ");
  EXPECT_EQ(grouped(v1::scores), "123412");
  EXPECT_EQ(grouped(v1::act_count), "01");
  EXPECT_EQ(result_.acts[0].code_text(), "A123");
  EXPECT_EQ(result_.acts[0].act_class, 7);
  EXPECT_EQ(result_.diagnoses[1].category(), 13);
  // Blank codes and the unknown A0+1 all get record 0.
  for (std::size_t i : {2u, 3u, 7u}) {
    EXPECT_EQ(result_.diagnoses[i].category(), 0) << i;
    EXPECT_EQ(result_.diagnoses[i].positions, 0) << i;
    EXPECT_EQ(result_.diagnoses[i].data_size, 5) << i;
  }
  EXPECT_EQ(result_.diagnoses[2].code_text(), "      ");
  EXPECT_EQ(result_.diagnoses[3].code_text(), "A0+1  ");
  EXPECT_EQ(result_.diagnoses[7].code_text(), "      ");
}

TEST_F(GroupRhs, DerivedValues) {
  struct Case {
    const char* birth;
    const char* delay;
    int age;
    long delay_days;
  };
  const Case cases[] = {
      {"03031950", "24022003", 53, 7},   // birthday on the week's Monday
      {"04031950", "03032003", 52, 0},   // birthday the day after
      {"15061950", "        ", 52, 999},  // no delay known
  };
  // Age and delay count from the week's Monday, 03032003. Someone born 03031950 turns 53 that day,
  // someone born a day later is still 52, and 24022003 lies 7 days before that Monday.
  for (const Case& c : cases) {
    std::string r = test_support::valid_rhs();
    overwrite(r, v1::birth_date.offset, c.birth);
    overwrite(r, v1::delay_date.offset, c.delay);
    ASSERT_EQ(group(r), 0) << c.birth;
    EXPECT_EQ(result_.age_years, c.age) << c.birth;
    EXPECT_EQ(result_.delay_days, c.delay_days) << c.birth;
    // These values do not depend on the birth or delay date, so they are the same in every case.
    EXPECT_EQ(result_.presence_day_count, 5);
    EXPECT_EQ(result_.physical_score, 10);
    EXPECT_EQ(result_.week_monday_view(), "03032003");
  }
}

// A first call leaves delay_days at 7, so the 999 below shows that the blocked call sets its own
// values rather than keeping those of the previous record.
TEST_F(GroupRhs, BlockingCodeStopsBeforeTheWalkWithTheRecordsOwnValues) {
  std::string first = test_support::valid_rhs();
  overwrite(first, v1::delay_date.offset, "24022003");
  ASSERT_EQ(group(first), 0);
  ASSERT_EQ(result_.delay_days, 7);

  std::string r = test_support::valid_rhs();
  // Sex 3, an impossible date, a blank in the presence days and week 11 of 2003; the expected
  // errors are 12 and 16, and 12 is returned.
  overwrite(r, v1::sex.offset, "3");
  overwrite(r, v1::birth_date.offset, "31021950");  // invalid: 12 comes first
  overwrite(r, v1::presence_days.offset, "1 10000");
  overwrite(r, v1::week.offset, "112003");
  EXPECT_EQ(group(r), 12);
  EXPECT_EQ(result_.cm, 90);
  EXPECT_EQ(result_.ghj, 900);
  EXPECT_EQ(result_.return_code, 12);
  EXPECT_FALSE(result_.tree_walked);
  EXPECT_EQ(std::vector<int>(result_.errors.found().begin(), result_.errors.found().end()),
            (std::vector<int>{12, 16}));
  // Presence "1 10000" counts two days, because the blank is not counted.
  EXPECT_EQ(result_.presence_day_count, 2);
  EXPECT_EQ(result_.age_years, 0);      // birth date not valid
  EXPECT_EQ(result_.delay_days, 999);   // blank delay date
  // Week 11 of 2003 starts on Monday 10032003.
  EXPECT_EQ(result_.week_monday_view(), "10032003");
  // A version-1 record is grouped as it is: its first v1::kLength characters.
  EXPECT_EQ(result_.grouped_record_view(), std::string_view(r).substr(0, v1::kLength));
}

TEST_F(GroupRhs, TableFailureKeepsTheRecordsOwnShape) {
  fs::remove(dir_ / L::kCcamFile);
  const std::string diags = "Z500++++A01+++  " + std::string(48, ' ');
  const std::string r = v23_record("M02", diags, "");
  for (int call = 0; call < 2; ++call) {  // tried again on every call
    // Each call returns 9 and leaves CM and GHJ at 0, yet still reshapes the record and computes
    // the week, the days and the age.
    EXPECT_EQ(group(r), 9);
    EXPECT_EQ(result_.cm, 0);
    EXPECT_EQ(result_.ghj, 0);
    EXPECT_EQ(result_.return_code, 9);
    EXPECT_FALSE(result_.tree_walked);
    EXPECT_EQ(grouped(v1::diag_1), "Z500  ");
    EXPECT_EQ(grouped(v1::diag_2), "A01   ");
    EXPECT_EQ(result_.week_monday_view(), "03032003");
    EXPECT_EQ(result_.presence_day_count, 5);
    EXPECT_EQ(result_.age_years, 52);
    EXPECT_STREQ(result_.classif_version.data(), "V1");
  }
  write_file(dir_ / L::kCcamFile, ccam_file());
  // With the table back, category 11 with no act reaches node 17, GHJ 100.
  EXPECT_EQ(group(r), 0);
  EXPECT_EQ(result_.ghj, 100);
}

TEST_F(GroupRhs, ShortRecordsReadAsBlanks) {
  // An M02 record accepted with version-1 lengths (its outer code was none of
  // the six): its end is missing once reshaped.
  const std::string r = test_support::valid_rhs().substr(0, 99) + "Z500++++";
  std::string copy = r;
  overwrite(copy, v1::format_code.offset, "M02");
  // Missing fields read as blanks, so the act count is blank; the result is nonzero, with CM 90.
  EXPECT_NE(group(copy), 0);
  EXPECT_EQ(result_.cm, 90);
  EXPECT_EQ(grouped(v1::act_count), "  ");
  EXPECT_EQ(group(std::string_view()), 2);  // blank stay number first
}

}  // namespace
}  // namespace grouper
