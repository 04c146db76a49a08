/*
 * Shows a modal card with a quantity field and a number pad, and issues that many coupons of one
 * type through the borrowed service. Execute builds and runs the dialog; IssueClick checks the
 * typed text, calls the service and closes with mrOk once at least one coupon came back. FBusy
 * locks the keys while the batch runs, and FReplaceNext decides whether the next pad digit
 * replaces the text or is appended to it.
 */
#include "coupons/screens/untCouponIssueDialog.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/issue/CouponIssueService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "ui/ControlCompat.h"
#include "ui/FormKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

TfrmCouponIssueDialog::TfrmCouponIssueDialog(const std::string& storeProfileId, const TCouponDefinition& definition,
                                             TCouponIssueService* service)
    : TAppCardDialog(nullptr), FStoreProfileId(storeProfileId), FDefinition(definition), FService(service) {
  setObjectName("frmCouponIssueDialog");
  lblTitle = AddLabel(15, true, TitleTextColor());
  lblTitle->setText(ToQ(UiText("쿠폰 발급", "Issue coupon")));
  lblHint = AddLabel(11, false, BodyTextColor());
  lblHint->setWordWrap(true);
  lblHint->setText(ToQ(UiText("발급만 합니다. 인쇄는 목록에서 선택하세요.", "Issues only. Print from the list afterward.")));
  lblSummary = AddLabel(12, true, TitleTextColor());
  lblSummary->setWordWrap(true);
  if (CouponDiscountKind(definition.discount_kind) == dkPercent) {
    lblSummary->setText(ToQ(definition.name + " · " + std::to_string(definition.discount_percent) + "%"));
  } else {
    const TStoreCurrencyProfile currency = TStoreContextService::GetCurrencyProfile();
    lblSummary->setText(ToQ(definition.name + " · " +
                            FormatMinorUnits(currency.MinorUnit, TStoreContextService::GetCurrencyDisplayDecimals(),
                                             definition.discount_amount_minor)));
  }
  lblQuantity = AddFieldLabel(this, "발급 수량 (1~10)", "Quantity (1–10)");
  edtQuantity = new QLineEdit(this);
  edtQuantity->setObjectName("edtQuantity");
  edtQuantity->setFont(MakeUiFont(12, false));
  // Two characters are enough for 10. This limits typing on a keyboard; DigitKey checks the length
  // itself for the pad.
  edtQuantity->setMaxLength(2);
  edtQuantity->setText("1");
  lblStatus = AddLabel(11, false, BodyTextColor());
  lblStatus->setWordWrap(true);

  btnDigits = AddDigitTiles(this, "btnDigit", MakeUiFont(15, false), [this](int d) { DigitKey(d); });
  const TPadEditTiles edits =
      AddClearDeleteTiles(this, MakeUiFont(11, false), [this] { ClearKey(); }, [this] { DeleteKey(); });
  btnClear = edits.Clear;
  btnDelete = edits.Delete;
  btnCancel = AddButton(ToQ(UiText("취소", "Cancel")), false);
  btnCancel->OnClick = [this](TAppBaseButton*) {
    if (!FBusy) SetModalResult(mrCancel);
  };
  btnConfirmIssue = AddButton(ToQ(UiText("발급", "Issue")), true);
  btnConfirmIssue->OnClick = [this](TAppBaseButton*) { IssueClick(); };

  lblTitle->setGeometry(24, 28, 512, 32);
  lblHint->setGeometry(24, 68, 512, 32);
  lblSummary->setGeometry(24, 102, 512, 22);
  lblQuantity->setGeometry(24, 130, 240, 20);
  edtQuantity->setGeometry(24, 154, 240, 36);
  lblStatus->setGeometry(24, 202, 240, 40);
  const int columns[3] = {280, 360, 440};
  const int rows[4] = {130, 186, 242, 298};
  // Index i holds digit i + 1, so 1 lands at column 280, row 130 and 9 at column 440, row 242.
  // Digit 0 goes in the bottom row between Clear and Delete.
  for (int i = 0; i < 9; ++i) btnDigits[static_cast<size_t>(i + 1)]->setGeometry(columns[i % 3], rows[i / 3], 72, 48);
  btnClear->setGeometry(columns[0], rows[3], 72, 48);
  btnDigits[0]->setGeometry(columns[1], rows[3], 72, 48);
  btnDelete->setGeometry(columns[2], rows[3], 72, 48);
  btnCancel->setGeometry(24, 362, 250, 48);
  btnConfirmIssue->setGeometry(286, 362, 250, 48);
  SetClientSize(560, 430);
  // The zero timer runs the focus call after the show has finished, because FocusQuantity does
  // nothing while the dialog is not visible.
  OnShow = [this](TAppForm*) { QTimer::singleShot(0, this, [this] { FocusQuantity(true); }); };
}

bool TfrmCouponIssueDialog::Execute(const std::string& storeProfileId, const TCouponDefinition& definition,
                                    TCouponIssueService* service, int& issuedCount) {
  // Zeroed first, so a cancelled dialog leaves no old count with the caller.
  issuedCount = 0;
  std::unique_ptr<TfrmCouponIssueDialog> dialog(new TfrmCouponIssueDialog(storeProfileId, definition, service));
  if (dialog->ShowCardModal() != mrOk) return false;
  issuedCount = dialog->IssuedCount();
  return issuedCount > 0;
}

void TfrmCouponIssueDialog::FocusQuantity(bool selectAll) {
  if (!isVisible()) return;
  edtQuantity->setFocus();
  if (selectAll)
    edtQuantity->selectAll();
  else
    edtQuantity->setCursorPosition(static_cast<int>(edtQuantity->text().size()));
}

// From the starting text 1, the keys 1 and 0 give 10: FReplaceNext makes the first key overwrite
// the text and the second is appended. A third digit is dropped. The range is not checked until
// IssueClick.
void TfrmCouponIssueDialog::DigitKey(int digit) {
  if (FBusy || digit < 0 || digit > 9) return;
  if (FReplaceNext) {
    edtQuantity->setText(QString::number(digit));
    FReplaceNext = false;
  } else if (edtQuantity->text().size() < 2) {
    edtQuantity->setText(edtQuantity->text() + QString::number(digit));
  }
  FocusQuantity(false);
}

void TfrmCouponIssueDialog::ClearKey() {
  if (FBusy) return;
  edtQuantity->clear();
  FReplaceNext = true;
  FocusQuantity(false);
}

void TfrmCouponIssueDialog::DeleteKey() {
  if (FBusy) return;
  QString text = edtQuantity->text();
  text.chop(1);
  edtQuantity->setText(text);
  // An emptied field counts as a fresh start, as after ClearKey.
  if (text.isEmpty()) FReplaceNext = true;
  FocusQuantity(false);
}

void TfrmCouponIssueDialog::SetBusy(bool busy) {
  FBusy = busy;
  edtQuantity->setEnabled(!busy);
  for (TAppTileButton* b : btnDigits) b->setEnabled(!busy);
  btnClear->setEnabled(!busy);
  btnDelete->setEnabled(!busy);
  btnCancel->setEnabled(!busy);
  btnConfirmIssue->setEnabled(!busy);
}

void TfrmCouponIssueDialog::IssueClick() {
  if (FBusy) return;
  FIssuedCount = 0;
  int64_t typed = 0;
  // Text that does not parse, 0, and 11 to 99 are refused here, and the field is selected for
  // overtyping. The message and the field label spell out 10, so they must change together with
  // CouponIssueMaxQuantity.
  if (!TryParseDigits(TrimmedText(edtQuantity), 2, typed) || typed < 1 || typed > CouponIssueMaxQuantity) {
    AppShowMessage(UiText("발급 수량은 1~10장입니다.", "Issue quantity must be 1 to 10."));
    FReplaceNext = true;
    FocusQuantity(true);
    return;
  }
  const int quantity = static_cast<int>(typed);
  // Must come before processEvents below: that call paints the status text and the disabled keys
  // ahead of the blocking batch, but it also delivers waiting clicks, which then find FBusy set
  // and return.
  SetBusy(true);
  lblStatus->setText(ToQ(UiTextFormat("발급 중… %d장", "Issuing… %d", {quantity})));
  lblStatus->repaint();
  QApplication::processEvents();
  LogLine("Coupon.IssueDialog begin qty=" + std::to_string(quantity) + " def=" + FDefinition.definition_id);
  const uint64_t start = GetTickCount64();
  std::vector<TIssuedCoupon> coupons;
  bool ok = false;
  try {
    ok = FService->IssueManualBatch(FStoreProfileId, FDefinition.definition_id, coupons, quantity);
  } catch (const std::exception& e) {
    // Nothing above the button's click handles an exception: it would end
    // the program. The batch left nothing behind, so the user may retry.
    SetBusy(false);
    lblStatus->clear();
    LogLine(std::string("Coupon.IssueDialog exception: ") + e.what());
    AppShowMessage(UserErrorText(e));
    return;
  }
  // The returned coupons decide the outcome, while ok goes to the log: one coupon or more closes
  // with mrOk, and none leaves the dialog open with the failure text for another try.
  FIssuedCount = static_cast<int>(coupons.size());
  LogElapsed("Coupon.IssueDialog batch qty=" + std::to_string(quantity) + " issued=" + std::to_string(FIssuedCount) +
                 " ok=" + (ok ? "True" : "False"),
             start);
  SetBusy(false);
  if (FIssuedCount > 0) {
    lblStatus->clear();
    SetModalResult(mrOk);
  } else {
    lblStatus->setText(ToQ(UiText("발급에 실패했습니다.", "Issue failed.")));
  }
}

}  // namespace varnel
