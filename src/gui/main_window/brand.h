#pragma once

#include <string_view>

namespace vexo::gui {

// The credit shown in the status line when there is nothing to warn about:
// the maker in square brackets, then the author.
inline constexpr std::string_view kCreditText = "[Velmar] Vexo developers";

// The maker's page that the credit links to. A publisher sets it here.
inline constexpr std::string_view kMakerPage = "https://velmar.example/vexo";

}  // namespace vexo::gui
