#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <type_traits>

// Time arithmetic that never overflows. The configuration gives durations
// as 64-bit counts of seconds or milliseconds, and in nanoseconds the
// larger of them do not fit: they saturate instead of wrapping around. A
// deadline beyond the end of the clock becomes the clock's last moment,
// which never comes, so it means no deadline at all.
namespace vexo {

using SteadyClock = std::chrono::steady_clock;
static_assert(std::is_same_v<SteadyClock::duration, std::chrono::nanoseconds>,
              "deadlines are counted in nanoseconds");

// The clock's last moment: a deadline that never comes.
inline constexpr SteadyClock::time_point kNoDeadline = SteadyClock::time_point::max();

// `count` times `factor` (at least 1) nanoseconds, clamped to what a count
// of nanoseconds can hold.
constexpr std::chrono::nanoseconds saturatingProduct(std::int64_t count, std::int64_t factor) {
  using Limits = std::numeric_limits<std::chrono::nanoseconds::rep>;
  if (factor <= 1) return std::chrono::nanoseconds(count);
  if (count > Limits::max() / factor) return std::chrono::nanoseconds::max();
  if (count < Limits::min() / factor) return std::chrono::nanoseconds::min();
  return std::chrono::nanoseconds(count * factor);
}

// A duration counted in whole nanoseconds or larger units (milliseconds,
// seconds) as nanoseconds, saturating.
template <class Rep, class Period>
constexpr std::chrono::nanoseconds saturatingNanoseconds(std::chrono::duration<Rep, Period> d) {
  static_assert(std::is_integral_v<Rep> && std::is_signed_v<Rep>, "whole signed counts only");
  using PerUnit = std::ratio_divide<Period, std::nano>;
  static_assert(PerUnit::den == 1, "units of whole nanoseconds only");
  return saturatingProduct(static_cast<std::int64_t>(d.count()), PerUnit::num);
}

// A configured count of milliseconds or seconds as nanoseconds, saturating.
constexpr std::chrono::nanoseconds fromMilliseconds(std::int64_t count) {
  return saturatingNanoseconds(std::chrono::duration<std::int64_t, std::milli>(count));
}
constexpr std::chrono::nanoseconds fromSeconds(std::int64_t count) {
  return saturatingNanoseconds(std::chrono::duration<std::int64_t>(count));
}

// A duration taken `times` times (at least 1), saturating.
constexpr std::chrono::nanoseconds saturatingTimes(std::chrono::nanoseconds d, std::int64_t times) {
  return saturatingProduct(d.count(), times);
}

// `from` moved by `d`, stopping at the clock's first or last moment.
constexpr SteadyClock::time_point deadlineAfter(SteadyClock::time_point from,
                                                std::chrono::nanoseconds d) {
  using Limits = std::numeric_limits<std::chrono::nanoseconds::rep>;
  const auto since = from.time_since_epoch().count();
  if (d.count() > 0 && since > Limits::max() - d.count()) return SteadyClock::time_point::max();
  if (d.count() < 0 && since < Limits::min() - d.count()) return SteadyClock::time_point::min();
  return from + d;
}

// The deadline `d` from now.
inline SteadyClock::time_point deadlineIn(std::chrono::nanoseconds d) {
  return deadlineAfter(SteadyClock::now(), d);
}

// The longest single wait on a condition. Some standard libraries (mingw's)
// move the time of a wait to the system clock by adding the time left to
// that clock's reading, which overflows for a far deadline and turns the
// wait into a busy loop; a wait in steps never asks for a far time.
inline constexpr std::chrono::hours kLongestWaitStep{1};

// One wait on the condition, ending at `until` at the latest and after one
// step at most; the caller checks again and comes back.
inline void waitStep(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                     SteadyClock::time_point until) {
  const SteadyClock::time_point stepEnd = deadlineIn(kLongestWaitStep);
  changed.wait_until(lock, until < stepEnd ? until : stepEnd);
}

// Waits until `done` holds or `until` passes; returns `done()`.
template <class Predicate>
bool waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
               SteadyClock::time_point until, Predicate done) {
  while (!done()) {
    if (SteadyClock::now() >= until) return done();
    waitStep(changed, lock, until);
  }
  return true;
}

}  // namespace vexo
