#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"

// Small helpers for code that calls Windows directly.
namespace vexo::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// A path as Windows' file calls take it at any length. They refuse paths of
// MAX_PATH characters and more unless given in the extended form
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), which must be full
// and is taken as it stands, so a long path is made full first; a shorter
// one stays as it is.
std::wstring longPath(std::string_view utf8);

// The system's text for an error code, without the trailing line break.
std::string errorText(DWORD code);

// "OP PATH: reason" for a failed call; a missing file or folder gives an
// error of kind `NotExist`.
Error systemError(const char* op, const std::string& path, DWORD code);

// Loads a library from the system's folder and keeps it for the rest of the
// run, so that calls into it (delay-loaded ones included) find it loaded.
// An error names the library when this system cannot load it.
Error loadSystemLibrary(const wchar_t* name);

// Closes a handle on every way out.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void reset(HANDLE handle) {
    close();
    handle_ = handle;
  }
  bool close() {
    bool ok = true;
    if (valid()) ok = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

}  // namespace vexo::win
