#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/fd_linux.h"
#include "base/file.h"
#include "base/format.h"

namespace vexo::file {
namespace {

namespace fs = std::filesystem;

using Descriptor = posix::UniqueFd;

Error systemError(const char* op, const std::string& path, int code) {
  // A path through a file names nothing, as on Windows.
  ErrorKind kind = (code == ENOENT || code == ENOTDIR) ? ErrorKind::NotExist : ErrorKind::Generic;
  return Error::make(textf("%s %s: %s", op, path, posix::errnoText(code)), kind);
}

Error writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// A new file with a name of its own beside `path`, open for writing; its
// name goes to `temporary`.
WithError<Descriptor> openTemporaryBeside(const std::string& path, mode_t mode,
                                          std::string& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = textf("%s.%d.tmp", path, static_cast<int>(random() & 0x7fffffff));
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.valid()) return {std::move(fd), {}};
    if (errno != EEXIST) return {Descriptor(), systemError("open", temporary, errno)};
  }
  return {Descriptor(), systemError("open", temporary, EEXIST)};
}

// Writes everything and makes it durable, so that the file is whole before
// it gets its final name.
Error writeDurably(int fd, std::string_view bytes, const std::string& what) {
  if (Error e = writeAll(fd, bytes, what)) return e;
  if (::fsync(fd) != 0) return systemError("sync", what, errno);
  return {};
}

// How a whole new file ended up.
enum class Placement {
  Failed,       // Nothing is in place; the error tells why.
  Created,      // It is in place under its name.
  Existed,      // Another file had the name first; it is untouched.
  Unsupported,  // This way does not work here; nothing was left behind.
};

// Writes the bytes into a file without a name in the target's folder, then
// gives it the target's name unless that is taken. A process that dies on
// the way leaves nothing: a file without a name goes with its last
// descriptor.
WithError<Placement> createThroughUnnamedFile(const std::string& path, std::string_view bytes) {
  std::string folder = parentFolder(path);
  if (folder.empty()) folder = ".";
  Descriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    // The file system (or an old kernel) has no unnamed files.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return {Placement::Unsupported, {}};
    return {Placement::Failed, systemError("open", path, errno)};
  }
  if (Error e = writeDurably(fd.get(), bytes, path)) return {Placement::Failed, e};
  // The descriptor's entry under /proc names the unnamed file; linking it
  // fails when the name is taken, whoever took it.
  const std::string self = textf("/proc/self/fd/%d", fd.get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return {Placement::Created, {}};
  }
  const int code = errno;
  if (code == EEXIST) return {Placement::Existed, {}};
  // Without /proc the unnamed file cannot be named.
  if (code == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return {Placement::Unsupported, {}};
  return {Placement::Failed, systemError("link", path, code)};
}

// The same through a named temporary file beside the target, which is
// removed again on every way out but a sudden end of the process.
WithError<Placement> createThroughTemporaryFile(const std::string& path, std::string_view bytes) {
  std::string temporary;
  auto opened = openTemporaryBeside(path, 0644, temporary);
  if (opened.error) return {Placement::Failed, opened.error};
  Descriptor fd = std::move(opened.value);
  Error failure = writeDurably(fd.get(), bytes, temporary);
  if (!failure && fd.close() != 0) failure = systemError("close", temporary, errno);
  if (!failure) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      return {Placement::Created, {}};
    }
    int code = errno;
    // Where rename cannot keep an existing file, a hard link never
    // replaces one either.
    if (code == EINVAL || code == ENOSYS)
      code = ::link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (code == 0 || code == EEXIST) {
      ::unlink(temporary.c_str());
      return {code == 0 ? Placement::Created : Placement::Existed, {}};
    }
    failure = systemError("rename", path, code);
  }
  ::unlink(temporary.c_str());
  return {Placement::Failed, failure};
}

}  // namespace

WithError<std::string> read(const std::string& path, size_t maxBytes) {
  WithError<std::string> result;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    result.error = systemError("open", path, errno);
    return result;
  }
  char buffer[16384];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = systemError("read", path, errno);
      result.value.clear();
      return result;
    }
    if (n == 0) break;
    if (result.value.size() + static_cast<size_t>(n) > maxBytes) {
      result.error = Error::make(textf("read %s: file is larger than %d bytes", path, maxBytes),
                                 ErrorKind::TooLarge);
      result.value.clear();
      return result;
    }
    result.value.append(buffer, static_cast<size_t>(n));
  }
  return result;
}

CreateResult createWhole(const std::string& path, std::string_view bytes) {
  // Nearly every call finds the file there; nothing is written then.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return {};
  if (errno != ENOENT) return {false, systemError("stat", path, errno)};
  auto placed = createThroughUnnamedFile(path, bytes);
  if (placed.value == Placement::Unsupported) placed = createThroughTemporaryFile(path, bytes);
  return {placed.value == Placement::Created, placed.error};
}

Error replaceAtomically(const std::string& givenPath, std::string_view bytes) {
  // A link is followed, so that the file it names is replaced and the link
  // stays a link.
  std::string path = givenPath;
  if (char* resolved = ::realpath(givenPath.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  struct stat info {};
  mode_t mode = 0644;
  if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;

  std::string temporary;
  auto opened = openTemporaryBeside(path, 0600, temporary);
  if (opened.error) return opened.error;
  Descriptor fd = std::move(opened.value);

  Error failure = writeAll(fd.get(), bytes, temporary);
  if (!failure && ::fchmod(fd.get(), mode) != 0) failure = systemError("chmod", temporary, errno);
  if (!failure && ::fsync(fd.get()) != 0) failure = systemError("sync", temporary, errno);
  if (!failure && fd.close() != 0) failure = systemError("close", temporary, errno);
  if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0)
    failure = systemError("rename", path, errno);
  if (failure) ::unlink(temporary.c_str());
  return failure;
}

std::string executablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

Error createDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  if (ec) return errorf("mkdir %s: %s", path, ec.message());
  return {};
}

WithError<std::vector<std::string>> listFiles(const std::string& folder) {
  WithError<std::vector<std::string>> result;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) {
    result.error = errorf("open %s: %s", folder, ec.message());
    return result;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    result.value.push_back(it->path().filename().string());
  }
  if (ec) result.error = errorf("readdir %s: %s", folder, ec.message());
  return result;
}

bool isEmptyFile(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::path(path);
  return fs::is_regular_file(p, ec) && fs::file_size(p, ec) == 0 && !ec;
}

}  // namespace vexo::file
