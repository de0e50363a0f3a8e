/*
 * Helpers for the chaining tests. Each TempProgramDir makes a temporary directory with a working
 * subdirectory, copies in built programs and, optionally, the checksum library, and runs programs
 * there as child processes, waiting for their exit code. Free functions read files, build CR LF
 * text, and pull findings and figures out of the programs' error and report output.
 */
#include "support.h"

#include <cctype>
#include <sstream>

#include "common/dynlib.h"

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// posix_spawn takes the environment explicitly, and passing environ gives the child this process's
// environment.
extern char** environ;
#endif

namespace chaining_test {
namespace {

#ifdef _WIN32
// One argument word as the C runtime of the child will split it again.
std::string quote(const std::string& arg) {
  // Words without blanks or quotes are passed as they are. An empty word needs quotes to survive
  // as an argument.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are escaped only before a quote: each is doubled and one more escapes the quote,
    // so a\"b becomes a\\\"b. Elsewhere they stay as they are.
    q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  // Trailing backslashes are doubled so that they do not escape the closing quote.
  q.append(backslashes * 2, '\\');
  return q + "\"";
}
#endif

}  // namespace

std::string read_file(const fs::path& p) {
  if (!fs::exists(p)) return "<missing " + p.filename().string() + ">";
  return pmsi::test::read_bytes(p);
}

std::string crlf(const std::vector<std::string>& lines, bool final_line_end) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    // Example: {"a","b"} gives "a\r\nb\r\n", or "a\r\nb" when final_line_end is false. An empty
    // list gives "".
    if (final_line_end || i + 1 < lines.size()) out += "\r\n";
  }
  return out;
}

TempProgramDir::TempProgramDir(bool with_library, const std::string& wks_name)
    : dir_(root_.path()), wks_(dir_ / wks_name) {
  fs::create_directories(wks_);
  if (with_library) {
    std::string lib = pmsi::library_file_name("crclavix");
    // std::filesystem::copy_file throws if the built library is absent, so the constructor fails
    // rather than leaving a directory without it.
    fs::copy_file(fs::path(PMSI_PROGRAM_DIR) / lib, dir_ / lib);
  }
}

TempProgramDir::~TempProgramDir() = default;

std::string TempProgramDir::program_dir() const {
  // Appending an empty component adds only the trailing separator.
  return (dir_ / "").string();
}

void TempProgramDir::install(const std::string& program) {
  std::string name = program + PMSI_EXE_SUFFIX;
  // overwrite_existing lets a test install the same program more than once.
  fs::copy_file(fs::path(PMSI_PROGRAM_DIR) / name, dir_ / name, fs::copy_options::overwrite_existing);
}

int TempProgramDir::run(const std::string& program, const std::vector<std::string>& args) const {
  std::string exe = (dir_ / (program + PMSI_EXE_SUFFIX)).string();
#ifdef _WIN32
  std::vector<std::string> words{quote(exe)};
  for (const auto& a : args) words.push_back(quote(a));
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  // With _P_WAIT, _spawnv returns the child's exit code, or -1 when the child cannot start.
  intptr_t rc = _spawnv(_P_WAIT, exe.c_str(), argv.data());
  return static_cast<int>(rc);
#else
  std::vector<std::string> words{exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  // -1000 marks a child that could not start, and -1001 a child that did not exit normally, such
  // as one killed by a signal.
  if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1000;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1001;
  return WEXITSTATUS(status);
#endif
}

// A finding starts with its code ("A10", "A20B", "C10"...), blanks and a dash.
std::string finding_code(const std::string& l) {
  std::size_t n = 0;
  if (l.size() < 3 || l[0] < 'A' || l[0] > 'C' || !std::isdigit(static_cast<unsigned char>(l[1])) ||
      !std::isdigit(static_cast<unsigned char>(l[2])))
    return {};
  // Example: "A20B - x" gives n = 4 and the code "A20B", while "A10  - x" gives "A10".
  n = l.size() > 3 && l[3] == 'B' ? 4 : 3;
  std::size_t i = n;
  while (i < l.size() && l[i] == ' ') ++i;
  // At least one blank must separate the code from the dash, so "A10-x" and "A10 x" both give "".
  if (i == n || i >= l.size() || l[i] != '-') return {};
  return l.substr(0, n);
}

std::vector<std::string> findings(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  std::string l, current;
  while (std::getline(in, l)) {
    std::string code = finding_code(l);
    if (!code.empty()) {
      current = code;
      continue;
    }
    std::size_t at = l.find("[ligne ");
    // A code is paired with the first later line holding "[ligne ", and the text up to ']' is the
    // line: "A10" then "... [ligne 12]" gives "A10:12". Clearing current keeps one entry per code.
    if (!current.empty() && at != std::string::npos) {
      std::size_t end = l.find(']', at);
      out.push_back(current + ":" + l.substr(at + 7, end - at - 7));
      current.clear();
    }
  }
  return out;
}

std::vector<int> figures(const std::string& log) {
  std::vector<int> out;
  std::istringstream in(log);
  std::string l;
  while (std::getline(in, l)) {
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
    std::size_t colon = l.rfind(": ");
    if (colon == std::string::npos) continue;
    std::string n = l.substr(colon + 2);
    // Only the text after the last ": " counts, and it must be made of digits and minus signs
    // alone: "Total: 42" gives 42, while "x: 4a" gives nothing.
    if (!n.empty() && n.find_first_not_of("-0123456789") == std::string::npos) out.push_back(std::stoi(n));
  }
  return out;
}

}  // namespace chaining_test
