#pragma once

#include <string>
#include <vector>

// How the lookup words the refusal of a certificate, which depends on the
// TLS layer of each system.
namespace vexo::testing {

enum class Refusal {
  Untrusted,  // No chain to a trusted root.
  OtherName,  // Valid, but for another host.
  Expired,
};

// Texts of which one appears in a service's error when its certificate is
// refused for the reason.
std::vector<std::string> refusalTexts(Refusal reason);

}  // namespace vexo::testing
