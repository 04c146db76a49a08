#pragma once
// How the multi-terminal answers of the back office are read. Address lists
// travel as a JSON array on the wire and as text with one address a line
// inside the program.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/types/MultiPosTypes.h"

namespace varnel {

// "lanIpv4List" when it is an array with a non-blank element (each trimmed,
// blanks left out, one a line), else the trimmed "lanIpv4".
std::string ReadLanIpv4List(const nlohmann::json& obj);
// "," and line breaks separate; pieces trimmed, empty ones dropped.
std::vector<std::string> SplitLanIpv4List(const std::string& text);
// One device object of the registry.
TMultiPosDeviceInfo ParseDeviceInfo(const nlohmann::json& obj);

}  // namespace varnel
