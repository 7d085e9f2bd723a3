/*
 * Turns a LocalTime into zero-padded text with snprintf: year, month and day joined by hyphens,
 * then hours, minutes and seconds joined by colons.
 */
#include "base/clock.h"

#include <cstdio>

namespace vexo {

std::string formatDateTime(const LocalTime& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return buffer;
}

std::string formatClock(const LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buffer;
}

}  // namespace vexo
