#pragma once
// kestro-cli as a process of its own, started from a program directory and
// left running, for the tests that signal or kill it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

extern char** environ;

namespace kestro::test {

using namespace std::chrono_literals;

// kestro-cli of a program directory, started and left running, its outputs
// in files.
class Cli {
 public:
  Cli(const ProgramDir& prog, const std::vector<std::string>& words,
      const std::vector<std::string>& env = {}) {
    static int serial = 0;
    const std::string tag = std::to_string(++serial);
    out_ = prog.data() / ("cli" + tag + ".out");
    err_ = prog.data() / ("cli" + tag + ".err");
    std::vector<std::string> args{(prog.path() / "kestro-cli").string()};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& v : vars) envp.push_back(v.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string out = out_.string(), err = err_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // As from a terminal: whatever the test runner ignores, kestro-cli
      // gets every interruption.
      for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Cli() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // Its exit status, or 1000 + the signal that ended it.
  int wait() {
    const auto limit = std::chrono::steady_clock::now() + 120s;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "kestro-cli still running after two minutes";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  std::string out() const { return read_bytes(out_); }
  std::string err() const { return read_bytes(err_); }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  fs::path out_, err_;
};

// A file that appears within a minute.
inline bool appears(const fs::path& p) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(p)) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A process that ends within 20 s (a zombie that nobody reaps has ended).
inline bool ends(pid_t pid) {
  const auto limit = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace kestro::test
