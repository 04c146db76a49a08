/*
 * Picks the words shown on screen and runs the message dialogs. UiText asks for an override first,
 * then returns the Korean or English text as given or has the English one translated; titles,
 * button labels and formatted texts all come through it. AppMessageDlg sends a button set it knows
 * to the card box or to the question dialog, and other sets to the standard dialog.
 */
#include "i18n/UiText.h"

#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppTranslations.h"
#include "i18n/AppUiText.h"

namespace varnel {

std::string UiText(const std::string& korean, const std::string& english) {
  std::string overridden;
  // Asked before the language is looked at, so an override wins in Korean and English too; it
  // returns before CountDirectUiText.
  if (TryGetTextOverride(korean, english, overridden)) return overridden;
  switch (GetEffectiveAppLang()) {
    case TAppLang::Korean:
      CountDirectUiText();
      return korean;
    case TAppLang::English:
      CountDirectUiText();
      return english;
    default:
      return TranslateFromEnglish(english);
  }
}

// UiTextFormat's second try, so it must stay free of overrides: asking for one here would bring
// back the text that has just failed to format.
std::string UiTextPlain(const std::string& korean, const std::string& english) {
  switch (GetEffectiveAppLang()) {
    case TAppLang::Korean:
      return korean;
    case TAppLang::English:
      return english;
    default:
      return TranslateFromEnglish(english);
  }
}

std::string UiTextFormat(const std::string& korean, const std::string& english,
                         std::initializer_list<TFormatArg> args) {
  std::span<const TFormatArg> list(args.begin(), args.size());
  std::string out;
  if (TryFormatSafe(UiText(korean, english), list, out)) return out;
  if (TryFormatSafe(UiTextPlain(korean, english), list, out)) return out;
  // The last resort for a third language is the English member, since its translation has already
  // failed by now.
  const std::string& own = GetEffectiveAppLang() == TAppLang::Korean ? korean : english;
  if (TryFormatSafe(own, list, out)) return out;
  // Better a sentence with a bare %d in it than an empty message.
  return own;
}

std::string UiTextDialogTitle(int dialogType) {
  switch (dialogType) {
    case mtWarning:
      return UiText(kUiPairDialogTitleWarning);
    case mtError:
      return UiText(kUiPairDialogTitleError);
    case mtInformation:
      return UiText(kUiPairDialogTitleInformation);
    case mtConfirmation:
      return UiText(kUiPairDialogTitleConfirmation);
    default:
      return UiText(kUiPairDialogTitleNotice);
  }
}

namespace {

// A set added here needs its own branch in ShowOnCardBox and QuestionButtons: without one, the
// first would show a lone OK and the second Abort, Retry and Ignore.
bool IsOwnButtonSet(TMsgDlgButtons buttons) {
  return buttons == mbYesNo || buttons == mbOK || buttons == mbYesNoCancel || buttons == mbOKCancel ||
         buttons == mbAbortRetryIgnore;
}

unsigned IconFlagOf(int dialogType) {
  switch (dialogType) {
    case mtError:
      return MB_ICONERROR;
    case mtInformation:
      return MB_ICONINFORMATION;
    case mtConfirmation:
      return MB_ICONQUESTION;
    default:
      return MB_ICONWARNING;
  }
}

// An id other than the expected ones becomes the most cautious answer of the set: No, Cancel or
// Abort. An id of 0 for a Yes-No question thus gives mrNo, never mrYes.
int ShowOnCardBox(const std::string& message, const std::string& title, int dialogType, TMsgDlgButtons buttons) {
  unsigned icon = IconFlagOf(dialogType);
  if (buttons == mbYesNo) return AppMessageBox(nullptr, message, title, icon | MB_YESNO) == IDYES ? mrYes : mrNo;
  if (buttons == mbYesNoCancel) {
    int id = AppMessageBox(nullptr, message, title, icon | MB_YESNOCANCEL);
    return id == IDYES ? mrYes : id == IDNO ? mrNo : mrCancel;
  }
  if (buttons == mbOKCancel) return AppMessageBox(nullptr, message, title, icon | MB_OKCANCEL) == IDOK ? mrOk : mrCancel;
  if (buttons == mbAbortRetryIgnore) {
    int id = AppMessageBox(nullptr, message, title, icon | MB_ABORTRETRYIGNORE);
    return id == IDRETRY ? mrRetry : id == IDIGNORE ? mrIgnore : mrAbort;
  }
  AppMessageBox(nullptr, message, title, icon | MB_OK);
  return mrOk;
}

TMsgDlgButtonDef Button(int result, const TUiTextPair& pair) { return TMsgDlgButtonDef{result, UiText(pair)}; }

// The lambdas put off the UiText call, so labels are looked up only for the buttons that are
// returned.
std::vector<TMsgDlgButtonDef> QuestionButtons(TMsgDlgButtons buttons) {
  const auto yes = [] { return Button(mrYes, kUiPairDialogButtonYes); };
  const auto no = [] { return Button(mrNo, kUiPairDialogButtonNo); };
  const auto ok = [] { return Button(mrOk, kUiPairDialogButtonOk); };
  const auto cancel = [] { return Button(mrCancel, kUiPairDialogButtonCancel); };
  if (buttons == mbYesNo) return {yes(), no()};
  if (buttons == mbOK) return {ok()};
  if (buttons == mbOKCancel) return {ok(), cancel()};
  if (buttons == mbYesNoCancel) return {yes(), no(), cancel()};
  return {Button(mrAbort, kUiPairDialogButtonAbort), Button(mrRetry, kUiPairDialogButtonRetry),
          Button(mrIgnore, kUiPairDialogButtonIgnore)};
}

}  // namespace

// Only title and buttons are localised here; the message must arrive in the user's language. The
// card box path has no use for helpContext.
int AppMessageDlg(const std::string& message, int dialogType, TMsgDlgButtons buttons, int helpContext) {
  std::string title = UiTextDialogTitle(dialogType);
  if (!IsOwnButtonSet(buttons))
    return MessageDialogs().ShowStandardDialog(title, message, dialogType, buttons, helpContext);
  if (IsAppMessageBoxHookInstalled()) return ShowOnCardBox(message, title, dialogType, buttons);
  return MessageDialogs().ShowQuestionDialog(title, message, dialogType, helpContext, QuestionButtons(buttons));
}

void AppShowMessage(const std::string& message) { AppMessageDlg(message, mtInformation, mbOK, 0); }

TTranslateSample BeginTranslateSample() { return TranslationStatsBeginSample(); }

// Takes the sample that BeginTranslateSample returned; the tag is given only at the end.
void EndTranslateSample(const std::string& tag, const TTranslateSample& sample) {
  TranslationStatsEndSample(tag, sample);
}

void FlushTranslateStats(const std::string& reason) { TranslationStatsFlush(reason); }

}  // namespace varnel
