// The updater's archive checks on hostile bytes. The first byte of an input
// chooses what the rest is:
//   0  an entry name, through detail::entry_path for both layouts and
//      detail::fold_case
//   1  maj.cmp, extracted with its folders into a product folder
//   2  dll.cmp, extracted flat into a product folder
// Checked: an accepted entry path never leaves the target folder (no "..",
// not absolute, no drive letter, no empty component); case folding is stable
// and blind to ASCII case; extraction changes nothing outside the target
// folder, nothing at all when the archive is refused or fails (no file
// changed, none added, none removed), and leaves no staging folder behind.
//
// PMSI_FUZZ_SEEDS=FOLDER fuzz_updater_archive writes seed archives (made with
// libzip) and names into FOLDER and exits.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"
#include "updater/archive.h"

namespace {

namespace fs = std::filesystem;
using pmsi::updater::Layout;
namespace detail = pmsi::updater::detail;

// Deflated entries may grow a thousandfold: keep the archives small.
constexpr std::size_t kMaxArchive = 16 * 1024;

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

bool drive_letter(std::string_view c) {
  return c.size() >= 2 && c[1] == ':' && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
}

// An accepted path stays inside the target folder.
void check_inside(const detail::EntryPath& where, Layout layout) {
  if (where.refused) return;
  const std::string& p = where.path;
  if (p.empty()) {
    if (!where.directory) __builtin_trap();  // a file must name something
    return;
  }
  if (p.find('\\') != std::string::npos || p.find('\0') != std::string::npos) __builtin_trap();
  if (p.front() == '/' || drive_letter(p)) __builtin_trap();
  auto parts = components(p);
  if (layout == Layout::flat && (parts.size() != 1 || p.find(':') != std::string::npos)) __builtin_trap();
  for (std::string_view c : parts)
    if (c.empty() || c == "." || c == "..") __builtin_trap();
}

std::string ascii_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void check_name(std::string_view name) {
  for (Layout layout : {Layout::keep_folders, Layout::flat})
    check_inside(detail::entry_path(name, layout), layout);
  const std::string folded = detail::fold_case(name);
  if (detail::fold_case(folded) != folded) __builtin_trap();
  if (detail::fold_case(ascii_upper(std::string(name))) != folded) __builtin_trap();
}

// Every file and folder below dir: relative path -> size, or -1 for a folder.
std::map<std::string, std::intmax_t> snapshot(const fs::path& dir, const fs::path& skip = {}) {
  std::map<std::string, std::intmax_t> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!skip.empty() && it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(ec)) __builtin_trap();  // nothing of an archive is a link
    std::string rel = fs::relative(it->path(), dir, ec).string();
    out[rel] = it->is_directory(ec) ? -1 : static_cast<std::intmax_t>(it->file_size(ec));
  }
  return out;
}

// True when some entry of the archive has this name as one of its
// components (ASCII case aside): what looks like a staging folder may be a
// folder of the update.
bool stored_component(const fs::path& archive, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (!za) return false;
  bool found = false;
  for (zip_int64_t i = 0, n = zip_get_num_entries(za, 0); i < n && !found; ++i) {
    const char* stored = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    if (!stored) continue;
    std::string path(stored);
    for (char& c : path)
      if (c == '\\') c = '/';
    for (std::string_view c : components(path))
      found = found || ascii_upper(std::string(c)) == ascii_upper(name);
  }
  zip_discard(za);
  return found;
}

// Every file below dir with its bytes: a failed update changes none.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec))
      out[fs::relative(it->path(), dir, ec).string()] = fuzz::read_file(it->path());
  return out;
}

bool staging_name(const std::string& name) {
  return name.size() > 4 && name.compare(0, 4, ".maj") == 0 &&
         name.find_first_not_of("0123456789", 4) == std::string::npos;
}

void extract(std::string_view bytes, Layout layout) {
  // The product folder holds the target folder and files around it.
  const fs::path prod = fuzz::scratch() / "prod", target = prod / "a" / "b";
  fs::create_directories(target / "Data");
  fuzz::write_file(prod / "prog", "program");
  fuzz::write_file(prod / "a" / "beside.txt", "beside");
  fuzz::write_file(target / "Data" / "old.txt", "old");
  fuzz::write_file(target / "PROG.EXE", "old program");
  const fs::path archive = fuzz::scratch() / (layout == Layout::flat ? "dll.cmp" : "maj.cmp");
  fuzz::write_file(archive, bytes);
  const auto outside = snapshot(fuzz::scratch(), target), inside = snapshot(target);
  const auto inside_bytes = contents(target);

  auto result = pmsi::updater::extract_archive(archive.string(), target.string(), layout);

  if (snapshot(fuzz::scratch(), target) != outside) __builtin_trap();
  const auto after = snapshot(target);
  if (!result.ok() && (after != inside || contents(target) != inside_bytes)) __builtin_trap();
  if (result.failures.size() > 1) __builtin_trap();  // the first failure stops the update
  for (const auto& [rel, size] : after) {
    if (rel.find('/') == std::string::npos && staging_name(rel) && !inside.count(rel) &&
        !stored_component(archive, rel))
      __builtin_trap();  // a staging folder left behind
    if (layout == Layout::flat && size >= 0 && rel.find('/') != std::string::npos && !inside.count(rel))
      __builtin_trap();  // flat: new files only in the target folder itself
  }
}

// Seeds -----------------------------------------------------------------------

struct Entry {
  std::string name;
  std::string data;
  unsigned unix_type = 0;  // 0: DOS attributes
  unsigned mode = 0644;
  bool stored = false;
};

std::string make_zip(const std::vector<Entry>& entries) {
  const fs::path path = fuzz::scratch() / "seed.zip";
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) std::abort();
  for (const Entry& e : entries) {
    zip_int64_t idx;
    if (e.unix_type == 0040000 && !e.name.empty() && e.name.back() == '/') {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (idx < 0) zip_source_free(src);
    }
    if (idx < 0) std::abort();
    auto index = static_cast<zip_uint64_t>(idx);
    if (e.unix_type)
      zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, (e.unix_type | e.mode) << 16);
    else
      zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_DOS, 0);
    zip_file_set_mtime(za, index, 1700000000, 0);
    if (e.stored) zip_set_file_compression(za, index, ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) std::abort();
  std::string bytes = fuzz::read_file(path);
  fs::remove(path);
  return bytes;
}

void write_seeds(const fs::path& dir) {
  auto seed = [&dir](const std::string& name, char mode, const std::string& payload) {
    fuzz::write_seed(dir, name, mode, payload);
  };
  const unsigned file = 0100000, folder = 0040000, link = 0120000, device = 0020000;
  const std::string text = "Mise \xC3\xA0 jour du produit, version 2\r\n";

  const std::vector<Entry> update{{"data/old.txt", "new"},
                                  {"Data/sub/deep/new.txt", text},
                                  {"prog.exe", std::string(300, 'P'), file, 0755},
                                  {"empty/", "", folder, 0755},
                                  {"./Data\\win.txt", "windows name", 0, 0, true},
                                  {"\xC3\x89t\xC3\xA9/r\xC3\xA9sum\xC3\xA9.txt", text}};
  seed("maj-ok", 1, make_zip(update));
  seed("maj-stored-ok", 1,
       make_zip({{"a.txt", "stored a", 0, 0, true}, {"b/c.txt", "stored c", file, 0600, true}}));
  seed("maj-parent", 1, make_zip({{"first.txt", "1"}, {"c/../../../evil.txt", "x"}}));
  seed("maj-absolute", 1, make_zip({{"first.txt", "1"}, {"/tmp/pmsi-fuzz-evil.txt", "x"}}));
  seed("maj-drive", 1, make_zip({{"first.txt", "1"}, {"c:\\evil.txt", "x"}}));
  seed("maj-link", 1, make_zip({{"first.txt", "1"}, {"link", "/etc", link, 0777}}));
  seed("maj-device", 1, make_zip({{"dev", "", device, 0600}}));
  seed("maj-collision", 1, make_zip({{"Doc/Lisez.txt", "1"}, {"doc/LISEZ.TXT", "2"}}));
  seed("maj-accented-collision", 1,
       make_zip({{"\xC3\x89t\xC3\xA9.txt", "1"}, {"\xC3\xA9T\xC3\x89.txt", "2"}}));
  seed("maj-file-and-folder", 1, make_zip({{"same", "1"}, {"SAME/", "", folder, 0755}}));
  seed("maj-folder-over-file", 1, make_zip({{"PROG.EXE/inner.txt", "1"}, {"data/OLD.TXT/x", "2"}}));
  seed("maj-temporary-lookalike", 1, make_zip({{".PROG.EXE.maj0", "not a temporary"}, {"PROG.EXE", "new"}}));
  seed("maj-staging-lookalike", 1, make_zip({{".maj0/x", "a folder of the update"}, {".MAJ1", "a file"}}));
  seed("maj-file-then-folder", 1, make_zip({{"kestro", "1"}, {"kestro/x", "2"}}));
  seed("maj-folder-then-file", 1, make_zip({{"kestro/x", "1"}, {"KESTRO", "2"}}));
  seed("maj-file-over-folder", 1, make_zip({{"prog.exe", "new"}, {"data", "a file where a folder is"}}));
  seed("maj-long-name", 1, make_zip({{"prog.exe", "new"}, {std::string(256, 'n'), "x"}}));
  std::string damaged =
      make_zip({{"a.txt", "new a"}, {"b.txt", "DAMAGED-CONTENT", 0, 0, true}, {"c.txt", "c"}});
  damaged[damaged.find("DAMAGED")] ^= 0x20;
  seed("maj-damaged", 1, damaged);

  seed("dll-ok", 2,
       make_zip(
           {{"sub/", "", folder, 0755}, {"../x/liba.so", "a"}, {"x\\y\\libb.so", "b"}, {"PROG.exe", "new"}}));
  seed("dll-link", 2, make_zip({{"x/link.so", "/etc/passwd", link, 0777}}));
  seed("dll-collision", 2, make_zip({{"x/Lib.so", "1"}, {"y/lib.SO", "2"}}));
  seed("dll-parent-as-name", 2, make_zip({{"x/..", "1"}}));
  seed("dll-drive", 2, make_zip({{"C:lib.so", "1"}}));

  int n = 0;
  for (const char* name : {"data/sub/file.txt", "./Data\\win.txt", "../evil", "a/./b/../c", "C:\\x", "c:rel",
                           "/abs", "\\\\server\\share\\x", "dir/", "x/..", "\xC3\x89T\xC3\x89.TXT",
                           "\xC5\xB8\xC5\x81\xC4\x80", "\xC0\xAE\xC0\xAE/x", "a//b", "./"})
    seed("name-" + std::to_string(++n), 0, name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::write_seeds_if_asked(write_seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      check_name(payload);
      break;
    case 1:
    case 2:
      if (payload.size() > kMaxArchive) return 0;
      extract(payload, data[0] % 3 == 1 ? Layout::keep_folders : Layout::flat);
      fuzz::clear_scratch();
      break;
  }
  return 0;
}
