// The updater's text inputs on hostile bytes. The first byte of an input
// chooses what the rest is:
//   even  setup.ini (Windows-1252), through parse_settings
//   odd   regdll.lst, written to a file and read by read_library_list
// Checked: every setting comes out as UTF-8 on one line; the library list,
// joined again, gives back the file as Windows text mode reads it.
#include <cstdint>
#include <string>
#include <string_view>

#include "support.h"
#include "updater/settings.h"
#include "updater/update_set.h"

namespace {

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

void check_value(const std::string& v) {
  if (!valid_utf8(v) || v.find('\n') != std::string::npos) __builtin_trap();
}

void parse(std::string_view text) {
  pmsi::updater::Settings s = pmsi::updater::parse_settings(text);
  for (const std::string* v : {&s.titrefen, &s.rep_inst, &s.nom_exe, &s.nom_prod, &s.msg_fin}) check_value(*v);
}

// CR LF becomes LF; a lone CR stays.
std::string text_mode(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

void read_list(std::string_view bytes) {
  const auto path = fuzz::scratch() / "regdll.lst";
  fuzz::write_file(path, bytes);
  auto lines = pmsi::updater::read_library_list(path.string());
  if (!lines) __builtin_trap();  // the file is there and readable
  std::string joined;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const std::string& line = (*lines)[i];
    if (line.find('\n') != std::string::npos) __builtin_trap();
    joined += line;
    if (i + 1 < lines->size()) joined += '\n';
  }
  const std::string expected = text_mode(bytes);
  if (!expected.empty() && expected.back() == '\n') joined += '\n';
  if (joined != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    parse(payload);
  else
    read_list(payload);
  return 0;
}
