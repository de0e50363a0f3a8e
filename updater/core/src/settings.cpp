#include "updater/settings.h"

#include <ini.h>
#include <strings.h>

#include <cstdio>
#include <string>

#include "common/cp1252.h"
#include "common/paths.h"
#include "updater/update_set.h"

namespace pmsi::updater {
namespace {

// Read as Windows reads a settings file: one line per key, ';' starts a
// comment line only, no continuation lines, lines of any length.
void configure_parser() {
  static char comment_prefixes[] = ";";
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_start_comment_prefixes = comment_prefixes;
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = 1 << 20;
}

struct Found {
  Settings settings;
  bool titrefen = false, rep_inst = false, nom_exe = false, nom_prod = false, msg_fin = false;
};

// Windows drops one pair of quotes around a value.
std::string unquote(const char* value) {
  std::string v(value);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

int on_value(void* user, const char* section, const char* name, const char* value) {
  if (::strcasecmp(section, "RENOVIX") != 0) return 1;
  auto& f = *static_cast<Found*>(user);
  // The first occurrence of a key wins, as with Windows.
  auto take = [&](const char* key, bool& seen, std::string& out) {
    if (seen || ::strcasecmp(name, key) != 0) return;
    seen = true;
    out = cp1252_to_utf8(unquote(value));
  };
  take("titrefen", f.titrefen, f.settings.titrefen);
  take("repInst", f.rep_inst, f.settings.rep_inst);
  take("nomExe", f.nom_exe, f.settings.nom_exe);
  take("nomProd", f.nom_prod, f.settings.nom_prod);
  take("msgFin", f.msg_fin, f.settings.msg_fin);
  return 1;
}

}  // namespace

Settings parse_settings(std::string_view cp1252_text) {
  configure_parser();
  Found found;
  std::string text(cp1252_text);
  // Parse errors (lines that are no key) are ignored, as Windows does.
  (void)ini_parse_string(text.c_str(), on_value, &found);
  return found.settings;
}

Settings read_settings(std::string_view update_dir) {
  auto path = find_regular_file(update_dir, "setup.ini");
  if (!path) return {};
  auto file = open_file(*path, "rb");
  if (!file) return {};
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file->get())) > 0) text.append(buf, n);
  return parse_settings(text);
}

}  // namespace pmsi::updater
