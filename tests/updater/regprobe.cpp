// A library that registers itself by writing a marker file in the current
// folder, and an entry that fails the way a failed registration does.
#include <cstdint>
#include <cstdio>

extern "C" {

__attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
  std::FILE* f = std::fopen("regprobe.marker", "wb");
  if (!f) return static_cast<std::int32_t>(0x80004005u);
  std::fputs("registered", f);
  std::fclose(f);
  return 0;
}

__attribute__((visibility("default"))) std::int32_t FailingEntry() {
  return static_cast<std::int32_t>(0x80004005u);
}
}
