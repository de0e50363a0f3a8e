#pragma once
// Everything a person sees or answers during a launch or an export goes
// through this interface. The windows implement it with Qt, kestro-cli on the
// terminal, and the tests with a script of answers and a log of what was shown.
// Texts are UTF-8.
#include <string>

#include "common/person.h"

namespace kestro {

// The controls a step can give the focus to.
enum class Control { rhs, ano_hosp, hosp_pmsi, rha };

// The steps of a launch and of an export, for progress displays.
enum class Step {
  sort_rhs,
  grouper,
  sort_ano_hosp,
  sort_hosp_pmsi,
  etape1,
  sort_ano_pmsi,
  sort_srha,
  etape2,
  export_archive,
  export_encrypt,
  export_disks,
};

const char* step_name(Step step);  // French, for progress lines

struct Progress {
  Step step;
  double fraction = -1;  // 0..1 when known (the grouper), else -1
};

// The front end's person: the common vocabulary, and what only a launch or an
// export asks of it.
class Ui : public virtual pmsi::Person {
 public:
  virtual void focus(Control c) = 0;
  // Shows an existing text file in the viewer, without waiting.
  virtual void show_file(const std::string& path) = 0;
  virtual void progress(const Progress& p) = 0;
  // A program started by the launch did not end normally; the launch stops
  // there. The batch command line names the code, the window does not.
  virtual void program_failed(const std::string& program, int exit_code) {
    (void)program;
    (void)exit_code;
  }
};

}  // namespace kestro
