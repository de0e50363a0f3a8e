// Windows side of the front end's platform services.
#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "frontend/platform.h"

namespace kestro {
namespace {

std::string error_text(DWORD code) {
  char buf[512] = {0};
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) buf[--n] = 0;
  return n ? std::string(buf, n) : "code " + std::to_string(code);
}

// The job of the programs that the front end waits for: the system ends
// them when the front end ends, however it ends (its handle closes with it).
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

// Starts the command line as the system builds it, in a window shown as
// `show`, in `job` when one is given (from its first instruction on); the
// caller owns the process handle.
pmsi::Result<HANDLE> create_process(const CommandLine& cmd, WORD show, DWORD flags, HANDLE job = nullptr) {
  std::string line = cmd.windows_text();
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  PROCESS_INFORMATION pi{};
  if (job) flags |= CREATE_SUSPENDED;
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si,
                        &pi))
    return pmsi::Error{error_text(::GetLastError())};
  if (job) {
    (void)::AssignProcessToJobObject(job, pi.hProcess);
    ::ResumeThread(pi.hThread);
  }
  ::CloseHandle(pi.hThread);
  return pi.hProcess;
}

class WinProcesses final : public Processes {
 public:
  pmsi::Result<int> run_and_wait(const CommandLine& cmd,
                                 const std::function<void()>& tick) override {
    auto process = create_process(cmd, SW_HIDE, CREATE_NO_WINDOW, programs_job());
    if (!process) return pmsi::Error{process.error()};
    HANDLE h = *process;
    while (::WaitForSingleObject(h, tick ? 200 : INFINITE) == WAIT_TIMEOUT) tick();
    DWORD code = 0;
    ::GetExitCodeProcess(h, &code);
    ::CloseHandle(h);
    return static_cast<int>(code & 0xFF);
  }

  pmsi::Status start(const CommandLine& cmd) override {
    auto process = create_process(cmd, SW_SHOWNORMAL, 0);
    if (!process) return pmsi::Error{process.error()};
    ::CloseHandle(*process);
    return {};
  }
};

}  // namespace

Processes& system_processes() {
  static WinProcesses p;
  return p;
}

// The programs write to the console they share with kestro-cli, in its code
// page: nothing to pipe there.
void set_program_output(ProgramOutput) {}

pmsi::Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& path) {
  // Opened without sharing: a second open, from any process, fails while this
  // one lasts, and the system removes the file when the handle closes,
  // however the front end ends. The programs do not inherit the handle.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED) return std::unique_ptr<FolderLock>();
    return pmsi::Error{error_text(e)};
  }
  return std::unique_ptr<FolderLock>(new FolderLock(path, reinterpret_cast<std::intptr_t>(h)));
}

FolderLock::~FolderLock() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// Ctrl-C and the console's closing end kestro-cli as they always did; its
// programs end with it through their job.
InterruptHandling::InterruptHandling(const char*, bool (*)(const char*)) {}
InterruptHandling::~InterruptHandling() = default;

Listing list_file(std::string_view path) {
  if (path.empty()) return Listing::absent;
  std::string p(path);
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA(p.c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    bool file = !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::FindClose(h);
    return file ? Listing::found : Listing::absent;
  }
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return Listing::absent;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return Listing::bad_name;
    case ERROR_NOT_READY:
      return Listing::not_ready;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return Listing::no_device;
    default:
      return Listing::other_failure;
  }
}

std::optional<std::string> read_registry_default(std::string_view key) {
  HKEY k;
  std::string path(key);
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return std::nullopt;
  char buf[1024];
  DWORD size = sizeof buf, type = 0;
  LONG rc = ::RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  ::RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  if (size > 0 && buf[size - 1] == 0) --size;
  if (type != REG_SZ) return std::string();
  return std::string(buf, size);
}

std::string default_viewer() { return "notepad"; }

std::string thousands_separator() {
  char buf[8] = {0};
  int n = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, sizeof buf);
  if (n <= 1) return "";
  // The ANSI code page is Windows-1252 for the users of this system.
  unsigned char c = static_cast<unsigned char>(buf[0]);
  if (c < 0x80) return std::string(buf, n - 1);
  return "\xC2\xA0";
}

std::string running_program_dir(const char*) {
  char buf[MAX_PATH];
  DWORD n = ::GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string p(buf, n);
  auto cut = p.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : p.substr(0, cut);
}

std::string last_error_text() { return error_text(::GetLastError()); }

}  // namespace kestro
#endif
