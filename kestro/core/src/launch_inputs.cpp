#include "launch_inputs.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace kestro::detail {

namespace {

// The result files named after the base name, by the program that writes
// them: the grouper in every mode, the chaining run besides.
const char* const kGrouperSuffixes[] = {".log", ".fmt.err", ".rha", ".sha", ".dif", ".ctrls", ".suite.err"};
const char* const kChainingSuffixes[] = {".ano", ".chainage.log", ".chainage.err"};

// Limits of the file systems the system runs on: a name of 255 bytes, and a
// whole path of MAX_PATH (Windows) or PATH_MAX (Linux) less its final NUL.
constexpr std::size_t kMaxName = 255;
#ifdef _WIN32
constexpr std::size_t kMaxPath = 259;
#else
constexpr std::size_t kMaxPath = 4095;
#endif

}  // namespace

bool unsafe_name(const std::string& name) {
  if (name.empty()) return false;
  if (name.front() == ' ' || name.back() == ' ') return true;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::vector<std::string> launch_outputs(const std::string& base, const std::string& w, const std::string& n,
                                        int mode) {
  std::vector<std::string> out = {pmsi::join(base, "fich1.ssp")};
  // The sort of the RHS file, the grouper's transcoded input, the temporaries
  // that the clean-up deletes in every mode.
  for (const char* name :
       {"$$$in.srt", "$$$in.srt.recod", "srhab.$$$", "hospmsi.$$$", "fich1.ssp", "ANOHOSP1B.SRT",
        "ANOHOSP1.SRT", "fich2.ssp", "HOSPMSI1.SRT", "ANO-PMSI.$$$", "SRHAB.$$$.SRT", "ANO-PMSI.$$$.SRT"})
    out.push_back(pmsi::join(w, name));
  // A launch removes the chaining files of an earlier run of its base name
  // whatever its mode.
  for (const char* s : kGrouperSuffixes) out.push_back(pmsi::join(w, n + s));
  for (const char* s : kChainingSuffixes) out.push_back(pmsi::join(w, n + s));
  if (mode != 0) {
    for (const char* name : {"etape1.log", "etape1.err", "ano-pmsi.$$$.srt1"})
      out.push_back(pmsi::join(w, name));
  }
  return out;
}

bool outputs_fit(const std::string& w, const std::string& n, int mode) {
  auto fits = [&](const char* suffix) {
    std::string name = n + suffix;
    return name.size() <= kMaxName && pmsi::join(w, name).size() <= kMaxPath;
  };
  for (const char* s : kGrouperSuffixes)
    if (!fits(s)) return false;
  if (mode != 0)
    for (const char* s : kChainingSuffixes)
      if (!fits(s)) return false;
  return true;
}

#ifdef _WIN32
std::optional<FileStamp> file_stamp(const std::string& path) {
  HANDLE h = ::CreateFileA(pmsi::resolve(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  BOOL ok = ::GetFileInformationByHandle(h, &info) &&
            ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  auto wide = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  FileStamp s;
  s.device = info.dwVolumeSerialNumber;
  s.file = wide(info.nFileIndexHigh, info.nFileIndexLow);
  s.size = wide(info.nFileSizeHigh, info.nFileSizeLow);
  s.modified = static_cast<std::int64_t>(
      wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  s.changed = basic.ChangeTime.QuadPart;
  return s;
}
#else
std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat st;
  if (::stat(pmsi::resolve(path).c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.file = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}
#endif

std::optional<PeriodCounts> period_counts(const std::string& log_path) {
  auto f = pmsi::open_file(log_path, "rb");
  if (!f) return std::nullopt;
  // The report closes the log and holds a few short lines besides three
  // paths: its last 64 KiB hold it whole, however many lines the run wrote.
  constexpr long kTail = 65536;
  std::FILE* fp = f->get();
  if (std::fseek(fp, 0, SEEK_END) != 0) return std::nullopt;
  long size = std::ftell(fp);
  if (size < 0 || std::fseek(fp, size > kTail ? size - kTail : 0, SEEK_SET) != 0) return std::nullopt;
  std::string tail(static_cast<std::size_t>(size > kTail ? kTail : size), '\0');
  tail.resize(std::fread(tail.data(), 1, tail.size(), fp));

  const std::string banner = "\r\n" + std::string(48, '=') + "\r\n";
  std::size_t at = tail.rfind(banner);
  if (at == std::string::npos) return std::nullopt;
  PeriodCounts c;
  bool read_seen = false;
  for (std::size_t pos = at + banner.size(); pos < tail.size();) {
    std::size_t end = tail.find("\r\n", pos);
    if (end == std::string::npos) end = tail.size();
    std::string line = tail.substr(pos, end - pos);
    pos = end + 2;
    // "%6ld Enregistrements lus dans le fichier : %s ", "%6ld Enregistrements
    // hors période " (Windows-1252), then the RHA line ends the counts.
    std::size_t digits = line.find_first_not_of(' ');
    if (digits == std::string::npos || line[digits] < '0' || line[digits] > '9') continue;
    std::size_t blank = line.find(' ', digits);
    if (blank == std::string::npos) continue;
    long value = 0;
    std::from_chars(line.data() + digits, line.data() + blank, value);
    std::string rest = line.substr(blank);
    if (rest.rfind(" Enregistrements lus dans le fichier : ", 0) == 0) {
      c.read = value;
      read_seen = true;
    } else if (rest == " Enregistrements hors p\xE9riode ") {
      c.out_of_period = value;
    } else if (rest.rfind("  RHA  ", 0) == 0) {
      break;
    }
  }
  if (!read_seen) return std::nullopt;
  return c;
}

}  // namespace kestro::detail
