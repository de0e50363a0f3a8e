/*
 * Keeps the journal through which an interrupted replacement of files can be taken back. The
 * journal, a text file in the staging folder, holds a magic line, a state word, one line per step
 * and an end line. Each step line holds D (folder) or F (file), an item number and an escaped
 * relative path. write_journal replaces it through a temporary name, and decode_journal rejects
 * any text not of that shape. apply_step puts one step in place and roll_back undoes the steps in
 * reverse order. Staging folders are named ".maj" followed by digits, and on POSIX they are held
 * by an exclusive flock.
 */
#include "journal.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "common/files.h"
#include "common/paths.h"
#include "common/reasons.h"

namespace fs = std::filesystem;

namespace pmsi::updater::detail {
namespace {

constexpr char kMagic[] = "pmsi-setup journal 1";
constexpr char kJournalName[] = "journal";
constexpr char kJournalTemp[] = "journal.tmp";
constexpr char kEnd[] = "end";

// The done state and any value outside the enumeration both fall through to "done".
const char* state_word(JournalState s) {
  switch (s) {
    case JournalState::staging:
      return "staging";
    case JournalState::commit:
      return "commit";
    case JournalState::done:
      break;
  }
  return "done";
}

// A path on one line: "\" and line ends escaped.
std::string escape(const std::string& path) {
  // A line end becomes the two characters "\n" while a real backslash is doubled, so unescape can
  // tell a line end from a backslash followed by n.
  std::string out;
  for (char c : path) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// A backslash at the end of the line or before anything but "\" or "n" gives nullopt, which
// decode_journal treats as damage.
std::optional<std::string> unescape(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    if (line[i] == '\\')
      out += '\\';
    else if (line[i] == 'n')
      out += '\n';
    else
      return std::nullopt;
  }
  return out;
}

// symlink_status makes a dangling link count as present; an error counts as absent.
bool present(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A staged file is named by its item number inside the staging folder: item 7 is staging/7, and
// the file it replaces waits aside as staging/7a.
std::string staged_name(const std::string& staging, const JournalStep& step) {
  return join(staging, std::to_string(step.item));
}
std::string aside_name(const std::string& staging, const JournalStep& step) {
  return staged_name(staging, step) + "a";
}

// The path relative to root, on this platform.
std::string target(const std::string& root, const std::string& rel) {
  // rel always uses '/'; each component is joined with the platform's join, so "a/b" under R
  // becomes join(join(R, "a"), "b").
  std::string path = root;
  std::size_t i = 0;
  for (std::size_t j; (j = rel.find('/', i)) != std::string::npos; i = j + 1)
    path = join(path, rel.substr(i, j - i));
  return join(path, rel.substr(i));
}

// An empty string means success; after_rename runs only after a rename that succeeded.
std::string renamed(const std::string& from, const std::string& to, const AfterRename& after_rename) {
  if (auto st = replace_file(from, to); !st) return st.error();
  if (after_rename) after_rename();
  return {};
}

#ifndef _WIN32
// fsync of a folder, for the names it holds; "not supported" is no failure.
std::string sync_folder(const std::string& path) {
  // O_NOFOLLOW makes a link standing in place of the folder fail.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno_reason(errno);
  // EINVAL means the descriptor cannot be synced and counts as success; errno is saved before
  // close can change it.
  int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err ? errno_reason(err) : std::string();
}
#endif

}  // namespace

// A commit with folder step 0 "a" and file step 1 "a/x.dll" gives the lines: the magic line,
// "commit", "D 0 a", "F 1 a/x.dll", "end".
std::string encode_journal(const Journal& journal) {
  std::string text = std::string(kMagic) + "\n" + state_word(journal.state) + "\n";
  for (const JournalStep& step : journal.steps) {
    if (step.kind == JournalStep::folder)
      text += "D " + std::to_string(step.item) + " " + escape(step.path) + "\n";
    else
      text += "F " + std::to_string(step.item) + " " + escape(step.path) + "\n";
  }
  return text + kEnd + "\n";
}

std::optional<Journal> decode_journal(const std::string& text, bool* damaged) {
  if (damaged) *damaged = false;
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    // A text that does not end with a line end leaves rest non-empty and is refused below.
    if (end == std::string_view::npos) break;  // a last line without its end: cut short
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (lines.empty() || lines[0] != kMagic) {
    // damaged is set only when the text begins with the magic line, that is, when it was meant to
    // be a journal.
    if (damaged) *damaged = text.rfind(kMagic, 0) == 0;
    return std::nullopt;
  }
  auto bad = [damaged]() -> std::optional<Journal> {
    if (damaged) *damaged = true;
    return std::nullopt;
  };
  // At least the magic, state and end lines are needed, with "end" last and nothing after its line
  // end.
  if (!rest.empty() || lines.size() < 3 || lines.back() != kEnd) return bad();
  Journal journal;
  if (lines[1] == "staging")
    journal.state = JournalState::staging;
  else if (lines[1] == "commit")
    journal.state = JournalState::commit;
  else if (lines[1] == "done")
    journal.state = JournalState::done;
  else
    return bad();
  for (std::size_t n = 2; n + 1 < lines.size(); ++n) {
    std::string_view line = lines[n];
    // A line this short still fails below if it has no number followed by a path.
    if (line.size() < 4 || (line[0] != 'D' && line[0] != 'F') || line[1] != ' ') return bad();
    JournalStep step;
    step.kind = line[0] == 'D' ? JournalStep::folder : JournalStep::file;
    line.remove_prefix(2);
    // The item is digits only, without a sign, and must be followed by a space.
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), step.item);
    if (ec != std::errc() || end == line.data() + line.size() || *end != ' ') return bad();
    line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
    auto path = unescape(line);
    if (!path || path->empty()) return bad();
    step.path = std::move(*path);
    // Never a step outside the target folder.
    if (step.path.front() == '/' || ("/" + step.path + "/").find("/../") != std::string::npos) return bad();
    journal.steps.push_back(std::move(step));
  }
  return journal;
}

// Returns an empty string on success, else the reason. The temporary file is written and synced,
// then renamed over the journal, and on POSIX the folder is synced after.
std::string write_journal(const std::string& staging, const Journal& journal) {
  const std::string temp = join(staging, kJournalTemp), final_name = join(staging, kJournalName);
  const std::string text = encode_journal(journal);
#ifndef _WIN32
  ::unlink(temp.c_str());  // left by a write that was stopped
  // The unlink above lets O_EXCL succeed; the file is readable by its owner only.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno_reason(errno);
  std::size_t written = 0;
  int err = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 is reported as no space left.
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  // A failing close is reported only when nothing failed before.
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return errno_reason(err);
  }
#else
  {
    // Here the text is flushed but not synced; a failed flush is reported as EIO.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return errno_reason(EIO);
  }
#endif
  if (auto st = replace_file(temp, final_name); !st) return st.error();
#ifndef _WIN32
  return sync_folder(staging);
#else
  return {};
#endif
}

// A folder step succeeds when a folder is already there and fails when anything else is. A file
// step first moves a present file to its aside name, then moves the staged file into place.
// Running it again after a stop between the two renames finds the place empty and makes only the
// second rename.
std::string apply_step(const std::string& root, const std::string& staging, const JournalStep& step,
                       const AfterRename& after_rename) {
  const std::string place = target(root, step.path);
  std::error_code ec;
  if (step.kind == JournalStep::folder) {
    if (fs::is_directory(fs::symlink_status(place, ec))) return {};
    if (present(place)) return errno_reason(ENOTDIR);
    // A false result without an error code means the folder was not created because it already
    // exists.
    if (!fs::create_directory(place, ec)) return ec ? system_reason(ec.value()) : errno_reason(EEXIST);
    return {};
  }
  if (present(place)) {
    if (std::string reason = renamed(place, aside_name(staging, step), after_rename); !reason.empty())
      return reason;
  }
  return renamed(staged_name(staging, step), place, after_rename);
}

// Walks the steps from last to first, so the files inside a folder are handled before the folder
// itself. A file step whose staged name is empty but whose place holds a file is moved back to the
// staged name, then the file kept aside returns. The first failed rename stops the walk and
// returns its step index.
std::optional<StepFailure> roll_back(const std::string& root, const std::string& staging,
                                     const std::vector<JournalStep>& steps) {
  for (std::size_t n = steps.size(); n-- > 0;) {
    const JournalStep& step = steps[n];
    const std::string place = target(root, step.path);
    std::error_code ec;
    if (step.kind == JournalStep::folder) {
      // Only a folder left empty goes: whatever else lies there stays.
      if (fs::is_directory(fs::symlink_status(place, ec))) fs::remove(place, ec);
      continue;
    }
    const std::string staged = staged_name(staging, step), aside = aside_name(staging, step);
    // No new file waiting: it is in place, and goes back to wait.
    if (!present(staged) && present(place)) {
      if (auto st = replace_file(place, staged); !st) return StepFailure{n, st.error()};
    }
    if (present(aside)) {
      if (auto st = replace_file(aside, place); !st) return StepFailure{n, st.error()};
    }
  }
  return std::nullopt;
}

// syncfs flushes the whole file system that holds dir; a failure is ignored, and on Windows
// nothing happens.
void sync_file_system(const std::string& dir) {
#ifndef _WIN32
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
#else
  (void)dir;
#endif
}

// Returns the descriptor that holds the lock, or -1 when the folder cannot be opened or another
// process holds it; LOCK_NB means it never waits. On Windows it always returns 0.
int lock_staging(const std::string& staging) {
#ifndef _WIN32
  int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)staging;
  return 0;
#endif
}

void unlock_staging(int lock) {
#ifndef _WIN32
  // 0 is the Windows value and is never closed.
  if (lock > 0) ::close(lock);
#else
  (void)lock;
#endif
}

// Every other entry is removed before the journal, and the folder goes last. Errors are ignored,
// so a folder that keeps something stays.
void remove_staging(const std::string& staging) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(staging, ec)) {
    if (entry.path().filename() == kJournalName) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
  fs::remove(join(staging, kJournalName), ec);
  fs::remove(staging, ec);
}

// ".maj" followed by at least one character, all of them digits: ".maj12" matches, while ".maj"
// and ".maj1a" do not.
bool staging_folder_name(const std::string& name) {
  return name.size() > 4 && name.compare(0, 4, ".maj") == 0 &&
         name.find_first_not_of("0123456789", 4) == std::string::npos;
}

// Only a regular file is read, never a link; a journal that is missing or cannot be opened gives
// nullopt.
std::optional<std::string> read_journal_text(const std::string& staging) {
  const std::string path = join(staging, kJournalName);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pmsi::updater::detail
