// A sort engine that fails at the call named by FAKE_SORTSOL_FAIL (create,
// sort, stats or free) and otherwise reports 7 records read, 2 removed,
// without touching any file. With FAKE_SORTSOL_HOLD naming a file, the sort
// writes a run beside its output as the real engine names them, creates that
// file, and goes on until its callback asks it to stop (then it deletes the
// run and gives SSI_ERR_STOPPED, as the real engine does) or the process
// ends: a job held open.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "sortsol/sortsol.h"

namespace {

bool fails(const char* call) {
  const char* f = std::getenv("FAKE_SORTSOL_FAIL");
  return f && std::strcmp(f, call) == 0;
}

std::string output;  // OUTPUTFILE of the job created last
SSICallback callback = nullptr;
int32_t user_value = 0;

// 0, or SSI_ERR_STOPPED once the callback asked for it.
int32_t hold(int32_t handle) {
  const char* marker = std::getenv("FAKE_SORTSOL_HOLD");
  if (!marker || !*marker) return 0;
  const std::string run = output + ".ss" + std::to_string(getpid()) + "_0.tmp";
  std::ofstream(run) << "run\r\n";
  std::ofstream(std::string(marker) + ".part") << "held\n";
  std::rename((std::string(marker) + ".part").c_str(), marker);
  for (;;) {
    if (callback && callback(handle, SSI_EVENT_PROGRESS, user_value) != 0) {
      std::remove(run.c_str());
      return SSI_ERR_STOPPED;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

extern "C" {

SORTSOL_API int32_t SSICreateFromFile(int32_t* handle, const char* job_file, InfoTri* info) {
  if (!info || info->size != 1072) return SSI_ERR_ARGUMENT;
  *handle = 41;
  std::ifstream in(job_file ? job_file : "");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("OUTPUTFILE(", 0) == 0) {
      output = line.substr(11, line.rfind(')') - 11);
      while (!output.empty() && output.back() == ' ') output.pop_back();
    }
  return fails("create") ? 21 : 0;
}
SORTSOL_API int32_t SSIRegisterCallback(int32_t, SSICallback c, int32_t value) {
  callback = c;
  user_value = value;
  return 99;
}
SORTSOL_API int32_t SSISort(int32_t h) {
  if (h != 41) return SSI_ERR_HANDLE;
  if (int32_t stopped = hold(h)) return stopped;
  return fails("sort") ? 22 : 0;
}
SORTSOL_API int32_t SSIGetStats(int32_t h, StatTri* s) {
  if (h != 41 || !s || s->size != 56) return SSI_ERR_ARGUMENT;
  if (fails("stats")) return 23;
  s->records_read = 7;
  s->records_removed = 2;
  return 0;
}
SORTSOL_API int32_t SSIFree(int32_t h) { return h != 41 ? SSI_ERR_HANDLE : fails("free") ? 24 : 0; }
SORTSOL_API int32_t SSIGetErrorMessage(int32_t code, char* text, int32_t* length) {
  // Windows-1252, as the engine gives its texts.
  const char* t = code == 21 ? "cr\xe9" "ation refus\xe9" "e" : code == 22 ? "tri impossible"
                : code == 23 ? "pas de statistiques" : code == 24 ? "lib\xe9" "ration impossible"
                : "?";
  std::strncpy(text, t, static_cast<std::size_t>(*length));
  *length = static_cast<int32_t>(std::strlen(t));
  return 0;
}

}  // extern "C"
