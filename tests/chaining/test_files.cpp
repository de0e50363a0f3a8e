// The chaining programs' line reader: lines as a Windows text-mode stream
// gives them, whole whatever their length, across the reader's block edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chaining/files.h"
#include "support.h"

namespace {

using namespace chaining_test;

std::vector<std::string> lines_of(const fs::path& p, std::size_t block_size) {
  auto in = chaining::LineReader::open(p.string(), block_size);
  EXPECT_TRUE(in) << (in ? "" : in.error());
  std::vector<std::string> lines;
  if (!in) return lines;
  std::string_view line;
  while (in->next(line)) lines.emplace_back(line);
  EXPECT_FALSE(in->next(line));  // the end stays the end
  return lines;
}

TEST(ChainingLineReader, TextModeLinesAtEveryBlockSize) {
  const std::string long_line(10000, 'L');
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF line ends", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"LF alone ends a line", "ab\ncd\n", {"ab", "cd"}},
      {"last line without line end", "ab\r\ncd", {"ab", "cd"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"lone CR stays", "a\rb\r\n", {"a\rb"}},
      {"only the CR before LF goes", "a\r\r\n", {"a\r"}},
      {"CR at the end of the file stays", "ab\r", {"ab\r"}},
      {"NUL is content", std::string("a\0b\r\nc\r\n", 8), {std::string("a\0b", 3), "c"}},
      {"long line", "x\r\n" + long_line + "\r\ny", {"x", long_line, "y"}},
  };
  TempProgramDir p(false);
  const fs::path file = p.wks() / "lines.txt";
  for (const auto& c : cases) {
    write_bytes(file, c.content);
    // Blocks of 1 to 5 bytes put every line end across a block edge.
    for (std::size_t block : {1, 2, 3, 5, 64, 1 << 18}) {
      SCOPED_TRACE(std::string(c.name) + ", block of " + std::to_string(block));
      EXPECT_EQ(lines_of(file, block), c.lines);
    }
  }
}

TEST(ChainingLineReader, MissingFileIsAnError) {
  TempProgramDir p(false);
  EXPECT_FALSE(chaining::LineReader::open((p.wks() / "none.txt").string()));
}

}  // namespace
