// POSIX side of the front end's platform services.
#ifndef _WIN32
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <spawn.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/paths.h"
#include "frontend/platform.h"
#include "posix_children.h"

extern char** environ;

namespace kestro {

namespace detail {
std::atomic<pid_t> running_program{0};
std::atomic<int> held_lock_fd{-1};
}  // namespace detail

namespace {

std::vector<char*> c_argv(std::vector<std::string>& words) {
  std::vector<char*> v;
  for (auto& w : words) v.push_back(w.data());
  v.push_back(nullptr);
  return v;
}

std::mutex output_mutex;
ProgramOutput output_sink;

ProgramOutput program_output() {
  std::lock_guard<std::mutex> hold(output_mutex);
  return output_sink;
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

// The lines of one output stream of a program, cut as they come through its
// pipe. CRs are dropped: the programs end their lines with CR LF, as on
// Windows.
class LineSplitter {
 public:
  LineSplitter(ProgramStream stream, const ProgramOutput& sink) : stream_(stream), sink_(sink) {}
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
  const ProgramOutput& sink_;
  std::string line_;
};

// Reads what the program wrote on its two pipes, waiting at most timeout_ms
// for something to come. False once both are at their end.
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

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_program(char* const* argv, pid_t parent, int out, int err, int report, int lock,
                               const sigset_t& mask) {
#ifdef __linux__
  // The program ends with the front end, however the front end ends.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(report);
  // The front end may have died before the line above took effect: the
  // program then belongs to another parent already.
  if (::getppid() != parent) ::_exit(127);
#else
  (void)parent;
#endif
  auto onto = [&](int fd, int target) {
    if (fd < 0) return;
    if (fd == target ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(fd, target) < 0) give_up(report);
  };
  onto(out, STDOUT_FILENO);
  onto(err, STDERR_FILENO);
  // The lock of the working folder lives as long as its last program.
  if (lock >= 0 && ::fcntl(lock, F_SETFD, 0) != 0) give_up(report);
  // The program gets the default reaction to the interruptions, unless they
  // were ignored (a launch started in the background keeps them ignored).
  for (int s : detail::kInterruptions) {
    struct sigaction sa;
    if (::sigaction(s, nullptr, &sa) == 0 && ((sa.sa_flags & SA_SIGINFO) || sa.sa_handler != SIG_IGN)) {
      sa.sa_flags = 0;
      sa.sa_handler = SIG_DFL;
      ::sigaction(s, &sa, nullptr);
    }
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::execve(argv[0], argv, environ);
  give_up(report);
}

// Reaps the program and forgets it, the interruptions blocked meanwhile.
int reap(pid_t pid) {
  detail::InterruptionsBlocked blocked;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  detail::running_program = 0;
  return status;
}

class PosixProcesses final : public Processes {
 public:
  pmsi::Result<int> run_and_wait(const CommandLine& cmd,
                                 const std::function<void()>& tick) override {
    std::vector<std::string> words = cmd.argv();
    if (words.empty()) return pmsi::Error{"empty command"};
    auto argv = c_argv(words);
    const ProgramOutput sink = program_output();
    Pipe report, out, err;
    if (!report.open() || (sink && (!out.open() || !err.open()))) return pmsi::Error{std::strerror(errno)};
    const pid_t parent = ::getpid();
    pid_t pid = 0;
    {
      // The handler of an interruption stops the program that is recorded:
      // none may be started that it would not know.
      detail::InterruptionsBlocked blocked;
      pid = ::fork();
      if (pid == 0)
        exec_program(argv.data(), parent, out.write, err.write, report.write, detail::held_lock_fd,
                     blocked.previous());
      if (pid < 0) return pmsi::Error{std::strerror(errno)};
      detail::running_program = pid;
    }
    report.close_write();
    out.close_write();
    err.close_write();
    int start_error = 0;
    ssize_t got;
    while ((got = ::read(report.read, &start_error, sizeof start_error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof start_error)) {
      reap(pid);
      return pmsi::Error{std::strerror(start_error)};
    }

    // The tick runs every 200 ms, as the Windows wait gives it; between two
    // ticks the child is polled every few milliseconds, so that its end is
    // seen at once rather than after the rest of a tick's sleep. Its end is
    // seen without reaping it (WNOWAIT): reaping and forgetting go together.
    LineSplitter out_lines(ProgramStream::out, sink), err_lines(ProgramStream::err, sink);
    const bool polling = tick || sink;
    constexpr auto kTickPeriod = std::chrono::milliseconds(200);
    constexpr int kPollMs = 5;
    auto next_tick = std::chrono::steady_clock::now();
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (polling ? WNOHANG : 0)) != 0) {
        if (errno == EINTR) continue;
        std::string reason = std::strerror(errno);
        detail::running_program = 0;
        return pmsi::Error{reason};
      }
      if (info.si_pid == pid) break;
      if (sink)
        pump(out, err, out_lines, err_lines, kPollMs);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      if (tick) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_tick) {
          tick();
          next_tick = now + kTickPeriod;
        }
      }
    }
    // What is still in the pipes; a program of its own that kept them open
    // does not hold the launch.
    if (sink) {
      while (pump(out, err, out_lines, err_lines, 0) && (out.read >= 0 || err.read >= 0)) {
        pollfd probe[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (::poll(probe, 2, 0) <= 0) break;
      }
      out_lines.finish();
      err_lines.finish();
    }
    const int status = reap(pid);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
  }

  pmsi::Status start(const CommandLine& cmd) override {
    std::vector<std::string> words = cmd.argv();
    if (words.empty()) return pmsi::Error{"empty command"};
    auto argv = c_argv(words);
    // posix_spawnp: the viewer may be a bare program name found on PATH.
    // The child is reaped by a detached thread so that it leaves no zombie.
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return pmsi::Error{std::strerror(rc)};
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
};

}  // namespace

Processes& system_processes() {
  static PosixProcesses p;
  return p;
}

void set_program_output(ProgramOutput sink) {
  std::lock_guard<std::mutex> hold(output_mutex);
  output_sink = std::move(sink);
}

Listing list_file(std::string_view path) {
  if (path.empty()) return Listing::absent;
  std::string p = pmsi::resolve(path);
  struct stat st;
  if (::stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? Listing::found : Listing::absent;
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return Listing::absent;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return Listing::bad_name;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return Listing::not_ready;
    default:
      return Listing::other_failure;
  }
}

std::optional<std::string> read_registry_default(std::string_view) { return std::nullopt; }

std::string default_viewer() {
  const char* v = std::getenv("KESTRO_VIEWER");
  if (v && *v) {
    struct stat st;
    if (::stat(v, &st) == 0 && S_ISREG(st.st_mode)) return v;
  }
  return "xdg-open";
}

std::string thousands_separator() {
  // The user's LC_NUMERIC, read without changing the program's own locale.
  const char* name = std::getenv("LC_ALL");
  if (!name || !*name) name = std::getenv("LC_NUMERIC");
  if (!name || !*name) name = std::getenv("LANG");
  if (!name || !*name) return "";
  locale_t loc = ::newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return "";
  std::string sep = ::nl_langinfo_l(THOUSEP, loc);
  std::string codeset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  if (!sep.empty() && codeset != "UTF-8") {
    // A one-byte separator of an 8-bit locale: a blank of some kind.
    if (static_cast<unsigned char>(sep[0]) >= 0x80) sep = "\xC2\xA0";
  }
  return sep;
}

std::string running_program_dir(const char* argv0) {
  // As the console programs do: the directory of the name it was started by
  // (a link in a program directory counts as being there); a bare name was
  // found on PATH, so the executable itself tells.
  std::error_code ec;
  std::filesystem::path exe;
  if (argv0 && std::strchr(argv0, '/'))
    exe = std::filesystem::absolute(argv0, ec);
  else
    exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string dir = exe.parent_path().lexically_normal().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string last_error_text() { return std::strerror(errno); }

}  // namespace kestro
#endif
