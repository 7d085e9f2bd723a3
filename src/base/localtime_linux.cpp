/*
 * Splits a time point into local calendar fields with localtime_r, correcting its 1900-based year
 * and 0-based month; on failure it returns a default LocalTime.
 */
#include <ctime>

#include "base/clock.h"

namespace vexo {

LocalTime toLocalTime(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  if (!::localtime_r(&seconds, &parts)) return {};
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace vexo
