#pragma once
// The text catalogue: the single-line Korean/English pairs the program passes
// to UiText, which the translation text editor lists, filters and overrides.
// UiText itself never consults it.
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct TTranslationCatalogEntry {
  std::string KoText;
  std::string EnText;
};
using TTranslationCatalog = std::vector<TTranslationCatalogEntry>;

// Built on first use and never changed; every caller shares the one array.
const TTranslationCatalog& GetTranslationCatalog();

// The search box's text as the filter compares it: trimmed (codes 0 to 32 at
// both ends) and with A to Z lower-cased; every other character unchanged.
std::string CatalogSearchNeedle(std::string_view searchText);

// Whether the entry passes the filter in the calling thread's language: with
// customizedOnly, only entries that have an override; an empty needle passes
// every such entry; otherwise the needle must occur in the Korean text, the
// English text, the built-in text or the override, A to Z folded.
bool MatchesCatalogFilter(const TTranslationCatalogEntry& entry, const std::string& needle, bool customizedOnly);

// The indexes of the entries that pass, ascending.
std::vector<int> FilterTranslationCatalog(const TTranslationCatalog& catalog, const std::string& needle,
                                          bool customizedOnly);

// Whether the haystack holds the needle when A to Z of the haystack are
// lower-cased (the needle already is).
bool ContainsFoldedAscii(std::string_view haystack, std::string_view needle);

}  // namespace varnel
