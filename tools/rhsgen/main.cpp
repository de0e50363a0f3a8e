// rhsgen: words -> options -> generator -> exit code.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/process.h"
#include "rhsgen/rhsgen.h"

int main(int argc, char** argv) {
  // When this returns a value, help or version has already been answered and that value is the
  // exit status; nothing else runs.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "rhsgen", rhsgen::help_text())) return *done;
  std::vector<std::string_view> words(argv + 1, argv + argc);
  auto options = rhsgen::parse_options(words);
  // A bad option word ends the run through usage_error, which is given the parser's message.
  if (!options) return pmsi::usage_error(stderr, "rhsgen", options.error());
  if (options->help) {
    std::fputs(rhsgen::help_text().c_str(), stdout);
    return 0;
  }
  // The table files lie beside the programs, rhsgen among them.
  if (options->tables.empty()) options->tables = pmsi::executable_dir(argc > 0 ? argv[0] : "");
  auto summary = rhsgen::run(options.value());
  if (!summary) {
    // Run errors go to stderr and give exit status 1.
    std::fprintf(stderr, "rhsgen : erreur : %s\n", summary.error().c_str());
    return 1;
  }
  const std::string text = rhsgen::summary_text(summary.value());
  // The summary goes to stderr, so that with output "-" stdout carries only the generated lines.
  std::fputs(text.c_str(), stderr);
  return 0;
}
