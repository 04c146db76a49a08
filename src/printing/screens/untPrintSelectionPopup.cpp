/*
 * Asks in a small popup which document to print and returns the answer as a number. The
 * constructor makes all the buttons, and Arrange then shows those that fit the order, closes the
 * gaps and sets the height, so it has to run before the popup is shown. A click stores the choice
 * and ends the popup with mrOk; Execute reads the choice back, and every other ending gives kNone.
 */
#include "printing/screens/untPrintSelectionPopup.h"

#include <memory>

#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

constexpr int kButtonLeft = 30;
constexpr int kButtonWidth = 320;
constexpr int kButtonHeight = 52;
constexpr int kFirstTop = 74;
// A button of 52 plus a gap of 12.
constexpr int kStep = 64;
constexpr int kBottomMargin = 30;

}  // namespace

TfrmPrintSelectionPopup::TfrmPrintSelectionPopup(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmPrintSelectionPopup");
  SetCaption(ToQ(UiTextPrintSelectionTitle()));
  SetPosition(TFormPosition::MainFormCenter);
  // The height of 300 is provisional; Arrange replaces it.
  SetClientSize(kClientWidth, 300);
  SetColor(clWhite);
  setFont(MakeUiFont(10, false));

  FPanel = NewNamedPanel(this, "pnlPrintSelection", clWhite);
  FPanel->setGeometry(0, 0, kClientWidth, 300);

  FTitle = NewNamed<QLabel>(FPanel, "lblPrintSelectionTitle");
  FTitle->setFont(MakeUiFont(14, true));
  FTitle->setText(ToQ(UiTextSelectPrintType()));
  QPalette pal = FTitle->palette();
  pal.setColor(QPalette::WindowText, ToQColor(0x1F2937));
  FTitle->setPalette(pal);
  FTitle->setGeometry(kButtonLeft, 24, kButtonWidth, 28);
  DisableLabelAccelChar(FTitle);

  FReceipt = NewChoiceButton(UiTextCustomerReceipt(), kCustomerReceipt, kFirstTop);
  FReceipt->setObjectName("btnPrintCustomerReceipt");
  // It shares its place with the receipt button, as Arrange never shows both.
  FInterim = NewChoiceButton(UiTextInterimBill(), kInterimBill, kFirstTop);
  FInterim->setObjectName("btnPrintInterimBill");
  FKitchen = NewChoiceButton(UiTextKitchenOrderTicket(), kKitchenTicket, kFirstTop + kStep);
  FKitchen->setObjectName("btnPrintKitchenTicket");

  FClose = NewNamed<TAppTileButton>(FPanel, "btnPrintSelectionClose");
  FClose->setFont(MakeUiFont(12, true));
  FClose->SetCaption(ToQ(UiTextClose()));
  FClose->SetBaseColor(clWhite);
  FClose->SetHoverColor(0xF3F4F6);
  FClose->SetPressedColor(0xE5E7EB);
  FClose->SetBorderColor(0xCBD5E1);
  FClose->SetTextColor(0x1F2937);
  FClose->SetCornerRadius(14);
  FClose->setCursor(Qt::PointingHandCursor);
  FClose->setGeometry(kButtonLeft, kFirstTop + 2 * kStep, kButtonWidth, kButtonHeight);
  FClose->OnClick = [this](TAppBaseButton*) { CloseWithoutChoice(); };
  SetCancelControl(FClose);
}

TAppTileButton* TfrmPrintSelectionPopup::NewChoiceButton(const std::string& caption, int choice, int top) {
  auto* b = new TAppTileButton(FPanel);
  b->setFont(MakeUiFont(12, true));
  b->SetCaption(ToQ(caption));
  b->SetBaseColor(0x3B82F6);
  b->SetHoverColor(0x2578E9);
  b->SetPressedColor(0x1261D2);
  b->SetBorderColor(0x3B82F6);
  b->SetTextColor(clWhite);
  b->SetCornerRadius(14);
  b->setCursor(Qt::PointingHandCursor);
  // The tag carries the choice, so one handler serves all choice buttons.
  b->SetTag(choice);
  b->setGeometry(kButtonLeft, top, kButtonWidth, kButtonHeight);
  b->OnClick = [this](TAppBaseButton* sender) { Choose(static_cast<int>(sender->Tag())); };
  return b;
}

// A table session offers the interim bill instead of the receipt, except in the Sub role, which
// gets neither. With one of them shown, the kitchen button is at 138, Close at 202 and the height
// is 202 + 52 + 30 = 284; with neither it is 220.
void TfrmPrintSelectionPopup::Arrange(bool isTableSession) {
  const bool sub = TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub;
  FReceipt->setVisible(!isTableSession);
  FInterim->setVisible(isTableSession && !sub);
  int y = kFirstTop;
  for (TAppTileButton* b : {FReceipt, FInterim}) {
    // isHidden tells what was set on the button itself. isVisible would be false for all of them
    // here, because the popup is not on screen yet.
    if (b->isHidden()) continue;
    b->move(kButtonLeft, y);
    y += kStep;
  }
  FKitchen->move(kButtonLeft, y);
  y += kStep;
  FClose->move(kButtonLeft, y);
  const int height = y + kButtonHeight + kBottomMargin;
  SetClientSize(kClientWidth, height);
  FPanel->setGeometry(0, 0, kClientWidth, height);
}

void TfrmPrintSelectionPopup::Choose(int choice) {
  // The choice is stored before the result is set, as Execute reads it once the popup has ended.
  FChoice = choice;
  SetModalResult(mrOk);
}

void TfrmPrintSelectionPopup::CloseWithoutChoice() {
  FChoice = kNone;
  SetModalResult(mrCancel);
}

int TfrmPrintSelectionPopup::Execute(QWidget* owner, bool isTableSession) {
  auto popup = std::make_unique<TfrmPrintSelectionPopup>(owner);
  popup->Arrange(isTableSession);
  // The choice is read while the popup still exists; it is freed on return.
  return ShowInPopupHost(popup.get()) == mrOk ? popup->Choice() : kNone;
}

}  // namespace varnel
