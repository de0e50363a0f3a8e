/*
 * Helpers for the window tests. A program directory copies only the launch programs, libraries and
 * tables. Fakes record each command's argv under a mutex, and the gated one holds the first waited
 * run until release() is called from another thread. wait_until turns the Qt event loop until a
 * deadline. A fixture scripts the message boxes and file dialogs and clears their logs.
 */
#include "support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "qt_common/file_dialog.h"
#include "qt_common/message_box.h"

namespace guitest {

namespace {

// Copies the three programs, three libraries and every .tab table and leaves everything else. For
// example, etape1 is copied and a readme is not.
pmsi::test::Take launch_programs(const fs::path& entry) {
  const std::string name = entry.filename().string();
  const bool wanted = name == "verdan" || name == "etape1" || name == "etape2" || name == "libsortsol.so" ||
                      name == "libcrclavix.so" || name == "libebcrypt.so" || entry.extension() == ".tab";
  return wanted ? pmsi::test::Take::copy : pmsi::test::Take::leave;
}

}  // namespace

ProgramDir::ProgramDir(bool with_programs)
    : pmsi::test::ProgramDir(with_programs ? launch_programs : pmsi::test::nothing, false, "kestro_gui") {}

// Records argv and reports exit status 0 without running anything. tick and env go unused.
pmsi::Result<int> RecordingProcesses::run_and_wait(const kestro::CommandLine& cmd,
                                                   const std::function<void()>&, const kestro::Environment&) {
  std::lock_guard lock(mutex_);
  waited_.push_back(cmd.argv());
  return 0;
}

pmsi::Status RecordingProcesses::start(const kestro::CommandLine& cmd) {
  std::lock_guard lock(mutex_);
  started_.push_back(cmd.argv());
  return {};
}

// Returns a copy taken under the lock, so the caller reads a fixed list while other threads may
// still record.
std::vector<std::vector<std::string>> RecordingProcesses::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

std::vector<std::vector<std::string>> RecordingProcesses::waited() const {
  std::lock_guard lock(mutex_);
  return waited_;
}

pmsi::Result<int> GatedProcesses::run_and_wait(const kestro::CommandLine& cmd,
                                               const std::function<void()>& tick,
                                               const kestro::Environment& env) {
  // exchange lets only the first caller wait at the gate; any later call, even a concurrent one,
  // records at once.
  if (!entered_.exchange(true)) {
    std::unique_lock lock(gate_mutex_);
    // The predicate covers a release() that came before the wait, and spurious wakeups.
    gate_.wait(lock, [this] { return open_; });
  }
  return RecordingProcesses::run_and_wait(cmd, tick, env);
}

void GatedProcesses::release() {
  {
    // open_ is set under the mutex so that a waiter cannot test it between the set and the notify.
    std::lock_guard lock(gate_mutex_);
    open_ = true;
  }
  gate_.notify_all();
}

bool wait_until(const std::function<bool()>& pred) {
  // Gives up after 120 s. Each turn processes events for up to 20 ms, then sleeps 5 ms.
  QDeadlineTimer deadline(120'000);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void ScriptedDialogs::SetUp() {
  pmsi::qt::MessageBox::setScripted(true);
  pmsi::qt::MessageBox::clearLog();
  pmsi::qt::FileDialog::setScripted(true);
  pmsi::qt::FileDialog::clearLog();
}

// Clears any observer a test set and turns scripting off for whatever runs next.
void ScriptedDialogs::TearDown() {
  pmsi::qt::MessageBox::setObserver({});
  pmsi::qt::MessageBox::setScripted(false);
  pmsi::qt::FileDialog::setScripted(false);
}

std::vector<std::string> ScriptedDialogs::message_texts() {
  std::vector<std::string> texts;
  for (const pmsi::Message& m : pmsi::qt::MessageBox::log()) texts.push_back(m.text);
  return texts;
}

}  // namespace guitest
