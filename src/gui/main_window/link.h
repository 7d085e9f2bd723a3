#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "netinfo/info.h"

// The link button's URL: placeholders filled in, then checked.
namespace vexo::gui {

// Fills <hostname>, <ip>, <gateway> and <dns> from the collection;
// placeholders without a value stay as written. Without a collection the
// URL is returned as it is.
std::string expandLink(std::string_view url, const netinfo::Info* info);

// The URL as it is to be opened when it is an http or https URL with a
// host (the scheme in any letter case, written back in lower case); none
// for any other scheme, no scheme, no host or a malformed URL.
std::optional<std::string> webURL(std::string_view url);

}  // namespace vexo::gui
