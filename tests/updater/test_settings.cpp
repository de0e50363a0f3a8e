// setup.ini and regdll.lst as Windows reads them.
#include <gtest/gtest.h>

#include "support.h"
#include "updater/settings.h"
#include "updater/update_set.h"

namespace pmsi::updater {
namespace {

// One parse covers each rule: only the section matching renovix without regard to case is read, so
// the msgFin of [Autre] is skipped; spaces around the equal sign go, a semicolon after a value
// stays in it, surrounding quotes are stripped, the first of two keys differing only in case wins,
// and a line with no equal sign is passed over.
TEST(Settings, KeysWithoutRegardToCaseFirstOccurrenceWindows1252) {
  // 300 characters, so a long value must be kept whole rather than cut.
  const std::string long_msg(300, 'x');
  Settings s = parse_settings(
      "; comment\r\n"
      "[Autre]\r\nmsgFin=not this one\r\n"
      "[renovix]\r\n"
      "TITREFEN = Mise \xE0 jour du produit \x80\r\n"
      "repinst=/opt/prod ; not a comment\r\n"
      "NomExe=\"prog.exe\"\r\n"
      "nomExe=second.exe\r\n"
      "line without equal sign\r\n"
      "nomProd=\r\n"
      "msgFin=" +
      long_msg + "\r\n");
  EXPECT_EQ(s.titrefen, "Mise à jour du produit €");
  EXPECT_EQ(s.rep_inst, "/opt/prod ; not a comment");
  EXPECT_EQ(s.nom_exe, "prog.exe");
  EXPECT_EQ(s.nom_prod, "");
  EXPECT_EQ(s.msg_fin, long_msg);
}

TEST(Settings, MissingFileOrKeysGiveDefaults) {
  test::TempDir dir;
  Settings none = read_settings(dir.str());
  EXPECT_EQ(none.titrefen, "Mise à jour");
  EXPECT_EQ(none.rep_inst, "");
  EXPECT_EQ(none.nom_exe, "");
  EXPECT_EQ(none.msg_fin, "");

  // Written as SETUP.INI, so the file name is also found without regard to case.
  test::write_bytes(dir.file("SETUP.INI"), "[RENOVIX]\r\nmsgFin=Fini\r\n");
  Settings some = read_settings(dir.str());
  EXPECT_EQ(some.titrefen, "Mise à jour");
  EXPECT_EQ(some.msg_fin, "Fini");
}

struct ListCase {
  std::string bytes;
  std::vector<std::string> lines;
};
// Only the first 20 bytes are printed, so the 5000-byte case stays readable.
void PrintTo(const ListCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.bytes.substr(0, 20)); }

class LibraryList : public ::testing::TestWithParam<ListCase> {};

TEST_P(LibraryList, LinesAsWindowsReadsThem) {
  test::TempDir dir;
  test::write_bytes(dir.file("regdll.lst"), GetParam().bytes);
  auto lines = read_library_list(dir.file("regdll.lst"));
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_EQ(*lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryList,
    ::testing::Values(ListCase{"", {}}, ListCase{"a.so\r\n", {"a.so"}}, ListCase{"a.so", {"a.so"}},
                      ListCase{"a.so\r\n\r\nb.so", {"a.so", "", "b.so"}}, ListCase{"\r\n", {""}},
                      ListCase{" a.so \t\r\n", {" a.so \t"}}, ListCase{"a\rb\r\nc\n", {"a\rb", "c"}},
                      ListCase{std::string(5000, 'L') + "\r\nz", {std::string(5000, 'L'), "z"}}),
    [](const auto& param_info) { return "case" + std::to_string(param_info.index); });

}  // namespace
}  // namespace pmsi::updater
