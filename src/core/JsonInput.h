#pragma once
// JSON that comes from outside the program (the back office, web orders,
// card clouds, delivery channels, files) is read only through here: its size
// and nesting are bounded before anything is built, and members are read
// with their kind and range checked. A value of the wrong kind or out of its
// range is refused with a reason, never clamped, wrapped or defaulted.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnel {

// Raised by ParseJsonInput; the text says what was wrong, never the body.
class EJsonInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TJsonInputLimits {
  // Bytes of the whole text.
  size_t MaxBytes = 16u * 1024u * 1024u;
  // Arrays and objects inside each other; the top value is level 1.
  int MaxDepth = 64;
  // Text that is not JSON is refused in the parser's own words (they may
  // quote the token it stopped at), for peers that are told them.
  bool ParserMessage = false;
};

// The deepest nesting of arrays and objects in text, strings skipped. It
// stops counting once stopAbove is passed, so a hostile text costs one scan.
int JsonNestingDepth(std::string_view text, int stopAbove = 1 << 30);

// Parses text (a UTF-8 byte order mark and outer blanks are ignored).
// Throws EJsonInput when it is larger or deeper than the limits or not JSON.
nlohmann::json ParseJsonInput(std::string_view text, const TJsonInputLimits& limits = {});
nlohmann::ordered_json ParseOrderedJsonInput(std::string_view text, const TJsonInputLimits& limits = {});
// The same without raising: false with the reason in error (out is then null).
bool TryParseJsonInput(std::string_view text, nlohmann::json& out, std::string& error,
                       const TJsonInputLimits& limits = {});

// Member readers. Each returns false with a reason naming the member when it
// is missing (and required), of the wrong kind or out of range; out is then
// left as it was. A missing or null member that is not required gives true
// and leaves out alone, so the caller's default stays.
enum class TJsonNeed { Required, Optional };

// A whole number: a JSON integer, or a number with no fraction (7.0). Text
// ("7"), a fraction (5000.9) and anything outside [min, max] are refused.
bool ReadJsonInt64(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max, int64_t& out,
                   std::string& error, TJsonNeed need = TJsonNeed::Required);
bool ReadJsonInt(const nlohmann::json& obj, std::string_view key, int min, int max, int& out, std::string& error,
                 TJsonNeed need = TJsonNeed::Required);
// For formats whose members of another kind keep their reader's default: a
// member that is a JSON number must still be whole and within [min, max].
// Missing, null or of another kind: true, and out stays as it was.
bool ReadJsonInt64IfNumber(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max, int64_t& out,
                           std::string& error);
// Text of at most maxCodePoints code points, well-formed UTF-8. With
// printableOnly, control characters (below 32, and 127) are refused.
bool ReadJsonString(const nlohmann::json& obj, std::string_view key, size_t maxCodePoints, std::string& out,
                    std::string& error, TJsonNeed need = TJsonNeed::Required, bool printableOnly = false);
// The same for a name a card or a receipt shows: at most maxChars characters
// as they show (IsWithinShownChars), so a letter with its marks or an emoji
// sequence counts once.
bool ReadJsonShownText(const nlohmann::json& obj, std::string_view key, size_t maxChars, std::string& out,
                       std::string& error, TJsonNeed need = TJsonNeed::Required, bool printableOnly = false);
bool ReadJsonBool(const nlohmann::json& obj, std::string_view key, bool& out, std::string& error,
                  TJsonNeed need = TJsonNeed::Required);
// A record id, trimmed: text or a whole number not below 0, and then
// IsPrintableRecordId. Blank text counts as missing.
bool ReadJsonRecordId(const nlohmann::json& obj, std::string_view key, std::string& out, std::string& error,
                      TJsonNeed need = TJsonNeed::Required);
// The same checks for a value already in hand (an array element); name is
// used in the reason.
bool JsonValueToInt64(const nlohmann::json& value, std::string_view name, int64_t min, int64_t max, int64_t& out,
                      std::string& error);
bool JsonValueToString(const nlohmann::json& value, std::string_view name, size_t maxCodePoints, std::string& out,
                       std::string& error, bool printableOnly = false);

// A short, safe description of a value for a log line or an error: scalars
// as they are (text cut to maxChars), arrays and objects by kind and size.
// Never serialises a nested value, so it cannot recurse on hostile input.
std::string DescribeJsonValue(const nlohmann::json& value, size_t maxChars = 80);

}  // namespace varnel
