/*
 * Builds a borderless popup of action buttons, sizes it to the buttons in use and turns a tap into
 * a text key. The constructor makes the panel and the first buttons, and FormCreate adds the rest,
 * then applies theme, captions and layout. Execute drives one use: it picks the shown actions,
 * which fixes the size, places the dialog by that size, runs it modally and copies the key out.
 * FActionKey carries the choice from the click handlers to Execute, and FSpacing carries the
 * theme's border width from ApplyTheme to LayoutDialog.
 */
#include "screens/sales/untSalesMoreOptionsDialog.h"

#include <algorithm>

#include "core/MessageBoxCompat.h"
#include "i18n/UiText.h"
#include "screens/sales/SalesScreenControls.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

constexpr int kWidth = 240;
constexpr int kButtonLeft = 10;
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 44;
constexpr int kFirstButtonTop = 48;
constexpr int kButtonStep = 50;
constexpr int kAnchorGap = 6;
constexpr int kEdgeGap = 8;
const char* const kKeyProperty = "actionKey";

}  // namespace

// The panel comes first because NewActionButton parents its buttons to it. Positions and captions
// set here are provisional: FormCreate, called last, replaces them through ApplyLanguageStrings
// and LayoutDialog.
TfrmSalesMoreOptions::TfrmSalesMoreOptions(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmSalesMoreOptions");
  SetClientSize(240, 220);
  SetBorderless(true);
  SetCaption(QString());
  SetColor(0xFFFFFF);
  pnlContainer = new TAppPanel(this);
  pnlContainer->setObjectName("pnlContainer");
  btnPrePayment = NewActionButton("btnPrePayment", "pre_payment", QRect(10, 10, 220, 44));
  btnPrePayment->SetCaption(QString::fromUtf8("선결제"));
  btnDutchPay = NewActionButton("btnDutchPay", "dutch_pay", QRect(10, 60, 220, 44));
  btnDutchPay->SetCaption(QString::fromUtf8("더치페이"));
  // Made without NewActionButton, so it has no action key and its click runs CloseClick.
  btnClose = new TAppTileButton(pnlContainer);
  btnClose->setObjectName("btnClose");
  btnClose->setGeometry(10, 160, 220, 44);
  btnClose->SetCaption(QString::fromUtf8("닫기"));
  btnClose->OnClick = [this](TAppBaseButton*) { CloseClick(); };
  FormCreate();
}

TAppTileButton* TfrmSalesMoreOptions::NewActionButton(const char* name, const char* key, const QRect& bounds) {
  auto* b = new TAppTileButton(pnlContainer);
  b->setObjectName(name);
  b->setProperty(kKeyProperty, QString::fromUtf8(key));
  b->setGeometry(bounds);
  b->setCursor(Qt::PointingHandCursor);
  b->OnClick = [this](TAppBaseButton* sender) { ActionClick(static_cast<TAppTileButton*>(sender)); };
  return b;
}

// ApplyTheme styles all six action buttons and the header, so they must exist before it runs;
// LayoutDialog follows it because it reads FSpacing.
void TfrmSalesMoreOptions::FormCreate() {
  FActionKey.clear();
  SetBorderless(true);
  SetCaption(QString());
  setFont(MakeUiFont(11, false));
  btnOrderDetails = NewActionButton("btnOrderDetails", "order_details", QRect(10, 10, 220, 44));
  btnHold = NewActionButton("btnHold", "hold", QRect(10, 10, 220, 44));
  btnGuestQr = NewActionButton("btnGuestQr", "guest_qr", QRect(10, 10, 220, 44));
  btnCashDrawer = NewActionButton("btnCashDrawer", "cash_drawer", QRect(10, 10, 220, 44));
  // These four stay out of the layout until SetShownActions asks for them.
  for (TAppTileButton* b : {btnOrderDetails, btnHold, btnGuestQr, btnCashDrawer}) b->hide();
  lblHeader = new QLabel(pnlContainer);
  lblHeader->setObjectName("lblHeader");
  DisableLabelAccelChar(lblHeader);
  lblHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblHeader->setFont(MakeUiFont(10, true));
  btnClose->SetCaption(QString());
  SetCancelControl(btnClose);
  ApplyTheme();
  ApplyLanguageStrings();
  LayoutDialog();
}

std::string TfrmSalesMoreOptions::KeyOf(const TAppTileButton* button) {
  return button ? FromQ(button->property(kKeyProperty).toString()) : std::string();
}

std::vector<TAppTileButton*> TfrmSalesMoreOptions::ActionButtons() const {
  return {btnPrePayment, btnDutchPay, btnOrderDetails, btnHold, btnGuestQr, btnCashDrawer};
}

std::vector<TAppTileButton*> TfrmSalesMoreOptions::VisibleActionButtons() const {
  std::vector<TAppTileButton*> shown;
  // Tests isHidden, not isVisible: before the dialog is shown its children don't count as visible,
  // so isVisible would leave the layout empty.
  for (TAppTileButton* b : ActionButtons())
    if (!b->isHidden()) shown.push_back(b);
  return shown;
}

void TfrmSalesMoreOptions::StyleActionButton(TAppTileButton* b) {
  b->SetCornerRadius(12);
  b->SetCenterText(true);
  b->setFont(MakeUiFont(11, true));
  b->resize(kButtonWidth, kButtonHeight);
  ApplyThemedStyle(b, ApplyScoreboardPrimaryStyle, ApplyStorybookNormalStyle,
                   {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x3B82F6, 0x3B82F6});
}

// The form's colour shows as a border around the container, FSpacing pixels wide. A theme change
// on an existing dialog needs LayoutDialog afterwards, or the old width stays.
void TfrmSalesMoreOptions::ApplyTheme() {
  TColor form = 0xCBD5E1, container = 0xFFFFFF, header = 0x6B7280;
  FSpacing = 1;
  if (IsScoreboardTheme()) {
    form = 0x5A60CA;
    container = 0x363CB0;
    header = 0xD4D6F6;
  } else if (IsStorybookTheme()) {
    form = 0x2E2620;
    container = 0xEDE6D8;
    header = 0x5E554D;
    FSpacing = 2;
  }
  SetColor(form);
  pnlContainer->SetColor(container);
  SetLabelColor(lblHeader, header);
  for (TAppTileButton* b : ActionButtons()) StyleActionButton(b);
  TdmUiAssets& assets = UiAssets();
  btnClose->SetCornerRadius(16);
  btnClose->SetImages(assets.GetRecoloredIconList(assets.DarkIcons, 0x1F2937));
  btnClose->SetImageIndex(kIconClose);
  if (IsScoreboardTheme()) {
    ApplyScoreboardPrimaryStyle(btnClose);
  } else if (IsStorybookTheme()) {
    ApplyStorybookNormalStyle(btnClose);
  } else {
    btnClose->SetBaseColor(0xFFFFFF);
    btnClose->SetHoverColor(0xF3F4F6);
    btnClose->SetPressedColor(0xE5E7EB);
    btnClose->SetBorderColor(0xCBD5E1);
  }
}

void TfrmSalesMoreOptions::ApplyLanguageStrings() {
  btnPrePayment->SetCaption(ToQ(UiText("선결제", "Prepayment")));
  btnDutchPay->SetCaption(ToQ(UiText("분할 결제", "Split payment")));
  btnOrderDetails->SetCaption(ToQ(UiText("중간 계산서 인쇄", "Print interim bill")));
  btnHold->SetCaption(ToQ(UiText("보류", "Hold")));
  btnGuestQr->SetCaption(ToQ(UiText("QR 주문표", "QR order slip")));
  btnCashDrawer->SetCaption(ToQ(UiText("돈통 열기", "Open cash drawer")));
  lblHeader->setText(ToQ(UiText("더보기", "More")));
  btnClose->SetHint(ToQ(UiText("닫기", "Close")));
}

// Stacks the shown buttons without gaps for hidden ones and fits the form to them. With three
// buttons and FSpacing 1 the tops are 48, 98 and 148 and y ends at 198; the form is 204 high and
// the container 202, which leaves 10 px under the last button.
void TfrmSalesMoreOptions::LayoutDialog() {
  lblHeader->setGeometry(14, 10, 180, 32);
  btnClose->setGeometry(198, 10, 32, 32);
  int y = kFirstButtonTop;
  for (TAppTileButton* b : VisibleActionButtons()) {
    b->setGeometry(kButtonLeft, y, kButtonWidth, kButtonHeight);
    y += kButtonStep;
  }
  const int height = y + 4 + 2 * FSpacing;
  SetClientSize(kWidth, height);
  pnlContainer->setGeometry(FSpacing, FSpacing, kWidth - 2 * FSpacing, height - 2 * FSpacing);
}

// The first flag drives two buttons, the others one each. The layout runs again at the end, so the
// dialog's size is right only after this call.
void TfrmSalesMoreOptions::SetShownActions(bool prepayAndDutchPay, bool orderDetails, bool hold, bool guestQr,
                                           bool cashDrawer) {
  btnPrePayment->setVisible(prepayAndDutchPay);
  btnDutchPay->setVisible(prepayAndDutchPay);
  btnOrderDetails->setVisible(orderDetails);
  btnHold->setVisible(hold);
  btnGuestQr->setVisible(guestQr);
  btnCashDrawer->setVisible(cashDrawer);
  ApplyLanguageStrings();
  LayoutDialog();
}

// A null button gives an empty key, which Execute reports as no choice even though the result is
// mrOk.
void TfrmSalesMoreOptions::ActionClick(TAppTileButton* button) {
  FActionKey = KeyOf(button);
  SetModalResult(mrOk);
}

void TfrmSalesMoreOptions::CloseClick() {
  FActionKey.clear();
  SetModalResult(mrCancel);
}

// For a 240 by 204 dialog and an anchor with Right 1000 and Top 700, left is 760 and top is 490.
// With Top at 150 and a work area starting at 0, top would be -60, so the dialog goes below the
// anchor.
QPoint TfrmSalesMoreOptions::PlaceNextToAnchor(const TRect& anchor, int width, int height, const TRect& workArea) {
  int left = anchor.Right - width;
  int top = anchor.Top - kAnchorGap - height;
  if (top < workArea.Top) top = anchor.Bottom + kAnchorGap;
  if (left < workArea.Left) left = workArea.Left + kEdgeGap;
  // Tested after the left edge, so the right edge wins if the dialog is too wide for both.
  if (left + width > workArea.Right) left = workArea.Right - width - kEdgeGap;
  // Reached when the dialog fits neither above nor below; it may then cover the anchor. Height 354
  // at top 386 in a work area ending at 700 moves up to 338. The max keeps the top edge on screen
  // when the dialog is taller than the area.
  if (top + height > workArea.Bottom) top = std::max(workArea.Bottom - height - kEdgeGap, workArea.Top + kEdgeGap);
  return QPoint(left, top);
}

bool TfrmSalesMoreOptions::Execute(QWidget* owner, QWidget* anchor, bool showPrepayAndDutchPay,
                                   bool showOrderDetails, bool showHold, bool showGuestQr, bool showCashDrawer,
                                   std::string& actionKey) {
  actionKey.clear();
  QWidget* form = anchor ? anchor->window() : (owner ? owner->window() : nullptr);
  TfrmSalesMoreOptions dialog(form);
  // Must come before the placement, which reads the dialog's width and height.
  dialog.SetShownActions(showPrepayAndDutchPay, showOrderDetails, showHold, showGuestQr, showCashDrawer);
  if (anchor) {
    const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
    const TRect anchorRect{topLeft.x(), topLeft.y(), topLeft.x() + anchor->width(), topLeft.y() + anchor->height()};
    TMonitorInfo monitor;
    const TRect workArea = MonitorOf(anchor, monitor) ? monitor.WorkArea : MonitorWorkArea(nullptr);
    dialog.move(PlaceNextToAnchor(anchorRect, dialog.width(), dialog.height(), workArea));
  }
  const bool ok = dialog.ShowModal() == mrOk;
  // The key is copied because the dialog, and the string ActionKey refers to, end with this
  // function.
  if (ok) actionKey = dialog.ActionKey();
  return ok && !actionKey.empty();
}

}  // namespace varnel
