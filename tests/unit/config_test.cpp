/*
 * Tests configuration loading and rewriting. Load reads a file and Parse reads text under a given
 * file name. Each gives a Config whose values are checked over Default(), plus warnings for soft
 * mistakes. A file that cannot be used gives a format error and the defaults in force. Alias
 * expansion is bounded by item and text limits. EnsureFile writes Template() only when the file is
 * missing. withLanguageLine, rewriteLanguage and SaveLanguage replace or add the top-level
 * language line and leave the rest of the file as it was. Rendered messages are compared in
 * English, so each fixture test first selects that catalogue.
 */
#include <gtest/gtest.h>

#include "render/report.h"
#include "render/words.h"

#include "base/file.h"
#include "base/yaml_doc.h"
#include "config/config.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"

namespace vexo::config {
namespace {

using testing::TempDir;

// Selects English in SetUp because the tests compare rendered message text.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }

  // Writes the text to vexo.yaml in the test's folder and loads it, so error messages name that
  // file.
  WithError<Config> load(std::string_view text) { return Load(dir_.write("vexo.yaml", text)); }

  TempDir dir_;
};

// A missing file is not an error, and neither is a file with only blank lines or comments.
TEST_F(ConfigTest, MissingAndEmptyFilesGiveDefaultsWithoutError) {
  auto missing = Load(dir_.file("none.yaml"));
  EXPECT_FALSE(missing.error);
  EXPECT_EQ(missing.value, Default());
  for (const char* text : {"", "\n\n", "# nothing set\n"}) {
    auto empty = load(text);
    EXPECT_FALSE(empty.error) << text;
    EXPECT_EQ(empty.value, Default());
  }
  Config d = Default();
  EXPECT_EQ(d.Title, "Vexo");
  EXPECT_EQ(d.RefreshSeconds, 0);
  EXPECT_EQ(d.PublicIPServices.size(), 3u);
  EXPECT_EQ(d.PublicIPTimeoutSeconds, 3);
  // The field order is count, timeout in ms, max hops, then stop-after, as the {count, max_hops,
  // stop_after, timeout_ms} case below shows.
  EXPECT_EQ(d.CheckDefaults, (CheckDefaults{4, 1000, 30, 5}));
  EXPECT_TRUE(d.Profiles.empty());
  EXPECT_EQ(d.LinkButton, LinkButton{});
  EXPECT_EQ(d.Language, "");
}

// Out-of-range values fall back to defaults. refresh_seconds -5 gives 0, timeout 0 gives 3, an
// empty service list gives the default three, and count 0 and stop_after -1 keep 4 and 5, so the
// check defaults become {4, 250, 12, 5}. Unknown keys are ignored.
TEST_F(ConfigTest, CompletesValuesOverDefaults) {
  auto r = load(
      "title: '  My Office  '\n"
      "refresh_seconds: -5\n"
      "public_ip_timeout_seconds: 0\n"
      "public_ip_services: []\n"
      "check_defaults: {count: 0, max_hops: 12, stop_after: -1, timeout_ms: 250}\n"
      "language: '  zh-TW '\n"
      "link_button: {caption: '', url: '  https://example.com/<ip>  '}\n"
      "unknown_key: {anything: [1, 2]}\n");
  ASSERT_FALSE(r.error) << render::words(r.error);
  const Config& c = r.value;
  // The title keeps its spaces, while the language and the link URL are trimmed.
  EXPECT_EQ(c.Title, "  My Office  ");
  EXPECT_EQ(c.RefreshSeconds, 0);
  EXPECT_EQ(c.PublicIPTimeoutSeconds, 3);
  EXPECT_EQ(c.PublicIPServices, Default().PublicIPServices);
  EXPECT_EQ(c.CheckDefaults, (CheckDefaults{4, 250, 12, 5}));
  EXPECT_EQ(c.Language, "zh-TW");
  // An empty caption is kept as empty and rendered with the default wording.
  EXPECT_EQ(render::linkCaption(c.LinkButton), "Open web page");
  EXPECT_EQ(c.LinkButton.URL, "https://example.com/<ip>");
}

// The output word: known words in any case and spacing; an unknown one
// falls back to text with a warning that names it, and the file stays valid.
TEST_F(ConfigTest, CliOutputWords) {
  // warned says whether exactly one unknown-word warning is expected.
  struct Case {
    const char* yaml;
    std::string_view output;
    bool warned;
  } cases[] = {
      {"", kCliOutputText, false},
      {"cli_output: text", kCliOutputText, false},
      {"cli_output: json", kCliOutputJson, false},
      {"cli_output: \" JSON \"", kCliOutputJson, false},
      {"cli_output: \"\"", kCliOutputText, false},
      {"cli_output: xml", kCliOutputText, true},
      {"cli_output: 1", kCliOutputText, true},
  };
  for (const Case& c : cases) {
    // Every case also sets save_reports with spaces around it, checking that this path is trimmed
    // whatever cli_output says.
    auto r = Parse(std::string(c.yaml) + "\nsave_reports: \"  /tmp/r \"\n", "vexo.yaml");
    EXPECT_FALSE(r.error) << c.yaml;
    EXPECT_EQ(r.value.CliOutput, c.output) << c.yaml;
    EXPECT_EQ(r.value.SaveReports, "/tmp/r") << c.yaml;
    ASSERT_EQ(r.value.Warnings.size(), c.warned ? 1u : 0u) << c.yaml;
    if (c.warned) {
      EXPECT_EQ(r.value.Warnings[0].key, "config.unknown_word");
      // substr(12) drops the 12 characters of "cli_output: ", leaving the value as written, such
      // as "xml", which the warning must name.
      EXPECT_NE(render::words(r.value.Warnings[0]).find(std::string(c.yaml).substr(12)),
                std::string::npos)
          << render::words(r.value.Warnings[0]);
    }
  }
  // Unlike an unknown word, a value of the wrong kind fails the whole file.
  auto list = Parse("cli_output: [json]\n", "vexo.yaml");
  EXPECT_TRUE(list.error) << "a list where a word belongs fails the file, as for every key";
}

// Only the exact lowercase "vexo" and the empty title fall back to "Vexo". Other spellings are
// kept as written.
TEST_F(ConfigTest, TitleVexoCountsAsUnset) {
  EXPECT_EQ(load("title: vexo\n").value.Title, "Vexo");
  EXPECT_EQ(load("title: VEXO\n").value.Title, "VEXO");
  EXPECT_EQ(load("title: ''\n").value.Title, "Vexo");
}

TEST_F(ConfigTest, NullValuesCountAsUnset) {
  auto r = load("title: ~\nlanguage:\nrefresh_seconds: null\nlink_button: ~\nprofiles:\n");
  ASSERT_FALSE(r.error) << render::words(r.error);
  EXPECT_EQ(r.value, Default());
}

// A caption without a URL leaves the whole button at its default. With a URL, the caption is
// trimmed.
TEST_F(ConfigTest, LinkButtonNeedsAUrl) {
  EXPECT_EQ(load("link_button: {caption: Speed}\n").value.LinkButton, LinkButton{});
  EXPECT_EQ(load("link_button: {caption: ' Speed ', url: 'https://x'}\n").value.LinkButton,
            (LinkButton{"Speed", "https://x"}));
}

// Service addresses are neither trimmed nor checked.
TEST_F(ConfigTest, ServicesAreTakenAsTheyStand) {
  auto r = load("public_ip_services: [' http://a ', http://b]\npublic_ip_timeout_seconds: 9\n");
  EXPECT_EQ(r.value.PublicIPServices, (std::vector<std::string>{" http://a ", "http://b"}));
  EXPECT_EQ(r.value.PublicIPTimeoutSeconds, 9);
}

// The check type is lowercased, the host trimmed, and a missing count taken from check_defaults (2
// here). A missing port becomes a Problem on that item rather than a file error. An unnamed
// profile is named by its position.
TEST_F(ConfigTest, ProfilesAreNormalisedWithCompletedDefaults) {
  auto r = load(
      "check_defaults: {count: 2}\n"
      "profiles:\n"
      "  - name: Home\n"
      "    checks:\n"
      "      - {type: PING, host: ' 1.1.1.1 '}\n"
      "      - {type: tcp, host: x}\n"
      "  - checks: []\n");
  ASSERT_FALSE(r.error) << render::words(r.error);
  ASSERT_EQ(r.value.Profiles.size(), 2u);
  const Profile& home = r.value.Profiles[0];
  EXPECT_EQ(home.Checks[0].Type, "ping");
  EXPECT_EQ(home.Checks[0].Host, "1.1.1.1");
  EXPECT_EQ(home.Checks[0].Count, 2);
  EXPECT_EQ(render::words(home.Checks[1].Problem), "Item 2: tcp is missing port");
  EXPECT_EQ(render::profileName(r.value.Profiles[1]), "Profile 2 (unnamed)");
}

// A time to live is one byte, so no trace takes more than 255 hops: the
// hop limits are cut there wherever they are read, and nothing else is.
TEST_F(ConfigTest, HopLimitsStopAt255) {
  // defaults is the expected check_defaults max hops; items holds the expected max hops of each
  // check in order.
  struct Case {
    const char* text;
    std::int64_t defaults;
    std::vector<std::int64_t> items;
  };
  // 1000 is cut to 255 and passed to the item without its own limit. 256 becomes 255. The largest
  // int64 also becomes 255 with no overflow, while the unset default stays 30.
  const Case cases[] = {
      {"check_defaults: {max_hops: 1000}\n"
       "profiles: [{checks: [{type: tracert, host: a}, {type: tracert, host: b, max_hops: 40}]}]\n",
       255,
       {255, 40}},
      {"check_defaults: {max_hops: 255}\n"
       "profiles: [{checks: [{type: tracert, host: a, max_hops: 256}, {type: tracert, host: "
       "b}]}]\n",
       255,
       {255, 255}},
      {"profiles: [{checks: [{type: tracert, host: a, max_hops: 9223372036854775807},"
       " {type: tracert, host: b, max_hops: 254}]}]\n",
       30,
       {255, 254}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = load(c.text);
    ASSERT_FALSE(r.error) << render::words(r.error);
    EXPECT_EQ(r.value.CheckDefaults.MaxHops, c.defaults);
    ASSERT_EQ(r.value.Profiles.size(), 1u);
    std::vector<std::int64_t> items;
    for (const Check& check : r.value.Profiles[0].Checks)
      items.push_back(check.MaxHops);
    EXPECT_EQ(items, c.items);
  }
}

// name becomes the test's name suffix; text is the file content.
struct InvalidCase {
  const char* name;
  std::string text;
};

class InvalidFileTest : public ConfigTest, public ::testing::WithParamInterface<InvalidCase> {};

// Every invalid file gives an error starting with the file name and "format error", wraps an inner
// cause, and leaves the value at the defaults.
TEST_P(InvalidFileTest, GivesDefaultsAndFormatError) {
  auto r = load(GetParam().text);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(render::words(r.error).rfind("vexo.yaml format error: ", 0), 0u)
      << render::words(r.error);
  EXPECT_TRUE(r.error.unwrap());
  EXPECT_EQ(r.value, Default());
}

// The cases cover wrong value kinds, keys repeated at the top level and nested, documents that are
// not a mapping or are null, bytes that are not UTF-8, 5000 nested brackets, and a file 9 bytes
// past kMaxDocumentBytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidFileTest,
    ::testing::Values(
        InvalidCase{"number_is_text",
                    "refresh_seconds: abc\nprofiles:\n  - name: ok\n    checks: []\n"},
        InvalidCase{"fraction", "public_ip_timeout_seconds: 1.5\n"},
        InvalidCase{"services_not_list", "public_ip_services: https://x\n"},
        InvalidCase{"title_is_list", "title: [a]\n"},
        InvalidCase{"profiles_is_map", "profiles: {a: 1}\n"},
        InvalidCase{"check_is_text", "profiles:\n  - checks: [ping]\n"},
        InvalidCase{"port_is_text", "profiles:\n  - checks: [{type: tcp, host: a, port: https}]\n"},
        InvalidCase{"repeated_key", "title: a\ntitle: b\n"},
        InvalidCase{"repeated_nested_key", "link_button:\n  url: a\n  url: b\n"},
        InvalidCase{"not_mapping", "- a\n- b\n"}, InvalidCase{"scalar", "just words\n"},
        InvalidCase{"bare_comma", ","}, InvalidCase{"not_yaml", "title: a: b\n"},
        InvalidCase{"null_document", "~\n"}, InvalidCase{"not_utf8", "title: \"\xff\"\n"},
        InvalidCase{"deep", std::string(5000, '[') + std::string(5000, ']')},
        InvalidCase{"too_large", "title: x\n" + std::string(yaml::kMaxDocumentBytes, '#')}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of profiles named again through aliases: `uses` uses of one
// profile holding `items` items (one anchored, the others its aliases),
// then `extra` more profiles without items.
std::string aliasedProfiles(int uses, int items, int extra = 0) {
  // Every item after the first is an alias of the anchored first one. For example,
  // aliasedProfiles(100, 99) expands to 100 profiles of 99 items each.
  std::string checks = "[&k {type: ping, host: 127.0.0.1}";
  for (int i = 1; i < items; ++i)
    checks += ", *k";
  // The whole profile is anchored as &p so later uses repeat it with all its items.
  std::string text = "profiles: [&p {name: x, checks: " + checks + "]}";
  for (int i = 1; i < uses; ++i)
    text += ", *p";
  for (int i = 0; i < extra; ++i)
    text += ", {name: y}";
  return text + "]\n";
}

// One item whose mapping holds `keys` keys that the program does not know,
// named `uses` times in one profile.
std::string wideItemNamedOften(int keys, int uses) {
  // Each unknown key k0, k1, … maps to 0, making one item with `keys` extra keys.
  std::string item = "&k {type: ping, host: 127.0.0.1";
  for (int i = 0; i < keys; ++i)
    item += ", k" + std::to_string(i) + ": 0";
  std::string text = "profiles: [{name: x, checks: [" + item + "}";
  for (int i = 1; i < uses; ++i)
    text += ", *k";
  return text + "]}]\n";
}

// One text of `bytes` bytes, anchored in the first of `hosts` items and
// named by the others, and `extra` items with a host of one letter.
std::string aliasedHosts(size_t bytes, int hosts, int extra) {
  // The host text is anchored as &t in the first item. With 16 << 10 bytes and 256 hosts, it
  // expands to 256 × 16384 = 4194304 bytes.
  std::string text = "profiles: [{checks: [{host: &t " + std::string(bytes, 'h') + "}";
  for (int i = 1; i < hosts; ++i)
    text += ", {host: *t}";
  for (int i = 0; i < extra; ++i)
    text += ", {host: x}";
  return text + "]}]\n";
}

// The service text is anchored once and named `uses` times in the service list.
std::string aliasedServices(size_t bytes, int uses) {
  std::string text = "public_ip_services: [&s " + std::string(bytes, 's');
  for (int i = 1; i < uses; ++i)
    text += ", *s";
  return text + "]\n";
}

// Aliases let a small file name the same profile or item many times over;
// every use counts against what one file may expand to, and a file past
// that is refused like any file that cannot be read: the defaults are in
// force, the error names the limit, and the file stays as it was.
TEST_F(ConfigTest, FileExpandingPastTheLimitsIsRefused) {
  // 100 profiles of 99 items make 100 + 9900 = 10000 counted entries, exactly the limit, so one
  // more profile or item is refused. The text limit matches 256 uses of a 16384-byte host.
  static_assert(kMaxExpandedItems == 100 * (1 + 99));
  static_assert(kMaxExpandedTextBytes == 256 * (16 << 10));
  const std::string tooManyItems =
      "vexo.yaml format error: more than 10000 profiles and test items (each use of an alias "
      "counts)";
  const std::string tooMuchText =
      "vexo.yaml format error: more than 4194304 bytes of text (each use of an alias counts)";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // Empty when the file loads.
    size_t profiles = 0;
    size_t items = 0;
  };
  // "one byte of text past the limit" adds one host "x", so the text reaches 4194305 bytes.
  const Case cases[] = {
      {"items just under the limit", aliasedProfiles(100, 99), "", 100, 9900},
      {"one profile past the limit", aliasedProfiles(100, 99, 1), tooManyItems},
      {"one item past the limit", aliasedProfiles(100, 100), tooManyItems},
      // The shape of 8 kB that took seconds and hundreds of megabytes.
      {"alias bomb", aliasedProfiles(1000, 1000), tooManyItems},
      {"far past the limit", aliasedProfiles(3000, 3000), tooManyItems},
      // Reading the item's keys once, not once per use.
      {"wide item named often", wideItemNamedOften(2000, 5000), "", 1, 5000},
      {"text just under the limit", aliasedHosts(16 << 10, 256, 0), "", 1, 256},
      {"one byte of text past the limit", aliasedHosts(16 << 10, 256, 1), tooMuchText},
      {"a long text named in every item", aliasedHosts(16 << 10, 1000, 0), tooMuchText},
      {"a long service named often", aliasedServices(16 << 10, 1000), tooMuchText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file stays within the document size limit, so any refusal comes from the expansion
    // limits.
    ASSERT_LE(c.text.size(), yaml::kMaxDocumentBytes);
    TempDir dir;
    const std::string path = dir.write("vexo.yaml", c.text);
    auto r = Load(path);
    if (c.error.empty()) {
      ASSERT_FALSE(r.error) << render::words(r.error);
      ASSERT_EQ(r.value.Profiles.size(), c.profiles);
      size_t items = 0;
      for (const Profile& p : r.value.Profiles)
        items += p.Checks.size();
      EXPECT_EQ(items, c.items);
    } else {
      EXPECT_EQ(render::words(r.error), c.error);
      // Expansion refusals carry the TooLarge kind, separate from the wording checked above.
      EXPECT_TRUE(r.error.is(ErrorKind::TooLarge));
      EXPECT_TRUE(r.value == Default()) << "the defaults are not in force";
    }
    // Start-up makes the file only when it is missing.
    EXPECT_FALSE(EnsureFile(path).value);
    // A refused file is never replaced by the template or rewritten.
    EXPECT_TRUE(testing::readFile(path) == c.text) << "the file was changed";
    // No temporary or backup file is left in the folder.
    EXPECT_EQ(file::listFiles(dir.path()).value, std::vector<std::string>{"vexo.yaml"});
  }
}

// A folder named like the file cannot be read. The read error is passed on as it is, not wrapped
// as a format error.
TEST_F(ConfigTest, UnreadableFileGivesTheReadErrorUnchanged) {
  ASSERT_FALSE(file::createDirectories(dir_.file("folder.yaml")));
  auto r = Load(dir_.file("folder.yaml"));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(render::words(r.error).find("format error"), std::string::npos)
      << render::words(r.error);
  EXPECT_EQ(r.value, Default());
}

TEST_F(ConfigTest, ParseErrorIsInTheCurrentLanguage) {
  // The catalogue aa.yaml gives the parse error template its own wording. The file name is put in
  // first, so the message begins "vexo.yaml kaputt: ".
  dir_.write("aa.yaml", "messages: {config.parse_err: \"%s kaputt: %w\"}\n");
  ASSERT_FALSE(i18n::Init(dir_.path()));
  ASSERT_FALSE(i18n::Use("aa"));
  auto r = load("title: [\n");
  EXPECT_EQ(render::words(r.error).rfind("vexo.yaml kaputt: ", 0), 0u) << render::words(r.error);
  // Pointing the catalogue at a folder that does not exist and selecting English undoes this
  // test's language for the tests after it.
  ignoreError(i18n::Init(dir_.file("gone")));
  EXPECT_FALSE(i18n::Use("en"));
}

// EnsureFile reports true only when it created the file, and writes exactly Template().
TEST_F(ConfigTest, TemplateLoadsWithItsFiveProfiles) {
  std::string path = dir_.file("vexo.yaml");
  auto created = EnsureFile(path);
  EXPECT_TRUE(created.value);
  EXPECT_FALSE(created.error);
  EXPECT_EQ(testing::readFile(path), Template());

  auto r = Load(path);
  ASSERT_FALSE(r.error) << render::words(r.error);
  const Config& c = r.value;
  EXPECT_EQ(c.Title, "Vexo");
  EXPECT_EQ(c.Language, "");
  EXPECT_EQ(c.CliOutput, kCliOutputText);
  EXPECT_EQ(c.SaveReports, "");
  EXPECT_TRUE(c.Warnings.empty());
  EXPECT_EQ(c.RefreshSeconds, 0);
  EXPECT_EQ(c.PublicIPServices, Default().PublicIPServices);
  EXPECT_EQ(c.CheckDefaults, CheckDefaults{});
  EXPECT_FALSE(c.LinkButton.URL.empty());
  EXPECT_EQ(c.LinkButton.URL.rfind("https://", 0), 0u);
  // Each pair is a profile name in the template and its item count. Every item must load without a
  // Problem and with a name.
  const std::pair<const char*, size_t> profiles[] = {
      {"快速檢測", 5}, {"DNS 伺服器", 11}, {"國內常用網站", 7}, {"雲端與國際", 6}, {"路徑追蹤", 2}};
  ASSERT_EQ(c.Profiles.size(), std::size(profiles));
  for (size_t i = 0; i < std::size(profiles); ++i) {
    EXPECT_EQ(c.Profiles[i].Name, profiles[i].first);
    EXPECT_EQ(c.Profiles[i].Checks.size(), profiles[i].second) << profiles[i].first;
    for (const Check& check : c.Profiles[i].Checks) {
      EXPECT_EQ(render::words(check.Problem), "") << check.Label();
      EXPECT_FALSE(check.Name.empty());
    }
  }
  EXPECT_TRUE(c.Redact.empty());
  EXPECT_TRUE(c.Warnings.empty());
  // The template has no tabs, which YAML refuses for indentation, and no carriage returns.
  EXPECT_EQ(Template().find('\t'), std::string_view::npos);
  EXPECT_EQ(Template().find('\r'), std::string_view::npos);
}

// `redact` names what reports leaving the program hide. A word the program
// does not know, or a value that is no word, is named in a warning and
// hides all three kinds: a slip must not publish what was meant hidden.
TEST_F(ConfigTest, RedactReadsItsWordsAndErrsOnThePrivateSide) {
  using K = RedactKind;
  // Builds a RedactSet from a list of kinds, for writing expected values.
  auto set = [](std::initializer_list<K> kinds) {
    RedactSet s;
    for (K k : kinds)
      s.add(k);
    return s;
  };
  struct Case {
    const char* text;
    RedactSet expected;
    std::vector<std::string> warnings;
  };
  // Words are read in any case and spacing, and repeats count once. Empty and null entries are
  // skipped, and a single word works like a one-word list. Each unknown word gets its own warning
  // and turns on all three kinds. A mapping or a nested list warns with its line number and also
  // hides all three.
  const Case cases[] = {
      {"title: x\n", {}, {}},
      {"redact:\n", {}, {}},
      {"redact: []\n", {}, {}},
      {"redact: [mac]\n", set({K::Mac}), {}},
      {"redact: [public_ip, computer_name]\n", set({K::PublicIp, K::ComputerName}), {}},
      {"redact:\n  - \" MAC \"\n  - Public_IP\n  - mac\n", set({K::Mac, K::PublicIp}), {}},
      {"redact: mac\n", set({K::Mac}), {}},
      {"redact: [mac, \"\", ~]\n", set({K::Mac}), {}},
      {"redact: [mac, hostname]\n",
       RedactSet::all(),
       {"redact: unknown value \"hostname\" (use mac / public_ip / computer_name); hiding all "
        "three"}},
      {"redact: [ip, ip, mac_address]\n",
       RedactSet::all(),
       {"redact: unknown value \"ip\" (use mac / public_ip / computer_name); hiding all three",
        "redact: unknown value \"mac_address\" (use mac / public_ip / computer_name); hiding "
        "all three"}},
      {"redact: everything\n",
       RedactSet::all(),
       {"redact: unknown value \"everything\" (use mac / public_ip / computer_name); hiding all "
        "three"}},
      {"title: x\nredact: {mac: yes}\n",
       RedactSet::all(),
       {"redact: line 2 is not a list of words (mac / public_ip / computer_name); hiding all "
        "three"}},
      {"redact:\n  - mac\n  - [public_ip]\n",
       RedactSet::all(),
       {"redact: line 3 is not a list of words (mac / public_ip / computer_name); hiding all "
        "three"}},
  };
  for (const Case& c : cases) {
    auto r = Parse(c.text, "vexo.yaml");
    ASSERT_FALSE(r.error) << c.text << render::words(r.error);
    EXPECT_EQ(r.value.Redact, c.expected) << c.text;
    std::vector<std::string> warnings;
    for (const Message& w : r.value.Warnings)
      warnings.push_back(render::words(w));
    EXPECT_EQ(warnings, c.warnings) << c.text;
  }
  // A file that cannot be used keeps no warning of its own settings.
  auto broken = Parse("redact: [bogus]\nrefresh_seconds: abc\n", "vexo.yaml");
  EXPECT_TRUE(broken.error);
  EXPECT_TRUE(broken.value.Warnings.empty());
  // redactWords always lists kinds in the order mac, public_ip, computer_name, whatever order they
  // were added in.
  EXPECT_EQ(redactWords(RedactSet::all()),
            (std::vector<std::string>{"mac", "public_ip", "computer_name"}));
  EXPECT_EQ(redactWords(set({K::ComputerName, K::Mac})),
            (std::vector<std::string>{"mac", "computer_name"}));
}

TEST_F(ConfigTest, EnsureFileLeavesExistingFilesAlone) {
  std::string path = dir_.write("vexo.yaml", "title: mine\n");
  auto r = EnsureFile(path);
  EXPECT_FALSE(r.value);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(testing::readFile(path), "title: mine\n");
  // An empty file means the defaults and no profiles, which may be what the
  // user wants: it stays empty.
  std::string empty = dir_.write("empty.yaml", "");
  EXPECT_FALSE(EnsureFile(empty).value);
  EXPECT_EQ(testing::readFile(empty), "");
  // With the folder missing, nothing is created and the error is returned with value false.
  auto missingFolder = EnsureFile(dir_.file("no/such/vexo.yaml"));
  EXPECT_FALSE(missingFolder.value);
  EXPECT_TRUE(missingFolder.error);
}

struct LanguageLineCase {
  const char* name;
  std::string before;
  const char* tag;
  std::string after;
};

class LanguageLineTest : public ::testing::TestWithParam<LanguageLineCase> {};

// Compares the whole rewritten text for each case.
TEST_P(LanguageLineTest, Rewrites) {
  EXPECT_EQ(withLanguageLine(GetParam().before, GetParam().tag), GetParam().after);
}

// The comment line written above a language line that had to be added rather than replaced.
const std::string kComment =
    "# 介面語系：對應 language/ 目錄下的檔名（en、zh-TW、zh-CN…），留空＝自動偵測。";

// Only the first top-level language line is replaced, and its own comment goes with it. Quotes,
// backslashes and control characters in the tag are escaped. A file without a top-level line gets
// a blank line, the comment and the new line, using the file's own line ending, indentation, and
// place before "..." or "---". A tag byte that is not UTF-8 becomes the replacement character.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageLineTest,
    ::testing::Values(
        LanguageLineCase{"replace", "a: 1\nlanguage: \"\"\nb: 2\n", "zh-TW",
                         "a: 1\nlanguage: \"zh-TW\"\nb: 2\n"},
        LanguageLineCase{"trailing_comment", "language :  en # mine\r\nx: 1\r\n", "th",
                         "language: \"th\"\r\nx: 1\r\n"},
        LanguageLineCase{"first_of_two", "language: a\nlanguage: b\n", "vi",
                         "language: \"vi\"\nlanguage: b\n"},
        LanguageLineCase{"tab_before_colon", "language\t: x", "vi", "language: \"vi\""},
        LanguageLineCase{"escapes", "language: x\n", "a\"b\\c\x01",
                         "language: \"a\\\"b\\\\c\\x01\"\n"},
        LanguageLineCase{"indented_only", "ui:\n  language: en\n", "th",
                         "ui:\n  language: en\n\n" + kComment + "\nlanguage: \"th\"\n"},
        LanguageLineCase{"crlf_no_final_break", "a: 1\r\nb: 2", "zh-TW",
                         "a: 1\r\nb: 2\r\n\r\n" + kComment + "\r\nlanguage: \"zh-TW\"\r\n"},
        LanguageLineCase{"languages_is_another_key", "languages: x\n", "en",
                         "languages: x\n\n" + kComment + "\nlanguage: \"en\"\n"},
        LanguageLineCase{"empty", "", "en", "\n" + kComment + "\nlanguage: \"en\"\n"},
        // Where the settings are indented or end before the file does, the
        // line goes with them, so that it is read.
        LanguageLineCase{"indented_settings", "  a: 1\n", "en",
                         "  a: 1\n\n  " + kComment + "\n  language: \"en\"\n"},
        LanguageLineCase{"before_document_end", "a: 1\n...\n", "en",
                         "a: 1\n\n" + kComment + "\nlanguage: \"en\"\n...\n"},
        LanguageLineCase{"before_second_document", "a: 1\n---\n", "en",
                         "a: 1\n\n" + kComment + "\nlanguage: \"en\"\n---\n"},
        // A file that is not UTF-8 no longer loads at all.
        LanguageLineCase{"tag_not_utf8", "language: x\n", "a\xff",
                         "language: \"a\xEF\xBF\xBD\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a missing file, SaveLanguage writes the template first. Only its `language: ""` line then
// changes.
TEST_F(ConfigTest, SaveLanguageOnTemplateChangesOnlyThatLine) {
  std::string path = dir_.file("vexo.yaml");
  ASSERT_FALSE(SaveLanguage(path, "zh-TW"));  // Missing: the template comes first.
  std::string expected(Template());
  size_t at = expected.find("\nlanguage: \"\"\n");
  ASSERT_NE(at, std::string::npos);
  // at points at the newline before the line, so at + 1 is its start. 12 is the length of
  // `language: ""`.
  expected.replace(at + 1, 12, "language: \"zh-TW\"");
  EXPECT_EQ(testing::readFile(path), expected);
  EXPECT_EQ(Load(path).value.Language, "zh-TW");
  // No temporary file is left beside it.
  EXPECT_EQ(file::listFiles(dir_.path()).value, std::vector<std::string>{"vexo.yaml"});
}

// Parsing before and after the rewrite must give equal configs once the old language is set to the
// new tag.
TEST_F(ConfigTest, RewrittenLanguageLineLoadsWithEverythingElseAsItWas) {
  for (const std::string& text :
       {std::string(Template()), std::string("  title: Office\n"), std::string("title: x\n...\n"),
        std::string("title: x\n---\n"), std::string("title: x\nlanguage: vi # mine\n")}) {
    auto rewritten = rewriteLanguage(text, "zh-TW");
    ASSERT_FALSE(rewritten.error) << text;
    auto before = Parse(text, "vexo.yaml");
    auto after = Parse(rewritten.value, "vexo.yaml");
    ASSERT_FALSE(after.error) << rewritten.value << render::words(after.error);
    EXPECT_EQ(after.value.Language, "zh-TW") << rewritten.value;
    before.value.Language = "zh-TW";
    EXPECT_EQ(after.value, before.value) << rewritten.value;
  }
}

// A rewrite whose result would fail to parse is refused with an error, and the file is left byte
// for byte as it was.
TEST_F(ConfigTest, SaveLanguageLeavesAFileAloneThatTheLineWouldBreak) {
  // yaml-cpp reads a last key without a colon as a key without a value; a
  // line after it makes the file fail to load.
  const std::string text = "title: Office\nstray\n";
  ASSERT_FALSE(Parse(text, "vexo.yaml").error);
  std::string path = dir_.write("vexo.yaml", text);
  EXPECT_TRUE(SaveLanguage(path, "en"));
  EXPECT_EQ(testing::readFile(path), text);
  EXPECT_EQ(Load(path).value.Title, "Office");
}

// Both a folder in the file's place and a missing parent folder give an error.
TEST_F(ConfigTest, SaveLanguageReportsAnUnreadableFile) {
  ASSERT_FALSE(file::createDirectories(dir_.file("dir.yaml")));
  EXPECT_TRUE(SaveLanguage(dir_.file("dir.yaml"), "en"));
  EXPECT_TRUE(SaveLanguage(dir_.file("missing/vexo.yaml"), "en"));
}

// The default file is vexo.yaml in the folder of the running executable.
TEST(DefaultPath, IsBesideTheExecutable) {
  std::string path = DefaultPath();
  EXPECT_EQ(file::baseName(path), "vexo.yaml");
  EXPECT_EQ(file::parentFolder(path), file::parentFolder(file::executablePath()));
}

}  // namespace
}  // namespace vexo::config
