/*
 * Puts the front end's boxes, statuses, progress and program output on two streams: out for
 * informational text and err for the rest. Progress is a single line on err that is redrawn in
 * place. Every other output first calls clear_progress, so its text starts on an erased line
 * rather than after the indicator. Answers to boxes come from the injected answers callback, or
 * from default_answer when none is given.
 */
#include "terminal_ui.h"

#include <cstring>
#include <string>

#include "common/cp1252.h"
#include "frontend/sort_jobs.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace kestro::cli {

// Drops the \r of each \r\n pair and keeps a lone \r: "a\r\nb" becomes "a\nb".
std::string terminal_text(const std::string& text) {
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    t += text[i];
  }
  return t;
}

// Progress is drawn only when err is a terminal, so a redirected error stream gets no carriage
// returns or escape sequences.
TerminalUi::TerminalUi(std::FILE* out, std::FILE* err, Answers answers, bool verbose)
    : out_(out),
      err_(err),
      answers_(std::move(answers)),
      verbose_(verbose),
      progress_on_terminal_(isatty(fileno(err)) != 0) {}

namespace {

// Without an answers callback a box gets the cautious answer for its buttons: cancel, no, or else
// ok.
Answer default_answer(Buttons b) {
  switch (b) {
    case Buttons::ok_cancel:
      return Answer::cancel;
    case Buttons::yes_no:
      return Answer::no;
    default:
      return Answer::ok;
  }
}

const char* answer_word(Answer a) {
  switch (a) {
    case Answer::ok:
      return "OK";
    case Answer::cancel:
      return "Annuler";
    case Answer::yes:
      return "Oui";
    case Answer::no:
      return "Non";
  }
  return "";
}

}  // namespace

Answer TerminalUi::message(const Message& m) {
  clear_progress();
  std::string text = terminal_text(m.text);
  if (m.title == kSortErrorTitle) text = std::string(kSortErrorTitle) + ": " + text;
  Answer a = answers_ ? answers_(m) : default_answer(m.buttons);
  if (show_answers_) {
    bool prompt = m.buttons != Buttons::ok;
    // With show_answers_ set, each prompt goes to err with its answer appended, e.g. "... [Non]";
    // only informational OK boxes go to out.
    std::FILE* to = !prompt && m.icon == Icon::information ? out_ : err_;
    if (prompt) text += std::string(" [") + answer_word(a) + "]";
    std::fprintf(to, "%s\n", text.c_str());
    std::fflush(to);
    return a;
  }
  std::FILE* to = m.icon == Icon::information ? out_ : err_;
  std::fprintf(to, "%s\n", text.c_str());
  std::fflush(to);
  return a;
}

// Hands out next_file_ once and empties it, so a second dialog gets an empty name.
std::string TerminalUi::choose_file(const FileDialog&) { return std::exchange(next_file_, {}); }

void TerminalUi::status(const std::string& text) {
  if (!verbose_) return;
  clear_progress();
  std::fprintf(err_, "%s\n", text.c_str());
}

void TerminalUi::show_file(const std::string& path) {
  clear_progress();
  std::fprintf(out_, "%s\n", path.c_str());
  std::fflush(out_);
}

void TerminalUi::progress(const Progress& p) {
  if (!progress_on_terminal_) return;
  std::string line = step_name(p.step);
  // A negative fraction shows the step alone; 0.456 rounds to "46 %".
  if (p.fraction >= 0) line += " " + std::to_string(static_cast<int>(p.fraction * 100 + 0.5)) + " %";
  std::fprintf(err_, "\r\033[K%s", line.c_str());
  std::fflush(err_);
  progress_shown_ = true;
}

void TerminalUi::program_failed(const std::string& program, int exit_code) {
  clear_progress();
  std::fprintf(err_, "Echec de %s (code %d)\n", program.c_str(), exit_code);
}

void TerminalUi::program_line(ProgramStream stream, std::string_view line) {
  clear_progress();
  std::FILE* to = stream == ProgramStream::out ? out_ : err_;
  std::string text = pmsi::cp1252_to_utf8(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

// Erases the line only when progress was drawn, leaving the cursor at column start for the next
// text.
void TerminalUi::clear_progress() {
  if (!progress_shown_) return;
  std::fprintf(err_, "\r\033[K");
  progress_shown_ = false;
}

}  // namespace kestro::cli
