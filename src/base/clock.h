#pragma once

#include <chrono>
#include <string>

namespace vexo {

// A moment broken down in the computer's own time zone.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12.
  int day = 0;
  int hour = 0;  // 0 to 23.
  int minute = 0;
  int second = 0;
};

LocalTime toLocalTime(std::chrono::system_clock::time_point when);

// "2026-11-18 09:05:03": the date and time of a collection.
std::string formatDateTime(const LocalTime& when);
// "09:05:03": a time of day on the 24-hour clock.
std::string formatClock(const LocalTime& when);

}  // namespace vexo
