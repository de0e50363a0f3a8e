/*
 * Runs the windowless installation, writing to C stdio streams, and checks the words that follow
 * the flag. A lone help or version word is answered without installing anything. A missing or
 * extra word is a usage error. Otherwise the installation goes through the Installer as OK in the
 * window would run it, with SilentPerson answering every box by its first button. The ORVEL
 * reminder and the final message go to out, and everything else goes to err.
 */
#include "silent.h"

#include <cstdio>
#include <filesystem>

#include "common/command_line.h"
#include "common/terminal_person.h"

namespace pmsi::setup {
namespace {

// Standard output holds the ORVEL reminder and the final message alone.
class SilentPerson : public TerminalPerson, public updater::InstallPerson {
 public:
  using TerminalPerson::TerminalPerson;

  Answer show_box(const updater::Box& box) override {
    // The answer is chosen without waiting for anyone; it is written with the box text.
    const Answer a = first_button(box.message.buttons);
    write_box(box.id == updater::BoxId::orvel_reminder ? out_ : err_, box.message.text, a, false);
    return a;
  }
  void problem(const std::string& text) override { write_line(err_, text); }
  void finish(const std::string& msg_fin) override {
    if (!msg_fin.empty()) write_line(out_, msg_fin);
  }
};

}  // namespace

int run_silent(const std::vector<std::string>& words, const updater::InstallerConfig& config,
               updater::Starter& starter, const std::function<bool()>& another_instance, std::FILE* out,
               std::FILE* err) {
  // Help and version are recognised only as the sole word, so a folder named like them is refused
  // as an extra word.
  if (words.size() == 1 && is_help_word(words[0])) return write_answer(out, err, "Setup", kHelp);
  if (words.size() == 1 && is_version_word(words[0]))
    return write_answer(out, err, "Setup", version_line("Setup"));
  // An empty or absent folder and an extra word are told apart, each with its own message.
  if (words.empty() || words[0].empty())
    return usage_error(err, "Setup", std::string("dossier manquant après ") + kSilentFlag);
  if (words.size() != 1) return usage_error(err, "Setup", "argument en trop : " + words[1]);
  SilentPerson person(out, err);
  updater::Installer core(config, person, starter);
  // The usage checks come first, so another_instance() and its lock only run for a valid command
  // line.
  if (!core.start(another_instance())) return 1;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(words[0], ec);
  // If absolute() fails, the word is used as typed; otherwise it is normalised, for example
  // "x/./y/.." gives the absolute path of "x".
  const std::string dir = ec ? words[0] : folder.lexically_normal().string();
  if (!core.accept_folder(dir)) return 1;
  return core.install(dir) == updater::Outcome::installed ? 0 : 1;
}

}  // namespace pmsi::setup
