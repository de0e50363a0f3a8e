#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tutelle_test {
namespace {

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      s.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return s;
}

}  // namespace

bool tracing_allowed() {
  static const bool allowed = [] {
    const pid_t pid = fork();
    if (pid == 0) {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(1);
      raise(SIGSTOP);
      _exit(0);
    }
    if (pid < 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    if (WIFSTOPPED(status)) {
      // Traced: the stop reached this process. Let the child go and end.
      const bool resumed = ptrace(PTRACE_CONT, pid, nullptr, nullptr) == 0;
      if (!resumed) kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return resumed;
    }
    return false;
  }();
  return allowed;
}

ProgramExit run_program(const std::string& path, const std::vector<std::string>& args,
                        const ProgramOptions& options) {
  ProgramExit result;
  // Everything the child needs is built before fork.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Under the sanitizers the leak check stops the program's threads with
  // ptrace at exit, which a traced program cannot do.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env_text.emplace_back(*e);
  const char* asan = std::getenv("ASAN_OPTIONS");
  env_text.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                     "detect_leaks=0");
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  rlimit rl{};
  if (options.file_size_limit) rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(*options.file_size_limit);
  const bool traced = static_cast<bool>(options.at_each_syscall);

  // Pipes, not files: the size limit does not reach them. The programs run
  // here say a few lines, far below a pipe's capacity, so they are read at
  // the end.
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    signal(SIGXFSZ, SIG_DFL);
    umask(options.umask);
    if (options.file_size_limit && setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  int status = 0;
  if (traced) {
    // The first stop is the exec.
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal_to_pass = 0;
    for (;;) {
      if (ptrace(PTRACE_SYSCALL, pid, nullptr, signal_to_pass) != 0) break;
      if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
      signal_to_pass = 0;
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        if (!options.at_each_syscall()) {
          result.stopped_by_test = true;
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          break;
        }
      } else {
        signal_to_pass = WSTOPSIG(status);
      }
    }
  } else {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  result.out = drain(out[0]);
  result.err = drain(err[0]);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace tutelle_test
