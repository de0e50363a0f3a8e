// The working folder's lock and the temporaries it clears.
#include "kestro/work_lock.h"

#include <filesystem>

#include "common/paths.h"
#include "common/work_base.h"
#include "formats/export_package.h"

namespace kestro {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `name` begins with `prefix`, without regard to case; the rest, or nullptr.
const char* after(const char* name, const char* prefix) {
  for (; *prefix; ++name, ++prefix)
    if (lower(*name) != *prefix) return nullptr;
  return name;
}

bool same(const char* name, const char* lower_name) {
  const char* rest = after(name, lower_name);
  return rest && *rest == '\0';
}

// One or more decimal digits; the rest, or nullptr.
const char* digits(const char* p) {
  const char* start = p;
  while (*p >= '0' && *p <= '9') ++p;
  return p == start ? nullptr : p;
}

bool alnum(char c) { return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'z'); }

// The outputs of the sort jobs, beside which the engine writes its runs and
// the output itself before renaming it.
constexpr const char* kSortOutputs[] = {"$$$in.srt",    "anohosp1b.srt",     "anohosp1.srt",
                                        "hospmsi1.srt", "ano-pmsi.$$$.srt1", "ano-pmsi.$$$.srt",
                                        "srhab.$$$.srt"};

bool sort_engine_temporary(const char* name) {
  for (const char* output : kSortOutputs) {
    const char* p = after(name, output);
    if (!p || !(p = after(p, ".ss")) || !(p = digits(p)) || *p != '_' || !(p = digits(p + 1))) continue;
    if (same(p, ".tmp")) return true;
  }
  return false;
}

}  // namespace

bool stale_temporary(const char* name) {
  // The export's archive, as the zip component stages it (".part"), the
  // encrypted archive, and the key file while it is written (".tmp").
  const std::string archive = formats::kFirstArchive;
  const std::string staged = archive + ".part";
  for (const std::string& fixed :
       {archive, staged, std::string(formats::kEncryptedArchive), std::string(formats::kKeyFile) + ".tmp"})
    if (same(name, fixed.c_str())) return true;
  // The zip library writes an archive under its name and six random letters
  // or digits, then renames it.
  if (const char* p = after(name, (staged + ".").c_str())) {
    int n = 0;
    while (p[n] && alnum(p[n])) ++n;
    if (n == 6 && p[n] == '\0') return true;
  }
  return sort_engine_temporary(name);
}

void remove_stale_temporaries(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(pmsi::resolve(dir), ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    // One that cannot be removed does no harm: no run reads it again.
    if (entry.is_regular_file(ignored) && stale_temporary(name.c_str())) fs::remove(entry.path(), ignored);
  }
}

std::optional<WorkLock> WorkLock::take(Frontend& f) {
  // Without a working base of its own the user could only write where it
  // is refused.
  if (!f.work_base_error().empty()) {
    f.ui().ask({f.work_base_error(), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return std::nullopt;
  }
  const std::string& w = f.work_dir();
  // The folder created when missing, and refused when it cannot be written
  // or trusted, each with its reason: the lock's file would only say that
  // it cannot be created.
  if (auto ready = pmsi::make_work_dir(f.work_base(), w); !ready) {
    f.ui().ask({ready.error(), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return std::nullopt;
  }
  const std::string path = pmsi::join(w, kLockFile);
  auto lock = FolderLock::take(path);
  if (!lock) {
    f.ui().ask({cannot("créer", path, lock.error()), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return std::nullopt;
  }
  if (!*lock) {
    f.ui().ask({launch_under_way(w), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return std::nullopt;
  }
  return WorkLock(std::move(*lock), w);
}

void WorkLock::remove_stale_temporaries() const { kestro::remove_stale_temporaries(dir_); }

}  // namespace kestro
