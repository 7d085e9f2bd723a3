#pragma once

#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>

// Small helpers for code that calls Linux directly.
namespace vexo::posix {

// Closes a file descriptor on every way out.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and returns what close returned, for callers that must know
  // whether the data reached the file.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

namespace detail {
// strerror_r comes in two flavours; both are handled so the build does not
// depend on which one the C library offers.
[[maybe_unused]] inline const char* chosen(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] inline const char* chosen(const char* result, const char*) {
  return result;
}
}  // namespace detail

// The system's text for an errno value; safe from any thread.
inline std::string errnoText(int code) {
  char buffer[256] = {};
  return detail::chosen(::strerror_r(code, buffer, sizeof buffer), buffer);
}

}  // namespace vexo::posix
