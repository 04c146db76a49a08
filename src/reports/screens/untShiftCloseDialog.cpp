#include "reports/screens/untShiftCloseDialog.h"

#include <limits>
#include <memory>

#include "core/MessageBoxCompat.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/CashDrawerService.h"
#include "reports/QuickReportView.h"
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
  // The total and the count are the quick report's net ones; the line under
  // them shows the refunds between the day's sales and that total.
  FExpectedLabel->setText(ToQ(UiTextFormat("원장 예상 현금: %s (총 매출 %s / %d건)",
                                           "Expected Cash: %s (Total Sales %s / %d orders)",
                                           {FormatMoneyWithSuffix(FSummary.ExpectedCash),
                                            FormatMoneyWithSuffix(FSummary.NetSales), FSummary.NetOrderCount})));
  FSalesLabel->setText(
      ToQ(SalesRefundsLine(FSummary.SalesBeforeRefunds, FSummary.TotalRefund, FSummary.RefundCount, true)));
  ConfirmButton()->SetCaption(ToQ(UiText("마감 확정", "Confirm Shift Close")));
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
  // Worked out in 128 bits: a saturated count less a negative expected cash
  // does not fit in 64.
  const __int128 diff = static_cast<__int128>(counted) - FSummary.ExpectedCash;
  const __int128 magnitude = diff < 0 ? -diff : diff;
  const int64_t shown = magnitude > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                                        : static_cast<int64_t>(magnitude);
  const std::string sign = diff > 0 ? "+" : diff < 0 ? "-" : "";
  FDifferenceLabel->setText(
      ToQ(UiTextFormat("차액(실사 - 예상): %s", "Difference: %s", {sign + FormatMoneyWithSuffix(shown)})));
  SetShiftLabelColor(FDifferenceLabel, diff != 0 ? kRed : kDark);
}

void TfrmShiftCloseDialog::ConfirmClick() {
  std::string error;
  if (TShiftCloseService::CloseShift(FBusinessDate, error, CountedTotal(), FSummary.ExpectedCash)) {
    AppShowMessage(UiText("마감 정산이 완료되었습니다.", "Shift close completed."));
    SetModalResult(mrOk);
  } else {
    // Refused: the dialog stays open with the count for another try.
    AppMessageDlg(UiText("마감 저장 실패: ", "Shift close failed: ") + error, mtWarning, mbOK, 0);
  }
}

}  // namespace varnel
