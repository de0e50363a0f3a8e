#pragma once
// The person on a terminal, for the batch programs: a box is one line (on
// standard error unless the program routes it to standard output), with the
// button taken between brackets where the run needs to show it; answers are
// decided by the program from its command line, never read from the keyboard.
#include <cstdio>
#include <string>

#include "common/person.h"

namespace pmsi {

// A system text as a terminal line: CR LF inside becomes a line break.
std::string terminal_text(const std::string& text);

class TerminalPerson : public virtual Person {
 public:
  TerminalPerson(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  // The first button (OK, Oui), the box a line on standard error.
  Answer ask(const Message& m) override;
  // A line on standard error.
  void status(const std::string& text) override;
  void busy(bool) override {}

 protected:
  // The box's text as one terminal line on `to`, followed by " [OK]",
  // " [Annuler]", " [Oui]" or " [Non]" when with_answer.
  void write_box(std::FILE* to, const std::string& text, Answer answer, bool with_answer);
  // text and a line end on `to`, at once.
  static void write_line(std::FILE* to, const std::string& text);

  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace pmsi
