/*
 * TempDir makes a fresh folder under the system temp directory, named with a random number and a
 * per-process counter. It keeps the path as a UTF-8 string, which toPath turns back into a path
 * for each file system call. The destructor gathers errors in an error_code instead of throwing.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/file.h"

namespace vexo::testing {
namespace {

namespace fs = std::filesystem;

// The path is built from char8_t, so the bytes are read as UTF-8 rather than in the narrow native
// encoding.
fs::path toPath(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  auto base = fs::temp_directory_path();
  auto dir = base / ("vexo-test-" + std::to_string(random()) + "-" + std::to_string(++counter));
  // This throws std::filesystem::filesystem_error if the folder cannot be made.
  fs::create_directories(dir);
  auto u8 = dir.u8string();
  path_.assign(u8.begin(), u8.end());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore write access that a test may have taken away, so removal works.
  fs::permissions(toPath(path_), fs::perms::owner_all, fs::perm_options::add, ec);
  // Errors go into ec instead of being thrown, because a destructor must not throw.
  for (auto it = fs::recursive_directory_iterator(toPath(path_), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(toPath(path_), ec);
}

std::string TempDir::file(std::string_view name) const {
  return file::joinPath(path_, name);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  std::string path = file(name);
  std::ofstream out(toPath(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(toPath(path), std::ios::binary);
  std::ostringstream content;
  // A file that failed to open leaves the stream empty, so an empty string comes back.
  content << in.rdbuf();
  return content.str();
}

}  // namespace vexo::testing
