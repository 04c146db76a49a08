/*
 * Copies the built-in Korean/English rows into one shared catalogue and filters it for a search
 * text. CatalogSearchNeedle prepares the text once, FilterTranslationCatalog walks the entries,
 * and MatchesCatalogFilter tests each one. Only the searched text is folded during the comparison,
 * so the needle must already be lower-cased.
 */
#include "i18n/AppTranslationCatalog.h"

#include <algorithm>

#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/TranslationCatalog.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

TTranslationCatalog BuildTranslationCatalog() {
  TCatalogRows rows = BuiltInCatalogRows();
  TTranslationCatalog catalog;
  catalog.reserve(rows.Count);
  for (size_t i = 0; i < rows.Count; ++i) catalog.push_back({rows.Rows[i].KoText, rows.Rows[i].EnText});
  return catalog;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const TTranslationCatalog& GetTranslationCatalog() {
  // A static local is initialised once even when several threads arrive together, so readers need
  // no lock.
  static const TTranslationCatalog catalog = BuildTranslationCatalog();
  return catalog;
}

std::string CatalogSearchNeedle(std::string_view searchText) { return LowerAscii(TrimText(searchText)); }

bool ContainsFoldedAscii(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  // "pay" finds "Payment", but an unprepared "Pay" could never match, since the haystack's P is
  // folded to p. Bytes of Korean text are outside A to Z and compare unchanged.
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char h, char n) { return FoldAscii(h) == n; });
  return it != haystack.end();
}

bool MatchesCatalogFilter(const TTranslationCatalogEntry& entry, const std::string& needle, bool customizedOnly) {
  // Fetched first because both the customizedOnly test and the last search need it; each call
  // takes the override lock.
  const std::string custom = GetTextOverride(entry.KoText, entry.EnText);
  if (customizedOnly && custom.empty()) return false;
  if (needle.empty()) return true;
  if (ContainsFoldedAscii(entry.KoText, needle) || ContainsFoldedAscii(entry.EnText, needle)) return true;
  // In Korean and English the built-in text is one of the two just searched.
  const TAppLang lang = GetEffectiveAppLang();
  if (lang != TAppLang::Korean && lang != TAppLang::English &&
      ContainsFoldedAscii(UiTextPlain(entry.KoText, entry.EnText), needle))
    return true;
  return !custom.empty() && ContainsFoldedAscii(custom, needle);
}

std::vector<int> FilterTranslationCatalog(const TTranslationCatalog& catalog, const std::string& needle,
                                          bool customizedOnly) {
  std::vector<int> indexes;
  for (size_t i = 0; i < catalog.size(); ++i)
    if (MatchesCatalogFilter(catalog[i], needle, customizedOnly)) indexes.push_back(static_cast<int>(i));
  return indexes;
}

}  // namespace varnel
