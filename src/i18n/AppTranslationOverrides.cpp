/*
 * Keeps the user's replacement texts for Korean/English pairs in a JSON file and answers lookups
 * from dictionaries in memory. A pair becomes a key, a former wording is mapped to the current
 * one, and the key is looked up in the screen language's dictionary or in the slot of a thread's
 * own language, both loaded when first needed. A save rewrites the file first and changes memory
 * only once that has worked. One non-recursive lock guards the shared state, so the internal
 * helpers that use it expect the caller to hold it.
 */
#include "i18n/AppTranslationOverrides.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "core/JsonInput.h"
#include "core/AppLog.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"
#include "i18n/AppLanguage.h"

namespace varnel {

namespace {

using json = nlohmann::ordered_json;
using TTextOverrideDictionary = std::unordered_map<std::string, std::string>;

// Keeps pairs apart that would otherwise join to the same text, such as "ab" + "c" and "a" + "bc".
// SetTextOverride splits a key at the first separator, so the Korean text must not contain one.
const char kKeySeparator = '\x01';

struct TAliasRow {
  const char* FormerKorean;
  const char* FormerEnglish;
  const char* CurrentKorean;
  const char* CurrentEnglish;
};

// Former or variant wordings of a pair and the pair they are now.
const TAliasRow kAliasRows[] = {
    {"%d개 항목 (전체 %d개)", "%d items (of %d)", "%d개 표시 (전체 %d개)", "%d shown (%d total)"},
    {"AI 연동", "AI Integration", "AI 연동", "AI integration"},
    {"업스테이지 AI 연동 설정", "Upstage AI Integration Settings", "AI 연동", "AI integration"},
    {"결제금액", "Amount", "결제 금액", "Amount"},
    {"VAN / 단말", "VAN / Terminal", "카드 단말", "Card terminal"},
    {"VAN / 단말 설정", "VAN / Terminal Settings", "카드 단말", "Card terminal"},
    {"더치", "Dutch", "분할 결제", "Split payment"},
    {"더치페이", "Dutch Pay", "분할 결제", "Split payment"},
    {"더치", "Split", "나눠 결제", "Split"},
    {"결제수단", "Payment", "결제 수단", "Payment"},
    {"결제수단", "Payment Method", "결제 수단", "Payment Method"},
    {"Upstage API Key", "Upstage API Key", "Upstage API 키", "Upstage API Key"},
    {"편집 언어", "Editing language", "수정할 언어", "Language to edit"},
    {"사용자 지정된 항목만 보기", "Show only customized items", "수정한 문구만 보기", "Show edited text only"},
    {"번역 사용자 지정", "Translation Overrides", "번역 문구 설정", "Translation text"},
    {"비우면 기본값 사용", "Blank uses the default", "기본 문구로 되돌리려면 내용을 지우고 저장하세요.",
     "To use the default text, clear this field and save."},
    {"해당 결제를 환불하시겠습니까?", "Would you like to refund this payment?", "이 결제를 환불할까요?",
     "Refund this payment?"},
};

// Screen belongs to the language in LoadedLang and is refilled when the screen language changes.
// Slots, indexed by the TAppLang value, serve threads whose pushed language differs from the
// screen's.
struct TState {
  std::unique_ptr<TTextOverrideDictionary> Screen;
  TAppLang LoadedLang = TAppLang::Korean;
  bool Loaded = false;
  std::array<std::unique_ptr<TTextOverrideDictionary>, 7> Slots;
  std::unique_ptr<std::unordered_map<std::string, std::string>> Aliases;
};

// The override lock: a leaf lock, held for whole lookups and saves.
std::mutex gLock;
TState gState;

// Missing and Ok let a save go straight on; Unreadable and Invalid make SetTextOverride put the
// old file aside first.
enum class TLoadStatus { Missing, Ok, Unreadable, Invalid };

bool IsBlank(const std::string& s) { return TrimText(s).empty(); }

// The table is completed in a local and only then moved into the state, so an exception on the way
// leaves Aliases null and never half filled.
const std::unordered_map<std::string, std::string>& AliasTable() {
  if (!gState.Aliases) {
    auto table = std::make_unique<std::unordered_map<std::string, std::string>>();
    for (const auto& row : kAliasRows) {
      auto [it, inserted] = table->emplace(MakeOverrideKey(row.FormerKorean, row.FormerEnglish),
                                           MakeOverrideKey(row.CurrentKorean, row.CurrentEnglish));
      // Several former wordings may lead to one current pair, but a former key may appear only
      // once. The English text is part of the key, so "더치" with "Dutch" and "더치" with "Split" are
      // two different rows.
      if (!inserted) throw std::logic_error("duplicate former key in the override alias table");
    }
    gState.Aliases = std::move(table);
  }
  return *gState.Aliases;
}

// Follows one step only: the result is not looked up again, so the current pair of one row must
// not be the former pair of another. Code that already holds the lock calls this and not
// ResolveOverrideAlias, which would lock again.
std::string Resolve(const std::string& key) {
  const auto& table = AliasTable();
  auto it = table.find(key);
  return it != table.end() ? it->second : key;
}

// Returns an object in every case, empty when nothing usable was read, so callers can search it
// without a check; status tells why it is empty.
json LoadTranslationOverridesJson(TLoadStatus& status) {
  std::string path = GetTranslationOverridesPath();
  if (!FileExists(path)) {
    status = TLoadStatus::Missing;
    return json::object();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  if (!in || !(ss << in.rdbuf())) {
    // An empty file also lands here: nothing was read.
    status = in ? TLoadStatus::Invalid : TLoadStatus::Unreadable;
    return json::object();
  }
  // Size and nesting bounded before anything is built (a byte order mark is skipped).
  json parsed;
  try {
    parsed = ParseOrderedJsonInput(ss.str());
  } catch (const EJsonInput&) {
    // A null value fails the object test below, so text that does not parse and valid JSON of
    // another kind, such as an array, both end as Invalid.
    parsed = json();
  }
  if (!parsed.is_object()) {
    status = TLoadStatus::Invalid;
    return json::object();
  }
  status = TLoadStatus::Ok;
  return parsed;
}

// A member that is absent or not a string reads as empty, so an entry whose "v" is a number is
// skipped on loading like a blank one.
std::string MemberText(const json& entry, const char* name) {
  auto it = entry.find(name);
  return (it != entry.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The root object maps a language code to an array of entries, where "k" is the Korean text, "e"
// the English text and "v" the user's text. A language without such an array adds nothing to dict.
void LoadOverridesForLanguage(TAppLang lang, TTextOverrideDictionary& dict) {
  TLoadStatus status;
  json root = LoadTranslationOverridesJson(status);
  auto member = root.find(AppLangCode(lang));
  if (member == root.end() || !member->is_array()) return;
  // Entries under former wordings first, so the current wording's entry wins.
  for (int walk = 0; walk < 2; ++walk) {
    for (const auto& entry : *member) {
      if (!entry.is_object()) continue;
      std::string k = MemberText(entry, "k");
      std::string e = MemberText(entry, "e");
      std::string v = MemberText(entry, "v");
      std::string key = MakeOverrideKey(k, e);
      std::string current = Resolve(key);
      bool former = key != current;
      // Walk 0 takes only entries with a former wording, walk 1 only those with the current one.
      // If the file holds both "결제금액" and "결제 금액" for "Amount", the second text wins in whichever
      // order they stand. Within one walk the later entry wins.
      if ((walk == 0) != former) continue;
      if (k.empty() || IsBlank(v)) continue;
      dict[current] = v;
    }
  }
}

// A failed load still counts as loaded, with an empty dictionary, so the file is not read again at
// every lookup. It is tried again after the screen language changes.
void EnsureScreenOverrides() {
  TAppLang lang = GetAppLang();
  if (gState.Loaded && gState.LoadedLang == lang && gState.Screen) return;
  if (gState.Screen)
    gState.Screen->clear();
  else
    gState.Screen = std::make_unique<TTextOverrideDictionary>();
  try {
    LoadOverridesForLanguage(lang, *gState.Screen);
  } catch (...) {
    gState.Screen->clear();
  }
  gState.LoadedLang = lang;
  gState.Loaded = true;
}

// Returns null for a language outside the slots. The dictionary stays owned by the state and a
// save destroys it, so the pointer may be used only while the lock is held.
TTextOverrideDictionary* GetLanguageOverrides(TAppLang lang) {
  size_t index = static_cast<uint8_t>(lang);
  if (index >= gState.Slots.size()) return nullptr;
  auto& slot = gState.Slots[index];
  if (!slot) {
    auto dict = std::make_unique<TTextOverrideDictionary>();
    try {
      LoadOverridesForLanguage(lang, *dict);
    } catch (...) {
      dict->clear();
    }
    slot = std::move(dict);
  }
  return slot.get();
}

void SaveTranslationOverridesJson(const json& root) {
  std::string path = GetTranslationOverridesPath();
  try {
    // A failure here does not end the save; the write below is tried regardless.
    ForceDirectories(ExtractFileDir(path));
  } catch (...) {
  }
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD where dump would
  // otherwise throw. Korean text is written as it is, not as escapes.
  std::string text = root.dump(2, ' ', false, json::error_handler_t::replace);
  // dump writes a line break inside a text as an escape, so this changes only the breaks of the
  // file's layout.
  text = ReplaceAll(text, "\n", "\r\n") + "\r\n";
  WriteFileWhole(path, text);
}

// A file we cannot read or parse still holds the user's texts: a copy goes
// aside (a second name for the same file, else a byte copy) before the save
// replaces it, so a failed save leaves the old file where it was.
std::string SetAsideBadFile() {
  std::string path = GetTranslationOverridesPath();
  // link fails when the new name exists, so the previous ".bad" file has to go first; only the
  // latest one is kept.
  std::string bad = path + ".bad";
  ::unlink(bad.c_str());
  if (::link(path.c_str(), bad.c_str()) != 0) {
    try {
      CopyFileWhole(path, bad);
    } catch (...) {
      // Leaves SetTextOverride before anything is written, so the original file is not replaced
      // when no copy could be made.
      throw std::runtime_error("Could not save " + path);
    }
  }
  return "TranslationOverrides: could not read " + path + "; kept it as " + bad;
}

}  // namespace

std::string GetTranslationOverridesPath() {
  return IncludeTrailingPathDelimiter(TLocalSchemaManager::GetDataDirectory()) + "translation_overrides.json";
}

std::string MakeOverrideKey(const std::string& korean, const std::string& english) {
  std::string key;
  key.reserve(korean.size() + 1 + english.size());
  key += korean;
  key += kKeySeparator;
  key += english;
  return key;
}

std::string ResolveOverrideAlias(const std::string& key) {
  std::lock_guard<std::mutex> lock(gLock);
  return Resolve(key);
}

// Built from the constant rows alone and not from the shared state, so it needs no lock.
const std::vector<std::pair<std::string, std::string>>& OverrideAliasRows() {
  static const std::vector<std::pair<std::string, std::string>> rows = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& row : kAliasRows)
      out.emplace_back(MakeOverrideKey(row.FormerKorean, row.FormerEnglish),
                       MakeOverrideKey(row.CurrentKorean, row.CurrentEnglish));
    return out;
  }();
  return rows;
}

bool TryGetTextOverride(const std::string& korean, const std::string& english, std::string& text) {
  std::lock_guard<std::mutex> lock(gLock);
  text.clear();
  TAppLang lang = GetEffectiveAppLang();
  TTextOverrideDictionary* dict = nullptr;
  // A thread that pushed the screen's own language shares the screen dictionary and does not fill
  // a slot.
  if (lang == GetAppLang()) {
    EnsureScreenOverrides();
    dict = gState.Screen.get();
  } else {
    dict = GetLanguageOverrides(lang);
  }
  if (!dict || dict->empty()) return false;
  // The key is resolved here as well, so a caller that still passes a former wording finds the
  // text stored under the current one.
  auto it = dict->find(Resolve(MakeOverrideKey(korean, english)));
  if (it == dict->end()) return false;
  text = it->second;
  return true;
}

std::string GetTextOverride(const std::string& korean, const std::string& english) {
  std::string text;
  return TryGetTextOverride(korean, english, text) ? text : std::string();
}

// Works for the screen language even when the calling thread has pushed another, unlike the
// lookups.
void SetTextOverride(const std::string& korean, const std::string& english, const std::string& text) {
  std::string logLine;
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(gLock);
    TAppLang screen = GetAppLang();
    std::string code = AppLangCode(screen);
    bool remove = IsBlank(text);
    std::string current = Resolve(MakeOverrideKey(korean, english));
    // The resolved key is split again so that the entry is written under the current wording, even
    // if the caller passed a former one.
    size_t sep = current.find(kKeySeparator);
    std::string currentKorean = current.substr(0, sep);
    std::string currentEnglish = sep == std::string::npos ? std::string() : current.substr(sep + 1);

    TLoadStatus status;
    // The file is read again for each save, because the whole of it is rewritten and the other
    // languages' entries may not be in memory.
    json root = LoadTranslationOverridesJson(status);
    if (status == TLoadStatus::Unreadable || status == TLoadStatus::Invalid) logLine = SetAsideBadFile();
    auto member = root.find(code);
    if (member == root.end() || !member->is_array()) {
      root[code] = json::array();
      // Adding a member to an ordered object can move its storage, so the old iterator is replaced
      // by a new search.
      member = root.find(code);
    }
    json& entries = *member;
    // Goes backwards so that an erase does not shift the entries still to be visited. Entries
    // under former wordings resolve to the same key and go too; otherwise a removed override would
    // come back at the next load.
    for (size_t i = entries.size(); i-- > 0;) {
      const json& entry = entries[i];
      if (!entry.is_object()) continue;
      if (Resolve(MakeOverrideKey(MemberText(entry, "k"), MemberText(entry, "e"))) == current)
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!remove) {
      json entry = json::object();
      entry["k"] = currentKorean;
      entry["e"] = currentEnglish;
      entry["v"] = text;
      entries.push_back(std::move(entry));
    }
    try {
      SaveTranslationOverridesJson(root);
    } catch (...) {
      // Held back so that the message about the set-aside file is still logged after the lock is
      // released; it is thrown again at the end.
      failure = std::current_exception();
    }
    if (!failure) {
      // A slot may hold this language from a time when another was the screen language, so all are
      // dropped and load again on demand.
      for (auto& slot : gState.Slots) slot.reset();
      // If the screen dictionary is not loaded for this language, nothing is done here: the next
      // lookup reads the new file.
      if (gState.Loaded && gState.LoadedLang == screen && gState.Screen) {
        if (remove)
          gState.Screen->erase(current);
        else
          (*gState.Screen)[current] = text;
      }
    }
  }
  // Logged outside the override lock, which stays a leaf lock.
  if (!logLine.empty()) LogLine(logLine);
  if (failure) std::rethrow_exception(failure);
}

// For "%d shown (%d total)" a text with a single "%d" fits, since arguments may be left unused. A
// specifier that reads a third argument, or the first one as another kind, is Unfit; a text that
// cannot be parsed is Malformed.
TOverrideFormatFit CheckOverrideFormat(const std::string& korean, const std::string& english,
                                       const std::string& text) {
  if (IsBlank(text)) return TOverrideFormatFit::Fits;
  if (korean.find('%') == std::string::npos && english.find('%') == std::string::npos)
    return TOverrideFormatFit::Fits;
  // The arguments the caller gives: whatever either member reads.
  std::vector<TFormatSlot> allowed;
  bool anyParsed = false;
  for (const std::string* member : {&english, &korean}) {
    std::vector<TFormatSlot> slots;
    // A member that does not parse adds no slots, but the other one can still supply them.
    if (!ParseFormatSlots(*member, slots)) continue;
    anyParsed = true;
    allowed.insert(allowed.end(), slots.begin(), slots.end());
  }
  // Neither member is a format text: the pair is shown as it is.
  if (!anyParsed) return TOverrideFormatFit::Fits;
  std::vector<TFormatSlot> used;
  if (!ParseFormatSlots(text, used)) return TOverrideFormatFit::Malformed;
  for (const TFormatSlot& slot : used) {
    bool found = std::any_of(allowed.begin(), allowed.end(), [&](const TFormatSlot& a) {
      return a.ArgIndex == slot.ArgIndex && a.Kind == slot.Kind;
    });
    if (!found) return TOverrideFormatFit::Unfit;
  }
  return TOverrideFormatFit::Fits;
}

void ResetTextOverridesForTests() {
  std::lock_guard<std::mutex> lock(gLock);
  // Drops the alias table as well; the file stays, so the next lookup loads from it again.
  gState = TState{};
}

}  // namespace varnel
