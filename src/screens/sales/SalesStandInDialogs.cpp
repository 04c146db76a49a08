#include "screens/sales/SalesStandInDialogs.h"

#include <QTimer>

#include <algorithm>
#include <memory>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "coupons/CouponTypes.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"

namespace varnel {

namespace {

int CountDigits(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// Every digit but the last four hidden; the phone is not read out in full on a list.
std::string MaskedPhone(const std::string& phone) {
  std::string masked = phone;
  int digitsLeft = CountDigits(phone);
  for (char& c : masked)
    if (c >= '0' && c <= '9') {
      if (digitsLeft > 4) c = '*';
      --digitsLeft;
    }
  return masked;
}

}  // namespace

// ---- coupon code entry ----

TfrmCouponUseDialog::TfrmCouponUseDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmCouponUseDialog");
  const TAppKeypadMetrics metrics = CompactKeypadMetrics();
  const int w = KeypadAlphaWidth(metrics);
  FTitleLabel = AddLabel(15, true, TitleTextColor());
  FTitleLabel->setText(ToQ(UiText("쿠폰 사용", "Use coupon")));
  FTitleLabel->setGeometry(24, 28, w, 32);
  FHintLabel = AddLabel(11, false, BodyTextColor());
  FHintLabel->setWordWrap(true);
  FHintLabel->setText(ToQ(UiText("쿠폰 코드 8자를 입력하세요. 화면 키패드 또는 키보드를 사용할 수 있습니다.",
                                 "Enter the 8-character coupon code. Use the on-screen keypad or a keyboard.")));
  FHintLabel->setGeometry(24, 68, w, 36);
  FCodeLabel = AddLabel(12, true, TitleTextColor());
  FCodeLabel->setText(ToQ(UiText("쿠폰 코드", "Coupon code")));
  FCodeLabel->setGeometry(24, 108, w, 20);
  FCodeEdit = new QLineEdit(this);
  FCodeEdit->setObjectName("edtCouponCode");
  FCodeEdit->setFrame(false);
  FCodeEdit->setFont(MakeUiFont(16, true));
  FCodeEdit->setMaxLength(CouponCodeLength);
  FCodeEdit->setGeometry(24, 132, w, 40);
  connect(FCodeEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int caret = FCodeEdit->cursorPosition();
    FCodeEdit->setText(upper);
    FCodeEdit->setCursorPosition(caret);
  });
  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->SetTargetEdit(FCodeEdit);
  FKeypad->SetReplaceOnNextKey(true);
  FKeypad->LayoutAlpha(24, 188, metrics);
  const int y = 188 + KeypadAlphaHeight(metrics) + 16;
  const int half = (w - 12) / 2;
  FCancelButton = AddButton(ToQ(UiText("취소", "Cancel")), false);
  FCancelButton->setGeometry(24, y, half, 48);
  FCancelButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  FApplyButton = AddButton(ToQ(UiText("적용", "Apply")), true);
  FApplyButton->setGeometry(half + 36, y, half, 48);
  FApplyButton->OnClick = [this](TAppBaseButton*) { ApplyClick(); };
  SetClientSize(w + 48, y + 68);
  OnShow = [this](TAppForm*) {
    QTimer::singleShot(0, this, [this] {
      FCodeEdit->setFocus();
      FCodeEdit->selectAll();
    });
  };
}

void TfrmCouponUseDialog::ApplyClick() {
  if (!IsBlank(FromQ(FCodeEdit->text()))) {
    SetModalResult(mrOk);
    return;
  }
  AppShowMessage(UiText("쿠폰 코드를 입력하세요.", "Enter a coupon code."));
  FKeypad->SetReplaceOnNextKey(true);
  FCodeEdit->setFocus();
  FCodeEdit->selectAll();
}

bool TfrmCouponUseDialog::Execute(std::string& code) {
  code.clear();
  auto dialog = std::make_unique<TfrmCouponUseDialog>(nullptr);
  if (dialog->ShowCardModal() != mrOk) return false;
  std::string text = TrimText(FromQ(dialog->FCodeEdit->text()));
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  code = text;
  return !code.empty();
}

// ---- member lookup ----

TfrmCustomerLookupDialog::TfrmCustomerLookupDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmCustomerLookupDialog");
  FCanRegister = TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
  FTitleLabel = AddLabel(15, true, TitleTextColor());
  FTitleLabel->setText(ToQ(UiText("회원 조회", "Customer Lookup")));
  FHintLabel = AddLabel(11, false, BodyTextColor());
  FHintLabel->setWordWrap(true);
  FHintLabel->setText(ToQ(UiText("뒷자리로 찾을 수 있습니다. 새 회원은 [새 회원 등록]을 누르세요.",
                                 "Search by last digits. Tap Register new member to add someone.")));
  FPhoneLabel = AddLabel(12, true, TitleTextColor());
  FPhoneLabel->setText(ToQ(UiText("전화번호", "Phone Number")));
  FPhoneEdit = new QLineEdit(this);
  FPhoneEdit->setObjectName("edtPhone");
  FPhoneEdit->setFont(MakeUiFont(14, false));
  FPhoneEdit->setMaxLength(20);
  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->SetTargetEdit(FPhoneEdit);
  FKeypad->SetReplaceOnNextKey(true);
  FFindButton = AddButton(ToQ(UiText("회원 찾기", "Find customer")), true);
  FFindButton->OnClick = [this](TAppBaseButton*) { FindClick(); };
  FRegisterButton = AddButton(ToQ(UiText("새 회원 등록", "Register new member")), false);
  FRegisterButton->OnClick = [this](TAppBaseButton*) { RegisterClick(); };
  FRegisterButton->setVisible(FCanRegister);
  FResultsLabel = AddLabel(12, true, TitleTextColor());
  FResultsLabel->setText(ToQ(UiText("검색 결과", "Search results")));
  FResultList = new QListWidget(this);
  FResultList->setObjectName("lstCustomerResults");
  FResultList->setFont(MakeUiFont(11, false));
  connect(FResultList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { PickResult(FResultList->row(item)); });
  FNameCaption = AddLabel(12, true, TitleTextColor());
  FNameCaption->setText(ToQ(UiText("이름", "Name")));
  FNameValue = AddLabel(12, false, BodyTextColor());
  FPointsCaption = AddLabel(12, true, TitleTextColor());
  FPointsCaption->setText(ToQ(UiText("포인트", "Points")));
  FPointsValue = AddLabel(12, false, BodyTextColor());
  FCancelButton = AddButton(ToQ(UiText("취소", "Cancel")), false);
  FCancelButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  FSelectButton = AddButton(ToQ(UiText("이 회원 선택", "Select customer")), true);
  FSelectButton->OnClick = [this](TAppBaseButton*) { SelectClick(); };
  SetClientSize(KeypadNumericWidth(DefaultKeypadMetrics()) + 344, 480);
  ResetSelection();
  ClearResults();
  LayoutDialog();
}

std::string TfrmCustomerLookupDialog::ShownName(const std::string& name) {
  const std::string trimmed = TrimText(name);
  return trimmed.empty() ? UiText("(이름 없음)", "(No name)") : trimmed;
}

void TfrmCustomerLookupDialog::ResetSelection() {
  FNameValue->setText("-");
  FPointsValue->setText("-");
  FHasSelection = false;
  FSelected = TCustomerSummary();
  ClearResults();
  FSelectButton->setEnabled(false);
}

void TfrmCustomerLookupDialog::ClearResults() {
  FResults.clear();
  FResultList->clear();
  FResultsLabel->hide();
  FResultList->hide();
}

void TfrmCustomerLookupDialog::ShowResults(const std::vector<TCustomerSummary>& results) {
  ClearResults();
  FResults = results;
  for (const TCustomerSummary& r : FResults)
    FResultList->addItem(ToQ(ShownName(r.Name) + " · " + MaskedPhone(r.Phone)));
  FResultsLabel->show();
  FResultList->show();
}

void TfrmCustomerLookupDialog::SelectMember(const TCustomerSummary& member) {
  FSelected = member;
  FHasSelection = true;
  FPhoneEdit->setText(ToQ(member.Phone));
  FNameValue->setText(ToQ(ShownName(member.Name)));
  FPointsValue->setText(ToQ(FormatPoints(member.PointBalance, true)));
  FKeypad->SetReplaceOnNextKey(true);
  FSelectButton->setEnabled(true);
}

void TfrmCustomerLookupDialog::FindClick() {
  const QString typed = FPhoneEdit->text();
  ResetSelection();
  FPhoneEdit->setText(typed);
  const std::string text = TrimText(FromQ(typed));
  if (text.empty()) {
    AppShowMessage(UiText("전화번호를 입력하세요.", "Enter a phone number."));
  } else if (CountDigits(text) < 4) {
    AppShowMessage(UiText("조회하려면 숫자 4자리 이상 입력하세요.", "Enter at least 4 digits to search."));
  } else {
    std::string digits;
    for (char c : text)
      if (c >= '0' && c <= '9') digits += c;
    const std::vector<TCustomerSummary> found = FCustomers.SearchByPhoneSuffix(digits, 20);
    if (found.size() == 1) {
      SelectMember(found.front());
    } else if (found.size() > 1) {
      ShowResults(found);
      AppShowMessage(UiText("여러 명이 검색되었습니다. 손님에게 확인한 뒤 목록에서 선택하세요.",
                            "Several customers matched. Confirm with the guest, then pick from the list."));
    } else if (FCanRegister) {
      AppShowMessage(UiText("일치하는 회원이 없습니다. [새 회원 등록]으로 추가하세요.",
                            "No matching customer. Tap Register new member to add one."));
    } else {
      AppShowMessage(UiText("일치하는 회원이 없습니다.", "No matching customer."));
    }
  }
  LayoutDialog();
}

void TfrmCustomerLookupDialog::PickResult(int index) {
  if (index < 0 || index >= static_cast<int>(FResults.size())) return;
  const TCustomerSummary member = FResults[static_cast<size_t>(index)];
  SelectMember(member);
  ClearResults();
  LayoutDialog();
}

void TfrmCustomerLookupDialog::RegisterClick() {
  if (!FCanRegister) return;
  const std::string phone = TCustomerRepository::NormalizePhone(FromQ(FPhoneEdit->text()));
  if (phone.empty()) {
    AppShowMessage(UiText("전화번호를 입력하세요.", "Enter a phone number."));
    return;
  }
  std::string name;
  if (!ShowTouchInputDialog(UiText("새 회원 등록", "Register new member"), UiText("이름", "Name"), name, false))
    return;
  std::string message;
  TCustomerSummary saved;
  if (!FCustomers.SaveMember(TrimText(name), phone, message, saved, "")) {
    AppMessageDlg(message, mtWarning, mbOK, 0);
    return;
  }
  SelectMember(saved);
  SetModalResult(mrOk);
}

void TfrmCustomerLookupDialog::SelectClick() {
  if (FHasSelection) {
    SetModalResult(mrOk);
    return;
  }
  AppShowMessage(UiText("먼저 회원을 찾거나 [새 회원 등록]을 누르세요.", "Find a customer first, or tap Register new member."));
}

void TfrmCustomerLookupDialog::LayoutDialog() {
  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  const int clientWidth = KeypadNumericWidth(metrics) + 344;
  const int w = clientWidth - 48;
  FTitleLabel->setGeometry(24, 28, w, 32);
  FHintLabel->setGeometry(24, 68, w, 36);
  FPhoneLabel->setGeometry(24, 110, 280, 20);
  FPhoneEdit->setGeometry(24, 134, 280, 36);
  if (FCanRegister) {
    FFindButton->setGeometry(24, 178, 135, 44);
    FRegisterButton->setGeometry(169, 178, 135, 44);
  } else {
    FFindButton->setGeometry(24, 178, 280, 44);
  }
  int y = 234;
  if (!FResultList->isHidden()) {
    FResultsLabel->setGeometry(24, 234, 280, 20);
    const int listHeight = std::max(40, 44 * std::min<int>(static_cast<int>(FResults.size()), 4));
    FResultList->setGeometry(24, 258, 280, listHeight);
    y = 258 + listHeight + 12;
  }
  FNameCaption->setGeometry(24, y, 280, 20);
  FNameValue->setGeometry(24, y + 24, 280, 20);
  FPointsCaption->setGeometry(24, y + 54, 280, 20);
  FPointsValue->setGeometry(24, y + 78, 280, 20);
  y += 110;
  FKeypad->LayoutNumeric(320, 110, metrics);
  const int bottom = std::max(110 + KeypadNumericHeight(metrics) + 16, y);
  const int half = (w - 10) / 2;
  FCancelButton->setGeometry(24, bottom, half, 44);
  FSelectButton->setGeometry(half + 34, bottom, half, 44);
  SetClientSize(clientWidth, bottom + 64);
}

bool TfrmCustomerLookupDialog::Execute(QWidget* owner, TCustomerSummary& summary) {
  summary = TCustomerSummary();
  auto dialog = std::make_unique<TfrmCustomerLookupDialog>(owner);
  if (dialog->ShowCardModal() != mrOk || !dialog->HasSelection()) return false;
  summary = dialog->Selected();
  return true;
}

}  // namespace varnel
