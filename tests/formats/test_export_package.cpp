// The export package's own formats, as the front end writes them and the
// authority's tool reads them: the length prefix, the key file's line and
// pub.key with its check value.
#include <gtest/gtest.h>

#include <string>

#include "formats/export_package.h"

namespace {

TEST(ExportPackage, LengthPrefix) {
  EXPECT_EQ(formats::with_length_prefix("abcdefghijkl"), "00000012abcdefghijkl");
  EXPECT_EQ(formats::with_length_prefix("123456789012"), "00000012123456789012");
  EXPECT_EQ(formats::with_length_prefix(""), "00000000");
  struct Case {
    const char* text;
    const char* read;
  } cases[] = {
      {"00000003abcdef", "abc"}, {"00000010abc", "abc"},  // fewer than announced
      {"00000000abc", ""},       {"0000", ""},            // no whole prefix
      {"0000000xabc", ""},                                // not 8 digits
      {"-0000001abc", ""},       {"0000 003abc", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formats::read_length_prefix(c.text), c.read) << c.text;
  for (const std::string& text : {std::string(), std::string("a"), std::string(1000, '\n'), std::string("\0\r\n", 3)})
    EXPECT_EQ(formats::read_length_prefix(formats::with_length_prefix(text)), text);
  EXPECT_EQ(formats::key_file_line("QUJD"), "00000004QUJD\r\n");
}

// pub.key: prefix, key text, then the checksum library's key of all the
// bytes before it ("00000009123456789" gives its own 4 characters).
TEST(ExportPackage, PublicKeyFile) {
  const std::string pem = "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----\n";
  const std::string file = formats::public_key_file(pem);
  ASSERT_EQ(file.size(), 8 + pem.size() + 4);
  EXPECT_EQ(file.substr(0, 8 + pem.size()), formats::with_length_prefix(pem));
  EXPECT_TRUE(formats::public_key_file_intact(file));
  EXPECT_EQ(formats::public_key_text(file), pem);

  for (std::size_t at : {std::size_t{0}, std::size_t{20}, file.size() - 1}) {
    std::string altered = file;
    altered[at] = static_cast<char>(altered[at] ^ 1);
    EXPECT_FALSE(formats::public_key_file_intact(altered)) << at;
  }
  EXPECT_FALSE(formats::public_key_file_intact(""));
  EXPECT_FALSE(formats::public_key_file_intact("abcd"));
  EXPECT_FALSE(formats::public_key_file_intact(file.substr(file.size() - 4)));
  EXPECT_EQ(formats::public_key_text("abc"), "");
}

// The covered part must fit the checksum call's signed 16-bit count: a file
// of 32,771 bytes passes, one byte more is refused, check value right or not.
TEST(ExportPackage, PublicKeyFileLimit) {
  for (std::size_t size : {std::size_t{32771}, std::size_t{32772}, std::size_t{40000}}) {
    const std::string file = formats::public_key_file(std::string(size - 12, ' '));
    ASSERT_EQ(file.size(), size);
    EXPECT_EQ(formats::public_key_file_intact(file), size <= formats::kMaxPublicKeyFile) << size;
  }
}

}  // namespace
