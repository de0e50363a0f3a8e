// POSIX side of the front end's platform services.
#ifndef _WIN32
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/paths.h"
#include "frontend/platform.h"

extern char** environ;

namespace kestro {
namespace {

std::vector<char*> c_argv(std::vector<std::string>& words) {
  std::vector<char*> v;
  for (auto& w : words) v.push_back(w.data());
  v.push_back(nullptr);
  return v;
}

class PosixProcesses final : public Processes {
 public:
  pmsi::Result<int> run_and_wait(const CommandLine& cmd,
                                 const std::function<void()>& tick) override {
    std::vector<std::string> words = cmd.argv();
    if (words.empty()) return pmsi::Error{"empty command"};
    auto argv = c_argv(words);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return pmsi::Error{std::strerror(rc)};
    int status = 0;
    // The tick runs every 200 ms, as the Windows wait gives it; between two
    // ticks the child is polled every few milliseconds, so that its end is
    // seen at once rather than after the rest of a tick's sleep.
    constexpr auto kTickPeriod = std::chrono::milliseconds(200);
    constexpr auto kPollPeriod = std::chrono::milliseconds(5);
    auto next_tick = std::chrono::steady_clock::now();
    for (;;) {
      pid_t r = ::waitpid(pid, &status, tick ? WNOHANG : 0);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) return pmsi::Error{std::strerror(errno)};
      if (r == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_tick) {
          tick();
          next_tick = now + kTickPeriod;
        }
        std::this_thread::sleep_for(kPollPeriod);
      }
    }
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
