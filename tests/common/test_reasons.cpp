/*
 * Tests errno_reason, Error::system and the errors of the file operations. Each errno that file or
 * program operations meet maps to fixed French words that differ from the C library's strerror,
 * and unknown codes get a numbered fallback. A failing file operation reports the reason alone,
 * leaving the path for the caller to add.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "common/files.h"
#include "common/paths.h"
#include "common/reasons.h"
#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

namespace pmsi {
namespace {

struct Case {
  int err;
  const char* reason;
};

// The codes a program of this system meets on files and programs, each in
// the words the messages show.
const Case kReasons[] = {
    {ENOENT, "fichier introuvable"},
    {EACCES, "permission refusée"},
    {EPERM, "permission refusée"},
    {ENOSPC, "disque plein"},
    {EROFS, "support en lecture seule"},
    {EEXIST, "le fichier existe déjà"},
    {EMFILE, "trop de fichiers ouverts"},
    {ENOTEMPTY, "dossier non vide"},
    {EBUSY, "fichier ou périphérique occupé"},
    {EXDEV, "déplacement impossible d'un disque à un autre"},
    {ETXTBSY, "programme en cours d'exécution"},
    {EINVAL, "argument invalide"},
    {EISDIR, "un dossier porte ce nom"},
    {ENOTDIR, "un fichier porte le nom d'un dossier du chemin"},
    {EIO, "erreur d'entrée/sortie"},
    {EFBIG, "fichier trop grand"},
    {ENAMETOOLONG, "nom trop long"},
    {ELOOP, "trop de liens symboliques"},
    {ENOEXEC, "programme non exécutable"},
};

TEST(Reasons, EachCodeHasItsFrenchWordsNeverTheLibrarysEnglish) {
  // The C locale makes strerror give its English text, so the inequality shows that errno_reason
  // does not pass it through.
  std::setlocale(LC_ALL, "C");
  for (const Case& c : kReasons) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(errno_reason(c.err), c.reason);
    EXPECT_NE(errno_reason(c.err), std::strerror(c.err));
  }
  // A code with no entry gets the generic text followed by the number, here 9999.
  EXPECT_EQ(errno_reason(9999), "erreur système n° 9999");
}

TEST(Reasons, ASystemErrorKeepsItsCodeAndOnlyTheReason) {
#ifdef _WIN32
  const int denied = 5;  // ERROR_ACCESS_DENIED
#else
  const int denied = EACCES;
#endif
  // On Windows the code is a Windows error rather than an errno, yet it gives the same words as
  // EACCES.
  const Error e = Error::system(denied);
  EXPECT_EQ(e.message, "permission refusée");
  EXPECT_EQ(e.system_code, denied);
  EXPECT_EQ(Error{"texte"}.system_code, 0);  // the plain text errors stay as they were
}

// The file operations fail with the reason alone: the path is the caller's
// to name, once.
TEST(Reasons, FileOperationsFailWithTheReasonAlone) {
  test::TempDir dir;
  const std::string missing = dir.file("absent/fich1.ssp");
  auto opened = open_file(missing, "wb");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "fichier introuvable");
  EXPECT_EQ(remove_file(dir.file("absent.txt")).error(), "fichier introuvable");
  EXPECT_EQ(rename_file(dir.file("absent.txt"), dir.file("b.txt")).error(), "fichier introuvable");
  EXPECT_EQ(file_size(dir.file("absent.txt")).error(), "fichier introuvable");
  // Asking the size of a folder fails with the words for a folder under that name.
  EXPECT_EQ(file_size(dir.str()).error(), "un dossier porte ce nom");
  EXPECT_TRUE(make_directory(dir.str()));  // already there
  // The parent folder "absent" does not exist, so creating a folder inside it fails.
  EXPECT_FALSE(make_directory(missing).ok());

  test::write_bytes(dir.file("a.txt"), "abc");
  ASSERT_TRUE(file_size(dir.file("a.txt")));
  EXPECT_EQ(*file_size(dir.file("a.txt")), 3u);
  // replace_file moves a.txt's bytes onto b.txt, which did not exist before.
  ASSERT_TRUE(replace_file(dir.file("a.txt"), dir.file("b.txt")));
  EXPECT_EQ(test::read_bytes(dir.file("b.txt")), "abc");
  EXPECT_FALSE(is_symbolic_link(dir.file("b.txt")));
}

}  // namespace
}  // namespace pmsi
