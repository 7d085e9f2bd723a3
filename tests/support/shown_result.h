#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe/result.h"
#include "render/report.h"

namespace vexo::testing {

// A test result as the report shows it, to compare with expected words.
struct ShownResult {
  probe::Status Status = probe::Status::Pending;
  std::string Summary;
  std::vector<std::string> Lines;
  std::string Addr;
  bool operator==(const ShownResult&) const = default;
};

inline ShownResult shown(const probe::Result& result) {
  return {result.Status, render::summary(result), render::lines(result), result.Addr};
}

// Prints as its fields when an expectation fails.
inline void PrintTo(const ShownResult& r, std::ostream* out) {
  *out << "{status " << static_cast<int>(r.Status) << ", \"" << r.Summary << "\", "
       << ::testing::PrintToString(r.Lines) << ", \"" << r.Addr << "\"}";
}

}  // namespace vexo::testing
