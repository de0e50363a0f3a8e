#pragma once
// How the updater talks to the person at the keyboard: the windows implement
// this, the silent mode writes it on the terminal, tests script the answers.
#include <string>

#include "common/person.h"

namespace pmsi::updater {

// Which box it is, so that a terminal can route the reminder apart.
enum class BoxId { another_instance, wrong_folder, drive_problem, orvel_reminder, quit_question };

struct Box {
  BoxId id;
  Message message;
};

// The common vocabulary, and what only an installation needs: its problems
// and its final text.
class InstallPerson : public virtual Person {
 public:
  // A box of the installation; a person that routes boxes by their id
  // overrides this, the others answer the message alone.
  virtual Answer show_box(const Box& box) { return ask(box.message); }
  // A problem met while installing; it stays visible up to the end.
  virtual void problem(const std::string& text) = 0;
  // The final text, with the button that ends the program.
  virtual void finish(const std::string& msg_fin) = 0;
};

}  // namespace pmsi::updater
