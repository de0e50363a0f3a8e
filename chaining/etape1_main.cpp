// etape1 ANO-HOSP HOSP-PMSI: chaining step 1.
#include <cstdio>
#include <string>

#include "chaining/etape1.h"
#include "common/paths.h"

int main(int argc, char** argv) {
  std::string console;
  const int code = chaining::etape1(pmsi::program_dir(argc > 0 ? argv[0] : ""), argc > 1 ? argv[1] : "",
                                    argc > 2 ? argv[2] : "", &console);
  std::fputs(console.c_str(), stderr);
  return code;
}
