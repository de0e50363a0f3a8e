// The one message box seam of the windows: answers scripted in advance, the
// rule when a test forgets one, the observer, and a real box closed by its
// owner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "qt_common/message_box.h"

// Fontconfig keeps its caches to the end of the process; under the leak
// checker that is noise, not a fault of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace pmsi::qt {
namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageBox::setScripted(true);
    MessageBox::clearLog();
  }
  void TearDown() override {
    MessageBox::setObserver({});
    MessageBox::setScripted(false);
    MessageBox::clearLog();
  }
};

TEST_F(MessageBoxTest, ScriptedAnswersInOrderThenTheFirstButtonAndEveryBoxLogged) {
  const Message question{"Remplacer ?", "Verdan version 3", Icon::question, Buttons::yes_no};
  const Message choice{"Continuer ?", "Verdan version 3", Icon::none, Buttons::ok_cancel};
  MessageBox::setNextAnswer(Answer::no);
  MessageBox::setNextAnswer(Answer::cancel);
  EXPECT_EQ(MessageBox::show(nullptr, question), Answer::no);
  EXPECT_EQ(MessageBox::show(nullptr, choice), Answer::cancel);
  // Forgotten answers: the first button, never a box waiting for a person.
  EXPECT_EQ(MessageBox::show(nullptr, question), Answer::yes);
  EXPECT_EQ(MessageBox::show(nullptr, choice), Answer::ok);
  ASSERT_EQ(MessageBox::log().size(), 4u);
  EXPECT_EQ(MessageBox::log()[2].text, "Remplacer ?");
  EXPECT_EQ(MessageBox::log()[3].buttons, Buttons::ok_cancel);
}

TEST_F(MessageBoxTest, ObserverSeesEachBoxBeforeItsAnswer) {
  std::vector<std::string> seen;
  MessageBox::setObserver([&](const Message& m) {
    seen.push_back(m.text);
    MessageBox::setNextAnswer(Answer::no);  // in time for this very box
  });
  EXPECT_EQ(MessageBox::show(nullptr, {"Quitter ?", "T", Icon::question, Buttons::yes_no}), Answer::no);
  EXPECT_EQ(seen, std::vector<std::string>{"Quitter ?"});
}

// A real box: French buttons, the first one the default; closed by its owner
// through the open pointer, it gives its way out.
TEST_F(MessageBoxTest, ARealBoxClosedByItsOwnerGivesItsWayOut) {
  MessageBox::setScripted(false);
  struct Case {
    Buttons buttons;
    std::vector<QString> words;
    Answer way_out;
  };
  for (const Case& c :
       {Case{Buttons::ok, {"OK"}, Answer::ok}, Case{Buttons::ok_cancel, {"OK", "Annuler"}, Answer::cancel},
        Case{Buttons::yes_no, {"Oui", "Non"}, Answer::no}}) {
    QPointer<QMessageBox> open;
    std::vector<QString> words;
    QString default_word;
    bool checked = false;
    QTimer::singleShot(0, [&] {
      if (open) {
        for (QAbstractButton* b : open->buttons()) words.push_back(b->text());
        if (open->defaultButton()) default_word = open->defaultButton()->text();
        // A file name is shown as it is, never read as markup.
        EXPECT_EQ(open->textFormat(), Qt::PlainText);
        checked = true;
        open->reject();
      }
    });
    const Answer a = MessageBox::show(nullptr, {"<b>a.txt</b>", "T", Icon::stop, c.buttons}, &open);
    EXPECT_TRUE(checked);
    EXPECT_EQ(a, c.way_out);
    EXPECT_TRUE(open.isNull());
    std::sort(words.begin(), words.end());
    std::vector<QString> expected = c.words;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words, expected);
    EXPECT_EQ(default_word, c.words.front());
  }
}

}  // namespace
}  // namespace pmsi::qt

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
