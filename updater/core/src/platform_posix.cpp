// Here: the libraries go into the product folder and our rundll registers
// them; programs start through posix_spawn, never through a shell, and are
// waited for.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/paths.h"
#include "updater/platform.h"

extern char** environ;

namespace pmsi::updater {

std::string library_directory(std::string_view product_dir) { return std::string(product_dir); }

Command registration_command(std::string_view library_dir, std::string_view line, std::string_view tool_dir) {
  std::string dir(library_dir);
  std::string folder = dir == "/" ? dir : dir + "/";
  return {join(tool_dir, "rundll"), {folder + std::string(line) + ",DLLRegisterServer"}, folder};
}

namespace {

std::string duration_text(std::chrono::milliseconds limit) {
  return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                   : std::to_string(limit.count()) + " ms";
}

// What the program wrote on its standard error, on one line, without the
// program's own name in front ("rundll : ").
std::string message_of(std::string text, const std::string& program) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string prefix = std::filesystem::path(program).filename().string() + " : ";
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

Status SystemStarter::start(const Command& command) {
  using Clock = std::chrono::steady_clock;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Error{system_reason(errno)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!command.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  pid_t pid = 0;
  int err = posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (err != 0) {
    ::close(pipe_fds[0]);
    return Error{system_reason(err)};
  }

  // Its message up to the end of its standard error, then its end, both
  // within the limit: a library that hangs must not hold the update forever.
  const Clock::time_point deadline = Clock::now() + limit_;
  auto left_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  };
  std::string message;
  bool late = false;
  for (;;) {
    const long long left = left_ms();
    if (left <= 0) {
      late = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the time left is checked again
    char buf[1024];
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (message.size() < 4096) message.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (!late) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return Error{system_reason(errno)};
    if (left_ms() <= 0)
      late = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (late) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Error{"pas de fin après " + duration_text(limit_)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string why = message_of(message, command.program);
  if (why.empty())
    why = WIFEXITED(status) ? "code de sortie " + std::to_string(WEXITSTATUS(status))
                            : "arrêt par le signal " + std::to_string(WTERMSIG(status));
  return Error{why};
}

int replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Absolute: the programs started from here run in another working folder.
std::string own_program_dir(std::string_view argv0) {
  if (argv0.find('/') != std::string_view::npos) {
    std::error_code ec;
    auto dir = std::filesystem::absolute(program_dir(argv0), ec);
    return ec ? program_dir(argv0) : dir.lexically_normal().string();
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string() + "/";
}

}  // namespace pmsi::updater
#endif
