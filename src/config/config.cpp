#include "config/config.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/embedded.h"
#include "base/file.h"
#include "base/format.h"
#include "base/text.h"
#include "base/yaml_doc.h"
#include "netinfo/publicip.h"

// Generated at build time from config/template.yaml.
std::span<const vexo::EmbeddedFile> vexoConfigTemplate();

namespace vexo::config {
namespace {

constexpr const char* kFileName = "vexo.yaml";
// Saving the language reads the user's file whole; anything beyond this is
// not a settings file.
constexpr size_t kMaxSaveBytes = 16 << 20;

// What reading a file has taken so far, against the limits of what one file
// may expand to.
class Budget {
 public:
  Error takeItems(std::int64_t count) {
    items_ += count;
    if (items_ <= kMaxExpandedItems) return {};
    return Error::coded(say("config.too_many_items", kMaxExpandedItems), ErrorKind::TooLarge);
  }
  Error takeText(size_t bytes) {
    textBytes_ += bytes;
    if (textBytes_ <= kMaxExpandedTextBytes) return {};
    return Error::coded(say("config.too_much_text", kMaxExpandedTextBytes), ErrorKind::TooLarge);
  }

 private:
  std::int64_t items_ = 0;
  size_t textBytes_ = 0;
};

size_t textBytes(const Check& c) {
  return c.Type.size() + c.Name.size() + c.Host.size() + c.Server.size();
}

size_t textBytes(const Profile& p) {
  size_t bytes = p.Name.size();
  for (const Check& c : p.Checks)
    bytes += textBytes(c);
  return bytes;
}

// What an item or a profile adds to the expansion: itself, its items and
// its texts.
Error take(Budget& budget, const Check& c) {
  if (Error e = budget.takeItems(1)) return e;
  return budget.takeText(textBytes(c));
}

Error take(Budget& budget, const Profile& p) {
  if (Error e = budget.takeItems(1 + static_cast<std::int64_t>(p.Checks.size()))) return e;
  return budget.takeText(textBytes(p));
}

// The mappings read so far, by node. An alias names a node read before; it
// is copied instead of read again, since reading looks up each key in a
// mapping that may hold thousands of them. Nodes are told apart by
// identity, grouped by their place in the text so that the search is short.
template <class T>
class ReadBefore {
 public:
  const T* find(const YAML::Node& node) const {
    auto here = byPlace_.find(node.Mark().pos);
    if (here == byPlace_.end()) return nullptr;
    for (const auto& [seen, value] : here->second) {
      if (seen.is(node)) return &value;
    }
    return nullptr;
  }
  void add(const YAML::Node& node, const T& value) {
    byPlace_[node.Mark().pos].emplace_back(node, value);
  }

 private:
  std::unordered_map<int, std::vector<std::pair<YAML::Node, T>>> byPlace_;
};

// Reads the keys of the file into an empty configuration, failing on the
// first value of the wrong kind and once the file expands past its limits.
class Reader {
 public:
  Error read(const YAML::Node& root, Config& c);

 private:
  Error readCheck(const YAML::Node& node, Check& c);
  Error readProfile(const YAML::Node& node, Profile& p);
  Error readRedact(const YAML::Node& root, Config& c);
  Error readCountedText(const YAML::Node& map, const char* key, std::string& out) {
    if (Error e = yaml::readText(map, key, out)) return e;
    return budget_.takeText(out.size());
  }

  Budget budget_;
  ReadBefore<Check> checks_;
  ReadBefore<Profile> profiles_;
};

Error Reader::readCheck(const YAML::Node& node, Check& c) {
  if (node.IsNull()) return budget_.takeItems(1);
  if (!node.IsMap())
    return errorf("line %d: checks: each item must be a mapping", node.Mark().line + 1);
  if (const Check* before = checks_.find(node)) {
    c = *before;
    return take(budget_, c);
  }
  for (auto [key, field] : {std::pair{"type", &c.Type}, std::pair{"name", &c.Name},
                            std::pair{"host", &c.Host}, std::pair{"server", &c.Server}}) {
    if (Error e = yaml::readText(node, key, *field)) return e;
  }
  for (auto [key, field] :
       {std::pair{"port", &c.Port}, std::pair{"count", &c.Count},
        std::pair{"timeout_ms", &c.TimeoutMS}, std::pair{"max_hops", &c.MaxHops},
        std::pair{"stop_after", &c.StopAfter}}) {
    if (Error e = yaml::readInt(node, key, *field)) return e;
  }
  checks_.add(node, c);
  return take(budget_, c);
}

Error Reader::readProfile(const YAML::Node& node, Profile& p) {
  if (node.IsNull()) return budget_.takeItems(1);
  if (!node.IsMap())
    return errorf("line %d: profiles: each profile must be a mapping", node.Mark().line + 1);
  if (const Profile* before = profiles_.find(node)) {
    p = *before;
    return take(budget_, p);
  }
  // The profile counts before its items, so that a profile holding too
  // many stops at the first item past the limit.
  if (Error e = budget_.takeItems(1)) return e;
  if (Error e = readCountedText(node, "name", p.Name)) return e;
  YAML::Node checks;
  if (Error e = yaml::readList(node, "checks", checks)) return e;
  if (checks.IsDefined()) {
    for (const YAML::Node& item : checks) {
      Check c;
      if (Error e = readCheck(item, c)) return e;
      p.Checks.push_back(std::move(c));
    }
  }
  profiles_.add(node, p);
  return {};
}

// The words of `redact`. A word the program does not know is named in a
// warning and then hides every kind, as does a value that is no word: a
// slip in the setting must not publish what the user meant to hide.
Error Reader::readRedact(const YAML::Node& root, Config& c) {
  const YAML::Node node = root["redact"];
  if (!node.IsDefined() || node.IsNull()) return {};
  auto notWords = [&](const YAML::Node& at) {
    c.Warnings.push_back(say("config.redact_not_words", at.Mark().line + 1));
    c.Redact = RedactSet::all();
  };
  auto word = [&](const YAML::Node& item) -> Error {
    const std::string& text = item.Scalar();
    if (Error e = budget_.takeText(text.size())) return e;
    const std::string folded = foldCase(trimSpace(text));
    if (folded.empty()) return {};
    if (auto kind = parseRedactWord(folded)) {
      c.Redact.add(*kind);
      return {};
    }
    Message warning = say("config.redact_unknown", std::string(trimSpace(text)));
    if (std::find(c.Warnings.begin(), c.Warnings.end(), warning) == c.Warnings.end())
      c.Warnings.push_back(std::move(warning));
    c.Redact = RedactSet::all();
    return {};
  };
  // One word alone is taken as a list of one.
  if (node.IsScalar()) return word(node);
  if (!node.IsSequence()) {
    notWords(node);
    return {};
  }
  for (const YAML::Node& item : node) {
    if (item.IsNull()) continue;
    if (!item.IsScalar()) {
      notWords(item);
      return {};
    }
    if (Error e = word(item)) return e;
  }
  return {};
}

Error Reader::read(const YAML::Node& root, Config& c) {
  if (root.IsNull()) return {};
  if (!root.IsMap()) return Error::make("the file must be a mapping of settings");
  if (Error e = readCountedText(root, "title", c.Title)) return e;
  if (Error e = yaml::readInt(root, "refresh_seconds", c.RefreshSeconds)) return e;
  YAML::Node services;
  if (Error e = yaml::readList(root, "public_ip_services", services)) return e;
  if (services.IsDefined()) {
    for (const YAML::Node& item : services) {
      std::string url;
      if (!item.IsNull()) {
        if (Error e = yaml::scalarText(item, "public_ip_services", url)) return e;
        if (Error e = budget_.takeText(url.size())) return e;
      }
      c.PublicIPServices.push_back(std::move(url));
    }
  }
  if (Error e = yaml::readInt(root, "public_ip_timeout_seconds", c.PublicIPTimeoutSeconds))
    return e;
  YAML::Node defaults;
  if (Error e = yaml::readMap(root, "check_defaults", defaults)) return e;
  if (defaults.IsDefined()) {
    auto& d = c.CheckDefaults;
    for (auto [key, field] :
         {std::pair{"count", &d.Count}, std::pair{"timeout_ms", &d.TimeoutMS},
          std::pair{"max_hops", &d.MaxHops}, std::pair{"stop_after", &d.StopAfter}}) {
      if (Error e = yaml::readInt(defaults, key, *field)) return e;
    }
  }
  YAML::Node profiles;
  if (Error e = yaml::readList(root, "profiles", profiles)) return e;
  if (profiles.IsDefined()) {
    for (const YAML::Node& item : profiles) {
      Profile p;
      if (Error e = readProfile(item, p)) return e;
      c.Profiles.push_back(std::move(p));
    }
  }
  YAML::Node link;
  if (Error e = yaml::readMap(root, "link_button", link)) return e;
  if (link.IsDefined()) {
    if (Error e = readCountedText(link, "caption", c.LinkButton.Caption)) return e;
    if (Error e = readCountedText(link, "url", c.LinkButton.URL)) return e;
  }
  if (Error e = readRedact(root, c)) return e;
  if (Error e = readCountedText(root, "cli_output", c.CliOutput)) return e;
  if (Error e = readCountedText(root, "save_reports", c.SaveReports)) return e;
  return readCountedText(root, "language", c.Language);
}

Config complete(const Config& parsed) {
  Config c = Default();
  if (!parsed.Title.empty() && parsed.Title != "vexo") c.Title = parsed.Title;
  c.RefreshSeconds = parsed.RefreshSeconds > 0 ? parsed.RefreshSeconds : 0;
  if (!parsed.PublicIPServices.empty()) c.PublicIPServices = parsed.PublicIPServices;
  if (parsed.PublicIPTimeoutSeconds > 0) c.PublicIPTimeoutSeconds = parsed.PublicIPTimeoutSeconds;
  const auto& d = parsed.CheckDefaults;
  if (d.Count > 0) c.CheckDefaults.Count = d.Count;
  if (d.TimeoutMS > 0) c.CheckDefaults.TimeoutMS = d.TimeoutMS;
  if (d.MaxHops > 0) c.CheckDefaults.MaxHops = std::min(d.MaxHops, kMaxHops);
  if (d.StopAfter > 0) c.CheckDefaults.StopAfter = d.StopAfter;
  c.Language = std::string(trimSpace(parsed.Language));
  c.Redact = parsed.Redact;
  c.Warnings = parsed.Warnings;
  // An unknown word is never ignored in silence: a script asking for
  // another format must hear that it got the text.
  std::string output = toLowerAscii(trimSpace(parsed.CliOutput));
  if (output == kCliOutputJson) {
    c.CliOutput = kCliOutputJson;
  } else if (!output.empty() && output != kCliOutputText) {
    c.Warnings.push_back(say("config.unknown_word", "cli_output", parsed.CliOutput,
                             textf("%s, %s", kCliOutputText, kCliOutputJson), kCliOutputText));
  }
  c.SaveReports = std::string(trimSpace(parsed.SaveReports));
  c.Profiles = normalizeProfiles(parsed.Profiles, c.CheckDefaults);
  std::string url(trimSpace(parsed.LinkButton.URL));
  if (!url.empty()) {
    std::string caption(trimSpace(parsed.LinkButton.Caption));
    c.LinkButton = {caption, url};
  }
  return c;
}

// Where the first document of the text ends: the start of a line "..."
// or, after some content, a line "---"; else the end of the text.
size_t endOfFirstDocument(std::string_view text) {
  auto isMarker = [](std::string_view line, std::string_view marker) {
    return line.starts_with(marker) &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '\t' || line[3] == '\r');
  };
  bool content = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (isMarker(line, "...") || (content && isMarker(line, "---"))) return start;
    std::string_view trimmed = trimSpace(line);
    if (!trimmed.empty() && trimmed[0] != '#' && trimmed[0] != '%' && !isMarker(line, "---"))
      content = true;
    start = end + 1;
  }
  return text.size();
}

}  // namespace

Config Default() {
  Config c;
  c.Title = "Vexo";
  c.RefreshSeconds = 0;
  c.PublicIPServices = netinfo::builtinServices();
  c.PublicIPTimeoutSeconds = 3;
  c.CliOutput = kCliOutputText;
  return c;
}

namespace {
Error parseFailure(std::string_view fileName, const Error& cause) {
  return Error::coded(say("config.parse_err", fileName, cause), ErrorKind::Generic, cause);
}
}  // namespace

WithError<Config> Load(const std::string& path) {
  auto read = file::read(path, yaml::kMaxDocumentBytes);
  Error parseError;
  if (read.error) {
    if (read.error.is(ErrorKind::NotExist)) return {Default(), {}};
    if (!read.error.is(ErrorKind::TooLarge)) return {Default(), read.error};
    parseError = Error::make(textf("file is larger than %d bytes", yaml::kMaxDocumentBytes));
  }
  if (parseError) return {Default(), parseFailure(file::baseName(path), parseError)};
  return Parse(read.value, file::baseName(path));
}

WithError<Config> Parse(std::string_view text, std::string_view fileName) {
  Config parsed;
  auto document = yaml::parse(text);
  Error parseError = document.error ? document.error : Reader().read(document.value, parsed);
  if (parseError) return {Default(), parseFailure(fileName, parseError)};
  return {complete(parsed), {}};
}

WithError<bool> EnsureFile(const std::string& path) {
  // An empty file is left as it is: it may be the user's own choice of no
  // profiles and the defaults, which an empty file means.
  auto result = file::createWhole(path, Template());
  return {result.created, result.error};
}

namespace {

// The file must stay valid UTF-8 or it no longer loads at all; a tag that
// is not (a file name from another encoding) is written with its invalid
// bytes replaced.
std::string writtenTag(std::string_view tag) {
  return isValidUtf8(tag) ? std::string(tag) : utf16ToUtf8(utf8ToUtf16(tag));
}

}  // namespace

std::string withLanguageLine(std::string_view text, std::string_view tag) {
  std::string line = "language: " + quote(writtenTag(tag));
  // The first line that starts in column 1 with "language", optional blanks
  // and a colon; the rest of that line, a comment included, is replaced.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view candidate = text.substr(start, end - start);
    if (candidate.starts_with("language")) {
      size_t k = 8;
      while (k < candidate.size() && (candidate[k] == ' ' || candidate[k] == '\t'))
        ++k;
      if (k < candidate.size() && candidate[k] == ':') {
        std::string out(text.substr(0, start));
        out += line;
        out += text.substr(end);
        return out;
      }
    }
    size_t next = text.find('\n', start);
    if (next == std::string_view::npos) break;
    start = next + 1;
  }

  // No language line yet: one is added to the settings, which may be
  // indented, and before a marker that ends them, so that it is read
  // with them.
  std::string_view lineBreak = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string indent;
  if (auto document = yaml::parse(text); !document.error && document.value.IsMap()) {
    for (const auto& pair : document.value) {
      indent.assign(static_cast<size_t>(std::max(0, pair.first.Mark().column)), ' ');
      break;
    }
  }
  const size_t at = endOfFirstDocument(text);
  std::string out(text.substr(0, at));
  if (!out.empty() && out.back() != '\n') out += lineBreak;
  out += lineBreak;
  out += indent;
  out += "# 介面語系：對應 language/ 目錄下的檔名（en、zh-TW、zh-CN…），留空＝自動偵測。";
  out += lineBreak;
  out += indent;
  out += line;
  out += lineBreak;
  out += text.substr(at);
  return out;
}

WithError<std::string> rewriteLanguage(std::string_view text, std::string_view tag) {
  std::string out = withLanguageLine(text, tag);
  auto before = Parse(text, kFileName);
  if (before.error) return {std::move(out), {}};
  auto after = Parse(out, kFileName);
  Config expected = std::move(before.value);
  expected.Language = std::string(trimSpace(writtenTag(tag)));
  if (after.error || after.value != expected)
    return {{}, Error::make("the language line cannot be added without changing other settings")};
  return {std::move(out), {}};
}

Error SaveLanguage(const std::string& path, std::string_view tag) {
  if (Error e = EnsureFile(path).error) return e;
  auto read = file::read(path, kMaxSaveBytes);
  if (read.error) return read.error;
  auto rewritten = rewriteLanguage(read.value, tag);
  if (rewritten.error) return rewritten.error;
  return file::replaceAtomically(path, rewritten.value);
}

std::string DefaultPath() {
  std::string exe = file::executablePath();
  if (exe.empty()) return kFileName;
  return file::joinPath(file::parentFolder(exe), kFileName);
}

std::string_view Template() {
  return vexoConfigTemplate().front().data();
}

std::optional<Profile> Config::FindProfile(
    std::string_view name, const std::function<std::string(const Profile&)>& nameOf) const {
  std::string wanted = foldCase(trimSpace(name));
  for (const Profile& p : Profiles) {
    if (foldCase(nameOf(p)) == wanted) return p;
  }
  return std::nullopt;
}

}  // namespace vexo::config
