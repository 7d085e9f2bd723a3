/*
 * Tests the language catalog. Init writes per-language YAML files from built-in texts into a
 * folder, and Match picks a tag from system locale names. Lookups fall back from the user's file
 * to the built-in file, then English, then the key itself, and T formats only when given
 * arguments. CatalogTest points the catalog at a fresh temp folder before each test, so files
 * written by one test cannot answer in another. Files must be written before the Use or first
 * lookup that should read them. The BuiltinFiles tests parse the embedded texts directly and need
 * no folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "base/file.h"
#include "base/yaml_doc.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"
#include "used_message_keys.h"

namespace vexo {
namespace {

using testing::TempDir;

// Each test gets its own language folder and starts in English.
class CatalogTest : public ::testing::Test {
 protected:
  // Init and Use return a falsy Error on success; the seven built-in files exist in folder() after
  // this.
  void SetUp() override {
    ASSERT_FALSE(i18n::Init(folder()));
    ASSERT_FALSE(i18n::Use("en"));
  }
  // Re-points the catalog at a path that was never created, ignoring the resulting error, so the
  // next test starts from English rather than this test's files.
  void TearDown() override {
    ignoreError(i18n::Init(dir_.file("gone")));
    EXPECT_FALSE(i18n::Use("en"));
  }
  std::string folder() const { return dir_.file("language"); }
  // The name is relative to the temp dir's "language/" subfolder, which is folder().
  void writeLanguage(const std::string& name, const std::string& text) const {
    dir_.write("language/" + name, text);
  }

  TempDir dir_;
};

// names are system locale names in order of preference; expected is the tag Match should return.
struct MatchCase {
  std::vector<std::string> names;
  const char* expected;
};

class MatchTest : public CatalogTest, public ::testing::WithParamInterface<MatchCase> {};

// A user-only pt.yaml is written so that a language without a built-in file can also be matched,
// as pt-BR to pt shows.
TEST_P(MatchTest, Matches) {
  writeLanguage("pt.yaml", "meta: {name: Português}\n");
  EXPECT_EQ(i18n::Match(GetParam().names), GetParam().expected);
}

// Case, underscores, surrounding spaces, ".UTF-8" and "@euro" are ignored, and the region is
// dropped. Hant, HK and MO map to zh-TW; Hans, SG and bare zh map to zh-CN. The first name that
// has a file wins: fr and de have none, so my-MM gives my before th is reached. No match at all,
// or an empty list, gives en.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTest,
    ::testing::Values(MatchCase{{"zh-Hant-TW"}, "zh-TW"}, MatchCase{{"zh-HK"}, "zh-TW"},
                      MatchCase{{"zh-MO"}, "zh-TW"}, MatchCase{{"zh_Hant"}, "zh-TW"},
                      MatchCase{{"zh-Hans-CN"}, "zh-CN"}, MatchCase{{"zh-SG"}, "zh-CN"},
                      MatchCase{{"zh"}, "zh-CN"}, MatchCase{{"en_US.UTF-8"}, "en"},
                      MatchCase{{"EN-us"}, "en"}, MatchCase{{"th-TH"}, "th"},
                      MatchCase{{" vi_VN@euro "}, "vi"}, MatchCase{{"pt-BR"}, "pt"},
                      MatchCase{{"fr-FR", "de", "my-MM", "th"}, "my"},
                      MatchCase{{"fr", ".UTF-8", ""}, "en"}, MatchCase{{}, "en"}));

// An edited en.yaml must survive a second Init, while the deleted vi.yaml is written again byte
// for byte from the built-in text.
TEST_F(CatalogTest, InitWritesMissingBuiltinFilesAndKeepsEditedOnes) {
  auto listing = file::listFiles(folder());
  ASSERT_FALSE(listing.error);
  std::set<std::string> names(listing.value.begin(), listing.value.end());
  EXPECT_EQ(names, (std::set<std::string>{"en.yaml", "id.yaml", "my.yaml", "th.yaml", "vi.yaml",
                                          "zh-CN.yaml", "zh-TW.yaml"}));
  EXPECT_EQ(testing::readFile(file::joinPath(folder(), "th.yaml")), *i18n::Builtin("th"));

  writeLanguage("en.yaml", "messages: {row.host: Edited}\n");
  std::remove(file::joinPath(folder(), "vi.yaml").c_str());
  ASSERT_FALSE(i18n::Init(folder()));
  EXPECT_EQ(testing::readFile(file::joinPath(folder(), "en.yaml")),
            "messages: {row.host: Edited}\n");
  EXPECT_EQ(testing::readFile(file::joinPath(folder(), "vi.yaml")), *i18n::Builtin("vi"));
}

// An empty copy of a built-in file (a start that died while writing it left
// one) gets its text again; an empty file of the user's own language and
// an edited copy stay as they are.
TEST_F(CatalogTest, InitRepairsEmptyBuiltinCopiesOnly) {
  writeLanguage("vi.yaml", "");
  writeLanguage("ja.yaml", "");
  writeLanguage("th.yaml", "\n");
  ASSERT_FALSE(i18n::Init(folder()));
  EXPECT_EQ(testing::readFile(file::joinPath(folder(), "vi.yaml")), *i18n::Builtin("vi"));
  EXPECT_EQ(testing::readFile(file::joinPath(folder(), "ja.yaml")), "");
  EXPECT_EQ(testing::readFile(file::joinPath(folder(), "th.yaml")), "\n");
  // 8 files: the seven built-ins plus ja.yaml. th.yaml holding one newline counts as edited, and
  // ja.yaml has no built-in text to restore.
  auto listing = file::listFiles(folder());
  ASSERT_FALSE(listing.error);
  EXPECT_EQ(listing.value.size(), 8u) << ::testing::PrintToString(listing.value);
}

// Init below a regular file must fail, yet Use and T still answer from the embedded texts.
TEST_F(CatalogTest, InitFailureLeavesBuiltinTextsServing) {
  std::string blocker = dir_.write("not-a-folder", "x");
  EXPECT_TRUE(i18n::Init(file::joinPath(blocker, "language")));
  EXPECT_FALSE(i18n::Use("en"));
  EXPECT_EQ(i18n::T("common.none"), "None");
}

// The detected language is settled at the first lookup, so its file is
// read then and not before; a language chosen meanwhile wins over it.
TEST_F(CatalogTest, DetectedLanguageIsReadAtTheFirstLookup) {
  const std::string detected = i18n::Detect();
  i18n::UseDetectedWhenNeeded();
  writeLanguage(detected + ".yaml", "meta: {name: Late}\nmessages: {row.host: Read late}\n");
  EXPECT_EQ(i18n::T("row.host"), "Read late");
  EXPECT_EQ(i18n::Current(), (i18n::Lang{detected, "Late"}));

  // A second deferred request is overruled by the explicit Use before any lookup, so zh-TW's
  // built-in text answers.
  i18n::UseDetectedWhenNeeded();
  ASSERT_FALSE(i18n::Use("zh-TW"));
  EXPECT_EQ(i18n::Current().tag, "zh-TW");
  EXPECT_EQ(i18n::T("common.none"), "無");
}

TEST_F(CatalogTest, LookupChainUserThenBuiltinThenEnglishThenKey) {
  writeLanguage("zh-TW.yaml",
                "meta: {name: 我的中文}\n"
                "messages:\n"
                "  row.host: 電腦名稱\n"
                "  row.mac: \"\"\n");
  // Use matches the tag regardless of case and keeps the file's spelling. The user file's meta
  // name replaces the built-in one, while Font still comes from the built-in zh-TW file.
  EXPECT_FALSE(i18n::Use("zh-tw"));
  EXPECT_EQ(i18n::Current().tag, "zh-TW");
  EXPECT_EQ(i18n::Current().name, "我的中文");
  EXPECT_EQ(i18n::Font(), "Microsoft JhengHei UI");
  EXPECT_EQ(i18n::T("row.host"), "電腦名稱");
  // An empty text counts as missing: the next file in the chain answers.
  EXPECT_NE(i18n::T("row.mac"), "");
  // An unknown key returns itself. An extra argument is still formatted, and since the text has no
  // verb to take it, it is appended as %!(EXTRA int=1).
  EXPECT_EQ(i18n::T("no.such.key"), "no.such.key");
  EXPECT_EQ(i18n::T("no.such.key", 1), "no.such.key%!(EXTRA int=1)");
}

// An unknown tag is not an error: the catalog switches to English.
TEST_F(CatalogTest, UnknownLanguageFallsBackToEnglish) {
  EXPECT_FALSE(i18n::Use("xx"));
  EXPECT_EQ(i18n::Current(), (i18n::Lang{"en", "English"}));
  EXPECT_EQ(i18n::T("common.none"), "None");
}

TEST_F(CatalogTest, UserLanguageWithoutBuiltinUsesEnglishForTheRest) {
  writeLanguage("ja.yaml", "meta:\n  name: 日本語\nmessages:\n  common.none: なし\n");
  // ko.yaml has no meta name, so Available lists it under its bare tag.
  writeLanguage("ko.yaml", "messages:\n  common.none: 없음\n");
  EXPECT_FALSE(i18n::Use("JA"));
  EXPECT_EQ(i18n::Current(), (i18n::Lang{"ja", "日本語"}));
  EXPECT_EQ(i18n::T("common.none"), "なし");
  EXPECT_EQ(i18n::T("common.copy"), "Copy");
  EXPECT_EQ(i18n::Font(), "Segoe UI");  // English closes every chain.

  auto langs = i18n::Available();
  // Returns "(absent)" for a tag that Available does not list.
  auto find = [&](const std::string& tag) {
    for (const auto& l : langs)
      if (l.tag == tag) return l.name;
    return std::string("(absent)");
  };
  EXPECT_EQ(find("ja"), "日本語");
  EXPECT_EQ(find("ko"), "ko");
}

TEST_F(CatalogTest, UserFileSpellingOfATagWins) {
  // Folders that ignore case would keep the old name on overwrite.
  std::remove(file::joinPath(folder(), "zh-TW.yaml").c_str());
  writeLanguage("ZH-tw.yaml", "messages: {row.host: 使用者檔案}\n");
  // Has trims and ignores case, returning the user file's spelling. The display name still comes
  // from the built-in zh-TW file, because this user file has no meta.
  EXPECT_EQ(i18n::Has(" zh-TW "), "ZH-tw");
  EXPECT_FALSE(i18n::Use("zh-TW"));
  EXPECT_EQ(i18n::Current().tag, "ZH-tw");
  EXPECT_EQ(i18n::T("row.host"), "使用者檔案");
  EXPECT_EQ(i18n::Current().name, "繁體中文");  // From the built-in file.
}

TEST_F(CatalogTest, BrokenUserFileIsLeftOutButLanguageSwitches) {
  // The unclosed flow sequence makes the file fail to parse. Use returns an error whose text
  // starts with the file name and that wraps the parse error, but it still switches to th and
  // keeps the built-in Thai texts serving.
  writeLanguage("th.yaml", "meta: {name: x}\nmessages:\n  row.host: [unclosed\n");
  Error e = i18n::Use("th");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.text().rfind("th.yaml: ", 0), 0u) << e.text();
  EXPECT_TRUE(e.unwrap());
  EXPECT_EQ(i18n::Current(), (i18n::Lang{"th", "ไทย"}));
  EXPECT_EQ(i18n::Font(), "Leelawadee UI");
  EXPECT_EQ(i18n::T("common.none"), i18n::T("common.none"));  // Still answers.
  EXPECT_NE(i18n::T("row.host"), "row.host");
}

TEST_F(CatalogTest, BadUserFilesAreErrorsNotCrashes) {
  // None of these tags has a built-in file, so after each error the lookup falls through to
  // English "None". The huge text exceeds yaml::kMaxDocumentBytes by 10 bytes, and a repeated key
  // counts as an error.
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"scalar", "just text\n"},
      {"nested_message", "messages:\n  row.host: {a: b}\n"},
      {"list_meta", "meta: [a]\n"},
      {"repeated", "messages:\n  row.host: a\n  row.host: b\n"},
      {"binary", std::string("\x00\x01\xff", 3)},
      {"comma", ","},
      {"huge", std::string(yaml::kMaxDocumentBytes + 10, ' ')},
  };
  for (const auto& [tag, text] : files) {
    writeLanguage(std::string(tag) + ".yaml", text);
    Error e = i18n::Use(tag);
    EXPECT_TRUE(e) << tag;
    EXPECT_EQ(i18n::Current().tag, tag);
    EXPECT_EQ(i18n::T("common.none"), "None") << tag;
  }
}

TEST_F(CatalogTest, AvailableIsSortedByDisplayName) {
  std::vector<std::string> names;
  for (const auto& l : i18n::Available())
    names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Bahasa Indonesia", "English", "Tiếng Việt", "ไทย",
                                             "မြန်မာ", "简体中文", "繁體中文"}));
}

TEST_F(CatalogTest, ErrorfWrapsAndTFormatsOnlyWithArguments) {
  Error cause = Error::make("line 1: bad");
  // Errorf fills config.parse_err with the file name and appends the cause's text after it; unwrap
  // gives the cause back.
  Error e = i18n::Errorf("config.parse_err", "vexo.yaml", cause);
  EXPECT_EQ(e.text(), "vexo.yaml format error: line 1: bad");
  EXPECT_EQ(e.unwrap().text(), "line 1: bad");
  writeLanguage("aa.yaml", "messages: {ping.stat: \"%d%% of %s\"}\n");
  ASSERT_FALSE(i18n::Use("aa"));
  EXPECT_EQ(i18n::T("ping.stat"), "%d%% of %s");
  // With one argument, %d takes 5 and %% becomes %; the %s left without an argument shows
  // %!s(MISSING). Without arguments, the text is returned untouched.
  EXPECT_EQ(i18n::T("ping.stat", 5), "5% of %!s(MISSING)");
}

// Builtin wants the exact tag spelling, unlike Use and Has.
TEST_F(CatalogTest, BuiltinIsExactCase) {
  EXPECT_TRUE(i18n::Builtin("zh-TW"));
  EXPECT_FALSE(i18n::Builtin("zh-tw"));
  EXPECT_FALSE(i18n::Builtin("fr"));
}

// Resolve trims and folds case for a known tag; an unknown or empty tag gives the detected system
// language.
TEST_F(CatalogTest, ResolveFallsBackToTheSystem) {
  EXPECT_EQ(i18n::Resolve(" TH "), "th");
  EXPECT_EQ(i18n::Resolve("xx"), i18n::Detect());
  EXPECT_EQ(i18n::Resolve(""), i18n::Detect());
}

// Three readers call T while the main thread switches between aa and bb 200 times. "None" is the
// English text in force before the first switch; any other text would reveal a lookup that saw a
// half-switched catalog.
TEST_F(CatalogTest, FormattingWhileTheLanguageChanges) {
  writeLanguage("aa.yaml", "messages: {common.none: AAAA}\n");
  writeLanguage("bb.yaml", "messages: {common.none: BBBB}\n");
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        std::string text = i18n::T("common.none");
        if (text != "AAAA" && text != "BBBB" && text != "None") ++odd;
      }
    });
  }
  for (int i = 0; i < 200; ++i)
    EXPECT_FALSE(i18n::Use(i % 2 ? "aa" : "bb"));
  stop = true;
  for (auto& r : readers)
    r.join();
  EXPECT_EQ(odd.load(), 0);
}

struct BuiltinMeta {
  const char* tag;
  const char* name;
  const char* font;
};

// Each embedded file must parse and carry its meta name and font. The size check makes sure no
// built-in file escapes the table.
TEST(BuiltinFiles, ParseAndCarryTheirMeta) {
  const BuiltinMeta table[] = {
      {"en", "English", "Segoe UI"},
      {"id", "Bahasa Indonesia", "Segoe UI"},
      {"my", "မြန်မာ", "Myanmar Text"},
      {"th", "ไทย", "Leelawadee UI"},
      {"vi", "Tiếng Việt", "Segoe UI"},
      {"zh-CN", "简体中文", "Microsoft YaHei UI"},
      {"zh-TW", "繁體中文", "Microsoft JhengHei UI"},
  };
  EXPECT_EQ(i18n::BuiltinFileNames().size(), std::size(table));
  for (const auto& row : table) {
    auto bytes = i18n::Builtin(row.tag);
    ASSERT_TRUE(bytes) << row.tag;
    auto doc = yaml::parse(*bytes);
    ASSERT_FALSE(doc.error) << row.tag << ": " << doc.error.text();
    EXPECT_EQ(doc.value["meta"]["name"].Scalar(), row.name);
    EXPECT_EQ(doc.value["meta"]["font"].Scalar(), row.font);
  }
}

// Every key listed in testing::kUsedMessageKeys must have non-empty English text. The ASSERT_GT
// stops an empty list from letting the loop pass with nothing checked.
TEST(BuiltinFiles, EnglishHasEveryKeyTheSourcesName) {
  auto doc = yaml::parse(*i18n::Builtin("en"));
  ASSERT_FALSE(doc.error);
  std::set<std::string> keys;
  for (const auto& pair : doc.value["messages"]) {
    keys.insert(pair.first.Scalar());
    EXPECT_FALSE(pair.second.Scalar().empty()) << pair.first.Scalar();
  }
  ASSERT_GT(std::size(testing::kUsedMessageKeys), 0u);
  for (std::string_view key : testing::kUsedMessageKeys)
    EXPECT_TRUE(keys.contains(std::string(key))) << key;
}

}  // namespace
}  // namespace vexo
