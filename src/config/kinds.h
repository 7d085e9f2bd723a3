#pragma once

#include <array>
#include <string_view>

// The kinds of test item, in one table: what each is called in the
// configuration and in the reports, what it needs, and how the runner
// schedules it. The configuration's parser, the reports' labels, the
// runner and the check page's quick-test buttons all read it.
namespace vexo::config {

// The four kinds of test item; Unknown for a type the program does not have.
enum class ItemType { Unknown, Ping, Tracert, Dns, Tcp };

struct Kind {
  ItemType type;
  std::string_view name;   // The configuration's word, lower case; also the quick test's.
  std::string_view label;  // In the reports and on the quick-test button, in every language.
  bool needsPort;          // A port from 1 to 65535 is required.
  bool runsAlone;          // One at a time, rather than among the shared few.
};

inline constexpr std::array<Kind, 4> kKinds{{
    {ItemType::Ping, "ping", "Ping", false, false},
    {ItemType::Tracert, "tracert", "Tracert", false, true},
    {ItemType::Dns, "dns", "DNS", false, false},
    {ItemType::Tcp, "tcp", "TCP", true, false},
}};

// The kind's row; null for Unknown.
constexpr const Kind* kindOf(ItemType type) {
  for (const Kind& kind : kKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

// The kind a type's text names (already trimmed and lower-cased); Unknown
// for any other text. The one place where a type's text is read.
constexpr ItemType parseItemType(std::string_view text) {
  for (const Kind& kind : kKinds)
    if (kind.name == text) return kind.type;
  return ItemType::Unknown;
}

}  // namespace vexo::config
