#pragma once
// The user's own texts for text pairs, per UI language, kept in
// "translation_overrides.json" in the data folder.
#include <string>
#include <utility>
#include <vector>

namespace varnel {

// Whether the pair has an override for the calling thread's language, and which.
bool TryGetTextOverride(const std::string& korean, const std::string& english, std::string& text);
// The override for the calling thread's language, or the empty text.
std::string GetTextOverride(const std::string& korean, const std::string& english);
// Stores text as the pair's override for the screen language, or removes the
// override when text is blank. Raises when the file cannot be written.
void SetTextOverride(const std::string& korean, const std::string& english, const std::string& text);

// Whether a custom text can stand in for the pair where the program formats
// it. A pair without "%" is shown as it is, so any text fits it; for a format
// pair every specifier of the text must read an argument that one of the
// pair's texts reads, with the same kind. A blank text (a removal) fits.
enum class TOverrideFormatFit { Fits, Malformed, Unfit };
TOverrideFormatFit CheckOverrideFormat(const std::string& korean, const std::string& english, const std::string& text);

std::string GetTranslationOverridesPath();
// Korean, U+0001, English.
std::string MakeOverrideKey(const std::string& korean, const std::string& english);
// The current pair's key for a former or variant wording; other keys unchanged.
std::string ResolveOverrideAlias(const std::string& key);
// The former/variant pair keys and the current pair keys they map to.
const std::vector<std::pair<std::string, std::string>>& OverrideAliasRows();

// For tests: forget everything held in memory.
void ResetTextOverridesForTests();

}  // namespace varnel
