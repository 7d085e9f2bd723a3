/*
 * Checks the built-in language files against English and against the tables compiled from them.
 * messagesOf reads a file's messages in file order. verbsByArgument maps each argument position to
 * the placeholder verbs that consume it, so translations can be compared regardless of word order.
 * The parameterized tests run once per built-in tag; two plain tests check the compiled tables and
 * a Chinese placeholder rule.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/format.h"
#include "base/yaml_doc.h"
#include "i18n/builtin_tables.h"
#include "i18n/i18n.h"

namespace vexo {
namespace {

// The messages of a built-in file, in file order.
std::vector<std::pair<std::string, std::string>> messagesOf(std::string_view tag) {
  std::vector<std::pair<std::string, std::string>> out;
  // The tag must name a built-in file, since the result is used without a check.
  auto doc = yaml::parse(*i18n::Builtin(tag));
  // A parse error or a missing messages map yields no messages, so the key-order check against
  // English fails instead of crashing.
  if (doc.error || !doc.value["messages"].IsMap()) return out;
  for (const auto& pair : doc.value["messages"])
    out.emplace_back(pair.first.Scalar(), pair.second.IsScalar() ? pair.second.Scalar() : "");
  return out;
}

// Which verb takes which argument, counted as the formatter counts: an
// explicit index moves the position, a plain verb takes the next one. Two
// texts that agree here take the same arguments the same way, whatever the
// order of the words around them.
std::map<int, std::string> verbsByArgument(std::string_view text) {
  std::map<int, std::string> verbs;
  // Argument positions start at 1. For example, "%[2]s %s" gives {2:"s", 3:"s"}, because the plain
  // verb takes the position after the explicit one.
  int next = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    // A trailing lone '%' has no verb and is ignored.
    if (text[i] != '%' || i + 1 >= text.size()) continue;
    ++i;
    // "%%" is a literal percent sign and takes no argument.
    if (text[i] == '%') continue;
    if (text[i] == '[') {
      size_t close = text.find(']', i);
      // An unclosed index stops the scan; the verbs found so far are returned.
      if (close == std::string_view::npos) break;
      next = std::stoi(std::string(text.substr(i + 1, close - i - 1)));
      // Skips past ']' to the width or verb that follows.
      i = close + 1;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;  // A width.
    // Appending lets repeated uses of one position show up, e.g. "%[1]s %[1]s" gives {1:"ss"}.
    if (i < text.size()) verbs[next++] += text[i];
  }
  return verbs;
}

class LanguageFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageFileTest, HasEveryKeyOnceInOrderAndNoEmptyText) {
  auto messages = messagesOf(GetParam());
  std::vector<std::string> keys;
  for (const auto& [key, text] : messages) {
    keys.push_back(key);
    EXPECT_FALSE(text.empty()) << GetParam() << ": " << key;
  }
  // English is the reference: every other file has its keys in its order.
  std::vector<std::string> english;
  for (const auto& [key, text] : messagesOf("en"))
    english.push_back(key);
  // Compared as whole vectors, so a missing, extra or reordered key fails.
  EXPECT_EQ(keys, english);
}

TEST_P(LanguageFileTest, PlaceholdersTakeTheSameArgumentsAsEnglish) {
  std::map<std::string, std::string> english;
  for (auto& [key, text] : messagesOf("en"))
    english[key] = text;
  for (const auto& [key, text] : messagesOf(GetParam())) {
    EXPECT_EQ(verbsByArgument(text), verbsByArgument(english[key]))
        << GetParam() << ": " << key << ": \"" << text << "\" against \"" << english[key] << "\"";
  }
}

TEST_P(LanguageFileTest, FormatsEveryKeyWithoutMarks) {
  std::map<std::string, std::string> english;
  for (auto& [key, text] : messagesOf("en"))
    english[key] = text;
  const Error sample = Error::make("sample error");
  for (const auto& [key, text] : messagesOf(GetParam())) {
    std::vector<FormatArg> args;
    // Arguments are chosen from the English verbs, so a translation that uses a different verb for
    // a position gets the wrong kind of argument.
    for (const auto& [index, verb] : verbsByArgument(english[key])) {
      if (verb == "d") {
        args.emplace_back(7);
      } else if (verb == "w") {
        args.emplace_back(sample);
      } else {
        args.emplace_back("text");
      }
    }
    // Any "%!" in the output is taken as the formatter's mark of a placeholder that did not fit
    // its argument.
    std::string out = formatMessage(text, args).text;
    EXPECT_EQ(out.find("%!"), std::string::npos) << GetParam() << ": " << key << ": " << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Builtin, LanguageFileTest,
                         ::testing::Values("en", "id", "my", "th", "vi", "zh-CN", "zh-TW"),
                         [](const auto& info) {
                           // Test parameter names allow only letters, digits and underscores, so
                           // "zh-CN" becomes "zh_CN".
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The tables compiled at build time hold what yaml-cpp reads from the same
// files: every text byte for byte, the name and the font.
TEST(LanguageFiles, BuiltinTablesMatchTheFilesAsYamlReadsThem) {
  std::vector<std::string> tableFiles;
  for (const i18n::BuiltinLanguage& language : i18n::builtinLanguages()) {
    const std::string fileName(language.fileName);
    tableFiles.push_back(fileName);
    // The tag is the file name without its ".yaml" suffix.
    const std::string tag = fileName.substr(0, fileName.size() - std::string_view(".yaml").size());
    auto doc = yaml::parse(*i18n::Builtin(tag));
    ASSERT_FALSE(doc.error) << fileName;
    const YAML::Node meta = doc.value["meta"];
    // A missing meta entry is compared as empty text.
    EXPECT_EQ(language.name, meta["name"] ? meta["name"].Scalar() : "") << fileName;
    EXPECT_EQ(language.font, meta["font"] ? meta["font"].Scalar() : "") << fileName;

    std::map<std::string, std::string> expected;
    for (const auto& [key, text] : messagesOf(tag))
      expected[key] = text;
    std::map<std::string, std::string> table;
    std::string previous;
    for (const i18n::BuiltinMessage& message : language.messages) {
      // previous starts empty, so strictly increasing keys prove the table is both sorted and free
      // of duplicates.
      EXPECT_LT(previous, message.key) << fileName << ": keys must be sorted and unique";
      previous = std::string(message.key);
      table[std::string(message.key)] = std::string(message.text);
    }
    EXPECT_EQ(table, expected) << fileName;
  }
  // The table list and the file-name list must match in the same order.
  EXPECT_EQ(tableFiles, i18n::BuiltinFileNames());
}

TEST(LanguageFiles, ChineseUsePlainPlaceholdersForDnsLines) {
  for (const char* tag : {"zh-CN", "zh-TW"}) {
    for (const auto& [key, text] : messagesOf(tag)) {
      if (key == "dns.ok" || key == "dns.fail") {
        // For these two keys the Chinese texts must use plain verbs only, with no explicit
        // argument index.
        EXPECT_EQ(text.find("%["), std::string::npos) << tag << ": " << key;
      }
    }
  }
}

}  // namespace
}  // namespace vexo
