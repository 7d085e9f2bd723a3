#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "netinfo/info.h"

// The words of the information report and of the window's rows: this
// computer's information made into texts in the language of the moment.
namespace vexo::render {

// The information report, headed by the title.
std::string infoText(const netinfo::Info& info, std::string_view title);

// The public address, or why it is unavailable.
std::string publicText(const netinfo::Info& info);

// An adapter's texts as its rows show them.
std::string adapterTabTitle(const netinfo::Adapter& adapter);
std::string adapterIPText(const netinfo::Adapter& adapter);
std::string adapterDescText(const netinfo::Adapter& adapter);
std::string adapterMACText(const netinfo::Adapter& adapter);
std::string adapterGatewayText(const netinfo::Adapter& adapter);
std::string adapterGatewayMACText(const netinfo::Adapter& adapter);
std::string adapterDNSText(const netinfo::Adapter& adapter);

// The word for nothing there.
std::string noneText();
// The items separated by commas; the fallback when there are none.
std::string joinOr(const std::vector<std::string>& items, const std::string& fallback);
// The value; without one, "unavailable" with the field's error if it has
// one.
std::string valueText(const std::string& value, const netinfo::ErrorMap& errs,
                      const netinfo::Field& field);
// The field's error and, on the next line, its cause, for a tooltip; empty
// when the field has no error.
std::string errorDetail(const netinfo::ErrorMap& errs, const netinfo::Field& field);

}  // namespace vexo::render
