/*
 * Checks the ready-made screen texts, where an accessor picks the wording of the current screen
 * language and fills in its arguments. The fixture starts in Korean, so expectations before the
 * first SetAppLang call are the Korean ones. Optional parts, such as a guest count of zero, drop
 * out together with their line. An override is tied to one pair of Korean and English texts and
 * changes only the accessors built on that pair.
 */
#include <gtest/gtest.h>

#include "I18nTestEnv.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppUiText.h"

namespace varnel {
namespace {

class AppUiTextTest : public test::I18nTest {};

TEST_F(AppUiTextTest, PlainAccessorsGiveTheirPair) {
  EXPECT_EQ(UiTextSave(), "저장");
  EXPECT_EQ(UiTextManageTableLayout(), "그룹·테이블 배치");
  EXPECT_EQ(UiTextPaidOrderNotCancellable(), "결제된 주문은 여기에서 취소할 수 없습니다.\r\n\r\n[판매 내역]에서 환불해 주세요.");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UiTextSave(), "Save");
  EXPECT_EQ(UiTextOptionMaxReached(), "You can select up to %1:d options for %0:s.");  // a template
  SetAppLang(TAppLang::Japanese);
  EXPECT_EQ(UiTextConfirmExit(), "終了の確認");
  // The placeholders are numbered, so a translation may use the arguments in its own order:
  // English puts the count (%1) before the option name (%0).
  EXPECT_EQ(FormatSafe(UiTextOptionMaxReached(), {"サイズ", 3}), "サイズのオプションは最大3個まで選択できます。");
}

TEST_F(AppUiTextTest, FormattingAccessors) {
  EXPECT_EQ(UiTextDeleteTablePrompt("창가 1"), "테이블 \"창가 1\"를 삭제하시겠습니까?");
  EXPECT_EQ(UiTextOrderSplitDone("A1", "B2"), "\"A1\"에서 \"B2\"로 주문을 분리했습니다.");
  EXPECT_EQ(UiTextHoursMinutesShort(2, 5), "2시간 5분");
  EXPECT_EQ(UiTextMoreCount(3), " 외 3건");
  EXPECT_EQ(UiTextDiscountLine("1,000원"), "할인: 1,000원");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UiTextHoursMinutesShort(2, 5), "2h 5m");
  EXPECT_EQ(UiTextItemCount(4), "4 items");
  EXPECT_EQ(UiTextDeleteTableGroupPrompt("100% Hall"), "Delete table group \"100% Hall\"?");  // data is no format
  SetAppLang(TAppLang::Spanish);
  EXPECT_EQ(UiTextMovedToTable("T5"), "Movido a la mesa \"T5\".");
}

// Zero and negative counts give an empty text, so a caller can append the result without testing
// the count. English shows the bare number, with no unit.
TEST_F(AppUiTextTest, GuestCount) {
  EXPECT_EQ(UiTextGuestCount(0), "");
  EXPECT_EQ(UiTextGuestCount(-1), "");
  EXPECT_EQ(UiTextGuestCount(3), "3명");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UiTextGuestCount(3), "3");
}

// With 0 guests the whole guest line is left out, not shown as zero; with 4 it stands between
// question and total.
TEST_F(AppUiTextTest, MergeConfirmWithoutGuests) {
  EXPECT_EQ(UiTextMergeConfirm("A", "B", 0, "12,000원"),
            "\"A\"와(과) \"B\" 테이블을 합석하시겠습니까?\r\n합계 금액: 12,000원");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UiTextMergeConfirm("A", "B", 4, "$12.00"), "Merge \"A\" with \"B\"?\r\nTotal guests: 4\r\nCombined total: $12.00");
}

TEST_F(AppUiTextTest, MoveAndSplitConfirmLines) {
  SetAppLang(TAppLang::English);
  // The blank second line comes from a double line break after the question.
  auto lines = SplitLines(UiTextMoveConfirm("A", "B", 2, "$9.00"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Move order from \"A\" to \"B\"?");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Guests: 2");
  EXPECT_EQ(lines[3], "Current total: $9.00");
  EXPECT_EQ(lines[4], "Prepayment and split payment history move with it.");
  // Without guests the text shrinks from five lines to four, and the total moves up from index 3
  // to 2.
  lines = SplitLines(UiTextMoveConfirm("A", "B", 0, "$9.00"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Current total: $9.00");
  EXPECT_EQ(UiTextSplitConfirm("A", "B", 3, "$4.00"),
            "Split order from \"A\" to \"B\"?\r\n\r\nSelected lines: 3\r\nMove amount: $4.00");
}

// The reason is trimmed and compared without case. The two split reasons select the split text;
// any other reason tried here, the empty one included, gets the general text.
TEST_F(AppUiTextTest, TableLockedByMain) {
  const std::string splitting = "메인에서 테이블 분리를 진행 중입니다. 메인 POS에서만 이어서 작업할 수 있습니다.";
  const std::string handled = "이 테이블은 메인 POS에서 처리 중입니다. 메인 POS에서 이어서 작업할 수 있습니다.";
  EXPECT_EQ(UiTextTableLockedByMain("  SPLIT "), splitting);
  EXPECT_EQ(UiTextTableLockedByMain("split_in_progress"), splitting);
  EXPECT_EQ(UiTextTableLockedByMain(""), handled);
  EXPECT_EQ(UiTextTableLockedByMain("payment"), handled);
}

// The test is for a prefix after leading blanks, without case and without a word boundary, so
// "Tablet" counts. A name with the word further on doesn't.
TEST(AppUiTextWords, StartsWithTableWord) {
  struct TCase {
    const char* Name;
    bool Expected;
  } cases[] = {{"테이블 3", true}, {"  테이블", true}, {"table 3", true}, {"Tablet", true},
               {"TABLE", true},    {"Ta", false},      {"   ", false},   {"창가 테이블", false}};
  for (const auto& c : cases) EXPECT_EQ(UiTextStartsWithTableWord(c.Name), c.Expected) << c.Name;
  SetAppLang(TAppLang::Japanese);
  // The Korean word is recognised whatever the screen language is.
  EXPECT_TRUE(UiTextStartsWithTableWord("테이블 1"));
  SetAppLang(TAppLang::Korean);
}

// A blank name is replaced by a general word for another terminal, and a real one is trimmed.
TEST_F(AppUiTextTest, EditedByAnotherTerminal) {
  EXPECT_EQ(UiTextEditedByAnotherTerminal("  "), "다른 단말에서 편집 중입니다: 다른 단말");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UiTextEditedByAnotherTerminal(""), "Another terminal is editing this table: another terminal");
  SetAppLang(TAppLang::Japanese);
  EXPECT_EQ(UiTextEditedByAnotherTerminal(" POS-2 "), "Another terminal is editing this table: POS-2");
  // The sentence and the replacement word are translated separately: here the sentence is in
  // English and the word in Japanese.
  EXPECT_EQ(UiTextEditedByAnotherTerminal(""), "Another terminal is editing this table: 別の端末");
}

// A role's default name is no name of the terminal's: the program's word in
// the screen's language; a name of its own stays as it is, trimmed.
TEST_F(AppUiTextTest, ATerminalsNameAsAScreenShowsIt) {
  // Only the whole trimmed name counts as a default: "서브" and "POS" both become the order sub's
  // name, while "서브 2" and "POS 2" are kept. A blank name stays empty.
  const struct {
    const char* Name;
    TAppLang Lang;
    const char* Shown;
  } cases[] = {
      {"서브", TAppLang::Korean, "주문 서브"},    {" 서브 ", TAppLang::English, "Order sub"},
      {"POS", TAppLang::English, "Order sub"},    {"메인", TAppLang::English, "Main"},
      {"메인", TAppLang::Korean, "메인"},         {"서브", TAppLang::Japanese, "注文サブ"},
      {" Bar 2 ", TAppLang::English, "Bar 2"},    {"서브 2", TAppLang::English, "서브 2"},
      {"POS 2", TAppLang::English, "POS 2"},      {"  ", TAppLang::English, ""},
  };
  for (const auto& c : cases) {
    SetAppLang(c.Lang);
    EXPECT_EQ(UiTextTerminalName(c.Name), c.Shown) << c.Name;
  }
}

TEST_F(AppUiTextTest, SaveFailedTextsKeepTheLineBreak) {
  // The detail follows the line break, which stays even when the detail is empty.
  EXPECT_EQ(UiTextOrderStatusSaveFailed(""), "주문 상태를 저장하지 못했습니다.\r\n");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UiTextOrderCancelSaveFailed("disk full"), "Failed to save order cancellation.\r\ndisk full");
}

TEST_F(AppUiTextTest, AccessorsFollowOverridesOfTheirOwnPair) {
  SetTextOverride("분리", "Split Table", "나누기");
  EXPECT_EQ(UiTextSplit(), "나누기");
  EXPECT_EQ(UiTextSplitTableTitle(), "테이블 분리");  // same English, another pair
  // The override replaces the template, not the finished text, and receives the same arguments: 1
  // and 30 give "1:30".
  SetTextOverride("%d시간 %d분", "%dh %dm", "%d:%d");
  EXPECT_EQ(UiTextHoursMinutesShort(1, 30), "1:30");
}

}  // namespace
}  // namespace varnel
