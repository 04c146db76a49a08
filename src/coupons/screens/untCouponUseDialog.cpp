#include "coupons/screens/untCouponUseDialog.h"

#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <memory>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "coupons/CouponTypes.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// Upper-cases ASCII letters as they are typed, scanned or pasted; other
// characters go in unchanged (the code's format is checked on validation).
class TUpperAsciiValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    for (QChar& c : input)
      if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return Acceptable;
  }
};

}  // namespace

TfrmCouponUseDialog::TfrmCouponUseDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmCouponUseDialog");
  const TAppKeypadMetrics metrics = CompactKeypadMetrics();
  const int padWidth = KeypadAlphaWidth(metrics);
  int clientWidth = padWidth + 48;
  int w = clientWidth - 48;
  if (w < padWidth) {
    clientWidth = padWidth + 48;
    w = padWidth;
  }
  const int half = (w - 12) / 2;

  lblTitle = AddLabel(15, true, TitleTextColor());
  lblTitle->setObjectName("lblTitle");
  lblTitle->setText(ToQ(UiText("쿠폰 사용", "Use coupon")));
  lblTitle->setGeometry(24, 28, w, 32);
  lblHint = AddLabel(11, false, BodyTextColor());
  lblHint->setObjectName("lblHint");
  lblHint->setWordWrap(true);
  lblHint->setText(ToQ(UiText("쿠폰 코드 8자를 입력하세요. 화면 키패드 또는 키보드를 사용할 수 있습니다.",
                              "Enter the 8-character coupon code. Use the on-screen keypad or a keyboard.")));
  lblHint->setGeometry(24, 68, w, 36);
  lblCode = AddLabel(12, true, TitleTextColor());
  lblCode->setObjectName("lblCode");
  lblCode->setText(ToQ(UiText("쿠폰 코드", "Coupon code")));
  lblCode->setGeometry(24, 108, w, 20);
  edtCode = new QLineEdit(this);
  edtCode->setObjectName("edtCode");
  edtCode->setFrame(false);
  edtCode->setFont(MakeUiFont(16, true));
  edtCode->setMaxLength(CouponCodeLength);
  edtCode->setValidator(new TUpperAsciiValidator(edtCode));
  edtCode->setGeometry(24, 132, w, 40);
  // A hand scanner ends the code it types with Enter.
  connect(edtCode, &QLineEdit::returnPressed, this, [this] { ApplyClick(); });

  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->SetTargetEdit(edtCode);
  FKeypad->SetReplaceOnNextKey(true);
  FKeypad->LayoutAlpha(24, 188, metrics);

  const int y = 188 + KeypadAlphaHeight(metrics) + 16;
  btnCancel = AddButton(ToQ(UiText("취소", "Cancel")), false);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(24, y, half, 48);
  btnCancel->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  btnApply = AddButton(ToQ(UiText("적용", "Apply")), true);
  btnApply->setObjectName("btnApply");
  btnApply->setGeometry(half + 36, y, half, 48);
  btnApply->OnClick = [this](TAppBaseButton*) { ApplyClick(); };
  SetClientSize(clientWidth, y + 68);
  OnShow = [this](TAppForm*) { QTimer::singleShot(0, this, [this] { FocusCode(); }); };
}

void TfrmCouponUseDialog::FocusCode() {
  edtCode->setFocus();
  edtCode->selectAll();
}

std::string TfrmCouponUseDialog::EnteredCode() const { return UpperAscii(TrimText(FromQ(edtCode->text()))); }

void TfrmCouponUseDialog::ApplyClick() {
  if (!EnteredCode().empty()) {
    SetModalResult(mrOk);
    return;
  }
  AppShowMessage(UiText("쿠폰 코드를 입력하세요.", "Enter a coupon code."));
  FKeypad->SetReplaceOnNextKey(true);
  FocusCode();
}

bool TfrmCouponUseDialog::Execute(std::string& code) {
  code.clear();
  auto dialog = std::make_unique<TfrmCouponUseDialog>(nullptr);
  if (dialog->ShowCardModal() != mrOk) return false;
  code = dialog->EnteredCode();
  return !code.empty();
}

}  // namespace varnel
