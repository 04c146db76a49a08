/*
 * Translates English UI texts by exact lookup in a dictionary per language and writes usage
 * figures to the log. The screen language's dictionary is rebuilt when that language changes,
 * while a thread with another pushed language uses a slot built once. Both are filled through
 * AddTranslationPair, which writes into the target set on the filling thread. One lock covers
 * dictionaries, counters and the fill hook, and only translations in the screen language are
 * counted.
 */
#include "i18n/AppTranslations.h"

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "i18n/TranslationData.h"

namespace varnel {

namespace {

using TTranslationDictionary = std::unordered_map<std::string, std::string>;

// The totals and Rebuilds keep growing, while Translate, Miss and Direct start again at 0 with
// each logged window.
struct TState {
  std::unique_ptr<TTranslationDictionary> Screen;
  TAppLang BuiltLang = TAppLang::Korean;
  std::array<std::unique_ptr<TTranslationDictionary>, 7> Slots;
  int64_t TotalTr = 0;
  int64_t TotalDirect = 0;
  int64_t Rebuilds = 0;
  uint64_t LastRebuildMs = 0;
  bool WindowOpen = false;
  uint64_t WindowStart = 0;
  int64_t Translate = 0;
  int64_t Miss = 0;
  int64_t Direct = 0;
  std::function<void(TAppLang)> FillHook;
};

// The translation lock; always taken before the log writer's.
std::mutex gLock;
TState gState;
// The dictionary being filled: set only on the thread that fills, while it
// holds the lock, so a pair can never land in another dictionary.
thread_local TTranslationDictionary* tBuildTarget = nullptr;

int LangIndex(TAppLang lang) { return static_cast<int>(static_cast<uint8_t>(lang)); }

std::string Code(TAppLang lang) { return AppLangCode(lang); }

// Needs tBuildTarget to be set, or the pairs are dropped. The hook runs last, so its pairs replace
// built-in ones with the same English text. It runs with the lock held and must not call a
// function here that takes it, such as TranslateFromEnglish.
void FillTranslationDictionary(TAppLang lang) {
  TTranslationTable table = BuiltInTranslationTable(lang);
  for (size_t g = 0; g < table.Count; ++g) {
    const TTranslationGroup& group = table.Groups[g];
    for (size_t i = 0; i < group.Count; ++i) AddTranslationPair(group.Rows[i].English, group.Rows[i].Translation);
  }
  if (gState.FillHook) gState.FillHook(lang);
}

// Runs a fill into target; the previous build target comes back in every case.
void FillInto(TTranslationDictionary& target, TAppLang lang) {
  // BuiltInDictionaryKeyCount fills a local dictionary, so a target left in place would point to a
  // destroyed object.
  TTranslationDictionary* previous = tBuildTarget;
  tBuildTarget = &target;
  try {
    FillTranslationDictionary(lang);
  } catch (...) {
    tBuildTarget = previous;
    throw;
  }
  tBuildTarget = previous;
}

std::string ExceptionText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// Expects the lock to be held. The old dictionary is emptied and reused, so only one screen
// language is in memory here at a time.
void EnsureScreenDictionary() {
  TAppLang lang = GetAppLang();
  if (gState.Screen && gState.BuiltLang == lang) return;
  uint64_t start = GetTickCount64();
  if (gState.Screen)
    gState.Screen->clear();
  else
    gState.Screen = std::make_unique<TTranslationDictionary>();
  try {
    FillInto(*gState.Screen, lang);
    gState.BuiltLang = lang;
    gState.Rebuilds += 1;
    gState.LastRebuildMs = GetTickCount64() - start;
    LogLine(FormatSafe("[i18n] dict rebuild lang=%s keys=%d elapsed=%dms rebuild#=%d",
                       {Code(lang), gState.Screen->size(), gState.LastRebuildMs, gState.Rebuilds}));
  } catch (...) {
    std::string err = ExceptionText(std::current_exception());
    // The language is marked as built although the fill failed, and half-filled pairs are dropped.
    // Texts then stay English, without a new attempt and log line at each lookup, until the screen
    // language changes.
    gState.BuiltLang = lang;
    gState.Screen->clear();
    LogLine("[i18n] dict rebuild FAILED lang=" + Code(lang) + " err=" + err);
  }
}

// The slot is indexed without a check, so the caller must have ruled out languages from 7 up.
// After a failed fill the slot keeps an empty dictionary and is not built again. The reference is
// to be used under the lock.
TTranslationDictionary& GetLanguageDictionary(TAppLang lang) {
  auto& slot = gState.Slots[static_cast<size_t>(LangIndex(lang))];
  if (slot) return *slot;
  auto dict = std::make_unique<TTranslationDictionary>();
  try {
    FillInto(*dict, lang);
  } catch (...) {
    dict->clear();
    LogLine("[i18n] scoped dict build FAILED lang=" + Code(lang) + " err=" + ExceptionText(std::current_exception()));
  }
  slot = std::move(dict);
  return *slot;
}

void OpenWindowIfNone() {
  if (!gState.WindowOpen) {
    gState.WindowOpen = true;
    gState.WindowStart = GetTickCount64();
  }
}

void CheckTranslateStatsWindow(bool force, const std::string& reason) {
  uint64_t now = GetTickCount64();
  // Without an open window there is nothing to report, so even a forced call only opens one.
  if (!gState.WindowOpen) {
    gState.WindowOpen = true;
    gState.WindowStart = now;
    return;
  }
  uint64_t length = now - gState.WindowStart;
  // The time is checked only when a call comes in, so after a quiet spell a window can be much
  // longer than 2000 ms.
  if (!force && length < 2000) return;
  // A forced call may come within the same tick; counting it as 1 ms avoids a division by zero.
  if (length == 0) length = 1;
  // Lookups per second: 500 in a window of 2500 ms give 200.
  double cps = static_cast<double>(gState.Translate) * 1000.0 / static_cast<double>(length);
  size_t keys = gState.Screen ? gState.Screen->size() : 0;
  LogLine(FormatSafe(
      "[i18n] window reason=%s lang=%s dict=%d win_ms=%d translate=%d miss=%d direct=%d cps=%.1f "
      "total_tr=%d total_direct=%d rebuilds=%d last_rebuild_ms=%d",
      {reason, Code(GetAppLang()), keys, length, gState.Translate, gState.Miss, gState.Direct, cps, gState.TotalTr,
       gState.TotalDirect, gState.Rebuilds, gState.LastRebuildMs}));
  gState.WindowStart = now;
  gState.Translate = 0;
  gState.Miss = 0;
  gState.Direct = 0;
}

}  // namespace

// Does nothing on a thread that is not filling a dictionary. A repeated English text keeps the
// last translation.
void AddTranslationPair(const std::string& english, const std::string& translation) {
  if (tBuildTarget) (*tBuildTarget)[english] = translation;
}

std::string TranslateFromEnglish(const std::string& english) {
  std::lock_guard<std::mutex> lock(gLock);
  TAppLang effective = GetEffectiveAppLang();
  TAppLang screen = GetAppLang();
  // Must come before any lookup, since the language is used as an array index further on.
  if (LangIndex(effective) >= 7) return english;
  if (effective != screen) {
    // Returns before the counters, so scoped lookups appear in no statistics.
    const TTranslationDictionary& dict = GetLanguageDictionary(effective);
    auto it = dict.find(english);
    return it != dict.end() ? it->second : english;
  }
  if (LangIndex(screen) >= 7) return english;
  EnsureScreenDictionary();
  gState.TotalTr += 1;
  gState.Translate += 1;
  OpenWindowIfNone();
  // A text without a translation comes back as the English itself and counts as a miss, as does
  // each lookup while the dictionary is empty.
  std::string result = english;
  if (!gState.Screen || gState.Screen->empty()) {
    gState.Miss += 1;
  } else {
    auto it = gState.Screen->find(english);
    if (it != gState.Screen->end())
      result = it->second;
    else
      gState.Miss += 1;
  }
  // Comes after the counting, so the lookup that ends a window is part of its figures.
  CheckTranslateStatsWindow(false, "auto");
  return result;
}

void CountDirectUiText() {
  std::lock_guard<std::mutex> lock(gLock);
  gState.TotalDirect += 1;
  gState.Direct += 1;
  OpenWindowIfNone();
  CheckTranslateStatsWindow(false, "auto");
}

TTranslateSample TranslationStatsBeginSample() {
  std::lock_guard<std::mutex> lock(gLock);
  // Takes the running total and not the window's count, which may be reset before the sample ends.
  return TTranslateSample{gState.TotalTr, GetTickCount64()};
}

void TranslationStatsEndSample(const std::string& tag, const TTranslateSample& sample) {
  std::lock_guard<std::mutex> lock(gLock);
  int64_t calls = gState.TotalTr - sample.Count;
  uint64_t elapsed = GetTickCount64() - sample.Tick;
  // A sample with no calls is logged only from 8 ms up. The difference includes lookups made by
  // other threads in the meantime.
  if (calls != 0 || elapsed >= 8)
    LogLine(FormatSafe("[i18n] sample tag=%s translate_calls=%d elapsed=%dms lang=%s",
                       {tag, calls, elapsed, Code(GetAppLang())}));
  CheckTranslateStatsWindow(false, "auto");
}

void TranslationStatsFlush(const std::string& reason) {
  std::lock_guard<std::mutex> lock(gLock);
  CheckTranslateStatsWindow(true, reason);
}

void ResetTranslationsForTests() {
  std::lock_guard<std::mutex> lock(gLock);
  // The hook is carried over the reset, so a test can install it once and then start from empty
  // state.
  auto hook = std::move(gState.FillHook);
  gState = TState{};
  gState.FillHook = std::move(hook);
}

void SetTranslationFillHookForTests(std::function<void(TAppLang)> hook) {
  std::lock_guard<std::mutex> lock(gLock);
  gState.FillHook = std::move(hook);
}

// All values are copied under one lock, so they belong to the same moment.
TTranslationCounters TranslationCountersForTests() {
  std::lock_guard<std::mutex> lock(gLock);
  TTranslationCounters c;
  c.TotalTranslations = gState.TotalTr;
  c.TotalDirect = gState.TotalDirect;
  c.Rebuilds = gState.Rebuilds;
  c.LastRebuildMs = gState.LastRebuildMs;
  c.WindowTranslate = gState.Translate;
  c.WindowMiss = gState.Miss;
  c.WindowDirect = gState.Direct;
  c.WindowOpen = gState.WindowOpen;
  c.ScreenDictionaryBuilt = static_cast<bool>(gState.Screen);
  c.BuiltLanguage = gState.BuiltLang;
  c.ScreenDictionaryKeys = gState.Screen ? gState.Screen->size() : 0;
  return c;
}

// Fills a throwaway dictionary and leaves the screen dictionary, slots and counters alone.
// Repeated English texts count once, pairs from the fill hook are included, and a failed fill
// gives 0.
size_t BuiltInDictionaryKeyCount(TAppLang lang) {
  std::lock_guard<std::mutex> lock(gLock);
  TTranslationDictionary dict;
  try {
    FillInto(dict, lang);
  } catch (...) {
    return 0;
  }
  return dict.size();
}

}  // namespace varnel
