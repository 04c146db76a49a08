#pragma once
// Built-in translations of the English member of a text pair into Japanese,
// Chinese, Vietnamese, Spanish and Portuguese, with the "[i18n] " statistics.
#include <cstdint>
#include <functional>
#include <string>

#include "i18n/AppLanguage.h"

namespace varnel {

struct TTranslateSample {
  int64_t Count = 0;  // translations in the screen language so far
  uint64_t Tick = 0;
};

// The calling thread's language's translation of English, or English unchanged.
std::string TranslateFromEnglish(const std::string& english);
// One text answered directly in Korean or English.
void CountDirectUiText();

TTranslateSample TranslationStatsBeginSample();
void TranslationStatsEndSample(const std::string& tag, const TTranslateSample& sample);
void TranslationStatsFlush(const std::string& reason);

// Adds a pair to the dictionary being filled (later registration wins); does
// nothing outside a fill or on another thread than the filling one.
void AddTranslationPair(const std::string& english, const std::string& translation);

// For tests: forget every dictionary, counter and window; and a routine run
// at the end of every fill (it may register pairs or raise).
void ResetTranslationsForTests();
void SetTranslationFillHookForTests(std::function<void(TAppLang)> hook);

struct TTranslationCounters {
  int64_t TotalTranslations = 0;
  int64_t TotalDirect = 0;
  int64_t Rebuilds = 0;
  uint64_t LastRebuildMs = 0;
  int64_t WindowTranslate = 0;
  int64_t WindowMiss = 0;
  int64_t WindowDirect = 0;
  bool WindowOpen = false;
  bool ScreenDictionaryBuilt = false;
  TAppLang BuiltLanguage = TAppLang::Korean;
  size_t ScreenDictionaryKeys = 0;
};
TTranslationCounters TranslationCountersForTests();
// Entries of a language's built dictionary (a fresh fill, not cached).
size_t BuiltInDictionaryKeyCount(TAppLang lang);

}  // namespace varnel
