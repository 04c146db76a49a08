#pragma once
// Korean/English text pairs turned into the calling thread's language, and
// the program's message dialogs with localised titles and buttons.
#include <initializer_list>
#include <string>

#include "core/SafeFormat.h"
#include "i18n/AppTranslations.h"
#include "core/MessageBoxCompat.h"

namespace varnel {

struct TUiTextPair {
  const char* Korean;
  const char* English;
};

// The text of a pair in the calling thread's language: an override wins,
// Korean and English come directly, the other languages are translated from
// the English text (falling back to it).
std::string UiText(const std::string& korean, const std::string& english);
inline std::string UiText(const TUiTextPair& pair) { return UiText(pair.Korean, pair.English); }

// The same without the user's overrides (and without counting).
std::string UiTextPlain(const std::string& korean, const std::string& english);

// UiText of a format-string pair, formatted with args through the safe
// formatter. An override or translation whose specifiers do not fit the
// arguments falls back to the built-in text of the language, then to the
// pair's own member; none fitting gives that member unformatted.
std::string UiTextFormat(const std::string& korean, const std::string& english,
                         std::initializer_list<TFormatArg> args);
inline std::string UiTextFormat(const TUiTextPair& pair, std::initializer_list<TFormatArg> args) {
  return UiTextFormat(pair.Korean, pair.English, args);
}

// Title of a message dialog of a type (mtWarning ... mtCustom).
std::string UiTextDialogTitle(int dialogType);

// A message dialog (UI thread only): the card box when its hook is installed
// and the set is OK, Yes-No, OK-Cancel, Yes-No-Cancel or Abort-Retry-Ignore,
// else the toolkit's dialogs. Returns the modal result (mrOk ... mrNo).
int AppMessageDlg(const std::string& message, int dialogType, TMsgDlgButtons buttons, int helpContext);
// An information dialog with one OK button.
void AppShowMessage(const std::string& message);

// Timing of a screen's language refresh ("[i18n] sample" log lines).
TTranslateSample BeginTranslateSample();
void EndTranslateSample(const std::string& tag, const TTranslateSample& sample);
void FlushTranslateStats(const std::string& reason);

}  // namespace varnel
