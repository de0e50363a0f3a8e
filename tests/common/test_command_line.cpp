// --help and --version (-h, -V): answered only when alone, on the given
// stream; a stream that cannot take the answer is a failure said in French.
// "--option=value" words, and the one line of a usage error.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/version.h"
#include "test_support/temp_dir.h"

namespace {

// Flushes, then rewinds, so a "w+b" stream reads back from its start everything written to it.
std::string contents(std::FILE* f) {
  std::fflush(f);
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// A status is returned only for a lone, exact --help, --version, -h or -V. Any other words give
// nullopt, and nothing is written.
TEST(CommandLine, HelpAndVersionAnswerOnlyAlone) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<int> status;
    std::string out;
  };
  const std::string version = std::string("prog (pmsi-ssr) ") + pmsi::kVersion + "\n";
  const pmsi::test::TempDir dir("command_line");
  for (const Case& c : std::vector<Case>{
           {{"prog", "--help"}, 0, "Usage : prog X\n"},
           {{"prog", "--version"}, 0, version},
           {{"prog"}, std::nullopt, ""},
           {{"prog", "--help", "x"}, std::nullopt, ""},
           {{"prog", "x", "--version"}, std::nullopt, ""},
           {{"prog", "-h"}, 0, "Usage : prog X\n"},
           {{"prog", "-V"}, 0, version},
           {{"prog", "-v"}, std::nullopt, ""},
           {{"prog", "-h", "x"}, std::nullopt, ""},
           {{"prog", "--HELP"}, std::nullopt, ""},
           {{"prog", "--help="}, std::nullopt, ""},
       }) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    std::FILE* out = std::fopen(dir.file("out").c_str(), "w+b");
    std::FILE* err = std::fopen(dir.file("err").c_str(), "w+b");
    ASSERT_TRUE(out && err);
    std::vector<const char*> argv = c.argv;
    // argv ends with a null pointer like main's, while the count passed excludes it.
    argv.push_back(nullptr);
    EXPECT_EQ(pmsi::answer_help_or_version(static_cast<int>(c.argv.size()), argv.data(), "prog",
                                           "Usage : prog X\n", out, err),
              c.status);
    EXPECT_EQ(contents(out), c.out);
    // Stderr stays empty in every case, answers included.
    EXPECT_EQ(contents(err), "");
    std::fclose(out);
    std::fclose(err);
  }
}

#ifdef __linux__
// Writes to /dev/full fail with "no space", so the answer cannot be written: the call returns 1
// and reports the failure on err.
TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
  const pmsi::test::TempDir dir("command_line");
  std::FILE* full = std::fopen("/dev/full", "w");
  std::FILE* err = std::fopen(dir.file("err").c_str(), "w+b");
  ASSERT_TRUE(full && err);
  const char* argv[] = {"prog", "--version", nullptr};
  EXPECT_EQ(pmsi::answer_help_or_version(2, argv, "prog", "", full, err), 1);
  EXPECT_EQ(contents(err), "prog : écriture impossible sur la sortie standard : disque plein\n");
  std::fclose(full);
  std::fclose(err);
}
#endif

// Only a word starting with "--" and a name before the first '=' is split there; the value keeps
// any later '='. "--=x", "-o=x" and "a=b" stay whole with no value.
TEST(CommandLine, OptionWordsAndUsageErrors) {
  struct Case {
    const char* word;
    const char* name;
    std::optional<std::string_view> value;
  };
  for (const Case& c : std::vector<Case>{
           {"--rhs=a.txt", "--rhs", "a.txt"},
           {"--rhs=", "--rhs", ""},
           {"--rhs=a=b", "--rhs", "a=b"},
           {"--rhs", "--rhs", std::nullopt},
           {"a=b", "a=b", std::nullopt},
           {"-o=x", "-o=x", std::nullopt},
           {"--=x", "--=x", std::nullopt},
       }) {
    const pmsi::OptionWord w = pmsi::option_word(c.word);
    EXPECT_EQ(w.name, c.name) << c.word;
    EXPECT_EQ(w.value, c.value) << c.word;
  }
  // The message is prefixed with the program name, and a second line points to --help.
  EXPECT_EQ(pmsi::usage_error_text("tutelle", "commande inconnue : x"),
            "tutelle : commande inconnue : x\nEssayez « tutelle --help ».\n");
}

}  // namespace
