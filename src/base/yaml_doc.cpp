#include "base/yaml_doc.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "base/text.h"

namespace vexo::yaml {
namespace {

int lineOf(const YAML::Node& node) {
  return node.Mark().line + 1;
}

Error wrongKind(const YAML::Node& node, std::string_view what, std::string_view expected) {
  if (node.Mark().is_null()) return errorf("%s: expected %s", what, expected);
  return errorf("line %d: %s: expected %s", lineOf(node), what, expected);
}

// The mappings and sequences of a document, each once. Aliases make a
// document a graph: nodes shared many times over ("a: &a [...]", then "*a"
// everywhere) or a node that holds itself ("&a [*a]").
class Containers {
 public:
  // False when the node was seen before. Nodes are told apart by identity;
  // their place in the text sorts them first, so that the search is short.
  bool firstVisit(const YAML::Node& node) {
    std::vector<YAML::Node>& here = byPlace_[node.Mark().pos];
    for (const YAML::Node& seen : here) {
      if (seen.is(node)) return false;
    }
    here.push_back(node);
    return true;
  }

 private:
  std::unordered_map<int, std::vector<YAML::Node>> byPlace_;
};

// yaml-cpp keeps every pair of a mapping, also a repeated key, and finds
// the first one; a repeated key is a mistake in the file, so it is refused.
// The walk uses its own stack so that nesting never deepens the call stack,
// and visits each mapping and sequence once, however often aliases name it.
Error checkRepeatedKeys(const YAML::Node& root) {
  std::vector<YAML::Node> pending{root};
  Containers visited;
  while (!pending.empty()) {
    YAML::Node node = pending.back();
    pending.pop_back();
    if (!(node.IsSequence() || node.IsMap()) || !visited.firstVisit(node)) continue;
    if (node.IsSequence()) {
      for (const auto& item : node)
        pending.push_back(item);
    } else {
      // A set, not a list: a mapping of many thousand keys is checked in
      // time that grows with its size, not with its size squared.
      std::unordered_set<std::string> seen;
      for (const auto& pair : node) {
        if (pair.first.IsScalar()) {
          const std::string& key = pair.first.Scalar();
          if (!seen.insert(key).second)
            return errorf("line %d: mapping key \"%s\" already defined", lineOf(pair.first), key);
        }
        pending.push_back(pair.second);
      }
    }
  }
  return {};
}

// Notes where a document's first value starts; an empty document has none.
class FirstValue : public YAML::EventHandler {
 public:
  std::optional<YAML::Mark> mark;

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark& at, YAML::anchor_t) override { note(at); }
  void OnScalar(const YAML::Mark& at, const std::string&, YAML::anchor_t,
                const std::string&) override {
    note(at);
  }
  void OnSequenceStart(const YAML::Mark& at, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    note(at);
  }
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark& at, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    note(at);
  }
  void OnMapEnd() override {}

 private:
  void note(const YAML::Mark& at) {
    if (!mark) mark = at;
  }
};

// yaml-cpp ends the first document early at a line indented less than its
// first value ("  a: 1" then "b: 2") and at a document marker, and Load
// then drops the rest without a word. Values after the first document are
// refused, so that no setting of the file is silently ignored. Only the
// second document is looked at: a loop over all of them can run for ever
// on some malformed input.
//
// yaml-cpp also takes a quoted text left open at the end of the file for
// closed when line breaks follow it, but not when the file ends inside it;
// the text is read here without its trailing blanks so that such a file
// fails.
Error checkSingleDocument(std::string_view whole) {
  const size_t end = whole.find_last_not_of(" \t\r\n");
  std::istringstream stream(
      std::string(whole.substr(0, end == std::string_view::npos ? 0 : end + 1)));
  YAML::Parser parser(stream);
  FirstValue first;
  if (!parser.HandleNextDocument(first)) return {};
  FirstValue second;
  if (!parser.HandleNextDocument(second) || !second.mark) return {};
  return errorf("line %d: values after the end of the first YAML document", second.mark->line + 1);
}

// Whether the text holds more than blanks, comments and document markers.
// yaml-cpp reads some malformed input (a lone ",") as an empty document;
// such text must fail rather than pass for an empty file.
bool hasContent(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimSpace(text.substr(start, end - start));
    if (line.starts_with("\xEF\xBB\xBF")) line = trimSpace(line.substr(3));  // Byte order mark.
    if (!line.empty() && line[0] != '#' && line != "---" && line != "...") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

WithError<YAML::Node> parse(std::string_view text) {
  WithError<YAML::Node> result;
  if (text.size() > kMaxDocumentBytes) {
    result.error = errorf("file is larger than %d bytes", kMaxDocumentBytes);
    return result;
  }
  if (!isValidUtf8(text)) {
    result.error = Error::make("file is not valid UTF-8");
    return result;
  }
  // YAML allows no control character but tab and line breaks; yaml-cpp
  // takes some for the end of the file or of the document and would
  // silently drop what follows them.
  const auto control = std::find_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f;
  });
  if (control != text.end()) {
    const auto line = std::count(text.begin(), control, '\n');
    result.error = errorf("line %d: control character %d is not allowed", line + 1,
                          static_cast<int>(static_cast<unsigned char>(*control)));
    return result;
  }
  try {
    // Load reads only the first document; LoadAll can loop on some
    // malformed input.
    const std::string whole(text);
    result.value = YAML::Load(whole);
    if (result.value.IsNull() && hasContent(text)) {
      result.error = Error::make("the file holds no YAML values");
    } else if (Error e = checkSingleDocument(whole)) {
      result.error = e;
    } else {
      result.error = checkRepeatedKeys(result.value);
    }
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) {
      result.error = Error::make(e.msg.empty() ? std::string(e.what()) : e.msg);
    } else {
      result.error = errorf("line %d, column %d: %s", e.mark.line + 1, e.mark.column + 1, e.msg);
    }
  } catch (const std::exception& e) {
    result.error = Error::make(e.what());
  }
  if (result.error) result.value = YAML::Node();
  return result;
}

Error scalarText(const YAML::Node& node, std::string_view what, std::string& out) {
  if (!node.IsScalar()) return wrongKind(node, what, "a text");
  out = node.Scalar();
  return {};
}

Error readText(const YAML::Node& map, const char* key, std::string& out) {
  YAML::Node node = map[key];
  if (!node.IsDefined() || node.IsNull()) return {};
  return scalarText(node, key, out);
}

Error readInt(const YAML::Node& map, const char* key, std::int64_t& out) {
  YAML::Node node = map[key];
  if (!node.IsDefined() || node.IsNull()) return {};
  if (!node.IsScalar()) return wrongKind(node, key, "a whole number");
  std::string_view text = trimSpace(node.Scalar());
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return errorf("line %d: cannot read %s as a whole number for %s", lineOf(node),
                  quote(node.Scalar()), key);
  out = value;
  return {};
}

Error readMap(const YAML::Node& map, const char* key, YAML::Node& out) {
  YAML::Node node = map[key];
  if (!node.IsDefined() || node.IsNull()) return {};
  if (!node.IsMap()) return wrongKind(node, key, "a mapping");
  out = node;
  return {};
}

Error readList(const YAML::Node& map, const char* key, YAML::Node& out) {
  YAML::Node node = map[key];
  if (!node.IsDefined() || node.IsNull()) return {};
  if (!node.IsSequence()) return wrongKind(node, key, "a list");
  out = node;
  return {};
}

}  // namespace vexo::yaml
