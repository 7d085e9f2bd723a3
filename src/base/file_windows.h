#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

// The Windows side of replacing a file, open to tests.
namespace vexo::file {

// The two calls that put a replacement in its place, each returning 0 or the
// system's error code. Tests stand in for them to play outcomes that the
// system gives only now and then.
struct ReplaceCalls {
  // As ReplaceFileW; an empty backup name is none.
  std::function<DWORD(const std::wstring& replaced, const std::wstring& replacement,
                      const std::wstring& backup)>
      replaceFile;
  // As MoveFileExW.
  std::function<DWORD(const std::wstring& from, const std::wstring& to, DWORD flags)> moveFile;
};

// The system's own calls.
ReplaceCalls systemReplaceCalls();

// `replaceAtomically` with the given calls.
Error replaceAtomically(const std::string& path, std::string_view bytes, const ReplaceCalls& calls);

}  // namespace vexo::file
