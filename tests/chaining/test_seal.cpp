// The seal of the RHA file: 4 key characters, then the table_sum of the whole
// file including them.
#include <gtest/gtest.h>

#include "chaining/seal.h"
#include "support.h"

namespace {

using namespace chaining_test;

TEST(ChainingSeal, KeyThenSumOfWholeFileIncludingKey) {
  TempProgramDir p(false);
  fs::path rha = p.wks() / "N.rha";
  struct Case {
    std::string content;
    chaining::Key key;
    std::string sealed;
  } cases[] = {
      {"ABC", {'2', '9', 'B', '1'}, std::string("ABC29B1") + std::string("\x3f\xb2\x00\xd2", 4)},
      {"", {'2', '9', 'B', '1'}, std::string("29B1") + std::string("\x06\x52\x00\x6f", 4)},
  };
  for (const auto& c : cases) {
    write_bytes(rha, c.content);
    ASSERT_TRUE(chaining::seal_rha(rha.string(), c.key));
    EXPECT_EQ(read_file(rha), c.sealed);
  }
  // Every run adds exactly 8 bytes.
  ASSERT_TRUE(chaining::seal_rha(rha.string(), {'0', '0', '0', '0'}));
  EXPECT_EQ(read_file(rha).size(), cases[1].sealed.size() + 8);
}

// A sum made ahead is the sum of the file as it stood; when the file has
// changed size since, the seal reads it again.
TEST(ChainingSeal, SumMadeAheadGivesTheSameSeal) {
  TempProgramDir p(false);
  fs::path rha = p.wks() / "N.rha";
  const std::string sealed = std::string("ABC29B1") + std::string("\x3f\xb2\x00\xd2", 4);
  write_bytes(rha, "ABC");
  auto ahead = chaining::sum_rha(rha.string());
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->size, 3u);
  ASSERT_TRUE(chaining::seal_rha(rha.string(), {'2', '9', 'B', '1'}, &ahead.value()));
  EXPECT_EQ(read_file(rha), sealed);

  write_bytes(rha, "AB");
  auto stale = chaining::sum_rha(rha.string());
  ASSERT_TRUE(stale);
  write_bytes(rha, "ABC");
  ASSERT_TRUE(chaining::seal_rha(rha.string(), {'2', '9', 'B', '1'}, &stale.value()));
  EXPECT_EQ(read_file(rha), sealed);

  EXPECT_FALSE(chaining::sum_rha((p.wks() / "none.rha").string()));
}

TEST(ChainingSeal, MissingFileIsAnErrorAndNothingIsCreated) {
  TempProgramDir p(false);
  fs::path rha = p.wks() / "N.rha";
  EXPECT_FALSE(chaining::seal_rha(rha.string(), {'0', '0', '0', '0'}));
  EXPECT_FALSE(fs::exists(rha));
}

}  // namespace
