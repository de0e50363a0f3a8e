/*
 * Test helpers for the updater. They build zip archives either through libzip or byte by byte with
 * data descriptors, find central and local records so tests can patch fields with the
 * little-endian readers and writers, and snapshot a folder tree into a map for comparison. They
 * also run a child program with stdin from /dev/null, its output captured to files in a temporary
 * folder, and an optional working folder and file size limit. ScriptedPerson and RecordingStarter
 * record every request they receive before answering it.
 */
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;
extern char** environ;

namespace pmsi::updater::test {

// Every byte that is not an ASCII letter or digit becomes an underscore, so "a b/c" gives "a_b_c";
// the cast avoids passing a negative char to isalnum.
std::string case_name(const std::string& what) {
  std::string n = what;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

// Flips bit 0x20 of the first byte of the first match, so 'a' becomes 'A' and the length is kept;
// when data is absent the file is left untouched and false is returned.
bool damage(const std::string& zip, const std::string& data) {
  std::string bytes = read_bytes(zip);
  const auto at = bytes.find(data);
  if (at == std::string::npos) return false;
  bytes[at] ^= 0x20;
  write_bytes(zip, bytes);
  return true;
}

bool exists(const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling link count as present, and the error_code overload turns a
  // missing path into false instead of an exception.
  return fs::exists(fs::symlink_status(path, ec));
}

unsigned permissions(const std::string& path) {
  // Follows symlinks and keeps only the permission bits, e.g. 0755.
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all);
}

void make_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open " + path);
  for (const ZipEntry& e : entries) {
    zip_int64_t idx;
    if (e.kind == ZipEntry::folder) {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // With freep 0 libzip does not own the buffer and reads it only at zip_close, so entries
      // must stay alive until then.
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      // A source that failed to be added is not consumed, so it is freed here.
      if (idx < 0) zip_source_free(src);
    }
    if (idx < 0) throw std::runtime_error("zip add " + e.name + ": " + zip_strerror(za));
    auto index = static_cast<zip_uint64_t>(idx);
    unsigned type = e.kind == ZipEntry::symlink  ? 0120000u
                    : e.kind == ZipEntry::device ? 0020000u
                    : e.kind == ZipEntry::folder ? 0040000u
                                                 : 0100000u;
    // Links and devices always get Unix attributes, defaulting to 0777; other kinds only when
    // unix_mode is set. A folder with 0755 stores 0040755 in the high 16 bits.
    if (e.kind == ZipEntry::symlink || e.kind == ZipEntry::device || e.unix_mode >= 0) {
      unsigned mode = type | static_cast<unsigned>(e.unix_mode >= 0 ? e.unix_mode : 0777);
      zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, mode << 16);
    } else {
      zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_DOS, 0);
    }
    if (e.stored) zip_set_file_compression(za, index, ZIP_CM_STORE, 0);
    // A fixed mtime keeps the archive bytes independent of the clock.
    zip_file_set_mtime(za, index, 1767268800, 0);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close " + path + ": " + zip_strerror(za));
}

unsigned get_le(const std::string& bytes, std::size_t at, int width) {
  unsigned v = 0;
  // Reads from the last byte down, so bytes 50 4B give 0x4B50; at() throws past the end.
  for (int i = width; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

void put_le(std::string& bytes, std::size_t at, int width, unsigned value) {
  // Writes the low byte first; bits beyond width are dropped.
  for (int i = 0; i < width; ++i, value >>= 8) bytes.at(at + i) = static_cast<char>(value & 0xFF);
}

namespace {

std::uint32_t crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    // The mask 0u - (crc & 1) is all ones only when the low bit is set, applying the reflected
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string le_bytes(std::uint64_t v, int width) {
  std::string out(width, '\0');
  for (int i = 0; i < width; ++i, v >>= 8) out[i] = static_cast<char>(v & 0xFF);
  return out;
}

}  // namespace

// Every entry is stored uncompressed with flag bit 3, so crc and sizes follow the data; style
// decides whether the local header repeats them or holds zeros, whether the descriptor has its
// signature, and whether its sizes take 8 bytes. The central directory always carries real 4-byte
// values.
std::string zip_with_descriptors(const std::vector<std::pair<std::string, std::string>>& files,
                                 DescriptorStyle style) {
  std::string out, central;
  for (const auto& [name, data] : files) {
    const std::uint32_t crc = crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    // Taken before the local header is written; the central record stores it as the entry's
    // offset.
    const std::size_t offset = out.size();
    out += le_bytes(0x04034b50, 4) + le_bytes(20, 2) + le_bytes(1u << 3, 2) + le_bytes(0, 2) +
           le_bytes(0x5C216000, 4);  // 12:00, 2026-01-01 (DOS time then date)
    out +=
        style.local_values ? le_bytes(crc, 4) + le_bytes(size, 4) + le_bytes(size, 4) : std::string(12, '\0');
    out += le_bytes(name.size(), 2) + le_bytes(0, 2) + name + data;
    if (style.signature) out += le_bytes(0x08074b50, 4);
    out += le_bytes(crc, 4) + le_bytes(size, style.wide ? 8 : 4) + le_bytes(size, style.wide ? 8 : 4);
    central += le_bytes(0x02014b50, 4) + le_bytes(20, 2) + le_bytes(20, 2) + le_bytes(1u << 3, 2) +
               le_bytes(0, 2) + le_bytes(0x5C216000, 4) + le_bytes(crc, 4) + le_bytes(size, 4) +
               le_bytes(size, 4) + le_bytes(name.size(), 2) + le_bytes(0, 2) + le_bytes(0, 2) +
               le_bytes(0, 2) + le_bytes(0, 2) + le_bytes(0, 4) + le_bytes(offset, 4) + name;
  }
  const std::size_t cd_offset = out.size();
  out += central;
  // End record with disk numbers zero, entry counts, central size and offset, and no comment.
  out += le_bytes(0x06054b50, 4) + le_bytes(0, 2) + le_bytes(0, 2) + le_bytes(files.size(), 2) +
         le_bytes(files.size(), 2) + le_bytes(central.size(), 4) + le_bytes(cd_offset, 4) + le_bytes(0, 2);
  return out;
}

std::size_t central_record(const std::string& zip, const std::string& name) {
  for (std::size_t at = zip.find("PK\1\2"); at != std::string::npos; at = zip.find("PK\1\2", at + 1)) {
    const unsigned name_len = get_le(zip, at + 28, 2);
    // The length check rejects names that merely start with the wanted name; no match throws.
    if (zip.compare(at + 46, name_len, name) == 0 && name_len == name.size()) return at;
  }
  throw std::runtime_error("no central record for " + name);
}

std::size_t local_header(const std::string& zip, const std::string& name) {
  // Offset 42 of a central record holds the local header's offset.
  return get_le(zip, central_record(zip, name) + 42, 4);
}

std::map<std::string, std::string> snapshot(const std::string& dir, bool with_modes) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), dir).string();
    std::string& value = out[rel];
    if (it->is_symlink())
      value = "<link>" + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      value = "<dir>";
    else
      value = read_bytes(it->path().string());
    // Links are skipped because permissions follows them; others get a prefix such as "0644 ".
    if (with_modes && !it->is_symlink()) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o ", permissions(it->path().string()));
      value = mode + value;
    }
  }
  return out;
}

Run run(const std::vector<std::string>& argv, const std::string& cwd,
        const std::vector<std::string>& extra_env, std::optional<long> file_size_limit) {
  TempDir io;
  const std::string out = io.file("out"), err = io.file("err");
  std::vector<std::string> env_strings(extra_env);
  // Extra entries come before the inherited ones.
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp, args;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Both vectors are built before fork so the child only uses ready pointers; exec needs non-const
  // char*.
  std::vector<std::string> argv_copy(argv);
  for (std::string& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);
  Run r;
  pid_t pid;
  if (file_size_limit) {
    // posix_spawn sets no resource limit: fork, and between fork and exec
    // only async-signal-safe calls.
    rlimit rl{};
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(*file_size_limit);
    pid = ::fork();
    // A failed fork or spawn returns a Run with no child waited on.
    if (pid < 0) return r;
    if (pid == 0) {
      int in = ::open("/dev/null", O_RDONLY);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Setup failures exit 126 and a failed exec 127, telling them apart from the program's own
      // codes.
      if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
  }
  int status = 0;
  // Retries only when interrupted by a signal.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal leaves code at its default.
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.out = read_bytes(out);
  r.err = read_bytes(err);
  return r;
}

Answer ScriptedPerson::ask(const Message& box) {
  log.push_back("box:" + box.text);
  // The box text is logged first, then the next scripted answer is chosen for its first button.
  return next_answer(first_button(box.buttons));
}

Status RecordingStarter::start(const Command& command) {
  // The command is recorded before any failure, so failed starts are still seen; throws wins over
  // fail.
  started.push_back(command);
  if (throws) throw std::runtime_error("panne simulée");
  if (fail) return Error{"fichier introuvable"};
  return {};
}

}  // namespace pmsi::updater::test
