#pragma once
// Named texts shared by several screens: one accessor per text, each giving
// UiText of a fixed pair (the pairs are listed in AppUiTextPairs.inc).
#include <string>
#include <vector>

#include "i18n/UiText.h"

namespace varnel {

// The pairs themselves, for routines that format or compose them.
#define VARNEL_UI_TEXT(name, korean, english)
#define VARNEL_UI_PAIR(id, korean, english) inline constexpr TUiTextPair kUiPair##id{korean, english};
#define VARNEL_UI_PAIR_NOT_KEY(id, korean, english) VARNEL_UI_PAIR(id, korean, english)
#include "i18n/AppUiTextPairs.inc"
#undef VARNEL_UI_TEXT
#undef VARNEL_UI_PAIR
#undef VARNEL_UI_PAIR_NOT_KEY

// Accessors without arguments (some return a format string for the caller,
// who formats it with UiTextFormat's rules or FormatSafeOr).
#define VARNEL_UI_TEXT(name, korean, english) std::string name();
#define VARNEL_UI_PAIR(id, korean, english)
#define VARNEL_UI_PAIR_NOT_KEY(id, korean, english)
#include "i18n/AppUiTextPairs.inc"
#undef VARNEL_UI_TEXT
#undef VARNEL_UI_PAIR
#undef VARNEL_UI_PAIR_NOT_KEY

// What a name of the catalog, a table or a group takes (IsCatalogNameWithinLimits),
// wherever one is refused: a dialog, a CSV package, the back office's catalog.
std::string UiTextCatalogNameRule();

// Accessors that format their arguments into the text.
std::string UiTextDeleteTableGroupPrompt(const std::string& groupName);
std::string UiTextDeleteTablePrompt(const std::string& tableName);
std::string UiTextPickSplitDestination(const std::string& sourceTable);
std::string UiTextSelectSecondTableToMerge(const std::string& firstTable);
std::string UiTextMergeConfirm(const std::string& firstTable, const std::string& secondTable, int guestCount,
                               const std::string& combinedTotal);
std::string UiTextTablesMergedInto(const std::string& tableName);
std::string UiTextSplitConfirm(const std::string& sourceTable, const std::string& destinationTable, int lineCount,
                               const std::string& moveAmount);
std::string UiTextOrderSplitDone(const std::string& sourceTable, const std::string& destinationTable);
std::string UiTextPickMoveDestination(const std::string& sourceTable);
std::string UiTextMoveConfirm(const std::string& sourceTable, const std::string& destinationTable, int guestCount,
                              const std::string& currentTotal);
std::string UiTextMovedToTable(const std::string& tableName);
std::string UiTextEditedByAnotherTerminal(const std::string& terminalName);
// The names a terminal without one of its own goes by, by role: the main's,
// the sub's, a standalone terminal's.
inline constexpr const char* kMainTerminalDefaultName = "메인";
inline constexpr const char* kSubTerminalDefaultName = "서브";
inline constexpr const char* kStandaloneTerminalDefaultName = "POS";
// One of them (compared trimmed): a peer that sends one has told no name.
bool IsRoleDefaultTerminalName(const std::string& name);
// "주문 서브" / "Order sub": a sub without a name of its own.
std::string UiTextUnnamedSub();
// Another terminal's name as this screen shows it, trimmed: a role's default
// is the program's word in this screen's language (the main's "메인" /
// "Main", another's UiTextUnnamedSub); a name of its own as it is.
std::string UiTextTerminalName(const std::string& name);
std::string UiTextTableLockedByMain(const std::string& lockReason);
std::string UiTextMoreCount(int count);
// The empty text for a count of 0 or less.
std::string UiTextGuestCount(int count);
std::string UiTextMinutesShort(int minutes);
std::string UiTextHoursShort(int hours);
std::string UiTextHoursMinutesShort(int hours, int minutes);
// True when the trimmed name begins with "테이블" or, ignoring ASCII case, "Table".
bool UiTextStartsWithTableWord(const std::string& name);
// A table's name as its card, the board and the tickets show it: the trimmed
// name as it is when it begins with a table word, else the word, a blank and
// the name ("1" shows as "테이블 1", like a table named "테이블 1").
std::string UiTextTableShownName(const std::string& name, const std::string& tableWord);
// The same with this screen's table word (UiTextTable).
std::string UiTextTableShownName(const std::string& name);
std::string UiTextOrdersInPreparation(int count);
std::string UiTextCompletedOrdersToday(int count);
std::string UiTextItemCount(int count);
std::string UiTextDiscountLine(const std::string& amountText);
std::string UiTextTotalLine(const std::string& amountText);
// The text, CR LF, then the detail as given (also when empty).
std::string UiTextOrderStatusSaveFailed(const std::string& detail);
std::string UiTextOrderCancelSaveFailed(const std::string& detail);

// Every built-in pair, for the text catalogue and the dictionary checks.
struct TBuiltInTextPair {
  const char* Name;
  const char* Korean;
  const char* English;
  bool DictionaryKey;  // false for a pair formatted before it is looked up
};
const std::vector<TBuiltInTextPair>& BuiltInTextPairs();

}  // namespace varnel
