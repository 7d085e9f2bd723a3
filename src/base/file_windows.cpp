#include <windows.h>

#include <random>

#include "base/file.h"
#include "base/file_windows.h"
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
// name goes to `temporary`, and the same name without ".tmp" to `stem`.
Error openTemporaryBeside(const std::string& path, win::Handle& file, std::string& temporary,
                          std::string& stem) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    stem = textf("%s.%d", path, static_cast<int>(random() & 0x7fffffff));
    temporary = stem + ".tmp";
    file.reset(::CreateFileW(win::longPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return {};
    DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
      return win::systemError("open", temporary, code);
  }
  return win::systemError("open", temporary, ERROR_FILE_EXISTS);
}

bool exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Deletes a file of our own, waiting out a scanner that holds it for a
// moment; a file that stays regardless is only clutter.
void removeOwnFile(const std::wstring& path) {
  retryWhileHeld([&] {
    if (::DeleteFileW(path.c_str())) return DWORD{0};
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? DWORD{0} : code;
  });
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
  std::string stem;
  win::Handle file;
  if (Error e = openTemporaryBeside(path, file, temporary, stem)) return {false, e};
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

ReplaceCalls systemReplaceCalls() {
  return {
      [](const std::wstring& replaced, const std::wstring& replacement,
         const std::wstring& backup) {
        return lastErrorUnless(::ReplaceFileW(replaced.c_str(), replacement.c_str(),
                                              backup.empty() ? nullptr : backup.c_str(),
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr));
      },
      [](const std::wstring& from, const std::wstring& to, DWORD flags) {
        return lastErrorUnless(::MoveFileExW(from.c_str(), to.c_str(), flags));
      },
  };
}

Error replaceAtomically(const std::string& path, std::string_view bytes,
                        const ReplaceCalls& calls) {
  const std::wstring target = win::longPath(path);
  std::string temporary;
  std::string stem;
  win::Handle file;
  if (Error e = openTemporaryBeside(path, file, temporary, stem)) return e;
  const std::wstring wideTemporary = win::longPath(temporary);

  Error failure = writeDurably(file.get(), bytes, temporary);
  if (!file.close() && !failure) failure = win::systemError("close", temporary, ::GetLastError());
  if (failure) {
    removeOwnFile(wideTemporary);
    return failure;
  }

  // ReplaceFileW keeps the original's attributes and security. It moves the
  // original aside before the new file takes its name, and can stop in
  // between (ERROR_UNABLE_TO_MOVE_REPLACEMENT and _2): the backup name
  // given here is then where the original is, rather than a name of the
  // system's choosing.
  const std::string backup = stem + ".old";
  const std::wstring wideBackup = win::longPath(backup);
  DWORD code = retryWhileHeld([&] { return calls.replaceFile(target, wideTemporary, wideBackup); });
  // A missing target, or one left half-replaced, is moved into place; a
  // hold that outlasted the tries would stop the move just the same.
  if (code != 0 && !heldForAMoment(code)) {
    code = retryWhileHeld([&] {
      return calls.moveFile(wideTemporary, target,
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
  }
  if (code == 0) {
    removeOwnFile(wideBackup);
    return {};
  }
  failure = win::systemError("rename", path, code);

  // A file is deleted only while another name holds the settings, so that a
  // failure never loses the only copy. With the file under its own name,
  // the original or the new content is there.
  if (exists(target)) {
    removeOwnFile(wideTemporary);
    removeOwnFile(wideBackup);
    return failure;
  }
  // The name is free: the original goes back to it when it can; it is the
  // scanner's hold on the new file that stopped the move, not one on it.
  if (exists(wideBackup) && retryWhileHeld([&] {
                              return calls.moveFile(wideBackup, target, MOVEFILE_WRITE_THROUGH);
                            }) == 0) {
    removeOwnFile(wideTemporary);
    return failure;
  }
  // Else both stay where they are, and the error says where.
  std::string where;
  if (exists(wideTemporary)) where = textf("the new content is kept in %s", temporary);
  if (exists(wideBackup)) {
    if (!where.empty()) where += "; ";
    where += textf("the previous content is kept in %s", backup);
  }
  if (where.empty()) return failure;
  return Error::make(textf("%s (%s)", failure.text(), where), ErrorKind::Generic, failure);
}

Error replaceAtomically(const std::string& path, std::string_view bytes) {
  return replaceAtomically(path, bytes, systemReplaceCalls());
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
