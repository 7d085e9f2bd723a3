#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/fd_linux.h"
#include "base/file.h"
#include "base/format.h"

namespace vexo::file {
namespace {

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

CreateResult createExclusive(const std::string& path, std::string_view bytes) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    if (errno == EEXIST) return {};
    return {false, systemError("open", path, errno)};
  }
  if (Error e = writeAll(fd.get(), bytes, path)) {
    fd.close();
    ::unlink(path.c_str());
    return {false, e};
  }
  if (fd.close() != 0) return {true, systemError("close", path, errno)};
  return {true, {}};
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

  std::random_device random;
  std::string temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temporary = textf("%s.%d.tmp", path, static_cast<int>(random() & 0x7fffffff));
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw < 0 && errno != EEXIST) return systemError("open", temporary, errno);
  }
  if (raw < 0) return systemError("open", temporary, EEXIST);
  Descriptor fd(raw);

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

}  // namespace vexo::file
