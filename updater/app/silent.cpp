/*
 * Runs the windowless installation, writing to C++ streams. The terminal person answers every box
 * at once: "ok" for an OK box, "yes" otherwise. The ORVEL reminder goes to out and every other
 * text goes to err.
 */
#include "silent.h"

#include <filesystem>

namespace pmsi::setup {
namespace {

class TerminalPerson : public updater::Person {
 public:
  TerminalPerson(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  updater::Answer ask(const updater::Box& box) override {
    (box.id == updater::BoxId::orvel_reminder ? out_ : err_) << box.text << std::endl;
    return box.buttons == updater::Buttons::ok ? updater::Answer::ok : updater::Answer::yes;
  }
  void panel(const std::string& text) override { err_ << text << std::endl; }
  void problem(const std::string& text) override { err_ << text << std::endl; }
  void finish(const std::string& msg_fin) override {
    if (!msg_fin.empty()) out_ << msg_fin << std::endl;
  }
  void busy(bool) override {}

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int run_silent(const std::vector<std::string>& words, const updater::InstallerConfig& config,
               updater::Starter& starter, const std::function<bool()>& another_instance, std::ostream& out,
               std::ostream& err) {
  // Exactly one non-empty word, the folder, is needed; anything else prints the usage line and
  // returns 2.
  if (words.size() != 1 || words[0].empty()) {
    err << "Usage : Setup " << kSilentFlag << " DOSSIER" << std::endl;
    return 2;
  }
  TerminalPerson person(out, err);
  updater::Installer core(config, person, starter);
  // another_instance() runs only after the arguments pass, so a bad command line never takes the
  // lock.
  if (!core.start(another_instance())) return 1;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(words[0], ec);
  // If absolute() fails, the word is used as typed; otherwise it is normalised, for example
  // "/a/./b/../c" becomes "/a/c".
  const std::string dir = ec ? words[0] : folder.lexically_normal().string();
  if (!core.accept_folder(dir)) return 1;
  // Only a full installation gives 0; unregistered, refused or failed all give 1.
  return core.install(dir) == updater::Outcome::installed ? 0 : 1;
}

}  // namespace pmsi::setup
