/*
 * Product name and version string as compile-time constants for whatever includes this header.
 */
#pragma once

namespace vexo::app {

inline constexpr const char* kProductName = "Vexo";
inline constexpr const char* kVersion = "20261118.1204";

}  // namespace vexo::app
