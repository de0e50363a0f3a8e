// The windows need a QApplication for the whole run; the offscreen platform
// unless the caller chose one (a person may watch with xcb). The person's
// settings go to a folder of the run's own, emptied before each test, so that
// the tests neither read nor write the real user's and each starts as a
// first run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "kestro/gui/habits.h"
#include "test_support/temp_dir.h"

namespace {

class ForgetHabits : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { kestro::gui::forget_habits(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  pmsi::test::TempDir settings("kestro_gui_settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.str()));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetHabits);
  return RUN_ALL_TESTS();
}
