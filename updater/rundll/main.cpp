// rundll LIBRARY,Entry: runs the entry of the library; exit 0 on success,
// 1 with a message otherwise.
#include <cstdio>

#include "rundll.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "rundll : usage : rundll BIBLIOTHEQUE,PointDEntree\n");
    return 1;
  }
  auto call = pmsi::rundll::parse_call(argv[1]);
  if (!call) {
    std::fprintf(stderr, "rundll : %s : %s\n", argv[1], call.error().c_str());
    return 1;
  }
  pmsi::Status done = pmsi::rundll::run_call(*call);
  if (!done) {
    std::fprintf(stderr, "rundll : %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
