#include "customers/screens/untCustomerRegisterDialog.h"

#include <QTimer>

#include <algorithm>
#include <memory>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// The lookup dialog's columns: opened over it, this dialog covers it exactly.
constexpr int kColumnX = 24;
constexpr int kColumnWidth = 280;
constexpr int kKeypadX = 320;

std::string TenDigitsMessage() {
  return UiText("전화번호는 숫자 10자리 이상이어야 합니다.", "Phone number must be at least 10 digits.");
}

}  // namespace

TfrmCustomerRegisterDialog::TfrmCustomerRegisterDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmCustomerRegisterDialog");
  lblTitle = AddLabel(15, true, TitleTextColor());
  lblTitle->setText(ToQ(UiText("새 회원 등록", "Register new member")));
  lblHint = AddLabel(11, false, BodyTextColor());
  lblHint->setWordWrap(true);
  lblHint->setText(ToQ(UiText("전화번호와 이름을 입력한 뒤 등록하세요. 이름은 비우면 자동으로 채워집니다.",
                              "Enter phone and name, then register. An empty name is filled automatically.")));
  lblPhone = AddLabel(12, true, TitleTextColor());
  lblPhone->setText(ToQ(UiText("전화번호", "Phone Number")));
  edtPhone = new QLineEdit(this);
  edtPhone->setObjectName("edtPhone");
  edtPhone->setFont(MakeUiFont(14, false));
  edtPhone->setMaxLength(20);
  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->SetTargetEdit(edtPhone);
  FKeypad->SetReplaceOnNextKey(true);
  FKeypad->OnChange = [this](TAppOnScreenKeypad*) { FillName(); };
  lblNameCaption = AddLabel(12, true, TitleTextColor());
  lblNameCaption->setText(ToQ(UiText("이름", "Name")));
  edtName = new QLineEdit(this);
  edtName->setObjectName("edtName");
  edtName->setFont(MakeUiFont(12, false));
  edtName->setMaxLength(60);
  btnCancel = AddButton(ToQ(UiText("취소", "Cancel")), false);
  btnCancel->setObjectName("btnCancel");
  btnCancel->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  btnRegister = AddButton(ToQ(UiText("등록", "Register")), true);
  btnRegister->setObjectName("btnRegister");
  btnRegister->OnClick = [this](TAppBaseButton*) { RegisterClick(); };
  LayoutControls();
  OnShow = [this](TAppForm*) { Shown(); };
}

void TfrmCustomerRegisterDialog::Shown() {
  if (!FInitialPhone.empty()) {
    edtPhone->setText(ToQ(FInitialPhone));
    FKeypad->SetReplaceOnNextKey(true);
    FillName();
  }
  QTimer::singleShot(0, this, [this] {
    edtPhone->setFocus();
    edtPhone->setCursorPosition(static_cast<int>(edtPhone->text().size()));
  });
}

void TfrmCustomerRegisterDialog::FillName() {
  // A name the fill made follows the phone; a typed one is never replaced.
  const bool typed = !IsBlank(FromQ(edtName->text())) && edtName->text() != FFilledName;
  if (typed) return;
  const std::string phone = FromQ(edtPhone->text());
  if (!TCustomerLookupService::IsValidPhone(phone)) return;
  FFilledName = ToQ(TCustomerLookupService::GuestName(phone));
  edtName->setText(FFilledName);
}

std::string TfrmCustomerRegisterDialog::NameToRegister() {
  const std::string name = FromQ(edtName->text());
  const bool typed = !IsBlank(name) && edtName->text() != FFilledName;
  TCustomerSummary stored;
  if (!typed && FLookup.FindByPhone(FromQ(edtPhone->text()), stored) && !IsBlank(stored.Name)) return stored.Name;
  return name;
}

void TfrmCustomerRegisterDialog::RegisterClick() {
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub) {
    AppShowMessage(UiText("서브 POS에서는 회원을 등록할 수 없습니다. 메인 POS에서 실행하세요.",
                          "Member registration is available only on the main POS."));
    return;
  }
  const std::string phone = FromQ(edtPhone->text());
  if (!TCustomerLookupService::IsValidPhone(phone)) {
    AppShowMessage(TenDigitsMessage());
    return;
  }
  FillName();
  FSaved = TCustomerSummary();
  std::string message;
  TCustomerSummary saved;
  if (FLookup.Register(NameToRegister(), phone, message, saved, "")) {
    FSaved = saved;
    SetModalResult(mrOk);
    return;
  }
  if (message.find("10") != std::string::npos)
    AppShowMessage(TenDigitsMessage());
  else
    AppShowMessage(UiText("회원 등록 실패: ", "Failed to register: ") + message);
}

void TfrmCustomerRegisterDialog::LayoutControls() {
  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  const int clientWidth = KeypadNumericWidth(metrics) + 344;
  const int w = clientWidth - 48;
  lblTitle->setGeometry(kColumnX, 28, w, 32);
  lblHint->setGeometry(kColumnX, 68, w, 36);
  lblPhone->setGeometry(kColumnX, 110, kColumnWidth, 20);
  edtPhone->setGeometry(kColumnX, 134, kColumnWidth, 36);
  lblNameCaption->setGeometry(kColumnX, 182, kColumnWidth, 20);
  edtName->setGeometry(kColumnX, 206, kColumnWidth, 36);
  FKeypad->LayoutNumeric(kKeypadX, 110, metrics);
  const int bottom = std::max(110 + KeypadNumericHeight(metrics) + 16, 254);
  const int half = (w - 12) / 2;
  btnCancel->setGeometry(kColumnX, bottom, half, 48);
  btnRegister->setGeometry(half + 36, bottom, half, 48);
  SetClientSize(clientWidth, bottom + 68);
}

bool TfrmCustomerRegisterDialog::Execute(QWidget* owner, const std::string& phoneText, TCustomerSummary& summary) {
  summary = TCustomerSummary();
  auto dialog = std::make_unique<TfrmCustomerRegisterDialog>(owner);
  dialog->SetInitialPhone(phoneText);
  dialog->LayoutControls();
  if (dialog->ShowCardModal() != mrOk) return false;
  summary = dialog->Saved();
  return !summary.CustomerId.empty();
}

}  // namespace varnel
