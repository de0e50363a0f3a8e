// Extraction of the update archives: stored folders or flat, replacement
// without half-written files, and refusal of archives that reach outside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>

#include "../../updater/core/src/zip_entries.h"
#include "support.h"
#include "updater/archive.h"

namespace pmsi::updater {
namespace {

using test::ZipEntry;

TEST(Extract, KeepsFoldersReplacesFilesAndKeepsProgramsRunnable) {
  test::TempDir dir;
  const std::string p = dir.file("prod");
  test::write_bytes(p + "/Data/old.txt", "old");
  test::write_bytes(p + "/Data/Keep.txt", "keep");
  test::write_bytes(p + "/prog", "old program");
  ::chmod((p + "/prog").c_str(), 0755);
  test::make_zip(dir.file("maj.cmp"), {{"data/old.txt", "new"},
                                       {"data/sub/deep/new.txt", "deep"},
                                       {"prog", "new program"},
                                       {"tool.sh", "#!/bin/sh\n", ZipEntry::file, 0755},
                                       {"empty/", "", ZipEntry::folder},
                                       {"./Data\\win.txt", "windows name"}});

  ExtractResult r = extract_archive(dir.file("maj.cmp"), p, Layout::keep_folders);

  EXPECT_TRUE(r.ok()) << (r.failures.empty() ? "" : r.failures[0].name + ": " + r.failures[0].reason);
  EXPECT_EQ(test::snapshot(p), (std::map<std::string, std::string>{{"Data", "<dir>"},
                                                                   {"Data/Keep.txt", "keep"},
                                                                   {"Data/old.txt", "new"},
                                                                   {"Data/sub", "<dir>"},
                                                                   {"Data/sub/deep", "<dir>"},
                                                                   {"Data/sub/deep/new.txt", "deep"},
                                                                   {"Data/win.txt", "windows name"},
                                                                   {"empty", "<dir>"},
                                                                   {"prog", "new program"},
                                                                   {"tool.sh", "#!/bin/sh\n"}}));
  EXPECT_EQ(test::permissions(p + "/prog"), 0755u);
  EXPECT_EQ(test::permissions(p + "/tool.sh") & 0700u, 0700u);
}

TEST(Extract, FlatArchiveKeepsOnlyTheLastNameComponent) {
  test::TempDir dir;
  const std::string p = dir.file("prod");
  test::write_bytes(p + "/libold.so", "old");
  test::make_zip(
      dir.file("dll.cmp"),
      {{"sub/", "", ZipEntry::folder}, {"../x/liba.so", "a"}, {"x\\y\\libb.so", "b"}, {"LIBOLD.so", "new"}});

  ExtractResult r = extract_archive(dir.file("dll.cmp"), p, Layout::flat);

  EXPECT_TRUE(r.ok());
  EXPECT_EQ(test::snapshot(p),
            (std::map<std::string, std::string>{{"liba.so", "a"}, {"libb.so", "b"}, {"libold.so", "new"}}));
}

struct HostileCase {
  const char* what;
  Layout layout;
  std::vector<ZipEntry> entries;  // the refused entry is the last one
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, RefusedWholeWithNothingWritten) {
  test::TempDir dir;
  const std::string p = dir.file("prod");
  test::write_bytes(p + "/prog", "program");
  test::write_bytes(p + "/a/b/inside.txt", "inside");
  const auto before = test::snapshot(p);
  const auto outside_before = test::snapshot(dir.str());
  std::vector<ZipEntry> entries{{"first.txt", "written first if nothing were checked"}};
  entries.insert(entries.end(), GetParam().entries.begin(), GetParam().entries.end());
  test::make_zip(dir.file("archive.cmp"), entries);

  ExtractResult r = extract_archive(dir.file("archive.cmp"), p + "/a/b", GetParam().layout);

  ASSERT_TRUE(r.refused_entry) << GetParam().what;
  EXPECT_EQ(*r.refused_entry, entries.back().name);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(test::snapshot(p), before);
  EXPECT_EQ(test::snapshot(dir.str()).size(), outside_before.size() + 1);  // the archive only
  EXPECT_FALSE(test::exists("/tmp/pmsi-upd-evil.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hostile,
    ::testing::Values(
        HostileCase{"absolute", Layout::keep_folders, {{"/tmp/pmsi-upd-evil.txt", "x"}}},
        HostileCase{"drive letter", Layout::keep_folders, {{"C:/evil.txt", "x"}}},
        HostileCase{"drive letter, Windows separator", Layout::keep_folders, {{"c:\\evil.txt", "x"}}},
        HostileCase{"drive letter after a dot", Layout::keep_folders, {{".\\C:\\evil.txt", "x"}}},
        HostileCase{"parent", Layout::keep_folders, {{"../evil.txt", "x"}}},
        HostileCase{"parent further in", Layout::keep_folders, {{"c/../../../evil.txt", "x"}}},
        HostileCase{"parent, Windows separator", Layout::keep_folders, {{"..\\evil.txt", "x"}}},
        HostileCase{"symbolic link", Layout::keep_folders, {{"link", "/etc", ZipEntry::symlink}}},
        HostileCase{"device", Layout::keep_folders, {{"dev", "", ZipEntry::device}}},
        HostileCase{"case collision", Layout::keep_folders, {{"Doc/Lisez.txt", "1"}, {"doc/LISEZ.TXT", "2"}}},
        HostileCase{"accented collision",
                    Layout::keep_folders,
                    {{"\xC3\x89t\xC3\xA9.txt", "1"}, {"\xC3\xA9T\xC3\x89.txt", "2"}}},
        HostileCase{
            "file and folder", Layout::keep_folders, {{"same", "1"}, {"SAME/", "", ZipEntry::folder}}},
        HostileCase{"flat link", Layout::flat, {{"x/link.so", "/etc/passwd", ZipEntry::symlink}}},
        HostileCase{"flat device", Layout::flat, {{"dev.so", "", ZipEntry::device}}},
        HostileCase{"flat collision", Layout::flat, {{"x/Lib.so", "1"}, {"y/lib.SO", "2"}}},
        HostileCase{"flat parent as name", Layout::flat, {{"x/..", "1"}}},
        HostileCase{"flat drive", Layout::flat, {{"C:lib.so", "1"}}}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

// Names that no archive built with libzip can carry, checked directly: a
// NUL would cut the path where the file is opened.
TEST(EntryPath, NameWithANulIsRefusedInBothLayouts) {
  using namespace std::string_literals;
  for (Layout layout : {Layout::keep_folders, Layout::flat}) {
    EXPECT_TRUE(detail::entry_path("..\0/x.txt"s, layout).refused);
    EXPECT_TRUE(detail::entry_path("a/b.txt\0"s, layout).refused);
    EXPECT_FALSE(detail::entry_path("a/b.txt"s, layout).refused);
  }
}

// A product folder with files of several modes, its snapshot with modes.
struct Product {
  test::TempDir dir;
  std::string p = dir.file("prod");
  Product() {
    test::write_bytes(p + "/prog", "old program");
    ::chmod((p + "/prog").c_str(), 0750);
    test::write_bytes(p + "/b.txt", "old b");
    ::chmod((p + "/b.txt").c_str(), 0604);
    test::write_bytes(p + "/doc/aide.txt", "old help");
  }
  std::map<std::string, std::string> snapshot() const { return test::snapshot(p, true); }
};

TEST(Extract, ADamagedFileTakesTheWholeArchiveBack) {
  Product prod;
  const auto before = prod.snapshot();
  test::make_zip(prod.dir.file("maj.cmp"), {{"prog", "new program"},
                                            {"new/a.txt", "new a"},
                                            {"b.txt", "DAMAGED-CONTENT-OF-B", ZipEntry::file, -1, true},
                                            {"d.txt", "new d"}});
  ASSERT_TRUE(test::damage(prod.dir.file("maj.cmp"), "DAMAGED-CONTENT-OF-B"));

  ExtractResult r = extract_archive(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders);

  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, "b.txt");
  EXPECT_EQ(r.failures[0].reason, "données endommagées (CRC)");
  EXPECT_EQ(prod.snapshot(), before);  // no staging folder left either
}

// Past every check, the last file cannot be put in place (its path grows
// beyond what the system takes): what was already replaced comes back.
TEST(Extract, AFailureWhilePuttingInPlaceUndoesEverything) {
  Product prod;
  const auto before = prod.snapshot();
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += std::string(250, static_cast<char>('a' + i)) + "/";
  test::make_zip(prod.dir.file("maj.cmp"), {{"prog", "new program", ZipEntry::file, 0755},
                                            {"b.txt", "new b"},
                                            {"doc/nouveau/guide.txt", "guide"},
                                            {deep + "x.txt", "too deep"}});

  ExtractResult r = extract_archive(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders);

  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, deep + "x.txt");
  EXPECT_EQ(r.failures[0].reason, "nom trop long");
  EXPECT_EQ(prod.snapshot(), before);
}

// The temporary name adds nothing to a file's own name: the longest name
// the system takes is replaced like any other, keeping its mode.
TEST(Extract, TheLongestNameIsReplaced) {
  Product prod;
  const std::string name(255, 'n');
  test::write_bytes(prod.p + "/" + name, "old");
  ::chmod((prod.p + "/" + name).c_str(), 0700);
  test::make_zip(prod.dir.file("maj.cmp"), {{name, "new"}});

  ExtractResult r = extract_archive(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders);

  EXPECT_TRUE(r.ok()) << (r.failures.empty() ? "" : r.failures[0].reason);
  EXPECT_EQ(test::read_bytes(prod.p + "/" + name), "new");
  EXPECT_EQ(test::permissions(prod.p + "/" + name), 0700u);
}

TEST(Staging, NotEnoughFreeSpaceWritesNothing) {
  Product prod;
  const auto before = prod.snapshot();
  test::make_zip(prod.dir.file("maj.cmp"), {{"prog", std::string(10000, 'p')}, {"b.txt", "new b"}});
  std::string asked;
  Staging staging([&](const std::string& dir) -> std::optional<std::uintmax_t> {
    asked = dir;
    return 16000;
  });
  ASSERT_TRUE(staging.plan(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders).ok());

  ExtractResult r = staging.stage();

  EXPECT_EQ(asked, prod.p);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, prod.p);
  EXPECT_EQ(r.failures[0].reason, "espace disque insuffisant (16384 octets nécessaires, 16000 disponibles)");
  EXPECT_EQ(prod.snapshot(), before);
}

// dll.cmp after maj.cmp into the same folder: its file wins; a clash between
// the two archives fails the update before anything is written.
TEST(Staging, TwoArchivesIntoOneFolder) {
  Product prod;
  test::make_zip(prod.dir.file("maj.cmp"), {{"lib.so", "from maj"}, {"libs/", "", ZipEntry::folder}});
  test::make_zip(prod.dir.file("dll.cmp"), {{"x/LIB.SO", "from dll"}});
  test::make_zip(prod.dir.file("bad.cmp"), {{"y/libs", "a file where maj.cmp makes a folder"}});
  {
    Staging staging;
    ASSERT_TRUE(staging.plan(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders).ok());
    ASSERT_TRUE(staging.plan(prod.dir.file("dll.cmp"), prod.p, Layout::flat).ok());
    EXPECT_TRUE(staging.will_hold_file(prod.p, "Lib.so"));
    EXPECT_TRUE(staging.will_hold_file(prod.p, "prog"));  // already there
    EXPECT_FALSE(staging.will_hold_file(prod.p, "libs"));
    EXPECT_FALSE(staging.will_hold_file(prod.p, "doc"));
    EXPECT_FALSE(staging.will_hold_file(prod.p, "absent.so"));
    ASSERT_TRUE(staging.stage().ok());
    ASSERT_TRUE(staging.commit().ok());
  }
  EXPECT_EQ(test::read_bytes(prod.p + "/lib.so"), "from dll");
  const auto before = prod.snapshot();
  Staging staging;
  ASSERT_TRUE(staging.plan(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders).ok());
  ExtractResult r = staging.plan(prod.dir.file("bad.cmp"), prod.p, Layout::flat);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, "y/libs");
  EXPECT_EQ(r.failures[0].reason, "un dossier porte ce nom");
  EXPECT_EQ(prod.snapshot(), before);
}

TEST(Extract, UnreadableArchiveIsReportedByItsName) {
  test::TempDir dir;
  test::write_bytes(dir.file("MAJ.CMP"), "this is no zip archive at all");
  ExtractResult r = extract_archive(dir.file("MAJ.CMP"), dir.str(), Layout::keep_folders);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, "MAJ.CMP");
  EXPECT_EQ(r.failures[0].reason, "ce n'est pas une archive zip");
}

}  // namespace
}  // namespace pmsi::updater

// A code the archive reader meets rarely is given by its number, never in the
// zip library's English words.
TEST(ZipReason, RareCodesInFrench) {
  EXPECT_EQ(pmsi::updater::detail::zip_reason(ZIP_ER_MULTIDISK), "erreur d'archive n° 1");
  EXPECT_EQ(pmsi::updater::detail::zip_reason(ZIP_ER_RENAME), "erreur d'archive n° 2");
}
