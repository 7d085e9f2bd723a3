#include <windows.h>

#include <random>

#include "base/file.h"
#include "base/format.h"
#include "base/win_util_windows.h"

namespace vexo::file {
namespace {

Error writeAll(HANDLE file, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr))
      return win::systemError("write", path, ::GetLastError());
    bytes.remove_prefix(written);
  }
  return {};
}

// A virus scanner or the indexer opens a freshly written file for a moment,
// often without sharing; replacing or deleting it then fails with one of
// these until they let go. ERROR_UNABLE_TO_REMOVE_REPLACED is how the
// replacement reports the same hold on the file being replaced.
bool heldForAMoment(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// The waits between tries: about half a second in all, long enough for a
// scan of a small file and short enough for the user not to notice.
constexpr DWORD kHoldWaitsMs[] = {20, 40, 60, 80, 100, 100, 100};

// Runs a step that returns a system error code (0 on success) again while
// it fails with a momentary hold; returns the last code.
template <class Step>
DWORD retryWhileHeld(Step step) {
  DWORD code = step();
  for (DWORD wait : kHoldWaitsMs) {
    if (code == 0 || !heldForAMoment(code)) break;
    ::Sleep(wait);
    code = step();
  }
  return code;
}

DWORD lastErrorUnless(BOOL ok) {
  return ok ? 0 : ::GetLastError();
}

}  // namespace

WithError<std::string> read(const std::string& path, size_t maxBytes) {
  WithError<std::string> result;
  win::Handle file(::CreateFileW(win::widen(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    result.error = win::systemError("open", path, ::GetLastError());
    return result;
  }
  char buffer[16384];
  while (true) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      result.error = win::systemError("read", path, ::GetLastError());
      result.value.clear();
      return result;
    }
    if (n == 0) break;
    if (result.value.size() + n > maxBytes) {
      result.error = Error::make(textf("read %s: file is larger than %d bytes", path, maxBytes),
                                 ErrorKind::TooLarge);
      result.value.clear();
      return result;
    }
    result.value.append(buffer, n);
  }
  return result;
}

CreateResult createExclusive(const std::string& path, std::string_view bytes) {
  std::wstring wide = win::widen(path);
  win::Handle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return {};
    return {false, win::systemError("open", path, code)};
  }
  if (Error e = writeAll(file.get(), bytes, path)) {
    file.close();
    ::DeleteFileW(wide.c_str());
    return {false, e};
  }
  if (!file.close()) return {true, win::systemError("close", path, ::GetLastError())};
  return {true, {}};
}

Error replaceAtomically(const std::string& path, std::string_view bytes) {
  std::wstring target = win::widen(path);
  std::random_device random;
  std::string temporary;
  std::wstring wideTemporary;
  win::Handle file;
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    temporary = textf("%s.%d.tmp", path, static_cast<int>(random() & 0x7fffffff));
    wideTemporary = win::widen(temporary);
    HANDLE h = ::CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
        return win::systemError("open", temporary, code);
      continue;
    }
    file.reset(h);
  }
  if (!file.valid()) return win::systemError("open", temporary, ERROR_FILE_EXISTS);

  Error failure = writeAll(file.get(), bytes, temporary);
  if (!failure && !::FlushFileBuffers(file.get()))
    failure = win::systemError("sync", temporary, ::GetLastError());
  if (!file.close() && !failure) failure = win::systemError("close", temporary, ::GetLastError());
  if (!failure) {
    // ReplaceFileW keeps the original's attributes and security; it needs
    // an existing target, so a vanished one is simply moved into place.
    DWORD code = retryWhileHeld([&] {
      return lastErrorUnless(::ReplaceFileW(target.c_str(), wideTemporary.c_str(), nullptr,
                                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr));
    });
    // A hold that outlasted the tries would stop the move just the same.
    if (code != 0 && !heldForAMoment(code)) {
      code = retryWhileHeld([&] {
        return lastErrorUnless(::MoveFileExW(wideTemporary.c_str(), target.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
      });
    }
    if (code != 0) failure = win::systemError("rename", path, code);
  }
  if (failure) {
    // The temporary file must not stay behind, even when a scanner still
    // holds it for a moment. Should it stay regardless, the failure that
    // led here is still the one to report.
    retryWhileHeld([&] { return lastErrorUnless(::DeleteFileW(wideTemporary.c_str())); });
  }
  return failure;
}

std::string executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win::narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vexo::file
