// The C entries of the shared library: job handles over run_sort, and the
// texts of the error codes.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sort_job.h"
#include "job_file.h"
#include "sortsol/sortsol.h"
#include "stat_tri.h"

namespace {

// There is one per handle. sorted and stats change only after a successful SSISort, so a later
// failed run keeps the earlier figures available.
struct JobState {
  sortsol::SortJob job;
  SSICallback callback = nullptr;
  int32_t user_value = 0;
  bool sorted = false;
  StatTri stats{};
};

// g_mutex guards g_jobs, g_next_handle and g_last_message. It is not held while a job file is
// parsed or a sort runs.
std::mutex g_mutex;
std::map<int32_t, std::unique_ptr<JobState>> g_jobs;
int32_t g_next_handle = 1;
// SSIGetErrorMessage prefers this detailed text to the generic text of a code.
std::map<int32_t, std::string> g_last_message;  // latest detailed text per code

// Takes g_mutex, so it must not be called while the lock is already held.
int32_t fail(const sortsol::SortError& e) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_last_message[e.code] = e.message;
  return e.code;
}

int32_t fail(int32_t code) { return fail(sortsol::SortError{code, sortsol::generic_message(code)}); }

// The job of a handle; jobs are used by one caller at a time.
JobState* find_job(int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_jobs.find(handle);
  // The pointer is used after the lock is released. Each JobState lives in its own unique_ptr, so
  // its address stays fixed until SSIFree erases the handle.
  return it == g_jobs.end() ? nullptr : it->second.get();
}

}  // namespace

extern "C" {

SORTSOL_API int32_t SSICreateFromFile(int32_t* handle, const char* job_file_path, InfoTri* info) {
  if (!handle || !job_file_path) return fail(SSI_ERR_ARGUMENT);
  // info is optional, but when given its size field must be 1072.
  if (info && info->size != static_cast<int32_t>(sizeof(InfoTri))) return fail(SSI_ERR_ARGUMENT);
  try {
    // Parsing happens before the lock is taken. A handle is only given out once the job file has
    // been read and checked.
    sortsol::ParsedJob parsed = sortsol::read_job_file(job_file_path);
    if (parsed.error) return fail(*parsed.error);
    auto state = std::make_unique<JobState>();
    state->job = std::move(parsed.job);
    std::lock_guard<std::mutex> lock(g_mutex);
    const int32_t h = g_next_handle++;
    // This keeps handles positive when the counter wraps.
    if (g_next_handle <= 0) g_next_handle = 1;
    g_jobs[h] = std::move(state);
    *handle = h;
    return SSI_OK;
  } catch (const std::bad_alloc&) {
    return fail(SSI_ERR_MEMORY);
  }
}

SORTSOL_API int32_t SSIRegisterCallback(int32_t handle, SSICallback callback, int32_t user_value) {
  JobState* state = find_job(handle);
  if (!state) return fail(SSI_ERR_HANDLE);
  state->callback = callback;
  state->user_value = user_value;
  return SSI_OK;
}

SORTSOL_API int32_t SSISort(int32_t handle) {
  JobState* state = find_job(handle);
  if (!state) return fail(SSI_ERR_HANDLE);
  try {
    sortsol::SortOptions options;
    if (SSICallback callback = state->callback) {
      const int32_t user_value = state->user_value;
      // The callback and user value are copied by value, so a SSIRegisterCallback during a run
      // does not change the function this sort calls.
      options.stop = [=] { return callback(handle, SSI_EVENT_PROGRESS, user_value) != 0; };
    }
    sortsol::SortOutcome outcome = sortsol::run_sort(state->job, options);
    if (outcome.error) return fail(*outcome.error);
    state->stats = sortsol::to_stat_tri(state->job, outcome.figures);
    state->sorted = true;
    return SSI_OK;
  } catch (const std::bad_alloc&) {
    return fail(SSI_ERR_MEMORY);
  }
}

SORTSOL_API int32_t SSIGetStats(int32_t handle, StatTri* stats) {
  JobState* state = find_job(handle);
  if (!state) return fail(SSI_ERR_HANDLE);
  if (!stats || stats->size != static_cast<int32_t>(sizeof(StatTri))) return fail(SSI_ERR_ARGUMENT);
  if (!state->sorted) return fail(SSI_ERR_NO_STATS);
  std::memcpy(stats, &state->stats, sizeof(StatTri));
  return SSI_OK;
}

SORTSOL_API int32_t SSIFree(int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The message is stored directly because g_mutex is already held here. fail() would lock it
  // again, and std::mutex is not recursive.
  if (g_jobs.erase(handle) == 0) {
    g_last_message[SSI_ERR_HANDLE] = sortsol::generic_message(SSI_ERR_HANDLE);
    return SSI_ERR_HANDLE;
  }
  return SSI_OK;
}

SORTSOL_API int32_t SSIGetErrorMessage(int32_t code, char* text, int32_t* length) {
  // Argument errors of this function are returned without storing a message.
  if (!text || !length || *length <= 0) return SSI_ERR_ARGUMENT;
  std::string message;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_last_message.find(code);
    message = it != g_last_message.end() ? it->second : sortsol::generic_message(code);
  }
  // One byte is kept for the NUL. Example: with *length 10 and a 25-character message, 9 bytes are
  // copied, text[9] is NUL and *length becomes 9.
  const std::size_t room = static_cast<std::size_t>(*length) - 1;
  const std::size_t n = message.size() < room ? message.size() : room;
  std::memcpy(text, message.data(), n);
  text[n] = '\0';
  *length = static_cast<int32_t>(n);
  return SSI_OK;
}

}  // extern "C"
