/*
 * Windows helpers that convert between UTF-8 and wide strings, put long paths into the extended
 * form, turn system error codes into text and Error values, load system libraries, and start
 * Winsock once. widen and narrow sit under the rest, and errorText supplies the reason in every
 * error built here.
 */
#include "base/win_util_windows.h"
#include "base/winsock_windows.h"

#include "base/format.h"
#include "base/text.h"

namespace vexo::win {

std::wstring widen(std::string_view utf8) {
  std::u16string wide = utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string narrow(std::wstring_view wide) {
  return utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring longPath(std::string_view utf8) {
  std::wstring path = widen(utf8);
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The sizing call counts the terminator and the filling call does not. So a length at or past
  // `needed` means the path changed between the two calls, and the input is kept.
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  // Folders are made with room for an 8.3 name, so their limit is lower.
  constexpr std::size_t kShortLimit = MAX_PATH - 12;
  // With MAX_PATH at 260 the limit is 248, so a full path of 247 characters is returned as given.
  if (full.size() < kShortLimit) return path;
  // "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string errorText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) {
    text = narrow(std::wstring_view(buffer, length));
    // This drops the line break, trailing blanks and the final period that system messages end
    // with.
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
  }
  if (buffer) ::LocalFree(buffer);
  if (text.empty()) text = textf("Windows error %d", static_cast<std::int64_t>(code));
  return text;
}

Error systemError(const char* op, const std::string& path, DWORD code) {
  ErrorKind kind = (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
                       ? ErrorKind::NotExist
                       : ErrorKind::Generic;
  return Error::make(textf("%s %s: %s", op, path, errorText(code)), kind);
}

Error loadSystemLibrary(const wchar_t* name) {
  // Never freed: the program calls into it until it ends.
  if (::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr) return {};
  const DWORD code = ::GetLastError();
  return Error::make(textf("%s: %s", narrow(name), errorText(code)));
}

Error startSockets() {
  // A static local is set up once even with concurrent callers, and every later call reports that
  // first result.
  static const int status = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (status == 0) return {};
  return Error::make(textf("WSAStartup: %s", errorText(static_cast<DWORD>(status))));
}

}  // namespace vexo::win
