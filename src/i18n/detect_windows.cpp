/*
 * Reads the user's preferred Windows interface languages, most preferred first, as names such as
 * zh-TW. The system function is looked up once at run time and called twice: first for the length,
 * then to fill the buffer. Any failure gives an empty list.
 */
#include <windows.h>

#include "base/win_util_windows.h"
#include "i18n/i18n.h"

namespace vexo::i18n {
namespace {

using GetLanguagesFn = BOOL(WINAPI*)(DWORD, PULONG, PZZWSTR, PULONG);

GetLanguagesFn bindGetUserPreferredUILanguages() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<GetLanguagesFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "GetUserPreferredUILanguages")));
}

}  // namespace

std::vector<std::string> systemLanguages() {
  constexpr DWORD kLanguageName = 8;  // MUI_LANGUAGE_NAME: names such as zh-TW.
  // Null when kernel32 does not export the function; then every call returns an empty list.
  static const GetLanguagesFn getLanguages = bindGetUserPreferredUILanguages();
  std::vector<std::string> names;
  if (!getLanguages) return names;
  ULONG count = 0;
  ULONG length = 0;
  if (!getLanguages(kLanguageName, &count, nullptr, &length) || length == 0) return names;
  std::wstring buffer(length, L'\0');
  if (!getLanguages(kLanguageName, &count, buffer.data(), &length)) return names;
  // A list of names, each ended by a null, the whole ended by another null.
  for (size_t start = 0; start < buffer.size() && buffer[start] != L'\0';) {
    size_t end = buffer.find(L'\0', start);
    // A list missing its final null ends at the buffer's end.
    if (end == std::wstring::npos) end = buffer.size();
    names.push_back(win::narrow(std::wstring_view(buffer).substr(start, end - start)));
    start = end + 1;
  }
  return names;
}

}  // namespace vexo::i18n
