#include "updater/archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/paths.h"
#include "updater/platform.h"

namespace fs = std::filesystem;

namespace pmsi::updater {
namespace detail {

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
  std::vector<std::string> parts;
  for (std::size_t i = 0; i <= s.size();) {
    std::size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    parts.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  if (layout == Layout::flat) {
    if (out.directory) return out;  // folders create nothing
    const std::string& last = parts.back();
    out.refused = last.empty() || last == "." || last == ".." || last.find(':') != std::string::npos;
    if (!out.refused) out.path = last;
    return out;
  }
  auto drive = [](std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  };
  if (!s.empty() && s[0] == '/') {
    out.refused = true;
    return out;
  }
  for (const std::string& p : parts) {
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

}  // namespace detail

namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct Item {
  zip_uint64_t index;
  std::string name;  // as stored
  std::string path;  // relative to the target folder
  bool directory;
  bool has_mode;
  unsigned mode;  // permission bits stored by a Unix archiver
  bool has_mtime;
  std::time_t mtime;
};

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
    default: {
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      std::string text = zip_error_strerror(&e);
      zip_error_fini(&e);
      return text;
    }
  }
}

// Unix file types in the high half of the external attributes.
constexpr unsigned kTypeMask = 0170000, kDirectory = 0040000, kRegular = 0100000;

class Extractor {
 public:
  Extractor(std::string archive, std::string target, Layout layout)
      : archive_(std::move(archive)), target_(std::move(target)), layout_(layout) {}

  ExtractResult run() {
    int code = 0;
    zip_.reset(zip_open(archive_.c_str(), ZIP_RDONLY, &code));
    if (!zip_) {
      fail(fs::path(archive_).filename().string(), zip_reason(code));
      return std::move(result_);
    }
    if (!plan()) return std::move(result_);
#ifndef _WIN32
    umask_ = ::umask(0);
    ::umask(umask_);
#endif
    for (const Item& item : items_) extract(item);
    return std::move(result_);
  }

 private:
  void fail(std::string name, std::string reason) {
    result_.failures.push_back({std::move(name), std::move(reason)});
  }

  // Checks every entry before anything is written.
  bool plan() {
    zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
    std::set<std::string> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
      auto index = static_cast<zip_uint64_t>(i);
      zip_stat_t st;
      if (zip_stat_index(zip_.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
        fail(fs::path(archive_).filename().string(),
             zip_reason(zip_error_code_zip(zip_get_error(zip_.get()))));
        return false;
      }
      Item item{index, st.name, {}, false, false, 0, (st.valid & ZIP_STAT_MTIME) != 0, st.mtime};
      zip_uint8_t opsys = 0;
      zip_uint32_t attributes = 0;
      if (zip_file_get_external_attributes(zip_.get(), index, 0, &opsys, &attributes) == 0 &&
          opsys == ZIP_OPSYS_UNIX) {
        unsigned mode = attributes >> 16;
        unsigned type = mode & kTypeMask;
        // Links, devices, pipes and sockets could reach outside the target.
        if (type != 0 && type != kDirectory && type != kRegular) return refuse(item.name);
        item.directory = type == kDirectory;
        item.has_mode = (mode & 0777) != 0;
        item.mode = mode & 0777;
      }
      detail::EntryPath where = detail::entry_path(item.name, layout_);
      if (where.refused) return refuse(item.name);
      item.directory = item.directory || where.directory;
      if (item.directory && layout_ == Layout::flat) continue;
      item.path = where.path;
      if (item.path.empty()) continue;
      if (!seen.insert(detail::fold_case(item.path)).second) return refuse(item.name);
      items_.push_back(std::move(item));
    }
    return true;
  }

  bool refuse(const std::string& name) {
    result_.refused_entry = name;
    items_.clear();
    return false;
  }

  // The folder of item inside the target, created as needed; "" on failure.
  std::string make_folders(const Item& item, std::size_t components) {
    std::string dir = target_;
    std::size_t start = 0;
    for (std::size_t k = 0; k < components; ++k) {
      std::size_t end = item.path.find('/', start);
      if (end == std::string::npos) end = item.path.size();
      std::string next = resolve(join(dir, item.path.substr(start, end - start)));
      std::error_code ec;
      if (!fs::is_directory(next, ec)) {
        if (fs::exists(fs::symlink_status(next, ec))) {
          fail(item.name, system_reason(ENOTDIR));
          return {};
        }
        if (!fs::create_directory(next, ec) && ec) {
          fail(item.name, system_reason(ec.value()));
          return {};
        }
      }
      dir = next;
      start = end + 1;
    }
    return dir;
  }

  void extract(const Item& item) {
    std::size_t slashes = static_cast<std::size_t>(std::count(item.path.begin(), item.path.end(), '/'));
    if (item.directory) {
      make_folders(item, slashes + 1);
      return;
    }
    std::string dir = make_folders(item, slashes);
    if (dir.empty()) return;
    std::string file_name = item.path.substr(item.path.rfind('/') + 1);
    std::string target = resolve(join(dir, file_name));
    write_file(item, dir, file_name, target);
  }

  void write_file(const Item& item, const std::string& dir, const std::string& file_name,
                  const std::string& target) {
    zip_file_t* zf = zip_fopen_index(zip_.get(), item.index, 0);
    if (!zf) {
      fail(item.name, zip_reason(zip_error_code_zip(zip_get_error(zip_.get()))));
      return;
    }
    std::string temp;
    std::FILE* out = nullptr;
    for (int k = 0; !out && k < 100; ++k) {
      temp = join(dir, "." + file_name + ".maj" + std::to_string(k));
      errno = 0;
      out = std::fopen(temp.c_str(), "wbx");
      if (!out && errno != EEXIST) break;
    }
    if (!out) {
      int err = errno;
      zip_fclose(zf);
      fail(item.name, system_reason(err));
      return;
    }
    std::string reason;
    char buf[65536];
    for (;;) {
      zip_int64_t n = zip_fread(zf, buf, sizeof buf);
      if (n < 0) {
        reason = zip_reason(zip_error_code_zip(zip_file_get_error(zf)));
        break;
      }
      if (n == 0) break;
      if (std::fwrite(buf, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
        reason = system_reason(errno);
        break;
      }
    }
    int closed = zip_fclose(zf);
    if (reason.empty() && closed != 0) reason = zip_reason(closed);
    if (std::fclose(out) != 0 && reason.empty()) reason = system_reason(errno);
    if (reason.empty()) {
      keep_attributes(item, temp, target);
      if (int err = replace_file(temp, target)) reason = system_reason(err);
    }
    if (!reason.empty()) {
      std::error_code ec;
      fs::remove(temp, ec);
      fail(item.name, reason);
    }
  }

  // Permissions: the archiver's when stored, else the replaced file's (a
  // program stays executable); modification time: the stored one.
  void keep_attributes(const Item& item, const std::string& temp, const std::string& target) {
    std::error_code ec;
#ifndef _WIN32
    if (item.has_mode) {
      fs::permissions(temp, fs::perms(item.mode & ~static_cast<unsigned>(umask_)), ec);
    } else if (fs::is_regular_file(target, ec)) {
      fs::permissions(temp, fs::status(target, ec).permissions() & fs::perms::all, ec);
    }
#else
    (void)target;
#endif
    if (item.has_mtime) {
      auto when = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(item.mtime));
      fs::last_write_time(temp, std::chrono::time_point_cast<fs::file_time_type::duration>(when), ec);
    }
  }

  std::string archive_, target_;
  Layout layout_;
  ZipPtr zip_;
  std::vector<Item> items_;
  ExtractResult result_;
#ifndef _WIN32
  mode_t umask_ = 022;
#endif
};

}  // namespace

ExtractResult extract_archive(std::string_view archive, std::string_view target_dir, Layout layout) {
  return Extractor(std::string(archive), resolve(target_dir), layout).run();
}

}  // namespace pmsi::updater
