// A library that registers itself by writing a marker file in the current
// folder, and an entry that fails the way a failed registration does.
// The marker appears whole (written aside, then renamed): a test that is not
// the probe's parent polls for it and reads it as soon as it exists.
#include <cstdint>
#include <cstdio>

extern "C" {

__attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
  const std::int32_t failed = static_cast<std::int32_t>(0x80004005u);
  std::FILE* f = std::fopen("regprobe.marker.part", "wb");
  if (!f) return failed;
  const bool written = std::fputs("registered", f) >= 0;
  if (std::fclose(f) != 0 || !written) return failed;
  return std::rename("regprobe.marker.part", "regprobe.marker") == 0 ? 0 : failed;
}

__attribute__((visibility("default"))) std::int32_t FailingEntry() {
  return static_cast<std::int32_t>(0x80004005u);
}
}
