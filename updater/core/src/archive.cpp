/*
 * Turns a zip archive into a checked list of entries to extract, and drives the staging that
 * writes them. read_entries opens the archive with libzip and checks that libzip's central
 * directory matches the local headers read separately. It then walks each entry and refuses Unix
 * types other than folder or regular file, types that contradict the trailing separator, control
 * characters, paths that entry_path rejects, and two paths equal after fold_case. A refusal clears
 * the list and carries a printable form of the name. extract_archive runs plan, stage and commit
 * on one Staging, in that order.
 */
#include "updater/archive.h"

#include <set>
#include <string>
#include <vector>

#include "zip_entries.h"
#include "zip_headers.h"

namespace pmsi::updater {
namespace detail {

// Splits on '/' and keeps empty parts. "a//b/" gives "a", "", "b", "": the last pass starts at i =
// 5 = size, finds nothing and pushes "". An empty string gives one empty part, so the result is
// never empty, which the flat layout relies on when it takes parts.back().
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Backslashes become separators before any test, so "..\x" is judged like "../x". The flat layout
// looks only at the last component. keep_folders drops empty and "." components, and refuses a
// leading '/', any "..", and a drive letter on the first kept component.
EntryPath entry_path(std::string_view name, Layout layout) {
  EntryPath out;
  // No file name holds a NUL; cut there, "..\0x" would name the parent.
  if (name.find('\0') != std::string_view::npos) {
    out.refused = true;
    return out;
  }
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  out.directory = !s.empty() && s.back() == '/';
  const std::vector<std::string> parts = components(s);
  if (layout == Layout::flat) {
    if (out.directory) return out;  // folders create nothing
    const std::string& last = parts.back();
    // Only the file name counts here, so "sub/../x.dll" yields "x.dll". A colon anywhere in that
    // name refuses it.
    out.refused = last.empty() || last == "." || last == ".." || last.find(':') != std::string::npos;
    if (!out.refused) out.path = last;
    return out;
  }
  // A letter followed by a colon, as in "C:" or "c:x"; what follows the colon is not looked at.
  auto drive = [](std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  };
  if (!s.empty() && s[0] == '/') {
    out.refused = true;
    return out;
  }
  for (const std::string& p : parts) {
    // Skipping these turns "./a//b" into "a/b".
    if (p.empty() || p == ".") continue;
    // A drive letter on the first component kept: "./C:/x" too.
    if (p == ".." || (out.path.empty() && drive(p))) {
      out.refused = true;
      return out;
    }
    if (!out.path.empty()) out.path += '/';
    out.path += p;
  }
  // A file must name something; "./" alone is a harmless folder entry.
  if (out.path.empty() && !out.directory) out.refused = true;
  return out;
}

// Maps libzip error codes to the French reasons the person reads. READ and SEEK share one text,
// and the three encryption codes share another.
std::string zip_reason(int code) {
  switch (code) {
    case ZIP_ER_NOENT:
      return "fichier introuvable";
    case ZIP_ER_NOZIP:
      return "ce n'est pas une archive zip";
    case ZIP_ER_INCONS:
      return "archive incohérente";
    case ZIP_ER_CRC:
      return "données endommagées (CRC)";
    case ZIP_ER_ZLIB:
      return "données compressées endommagées";
    case ZIP_ER_READ:
      return "erreur de lecture";
    case ZIP_ER_SEEK:
      return "erreur de lecture";
    case ZIP_ER_EOF:
      return "archive tronquée";
    case ZIP_ER_OPEN:
      return "ouverture impossible";
    case ZIP_ER_MEMORY:
      return "mémoire insuffisante";
    case ZIP_ER_COMPNOTSUPP:
      return "méthode de compression non prise en charge";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "fichier chiffré";
    default:
      // The library's own texts are English: its number, for whoever reads it.
      return "erreur d'archive n° " + std::to_string(code);
  }
}

namespace {

// Unix file types in the high half of the external attributes.
constexpr unsigned kTypeMask = 0170000, kDirectory = 0040000, kRegular = 0100000;

// A C1 control (U+0080 to U+009F) is written in UTF-8 as 0xC2 followed by 0x80 to 0x9F. This tests
// for that pair at i; a lone 0xC2 at the end is no match.
bool c1_at(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}
bool c0_or_del(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The central directory as the zip library read it is the one whose local
// headers were compared.
bool same_entries(zip_t* zip, const std::vector<CentralEntry>& central) {
  // The counts must match first, so central[i] below is always in range.
  if (zip_get_num_entries(zip, 0) != static_cast<zip_int64_t>(central.size())) return false;
  for (std::size_t i = 0; i < central.size(); ++i) {
    const char* raw = zip_get_name(zip, i, ZIP_FL_ENC_RAW);
    zip_stat_t st;
    // Names are compared as raw bytes. ZIP_FL_UNCHANGED asks for the values as stored in the file.
    if (!raw || raw != central[i].name || zip_stat_index(zip, i, ZIP_FL_UNCHANGED, &st) != 0) return false;
    // A field that libzip does not mark as valid is not compared.
    if ((st.valid & ZIP_STAT_SIZE && st.size != central[i].size) ||
        (st.valid & ZIP_STAT_COMP_SIZE && st.comp_size != central[i].compressed) ||
        (st.valid & ZIP_STAT_CRC && st.crc != central[i].crc) ||
        (st.valid & ZIP_STAT_COMP_METHOD && st.comp_method != central[i].method))
      return false;
  }
  return true;
}

}  // namespace

bool has_control_character(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i)
    if (c0_or_del(utf8[i]) || c1_at(utf8, i)) return true;
  return false;
}

// Rewrites control bytes as \xHH so that a refused name can be shown. "a", TAB, "b" becomes
// "a\x09b", and the C1 pair C2 85 becomes "\xC2\x85".
std::string printable(std::string_view name) {
  std::string out;
  auto hex = [&out](unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (c1_at(name, i)) {
      hex(static_cast<unsigned char>(name[i]));
      // The ++i consumes the second byte of the pair; c1_at has already proved that it exists.
      hex(static_cast<unsigned char>(name[++i]));
    } else if (c0_or_del(name[i])) {
      hex(static_cast<unsigned char>(name[i]));
    } else {
      out += name[i];
    }
  }
  return out;
}

Entries read_entries(const std::string& archive, Layout layout) {
  Entries out;
  int code = 0;
  out.zip.reset(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (!out.zip) {
    out.failure = zip_reason(code);
    return out;
  }
  // The list is cleared so that a refused archive never yields part of its entries. An empty name,
  // as for the directory mismatch, gives an empty refused string.
  auto refuse = [&out](const std::string& name, std::string reason = {}) {
    out.refused = printable(name);
    out.refused_reason = std::move(reason);
    out.list.clear();
    return std::move(out);
  };
  // The local headers are read apart from libzip; a fault found there, or a central directory that
  // differs from them, refuses the archive.
  const Headers headers = read_headers(archive);
  if (headers.fault) return refuse(headers.fault->name, headers.fault->reason);
  if (!same_entries(out.zip.get(), headers.entries)) return refuse({}, "répertoire central illisible");
  zip_int64_t count = zip_get_num_entries(out.zip.get(), 0);
  std::set<std::string> seen;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    // A stat that cannot be read is a failure rather than a refusal, and it clears the list too.
    if (zip_stat_index(out.zip.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      out.failure = zip_reason(zip_error_code_zip(zip_get_error(out.zip.get())));
      out.list.clear();
      return out;
    }
    Entry entry;
    entry.index = index;
    entry.name = st.name;
    if (st.valid & ZIP_STAT_SIZE) entry.size = st.size;
    if (st.valid & ZIP_STAT_MTIME) entry.mtime = st.mtime;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // The attributes are read only when made by Unix; otherwise only the name decides whether the
    // entry is a folder.
    if (zip_file_get_external_attributes(out.zip.get(), index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // The high 16 bits hold the Unix mode. With 0100644 there, the type is 0100000 (regular) and
      // the permissions are 0644.
      unsigned mode = attributes >> 16;
      unsigned type = mode & kTypeMask;
      // Links, devices, pipes and sockets could reach outside the target.
      if (type != 0 && type != kDirectory && type != kRegular) return refuse(entry.name);
      entry.directory = type == kDirectory;
      // A folder ends its name with a separator, a file does not: a type
      // that its name belies (a damaged attribute) would make a folder of a
      // file or the reverse.
      const bool slash = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
      if ((type == kDirectory && (!slash || entry.size != 0)) || (type == kRegular && slash))
        return refuse(entry.name, "type d'entrée contraire à son nom");
      // The permissions are kept only when some bit is set; a zero leaves entry.mode untouched.
      if ((mode & 0777) != 0) entry.mode = mode & 0777;
    }
    if (has_control_character(entry.name)) return refuse(entry.name, "caractère de contrôle dans le nom");
    EntryPath where = entry_path(entry.name, layout);
    if (where.refused) return refuse(entry.name);
    entry.directory = entry.directory || where.directory;
    if (entry.directory && layout == Layout::flat) continue;
    entry.path = where.path;
    // An entry whose path is empty, such as "./" in keep_folders, creates nothing.
    if (entry.path.empty()) continue;
    // Paths are compared after fold_case, so "A.DLL" after "a.dll" refuses the archive, naming the
    // second entry.
    if (!seen.insert(fold_case(entry.path)).second) return refuse(entry.name);
    out.list.push_back(std::move(entry));
  }
  return out;
}

}  // namespace detail

// Each step runs only when the previous one succeeded; the result of the first failing step is
// returned.
ExtractResult extract_archive(std::string_view archive, std::string_view target_dir, Layout layout) {
  Staging staging;
  ExtractResult r = staging.plan(archive, target_dir, layout);
  if (r.ok()) r = staging.stage();
  if (r.ok()) r = staging.commit();
  return r;
}

}  // namespace pmsi::updater
