/*
 * Looks members up in a parsed JSON object, turns them into text, integers or flags, and dumps
 * JSON back to a string. The readers share one lookup, so a value that is no object reads like an
 * object without the member. Nothing here keeps state, and a mismatch is told through the return
 * value: an empty text, false, the fallback or the name of the refused member.
 */
#include "hub/server/HubJson.h"

#include <limits>
#include <string>

#include "core/JsonInput.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

namespace {

// The pointer leads into the object itself, so it must not outlive it. A member holding JSON null
// gives a pointer, not nullptr: HubJsonHas is true for it.
const nlohmann::json* Member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A JSON number as a 64-bit integer: a whole number that fits (7.0 is 7);
// a fraction or a value outside the range does not count.
bool NumberToInt64(const nlohmann::json& v, int64_t& out) {
  if (!v.is_number()) return false;
  std::string error;
  return JsonValueToInt64(v, "number", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                          out, error);
}

bool TextWithinKind(const nlohmann::json& value, THubText kind) {
  if (value.is_null()) return true;
  if (value.is_array() || value.is_object()) return false;
  // The parser stores 7 as unsigned but -7 as signed and 7.0 as a float, so only the first passes
  // as an id.
  if (!value.is_string()) return kind == THubText::Id && value.is_number_unsigned();
  const std::string& text = value.get_ref<const std::string&>();
  switch (kind) {
    case THubText::Id:
      return text.empty() || IsPrintableRecordId(text);
    case THubText::Name:
      return IsCatalogNameWithinLimits(text);
    case THubText::Free:
      // Validity is tested first, so code points are counted on well-formed UTF-8 only.
      return IsValidUtf8(text) && Utf8CodePointCount(text) <= kMaxRecordTextChars && !HasControlCharacters(text, true);
  }
  return false;
}

}  // namespace

std::string HubJsonText(const nlohmann::json& object, const char* name) {
  const nlohmann::json* v = Member(object, name);
  if (!v || v->is_null()) return std::string();
  if (v->is_string()) return v->get<std::string>();
  // A list or an object is no text, and is never written back out.
  if (v->is_array() || v->is_object()) return std::string();
  // Only numbers and Booleans get here in parsed input: 12 becomes "12", true becomes "true".
  return v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool HubJsonHas(const nlohmann::json& object, const char* name) { return Member(object, name) != nullptr; }

bool HubJsonTryInt64(const nlohmann::json& object, const char* name, int64_t& value) {
  const nlohmann::json* v = Member(object, name);
  return v && NumberToInt64(*v, value);
}

int64_t HubJsonInt64(const nlohmann::json& object, const char* name, int64_t fallback) {
  int64_t v = 0;
  return HubJsonTryInt64(object, name, v) ? v : fallback;
}

int32_t HubJsonInt32(const nlohmann::json& object, const char* name, int32_t fallback) {
  int64_t i = 0;
  if (!HubJsonTryInt64(object, name, i)) return fallback;
  // Beyond 32 bits is no value of these members: never cut to fit.
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return fallback;
  // The range check above makes this cast lossless: 2147483648 has already returned the fallback.
  return static_cast<int32_t>(i);
}

bool HubJsonFlag(const nlohmann::json& object, const char* name) {
  const nlohmann::json* v = Member(object, name);
  return v && v->is_boolean() && v->get<bool>();
}

std::string HubJsonDump(const nlohmann::ordered_json& answer) {
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const char* HubJsonTextOutOfRange(const nlohmann::json& object,
                                  std::initializer_list<std::pair<const char*, THubText>> members) {
  for (const auto& [name, kind] : members) {
    const nlohmann::json* v = Member(object, name);
    // Returns the caller's own pointer, and stops at the first failure in the order listed.
    if (v && !TextWithinKind(*v, kind)) return name;
  }
  return nullptr;
}

}  // namespace varnel
