#pragma once

#include <cstdint>
#include <string>

#include "core/AppClock.h"

namespace varnel {

// The UI language; stored as one byte, Korean is the default.
enum class TAppLang : std::uint8_t {
    Korean = 0,
    English = 1,
    Japanese = 2,
    Chinese = 3,
    Vietnamese = 4,
    Spanish = 5,
    Portuguese = 6,
};

// The process-wide screen language.
TAppLang GetAppLang();
void SetAppLang(TAppLang lang);

// The calling thread's language: its pushed language, else the screen language.
TAppLang GetEffectiveAppLang();

// Low byte: previous override flag; high byte: previous thread language.
std::uint16_t PushThreadAppLang(TAppLang lang);
void PopThreadAppLang(std::uint16_t saved);

// Pushes on construction, pops on destruction (also when an exception leaves).
class TThreadAppLangScope {
public:
    explicit TThreadAppLangScope(TAppLang lang) : saved_(PushThreadAppLang(lang)) {}
    ~TThreadAppLangScope() { PopThreadAppLang(saved_); }
    TThreadAppLangScope(const TThreadAppLangScope&) = delete;
    TThreadAppLangScope& operator=(const TThreadAppLangScope&) = delete;

private:
    std::uint16_t saved_;
};

std::string AppLangCode(TAppLang lang);
std::string AppLangNativeName(TAppLang lang);
int AppLangCount();
TAppLang ClampAppLang(int value);
bool TryParseAppLangCode(const std::string& text, TAppLang& lang);

// Reads and writes the "app_language" row of app_settings.
void LoadAppLangFromDb();
void SaveAppLangToDb();

// "m/d(ddd) hh:nn" with the screen language's weekday names.
std::string FormatShortDateTimeForAppLang(TDateTime dateTime);

}  // namespace varnel
