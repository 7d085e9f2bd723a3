#include "app/report_files.h"

#include "base/clock.h"
#include "base/file.h"
#include "base/format.h"
#include "base/text.h"

namespace vexo::app {

namespace {

// Enough for any computer name (Windows allows 63 bytes in DNS form, 15 in
// NetBIOS form) while keeping a whole path well under the old 260 limit.
constexpr size_t kMaxPartBytes = 64;

bool reservedByte(unsigned char c) {
  if (c < 0x20 || c == 0x7f) return true;
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string safeFileNamePart(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = utf8SequenceLength(text, pos);
    const auto first = static_cast<unsigned char>(text[pos]);
    // Stops at a whole character.
    if (out.size() + (length == 1 ? 1 : length) > kMaxPartBytes) break;
    if (length == 1 && (first >= 0x80 || reservedByte(first))) {
      out += '_';
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  // Windows drops dots and spaces at the end of a name, and a leading dot
  // hides a file elsewhere; neither may change what the name says.
  for (char& c : out) {
    if (c != '.' && c != ' ') break;
    c = '_';
  }
  for (auto it = out.rbegin(); it != out.rend() && (*it == '.' || *it == ' '); ++it)
    *it = '_';
  // No ".." anywhere, whatever a reader of the name does with it.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '.' && out[i + 1] == '.') out[i] = out[i + 1] = '_';
  }
  if (out.empty()) out.push_back('_');
  return out;
}

std::string reportBaseName(std::string_view computer, std::chrono::system_clock::time_point when) {
  const LocalTime t = toLocalTime(when);
  std::string stamp =
      textf("%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string name = "vexo-";
  if (!computer.empty()) {
    name += safeFileNamePart(computer);
    name += '-';
  }
  name += stamp;
  return name;
}

std::string textFileBytes(std::string_view text) {
  std::string out = "\xEF\xBB\xBF";
  out.reserve(text.size() + text.size() / 16 + 3);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

Error writeReportFile(const std::string& path, std::string_view bytes) {
  return file::replaceAtomically(path, bytes);
}

Error saveReportPair(const std::string& folder, const std::string& baseName, std::string_view text,
                     std::string_view json) {
  Error textError = writeReportFile(file::joinPath(folder, baseName + ".txt"), textFileBytes(text));
  Error jsonError = writeReportFile(file::joinPath(folder, baseName + ".json"), json);
  return Error::join({textError, jsonError});
}

}  // namespace vexo::app
