// The code arithmetic that places a code in the table files: the grouper
// looks codes up by it and the table compiler writes them by it.
#include <gtest/gtest.h>

#include <optional>

#include "formats/tables.h"

namespace {

TEST(TableCodes, SuffixAndCategoryArithmetic) {
  EXPECT_EQ(formats::diagnosis_category_number("A00   "), 0);
  EXPECT_EQ(formats::diagnosis_category_number("Z99   "), 2599);
  EXPECT_EQ(formats::diagnosis_category_number("z99   "), 2599);
  EXPECT_EQ(formats::diagnosis_category_number("B2X   "), 102);  // stops at the first non-digit
  EXPECT_EQ(formats::diagnosis_category_number("1A0   "), std::nullopt);
  EXPECT_EQ(formats::diagnosis_suffix_key("A00   "), 0);
  EXPECT_EQ(formats::diagnosis_suffix_key("M431+5"), 391);
  EXPECT_EQ(formats::diagnosis_suffix_key("A00++9"), 11 * 132 + 11 * 11 + 10);
  EXPECT_EQ(formats::diagnosis_suffix_key("A0012+"), std::nullopt);  // '+' in position 6
  EXPECT_EQ(formats::diagnosis_suffix_key("A001X "), std::nullopt);
  EXPECT_EQ(formats::ccam_bucket_number("aaa"), 0);
  EXPECT_EQ(formats::ccam_bucket_number("ZZZ"), 17575);
  EXPECT_EQ(formats::ccam_bucket_number("A[A"), std::nullopt);
}

}  // namespace
