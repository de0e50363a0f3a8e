// The files a program writes, in a folder that other users may write in too:
// never written through a link planted under their name, never another
// user's file written in place, readable only by whom the folder lets in.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/files.h"
#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

namespace pmsi {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

Status write_through(const std::string& path, const char* mode, const std::string& bytes) {
  auto f = open_file(path, mode);
  if (!f) return f.failure();
  if (std::fwrite(bytes.data(), 1, bytes.size(), f->get()) != bytes.size()) return Error{"short write"};
  return {};
}

struct LinkCase {
  const char* mode;
  bool replaced;         // the link gives way to a file of the bytes written
  const char* refusal;   // else the reason given
};

class PlantedLink : public ::testing::TestWithParam<LinkCase> {};

// A link under the name to a file elsewhere: that file is never written.
TEST_P(PlantedLink, NeverWrittenThrough) {
  const LinkCase& c = GetParam();
  TempDir shared("written_shared"), elsewhere("written_elsewhere");
  const fs::path target = elsewhere.path() / "notes.txt", name = shared.path() / "N.log";
  write_bytes(target, "mes notes\n");
  fs::create_symlink(target, name);
  Status st = write_through(name.string(), c.mode, "rapport\r\n");
  EXPECT_EQ(read_bytes(target), "mes notes\n");
  if (c.replaced) {
    ASSERT_TRUE(st) << st.error();
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(read_bytes(name), "rapport\r\n");
  } else {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.refusal);
    EXPECT_TRUE(fs::is_symlink(name));
  }
  // Nothing left beside it: no temporary.
  EXPECT_EQ(shared.entries(), std::vector<std::string>{"N.log"});
}

INSTANTIATE_TEST_SUITE_P(Modes, PlantedLink,
                         ::testing::Values(LinkCase{"wb", true, ""},
                                           LinkCase{"ab", false, "le fichier est un lien symbolique"},
                                           LinkCase{"r+b", false, "le fichier est un lien symbolique"}));

// A dangling link too: "ab" would otherwise create the file at its target.
TEST(WrittenFiles, AppendNeverCreatesThroughADanglingLink) {
  TempDir shared("written_shared"), elsewhere("written_elsewhere");
  const fs::path target = elsewhere.path() / "nouveau", name = shared.path() / "etape1.log";
  fs::create_symlink(target, name);
  EXPECT_FALSE(write_through(name.string(), "ab", "x"));
  EXPECT_FALSE(fs::exists(target));
}

// The bytes are fopen's: "wb" empties, "ab" appends, "r+b" updates in place.
TEST(WrittenFiles, SameBytesAsBefore) {
  TempDir dir("written");
  const std::string path = dir.file("N.rha");
  write_bytes(path, "ancien contenu plus long\r\n");
  ASSERT_TRUE(write_through(path, "wb", "RHA\r\n"));
  ASSERT_TRUE(write_through(path, "ab", "suite\r\n"));
  {
    auto f = open_file(path, "r+b");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fseek(f->get(), 0, SEEK_END), 0);
    std::fputs("SCEAU", f->get());
  }
  EXPECT_EQ(read_bytes(path), "RHA\r\nsuite\r\nSCEAU");
  ASSERT_TRUE(write_through(dir.file("nouveau.log"), "ab", "un\r\n"));
  EXPECT_EQ(read_bytes(dir.file("nouveau.log")), "un\r\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"N.rha", "nouveau.log"}));
}

// A FIFO or a device given as the output (a pipe, /dev/null) is written
// into: a rename over it would leave a plain file in its place.
TEST(WrittenFiles, AFifoUnderTheNameIsWrittenIntoNotReplaced) {
  TempDir dir("written");
  const std::string fifo = dir.file("sortie");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(write_through(fifo, "wb", "RHS\r\n"));
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "RHS\r\n");
  ::close(reader);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"sortie"}));
}

// A second name anywhere on the disk would be written with the file.
TEST(WrittenFiles, AFileWithAnotherNameIsNotWrittenInPlace) {
  TempDir dir("written");
  write_bytes(dir.file("a"), "a");
  fs::create_hard_link(dir.file("a"), dir.file("b"));
  Status st = write_through(dir.file("b"), "ab", "b");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "le fichier porte d'autres noms (liens physiques)");
  EXPECT_EQ(read_bytes(dir.file("a")), "a");
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// A new file gets what its folder gives, less the mask; in a group's folder
// (setgid) nothing for others, whatever the folder shows them.
TEST(WrittenFiles, ANewFileIsReadByWhomItsFolderLetsIn) {
  struct Case {
    unsigned folder, mask, file;
  } cases[] = {{0700, 022, 0600}, {0755, 022, 0644}, {02770, 022, 0640},
               {02770, 002, 0660}, {02775, 002, 0660}, {0750, 027, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir dir("written_mode");
    // chmod: the setgid bit may only be set by a member of the folder's group.
    ASSERT_EQ(::chmod(dir.str().c_str(), c.folder), 0);
    const mode_t before = ::umask(c.mask);
    const bool written = static_cast<bool>(write_through(dir.file("$$$in.srt"), "wb", "RHS"));
    ::umask(before);
    ASSERT_TRUE(written);
    EXPECT_EQ(mode_of(dir.file("$$$in.srt")), c.file);
  }
}

// What only another user can plant: their own file, their own link as the
// folder. Needs root, to act as that user (CI runs as root).
TEST(WrittenFiles, AnotherUsersFileOrFolderLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files as another user";
  constexpr uid_t kNobody = 65534;
  TempDir shared("written_shared"), elsewhere("written_elsewhere");
  const std::string foreign = shared.file("etape1.err");
  write_bytes(foreign, "a\n");
  ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
  Status st = write_through(foreign, "ab", "b\n");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "le fichier appartient à un autre utilisateur");
  EXPECT_EQ(read_bytes(foreign), "a\n");
  // Replaced whole, it is this user's file: the folder allows that.
  ASSERT_TRUE(write_through(foreign, "wb", "c\n"));
  EXPECT_EQ(read_bytes(foreign), "c\n");

  // The folder itself, swapped for another user's link to a folder of the
  // victim's: refused for every write, and for a removal.
  const fs::path wks = shared.path() / "wks";
  fs::create_symlink(elsewhere.path(), wks);
  ASSERT_EQ(::lchown(wks.c_str(), kNobody, kNobody), 0);
  write_bytes(elsewhere.file("N.log"), "mes notes");
  for (const char* mode : {"wb", "ab", "r+b"}) {
    Status w = write_through((wks / "N.log").string(), mode, "rapport");
    ASSERT_FALSE(w) << mode;
    EXPECT_EQ(w.error(), "le dossier est un lien symbolique d'un autre utilisateur");
  }
  EXPECT_FALSE(remove_file((wks / "N.log").string()));
  EXPECT_FALSE(rename_file((wks / "N.log").string(), (wks / "N.old").string()));
  EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{"N.log"});
  EXPECT_EQ(read_bytes(elsewhere.file("N.log")), "mes notes");
  // One's own link as the folder is one's own choice.
  ASSERT_EQ(::lchown(wks.c_str(), 0, 0), 0);
  EXPECT_TRUE(write_through((wks / "N.log").string(), "wb", "rapport"));
}

}  // namespace
}  // namespace pmsi
#endif
