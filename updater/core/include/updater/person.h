#pragma once
// How the updater talks to the person at the keyboard: the windows implement
// this, the silent mode writes it on the terminal, tests script the answers.
#include <string>

namespace pmsi::updater {

enum class Icon { information, question };
enum class Buttons { ok, yes_no };
enum class Answer { ok, yes, no };

// Which box it is, so that a terminal can route the reminder apart.
enum class BoxId { another_instance, wrong_folder, drive_problem, orvel_reminder, quit_question };

struct Box {
  BoxId id;
  std::string title;
  Icon icon;
  Buttons buttons;
  std::string text;
};

class Person {
 public:
  virtual ~Person() = default;
  // A modal message box; returns the button pressed.
  virtual Answer ask(const Box& box) = 0;
  // Progress text of the waiting window.
  virtual void panel(const std::string& text) = 0;
  // A problem met while installing; it stays visible up to the end.
  virtual void problem(const std::string& text) = 0;
  // The final text, with the button that ends the program.
  virtual void finish(const std::string& msg_fin) = 0;
  // The busy pointer.
  virtual void busy(bool on) = 0;
};

}  // namespace pmsi::updater
