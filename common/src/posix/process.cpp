// Programs started without a shell: fork and execve for the programs waited
// for (the child sets its death signal and descriptors itself), posix_spawnp
// for those left to run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <type_traits>

#include "../process_limit.h"
#include "common/process.h"

extern char** environ;

namespace pmsi {
namespace {

static_assert(std::is_same_v<pid_t, int>, "RunOptions::running holds a pid_t");

std::vector<char*> c_argv(std::vector<std::string>& words) {
  std::vector<char*> v;
  for (auto& w : words) v.push_back(w.data());
  v.push_back(nullptr);
  return v;
}

// This process's environment with the given variables set over it, as
// NAME=value words.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> words;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : set) replaced = replaced || n == name;
    if (!replaced) words.emplace_back(entry);
  }
  for (const auto& [n, v] : set) words.push_back(n + "=" + v);
  return words;
}

// Both ends of a pipe, closed on exec and at the end of their scope.
struct Pipe {
  int read = -1, write = -1;
  bool open() {
    int fd[2];
    if (::pipe2(fd, O_CLOEXEC) != 0) return false;
    read = fd[0];
    write = fd[1];
    return true;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  ~Pipe() {
    close_write();
    if (read >= 0) ::close(read);
  }
};

// Blocks the guarded signals in the calling thread until the end of its
// scope.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  const sigset_t& previous() const { return old_; }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// The lines of one output stream of a program, cut as they come through its
// pipe. CRs are dropped: the programs end their lines with CR LF, as on
// Windows.
class LineSplitter {
 public:
  LineSplitter(ProgramStream stream, const OutputSink& sink) : stream_(stream), sink_(sink) {}
  void feed(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] == '\n') {
        sink_(stream_, line_);
        line_.clear();
      } else if (p[i] != '\r') {
        line_ += p[i];
      }
    }
  }
  // A last line without its line end still counts.
  void finish() {
    if (!line_.empty()) sink_(stream_, line_);
    line_.clear();
  }

 private:
  ProgramStream stream_;
  const OutputSink& sink_;
  std::string line_;
};

// Reads what the program wrote on its pipes, waiting at most timeout_ms for
// something to come. False once both are at their end.
bool pump(Pipe& out, Pipe& err, LineSplitter& out_lines, LineSplitter& err_lines, int timeout_ms) {
  pollfd fds[2];
  Pipe* pipes[2] = {&out, &err};
  LineSplitter* splitters[2] = {&out_lines, &err_lines};
  nfds_t n = 0;
  int which[2];
  for (int i = 0; i < 2; ++i)
    if (pipes[i]->read >= 0) {
      fds[n] = {pipes[i]->read, POLLIN, 0};
      which[n++] = i;
    }
  if (n == 0) {
    if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
    return false;
  }
  if (::poll(fds, n, timeout_ms) <= 0) return true;
  for (nfds_t k = 0; k < n; ++k) {
    if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[65536];
    ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
    if (got > 0) {
      splitters[which[k]]->feed(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      splitters[which[k]]->finish();
      ::close(pipes[which[k]]->read);
      pipes[which[k]]->read = -1;
    }
  }
  return true;
}

// Writes the reason of the child's failure to `report` and ends it.
[[noreturn]] void give_up(int report) {
  int e = errno;
  ssize_t ignored = ::write(report, &e, sizeof e);
  (void)ignored;
  ::_exit(127);
}

struct ChildSetup {
  char* const* argv;
  char* const* envp;
  pid_t parent;
  int out, err, report;
  const RunOptions& options;
  const sigset_t& mask;
};

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_program(const ChildSetup& c) {
  const RunOptions& o = c.options;
#ifdef __linux__
  if (o.die_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(c.report);
    // The parent may have died before the line above took effect: the
    // program then belongs to another parent already.
    if (::getppid() != c.parent) ::_exit(127);
  }
#endif
  auto onto = [&](int fd, int target) {
    if (fd < 0) return;
    if (fd == target ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(fd, target) < 0) give_up(c.report);
  };
  onto(c.out, STDOUT_FILENO);
  onto(c.err, STDERR_FILENO);
  if (o.inherited_fd >= 0 && ::fcntl(o.inherited_fd, F_SETFD, 0) != 0) give_up(c.report);
  if (!o.working_dir.empty() && ::chdir(o.working_dir.c_str()) != 0) give_up(c.report);
  // The program gets the default reaction to the guarded signals, unless they
  // were ignored (a launch started in the background keeps them ignored).
  for (int s : o.guarded_signals) {
    struct sigaction sa;
    if (::sigaction(s, nullptr, &sa) == 0 && ((sa.sa_flags & SA_SIGINFO) || sa.sa_handler != SIG_IGN)) {
      sa.sa_flags = 0;
      sa.sa_handler = SIG_DFL;
      ::sigaction(s, &sa, nullptr);
    }
  }
  ::sigprocmask(SIG_SETMASK, &c.mask, nullptr);
  ::execve(c.argv[0], c.argv, c.envp);
  give_up(c.report);
}

// Reaps the program and forgets it, the guarded signals blocked meanwhile.
int reap(pid_t pid, const RunOptions& o) {
  SignalsBlocked blocked(o.guarded_signals);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (o.running) *o.running = 0;
  return status;
}

}  // namespace

Result<ProgramEnd> run_and_wait(const CommandLine& cmd, const RunOptions& o) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> words = cmd.argv();
  if (words.empty()) return Error::system(ENOENT);
  auto argv = c_argv(words);
  // Made before the fork: the child may not allocate.
  std::vector<std::string> env_words;
  std::vector<char*> envp;
  if (!o.environment.empty()) {
    env_words = environment_with(o.environment);
    envp = c_argv(env_words);
  }
  const OutputSink& sink = o.output;
  Pipe report, out, err;
  if (!report.open() || (sink && ((o.capture_out && !out.open()) || !err.open())))
    return Error::system(errno);
  const pid_t parent = ::getpid();
  pid_t pid = 0;
  {
    // A handler of a guarded signal stops the program that is recorded: none
    // may be started that it would not know.
    SignalsBlocked blocked(o.guarded_signals);
    pid = ::fork();
    if (pid == 0)
      exec_program({argv.data(), envp.empty() ? environ : envp.data(), parent, out.write, err.write,
                    report.write, o, blocked.previous()});
    if (pid < 0) return Error::system(errno);
    if (o.running) *o.running = pid;
  }
  report.close_write();
  out.close_write();
  err.close_write();
  int start_error = 0;
  ssize_t got;
  while ((got = ::read(report.read, &start_error, sizeof start_error)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof start_error)) {
    reap(pid, o);
    return Error::system(start_error);
  }

  // The tick runs every 200 ms, as the Windows wait gives it; between two
  // ticks the child is polled every few milliseconds, so that its end is
  // seen at once rather than after the rest of a tick's sleep. Its end is
  // seen without reaping it (WNOWAIT): reaping and forgetting go together.
  LineSplitter out_lines(ProgramStream::out, sink), err_lines(ProgramStream::err, sink);
  const bool limited = o.time_limit.count() > 0;
  const bool polling = o.tick || sink || limited || o.stop;
  constexpr auto kTickPeriod = std::chrono::milliseconds(200);
  constexpr int kPollMs = 5;
  const auto deadline = Clock::now() + o.time_limit;
  auto next_tick = Clock::now();
  // When the program was asked to end on a stop, and when it is killed.
  bool asked_to_end = false;
  Clock::time_point kill_at;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (polling ? WNOHANG : 0)) != 0) {
      if (errno == EINTR) continue;
      const int reason = errno;
      if (o.running) *o.running = 0;
      return Error::system(reason);
    }
    if (info.si_pid == pid) break;
    // Not reaped yet (WNOWAIT): pid still names the program.
    if (o.stop && o.stop->load() != 0) {
      if (!asked_to_end) {
        ::kill(pid, SIGTERM);
        asked_to_end = true;
        kill_at = Clock::now() + std::chrono::seconds(5);
      } else if (Clock::now() >= kill_at) {
        ::kill(pid, SIGKILL);
      }
    }
    if (limited && Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      reap(pid, o);
      return detail::no_end_after(o.time_limit);
    }
    if (sink)
      pump(out, err, out_lines, err_lines, kPollMs);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    if (o.tick) {
      const auto now = Clock::now();
      if (now >= next_tick) {
        o.tick();
        next_tick = now + kTickPeriod;
      }
    }
  }
  // What is still in the pipes; a program of its own that kept them open
  // does not hold the caller.
  if (sink) {
    while (pump(out, err, out_lines, err_lines, 0) && (out.read >= 0 || err.read >= 0)) {
      pollfd probe[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
      if (::poll(probe, 2, 0) <= 0) break;
    }
    out_lines.finish();
    err_lines.finish();
  }
  const int status = reap(pid, o);
  if (WIFEXITED(status)) return ProgramEnd{WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return ProgramEnd{128 + WTERMSIG(status), WTERMSIG(status)};
  return ProgramEnd{255, 0};
}

Status start(const CommandLine& cmd, Window) {
  std::vector<std::string> words = cmd.argv();
  if (words.empty()) return Error::system(ENOENT);
  auto argv = c_argv(words);
  // posix_spawnp: the viewer may be a bare program name found on PATH.
  // The child is reaped by a detached thread so that it leaves no zombie.
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return Error::system(rc);
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::string executable_dir(std::string_view argv0) {
  // A bare name was found on PATH, so the executable itself tells.
  std::error_code ec;
  std::filesystem::path exe;
  if (argv0.find('/') != std::string_view::npos)
    exe = std::filesystem::absolute(std::filesystem::path(argv0), ec);
  else
    exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string dir = exe.parent_path().lexically_normal().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace pmsi
