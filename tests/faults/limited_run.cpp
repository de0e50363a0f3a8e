#include "limited_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace faults {

LimitedExit run_limited(const std::string& dir, const std::string& program,
                        const std::vector<std::string>& words, std::optional<long> limit,
                        const std::function<void()>& started) {
  LimitedExit result;
  // Everything the child needs is built before fork: between fork and exec
  // only async-signal-safe calls are made.
  const std::string argv0 = "./" + program;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(argv0.c_str()));
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  rlimit rl{};
  if (limit) rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(*limit);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.failure = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    result.failure = std::string("fork: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return result;
  }
  if (pid == 0) {
    // A pipe is not a file: the limit does not reach the console output.
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    signal(SIGXFSZ, SIG_IGN);  // kept across exec
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (limit && setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
    execv(argv0.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  if (started) started();
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      result.console.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.failure = std::string("waitpid: ") + std::strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
    if (result.code == 126 || result.code == 127) result.failure = "could not be started";
    // Under the sanitizers a fault ends the program with a report instead
    // of a signal.
    if (result.console.find("Sanitizer") != std::string::npos ||
        result.console.find("runtime error:") != std::string::npos) {
      result.exited = false;
      result.failure = "sanitizer report: " + result.console;
    }
  } else {
    result.failure = "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

}  // namespace faults
