/*
 * Finds the files an update folder offers and reads its list of libraries to register. Each
 * expected file is taken only when it resolves to a regular file. The list is read line by line,
 * whatever the line length, and each line can be checked to be a bare library name.
 */
#include "updater/update_set.h"

#include <filesystem>
#include <string>

#include "common/paths.h"
#include "common/textfile.h"

namespace pmsi::updater {
namespace {

// Only ASCII capitals of s are lowered, so suffix must already be lower case: "MAJ.ORVEL" ends
// with ".orvel".
bool ends_with_nocase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char a = s[i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// is_regular_file follows links, so a link to a regular file is found too; any error gives
// nullopt.
std::optional<std::string> find_regular_file(std::string_view dir, std::string_view name) {
  std::string path = resolve(join(dir, name));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

UpdateSet UpdateSet::find(std::string_view update_dir) {
  UpdateSet set;
  set.maj = find_regular_file(update_dir, "maj.cmp");
  set.dll = find_regular_file(update_dir, "dll.cmp");
  set.regdll = find_regular_file(update_dir, "regdll.lst");
  std::error_code ec;
  // An empty folder means the current one. An iteration error ends the loop with orvel still
  // false, and the first match ends it early.
  std::filesystem::directory_iterator it(update_dir.empty() ? "." : std::string(update_dir), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_regular_file(ec2) && ends_with_nocase(it->path().filename().string(), ".orvel")) {
      set.orvel = true;
      break;
    }
  }
  return set;
}

Result<std::vector<std::string>> read_library_list(std::string_view path) {
  auto reader = TextReader::open(path);
  if (!reader) return Error{"ouverture impossible"};
  std::vector<std::string> lines;
  std::string line;
  bool open_line = false;  // a piece has been read since the last line end
  char buf[4096];
  // A line longer than the buffer arrives in several pieces, joined until one ends with '\n'. A
  // last line without '\n' is kept through open_line; a read failure drops every line.
  while (std::size_t n = reader->read_line(buf, sizeof buf)) {
    line.append(buf, n);
    open_line = true;
    if (line.back() == '\n') {
      line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
      open_line = false;
    }
  }
  if (reader->failed()) return Error{"erreur de lecture"};
  if (open_line) lines.push_back(std::move(line));
  return lines;
}

// Rejects "", ".", any '/', '\\', ':' or NUL (the four-character view includes it) and any "..",
// so only a bare name with no folder or drive part passes.
bool plain_library_name(std::string_view line) {
  return !line.empty() && line != "." &&
         line.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         line.find("..") == std::string_view::npos;
}

}  // namespace pmsi::updater
