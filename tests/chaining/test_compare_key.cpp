// Merge keys compare in byte order, a missing character counting as NUL, and
// equal once both reach a NUL: checked against that definition, byte by
// byte, for a difference or a NUL at every position of the widths the
// merges use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chaining/records.h"

namespace {

int by_definition(const std::string& a, const std::string& b, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : '\0');
    auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : '\0');
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == '\0') return 0;
  }
  return 0;
}

TEST(ChainingCompareKey, SameAsTheDefinition) {
  for (std::size_t width : {1, 4, 5, 7, 8, 9, 16, 17, 20}) {
    const std::string base = std::string("0123456789ABCDEFGHIJKLMN").substr(0, width);
    std::vector<std::string> keys = {base, "", base.substr(0, width / 2), base + "tail"};
    for (std::size_t i = 0; i < width; ++i) {
      for (char c : {'\0', '\x01', '5', '\x7f', '\x80', '\xff'}) {
        std::string k = base;
        k[i] = c;
        keys.push_back(k);
      }
      std::string nul_then_other = base;  // NUL, then bytes that differ
      nul_then_other[i] = '\0';
      for (std::size_t j = i + 1; j < width; ++j) nul_then_other[j] = 'z';
      keys.push_back(nul_then_other);
    }
    for (const auto& a : keys)
      for (const auto& b : keys)
        ASSERT_EQ(chaining::compare_key(a, b, width), by_definition(a, b, width))
            << "width " << width << " [" << a << "] [" << b << "]";
  }
}

// A key kept for the next record's comparison is the key itself (its first
// 32 characters), whatever its length: the copy goes by words.
TEST(ChainingKeyCopy, KeepsTheKeyWhateverItsLength) {
  const std::string text = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
  chaining::KeyCopy copy;
  for (std::size_t n = 0; n <= 40; ++n) {
    copy.assign(std::string_view(text).substr(0, n));
    EXPECT_EQ(copy.view(), text.substr(0, n < 32 ? n : 32)) << n;
  }
}

}  // namespace
