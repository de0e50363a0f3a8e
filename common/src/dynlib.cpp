/*
 * Moves and destroys DynLib, which owns one library handle; a move nulls the source so only one
 * object ever releases it.
 */
#include "common/dynlib.h"

#include <utility>

namespace pmsi {

DynLib::DynLib(DynLib&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}

DynLib& DynLib::operator=(DynLib&& o) noexcept {
  if (this != &o) {
    release();
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}

DynLib::~DynLib() { release(); }

std::string missing_entry(const char* entry) {
  return std::string("point d'entrée ") + entry + " absent de la bibliothèque";
}

}  // namespace pmsi
