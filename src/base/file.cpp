#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/format.h"

// The parts of path handling that std::filesystem serves alike on every
// platform. Paths cross into it as UTF-8 (char8_t) so that Windows does not
// read them in its legacy code page.
namespace vexo::file {
namespace {

namespace fs = std::filesystem;

fs::path toPath(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const fs::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return fromPath(toPath(folder) / toPath(name));
}

std::string parentFolder(std::string_view path) {
  return fromPath(toPath(path).parent_path());
}

std::string baseName(std::string_view path) {
  return fromPath(toPath(path).filename());
}

}  // namespace vexo::file
