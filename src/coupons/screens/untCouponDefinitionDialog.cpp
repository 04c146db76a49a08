#include "coupons/screens/untCouponDefinitionDialog.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/FormKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kMaxKeypadText = 12;

// A rate or a count of days: digits only, within the int range.
constexpr size_t kWholeDigits = 9;

QString Stripped(const QString& text) {
  QString s = text;
  s.remove(',');
  return s;
}

}  // namespace

TfrmCouponDefinitionDialog::TfrmCouponDefinitionDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmCouponDefinitionDialog");
  const TStoreCurrencyProfile currency = TStoreContextService::GetCurrencyProfile();
  FMinorUnit = currency.MinorUnit;
  FDisplayDecimals = TStoreContextService::GetCurrencyDisplayDecimals();
  FShowsDecimals = FDisplayDecimals > 0;

  lblTitle = AddLabel(15, true, TitleTextColor());
  lblSubtitle = AddLabel(11, false, BodyTextColor());
  lblSubtitle->setWordWrap(true);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setFont(MakeUiFont(12, false));
    e->setFrame(false);
    e->installEventFilter(this);
    return e;
  };
  lblName = AddFieldLabel(this, "쿠폰 이름", "Coupon name");
  edtName = edit("edtName");
  edtName->setMaxLength(80);
  lblKind = AddFieldLabel(this, "할인 종류", "Discount type");
  btnAmountOff = AddButton(ToQ(UiText("금액 할인", "Amount off")), false);
  btnPercentOff = AddButton(ToQ(UiText("% 할인", "% off")), false);
  for (TAppTileButton* b : {btnAmountOff, btnPercentOff}) {
    b->SetCornerRadius(12);
    b->setFont(MakeUiFont(12, false));
  }
  btnAmountOff->setObjectName("btnAmountOff");
  btnPercentOff->setObjectName("btnPercentOff");
  btnAmountOff->OnClick = [this](TAppBaseButton*) { SetDiscountKind(dkAmount); };
  btnPercentOff->OnClick = [this](TAppBaseButton*) { SetDiscountKind(dkPercent); };
  lblValue = AddFieldLabel(this, "할인 금액", "Discount amount");
  edtValue = edit("edtValue");
  lblMax = AddFieldLabel(this, "최대 할인 금액 (0=제한 없음)", "Max discount (0=no limit)");
  edtMax = edit("edtMax");
  lblMin = AddFieldLabel(this, "최소 주문 금액", "Minimum order amount");
  edtMin = edit("edtMin");
  lblValidDays = AddFieldLabel(this, "유효 일수", "Valid days");
  edtValidDays = edit("edtValidDays");
  chkActive = new TAppOptionItem(this);
  chkActive->setObjectName("chkActive");
  chkActive->SetMarkKind(TAppOptionMarkKind::omkCheck);
  chkActive->SetCaption(ToQ(UiText("활성 (발급 가능)", "Active (can issue)")));
  chkActive->setFont(MakeUiFont(12, false));
  chkActive->SetChecked(true);
  chkActive->OnClick = [this](TAppBaseButton*) { chkActive->SetChecked(!chkActive->Checked()); };

  btnDigits = AddDigitTiles(this, "btnCouponDefDigit", MakeUiFont(16, true), [this](int d) { DigitKey(d); });
  const TPadEditTiles edits =
      AddClearDeleteTiles(this, MakeUiFont(12, true), [this] { ClearKey(); }, [this] { DeleteKey(); });
  btnClear = edits.Clear;
  btnDelete = edits.Delete;
  btnDot = AddButton(".", false);
  btnDot->setObjectName("btnDot");
  btnDot->SetCornerRadius(12);
  btnDot->setFont(MakeUiFont(16, true));
  btnDot->OnClick = [this](TAppBaseButton*) { DotKey(); };
  btnDot->setVisible(FShowsDecimals);
  btnCancel = AddButton(ToQ(UiText("취소", "Cancel")), false);
  btnCancel->setObjectName("btnCancel");
  btnCancel->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  btnSave = AddButton(ToQ(UiText("저장", "Save")), true);
  btnSave->setObjectName("btnSave");
  btnSave->OnClick = [this](TAppBaseButton*) { SaveClick(); };

  OnShow = [this](TAppForm*) {
    QTimer::singleShot(0, this, [this] {
      if (FActiveEdit == nullptr) return;
      FActiveEdit->setFocus();
      FActiveEdit->selectAll();
    });
  };
  SetDiscountKind(dkAmount);
}

std::string TfrmCouponDefinitionDialog::AmountText(int64_t amount) const {
  return FormatMinorUnits(FMinorUnit, FDisplayDecimals, amount);
}

bool TfrmCouponDefinitionDialog::Execute(TCouponDefinition& definition, bool isEdit, const TSave& save) {
  std::unique_ptr<TfrmCouponDefinitionDialog> dialog(new TfrmCouponDefinitionDialog(nullptr));
  dialog->Load(definition, isEdit);
  dialog->FSave = save;
  if (dialog->ShowCardModal() != mrOk) return false;
  definition = dialog->FSaved;
  return true;
}

void TfrmCouponDefinitionDialog::Load(const TCouponDefinition& d, bool isEdit) {
  FLoaded = d;
  if (isEdit) {
    lblTitle->setText(ToQ(UiText("쿠폰 종류 수정", "Edit coupon type")));
    lblSubtitle->setText(
        ToQ(UiText("이미 발급된 쿠폰에는 적용되지 않습니다.", "Changes do not affect coupons already issued.")));
  } else {
    lblTitle->setText(ToQ(UiText("쿠폰 종류 추가", "Add coupon type")));
    lblSubtitle->setText(ToQ(UiText("발급에 쓸 쿠폰 종류를 만듭니다. 금액은 매장 통화 기준입니다.",
                                    "Create a coupon type for issuing. Amounts use the store currency.")));
  }
  const TDiscountKind kind = CouponDiscountKind(d.discount_kind);
  edtName->setText(ToQ(TrimText(d.name).empty() ? UiText("할인 쿠폰", "Discount coupon") : d.name));
  if (kind == dkPercent) {
    edtValue->setText(QString::number(d.discount_percent < 1 ? 10 : d.discount_percent));
    edtMax->setText(ToQ(AmountText(std::max<int64_t>(d.max_discount_amount_minor, 0))));
  } else {
    edtValue->setText(ToQ(AmountText(d.discount_amount_minor > 0 ? d.discount_amount_minor : 1000)));
    edtMax->setText(ToQ(AmountText(0)));
  }
  edtMin->setText(ToQ(AmountText(std::max<int64_t>(d.min_order_amount_minor, 0))));
  edtValidDays->setText(QString::number(d.valid_days < 1 ? 30 : d.valid_days));
  chkActive->SetChecked(!isEdit || d.is_active);
  SetDiscountKind(kind);
}

void TfrmCouponDefinitionDialog::StyleKindButtons() {
  for (TAppTileButton* b : {btnAmountOff, btnPercentOff})
    StyleChoiceTile(b, (b == btnPercentOff) == (FKind == dkPercent), 0xFFFFFF);
}

void TfrmCouponDefinitionDialog::SetDiscountKind(TDiscountKind kind) {
  FKind = CouponDiscountKind(kind);
  const bool percent = FKind == dkPercent;
  StyleKindButtons();
  lblValue->setText(ToQ(percent ? UiText("할인율 (%)", "Discount rate (%)") : UiText("할인 금액", "Discount amount")));
  lblMax->setVisible(percent);
  edtMax->setVisible(percent);
  LayoutControls();
  SetActiveEdit(edtValue, DecimalAllowedFor(edtValue));
}

bool TfrmCouponDefinitionDialog::DecimalAllowedFor(QLineEdit* edit) const {
  if (!FShowsDecimals) return false;
  if (edit == edtValue) return FKind == dkAmount;
  return edit == edtMax || edit == edtMin;
}

void TfrmCouponDefinitionDialog::SetActiveEdit(QLineEdit* edit, bool allowDecimal) {
  FActiveEdit = edit;
  FAllowDecimal = edit != nullptr && allowDecimal;
  FReplaceOnNextKey = edit != nullptr;
  btnDot->setEnabled(FAllowDecimal);
  if (edit != nullptr && isVisible()) {
    edit->setFocus();
    edit->selectAll();
  }
}

bool TfrmCouponDefinitionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == edtName) {
      FActiveEdit = nullptr;
      FAllowDecimal = false;
      btnDot->setEnabled(false);
    } else if (auto* e = qobject_cast<QLineEdit*>(watched); e != nullptr && e != FActiveEdit) {
      FActiveEdit = e;
      FAllowDecimal = DecimalAllowedFor(e);
      FReplaceOnNextKey = true;
      btnDot->setEnabled(FAllowDecimal);
    }
  }
  return TAppCardDialog::eventFilter(watched, event);
}

void TfrmCouponDefinitionDialog::DigitKey(int digit) {
  if (FActiveEdit == nullptr || digit < 0 || digit > 9) return;
  const QString key = QString::number(digit);
  if (FReplaceOnNextKey) {
    FActiveEdit->setText(key);
    FReplaceOnNextKey = false;
    return;
  }
  const QString text = Stripped(FActiveEdit->text());
  if (text.size() < kMaxKeypadText) FActiveEdit->setText(text + key);
}

void TfrmCouponDefinitionDialog::DotKey() {
  if (FActiveEdit == nullptr || !FAllowDecimal) return;
  if (FReplaceOnNextKey) {
    FActiveEdit->setText("0.");
    FReplaceOnNextKey = false;
    return;
  }
  QString text = Stripped(FActiveEdit->text());
  if (text.contains('.')) return;
  if (text.isEmpty()) text = "0";
  FActiveEdit->setText(text + ".");
}

void TfrmCouponDefinitionDialog::DeleteKey() {
  if (FActiveEdit == nullptr) return;
  if (FReplaceOnNextKey) {
    FActiveEdit->clear();
    FReplaceOnNextKey = false;
    return;
  }
  QString text = Stripped(FActiveEdit->text());
  text.chop(1);
  FActiveEdit->setText(text);
}

void TfrmCouponDefinitionDialog::ClearKey() {
  if (FActiveEdit == nullptr) return;
  FActiveEdit->clear();
  FReplaceOnNextKey = false;
}

bool TfrmCouponDefinitionDialog::Refuse(const std::string& korean, const std::string& english, QLineEdit* field) {
  return RefuseWith(UiText(korean, english), field);
}

bool TfrmCouponDefinitionDialog::RefuseMoney(const std::string& korean, const std::string& english,
                                             QLineEdit* field) {
  return RefuseWith(UiText(korean, english) + "\n" + MoneyEntryRuleText(), field);
}

bool TfrmCouponDefinitionDialog::RefuseWith(const std::string& text, QLineEdit* field) {
  AppMessageDlg(text, mtWarning, mbOK, 0);
  if (field == edtName) {
    FActiveEdit = nullptr;
    FAllowDecimal = false;
    btnDot->setEnabled(false);
    if (isVisible()) edtName->setFocus();
  } else {
    SetActiveEdit(field, DecimalAllowedFor(field));
  }
  return false;
}

bool TfrmCouponDefinitionDialog::ReadAndValidate(TCouponDefinition& d) {
  const std::string name = TrimmedText(edtName);
  if (name.empty()) return Refuse("쿠폰 이름을 입력하세요.", "Enter the coupon name.", edtName);
  const bool percent = FKind == dkPercent;
  int64_t value = 0;
  int64_t cap = 0;
  if (percent) {
    if (!TryParseDigits(TrimmedText(edtValue), kWholeDigits, value) || value < 1 || value > 100)
      return Refuse("할인율은 1~100 사이로 입력하세요.", "Enter a discount rate between 1 and 100.", edtValue);
    if (!TryParseMoney(TrimmedText(edtMax), cap) || cap < 0)
      return RefuseMoney("최대 할인 금액을 확인하세요.", "Check the maximum discount amount.", edtMax);
  } else if (!TryParseMoney(TrimmedText(edtValue), value) || value <= 0) {
    return RefuseMoney("할인 금액을 확인하세요.", "Check the discount amount.", edtValue);
  }
  int64_t minimum = 0;
  if (!TryParseMoney(TrimmedText(edtMin), minimum) || minimum < 0)
    return RefuseMoney("최소 주문 금액을 확인하세요.", "Check the minimum order amount.", edtMin);
  int64_t days = 0;
  if (!TryParseDigits(TrimmedText(edtValidDays), kWholeDigits, days) || days < 1)
    return Refuse("유효 일수는 1 이상이어야 합니다.", "Valid days must be at least 1.", edtValidDays);
  const TStoreCurrencyProfile currency = TStoreContextService::GetCurrencyProfile();
  d.name = name;
  d.discount_kind = FKind;
  d.discount_amount_minor = percent ? 0 : value;
  d.discount_percent = percent ? static_cast<int32_t>(value) : 0;
  d.max_discount_amount_minor = percent ? cap : 0;
  d.min_order_amount_minor = minimum;
  d.valid_days = static_cast<int32_t>(days);
  d.is_active = chkActive->Checked();
  d.store_profile_id = TStoreContextService::GetStoreId();
  d.currency_code = currency.CurrencyCode;
  d.currency_minor_unit = currency.MinorUnit;
  return true;
}

void TfrmCouponDefinitionDialog::SaveClick() {
  TCouponDefinition d = FLoaded;
  if (!ReadAndValidate(d)) return;
  std::string error;
  if (FSave && !FSave(d, error)) {
    // Refused: nothing typed is lost; the manager may save again.
    AppMessageDlg(error, mtWarning, mbOK, 0);
    return;
  }
  FSaved = d;
  SetModalResult(mrOk);
}

void TfrmCouponDefinitionDialog::LayoutControls() {
  lblTitle->setGeometry(28, 24, 640, 28);
  lblSubtitle->setGeometry(28, 58, 640, 40);
  lblName->setGeometry(28, 110, 308, 20);
  edtName->setGeometry(28, 134, 308, 36);
  lblKind->setGeometry(28, 180, 308, 20);
  btnAmountOff->setGeometry(28, 204, 148, 44);
  btnPercentOff->setGeometry(188, 204, 148, 44);
  int y = 260;
  auto pair = [&y](QLabel* label, QLineEdit* edit) {
    label->setGeometry(28, y, 308, 20);
    y += 24;
    edit->setGeometry(28, y, 308, 36);
    y += 46;
  };
  pair(lblValue, edtValue);
  if (FKind == dkPercent) pair(lblMax, edtMax);
  pair(lblMin, edtMin);
  pair(lblValidDays, edtValidDays);
  // The check row sits 48 below the valid-days edit.
  const int checkTop = y - 46 + 48;
  chkActive->setGeometry(28, checkTop, 308, 48);
  const int leftEnd = checkTop + 66;

  const int columns[3] = {360, 466, 572};
  const int keys[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 9; ++i)
    btnDigits[static_cast<size_t>(keys[i])]->setGeometry(columns[i % 3], 260 + 70 * (i / 3), 96, 60);
  btnClear->setGeometry(columns[0], 260 + 210, 96, 60);
  btnDigits[0]->setGeometry(columns[1], 260 + 210, 96, 60);
  btnDelete->setGeometry(columns[2], 260 + 210, 96, 60);
  int keypadEnd = 0;
  if (FShowsDecimals) {
    btnDot->setGeometry(columns[1], 260 + 280, 96, 60);
    keypadEnd = 260 + 280 + 78;
  } else {
    btnDot->setGeometry(columns[1], 260 + 280, 0, 0);
    keypadEnd = 260 + 280 + 8;
  }
  const int top = std::max(leftEnd, keypadEnd);
  const int half = (696 - 68) / 2;
  btnCancel->setGeometry(28, top, half, 52);
  btnSave->setGeometry(354, top, half, 52);
  SetClientSize(696, top + 76);
}

}  // namespace varnel
