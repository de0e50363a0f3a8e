// Programs started by CreateProcess with the command line as the system
// builds it.
#include "common/process.h"

#include <windows.h>

#include <chrono>
#include <cstring>

#include "../process_limit.h"

namespace pmsi {
namespace {

// The job of the programs that must end with this process: the system ends
// them when it ends, however it ends (the job's handle closes with it).
// Nothing when the system refuses a job: the programs then run on alone.
HANDLE programs_job() {
  static HANDLE job = [] {
    HANDLE j = ::CreateJobObjectA(nullptr, nullptr);
    if (!j) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// This process's environment block with the given variables set over it
// (names compare without regard to case, as Windows has them); empty when
// none is given, the program then inheriting this process's own.
std::string environment_block(const std::vector<std::pair<std::string, std::string>>& set) {
  std::string block;
  if (set.empty()) return block;
  if (char* env = ::GetEnvironmentStringsA()) {
    for (const char* e = env; *e; e += std::strlen(e) + 1) {
      const std::string_view entry(e);
      // Entries such as "=C:=C:\dir" begin with their '='.
      const std::string_view name = entry.substr(0, entry.find('=', 1));
      bool replaced = false;
      for (const auto& [n, v] : set) replaced = replaced || same_name(n, name);
      if (!replaced) block.append(entry).push_back('\0');
    }
    ::FreeEnvironmentStringsA(env);
  }
  for (const auto& [n, v] : set) block.append(n + "=" + v).push_back('\0');
  block.push_back('\0');
  return block;
}

// Starts the command line in a window shown as `show`, in `job` when one is
// given (from its first instruction on); the caller owns the process handle.
// env: an environment block, empty for this process's own.
Result<HANDLE> create_process(const CommandLine& cmd, WORD show, DWORD flags, HANDLE job,
                              const std::string& working_dir, std::string env = {}) {
  std::string line = cmd.windows_text();
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  PROCESS_INFORMATION pi{};
  if (job) flags |= CREATE_SUSPENDED;
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags,
                        env.empty() ? nullptr : env.data(),
                        working_dir.empty() ? nullptr : working_dir.c_str(), &si, &pi))
    return Error::system(static_cast<int>(::GetLastError()));
  if (job) {
    (void)::AssignProcessToJobObject(job, pi.hProcess);
    ::ResumeThread(pi.hThread);
  }
  ::CloseHandle(pi.hThread);
  return pi.hProcess;
}

}  // namespace

Result<ProgramEnd> run_and_wait(const CommandLine& cmd, const RunOptions& o) {
  using Clock = std::chrono::steady_clock;
  auto process = create_process(cmd, SW_HIDE, CREATE_NO_WINDOW, o.die_with_parent ? programs_job() : nullptr,
                                o.working_dir, environment_block(o.environment));
  if (!process) return process.failure();
  HANDLE h = *process;
  const bool limited = o.time_limit.count() > 0;
  const auto deadline = Clock::now() + o.time_limit;
  const DWORD period = o.tick || limited ? 200 : INFINITE;
  while (::WaitForSingleObject(h, period) == WAIT_TIMEOUT) {
    if (limited && Clock::now() >= deadline) {
      ::TerminateProcess(h, 255);
      ::WaitForSingleObject(h, INFINITE);
      ::CloseHandle(h);
      return detail::no_end_after(o.time_limit);
    }
    if (o.tick) o.tick();
  }
  DWORD code = 0;
  ::GetExitCodeProcess(h, &code);
  ::CloseHandle(h);
  return ProgramEnd{static_cast<int>(code & 0xFF), 0};
}

Status start(const CommandLine& cmd, Window window) {
  auto process = window == Window::normal ? create_process(cmd, SW_SHOWNORMAL, 0, nullptr, {})
                                          : create_process(cmd, SW_HIDE, CREATE_NO_WINDOW, nullptr, {});
  if (!process) return process.failure();
  ::CloseHandle(*process);
  return {};
}

std::string executable_dir(std::string_view) {
  char buf[MAX_PATH];
  DWORD n = ::GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string p(buf, n);
  auto cut = p.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : p.substr(0, cut);
}

}  // namespace pmsi
