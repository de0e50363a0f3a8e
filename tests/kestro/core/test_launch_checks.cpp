// The checks of a launch before anything runs: the choice of the chaining
// mode, the names, the first line of the RHS file; and the texts the launch
// builds (base name, command lines).
#include <gtest/gtest.h>

#include "kestro/first_line.h"
#include "support.h"

namespace kestro::test {
namespace {

// One row of the chaining-mode table: the ANO-HOSP text, the HOSP-PMSI checkbox and text put into
// the state, the scripted answers to any question, the expected chaining mode, the messages
// expected before the missing-RHS pair, and the field expected to get the focus when the launch is
// refused before grouping.
struct ModeCase {
  const char* name;
  std::string ano;
  bool use_hosp_pmsi;
  std::string hosp;
  std::deque<pmsi::Answer> answers;
  int mode;  // -1: refused before the grouping step
  std::vector<std::string> messages;
  std::string focus;
};

// The RHS check comes after the mode is chosen, so a path that does not exist lets the test see
// the chosen mode while the launch still stops with nothing run.
const std::string kMissingRhs = "/nonexistent/rhs.txt";

class LaunchMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LaunchMode, ChoosesTheModeOrRefuses) {
  const ModeCase& c = GetParam();
  ProgramDir prog;
  ScriptedUi ui;
  ui.answers = c.answers;
  Frontend f(prog.str(), ui);
  f.start();
  f.state().rhs_text = kMissingRhs;  // the grouping step then stops at once
  f.state().ano_hosp_text = c.ano;
  f.state().use_hosp_pmsi = c.use_hosp_pmsi;
  f.state().hosp_pmsi_text = c.hosp;
  EXPECT_EQ(f.launch(), LaunchEnd::refused);
  std::vector<std::string> expected = c.messages;
  // A chosen mode means the launch reached the RHS check, which always adds the two not-found
  // messages and moves the focus to the RHS field.
  if (c.mode >= 0) {
    EXPECT_EQ(f.state().chaining_mode, c.mode);
    expected.push_back("Fichier introuvable ");
    expected.push_back("Fichier introuvable !");
  }
  EXPECT_EQ(ui.messages(), expected);
  auto focus = ui.of_kind("focus");
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].text, c.mode >= 0 ? "rhs" : c.focus);
  // Only the question about launching without chaining is a plain OK/Cancel box; every refusal box
  // carries the stop icon.
  for (const auto& m : ui.of_kind("message")) {
    if (m.text == "Voulez allez lancer VERDAN sans faire de chainage") {
      EXPECT_EQ(m.icon, pmsi::Icon::none);
      EXPECT_EQ(m.buttons, pmsi::Buttons::ok_cancel);
    } else {
      EXPECT_EQ(m.icon, pmsi::Icon::stop);
    }
  }
  EXPECT_TRUE(ui.of_kind("status").empty()) << "nothing ran";
}

const char* kQuestion = "Voulez allez lancer VERDAN sans faire de chainage";

// The table shows that "*.*" counts as an unset name, like "". With an ANO-HOSP name, mode 2 needs
// the box checked and a HOSP-PMSI name, and mode 1 ignores HOSP-PMSI when unchecked. With no
// ANO-HOSP name, a checked box with a HOSP-PMSI name is refused, and otherwise OK on the question
// gives mode 0 while Cancel refuses with the focus on ANO-HOSP.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchMode,
    ::testing::Values(
        ModeCase{"AnoCheckedHosp", "/d/ano.txt", true, "/d/hosp.txt", {}, 2, {}, ""},
        ModeCase{"AnoUncheckedHospIgnored", "/d/ano.txt", false, "/d/hosp.txt", {}, 1, {}, ""},
        ModeCase{"AnoUncheckedStars", "/d/ano.txt", false, "*.*", {}, 1, {}, ""},
        ModeCase{"AnoCheckedNoHosp",
                 "/d/ano.txt",
                 true,
                 "*.*",
                 {},
                 -1,
                 {"Nom du fichier HOSP-PMSI non renseigné"},
                 "hosp_pmsi"},
        ModeCase{"AnoCheckedEmptyHosp",
                 "/d/ano.txt",
                 true,
                 "",
                 {},
                 -1,
                 {"Nom du fichier HOSP-PMSI non renseigné"},
                 "hosp_pmsi"},
        ModeCase{"NoAnoCheckedHosp",
                 "*.*",
                 true,
                 "/d/hosp.txt",
                 {},
                 -1,
                 {"Nom du fichier ANO-HOSP non renseigné"},
                 "ano_hosp"},
        ModeCase{"EmptyAnoCheckedEmptyHosp", "", true, "", {pmsi::Answer::ok}, 0, {kQuestion}, ""},
        ModeCase{"NoAnoUncheckedHosp", "*.*", false, "/d/hosp.txt", {pmsi::Answer::ok}, 0, {kQuestion}, ""},
        ModeCase{
            "QuestionCancelled", "*.*", true, "*.*", {pmsi::Answer::cancel}, -1, {kQuestion}, "ano_hosp"}),
    [](const auto& p) { return std::string(p.param.name); });

// The empty RHS name is checked before the chaining names, so the unset ANO-HOSP adds no second
// message.
TEST(Launch, EmptyRhsNameIsRefusedFirst) {
  ProgramDir prog;
  ScriptedUi ui;
  Frontend f(prog.str(), ui);
  f.state().rhs_text = "";
  EXPECT_EQ(f.launch(), LaunchEnd::refused);
  EXPECT_EQ(ui.messages(), std::vector<std::string>{"Fichier de RHS non renseigné"});
  EXPECT_EQ(ui.of_kind("message")[0].title, "Verdan version 3");
  EXPECT_EQ(ui.of_kind("focus")[0].text, "rhs");
}

TEST(Launch, RhsNameChecksAndFirstLine) {
  ProgramDir prog;
  struct Case {
    std::string name;
    std::string content;  // "" = no file
    std::vector<std::string> messages;
  };
  std::string dir = prog.data().string();
  const std::string ok_line = std::string(9, '1') + "M11" + std::string(100, ' ') + "\r\n";
  // The type code is read from byte 9 of the first line. For m04.txt, nine digits then M04 give
  // "M04". For lf.txt, the line up to the CR is "123456\nM11", whose byte 9 onward is just "1".
  // Wildcards and relative names are refused as incorrect before any lookup.
  std::vector<Case> cases = {
      {"*.*", "", {"Nom de Fichier incorrect"}},
      {dir + "/a?.txt", "", {"Nom de Fichier incorrect"}},
      {"./rhs.txt", "", {"Nom de Fichier incorrect"}},
      {dir + "/absent.txt", "", {"Fichier introuvable ", "Fichier introuvable !"}},
      {dir + "/empty.txt",
       "\x01",
       {"Attention ! type de fichier incorrect (1er enregistrement) : \r\nType attendu est M01 ou M11 "}},
      {dir + "/m04.txt",
       std::string(9, '1') + "M04\r\n",
       {"Attention ! type de fichier incorrect (1er enregistrement) : M04\r\nType attendu est M01 ou M11 "}},
      // A lone LF does not end the first line: its code is read across it.
      {dir + "/lf.txt",
       "123456\nM11\r\n",
       {"Attention ! type de fichier incorrect (1er enregistrement) : 1\r\nType attendu est M01 ou M11 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "\x01" stands for an empty file that exists. An empty content writes no file, so the name
    // stays absent.
    if (!c.content.empty()) write_bytes(c.name, c.content == "\x01" ? "" : c.content);
    ScriptedUi ui;
    Frontend f(prog.str(), ui);
    f.state().rhs_text = c.name;
    f.state().ano_hosp_text = "/d/ano.txt";
    f.state().use_hosp_pmsi = false;
    EXPECT_EQ(f.launch(), LaunchEnd::refused);
    EXPECT_EQ(ui.messages(), c.messages);
    for (const auto& m : ui.of_kind("message"))
      EXPECT_EQ(m.title, m.text == "Fichier introuvable " ? "Verdan Version 3" : "Verdan version 3");
    EXPECT_EQ(ui.of_kind("focus").back().text, "rhs");
    // The first job file of the sort is never written when a name is refused.
    EXPECT_FALSE(fs::exists(prog.path() / "fich1.ssp")) << "refused before the sort";
  }
}

// read_first_line gives the byte count up to the first CR, where a lone LF counts as data, or up
// to the end of the file if there is no CR. It also gives at most the asked number of leading
// bytes, 5 here. A 200000-byte line keeps its full length while the head stays at 5, and an empty
// file still yields a line of length 0.
TEST(Launch, FirstLineIsReadUpToTheFirstCr) {
  ProgramDir prog;
  fs::path p = prog.data() / "f.txt";
  struct Case {
    std::string bytes;
    std::size_t length;
    std::string head;
  };
  for (const Case& c : std::vector<Case>{{"", 0, ""},
                                         {"abc\r\ndef", 3, "abc"},
                                         {"abc\ndef\r\n", 7, "abc\nd"},
                                         {"abcdef", 6, "abcde"},
                                         {"ab\rc", 2, "ab"},
                                         {std::string(200000, 'x') + "\r\n", 200000, "xxxxx"}}) {
    write_bytes(p, c.bytes);
    auto line = read_first_line(p.string(), 5);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->length, c.length);
    EXPECT_EQ(line->head, c.head);
  }
}

// The base name is the last path component cut at its first dot. So "rhs.2001.txt" gives "rhs",
// dots in folders are ignored, and a name starting with a dot gives "".
TEST(Launch, BaseNames) {
  struct Case {
    const char* rhs;
    const char* base;
  };
  for (const Case& c : std::vector<Case>{{"/data/rhs.2001.txt", "rhs"},
                                         {"/data/RHS", "RHS"},
                                         {"rhs.txt", "rhs"},
                                         {"/a.b/c", "c"},
                                         {"/data/.hidden", ""},
                                         {"", ""}})
    EXPECT_EQ(base_name(c.rhs), c.base) << c.rhs;
#ifdef _WIN32
  EXPECT_EQ(base_name("C:\\data\\rhs.2001.txt"), "rhs");
  EXPECT_EQ(base_name("C:/data/rhs.txt"), "rhs");
#else
  // A backslash is an ordinary character of a file name here.
  EXPECT_EQ(base_name("/data/a\\b.txt"), "a\\b");
#endif
}

// Parts flagged true are wrapped in double quotes in the Windows text, while unflagged parts are
// joined as they stand. argv keeps every part without quotes.
TEST(Launch, WindowsCommandLinesQuoteThePartsTheSystemQuotes) {
  CommandLine verdan{{{"C:\\Program Files\\PMSI\\verdan", true},
                      {"C:\\mes données\\rhs 2001.txt", true},
                      {"rhs 2001", true},
                      {"2", false},
                      {"2003", false},
                      {"1", false}}};
  EXPECT_EQ(verdan.windows_text(),
            "\"C:\\Program Files\\PMSI\\verdan\" \"C:\\mes données\\rhs 2001.txt\" \"rhs 2001\" 2 2003 1");
  EXPECT_EQ(verdan.argv()[1], "C:\\mes données\\rhs 2001.txt");
  CommandLine viewer{{{"notepad", false}, {"C:\\wks\\a b.log", true}}};
  EXPECT_EQ(viewer.windows_text(), "notepad \"C:\\wks\\a b.log\"");
}

// Separators go between groups of three digits counted from the right. They may be several bytes
// long or empty, and the minus sign stays in front: -4200 with "," gives "-4,200".
TEST(Launch, CountsAreGroupedByThousands) {
  struct Case {
    long long v;
    const char* sep;
    const char* text;
  };
  // The literal is split after each \xA0 because a hex escape would otherwise swallow the digits
  // "234" and "567" that follow it.
  for (const Case& c : std::vector<Case>{{0, " ", "0"},
                                         {999, " ", "999"},
                                         {1000, " ", "1 000"},
                                         {1234567, "\xC2\xA0",
                                          "1\xC2\xA0"
                                          "234\xC2\xA0"
                                          "567"},
                                         {1234567, "", "1234567"},
                                         {-4200, ",", "-4,200"}})
    EXPECT_EQ(format_count(c.v, c.sep), c.text);
}

}  // namespace
}  // namespace kestro::test
