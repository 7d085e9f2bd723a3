#include "i18n/i18n.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/embedded.h"
#include "base/file.h"
#include "base/text.h"
#include "base/yaml_doc.h"
#include "i18n/builtin_tables.h"

// The bytes of the files in i18n/language, embedded at build time; they are
// written out into the language folder and never parsed here.
std::span<const vexo::EmbeddedFile> vexoBuiltinLanguageFiles();

namespace vexo::i18n {
namespace {

// Looked up by string_view without building a key string.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using Messages = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

struct LanguageFile {
  std::string name;
  std::string font;
  std::shared_ptr<const Messages> messages;  // Null when the file has none.
};

// Where a catalog looks a key up: a user's file or a built-in table.
struct MessageSource {
  std::shared_ptr<const Messages> user;
  std::span<const BuiltinMessage> builtin;

  // The key's text; empty when the source has none.
  std::string_view find(std::string_view key) const {
    if (user) {
      auto it = user->find(key);
      return it == user->end() ? std::string_view() : std::string_view(it->second);
    }
    auto it =
        std::lower_bound(builtin.begin(), builtin.end(), key,
                         [](const BuiltinMessage& m, std::string_view k) { return m.key < k; });
    return it != builtin.end() && it->key == key ? it->text : std::string_view();
  }
};

// A catalog is built whole and never changed, so any thread may read it
// while another installs a new one.
struct Catalog {
  Lang lang;
  std::string font;
  std::vector<MessageSource> chain;
};

constexpr std::string_view kExtension = ".yaml";

WithError<LanguageFile> parseLanguageFile(std::string_view text) {
  WithError<LanguageFile> result;
  auto parsed = yaml::parse(text);
  if (parsed.error) {
    result.error = parsed.error;
    return result;
  }
  const YAML::Node& root = parsed.value;
  if (root.IsNull()) {
    result.error = Error::make("file is empty");
    return result;
  }
  if (!root.IsMap()) {
    result.error = Error::make("a language file must be a mapping with meta and messages");
    return result;
  }
  YAML::Node meta;
  if (Error e = yaml::readMap(root, "meta", meta)) return {{}, e};
  if (meta.IsDefined()) {
    if (Error e = yaml::readText(meta, "name", result.value.name)) return {{}, e};
    if (Error e = yaml::readText(meta, "font", result.value.font)) return {{}, e};
  }
  YAML::Node messages;
  if (Error e = yaml::readMap(root, "messages", messages)) return {{}, e};
  if (messages.IsDefined()) {
    auto dictionary = std::make_shared<Messages>();
    for (const auto& pair : messages) {
      std::string key;
      std::string value;
      if (Error e = yaml::scalarText(pair.first, "message key", key)) return {{}, e};
      if (!pair.second.IsNull()) {
        if (Error e = yaml::scalarText(pair.second, key, value)) return {{}, e};
      }
      dictionary->emplace(std::move(key), std::move(value));
    }
    result.value.messages = std::move(dictionary);
  }
  return result;
}

const BuiltinLanguage* builtinFor(std::string_view tag) {
  auto find = [](auto predicate) -> const BuiltinLanguage* {
    for (const BuiltinLanguage& f : builtinLanguages()) {
      if (predicate(f.fileName)) return &f;
    }
    return nullptr;
  };
  std::string exact = std::string(tag) + std::string(kExtension);
  if (auto* f = find([&](std::string_view n) { return n == exact; })) return f;
  std::string lower = toLowerAscii(tag) + std::string(kExtension);
  if (auto* f = find([&](std::string_view n) { return n == lower; })) return f;
  return find([&](std::string_view n) {
    return n.size() > kExtension.size() &&
           equalFold(n.substr(0, n.size() - kExtension.size()), tag);
  });
}

std::shared_mutex folderMutex;
std::string languageFolder;

std::string folder() {
  std::shared_lock lock(folderMutex);
  return languageFolder;
}

struct UserFile {
  std::optional<LanguageFile> file;
  Error error;
};

UserFile readUserFile(std::string_view tag) {
  std::string dir = folder();
  if (dir.empty()) return {};
  std::string path = file::joinPath(dir, std::string(tag) + std::string(kExtension));
  auto read = file::read(path, yaml::kMaxDocumentBytes);
  if (read.error) {
    if (read.error.is(ErrorKind::NotExist)) return {};
    if (!read.error.is(ErrorKind::TooLarge)) return {std::nullopt, read.error};
  }
  auto parsed =
      read.error ? WithError<LanguageFile>{{}, read.error} : parseLanguageFile(read.value);
  if (parsed.error) return {std::nullopt, errorf("%s.yaml: %w", tag, parsed.error)};
  return {std::move(parsed.value), {}};
}

std::string stemOf(std::string_view fileName) {
  if (fileName.size() <= kExtension.size()) return {};
  std::string_view ext = fileName.substr(fileName.size() - kExtension.size());
  if (!equalFold(ext, kExtension)) return {};
  return std::string(fileName.substr(0, fileName.size() - kExtension.size()));
}

// Lower-cased tag to tag as spelled; user files override the spelling of a
// built-in tag. Computed afresh every time so that edits count at once.
std::map<std::string, std::string> availableTags() {
  std::map<std::string, std::string> tags;
  for (const BuiltinLanguage& f : builtinLanguages()) {
    std::string stem = stemOf(f.fileName);
    if (!stem.empty()) tags[foldCase(stem)] = stem;
  }
  std::string dir = folder();
  if (!dir.empty()) {
    auto listing = file::listFiles(dir);
    for (const std::string& name : listing.value) {
      std::string stem = stemOf(name);
      if (!stem.empty()) tags[foldCase(stem)] = stem;
    }
  }
  return tags;
}

WithError<std::shared_ptr<const Catalog>> buildCatalog(const std::string& tag) {
  auto catalog = std::make_shared<Catalog>();
  catalog->lang.tag = tag;
  UserFile user = readUserFile(tag);
  const BuiltinLanguage* builtin = builtinFor(tag);
  const BuiltinLanguage* english = equalFold(tag, "en") ? nullptr : builtinFor("en");

  // The user's file first, then the built-in file of the language, then
  // English; the name comes only from the language's own files.
  auto add = [&](std::string_view name, std::string_view font, MessageSource source, bool own) {
    if (source.user || !source.builtin.empty()) catalog->chain.push_back(std::move(source));
    if (catalog->font.empty()) catalog->font = std::string(trimSpace(font));
    if (own && catalog->lang.name.empty()) catalog->lang.name = std::string(trimSpace(name));
  };
  if (user.file) add(user.file->name, user.file->font, {user.file->messages, {}}, true);
  if (builtin) add(builtin->name, builtin->font, {nullptr, builtin->messages}, true);
  if (english) add(english->name, english->font, {nullptr, english->messages}, false);
  if (catalog->lang.name.empty()) catalog->lang.name = tag;
  return {std::move(catalog), user.error};
}

// The current catalog: one reference, replaced whole and read whole. A
// short lock guards only the copy of the reference; formatting then works
// on a catalog nobody changes, so a text is never half in one language.
class CurrentCatalog {
 public:
  explicit CurrentCatalog(std::shared_ptr<const Catalog> first) : catalog_(std::move(first)) {}

  std::shared_ptr<const Catalog> load() {
    if (detectPending_.load(std::memory_order_acquire)) settleDetected();
    std::lock_guard lock(mutex_);
    return catalog_;
  }
  void store(std::shared_ptr<const Catalog> catalog) {
    std::lock_guard lock(mutex_);
    catalog_.swap(catalog);
    detectPending_.store(false, std::memory_order_release);
    // The old catalog is released after the lock, outside the critical path.
  }
  void detectLater() { detectPending_.store(true, std::memory_order_release); }

 private:
  // Builds the detected language's catalog once; a language chosen
  // meanwhile by `Use` wins over it.
  void settleDetected() {
    std::lock_guard building(buildMutex_);
    if (!detectPending_.load(std::memory_order_acquire)) return;
    auto built = buildCatalog(Detect());
    std::lock_guard lock(mutex_);
    if (!detectPending_.load(std::memory_order_acquire)) return;
    catalog_.swap(built.value);
    detectPending_.store(false, std::memory_order_release);
  }

  std::mutex mutex_;
  std::mutex buildMutex_;
  std::atomic<bool> detectPending_{false};
  std::shared_ptr<const Catalog> catalog_;
};

CurrentCatalog& currentCatalog() {
  // The first catalog is English from the built-in files alone; `Init`
  // makes sure it exists before a language folder could count.
  // Never destroyed: background tasks may still format texts while the
  // process exits.
  static CurrentCatalog* current = new CurrentCatalog(buildCatalog("en").value);
  return *current;
}

std::string_view lookup(const Catalog& catalog, std::string_view key) {
  for (const MessageSource& source : catalog.chain) {
    std::string_view text = source.find(key);
    if (!text.empty()) return text;
  }
  return key;
}

std::optional<std::string> matchOne(std::string_view raw) {
  std::string name(trimSpace(raw));
  std::replace(name.begin(), name.end(), '_', '-');
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty()) return std::nullopt;
  if (auto tag = Has(name)) return tag;

  std::vector<std::string> parts;
  splitInto(std::string_view(toLowerAscii(name)), '-', parts);
  if (parts[0] == "zh") {
    bool traditional = std::any_of(parts.begin() + 1, parts.end(), [](const std::string& p) {
      return p == "hant" || p == "hk" || p == "mo" || p == "tw";
    });
    if (auto tag = Has(traditional ? "zh-TW" : "zh-CN")) return tag;
  }
  return Has(parts[0]);
}

}  // namespace

Error Init(const std::string& dir) {
  currentCatalog();
  {
    std::unique_lock lock(folderMutex);
    languageFolder = dir;
  }
  if (Error e = file::createDirectories(dir)) return e;
  std::vector<Error> errors;
  for (const EmbeddedFile& f : vexoBuiltinLanguageFiles()) {
    const std::string path = file::joinPath(dir, f.name);
    auto created = file::createWhole(path, f.data());
    if (created.error) {
      errors.push_back(created.error);
    } else if (!created.created && file::isEmptyFile(path)) {
      // An empty copy, as a start that died while writing it used to leave,
      // holds nothing of the user's (it changes no text), so it gets the
      // built-in text again like a missing one.
      if (Error e = file::replaceAtomically(path, f.data())) errors.push_back(e);
    }
  }
  return Error::join(errors);
}

void UseDetectedWhenNeeded() {
  currentCatalog().detectLater();
}

Error Use(std::string_view name) {
  std::string tag = Has(name).value_or("en");
  auto built = buildCatalog(tag);
  currentCatalog().store(std::move(built.value));
  return built.error;
}

std::optional<std::string> Has(std::string_view name) {
  auto tags = availableTags();
  auto it = tags.find(foldCase(trimSpace(name)));
  if (it == tags.end()) return std::nullopt;
  return it->second;
}

std::string Match(std::span<const std::string> names) {
  for (const std::string& name : names) {
    if (auto tag = matchOne(name)) return *tag;
  }
  return "en";
}

std::string Detect() {
  return Match(systemLanguages());
}

std::string Resolve(std::string_view name) {
  if (auto tag = matchOne(name)) return *tag;
  return Detect();
}

std::vector<Lang> Available() {
  std::vector<Lang> langs;
  for (const auto& [lower, tag] : availableTags()) {
    Lang lang{tag, {}};
    UserFile user = readUserFile(tag);
    if (user.file) lang.name = std::string(trimSpace(user.file->name));
    if (lang.name.empty()) {
      if (const BuiltinLanguage* builtin = builtinFor(tag))
        lang.name = std::string(trimSpace(builtin->name));
    }
    if (lang.name.empty()) lang.name = tag;
    langs.push_back(std::move(lang));
  }
  std::sort(langs.begin(), langs.end(), [](const Lang& a, const Lang& b) {
    return a.name != b.name ? a.name < b.name : a.tag < b.tag;
  });
  return langs;
}

Lang Current() {
  return currentCatalog().load()->lang;
}

std::string Font() {
  return currentCatalog().load()->font;
}

std::optional<std::string_view> Builtin(std::string_view tag) {
  std::string name = std::string(tag) + std::string(kExtension);
  for (const EmbeddedFile& f : vexoBuiltinLanguageFiles()) {
    if (f.name == name) return f.data();
  }
  return std::nullopt;
}

std::vector<std::string> BuiltinFileNames() {
  std::vector<std::string> names;
  for (const EmbeddedFile& f : vexoBuiltinLanguageFiles())
    names.emplace_back(f.name);
  return names;
}

std::string text(std::string_view key) {
  auto catalog = currentCatalog().load();
  return std::string(lookup(*catalog, key));
}

Formatted formatKey(std::string_view key, std::span<const FormatArg> args) {
  auto catalog = currentCatalog().load();
  return formatMessage(lookup(*catalog, key), args);
}

}  // namespace vexo::i18n
