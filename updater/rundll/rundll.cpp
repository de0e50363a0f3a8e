/*
 * Splits "LIBRARY,Entry" into a Call, loads the library through DynLib and calls the entry as a
 * function without arguments returning a 32-bit code. When the exact name is not found, the
 * library file is parsed as an ELF object and its dynamic symbol table searched for a name equal
 * without regard to case, which is then looked up again. A negative code counts as failure and is
 * reported in hexadecimal.
 */
#include "rundll.h"

#include <elf.h>
#include <link.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/dynlib.h"
#include "common/paths.h"

namespace pmsi::rundll {
namespace {

// Reads the dynamic symbol table of a native ELF library and returns the
// defined names equal to entry without regard to case.
std::vector<std::string> matching_exports(const std::string& path, const std::string& entry) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file into memory; an unreadable file gives no bytes and so no names.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  // Checks that [off, off + len) lies within the bytes without computing off + len, which could
  // wrap.
  auto fits = [&](std::uint64_t off, std::uint64_t len) {
    return off <= bytes.size() && len <= bytes.size() - off;
  };
  ElfW(Ehdr) eh;
  if (!fits(0, sizeof eh)) return names;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  // Only the native ELF class is read: a section header size other than this build's ElfW(Shdr)
  // gives no names.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_shentsize != sizeof(ElfW(Shdr))) return names;
  auto section = [&](std::size_t i, ElfW(Shdr) & sh) {
    std::uint64_t off = eh.e_shoff + std::uint64_t{i} * sizeof sh;
    if (i >= eh.e_shnum || !fits(off, sizeof sh)) return false;
    std::memcpy(&sh, bytes.data() + off, sizeof sh);
    return true;
  };
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    ElfW(Shdr) symtab, strtab;
    if (!section(i, symtab) || symtab.sh_type != SHT_DYNSYM || symtab.sh_entsize != sizeof(ElfW(Sym)))
      continue;
    // sh_link of a dynamic symbol section names its string table; a table out of range or outside
    // the file skips that section only.
    if (!section(symtab.sh_link, strtab) || !fits(symtab.sh_offset, symtab.sh_size) ||
        !fits(strtab.sh_offset, strtab.sh_size))
      continue;
    for (std::uint64_t k = 0; k < symtab.sh_size / sizeof(ElfW(Sym)); ++k) {
      ElfW(Sym) sym;
      std::memcpy(&sym, bytes.data() + symtab.sh_offset + k * sizeof sym, sizeof sym);
      // Undefined symbols are imports, not exports; a name offset outside the string table is
      // skipped.
      if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strtab.sh_size) continue;
      const char* name = bytes.data() + strtab.sh_offset + sym.st_name;
      std::size_t max = strtab.sh_size - sym.st_name;
      std::size_t len = strnlen(name, max);
      // A name without a terminating NUL inside the table is skipped, so strcasecmp never reads
      // past it.
      if (len == max) continue;
      if (::strcasecmp(name, entry.c_str()) == 0) names.emplace_back(name, len);
    }
  }
  return names;
}

}  // namespace

Result<Call> parse_call(std::string_view word) {
  // The last comma splits: "a,b,c x" gives the library "a,b" and the entry "c x", trimmed below to
  // "c".
  std::size_t comma = word.rfind(',');
  if (comma == std::string_view::npos)
    return Error{"virgule absente entre la bibliothèque et le point d'entrée"};
  Call call{std::string(word.substr(0, comma)), std::string(word.substr(comma + 1))};
  std::size_t blank = call.entry.find_first_of(" \t");
  if (blank != std::string::npos) call.entry.erase(blank);
  if (call.entry.empty()) return Error{"point d'entrée absent"};
  return call;
}

Result<std::string> find_export(const std::string& library_path, const std::string& entry) {
  std::vector<std::string> names = matching_exports(library_path, entry);
  // The exact spelling wins over case variants; otherwise the first case-insensitive match in
  // table order is taken.
  for (const std::string& n : names)
    if (n == entry) return n;
  if (names.empty()) return Error{"point d'entrée " + entry + " introuvable"};
  return names.front();
}

Status run_call(const Call& call) {
  std::string path = resolve(call.library);
  // A bare name would make the loader search the system paths.
  if (path.find('/') == std::string::npos) path = "./" + path;
  auto library = DynLib::open(path);
  if (!library) return Error{"chargement impossible de " + path + " : " + library.error()};
  using Entry = std::int32_t (*)();  // HRESULT __stdcall (void)
  auto fn = library->function<Entry>(call.entry.c_str());
  if (!fn) {
    auto name = find_export(path, call.entry);
    if (!name) return Error{name.error() + " dans " + path};
    fn = library->function<Entry>(name->c_str());
  }
  if (!fn) return Error{"point d'entrée " + call.entry + " introuvable dans " + path};
  std::int32_t hr = (*fn)();
  // The library is released right after the call, before its code is examined.
  library->release();
  if (hr < 0) {
    char code[16];
    // The code's bits are printed as eight hex digits: -1 gives "0xFFFFFFFF".
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return Error{call.entry + " de " + path + " a échoué (code " + code + ")"};
  }
  return {};
}

}  // namespace pmsi::rundll
