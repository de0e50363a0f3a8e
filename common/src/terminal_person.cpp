/*
 * Shows a person's messages on a terminal stream: ask answers with the message's first button
 * without waiting for input, and every text goes out as one flushed line.
 */
#include "common/terminal_person.h"

namespace pmsi {

std::string terminal_text(const std::string& text) {
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    t += text[i];
  }
  return t;
}

Answer TerminalPerson::ask(const Message& m) {
  const Answer a = first_button(m.buttons);
  // false: the chosen answer is not printed after the text.
  write_box(err_, m.text, a, false);
  return a;
}

void TerminalPerson::status(const std::string& text) { write_line(err_, text); }

void TerminalPerson::write_box(std::FILE* to, const std::string& text, Answer answer, bool with_answer) {
  std::string line = terminal_text(text);
  if (with_answer) line += std::string(" [") + answer_word(answer) + "]";
  write_line(to, line);
}

void TerminalPerson::write_line(std::FILE* to, const std::string& text) {
  std::fprintf(to, "%s\n", text.c_str());
  std::fflush(to);
}

}  // namespace pmsi
