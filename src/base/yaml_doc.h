#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "base/error.h"

// Reading YAML documents strictly and without surprises: yaml-cpp's
// exceptions stay inside this module and come out as error values.
namespace vexo::yaml {

// Files beyond this size are refused before parsing; real settings and
// language files are a few kilobytes.
inline constexpr size_t kMaxDocumentBytes = 1 << 20;

// Parses one YAML document. Fails on text that is not UTF-8, not YAML,
// larger than `kMaxDocumentBytes`, nested deeper than the reader allows,
// or that repeats a key within one mapping. An empty document gives a null
// node and no error.
WithError<YAML::Node> parse(std::string_view text);

// Reads optional values of a mapping. A missing key or a null value (`~`,
// `null` or nothing) leaves `out` unchanged and returns no error; a value
// of the wrong kind returns an error naming the key and the line.
Error readText(const YAML::Node& map, const char* key, std::string& out);
Error readInt(const YAML::Node& map, const char* key, std::int64_t& out);
// The value as a mapping or a sequence; `out` stays undefined when absent.
Error readMap(const YAML::Node& map, const char* key, YAML::Node& out);
Error readList(const YAML::Node& map, const char* key, YAML::Node& out);

// A scalar as text; errors for a mapping or a sequence.
Error scalarText(const YAML::Node& node, std::string_view what, std::string& out);

}  // namespace vexo::yaml
