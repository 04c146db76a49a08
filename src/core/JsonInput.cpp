/*
 * Bounds and parses JSON text, then turns members of the parsed value into checked C++ values.
 * Text passes a size check, loses its byte order mark and outer blanks, and has its nesting
 * scanned before the parser sees it. A member reader looks its member up, settles the missing
 * case, and hands the value to a converter that tests kind first and range or length next. A
 * converter assigns the result after its last check, which is why a refusal leaves the caller's
 * variable alone. Nothing is kept between calls.
 */
#include "core/JsonInput.h"

#include <cmath>
#include <limits>

#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

namespace {

// Every byte up to 32 counts as blank, control bytes included. The casts matter where char is
// signed: the bytes of a non-ASCII letter would be negative there and be trimmed as blanks.
std::string_view WithoutBomAndBlanks(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

template <class TJson>
TJson ParseChecked(std::string_view text, const TJsonInputLimits& limits) {
  // The size counts what was received, blanks included.
  if (text.size() > limits.MaxBytes)
    throw EJsonInput("JSON text of " + std::to_string(text.size()) + " bytes is larger than " +
                     std::to_string(limits.MaxBytes));
  text = WithoutBomAndBlanks(text);
  // The scan gives up one level past the limit: with MaxDepth 64 the 65th open bracket makes it
  // return 65, and the text is refused without reading the rest.
  if (JsonNestingDepth(text, limits.MaxDepth) > limits.MaxDepth)
    throw EJsonInput("JSON nesting deeper than " + std::to_string(limits.MaxDepth) + " levels");
  // Both JSON types raise the same exception classes, so one handler serves both. Text that is
  // empty after trimming ends here too, as a parse error.
  try {
    return TJson::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw EJsonInput(limits.ParserMessage ? e.what() : "text is not JSON");
  }
}

std::string Member(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Folds three cases into nullptr: obj is no object, the member is absent, or it is null. The
// pointer leads into obj and holds only while obj lives unchanged.
const nlohmann::json* Find(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(std::string(key));
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Its result is the reader's own result: true without touching error for an optional member, false
// with the reason for a required one.
bool Missing(std::string_view key, TJsonNeed need, std::string& error) {
  if (need == TJsonNeed::Optional) return true;
  error = Member(key) + " is missing";
  return false;
}

}  // namespace

// Works on bytes, since no byte of a multi-byte UTF-8 character equals a quote or bracket.
// Brackets are not matched by kind; the parser judges that later. The text [{"a":"]"}] gives 2, as
// the bracket inside the string is skipped.
int JsonNestingDepth(std::string_view text, int stopAbove) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // A backslash shields exactly the next character, so an escaped quote does not end the
      // string, while the quote after an escaped backslash does.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > stopAbove) return deepest;
        }
        break;
      case ']':
      case '}':
        // A stray closing bracket must not take the depth below 0, or it would hide levels opened
        // later: ]][[ still counts as 2.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

nlohmann::json ParseJsonInput(std::string_view text, const TJsonInputLimits& limits) {
  return ParseChecked<nlohmann::json>(text, limits);
}

nlohmann::ordered_json ParseOrderedJsonInput(std::string_view text, const TJsonInputLimits& limits) {
  return ParseChecked<nlohmann::ordered_json>(text, limits);
}

bool TryParseJsonInput(std::string_view text, nlohmann::json& out, std::string& error,
                       const TJsonInputLimits& limits) {
  // Only EJsonInput becomes a false result; another exception, such as one for exhausted memory,
  // passes on to the caller.
  try {
    out = ParseJsonInput(text, limits);
    return true;
  } catch (const EJsonInput& e) {
    out = nullptr;
    error = e.what();
    return false;
  }
}

bool JsonValueToInt64(const nlohmann::json& value, std::string_view name, int64_t min, int64_t max, int64_t& out,
                      std::string& error) {
  const auto outOfRange = [&] {
    error = Member(name) + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    return false;
  };
  int64_t v = 0;
  // Must come before the integer test, which is true for unsigned values as well:
  // 9223372036854775808 would otherwise be converted to a negative number instead of being
  // refused.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return outOfRange();
    v = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    v = value.get<int64_t>();
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // NaN differs from itself, so without this test the next one would report it as a fraction.
    if (!std::isfinite(d)) return outOfRange();
    if (std::trunc(d) != d) {
      error = Member(name) + " is not a whole number";
      return false;
    }
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return outOfRange();
    // Defined only because the range was tested above. An integer too long for 64 bits also
    // arrives as a double and is refused there.
    v = static_cast<int64_t>(d);
  } else {
    error = Member(name) + " is not a number";
    return false;
  }
  if (v < min || v > max) return outOfRange();
  out = v;
  return true;
}

namespace {

bool TextToString(const nlohmann::json& value, std::string_view name, size_t maxChars, bool shownChars,
                  std::string& out, std::string& error, bool printableOnly) {
  if (!value.is_string()) {
    error = Member(name) + " is not text";
    return false;
  }
  const std::string& s = value.get_ref<const std::string&>();
  // Comes before the length test, so that characters are counted in well-formed text only.
  if (!IsValidUtf8(s)) {
    error = Member(name) + " is not valid UTF-8";
    return false;
  }
  if (shownChars ? !IsWithinShownChars(s, maxChars) : Utf8CodePointCount(s) > maxChars) {
    error = Member(name) + " is longer than " + std::to_string(maxChars) + " characters";
    return false;
  }
  if (printableOnly) {
    for (const char c : s) {
      // Unsigned, so that bytes of non-ASCII characters are not taken for values below 32. Tabs
      // and line breaks are refused here.
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 || b == 127) {
        error = Member(name) + " holds a control character";
        return false;
      }
    }
  }
  out = s;
  return true;
}

}  // namespace

bool JsonValueToString(const nlohmann::json& value, std::string_view name, size_t maxCodePoints, std::string& out,
                       std::string& error, bool printableOnly) {
  return TextToString(value, name, maxCodePoints, false, out, error, printableOnly);
}

bool ReadJsonInt64(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max, int64_t& out,
                   std::string& error, TJsonNeed need) {
  const nlohmann::json* v = Find(obj, key);
  if (!v) return Missing(key, need, error);
  return JsonValueToInt64(*v, key, min, max, out, error);
}

bool ReadJsonInt(const nlohmann::json& obj, std::string_view key, int min, int max, int& out, std::string& error,
                 TJsonNeed need) {
  // Starts from out so that an optional member that is missing writes the caller's own value back.
  // The cast below loses nothing, as min and max are ints.
  int64_t v = out;
  if (!ReadJsonInt64(obj, key, min, max, v, error, need)) return false;
  out = static_cast<int>(v);
  return true;
}

bool ReadJsonInt64IfNumber(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max, int64_t& out,
                           std::string& error) {
  const nlohmann::json* v = Find(obj, key);
  // Another kind returns before the converter, which would refuse it: "7" as text leaves out
  // alone, while 7.5 is still an error.
  if (!v || !v->is_number()) return true;
  return JsonValueToInt64(*v, key, min, max, out, error);
}

bool ReadJsonString(const nlohmann::json& obj, std::string_view key, size_t maxCodePoints, std::string& out,
                    std::string& error, TJsonNeed need, bool printableOnly) {
  const nlohmann::json* v = Find(obj, key);
  if (!v) return Missing(key, need, error);
  return JsonValueToString(*v, key, maxCodePoints, out, error, printableOnly);
}

bool ReadJsonShownText(const nlohmann::json& obj, std::string_view key, size_t maxChars, std::string& out,
                       std::string& error, TJsonNeed need, bool printableOnly) {
  const nlohmann::json* v = Find(obj, key);
  if (!v) return Missing(key, need, error);
  return TextToString(*v, key, maxChars, true, out, error, printableOnly);
}

bool ReadJsonBool(const nlohmann::json& obj, std::string_view key, bool& out, std::string& error, TJsonNeed need) {
  const nlohmann::json* v = Find(obj, key);
  if (!v) return Missing(key, need, error);
  if (!v->is_boolean()) {
    error = Member(key) + " is not true or false";
    return false;
  }
  out = v->get<bool>();
  return true;
}

bool ReadJsonRecordId(const nlohmann::json& obj, std::string_view key, std::string& out, std::string& error,
                      TJsonNeed need) {
  const nlohmann::json* v = Find(obj, key);
  if (!v) return Missing(key, need, error);
  std::string id;
  // The parser stores 12 as unsigned, but -1 as signed and 12.0 as a float, so those two are
  // refused as no id. A value built in code from a signed int is refused as well.
  if (v->is_number_unsigned()) {
    id = std::to_string(v->get<uint64_t>());
  } else if (v->is_string()) {
    // Longer than any id: refused before it is copied and trimmed.
    if (v->get_ref<const std::string&>().size() > 4 * kMaxRecordIdChars) {
      error = Member(key) + " is longer than " + std::to_string(kMaxRecordIdChars) + " characters";
      return false;
    }
    id = TrimText(v->get<std::string>());
  } else {
    error = Member(key) + " is not an id";
    return false;
  }
  // Blank text was present but is treated as absent, so an optional id of spaces gives true and
  // keeps the caller's value.
  if (id.empty()) return Missing(key, need, error);
  if (!IsPrintableRecordId(id)) {
    error = Member(key) + " is no record id (1 to " + std::to_string(kMaxRecordIdChars) +
            " visible characters, no quotes)";
    return false;
  }
  out = std::move(id);
  return true;
}

std::string DescribeJsonValue(const nlohmann::json& value, size_t maxChars) {
  if (value.is_object()) return "an object of " + std::to_string(value.size()) + " members";
  if (value.is_array()) return "an array of " + std::to_string(value.size()) + " values";
  // Strings must not reach dump below, which raises on invalid UTF-8.
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    std::string cut(Utf8FirstCodePoints(s, maxChars));
    if (cut.size() < s.size()) cut += "...";
    return cut;
  }
  // Scalars serialise without recursion.
  return value.dump();
}

}  // namespace varnel
