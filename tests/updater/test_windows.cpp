// The two windows on the offscreen platform, driven through their controls
// with the boxes answered in advance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>
#include <QThread>
#include <filesystem>

#include "directory_list.h"
#include "qt_common/message_box.h"
#include "setup_windows.h"
#include "support.h"
#include "updater/archive.h"

// Fontconfig keeps its caches to the end of the process; under the leak
// checker that is noise, not a fault of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace pmsi::setup {
namespace {

using qt::MessageBox;
namespace test = updater::test;

QApplication& app() {
  static int argc = 1;
  static char name[] = "updater_window_tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own statics go first at exit.
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// Lets the GUI thread run until cond holds (the installation runs on a
// thread of its own); gives up after a generous while.
template <class Cond>
bool wait_for(Cond cond) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return cond();
}

std::vector<std::string> box_texts() {
  std::vector<std::string> out;
  for (const Message& b : MessageBox::log()) out.push_back(b.text);
  return out;
}

class Windows : public ::testing::Test {
 protected:
  Windows() {
    app();
    // Every box answered from the script: a forgotten answer takes the first
    // button instead of waiting for a person.
    MessageBox::setScripted(true);
    MessageBox::clearLog();
    test::write_bytes(upd("setup.ini"),
                      "[RENOVIX]\r\ntitrefen=Mise \xE0 jour de Produit\r\nrepInst=" + prod() +
                          "\r\nnomExe=prog\r\nnomProd=Produit\r\nmsgFin=C'est fini.\r\n");
    test::write_bytes(prod() + "/prog", "old");
    std::filesystem::create_directories(dir_.file("ailleurs"));
    test::make_zip(upd("maj.cmp"), {{"prog", "new"}, {"doc/aide.txt", "aide"}});
    test::write_bytes(upd("a.orvel"), "");
  }
  ~Windows() override {
    MessageBox::setScripted(false);
    MessageBox::clearLog();
  }

  std::string upd(const std::string& name) const { return dir_.file("upd/" + name); }
  std::string prod() const { return dir_.file("prod"); }

  SetupWindows& windows() {
    if (!windows_) {
      windows_ = std::make_unique<SetupWindows>(updater::InstallerConfig{dir_.file("upd"), dir_.str()},
                                                starter_, false);
      windows_->show();
    }
    return *windows_;
  }
  template <class T>
  T* control(const char* name) {
    return windows().folderWindow()->findChild<T*>(name);
  }

  test::TempDir dir_;
  test::RecordingStarter starter_;
  std::unique_ptr<SetupWindows> windows_;
};

TEST_F(Windows, DirectoryWindowAsCreated) {
  FolderWindow* f = windows().folderWindow();
  EXPECT_EQ(f->windowTitle(), QString("Mise à jour de Produit"));
  EXPECT_EQ(f->size(), QSize(366, 271));
  EXPECT_EQ(control<QPushButton>("okButton")->geometry(), QRect(248, 56, 97, 25));
  EXPECT_EQ(control<DirectoryList>("folderList")->geometry(), QRect(8, 56, 217, 153));
  // repInst holds the program: it is proposed, on the volume that holds it.
  EXPECT_EQ(control<QLabel>("folderLabel")->text(), QString::fromStdString(prod()));
  EXPECT_EQ(control<QComboBox>("driveList")->currentData().toString(),
            QStorageInfo(QString::fromStdString(prod())).rootPath());
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(windows().waitWindow()->isVisible());
  EXPECT_EQ(windows().waitWindow()->panelText(), QString("Travail en cours. Veuillez patienter S.V.P."));
  EXPECT_EQ(windows().waitWindow()->size(), QSize(378, 84));
}

TEST_F(Windows, WrongFolderKeepsTheWindow) {
  control<DirectoryList>("folderList")->setDirectory(QString::fromStdString(dir_.file("ailleurs")));
  MessageBox::setNextAnswer(Answer::ok);
  QTest::mouseClick(control<QPushButton>("okButton"), Qt::LeftButton);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"Le répertoire indiqué ne correspond pas au répertoire de Produit !"});
  EXPECT_TRUE(windows().folderWindow()->isVisible());
  EXPECT_FALSE(windows().waitWindow()->isVisible());
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

TEST_F(Windows, CancelAsksAndNoKeepsTheWindow) {
  QSignalSpy ended(&windows(), &SetupWindows::finished);
  MessageBox::setNextAnswer(Answer::no);
  QTest::mouseClick(control<QPushButton>("cancelButton"), Qt::LeftButton);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Voulez-vous vraiment quitter le progamme ?"});
  EXPECT_EQ(MessageBox::log()[0].title, "Confirmation");
  EXPECT_EQ(ended.count(), 0);
  EXPECT_TRUE(windows().folderWindow()->isVisible());

  MessageBox::setNextAnswer(Answer::yes);
  QTest::mouseClick(control<QPushButton>("cancelButton"), Qt::LeftButton);
  EXPECT_EQ(ended.count(), 1);
}

TEST_F(Windows, UnreadableDriveGoesBack) {
  QComboBox* drives = control<QComboBox>("driveList");
  const int before = drives->currentIndex();
  drives->addItem("/pmsi-absent-volume", "/pmsi-absent-volume");
  MessageBox::setNextAnswer(Answer::ok);
  drives->setCurrentIndex(drives->count() - 1);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Problème sur le lecteur /pmsi-absent-volume"});
  EXPECT_EQ(drives->currentIndex(), before);
  EXPECT_EQ(control<QLabel>("folderLabel")->text(), QString::fromStdString(prod()));
}

TEST_F(Windows, InstallationEndsWithTheFinalMessageAndOkEndsTheProgram) {
  QSignalSpy ended(&windows(), &SetupWindows::finished);
  WaitWindow* waiting = windows().waitWindow();
  MessageBox::setNextAnswer(Answer::ok);  // the ORVEL reminder
  QTest::mouseClick(control<QPushButton>("okButton"), Qt::LeftButton);
  EXPECT_FALSE(windows().folderWindow()->isVisible());
  EXPECT_TRUE(waiting->isVisible());
  EXPECT_TRUE(waiting->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(waiting->windowTitle(), QString("Information"));

  ASSERT_TRUE(wait_for([&] { return waiting->finished(); }));
  EXPECT_EQ(waiting->panelText(), QString("C'est fini."));
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"ATTENTION : il vous reste encore la mise à jour des modules à "
                                     "effectuer dans ORVEL-MCO !"});
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
  EXPECT_EQ(test::read_bytes(prod() + "/doc/aide.txt"), "aide");

  // Closing before OK does nothing; OK ends the program.
  EXPECT_EQ(ended.count(), 0);
  auto* ok = waiting->findChild<QPushButton*>("okButton");
  ASSERT_TRUE(ok->isVisible());
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(ended.count(), 1);
}

// After a refusal the problem alone stays, with the button that ends the
// program: msgFin would say the update was made.
TEST_F(Windows, ARefusalEndsWithTheProblemAlone) {
  test::make_zip(upd("maj.cmp"), {{"../dehors.txt", "x"}});
  QTest::mouseClick(control<QPushButton>("okButton"), Qt::LeftButton);
  WaitWindow* waiting = windows().waitWindow();
  ASSERT_TRUE(wait_for([&] { return waiting->finished(); }));
  EXPECT_EQ(waiting->panelText(), QString("Archive de mise à jour refusée : maj.cmp (../dehors.txt)"));
  EXPECT_TRUE(waiting->findChild<QPushButton*>("okButton")->isVisible());
  EXPECT_TRUE(box_texts().empty());  // no reminder after a refusal
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

// An update killed once the program was moved aside: the folder is taken
// back when OK is pressed, so that it holds the program again, and the
// waiting window says so above the final message.
TEST_F(Windows, AnUpdateKilledMidCommitIsSaidAboveTheFinalMessage) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    updater::Staging staging({}, [seen = 0]() mutable {
      if (seen++ == 1) ::raise(SIGKILL);
    });
    if (staging.plan(upd("maj.cmp"), prod(), updater::Layout::keep_folders).ok() && staging.stage().ok())
      staging.commit();
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_FALSE(test::exists(prod() + "/prog"));

  MessageBox::setNextAnswer(Answer::ok);  // the ORVEL reminder
  QTest::mouseClick(control<QPushButton>("okButton"), Qt::LeftButton);
  WaitWindow* waiting = windows().waitWindow();
  ASSERT_TRUE(wait_for([&] { return waiting->finished(); }));
  EXPECT_EQ(waiting->panelText().toStdString(),
            "La mise à jour interrompue de " + prod() +
                " a été annulée : ses fichiers sont revenus à la version d'avant.\nC'est fini.");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
}

TEST(WindowsStart, AnotherInstanceShowsTheBoxAndNoWindow) {
  app();
  MessageBox::setScripted(true);
  MessageBox::clearLog();
  MessageBox::setNextAnswer(Answer::ok);
  test::RecordingStarter starter;
  SetupWindows w({"/nonexistent", "/nonexistent"}, starter, true);
  EXPECT_FALSE(w.started());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Une instance de ce programme est déjà lancé !"});
  MessageBox::setScripted(false);
  MessageBox::clearLog();
}

}  // namespace
}  // namespace pmsi::setup
