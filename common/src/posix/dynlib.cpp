// Libraries loaded with dlopen.
#include "common/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "common/paths.h"

namespace pmsi {

std::string library_file_name(std::string_view name) { return "lib" + std::string(name) + ".so"; }

Result<DynLib> DynLib::load(std::string_view dir, std::string_view name) {
  return open(join(dir, library_file_name(name)));
}

Result<DynLib> DynLib::open(std::string_view path) {
  std::string p = resolve(path);
  // A bare file name would make dlopen search the system paths.
  if (p.find('/') == std::string::npos) p = "./" + p;
  // The loader's own text is English: a file that cannot be read says why
  // in the system's words, any other refusal is the library's.
  if (::access(p.c_str(), R_OK) != 0) return Error::system(errno);
  void* h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return Error{kUnusableLibrary};
  return DynLib(h);
}

Result<void*> DynLib::symbol(const char* entry) const {
  if (!handle_) return Error{missing_entry(entry)};
  ::dlerror();
  void* s = ::dlsym(handle_, entry);
  if (!s) return Error{missing_entry(entry)};
  return s;
}

void DynLib::release() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace pmsi
