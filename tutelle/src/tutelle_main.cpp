#include <iostream>
#include <string>
#include <vector>

#include "tutelle/tutelle.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tutelle::run(args, std::cout, std::cerr);
}
