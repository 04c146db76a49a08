/*
 * Builds the common part of a cash counting dialog and turns the entered counts into one total.
 * The constructor makes a row per denomination, the keypad and the buttons, and sizes the window
 * from them. Focusing an edit makes it the keypad's target, and any change of its text calls the
 * derived dialog's Recount. That dialog can read CountedTotal there, and its ConfirmClick runs
 * when the confirm button is clicked.
 */
#include "reports/screens/untShiftCashCountForm.h"

#include <QEvent>
#include <QFocusEvent>
#include <QTimer>

#include <algorithm>

#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

void StyleButton(TAppBaseButton* b, TColor base, TColor hover, TColor pressed, TColor border, TColor text) {
  b->SetBaseColor(base);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
  b->SetBorderColor(border);
  b->SetTextColor(text);
  b->SetCornerRadius(8);
  RestyleForPopupTheme(b);
}

}  // namespace

void SetShiftLabelColor(QLabel* label, TColor color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(pal);
}

TfrmShiftCashCount::TfrmShiftCashCount(QWidget* owner, int labelRoom, TColor closeColor) : TAppForm(owner) {
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(clWhite);
  setFont(MakeUiFont(10, false));
  FDenominations = StoreCashDenominations();
  const int n = static_cast<int>(FDenominations.size());
  // The edits are added in the order of FDenominations, and CountedTotal relies on that to match
  // counts with notes and coins.
  for (int i = 0; i < n; ++i) FCountEdits.push_back(AddRow(i, ToQ(FDenominations[static_cast<size_t>(i)].Label)));
  FOtherEdit = AddRow(n, ToQ(UiText("기타 금액", "Other")));
  // The "Other" row makes n + 1 items in two columns, so (n + 2) / 2 rounds the rows up: 8
  // denominations give 5 rows and a height of 254.
  FListHeight = std::max(1, (n + 2) / 2) * 44 + 34;

  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->LayoutNumeric(560, 20, metrics);
  int keypadHeight = KeypadNumericHeight(metrics);
  if (TStoreContextService::GetCurrencyMinorUnit() > 0) {
    // The "." key sits 8 under the keypad and is 38 high; the extra 48 moves the button row down
    // to clear it.
    keypadHeight += 48;
    FDecimalButton = new TAppTileButton(this);
    FDecimalButton->SetCaption(".");
    FDecimalButton->setFont(MakeUiFont(metrics.DigitFontSize, true));
    FDecimalButton->setGeometry(560, KeypadNumericHeight(metrics) + 28, metrics.KeyWidth, 38);
    StyleButton(FDecimalButton, 0xFAFAFA, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937);
    FDecimalButton->OnClick = [this](TAppBaseButton*) { FKeypad->AppendKey("."); };
  }
  // The buttons go below whichever reaches lower, the keypad or the list with its labels.
  const int buttonTop = std::max(keypadHeight + 40, FListHeight + labelRoom);
  const int clientWidth = KeypadNumericWidth(metrics) + 560 + 24;
  SetClientSize(clientWidth, buttonTop + 70);

  // The confirm button gets no caption here, unlike the close button.
  FConfirmButton = new TAppTileButton(this);
  FConfirmButton->setFont(font());
  FConfirmButton->setGeometry(24, buttonTop, 220, 46);
  StyleButton(FConfirmButton, 0x3B82F6, 0x1964D2, 0x1254B8, 0x3B82F6, 0xFFFFFF);
  FConfirmButton->OnClick = [this](TAppBaseButton*) { ConfirmClick(); };
  FCloseButton = new TAppTileButton(this);
  FCloseButton->setFont(font());
  FCloseButton->SetCaption(ToQ(UiText("닫기", "Close")));
  FCloseButton->setGeometry(clientWidth - 144, buttonTop, 120, 46);
  StyleButton(FCloseButton, closeColor, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937);
  FCloseButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };

  // The keypad must exist by now, as EnterEdit uses it. A currency without denominations starts in
  // the "Other" edit.
  EnterEdit(FCountEdits.empty() ? FOtherEdit : FCountEdits.front());
}

QLineEdit* TfrmShiftCashCount::AddRow(int item, const QString& caption) {
  // Items run left to right, then down: item 5 is in the second column of the third row, at x =
  // 284 and y = 108.
  const int x = (item % 2) * 260 + 24;
  const int y = (item / 2) * 44 + 20;
  auto* label = new QLabel(caption, this);
  DisableLabelAccelChar(label);
  label->setGeometry(x, y + 6, 95, 24);
  FRowLabels.push_back(label);
  auto* edit = new QLineEdit("0", this);
  edit->setGeometry(x + 100, y, 130, 32);
  edit->installEventFilter(this);
  // Connected only after the edit has its "0": Recount is pure virtual and the derived dialog
  // isn't built yet while the constructor adds rows.
  connect(edit, &QLineEdit::textChanged, this, [this] { Recount(); });
  return edit;
}

QLabel* TfrmShiftCashCount::AddLabel(int top, int height, int fontSize, bool bold, TColor color) {
  auto* label = new QLabel(this);
  DisableLabelAccelChar(label);
  label->setFont(MakeUiFont(fontSize, bold));
  // A width of 512 from 24 spans both columns and ends at 536, short of the keypad at 560.
  label->setGeometry(24, top, 512, height);
  SetShiftLabelColor(label, color);
  return label;
}

void TfrmShiftCashCount::EnterEdit(QLineEdit* edit) {
  FKeypad->SetTargetEdit(edit);
  FKeypad->SetReplaceOnNextKey(true);
}

bool TfrmShiftCashCount::eventFilter(QObject* watched, QEvent* event) {
  // The window coming back to the front is no entering: keys typed into the
  // edit keep adding to it.
  if (event->type() == QEvent::FocusIn)
    if (auto* edit = qobject_cast<QLineEdit*>(watched))
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason || FKeypad->TargetEdit() != edit)
        EnterEdit(edit);
  // The event is passed on, so the edit still handles its own focus.
  return TAppForm::eventFilter(watched, event);
}

int64_t TfrmShiftCashCount::CountedTotal() const {
  std::vector<std::string> counts;
  // The texts go over as typed, empty ones included, one for each denomination.
  for (QLineEdit* e : FCountEdits) counts.push_back(FromQ(e->text()));
  return CountCashTotal(FDenominations, counts, FromQ(FOtherEdit->text()));
}

}  // namespace varnel
