// The seal of the RHA file: 4 key characters, then the table_sum of the whole
// file including them; read back by the export and by the authority.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/seal.h"
#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pmsi::test::read_bytes;
using pmsi::test::TempDir;
using pmsi::test::write_bytes;

TEST(Seal, KeyThenSumOfWholeFileIncludingKey) {
  TempDir dir;
  const std::string rha = dir.file("N.rha");
  struct Case {
    std::string content;
    formats::SealKey key;
    std::string sealed;
  } cases[] = {
      {"ABC", {'2', '9', 'B', '1'}, std::string("ABC29B1") + std::string("\x3f\xb2\x00\xd2", 4)},
      {"", {'2', '9', 'B', '1'}, std::string("29B1") + std::string("\x06\x52\x00\x6f", 4)},
  };
  for (const auto& c : cases) {
    write_bytes(rha, c.content);
    ASSERT_TRUE(formats::seal_rha(rha, c.key));
    EXPECT_EQ(read_bytes(rha), c.sealed);
  }
  // Every run adds exactly 8 bytes.
  ASSERT_TRUE(formats::seal_rha(rha, {'0', '0', '0', '0'}));
  EXPECT_EQ(read_bytes(rha).size(), cases[1].sealed.size() + formats::kSealLength);
}

// A sum made ahead is the sum of the file as it stood; when the file has
// changed size since, the seal reads it again.
TEST(Seal, SumMadeAheadGivesTheSameSeal) {
  TempDir dir;
  const std::string rha = dir.file("N.rha");
  const std::string sealed = std::string("ABC29B1") + std::string("\x3f\xb2\x00\xd2", 4);
  write_bytes(rha, "ABC");
  auto ahead = formats::sum_rha(rha);
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->size, 3u);
  ASSERT_TRUE(formats::seal_rha(rha, {'2', '9', 'B', '1'}, &ahead.value()));
  EXPECT_EQ(read_bytes(rha), sealed);

  write_bytes(rha, "AB");
  auto stale = formats::sum_rha(rha);
  ASSERT_TRUE(stale);
  write_bytes(rha, "ABC");
  ASSERT_TRUE(formats::seal_rha(rha, {'2', '9', 'B', '1'}, &stale.value()));
  EXPECT_EQ(read_bytes(rha), sealed);

  EXPECT_FALSE(formats::sum_rha(dir.file("none.rha")));
}

TEST(Seal, MissingFileIsAnErrorAndNothingIsCreated) {
  TempDir dir;
  const std::string rha = dir.file("N.rha");
  EXPECT_FALSE(formats::seal_rha(rha, {'0', '0', '0', '0'}));
  EXPECT_FALSE(fs::exists(rha));
}

// A file that opens but cannot be read says so in French, naming it once.
TEST(Seal, ReadFailureIsSaidInFrench) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder opens as a file only on POSIX systems, where reading it then fails";
#endif
  TempDir dir;
  const std::string folder = dir.file("N.rha");
  fs::create_directory(folder);
  auto sum = formats::sum_rha(folder);
  ASSERT_FALSE(sum);
  EXPECT_EQ(sum.error(), "Impossible de lire " + folder + " : un dossier porte ce nom");
}

// What the writer appends, the reader finds, whatever came before; a file
// shorter than a seal has none, and a file that cannot be opened is an error.
TEST(Seal, ReadBackWhatWasWritten) {
  TempDir dir;
  const std::string rha = dir.file("N.rha");
  for (const std::string content : {"", "ABC", "a line\r\nanother line\r\n"}) {
    SCOPED_TRACE(content);
    write_bytes(rha, content);
    ASSERT_TRUE(formats::seal_rha(rha, {'E', 'B', '0', '9'}));
    auto seal = formats::read_seal(rha);
    ASSERT_TRUE(seal);
    ASSERT_TRUE(seal->has_value());
    EXPECT_TRUE(formats::seal_holds(*seal, {'E', 'B', '0', '9'}));
    EXPECT_FALSE(formats::seal_holds(*seal, {'E', 'B', '0', 'A'}));
    const std::string bytes = read_bytes(rha);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*seal)->sum.data()), 4),
              bytes.substr(bytes.size() - 4));
  }
  for (const std::string shorter : {"", "EB09", "EB09abc"}) {
    write_bytes(rha, shorter);
    auto seal = formats::read_seal(rha);
    ASSERT_TRUE(seal);
    EXPECT_FALSE(seal->has_value()) << shorter;
    EXPECT_FALSE(formats::seal_holds(*seal, {'E', 'B', '0', '9'}));
  }
  // Exactly a seal: the key is its first 4 bytes.
  write_bytes(rha, "EB09abcd");
  auto exact = formats::read_seal(rha);
  ASSERT_TRUE(exact && exact->has_value());
  EXPECT_TRUE(formats::seal_holds(*exact, {'E', 'B', '0', '9'}));

  EXPECT_FALSE(formats::read_seal(dir.file("none.rha")));
}

// The key of the chaining file: the checksum library's key of the whole file.
TEST(Seal, KeyOfTheChainingFile) {
  TempDir dir;
  write_bytes(dir.file("N.ano"), "123456789");
  auto key = formats::seal_key(dir.file("N.ano"));
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, (formats::SealKey{'2', '9', 'B', '1'}));
  EXPECT_FALSE(formats::seal_key(dir.file("none.ano")));
}

}  // namespace
