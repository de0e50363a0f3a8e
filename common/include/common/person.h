#pragma once
// How a program talks to the person who runs it: a message box with its
// icon and buttons and the answer given, an open-file dialog, a status line,
// the busy pointer. The windows implement it with Qt, the batch programs on
// the terminal, the tests with a script of answers. Texts are UTF-8.
#include <string>

namespace pmsi {

enum class Icon { none, stop, information, question, exclamation };
enum class Buttons { ok, ok_cancel, yes_no };
enum class Answer { ok, cancel, yes, no };

struct Message {
  std::string text;  // may hold CR LF line breaks, as the system writes them
  std::string title;
  Icon icon = Icon::none;
  Buttons buttons = Buttons::ok;
};

// An open-file dialog as a browse button sets it up.
struct FileChoice {
  std::string title;
  std::string filter;       // file-type entry, e.g. "Fichier de RHS (*.*)"
  std::string default_ext;  // ".*"
  std::string start_dir;
  std::string initial_name;  // "*.*"
};

// The button a box gives when it is left without a choice (Escape, the title
// bar): OK, Annuler or Non.
inline Answer way_out(Buttons b) {
  switch (b) {
    case Buttons::ok_cancel:
      return Answer::cancel;
    case Buttons::yes_no:
      return Answer::no;
    case Buttons::ok:
      break;
  }
  return Answer::ok;
}

// The first button of a box: OK or Oui.
inline Answer first_button(Buttons b) { return b == Buttons::yes_no ? Answer::yes : Answer::ok; }

// The French word of a button, as the boxes show it.
inline const char* answer_word(Answer a) {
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

class Person {
 public:
  virtual ~Person() = default;
  // A modal message box; returns the button chosen.
  virtual Answer ask(const Message& m) = 0;
  // The open-file dialog: the chosen full path, or "" when cancelled.
  virtual std::string choose_file(const FileChoice& d) {
    (void)d;
    return {};
  }
  // What the program is doing now.
  virtual void status(const std::string& text) = 0;
  // The busy pointer.
  virtual void busy(bool on) = 0;
};

}  // namespace pmsi
