#pragma once
// Small text helpers shared by the core. Texts are UTF-8; the ASCII-only
// operations leave other bytes alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// Removes characters with codes up to 32 from both ends.
std::string TrimText(std::string_view s);
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool ContainsText(std::string_view s, std::string_view part);
// Splits at CR LF, LF or CR.
std::vector<std::string> SplitLines(std::string_view text);
std::vector<std::string> SplitString(std::string_view text, char sep);
// Whole-text decimal conversion with an optional sign; nothing on failure.
std::optional<int64_t> TryStrToInt64(std::string_view s);
std::optional<int> TryStrToInt(std::string_view s);
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

}  // namespace varnel
