#pragma once
// Reading the members of a hub request body: a text member is its value's
// text (empty when missing or null, or a list or an object); an integer
// counts only when it is a whole JSON number that fits, else the caller's
// default applies; a Boolean is true only
// for the JSON value true. Answers are dumped with invalid UTF-8 replaced, so
// a header echoed into an answer can never make the dump raise.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace varnel {

std::string HubJsonText(const nlohmann::json& object, const char* name);
bool HubJsonHas(const nlohmann::json& object, const char* name);
// False when the member is missing, not a whole number, or outside the 64-bit range.
bool HubJsonTryInt64(const nlohmann::json& object, const char* name, int64_t& value);
int64_t HubJsonInt64(const nlohmann::json& object, const char* name, int64_t fallback);
// A number outside the 32-bit range gives the fallback.
int32_t HubJsonInt32(const nlohmann::json& object, const char* name, int32_t fallback);
bool HubJsonFlag(const nlohmann::json& object, const char* name);
std::string HubJsonDump(const nlohmann::ordered_json& answer);

}  // namespace varnel
