#include "payments/screens/untCashReceiptDialog.h"

#include <memory>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/CashReceiptRepository.h"
#include "payments/CashReceiptService.h"
#include "payments/VanProviderManual.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"

namespace varnel {

namespace {

constexpr int kPersonal = 0;
constexpr int kBusiness = 1;
constexpr int kSelfIssue = 2;

void StyleReceiptButton(TAppBaseButton* b, TColor base, TColor hover, TColor pressed, TColor border, TColor text) {
  SetButtonColors(b, base, hover, pressed, border, text);
  b->SetCornerRadius(8);
  // In a styled theme the popup host gives primary and white buttons its
  // own look; a button restyled while shown keeps it.
  RestyleForPopupTheme(b);
}

void ApplyPrimaryStyle(TAppBaseButton* b) { StyleReceiptButton(b, 0x3B82F6, 0x1964D2, 0x1254B8, 0x3B82F6, 0xFFFFFF); }
void ApplySecondaryStyle(TAppBaseButton* b) { StyleReceiptButton(b, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937); }
void ApplyDangerStyle(TAppBaseButton* b) { StyleReceiptButton(b, 0xEF4444, 0xDC2626, 0xB91C1C, 0xEF4444, 0xFFFFFF); }

void SetTextColour(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  w->setPalette(pal);
}

// The texts keep their Windows line breaks; a label breaks on "\n".
QString LabelText(const std::string& text) {
  QString s = ToQ(text);
  s.replace("\r\n", "\n");
  return s;
}

bool IsUnsettled(const TCashReceiptRecord& r) { return r.Status == "IN_PROGRESS" || r.Status == "CHECK_REQUIRED"; }

// Issued in manual mode: only recorded, no terminal asked.
bool IsManual(const TCashReceiptRecord& r) {
  return SameTextAscii(TrimText(r.VanProvider), TVanProviderManual::kProviderId);
}

std::string ConfirmLabel() { return UiText("현금영수증 수동 확정", "Confirm Cash Receipt"); }

}  // namespace

TfrmCashReceiptDialog::TfrmCashReceiptDialog(QWidget* owner, const std::string& orderId, int64_t amount,
                                             int64_t taxAmount)
    : TAppForm(owner), FOrderId(orderId), FAmount(amount), FTaxAmount(taxAmount) {
  BuildUi();
  RefreshState();
}

int TfrmCashReceiptDialog::Execute(QWidget* owner, const std::string& orderId, int64_t amount, int64_t taxAmount) {
  std::unique_ptr<TfrmCashReceiptDialog> form(new TfrmCashReceiptDialog(owner, orderId, amount, taxAmount));
  return ShowInPopupHost(form.get());
}

TAppTileButton* TfrmCashReceiptDialog::NewButton(QWidget* parent, const std::string& korean,
                                                 const std::string& english, int left, int top, int width,
                                                 int height) {
  auto* b = new TAppTileButton(parent);
  b->SetCaption(ToQ(UiText(korean, english)));
  b->setFont(font());
  b->setGeometry(left, top, width, height);
  return b;
}

void TfrmCashReceiptDialog::BuildUi() {
  SetCaption(ToQ(UiText("현금영수증", "Cash Receipt")));
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(clWhite);
  setFont(MakeUiFont(10, false));
  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  SetClientSize(kClientWidthBeforeKeypad + KeypadNumericWidth(metrics), kClientHeight);

  FTitleLabel = new QLabel(this);
  DisableLabelAccelChar(FTitleLabel);
  FTitleLabel->setFont(MakeUiFont(13, true));
  SetTextColour(FTitleLabel, 0x1F2937);
  FTitleLabel->setGeometry(24, 20, 472, 26);

  FInfoLabel = new QLabel(this);
  DisableLabelAccelChar(FInfoLabel);
  FInfoLabel->setWordWrap(true);
  FInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTextColour(FInfoLabel, 0x63554B);
  FInfoLabel->setGeometry(24, 54, 472, 60);

  FPurposePanel = new TAppPanel(this);
  FPurposePanel->SetColor(clWhite);
  FPurposePanel->setGeometry(24, 124, 472, 110);
  static const struct {
    const char* Korean;
    const char* English;
    int Left;
    int Width;
  } kPurposes[3] = {
      {"개인 소득공제", "Personal", 0, 150},
      {"사업자 지출증빙", "Business", 160, 152},
      {"자진발급", "Self-issue", 322, 150},
  };
  for (int i = 0; i < 3; ++i) {
    TAppTileButton* b = NewButton(FPurposePanel, kPurposes[i].Korean, kPurposes[i].English, kPurposes[i].Left, 0,
                                  kPurposes[i].Width, 42);
    b->SetTag(i);
    b->OnClick = [this](TAppBaseButton* sender) { PurposeButtonClick(sender); };
    FPurposeButtons[static_cast<size_t>(i)] = b;
  }
  FIdentifierEdit = new QLineEdit(FPurposePanel);
  FIdentifierEdit->setFont(MakeUiFont(12, false));
  FIdentifierEdit->setPlaceholderText(ToQ(UiText("휴대폰 번호 또는 사업자 번호 입력", "Phone or business number")));
  FIdentifierEdit->setGeometry(0, 56, 472, 36);

  FIssueButton = NewButton(this, "현금영수증 발급", "Issue Cash Receipt", 24, 256, 220, 46);
  ApplyPrimaryStyle(FIssueButton);
  FIssueButton->OnClick = [this](TAppBaseButton*) { IssueClick(); };
  FCancelButton = NewButton(this, "현금영수증 취소", "Cancel Cash Receipt", 24, 256, 220, 46);
  ApplyDangerStyle(FCancelButton);
  FCancelButton->OnClick = [this](TAppBaseButton*) { CancelClick(); };
  FApprovedButton = NewButton(this, "승인됨 (번호 입력)", "Approved (Enter No)", 24, 256, 220, 46);
  ApplyPrimaryStyle(FApprovedButton);
  FApprovedButton->OnClick = [this](TAppBaseButton*) { ApprovedClick(); };
  FNotApprovedButton = NewButton(this, "승인 안 됨", "Not Approved", 256, 256, 150, 46);
  ApplySecondaryStyle(FNotApprovedButton);
  FNotApprovedButton->OnClick = [this](TAppBaseButton*) { NotApprovedClick(); };
  FCloseButton = NewButton(this, "닫기", "Close", 376, 330, 120, 44);
  ApplySecondaryStyle(FCloseButton);
  FCloseButton->OnClick = [this](TAppBaseButton*) { CloseClick(); };

  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->LayoutNumeric(520, 124, metrics);
  FKeypad->SetTargetEdit(FIdentifierEdit);
  // Keys add to what the edit holds, as typing does.
  FKeypad->SetReplaceOnNextKey(false);
  SetActiveControl(FIdentifierEdit);

  UpdatePurposeUi();
}

void TfrmCashReceiptDialog::SetInfo(const std::string& text) { FInfoLabel->setText(LabelText(text)); }

void TfrmCashReceiptDialog::UpdateKeypadEnabled() {
  FKeypad->SetEnabled(!FPurposePanel->isHidden() && FSelectedPurpose != kSelfIssue);
}

void TfrmCashReceiptDialog::UpdatePurposeUi() {
  for (int i = 0; i < 3; ++i) {
    TAppTileButton* b = FPurposeButtons[static_cast<size_t>(i)];
    if (i == FSelectedPurpose)
      ApplyPrimaryStyle(b);
    else
      ApplySecondaryStyle(b);
  }
  FIdentifierEdit->setEnabled(FSelectedPurpose != kSelfIssue);
  UpdateKeypadEnabled();
  const QString self = QString::fromLatin1(kSelfIssueDisplay);
  if (FSelectedPurpose == kSelfIssue)
    FIdentifierEdit->setText(self);
  else if (FIdentifierEdit->text() == self)
    FIdentifierEdit->clear();
}

void TfrmCashReceiptDialog::PurposeButtonClick(TAppBaseButton* sender) {
  const intptr_t tag = sender ? sender->Tag() : kPersonal;
  FSelectedPurpose = tag == kBusiness || tag == kSelfIssue ? static_cast<int>(tag) : kPersonal;
  UpdatePurposeUi();
}

void TfrmCashReceiptDialog::RefreshState() {
  FPendingReceiptId.clear();
  FPurposePanel->hide();
  FIssueButton->hide();
  FCancelButton->hide();
  FApprovedButton->hide();
  FNotApprovedButton->hide();

  TCashReceiptRecord issue;
  if (!TCashReceiptRepository::TryGetActiveIssueByOrder(FOrderId, issue)) {
    FTitleLabel->setText(ToQ(UiText("현금영수증 미발급", "No Cash Receipt Issued")));
    SetInfo(UiTextFormat("발급 가능 금액: %s원", "Eligible amount: %s", {FormatMoney(FAmount)}));
    FPurposePanel->show();
    FIssueButton->show();
  } else if (IsUnsettled(issue)) {
    FTitleLabel->setText(ToQ(UiText("현금영수증 발급 결과 확인 필요", "Cash Receipt Issue Pending Review")));
    SetInfo(UiText("단말기 응답이 유실되었습니다. 실물 영수증이나 VAN 내역을 확인해 확정해 주세요.",
                   "Terminal response was lost. Check the receipt or VAN log and resolve."));
    FApprovedButton->show();
    FNotApprovedButton->show();
    FPendingReceiptId = issue.CashReceiptId;
  } else {
    TCashReceiptRecord cancel;
    if (TCashReceiptRepository::TryGetPendingCancel(issue.CashReceiptId, cancel)) {
      FTitleLabel->setText(ToQ(UiText("현금영수증 취소 결과 확인 필요", "Cash Receipt Cancel Pending Review")));
      SetInfo(UiText("취소 요청 응답이 유실되었습니다. 취소 여부를 확인해 확정해 주세요.",
                     "Cancel response was lost. Confirm whether cancellation succeeded."));
      FApprovedButton->show();
      FNotApprovedButton->show();
      FPendingReceiptId = cancel.CashReceiptId;
    } else if (IsManual(issue) || IsBlank(issue.ApprovalNo)) {
      // Recorded in manual mode (or without a number): no approval to name.
      FTitleLabel->setText(ToQ(IsManual(issue)
                                   ? UiText("현금영수증 기록됨 (수동 모드)", "Cash Receipt Recorded (Manual Mode)")
                                   : UiText("현금영수증 발급됨", "Cash Receipt Issued")));
      SetInfo(UiTextFormat("구분: %s · 식별번호: %s\r\n금액: %s원", "Purpose: %s · ID: %s\r\nAmount: %s",
                           {issue.Purpose, issue.IdentityMasked, FormatMoney(issue.Amount)}) +
              (IsManual(issue) ? "\r\n" + UiText("단말기에 발급 요청을 보내지 않았습니다.",
                                                 "No request went to a terminal.")
                               : std::string()));
      FCancelButton->show();
    } else {
      FTitleLabel->setText(ToQ(UiText("현금영수증 발급됨", "Cash Receipt Issued")));
      SetInfo(UiTextFormat("구분: %s · 식별번호: %s\r\n승인번호: %s · 금액: %s원",
                           "Purpose: %s · ID: %s\r\nApproval: %s · Amount: %s",
                           {issue.Purpose, issue.IdentityMasked, issue.ApprovalNo, FormatMoney(issue.Amount)}));
      FCancelButton->show();
    }
  }
  UpdateKeypadEnabled();
}

void TfrmCashReceiptDialog::IssueClick() {
  const std::string identity = FromQ(FIdentifierEdit->text());
  if (FSelectedPurpose != kSelfIssue && IsBlank(identity)) {
    SetInfo(UiText("식별번호(휴대폰 또는 사업자번호)를 입력하세요.", "Enter a phone or business number."));
    return;
  }
  std::string message;
  TCashReceiptService::IssueReceipt(FOrderId, static_cast<TCashReceiptPurpose>(FSelectedPurpose), FAmount,
                                    FTaxAmount, identity, message);
  RefreshState();
  SetInfo(message);
}

void TfrmCashReceiptDialog::CancelClick() {
  if (!RequireAdminPassword(UiText("현금영수증 취소", "Cancel Cash Receipt"))) return;
  std::string message;
  TCashReceiptService::CancelReceipt(FOrderId, message);
  RefreshState();
  SetInfo(message);
}

void TfrmCashReceiptDialog::ApprovedClick() {
  if (FPendingReceiptId.empty()) return;
  // The row to settle is the one shown when the operator chose to.
  const std::string id = FPendingReceiptId;
  std::string value;
  if (!ShowTouchInputDialog(UiText("승인번호 입력", "Enter Approval No"),
                            UiText("실물 영수증의 승인번호를 입력하세요.", "Enter the approval number from the receipt."),
                            value, false))
    return;
  const std::string approvalNo = TrimText(value);
  if (approvalNo.empty()) return;
  if (!RequireAdminPassword(ConfirmLabel())) return;
  TCashReceiptService::ResolveManually(id, true, approvalNo, FormatDateTime("yyyymmdd", NowLocal()));
  RefreshState();
}

void TfrmCashReceiptDialog::NotApprovedClick() {
  if (FPendingReceiptId.empty()) return;
  const std::string id = FPendingReceiptId;
  if (!RequireAdminPassword(ConfirmLabel())) return;
  TCashReceiptService::ResolveManually(id, false, "", "");
  RefreshState();
}

void TfrmCashReceiptDialog::CloseClick() { SetModalResult(mrClose); }

}  // namespace varnel
