#pragma once
// The front end's dialogs on a terminal: every box is a line on standard
// error (the final information on standard output), answers come from the
// command line's words, files to show are printed as paths.
#include <cstdio>
#include <functional>

#include "common/terminal_person.h"
#include "kestro/platform.h"
#include "kestro/ui.h"

namespace kestro::cli {

class TerminalUi : public pmsi::TerminalPerson, public Ui {
 public:
  using Answers = std::function<pmsi::Answer(const pmsi::Message&)>;
  TerminalUi(std::FILE* out, std::FILE* err, Answers answers, bool verbose);

  pmsi::Answer ask(const pmsi::Message& m) override;
  std::string choose_file(const pmsi::FileChoice& d) override;
  void status(const std::string& text) override;
  // After a refusal the window gives its field the focus; the terminal
  // calls the refusal note with the field and the text just shown.
  void focus(Control c) override;
  void show_file(const std::string& path) override;
  void progress(const Progress& p) override;
  void program_failed(const std::string& program, int exit_code) override;

  // A line that a program wrote (Windows-1252, without its line end), on the
  // matching stream of the terminal in UTF-8.
  void program_line(ProgramStream stream, std::string_view line);

  // Boxes with two buttons become one line on standard error with the answer
  // taken ("<text> [OK]", "[Annuler]", "[Oui]", "[Non]"); only the
  // information boxes with one button go to standard output.
  void set_show_answers(bool on) { show_answers_ = on; }

  // A line of kestro-cli's own on standard error, whatever the verbosity.
  void say(const std::string& text);

  // Said after a refusal, where the window's focus would show the field
  // concerned: kestro-cli names the file when the box did not.
  using RefusalNote = std::function<void(Control, const std::string& shown)>;
  void set_refusal_note(RefusalNote note) { refusal_note_ = std::move(note); }

  // The file name that the next file dialog gives.
  void set_next_file(std::string name) { next_file_ = std::move(name); }

 private:
  void clear_progress();
  Answers answers_;
  bool verbose_;
  bool progress_on_terminal_;
  bool progress_shown_ = false;
  bool show_answers_ = false;
  std::string next_file_;
  RefusalNote refusal_note_;
  std::string last_shown_;  // the text of the last box
};

}  // namespace kestro::cli
