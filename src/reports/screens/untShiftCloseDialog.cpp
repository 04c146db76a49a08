#include "reports/screens/untShiftCloseDialog.h"

#include <limits>
#include <memory>

#include "core/AmountMath.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/CashDrawerService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"

namespace varnel {

namespace {

constexpr TColor kDark = 0x1F2937;
constexpr TColor kGrey = 0x6B7280;
constexpr TColor kRed = 0xEF4444;

}  // namespace

TfrmShiftCloseDialog::TfrmShiftCloseDialog(QWidget* owner, const std::string& businessDate,
                                           const TShiftCloseSummary& summary)
    : TfrmShiftCashCount(owner, 140, clWhite), FBusinessDate(businessDate), FSummary(summary) {
  SetCaption(ToQ(UiText("마감 정산 · 시재 실사", "Shift Close · Cash Count")));
  FExpectedLabel = AddLabel(ListHeight(), 24, 11, false, kDark);
  FSalesLabel = AddLabel(ListHeight() + 28, 20, 9, false, kGrey);
  FCountedLabel = AddLabel(ListHeight() + 54, 24, 11, true, kDark);
  FDifferenceLabel = AddLabel(ListHeight() + 84, 24, 11, true, kDark);
  ConfirmButton()->SetCaption(ToQ(UiText("마감 확정", "Confirm Shift Close")));
  ShowFigures();
}

void TfrmShiftCloseDialog::ShowFigures() {
  // The total and the count are those the day's closing row keeps; the line
  // under them gives the net sales and visits the quick report counts, and
  // the refunds between the two.
  FExpectedLabel->setText(ToQ(UiTextFormat("원장 예상 현금: %s (총 매출 %s / %d건)",
                                           "Expected Cash: %s (Total Sales %s / %d orders)",
                                           {FormatMoneyWithSuffix(FSummary.ExpectedCash),
                                            FormatMoneyWithSuffix(FSummary.TotalSales), FSummary.OrderCount})));
  FSalesLabel->setText(ToQ(UiTextFormat(
      "순매출 %s (%d건) · 환불 %s (%d건)", "Net sales %s (%d) · Refunds %s (%d)",
      {FormatMoneyWithSuffix(FSummary.NetSales), FSummary.NetOrderCount,
       (FSummary.TotalRefund > 0 ? "-" : "") + FormatMoneyWithSuffix(FSummary.TotalRefund), FSummary.RefundCount})));
  Recount();
}

bool TfrmShiftCloseDialog::Execute(QWidget* owner, const std::string& businessDate, bool hasActiveCart) {
  TShiftCloseGuardResult guard;
  TShiftCloseService::CheckCanClose(hasActiveCart, guard);
  if (!guard.CanClose) {
    AppMessageDlg(guard.Message, mtWarning, mbOK, 0);
    return false;
  }
  if (!RequireAdminPassword(UiText("마감 정산", "Shift Close"))) return false;
  std::string drawerMessage;
  TCashDrawerService::OpenManually(drawerMessage);
  TShiftCloseSummary summary;
  TShiftCloseService::BuildCloseSummary(businessDate, summary);
  summary.BusinessDate = businessDate;
  std::unique_ptr<TfrmShiftCloseDialog> form(new TfrmShiftCloseDialog(owner, businessDate, summary));
  return ShowInPopupHost(form.get()) == mrOk;
}

void TfrmShiftCloseDialog::Recount() {
  const int64_t counted = CountedTotal();
  FCountedLabel->setText(
      ToQ(UiTextFormat("실사 현금 합계: %s", "Counted Cash: %s", {FormatMoneyWithSuffix(counted)})));
  // The difference the close stores; its far negative end is shown as the far positive one's size.
  const int64_t diff = TShiftCloseService::CashDifference(counted, FSummary.ExpectedCash);
  const int64_t shown = diff == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                        : diff < 0                                   ? -diff
                                                                     : diff;
  const std::string sign = diff > 0 ? "+" : diff < 0 ? "-" : "";
  FDifferenceLabel->setText(
      ToQ(UiTextFormat("차액(실사 - 예상): %s", "Difference: %s", {sign + FormatMoneyWithSuffix(shown)})));
  SetShiftLabelColor(FDifferenceLabel, diff != 0 ? kRed : kDark);
}

std::string TfrmShiftCloseDialog::OpenTablesQuestion(const std::vector<TOpenTableDue>& tables) {
  int64_t owed = 0;
  std::string list;
  for (size_t i = 0; i < tables.size(); ++i) {
    owed = CheckedAddAmount(owed, tables[i].Amount);
    if (i == kListedOpenTables) {
      list += "\r\n" + UiTextFormat("… 외 %d개 테이블", "… and %d more tables",
                                     {static_cast<int64_t>(tables.size() - kListedOpenTables)});
    } else if (i < kListedOpenTables) {
      // A name is shown as a line of its own, whatever it holds, and as the table's card names it.
      const std::string shown = UiTextTableShownName(PrintableDisplayText(tables[i].TableName));
      const std::string name = std::string(Utf8FirstCodePoints(shown, 40));
      list += "\r\n· " + name + ": " + FormatMoneyWithSuffix(tables[i].Amount);
    }
  }
  return UiTextFormat("아직 열려 있는 테이블이 %d개 있습니다 (남은 금액 %s):",
                      "%d tables are still open (%s left to pay):",
                      {static_cast<int64_t>(tables.size()), FormatMoneyWithSuffix(owed)}) +
         list + "\r\n\r\n" +
         UiText("마감하면 다시 개점할 때까지 이 테이블들을 결제할 수 없습니다. 그래도 마감할까요?",
                "After the close they cannot be paid until a shift is opened again. Close the shift anyway?");
}

void TfrmShiftCloseDialog::ConfirmClick() {
  // Tables still open are named with what they owe, and the cashier decides;
  // No keeps the shift open, the dialog with its count.
  std::vector<TOpenTableDue> open = TShiftCloseService::ListOpenTables();
  if (!open.empty() && AppMessageDlg(OpenTablesQuestion(open), mtWarning, mbYesNo, 0) != mrYes) return;
  std::string error;
  TShiftCloseSummary now;
  std::vector<TOpenTableDue> openNow;
  for (;;) {
    const TShiftCloseOutcome outcome = TShiftCloseService::CloseShiftAsShown(FSummary, open, CountedTotal(), now,
                                                                            openNow, error);
    if (outcome != TShiftCloseOutcome::OpenTablesChanged) {
      ShowCloseOutcome(outcome, now, error);
      return;
    }
    // A table opened or paid since the question (a sub's order, a held
    // order saved): the cashier decides again over the tables as they are.
    open = openNow;
    if (!open.empty() &&
        AppMessageDlg(UiText("그 사이 열린 테이블이 바뀌었습니다.", "The open tables changed meanwhile.") + "\r\n" +
                          OpenTablesQuestion(open),
                      mtWarning, mbYesNo, 0) != mrYes)
      return;
  }
}

void TfrmShiftCloseDialog::ShowCloseOutcome(TShiftCloseOutcome outcome, TShiftCloseSummary& now,
                                            const std::string& error) {
  switch (outcome) {
    case TShiftCloseOutcome::OpenTablesChanged:
      return;  // asked again by the caller
    case TShiftCloseOutcome::Closed:
      AppShowMessage(UiText("마감 정산이 완료되었습니다.", "Shift close completed."));
      SetModalResult(mrOk);
      return;
    case TShiftCloseOutcome::FiguresChanged:
      // What is stored is what the cashier saw: the new figures first.
      now.BusinessDate = FSummary.BusinessDate;
      FSummary = now;
      ShowFigures();
      AppMessageDlg(UiText("이 창을 연 뒤 오늘의 매출이 바뀌었습니다. 바뀐 금액을 확인하고 다시 [마감 확정]을 눌러 주세요.",
                           "The day's sales changed while this window was open. Check the new figures and press "
                           "[Confirm Shift Close] again."),
                    mtWarning, mbOK, 0);
      return;
    case TShiftCloseOutcome::Failed:
      // Refused: the dialog stays open with the count for another try.
      AppMessageDlg(UiText("마감 저장 실패: ", "Shift close failed: ") + error, mtWarning, mbOK, 0);
      return;
  }
}

}  // namespace varnel
