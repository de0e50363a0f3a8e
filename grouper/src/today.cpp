/*
 * Caches today's local date as "DDMMYYYY" text, as a Ymd and as a day number, converting only when
 * the clock's second changes.
 */
#include "today.h"

#include <cstdio>
#include <ctime>

#include "grouper/controls.h"

namespace grouper {

const Today& today() {
  // -1 makes the first call convert.
  static std::time_t converted_at = static_cast<std::time_t>(-1);
  static Today cached;
  const std::time_t now = std::time(nullptr);
  if (now != converted_at) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    // Only the 8 date characters are copied, not the NUL.
    for (std::size_t i = 0; i < cached.text.size(); ++i) cached.text[i] = buf[i];
    cached.date = Ymd{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    cached.day = day_number(cached.date);
    converted_at = now;
  }
  return cached;
}

std::array<char, 8> reference_date() { return today().text; }

}  // namespace grouper
