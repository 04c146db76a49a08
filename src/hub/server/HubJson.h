#pragma once
// Reading the members of a hub request body: a text member is its value's
// text (empty when missing or null, or a list or an object); an integer
// counts only when it is a whole JSON number that fits, else the caller's
// default applies; a Boolean is true only
// for the JSON value true. Answers are dumped with invalid UTF-8 replaced, so
// a header echoed into an answer can never make the dump raise.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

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

// The kinds of text a table-order member holds.
enum class THubText {
  Id,    // empty, or a record id (IsPrintableRecordId); a whole number >= 0 counts
  Name,  // a name a card shows (IsCatalogNameWithinLimits)
  Free,  // a reason or note: kMaxRecordTextChars code points, no control character but tabs and line breaks
};
// The first of members whose value is beyond its kind, or nullptr when none
// is. Each is judged as sent, before any trimming: what is stored, printed
// and sent on is the text as it came, so a control character anywhere in it
// (a printer command among them) is refused. A missing or null member
// passes, and so does every member of what is no object; a list or an
// object never passes, nor another scalar as a name or a free text.
const char* HubJsonTextOutOfRange(const nlohmann::json& object,
                                  std::initializer_list<std::pair<const char*, THubText>> members);

}  // namespace varnel
