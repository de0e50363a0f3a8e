/*
 * Carries the front end's dialogs, messages and progress onto the terminal's two streams. Every
 * call that writes first erases any progress line left on standard error, so no message is printed
 * after a partial line. Answers come from the function supplied or, without one, from
 * pmsi::way_out for the box's buttons. A file dialog returns whatever set_next_file last stored.
 */
#include "terminal_ui.h"

#include <cstring>
#include <string>

#include "common/cp1252.h"
#include "kestro/sort_jobs.h"

#ifdef _WIN32
#include <io.h>
// Maps the POSIX names onto the Windows runtime's, so the constructor's terminal test compiles on
// both.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace kestro::cli {

// Whether standard error is a terminal is decided once, here; when it is redirected, no progress
// line is ever written.
TerminalUi::TerminalUi(std::FILE* out, std::FILE* err, Answers answers, bool verbose)
    : TerminalPerson(out, err),
      answers_(std::move(answers)),
      verbose_(verbose),
      progress_on_terminal_(isatty(fileno(err)) != 0) {}

pmsi::Answer TerminalUi::ask(const pmsi::Message& m) {
  clear_progress();
  std::string text = m.text;
  // Only the printed text gets the title prefix; last_shown_ keeps the box's own text for the
  // refusal note.
  if (m.title == kSortErrorTitle) text = std::string(kSortErrorTitle) + ": " + text;
  last_shown_ = m.text;
  const pmsi::Answer a = answers_ ? answers_(m) : pmsi::way_out(m.buttons);
  const bool prompt = show_answers_ && m.buttons != pmsi::Buttons::ok;
  // Information boxes go to standard output unless they are printed as prompts; every other box,
  // and every prompt, goes to standard error.
  write_box(!prompt && m.icon == pmsi::Icon::information ? out_ : err_, text, a, prompt);
  return a;
}

void TerminalUi::focus(Control c) {
  if (refusal_note_) refusal_note_(c, last_shown_);
}

// Returns the stored name and empties it, so a later dialog with no new set_next_file gets an
// empty name.
std::string TerminalUi::choose_file(const pmsi::FileChoice&) { return std::exchange(next_file_, {}); }

void TerminalUi::status(const std::string& text) {
  if (!verbose_) return;
  clear_progress();
  std::fprintf(err_, "%s\n", text.c_str());
}

void TerminalUi::say(const std::string& text) {
  clear_progress();
  write_line(err_, text);
}

void TerminalUi::show_file(const std::string& path) {
  clear_progress();
  std::fprintf(out_, "%s\n", path.c_str());
  std::fflush(out_);
}

void TerminalUi::progress(const Progress& p) {
  if (!progress_on_terminal_) return;
  std::string line = step_name(p.step);
  // A negative fraction prints the step name alone; otherwise the percentage is rounded, so 0.456
  // gives 45.6 + 0.5, cut to 46 %.
  if (p.fraction >= 0) line += " " + std::to_string(static_cast<int>(p.fraction * 100 + 0.5)) + " %";
  // \r returns to the start of the line and ESC [K erases to its end, so each update overwrites
  // the last one without a newline.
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
  // Converted and flushed one line at a time, so the program's lines keep their order among
  // kestro-cli's own lines.
  std::string text = pmsi::cp1252_to_utf8(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

void TerminalUi::clear_progress() {
  if (!progress_shown_) return;
  std::fprintf(err_, "\r\033[K");
  progress_shown_ = false;
}

}  // namespace kestro::cli
