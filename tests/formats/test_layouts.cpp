// Every record layout: its fields follow one another without gap or overlap,
// cover the record's fixed length, and lie at the offsets the programs have
// always read and written.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "formats/chaining_files.h"
#include "formats/rha.h"
#include "formats/rhs.h"
#include "formats/srha.h"

namespace {

using formats::Field;

// One row of the parameterised check. `fields` views the format's own layout array, and the walk
// starts at `start`. For `rhs_v23` that is 99, not 0. `offsets` lists the expected offset of each
// field, in order.
struct Layout {
  std::string name;
  std::span<const Field> fields;
  std::size_t start;  // offset of the first field
  std::size_t end;    // the fixed part's length
  std::vector<std::size_t> offsets;
};

// Lets gtest print a failing parameter by its name rather than by its bytes.
std::ostream& operator<<(std::ostream& out, const Layout& l) { return out << l.name; }

// Built once, on the first call. For `chaining_line` the fields must reach length - 1, so they
// cover every byte of the line but its last.
const std::vector<Layout>& layouts() {
  namespace rhs = formats::rhs;
  static const std::vector<Layout> all = {
      {"leading_grouping", rhs::leading::kLayout, 0, rhs::kLeadingGroupingWidth, {0, 2, 4, 7, 9}},
      {"rhs_v1", rhs::v1::kLayout, 0, rhs::v1::kLength, {0,  9,   12,  19,  20,  40,  48,  49, 54,
                                                         62, 63,  64,  72,  73,  74,  80,  87, 91,
                                                         99, 105, 111, 117, 147, 153, 154, 202}},
      {"rhs_v23", rhs::v23::kLayout, 99, rhs::v23::kLength, {99, 163, 169, 170, 218}},
      {"rha", formats::rha::kLayout, 0, formats::rha::kActsOffset, {0,  9,  12, 15, 24, 26,  28,  31,  33, 40,
                                                                    41, 44, 45, 50, 51, 52,  53,  54,  57, 64,
                                                                    66, 67, 68, 74, 77, 125, 131, 132, 180}},
      {"srha",
       formats::srha::kLayout,
       0,
       formats::srha::kFixedLength,
       {0, 7, 15, 21, 30, 33, 36, 43, 44, 47, 48, 49, 50, 51, 52, 54, 56, 58}},
      {"ano_hosp", formats::ano_hosp::kLayout, 0, formats::ano_hosp::length, {0, 4, 8, 25}},
      {"hosp_pmsi", formats::hosp_pmsi::kLayout, 0, formats::hosp_pmsi::length, {0, 7}},
      {"ano_pmsi", formats::ano_pmsi::kLayout, 0, formats::ano_pmsi::length, {0, 4, 5, 22}},
      {"key_block", formats::key_block::kLayout, 0, formats::key_block::length, {0, 5, 6}},
      {"chaining_line",
       formats::chaining_line::kLayout,
       0,
       formats::chaining_line::length - 1,
       {0, 9, 15, 38, 42}},
  };
  return all;
}

class Layouts : public testing::TestWithParam<Layout> {};

// `at` starts at `l.start` and moves to the end of each field in turn. Each field must begin
// exactly there, and after the last field `at` must equal `l.end`. For `leading_grouping`, offsets
// 0, 2, 4, 7, 9 force widths 2, 2, 3 and 2 on the first four fields, and the fifth must end at
// `kLeadingGroupingWidth`.
TEST_P(Layouts, FieldsFollowOneAnotherToTheLengthAtTheirOffsets) {
  const Layout& l = GetParam();
  // Stops before `offsets[i]` is indexed past its end when the counts differ.
  ASSERT_EQ(l.fields.size(), l.offsets.size());
  std::size_t at = l.start;
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    const Field& f = l.fields[i];
    // Names the field in any failure below.
    SCOPED_TRACE(std::string(f.name));
    EXPECT_FALSE(f.name.empty());
    EXPECT_GT(f.width, 0u);
    EXPECT_EQ(f.offset, at);  // no gap, no overlap
    EXPECT_EQ(f.offset, l.offsets[i]);
    at = f.end();
  }
  // The last field must end at the fixed length, neither short of it nor past it.
  EXPECT_EQ(at, l.end);
}

// Each layout runs as its own test, named after it, such as
// `Every/Layouts.FieldsFollowOneAnotherToTheLengthAtTheirOffsets/rha`.
INSTANTIATE_TEST_SUITE_P(Every, Layouts, testing::ValuesIn(layouts()),
                         [](const testing::TestParamInfo<Layout>& p) { return p.param.name; });

// Fields that lie inside another one, and those read at a fixed place.
TEST(Layouts, PartsOfFieldsAndFieldsReadAlone) {
  namespace v1 = formats::rhs::v1;
  // A field, the field it must lie inside, and its expected offset and width.
  struct Case {
    Field field;
    Field within;
    std::size_t offset, width;
  };
  // `week_number` (74, 2) and `week_year` (76, 4) both lie within `week`. The last case checks
  // `key_block_head` against a field built here, 0 to 5.
  const Case cases[] = {
      {v1::week_number, v1::week, 74, 2},
      {v1::week_year, v1::week, 76, 4},
      {formats::rha::read_cm, formats::rha::read_grouping, 17, 2},
      {formats::rha::read_ghj, formats::rha::read_grouping, 19, 3},
      {formats::rha::read_return_code, formats::rha::read_grouping, 22, 2},
      {formats::srha::month_year, formats::srha::first_week_monday, 9, 6},
      {formats::srha::year, formats::srha::first_week_monday, 11, 4},
      {formats::ano_pmsi::key_block_head, Field{"ano_code and link_status", 0, 5}, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field.name));
    EXPECT_EQ(c.field.offset, c.offset);
    EXPECT_EQ(c.field.width, c.width);
    // Containment: the part starts no earlier and ends no later than the field around it.
    EXPECT_GE(c.field.offset, c.within.offset);
    EXPECT_LE(c.field.end(), c.within.end());
  }
  // The fixed prefix of an SRHA record ends where `finess` begins.
  EXPECT_EQ(formats::srha::kPrefixLength, formats::srha::finess.offset);
  // The diagnoses field holds exactly `kDiagCount` codes of `kDiagWidth` each.
  EXPECT_EQ(formats::rhs::v23::diagnoses.width,
            formats::rhs::v23::kDiagCount * formats::rhs::v23::kDiagWidth);
}

// The three codes ending in 1 (M11, M12, M13) carry a leading grouping. Act width goes from 4 to 8
// only for M03 and M13.
TEST(Formats, SixCodesWithTheirLengthsAndLeadingGrouping) {
  struct Case {
    const char* code;
    int version;
    bool leading_grouping;
    std::size_t min_length, act_width;
  };
  const Case cases[] = {{"M01", 1, false, 204, 4}, {"M11", 2, true, 204, 4},  {"M02", 3, false, 220, 4},
                        {"M12", 4, true, 220, 4},  {"M03", 5, false, 220, 8}, {"M13", 6, true, 220, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const formats::rhs::FormatSpec* f = formats::rhs::find_format(c.code);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->version, c.version);
    EXPECT_EQ(f->leading_grouping, c.leading_grouping);
    EXPECT_EQ(f->min_length, c.min_length);
    EXPECT_EQ(f->act_width, c.act_width);
    // A record's own code never carries a leading grouping.
    EXPECT_EQ(formats::rhs::find_own_format(c.code), c.leading_grouping ? nullptr : f);
  }
  // Empty, cut short, unknown, lower-case and trailing-space codes all match no format.
  for (const char* other : {"", "M0", "M04", "m01", "M01 ", "M22", "M31"})
    EXPECT_EQ(formats::rhs::find_format(other), nullptr) << other;
}

}  // namespace
