#pragma once
// A person that answers from a script instead of a keyboard: the next
// queued answer for each box, the next queued name for each file dialog.
// Each program's tests add their own log and the answer past the script.
#include <deque>
#include <string>
#include <vector>

#include "common/person.h"

namespace pmsi::test {

class ScriptedPerson : public virtual Person {
 public:
  std::deque<Answer> answers;     // given to the next boxes, in order
  std::deque<std::string> files;  // given to the next file dialogs ("" = cancel)
  std::vector<FileChoice> dialogs;

  // The next queued name, or a cancelled dialog past the script.
  std::string choose_file(const FileChoice& d) override {
    dialogs.push_back(d);
    if (files.empty()) return "";
    std::string f = files.front();
    files.pop_front();
    return f;
  }

 protected:
  // The next queued answer, or `past_script` when the script is used up.
  Answer next_answer(Answer past_script) {
    if (answers.empty()) return past_script;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace pmsi::test
