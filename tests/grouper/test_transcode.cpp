// CCAM V0 -> V0bis: the built-in lists, the lookup, and the transcoding pass
// over a file with its account in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "grouper/transcode.h"
#include "grouper/transcode_lists.h"
#include "test_support/bytes.h"

namespace {

using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

namespace fs = std::filesystem;

TEST(CcamLists, BuiltInListsAreWellFormed) {
  const grouper::CcamV0Lists& l = grouper::ccam_v0_lists();
  EXPECT_TRUE(l.bad_lines.empty());
  // deleted has 31 codes. v0 and v0bis are parallel lists, so an index into v0 gives the
  // replacement at the same index in v0bis.
  EXPECT_EQ(l.deleted.size(), 31u);
  EXPECT_EQ(l.v0.size(), l.v0bis.size());
  EXPECT_GE(l.v0.size(), 4u);
  // Every built-in code is eight characters long and ends in '0'.
  for (const auto* list : {&l.deleted, &l.v0, &l.v0bis}) {
    for (const std::string& code : *list) {
      EXPECT_EQ(code.size(), 8u) << code;
      EXPECT_EQ(code.back(), '0') << code;
    }
  }
  EXPECT_EQ(l.deleted.front(), "ABLF0010");
  EXPECT_EQ(l.deleted.back(), "QZKA0030");
}

TEST(CcamLists, ParseKeepsOrderAndFlagsBadLines) {
  // Comments, blank lines and CR LF ends are accepted. "foo bar" and a v0 line with a single code
  // are counted as bad lines, and pairs keep their written order rather than being sorted.
  const grouper::CcamV0Lists l = grouper::parse_ccam_v0_lists(
      "# comment\n\nv0 BBBB0010 CCCC0010\r\nv0 AAAA0010 DDDD0010\ndeleted XXXX0010\nfoo bar\n"
      "v0 ONLYONE0\n");
  ASSERT_EQ(l.v0.size(), 2u);
  EXPECT_EQ(l.v0[0], "BBBB0010");
  EXPECT_EQ(l.v0bis[1], "DDDD0010");
  EXPECT_EQ(l.deleted.size(), 1u);
  EXPECT_EQ(l.bad_lines.size(), 2u);
}

// A V0 code gives 1 and its V0bis replacement, a deleted code gives -1 and blanks, and any other
// code gives 0 with the input copied; the replacement is followed by a space in the ninth byte.
TEST(CcamLookup, Table) {
  struct Case {
    const char* code;
    int result;
    const char* replacement;
  } cases[] = {
      {"AAMP0010", 1, "AZMP0020 "}, {"ABQB0020", 1, "ABQP0010 "}, {"ABQL0010", 1, "ABML0010 "},
      {"ACFA0300", 1, "ABFA0080 "}, {"AAMP0013", 0, "AAMP0013 "},  // 8-character match only
      {"ABLF0017", -1, "         "},                               // deleted: 7 characters
      {"QZKA0030", -1, "         "}, {"ZZZZ0000", 0, "ZZZZ0000 "},
  };
  for (const Case& c : cases) {
    // The buffer starts zeroed and only its first nine bytes are compared.
    std::array<char, 10> r{};
    EXPECT_EQ(grouper::lookup_ccam_v0(c.code, r), c.result) << c.code;
    EXPECT_EQ(std::string(r.data(), 9), c.replacement) << c.code;
  }
}

// An M03 record (no header) of 220 + 8n characters with the given acts.
std::string m03(std::string_view stay, std::string_view acts_count, std::string_view acts) {
  // The fixed part is 220 characters. The fields that the log line quotes are placed at their
  // offsets: stay number at 12, IPP at 20, week at 74 and UM at 87. The act count sits at 218, and
  // acts of 8 characters each follow.
  std::string r(220, ' ');
  r.replace(0, 12, "750000001M03");
  r.replace(12, 7, stay);
  r.replace(20, 20, "IPP-000000000000001X");
  r.replace(74, 6, "021999");
  r.replace(87, 4, "UM01");
  r.replace(218, 2, acts_count);
  return r + std::string(acts);
}

class TranscodePass : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("transcode_" + std::to_string(std::random_device{}()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  grouper::TranscodeCounts run(const std::string& input, std::string& output, std::string& log) {
    write_bytes(dir / "in", input);
    grouper::TranscodeCounts counts;
    {
      auto w = pmsi::TextWriter::open((dir / "log").string());
      EXPECT_TRUE(w.ok());
      counts = grouper::transcode_ccam((dir / "in").string(), (dir / "out").string(), w.value(),
                                       (dir / "transcod.err").string());
    }
    output = read_bytes(dir / "out");
    log = read_bytes(dir / "log");
    return counts;
  }
};

const std::string kHeading =
    "-----------------------------------------------------------\r\n\r\n\r\n R\xE9sultat du "
    "transcodage CCAM V0 - CCAM V0bis\r\n";
const std::string kTrailer =
    "\r\n\r\nLe transcodage est r\xE9" "alis\xE9 sur tous les fichiers. \r\nIl n'est effectif que "
    "sur les fichiers de RHS utilisant des actes CCAM V0\r\n";

// With no M03 or M13 line, the output is a byte copy, including the lone CR and the last line
// without a break. The log holds the heading, the trailer and a count of 0, and transcod.err is
// still created, empty.
TEST_F(TranscodePass, FileWithoutCcamLinesIsCopied) {
  const std::string input = "750000001M01 rest of a line\r\nsecond\rline with lone CR\r\nlast";
  std::string out, log;
  const auto counts = run(input, out, log);
  EXPECT_EQ(out, input);
  EXPECT_EQ(counts.concerned, 0);
  EXPECT_EQ(log, kHeading + kTrailer +
                     "Nombre d'enregistrements concern\xE9s (RHS format M03 ou M13): 0\r\n");
  EXPECT_TRUE(fs::exists(dir / "transcod.err"));
  EXPECT_EQ(fs::file_size(dir / "transcod.err"), 0u);
}

TEST_F(TranscodePass, V0AndDeletedCodes) {
  const std::string l1 = m03("0000012", "03", "AAMP0010ABLF0017AAMP0013");
  // The M13 record sits 12 characters into its line, so its acts start at 232 and the second act
  // at 240. ACFA0301 differs from the V0 code ACFA0300 in its eighth character and is left alone.
  const std::string l2 = "091002300M13" + m03("0000013", "02", "ACFA0301ABQL0010");
  // Announces 4 acts, holds 1 and a half: only the whole one counts.
  const std::string l3 = m03("0000014", "04", "ABQB0020ABQB");
  const std::string input = l1 + "\r\n" + "750000001M01\r\n" + l2 + "\r\n" + l3;
  std::string out, log;
  const auto counts = run(input, out, log);

  std::string e1 = l1, e2 = l2, e3 = l3;
  // Only seven characters are replaced, so AAMP0010 becomes AZMP002 followed by its own eighth
  // character, '0'.
  e1.replace(220, 7, "AZMP002");  // 8th character stays
  e2.replace(12 + 228, 7, "ABML001");
  e3.replace(220, 7, "ABQP001");
  // The deleted act ABLF0017 is left in the output unchanged; it is only counted and logged.
  EXPECT_EQ(out, e1 + "\r\n750000001M01\r\n" + e2 + "\r\n" + e3);
  // Three records are concerned. Treated acts are 3 + 2 + 1 = 6. Transcoded acts are AAMP0010,
  // ABQL0010 and ABQB0020, and deleted acts are ABLF0017 alone.
  EXPECT_EQ(counts.concerned, 3);
  EXPECT_EQ(counts.treated, 6);
  EXPECT_EQ(counts.transcoded, 3);
  EXPECT_EQ(counts.deleted, 1);
  EXPECT_EQ(log, kHeading +
                     "N\xB0 de ligne 1 - N\xB0 de RHS : 0000012 - IPP : IPP-000000000000001X - "
                     "N\xB0 UM : UM01 - N\xB0 Semaine : 021999 : Code CCAM supprim\xE9 : "
                     "ABLF0017 \r\n" +
                     kTrailer +
                     "Nombre d'enregistrements concern\xE9s (RHS format M03 ou M13): 3\r\n"
                     "Nb d'actes trait\xE9s :6\r\nNb d'actes transcod\xE9s :3\r\n"
                     "Nb d'actes supprim\xE9s :1\r\n");
}

TEST_F(TranscodePass, OverlongLineIsCopiedInPieces) {
  // A 5000-character line is longer than the 1999-character pieces, yet it must come out
  // unchanged.
  const std::string big(5000, 'x');
  const std::string input = big + "\r\n" + std::string(1999, 'y') + "\r\n";
  std::string out, log;
  run(input, out, log);
  EXPECT_EQ(out, input);
}

// The pass copies raw blocks; its output must stay what reading every line
// in text mode (pieces of 1999 characters) and writing it back gives. The
// reference here is that text-mode copy, for line ends and lengths where
// the two could part: bare LF, lone CR, CR CR LF, a last line without a
// break or ending in CR, pieces around 1999 characters, and a line end
// across the pass's 1 MiB blocks.
std::string text_mode_copy(const fs::path& in, const fs::path& out) {
  auto r = pmsi::TextReader::open(in.string());
  auto w = pmsi::TextWriter::open(out.string());
  EXPECT_TRUE(r.ok() && w.ok());
  // read_line fills at most 1999 characters plus a terminator per call, and the loop ends at the
  // first call that returns 0.
  char buf[2000];
  while (std::size_t n = r->read_line(buf, sizeof buf)) w->write({buf, n});
  // The writer is closed before the reference file is read back, so the file holds everything
  // written.
  w->close();
  return read_bytes(out);
}

TEST_F(TranscodePass, OutputIsTheTextModeCopy) {
  // One mebibyte, matching the pass's block size, so the last two inputs put a line end at or
  // across a block boundary.
  const std::size_t block = std::size_t{1} << 20;
  const std::string m01 = "750000001M01 rest";
  const std::vector<std::string> inputs = {
      "",
      "\n\n\r\n",
      m01 + "\n" + m01 + "\r\n" + m01,
      m01 + "\r\r\n\r" + m01 + "\r",
      std::string(1998, 'a') + "\r\n" + std::string(1999, 'b') + "\r\n" + std::string(2000, 'c') +
          "\r\n" + std::string(3998, 'd') + "\n" + std::string(1998, 'e') + "\r",
      std::string(block - 1, 'x') + "\r\n" + m01 + "\r\n",
      std::string(block - 2, 'x') + "\r\n" + std::string(2 * block + 7, 'y') + "\r" +
          std::string(block, 'z') + "\r\n",
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    std::string out, log;
    run(inputs[i], out, log);
    write_bytes(dir / "in", inputs[i]);
    // The strings are compared with == and only the output size is printed, so a failure does not
    // dump inputs of several mebibytes.
    EXPECT_TRUE(out == text_mode_copy(dir / "in", dir / "reference")) << out.size();
  }
}

// M03 and M13 lines are patched whatever their line end, and every piece is
// a line of its own: the numbers in the log count pieces.
TEST_F(TranscodePass, PatchedLinesWithOddEnds) {
  const std::string l1 = m03("0000012", "01", "AAMP0010");
  const std::string l2 = std::string(1999, 'x') + "\r\n";  // two pieces: lines 2 and 3
  const std::string l4 = m03("0000013", "01", "ABLF0017");
  const std::string input = l1 + "\n" + l2 + l4 + "\r\n" + l1;
  std::string out, log;
  const auto counts = run(input, out, log);
  std::string e1 = l1;
  e1.replace(220, 7, "AZMP002");
  // The first l1 ended with a bare LF and comes out with CR LF, while the final l1, which has no
  // break, stays without one.
  EXPECT_EQ(out, e1 + "\r\n" + l2 + l4 + "\r\n" + e1);
  // Concerned records are both copies of l1 plus l4. Only the two l1 acts are transcoded; the act
  // in l4 is a deleted code.
  EXPECT_EQ(counts.concerned, 3);
  EXPECT_EQ(counts.transcoded, 2);
  EXPECT_NE(log.find("N\xB0 de ligne 4 - N\xB0 de RHS : 0000013"), std::string::npos) << log;
}

TEST_F(TranscodePass, MissingInputIsLogged) {
  std::string log;
  {
    auto w = pmsi::TextWriter::open((dir / "log").string());
    ASSERT_TRUE(w.ok());
    grouper::transcode_ccam((dir / "none").string(), (dir / "out").string(), w.value(),
                            (dir / "transcod.err").string());
  }
  log = read_bytes(dir / "log");
  // When the input is missing, only the opening error is logged, with no heading or counts, and no
  // output file is created.
  EXPECT_EQ(log, "Pb d'ouverture fichier d'entr\xE9" "e : " + (dir / "none").string() + "\r\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(TranscodePass, MissingTranscodErrDirectoryDoesNotStopThePass) {
  write_bytes(dir / "in", m03("0000012", "01", "AAMP0010") + "\r\n");
  {
    auto w = pmsi::TextWriter::open((dir / "log").string());
    ASSERT_TRUE(w.ok());
    testing::internal::CaptureStdout();
    const auto counts = grouper::transcode_ccam((dir / "in").string(), (dir / "out").string(),
                                                w.value(), (dir / "no" / "transcod.err").string());
    const std::string console = testing::internal::GetCapturedStdout();
    // When transcod.err cannot be created, a message naming transcod.err is printed on standard
    // output and the pass carries on.
    EXPECT_EQ(console, "Pb d'ouverture fichier d'entr\xE9" "e : transcod.err\r\n");
    EXPECT_EQ(counts.transcoded, 1);
  }
  // The transcoded act is present in the output even though transcod.err could not be opened.
  EXPECT_NE(read_bytes(dir / "out").find("AZMP0020"), std::string::npos);
}

}  // namespace
