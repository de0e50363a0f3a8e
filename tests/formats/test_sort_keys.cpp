// The KEY statements of the launch's sort jobs, as the job files have always
// held them, without and with the 12 characters of a leading grouping.
#include <gtest/gtest.h>

#include "formats/sort_keys.h"

namespace {

TEST(SortKeys, RhsKeysAtShiftZeroAndTwelve) {
  const char* const at_0[] = {"KEY(String,ASC,0,12,7)", "KEY(String,ASC,0,76,4)", "KEY(UIntS,ASC,0,74,2)",
                              "KEY(Date,ASC,0,54,\"DDMMYYYY\")", "KEY(Date,ASC,0,64,\"DDMMYYYY\")"};
  const char* const at_12[] = {"KEY(String,ASC,0,24,7)", "KEY(String,ASC,0,88,4)", "KEY(UIntS,ASC,0,86,2)",
                               "KEY(Date,ASC,0,66,\"DDMMYYYY\")", "KEY(Date,ASC,0,76,\"DDMMYYYY\")"};
  ASSERT_EQ(formats::kRhsSortKeys.size(), 5u);
  for (std::size_t i = 0; i < formats::kRhsSortKeys.size(); ++i) {
    EXPECT_EQ(formats::key_text(formats::kRhsSortKeys[i]), at_0[i]);
    EXPECT_EQ(formats::key_text(formats::kRhsSortKeys[i], 12), at_12[i]);
  }
}

TEST(SortKeys, ChainingMergeKeys) {
  EXPECT_EQ(formats::key_text(formats::kAnoHospSortKey), "KEY(String,ASC,0,25,20)");
  EXPECT_EQ(formats::key_text(formats::kHospPmsiSortKey), "KEY(String,ASC,0,7,20)");
  EXPECT_EQ(formats::key_text(formats::kAnoPmsiSortKey), "KEY(String,ASC,0,22,7)");
  EXPECT_EQ(formats::key_text(formats::kSrhaSortKey), "KEY(String,ASC,0,0,7)");
}

}  // namespace
