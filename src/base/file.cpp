#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/format.h"

// The parts of file handling that std::filesystem serves alike on every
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

Error createDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(toPath(path), ec);
  if (ec) return errorf("mkdir %s: %s", path, ec.message());
  return {};
}

WithError<std::vector<std::string>> listFiles(const std::string& folder) {
  WithError<std::vector<std::string>> result;
  std::error_code ec;
  fs::directory_iterator it(toPath(folder), ec);
  if (ec) {
    result.error = errorf("open %s: %s", folder, ec.message());
    return result;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    result.value.push_back(fromPath(it->path().filename()));
  }
  if (ec) result.error = errorf("readdir %s: %s", folder, ec.message());
  return result;
}

bool isEmptyFile(const std::string& path) {
  std::error_code ec;
  const fs::path p = toPath(path);
  return fs::is_regular_file(p, ec) && fs::file_size(p, ec) == 0 && !ec;
}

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
