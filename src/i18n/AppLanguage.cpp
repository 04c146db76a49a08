/*
 * Keeps the UI language as one process-wide screen language in an atomic byte, plus an optional
 * override per thread that wins in GetEffectiveAppLang. Loading and saving move only the screen
 * language between that byte and the database; a thread's override is never stored. Codes, native
 * names and weekdays come from one table indexed by the enum value, so its rows must stay in the
 * order of TAppLang.
 */
#include "i18n/AppLanguage.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

struct TLangInfo {
    const char* Code;
    const char* NativeName;
    const char* Weekdays[7];  // Sunday first
};

// A language added here also needs the literal bounds in this file raised: the 7 in InRange,
// AppLangCount and the loops, and the 6 in ClampAppLang.
const TLangInfo kLangs[7] = {
    {"ko", "한국어", {"일", "월", "화", "수", "목", "금", "토"}},
    {"en", "English", {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
    {"ja", "日本語", {"日", "月", "火", "水", "木", "金", "土"}},
    {"zh", "中文(简体)", {"日", "一", "二", "三", "四", "五", "六"}},
    {"vi", "Tiếng Việt", {"CN", "T2", "T3", "T4", "T5", "T6", "T7"}},
    {"es", "Español", {"Dom", "Lun", "Mar", "Mié", "Jue", "Vie", "Sáb"}},
    {"pt", "Português", {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"}},
};

// One byte read by any thread; relaxed is enough: a reader sees old or new.
std::atomic<std::uint8_t> gScreenLang{0};

thread_local bool tOverride = false;
thread_local std::uint8_t tThreadLang = 0;

bool InRange(TAppLang lang) { return static_cast<std::uint8_t>(lang) < 7; }

}  // namespace

TAppLang GetAppLang() { return static_cast<TAppLang>(gScreenLang.load(std::memory_order_relaxed)); }

void SetAppLang(TAppLang lang) { gScreenLang.store(static_cast<std::uint8_t>(lang), std::memory_order_relaxed); }

TAppLang GetEffectiveAppLang() {
    if (tOverride) return static_cast<TAppLang>(tThreadLang);
    return GetAppLang();
}

// Packs the state before the push into one value so that pushes can nest: with English (1) already
// pushed the result is 1 * 256 + 1 = 257, and on a fresh thread it is 0.
std::uint16_t PushThreadAppLang(TAppLang lang) {
    const std::uint16_t saved =
        static_cast<std::uint16_t>(tThreadLang) * 256 + (tOverride ? 1 : 0);
    tThreadLang = static_cast<std::uint8_t>(lang);
    tOverride = true;
    return saved;
}

// Must run on the thread that pushed, in reverse order of the pushes, because it simply overwrites
// the state. 257 brings back English with the override on; 0 turns the override off.
void PopThreadAppLang(std::uint16_t saved) {
    tThreadLang = static_cast<std::uint8_t>(saved >> 8);
    tOverride = (saved & 0xFF) != 0;
}

std::string AppLangCode(TAppLang lang) { return InRange(lang) ? kLangs[static_cast<int>(lang)].Code : "en"; }

std::string AppLangNativeName(TAppLang lang) {
    return InRange(lang) ? kLangs[static_cast<int>(lang)].NativeName : "English";
}

int AppLangCount() { return 7; }

TAppLang ClampAppLang(int value) {
    if (value < 0) return TAppLang::Korean;
    if (value > 6) return TAppLang::Portuguese;
    return static_cast<TAppLang>(value);
}

// Also writes lang on failure: it becomes Korean, so the caller's earlier value is lost either
// way.
bool TryParseAppLangCode(const std::string& text, TAppLang& lang) {
    lang = TAppLang::Korean;
    const std::string t = TrimText(text);
    if (t.empty()) return false;
    for (int i = 0; i < 7; ++i) {
        if (SameTextAscii(t, kLangs[i].Code)) {
            lang = static_cast<TAppLang>(i);
            return true;
        }
    }
    return false;
}

void LoadAppLangFromDb() {
    std::string value;
    {
        auto q = dmDatabase->NewQuery();
        q->SetSql("SELECT setting_value FROM app_settings WHERE setting_key = :key");
        q->ParamByName("key").SetAsString("app_language");
        q->Open();
        if (!q->Eof()) value = q->FieldByName("setting_value").AsString();
        q->Close();
    }
    // Korean is the starting value, so the loop can skip index 0; a missing row and an unknown
    // code end as Korean too.
    TAppLang lang = TAppLang::Korean;
    // Untrimmed on purpose: a stored value with blanks is not a known code.
    for (int i = 1; i < 7; ++i) {
        if (SameTextAscii(value, kLangs[i].Code)) {
            lang = static_cast<TAppLang>(i);
            break;
        }
    }
    SetAppLang(lang);
}

void SaveAppLangToDb() {
    DbWrite([] {
        auto q = dmDatabase->NewQuery();
        q->SetSql(
            "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
            "VALUES (:key, :val, :vtype, :updated)");
        q->ParamByName("key").SetAsString("app_language");
        q->ParamByName("val").SetAsString(AppLangCode(ClampAppLang(static_cast<int>(GetAppLang()))));
        q->ParamByName("vtype").SetAsString("string");
        q->ParamByName("updated").SetAsString(TAppClock::NowIso());
        q->ExecSQL();
    });
}

std::string FormatShortDateTimeForAppLang(TDateTime dateTime) {
    // Takes the screen language even when the calling thread has pushed another one.
    TAppLang lang = GetAppLang();
    if (!InRange(lang)) lang = TAppLang::English;
    // Day 0 (1899-12-30) was a Saturday.
    const long long day = static_cast<long long>(std::floor(dateTime));
    // Day 0 gives 6, Saturday, and day 1 gives 0, Sunday. The second "+ 7" keeps days before
    // 1899-12-30 in range, as % can be negative: day -7 gives -1, then 6.
    const int weekday = static_cast<int>(((day + 6) % 7 + 7) % 7);  // 0 = Sunday
    return FormatDateTime("m/d", dateTime) + "(" + kLangs[static_cast<int>(lang)].Weekdays[weekday] + ") " +
           FormatDateTime("hh:nn", dateTime);
}

}  // namespace varnel
