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

// A new file with a name of its own beside `path`, open for writing; its
// name goes to `temporary`.
Error openTemporaryBeside(const std::string& path, win::Handle& file, std::string& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = textf("%s.%d.tmp", path, static_cast<int>(random() & 0x7fffffff));
    file.reset(::CreateFileW(win::longPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return {};
    DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
      return win::systemError("open", temporary, code);
  }
  return win::systemError("open", temporary, ERROR_FILE_EXISTS);
}

// Writes everything and makes it durable, so that the file is whole before
// it gets its final name.
Error writeDurably(HANDLE file, std::string_view bytes, const std::string& what) {
  if (Error e = writeAll(file, bytes, what)) return e;
  if (!::FlushFileBuffers(file)) return win::systemError("sync", what, ::GetLastError());
  return {};
}

}  // namespace

WithError<std::string> read(const std::string& path, size_t maxBytes) {
  WithError<std::string> result;
  win::Handle file(::CreateFileW(win::longPath(path).c_str(), GENERIC_READ,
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

CreateResult createWhole(const std::string& path, std::string_view bytes) {
  std::wstring target = win::longPath(path);
  // Nearly every call finds the file there; nothing is written then.
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  if (DWORD code = ::GetLastError(); code != ERROR_FILE_NOT_FOUND) {
    return {false, win::systemError("open", path, code)};
  }
  std::string temporary;
  win::Handle file;
  if (Error e = openTemporaryBeside(path, file, temporary)) return {false, e};
  const std::wstring wideTemporary = win::longPath(temporary);

  CreateResult result;
  result.error = writeDurably(file.get(), bytes, temporary);
  if (!file.close() && !result.error)
    result.error = win::systemError("close", temporary, ::GetLastError());
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is
  // taken, whoever took it.
  if (!result.error) {
    if (::MoveFileExW(wideTemporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      result.created = true;
      return result;
    }
    DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
      result.error = win::systemError("rename", path, code);
  }
  ::DeleteFileW(wideTemporary.c_str());
  return result;
}

Error replaceAtomically(const std::string& path, std::string_view bytes) {
  std::wstring target = win::longPath(path);
  std::string temporary;
  win::Handle file;
  if (Error e = openTemporaryBeside(path, file, temporary)) return e;
  const std::wstring wideTemporary = win::longPath(temporary);

  Error failure = writeDurably(file.get(), bytes, temporary);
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

bool isEmptyFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(win::longPath(path).c_str(), GetFileExInfoStandard, &data))
    return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && data.nFileSizeHigh == 0 &&
         data.nFileSizeLow == 0;
}

// Made here rather than through std::filesystem, whose Windows side takes
// no path of MAX_PATH characters or more.
Error createDirectories(const std::string& path) {
  const std::wstring target = win::longPath(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return win::systemError("mkdir", path, ERROR_ALREADY_EXISTS);
  }
  const std::string parent = parentFolder(path);
  if (!parent.empty() && parent != path) {
    if (Error e = createDirectories(parent)) return e;
  }
  if (::CreateDirectoryW(target.c_str(), nullptr)) return {};
  const DWORD code = ::GetLastError();
  // Someone else may have made it meanwhile.
  if (code == ERROR_ALREADY_EXISTS) {
    const DWORD now = ::GetFileAttributesW(target.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) return {};
  }
  return win::systemError("mkdir", path, code);
}

WithError<std::vector<std::string>> listFiles(const std::string& folder) {
  WithError<std::vector<std::string>> result;
  const std::string pattern = folder.empty() ? std::string("*") : joinPath(folder, "*");
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(win::longPath(pattern).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    result.error = win::systemError("open", folder, ::GetLastError());
    return result;
  }
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    result.value.push_back(win::narrow(found.cFileName));
  } while (::FindNextFileW(search, &found));
  const DWORD code = ::GetLastError();
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) result.error = win::systemError("readdir", folder, code);
  return result;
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
