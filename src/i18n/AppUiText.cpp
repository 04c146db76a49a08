/*
 * Expands the single list AppUiTextPairs.inc under different macro definitions, here into the
 * plain accessors and into the table behind BuiltInTextPairs; the header expands the same list
 * into the kUiPair constants. The functions in between fill the placeholders of those constants
 * through UiTextFormat or choose a fixed pair through UiText. The language is therefore settled at
 * the moment of the call, and a caller that keeps the returned string keeps that language. A new
 * plain text needs only an entry in the list.
 */
#include "i18n/AppUiText.h"

#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

// Only VARNEL_UI_TEXT entries become functions in this pass. The two PAIR macros must still be
// defined, as empty ones, because the list uses them too; their constants already come from the
// header.
#define VARNEL_UI_TEXT(name, korean, english) \
  std::string name() { return UiText(korean, english); }
#define VARNEL_UI_PAIR(id, korean, english)
#define VARNEL_UI_PAIR_NOT_KEY(id, korean, english)
#include "i18n/AppUiTextPairs.inc"
#undef VARNEL_UI_TEXT
#undef VARNEL_UI_PAIR
#undef VARNEL_UI_PAIR_NOT_KEY

std::string UiTextCatalogNameRule() {
  // The number in the sentence comes from the limit constant, so the text follows when
  // kMaxCatalogNameChars changes.
  return UiTextFormat(kUiPairCatalogNameRule, {static_cast<int>(kMaxCatalogNameChars)});
}

std::string UiTextDeleteTableGroupPrompt(const std::string& groupName) {
  return UiTextFormat(kUiPairDeleteTableGroupPrompt, {groupName});
}

std::string UiTextDeleteTablePrompt(const std::string& tableName) {
  return UiTextFormat(kUiPairDeleteTablePrompt, {tableName});
}

std::string UiTextPickSplitDestination(const std::string& sourceTable) {
  return UiTextFormat(kUiPairPickSplitDestination, {sourceTable});
}

std::string UiTextSelectSecondTableToMerge(const std::string& firstTable) {
  return UiTextFormat(kUiPairSelectSecondTableToMerge, {firstTable});
}

std::string UiTextMergeConfirm(const std::string& firstTable, const std::string& secondTable, int guestCount,
                               const std::string& combinedTotal) {
  // The optional line carries its own CR LF, so without guests it vanishes whole and leaves no
  // blank line in the dialog. It is passed even when empty, because combinedTotal has to stay the
  // fourth argument.
  std::string guestLine;
  if (guestCount >= 1) guestLine = UiTextFormat(kUiPairMergeGuestLine, {guestCount}) + "\r\n";
  return UiTextFormat(kUiPairMergeConfirm, {firstTable, secondTable, guestLine, combinedTotal});
}

std::string UiTextTablesMergedInto(const std::string& tableName) {
  return UiTextFormat(kUiPairTablesMergedInto, {tableName});
}

std::string UiTextSplitConfirm(const std::string& sourceTable, const std::string& destinationTable, int lineCount,
                               const std::string& moveAmount) {
  // Three separately translated sentences: the question, a blank line, then the line count and the
  // amount.
  return UiTextFormat(kUiPairSplitConfirmQuestion, {sourceTable, destinationTable}) + "\r\n\r\n" +
         UiTextFormat(kUiPairSplitSelectedLines, {lineCount}) + "\r\n" +
         UiTextFormat(kUiPairSplitMoveAmount, {moveAmount});
}

std::string UiTextOrderSplitDone(const std::string& sourceTable, const std::string& destinationTable) {
  return UiTextFormat(kUiPairOrderSplitDone, {sourceTable, destinationTable});
}

std::string UiTextPickMoveDestination(const std::string& sourceTable) {
  return UiTextFormat(kUiPairPickMoveDestination, {sourceTable});
}

std::string UiTextMoveConfirm(const std::string& sourceTable, const std::string& destinationTable, int guestCount,
                              const std::string& currentTotal) {
  // Joined from separate pairs, so the guest line can drop out: with guestCount 0 the current
  // total follows the blank line directly.
  std::string text = UiTextFormat(kUiPairMoveConfirmQuestion, {sourceTable, destinationTable}) + "\r\n\r\n";
  if (guestCount >= 1) text += UiTextFormat(kUiPairMoveGuestLine, {guestCount}) + "\r\n";
  text += UiTextFormat(kUiPairMoveCurrentTotal, {currentTotal}) + "\r\n";
  text += UiText(kUiPairMoveHistoryNote);
  return text;
}

std::string UiTextMovedToTable(const std::string& tableName) {
  return UiTextFormat(kUiPairMovedToTable, {tableName});
}

std::string UiTextEditedByAnotherTerminal(const std::string& terminalName) {
  // A name of blanks only counts as missing and gives way to a general word, already in the screen
  // language when it goes into the sentence.
  std::string name = TrimText(terminalName);
  if (name.empty()) name = UiText(kUiPairAnotherTerminal);
  // The pair is formed after formatting, so only a text matching the
  // formatted sentence could override or translate it.
  std::string korean = FormatSafeOr(kUiPairEditedByAnotherTerminal.Korean, "%s", {name});
  // Both languages are formatted up front, since UiText chooses between finished sentences here.
  std::string english = FormatSafeOr(kUiPairEditedByAnotherTerminal.English, "%s", {name});
  return UiText(korean, english);
}

bool IsRoleDefaultTerminalName(const std::string& name) {
  // Compared exactly after trimming: " POS " is a default name, "pos" is a name of its own.
  const std::string t = TrimText(name);
  return t == kMainTerminalDefaultName || t == kSubTerminalDefaultName || t == kStandaloneTerminalDefaultName;
}

std::string UiTextUnnamedSub() { return UiText(kUiPairUnnamedSub); }

std::string UiTextTerminalName(const std::string& name) {
  std::string t = TrimText(name);
  // The main's default has to be tested before the general check, which is true for it as well and
  // would show the main as a sub. "POS" falls through to that check and gets the sub's text.
  if (t == kMainTerminalDefaultName) return UiText(kUiPairUnnamedMain);
  if (IsRoleDefaultTerminalName(t)) return UiTextUnnamedSub();
  return t;
}

std::string UiTextTableLockedByMain(const std::string& lockReason) {
  std::string reason = TrimText(lockReason);
  // Both spellings of the split reason give the splitting text; another reason, or an empty one,
  // gives the general one.
  if (SameTextAscii(reason, "split_in_progress") || SameTextAscii(reason, "split"))
    return UiText(kUiPairTableLockedSplitting);
  return UiText(kUiPairTableLockedHandled);
}

std::string UiTextMoreCount(int count) { return UiTextFormat(kUiPairMoreCount, {count}); }

std::string UiTextGuestCount(int count) {
  if (count <= 0) return std::string();
  return UiTextFormat(kUiPairGuestCount, {count});
}

std::string UiTextMinutesShort(int minutes) { return UiTextFormat(kUiPairMinutesShort, {minutes}); }

std::string UiTextHoursShort(int hours) { return UiTextFormat(kUiPairHoursShort, {hours}); }

std::string UiTextHoursMinutesShort(int hours, int minutes) {
  return UiTextFormat(kUiPairHoursMinutesShort, {hours, minutes});
}

bool UiTextStartsWithTableWord(const std::string& name) {
  std::string trimmed = TrimText(name);
  if (trimmed.empty()) return false;
  // The Korean word is compared byte for byte, the English one by its first five bytes ignoring
  // case: "TABLE7" passes, "T7" does not.
  if (StartsWith(trimmed, "테이블")) return true;
  return trimmed.size() >= 5 && SameTextAscii(std::string_view(trimmed).substr(0, 5), "Table");
}

std::string UiTextTableShownName(const std::string& name, const std::string& tableWord) {
  const std::string trimmed = TrimText(name);
  // The check knows the two fixed words, not tableWord. Pass the stored name rather than a result
  // of this function, or a word in a third language would be put in front twice.
  return UiTextStartsWithTableWord(trimmed) ? trimmed : tableWord + " " + trimmed;
}

std::string UiTextTableShownName(const std::string& name) { return UiTextTableShownName(name, UiTextTable()); }

std::string UiTextOrdersInPreparation(int count) { return UiTextFormat(kUiPairOrdersInPreparation, {count}); }

std::string UiTextCompletedOrdersToday(int count) { return UiTextFormat(kUiPairCompletedOrdersToday, {count}); }

std::string UiTextItemCount(int count) { return UiTextFormat(kUiPairItemCount, {count}); }

std::string UiTextDiscountLine(const std::string& amountText) {
  return UiTextFormat(kUiPairDiscountLine, {amountText});
}

std::string UiTextTotalLine(const std::string& amountText) { return UiTextFormat(kUiPairTotalLine, {amountText}); }

std::string UiTextOrderStatusSaveFailed(const std::string& detail) {
  // The detail is appended after the lookup, so it is neither part of the translated key nor read
  // as a format: a "%" in it stays as it is.
  return UiText(kUiPairOrderStatusSaveFailed) + "\r\n" + detail;
}

std::string UiTextOrderCancelSaveFailed(const std::string& detail) {
  return UiText(kUiPairOrderCancelSaveFailed) + "\r\n" + detail;
}

const std::vector<TBuiltInTextPair>& BuiltInTextPairs() {
  // Filled on the first call and kept until the program ends, so the returned reference stays
  // valid. Name is the accessor's name for a VARNEL_UI_TEXT entry and the id without the kUiPair
  // prefix for the others; the order is that of the list.
  static const std::vector<TBuiltInTextPair> pairs = {
#define VARNEL_UI_TEXT(name, korean, english) {#name, korean, english, true},
#define VARNEL_UI_PAIR(id, korean, english) {#id, korean, english, true},
#define VARNEL_UI_PAIR_NOT_KEY(id, korean, english) {#id, korean, english, false},
#include "i18n/AppUiTextPairs.inc"
#undef VARNEL_UI_TEXT
#undef VARNEL_UI_PAIR
#undef VARNEL_UI_PAIR_NOT_KEY
  };
  return pairs;
}

}  // namespace varnel
