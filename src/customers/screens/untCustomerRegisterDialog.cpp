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

std::string TenDigitsMessage() {
  return UiText("전화번호는 숫자 10자리 이상이어야 합니다.", "Phone number must be at least 10 digits.");
}

}  // namespace

TCustomerPhoneCard TCustomerPhoneCard::Add(TAppCardDialog* card, const std::string& title, const std::string& hint) {
  TCustomerPhoneCard part{AddCardHeading(card, title, hint), AddFieldLabel(card, UiText("전화번호", "Phone Number")),
                          new QLineEdit(card), nullptr};
  part.Phone->setObjectName("edtPhone");
  part.Phone->setFont(MakeUiFont(14, false));
  part.Phone->setMaxLength(20);
  part.Keypad = new TAppOnScreenKeypad(card, card);
  part.Keypad->SetTargetEdit(part.Phone);
  part.Keypad->SetReplaceOnNextKey(true);
  return part;
}

void TCustomerPhoneCard::Layout(const TAppKeypadMetrics& metrics) const {
  const int w = ClientWidth(metrics) - 48;
  Heading.Title->setGeometry(ColumnX, 28, w, 32);
  Heading.Hint->setGeometry(ColumnX, 68, w, 36);
  PhoneCaption->setGeometry(ColumnX, KeypadTop, ColumnWidth, 20);
  Phone->setGeometry(ColumnX, 134, ColumnWidth, 36);
  Keypad->LayoutNumeric(KeypadX, KeypadTop, metrics);
}

TfrmCustomerRegisterDialog::TfrmCustomerRegisterDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmCustomerRegisterDialog");
  FPhoneCard = TCustomerPhoneCard::Add(this, UiText("새 회원 등록", "Register new member"),
                                       UiText("전화번호와 이름을 입력한 뒤 등록하세요. 이름은 비우면 자동으로 채워집니다.",
                                              "Enter phone and name, then register. An empty name is filled "
                                              "automatically."));
  edtPhone = FPhoneCard.Phone;
  FKeypad = FPhoneCard.Keypad;
  FKeypad->OnChange = [this](TAppOnScreenKeypad*) { FillName(); };
  lblNameCaption = AddFieldLabel(this, UiText("이름", "Name"));
  edtName = new QLineEdit(this);
  edtName->setObjectName("edtName");
  edtName->setFont(MakeUiFont(12, false));
  edtName->setMaxLength(60);
  btnCancel = AddNamedButton(this, "btnCancel", UiText("취소", "Cancel"), false, [this] { SetModalResult(mrCancel); });
  btnRegister = AddNamedButton(this, "btnRegister", UiText("등록", "Register"), true, [this] { RegisterClick(); });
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
    AppMessageDlg(UiText("회원 등록 실패: ", "Failed to register: ") + message, mtWarning, mbOK, 0);
}

void TfrmCustomerRegisterDialog::LayoutControls() {
  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  const int clientWidth = TCustomerPhoneCard::ClientWidth(metrics);
  const int w = clientWidth - 48;
  const int x = TCustomerPhoneCard::ColumnX;
  FPhoneCard.Layout(metrics);
  lblNameCaption->setGeometry(x, 182, TCustomerPhoneCard::ColumnWidth, 20);
  edtName->setGeometry(x, 206, TCustomerPhoneCard::ColumnWidth, 36);
  const int bottom = std::max(TCustomerPhoneCard::KeypadTop + KeypadNumericHeight(metrics) + 16, 254);
  const int half = (w - 12) / 2;
  btnCancel->setGeometry(x, bottom, half, 48);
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
