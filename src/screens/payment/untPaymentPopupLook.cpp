// The payment popup's size, layout, captions and its three looks.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include <algorithm>

#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "i18n/UiText.h"
#include "screens/payment/untPaymentPopup.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// Fixed pixel heights shared by the layout methods. At 650 high, sheet border aside, each half
// gets 650 - 73 = 577, and the bottom panel starts at 577 - 112 = 465 within the left half.
constexpr int kHeaderHeight = 73;
constexpr int kSummaryHeight = 100;
constexpr int kBottomHeight = 112;
constexpr int kWorkHeaderHeight = 37;
constexpr int kInputHeight = 68;
constexpr int kFooterHeight = 64;
constexpr int kFooterGap = 21;
constexpr int kSide = 24;

// The classic tender colours; the outlined form keeps white with the colour as text and border.
const TButtonColors kCashColors{0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF};
const TButtonColors kCardColors{0x1F2937, 0x2D3745, 0x1B212B, 0x1F2937, 0xFFFFFF};
const TButtonColors kPointsColors{0x327D2E, 0x286625, 0x1F4D1B, 0x327D2E, 0xFFFFFF};

// Reads only Base from the filled set; its other shades play no part in the outlined form.
TButtonColors Outlined(const TButtonColors& c) { return {0xFFFFFF, 0xF8FAFC, 0xF1F5F9, c.Base, c.Base}; }

// Points and Card have their own sets; Cash and Custom both end in the default branch and share
// the blue one.
const TButtonColors& ConfirmColors(TPopupTender tender) {
  switch (tender) {
    case TPopupTender::Points: return kPointsColors;
    case TPopupTender::Card: return kCardColors;
    default: return kCashColors;
  }
}

// Filled by position in Palette(), so a field added or moved here must be added or moved in all
// three initialisers.
struct TPopupPalette {
  TColor Window, Half, Band, Text, Secondary, HeaderDivider, SummaryDivider, BottomDivider, Divider, Input,
      InputBorder;
  int InputBorderWidth;
};

// The three sets are built once, on the first call, but the choice among them is made on each
// call. A changed look therefore shows as soon as the styling methods run again.
const TPopupPalette& Palette() {
  static const TPopupPalette classic{0xFFFFFF, 0xFFFFFF, 0xFAFAFA, 0x1F2937, 0x6B7280, 0xE5E7EB,
                                     0xE5E7EB, 0xE5E7EB, 0xE5E7EB, 0xFFFFFF, 0xE5E7EB, 1};
  static const TPopupPalette scoreboard{0x2A2F9A, 0x363CB0, 0x363CB0, 0xFFFFFF, 0xD4D6F6, 0x363CB0,
                                        0x2A2F9A, 0x2A2F9A, 0x2A2F9A, 0x2A2F9A, 0xD4D6F6, 2};
  static const TPopupPalette storybook{0xF7F4EB, 0xF7F4EB, 0xEDE6D8, 0x1C1714, 0x5E554D, 0x97897B,
                                       0x97897B, 0x97897B, 0x97897B, 0xFFFDF8, 0x2E2620, 2};
  return ByTheme(classic, scoreboard, storybook);
}

// Changes just the WindowText role on a copy of the label's palette, so its other roles stay as
// they were.
void SetTextColor(QLabel* l, TColor c) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ToQColor(c));
  l->setPalette(p);
}

}  // namespace

// ---- size ----

QSize TfrmPaymentPopup::TargetClientSize(const QSize& hostClient) {
  // Leaves 80 pixels of the host free in each direction, 40 on either side once centred. A host of
  // 800 x 600 gives 720 x 520; one of 1024 x 768 gives the full 900 x 650.
  int w = kDesignWidth;
  int h = kDesignHeight;
  // An invalid size, which is what a missing host passes in, or a width of 80 or less keeps the
  // design size; subtracting the margin there would leave no width.
  if (hostClient.isValid() && hostClient.width() > 80) {
    w = std::min(kDesignWidth, hostClient.width() - 80);
    h = std::min(kDesignHeight, hostClient.height() - 80);
  }
  return QSize(w, h);
}

// Sizes against the owner's top-level window, not the owner itself, which may be a small control
// inside it. The order is frame style, window state, limits, size, position and finally the
// layout, which reads the new size.
void TfrmPaymentPopup::ApplyPopupSize() {
  QWidget* host = FOwner ? FOwner->window() : nullptr;
  const QSize target = TargetClientSize(host ? host->size() : QSize());
  // Like every popup it draws its own sheet and shadow, so it looks the
  // same with or without a window manager.
  SetBorderless(true);
  // Runs on each show, so the search among the direct children keeps a second shadow from being
  // added when the popup is shown again. Making the shadow a child ties its lifetime to the
  // popup's.
  OnShow = [this](TAppForm*) {
    if (findChild<TAppPopupShadow*>(QString(), Qt::FindDirectChildrenOnly)) return;
    if (TAppPopupShadow* shadow = NewPopupShadow(this, PixelsPerInch())) shadow->setParent(this);
  };
  setWindowState(Qt::WindowNoState);
  // Limits left from before would clamp the new size, so they are lifted before the resize.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  SetClientSize(target.width(), target.height());
  QRect area;
  // A visible host gives the area to centre on, in global coordinates. With a hidden host or none,
  // the primary screen's available area is used; with no screen either, the area stays empty and
  // the popup is not moved.
  if (host && host->isVisible())
    area = QRect(host->mapToGlobal(QPoint(0, 0)), host->size());
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // For a host of 1024 x 768 at the origin and a popup of 900 x 650 this gives left 62 and top 59.
  if (!area.isEmpty())
    move(area.left() + (area.width() - target.width()) / 2, area.top() + (area.height() - target.height()) / 2);
  // The density is only logged; no size or position in this method depends on it.
  int ppi = ScreenPixelsPerInchRaw();
  if (ppi <= 0) ppi = 96;
  const QRect frame = frameGeometry();
  if (host)
    LogLine(FormatSafe("Payment.ApplyPopupSize: host=%s screenPPI=%d scaled=%s targetClient=%dx%d lclClient=%dx%d "
                       "lclOuter=%dx%d winOuter=%dx%d",
                       {FromQ(host->objectName()), ppi, "false", target.width(), target.height(), width(), height(),
                        frame.width(), frame.height(), frame.width(), frame.height()}));
  else
    LogLine(FormatSafe("Payment.ApplyPopupSize: screenPPI=%d targetClient=%dx%d lclClient=%dx%d lclOuter=%dx%d "
                       "winOuter=%dx%d",
                       {ppi, target.width(), target.height(), width(), height(), frame.width(), frame.height(),
                        frame.width(), frame.height()}));
  // Called directly because Qt sends no resize event when the size stays the same, and holds it
  // back while a widget is hidden.
  LayoutAll();
}

// ---- layout ----

void TfrmPaymentPopup::LayoutAll() {
  // Before the controls are built the panel pointers are still null. The second flag makes a
  // layout requested from within a layout return at once.
  if (!FBuilt || FInLayout) return;
  FInLayout = true;
  // The sheet's frame runs round the panels.
  const int b = PopupSheet().Border;
  // With a border of 1 and a width of 900, w is 898: the left half takes min(450, 449) = 449, the
  // divider sits at x 450, and the right half starts at 451 and is 448 wide.
  const int w = std::max(0, width() - 2 * b);
  const int h = std::max(0, height() - 2 * b);
  FHeaderPanel->setGeometry(b, b, w, kHeaderHeight);
  const int leftWidth = std::min(kLeftWidth, w / 2);
  FLeftPanel->setGeometry(b, b + kHeaderHeight, leftWidth, std::max(0, h - kHeaderHeight));
  FPanelDivider->setGeometry(b + leftWidth, b + kHeaderHeight, 1, std::max(0, h - kHeaderHeight));
  FRightPanel->setGeometry(b + leftWidth + 1, b + kHeaderHeight, std::max(0, w - leftWidth - 1),
                           std::max(0, h - kHeaderHeight));
  // These three read the sizes of the panels placed above, so they have to come after them.
  LayoutHeader();
  LayoutLeftPanel();
  LayoutWorkArea();
  // Every path through the method must get here: with the flag left set, later calls would return
  // without laying anything out. Keep early returns out of the part above.
  FInLayout = false;
}

void TfrmPaymentPopup::LayoutHeader() {
  const int hh = FHeaderPanel->height();
  // With the header at 73, y is (73 - 40) / 2 = 16, which centres the 40 pixel title and close
  // button.
  const int y = std::max(8, (hh - 40) / 2);
  pnlHeaderDivider->setGeometry(0, hh - 1, FHeaderPanel->width(), 1);
  // The title ends 80 pixels before the right edge and the close button starts at 64, which leaves
  // a gap of 16.
  FTitleLabel->setGeometry(kSide, y, std::max(0, FHeaderPanel->width() - kSide - 80), 40);
  FCloseButton->setGeometry(FHeaderPanel->width() - 64, y, 40, 40);
}

void TfrmPaymentPopup::LayoutLeftPanel() {
  const int w = FLeftPanel->width();
  const int h = FLeftPanel->height();
  const int content = std::max(0, w - 2 * kSide);
  FSummaryPanel->setGeometry(0, 0, w, kSummaryHeight);
  pnlSummaryDivider->setGeometry(0, kSummaryHeight - 1, w, 1);
  // Integer division: a width of 449 gives columns of 112 with labels of 104, and the spare pixel
  // stays at the right edge.
  const int quarter = w / 4;
  for (int i = 0; i < 4; ++i) {
    // A title wider than its column ends with "…" instead of being cut on both sides.
    SetLabelEndEllipsis(FSummaryTitleLabels[static_cast<size_t>(i)]);
    FSummaryTitleLabels[static_cast<size_t>(i)]->setGeometry(i * quarter + 4, 24, quarter - 8, 16);
    FSummaryValueLabels[static_cast<size_t>(i)]->setGeometry(i * quarter + 4, 46, quarter - 8, 24);
  }
  // isHidden() tells whether the button itself was hidden, also before the popup is on screen,
  // when isVisible() would be false for all its controls. The pointer may be null when there is no
  // receipt choice.
  const bool receipts = FBtnReceiptIssue && !FBtnReceiptIssue->isHidden();
  if (FBtnReceiptIssue) LayoutReceiptButtons();
  // The receipt buttons sit under the summary; the history moves below them.
  const int titleTop = receipts ? kSummaryHeight + 8 + 40 + 8 : kSummaryHeight + 16;
  FHistoryTitleLabel->setGeometry(kSide, titleTop, content, 24);
  // With receipt buttons the title is at 156 and the grid at 188; without them they are at 116 and
  // 156.
  const int gridTop = receipts ? titleTop + 32 : 156;
  FBottomPanel->setGeometry(0, std::max(0, h - kBottomHeight), w, kBottomHeight);
  pnlBottomDivider->setGeometry(0, 0, w, 1);
  // The grid ends 12 pixels above the bottom panel and shrinks to nothing, not below, when the
  // popup is too low.
  const int gridHeight = std::max(0, FBottomPanel->y() - 12 - gridTop);
  FHistoryGrid->setGeometry(kSide, gridTop, content, gridHeight);
  const int clientWidth = FHistoryGrid->viewport()->width() > 0 ? FHistoryGrid->width() : content;
  FHistoryGrid->setColumnWidth(0, 190);
  // The second column takes the rest: a width of 402 gives 402 - 190 - 24 = 188. It does not go
  // under 40.
  FHistoryGrid->setColumnWidth(1, std::max(40, clientWidth - 190 - 24));
  // The label lies inside the grid's rectangle, so it has to be raised to be seen over the grid.
  FHistoryEmptyLabel->setGeometry(kSide, gridTop + 36 + 16, content, 24);
  FHistoryEmptyLabel->raise();
  LayoutMethodButtons();
}

void TfrmPaymentPopup::LayoutMethodButtons() {
  // Cash and Card always have a place. Points gets one only when the model has a point balance,
  // and a custom tender only while its button isn't hidden. A button left out of the row keeps its
  // old geometry.
  std::vector<TAppTileButton*> row{FCashButton, FCardButton};
  if (FModel->HasPointBalance()) row.push_back(FPointsButton);
  for (TAppTileButton* b : FCustomTenderButtons)
    if (!b->isHidden()) row.push_back(b);
  const int content = std::max(0, FBottomPanel->width() - 2 * kSide);
  const int n = static_cast<int>(row.size());
  // The row shares the width after the 12 pixel gaps: three buttons in 402 get (402 - 24) / 3 =
  // 126 each, at x 24, 162 and 300.
  const int each = n > 0 ? (content - 12 * (n - 1)) / n : 0;
  const int top = FBottomPanel->height() - 88;
  for (int i = 0; i < n; ++i) row[static_cast<size_t>(i)]->setGeometry(kSide + i * (each + 12), top, each, 64);
}

void TfrmPaymentPopup::LayoutReceiptButtons() {
  const int content = std::max(0, FLeftPanel->width() - 2 * kSide);
  // The 36 in the second button's x is the side margin of 24 plus the gap of 12. For a content
  // width of 402 both are 195 wide, at x 24 and 231.
  const int width = (content - 12) / 2;
  FBtnReceiptIssue->setGeometry(kSide, kSummaryHeight + 8, width, 40);
  FBtnReceiptOmit->setGeometry(width + 36, kSummaryHeight + 8, width, 40);
}

void TfrmPaymentPopup::LayoutWorkArea() {
  const int w = FRightPanel->width();
  const int h = FRightPanel->height();
  FWorkHeaderPanel->setGeometry(kSide, 0, std::max(0, w - 2 * kSide), kWorkHeaderHeight);
  FPaymentMethodChipPanel->setGeometry(0, 3, 88, 31);
  FPaymentMethodChipLabel->setGeometry(0, 0, 88, 31);
  for (size_t i = 0; i < FCurrencyChips.size(); ++i)
    FCurrencyChips[i]->setGeometry(96 + 62 * static_cast<int>(i), 3, 56, 31);
  // Starts at the same x as the first currency chip, so showing both at once would make them
  // overlap.
  FAddUsdButton->setGeometry(96, 3, 88, 31);
  // At a height of 577 the footer starts at 577 - 21 - 64 = 492, and the pages get the 455 pixels
  // between it and the work header. The lower bound keeps the footer from climbing over that
  // header.
  const int footerTop = std::max(kWorkHeaderHeight, h - kFooterGap - kFooterHeight);
  const int content = std::max(0, w - 2 * kSide);
  FWorkActionButton->setGeometry(kSide, footerTop, content, kFooterHeight);
  const QRect page(0, kWorkHeaderHeight, w, std::max(0, footerTop - kWorkHeaderHeight));
  FCashWorkPanel->setGeometry(page);
  FCardWorkPanel->setGeometry(page);
  // The completion page has no Confirm of the work area: it takes the footer too.
  FCompleteWorkPanel->setGeometry(0, kWorkHeaderHeight, w, std::max(0, h - kWorkHeaderHeight));
  LayoutCompletePage();
  int inputTop = 3;
  // The status line heads whichever page shows it.
  if (FModel->ControlStates().StatusLineVisible) {
    // The text wraps, so its height depends on the font and the width available. "Ag" has both an
    // ascender and a descender, and twice its height is passed as the minimum.
    const QFontMetrics fm(FCardStatusLabel->font());
    const int minimum = 2 * fm.boundingRect("Ag").height();
    const int lineHeight = MeasureWrappedTextHeight(&FCardStatusLabel->font(), FCardStatusLabel->text(), content,
                                                    minimum);
    FCardStatusLabel->setGeometry(kSide, 3, content, lineHeight);
    // The input panel moves down by the measured height: a status line of 40 puts it at 3 + 40 +
    // 11 = 54. The keypad follows, as it is placed from the panel's lower edge.
    inputTop = 3 + lineHeight + 11;
  }
  // Must be placed before LayoutKeypad, which reads this geometry.
  FInputPanel->setGeometry(kSide, inputTop, content, kInputHeight);
  LayoutInputPanel();
  LayoutKeypad(FKeypadPage);
}

void TfrmPaymentPopup::LayoutCompletePage() {
  const int w = FCompleteWorkPanel->width();
  const int h = FCompleteWorkPanel->height();
  const int content = std::max(0, w - 2 * kSide);
  FCompleteTitleLabel->setGeometry(kSide, 32, content, 28);
  FCompleteMessageLabel->setGeometry(kSide, 72, content, 17);
  const int tops[4] = {136, 176, 216, 256};
  for (size_t i = 0; i < 4; ++i) {
    // Titles end 12 pixels before the values start. The values are 160 wide from content - 136, so
    // they end at content + 24, exactly at the right margin.
    FCompleteRowTitles[i]->setGeometry(kSide, tops[i], std::max(0, content - 172), 17);
    FCompleteRowValues[i]->setGeometry(std::max(0, content - 136), tops[i] - 2, 160, 20);
  }
  // The page starts below the work header and reaches to the bottom, so this lands on the same
  // spot as the work area's Confirm button.
  FCompleteConfirmButton->setGeometry(kSide, std::max(0, h - kFooterGap - kFooterHeight), content, kFooterHeight);
}

void TfrmPaymentPopup::LayoutInputPanel() {
  const int w = FInputPanel->width();
  const int h = FInputPanel->height();
  // The width is w - 74, held at 40 or more: a panel of 401 gives 327, so the amount ends at 339
  // and the won label starts at 345. The height is held at 12 or more in the same way.
  const int amountWidth = w < 114 ? 40 : w - 74;
  const int labelHeight = h < 28 ? 12 : h - 16;
  FInputWonLabel->setGeometry(w - 56, 8, 44, labelHeight);
  FInputAmountLabel->setGeometry(12, 8, amountWidth, labelHeight);
  FRateLabel->setGeometry(12, 6, amountWidth, 18);
  // The rate shares the top left of the amount label's area, so it must be on top.
  FRateLabel->raise();
}

void TfrmPaymentPopup::LayoutKeypad(QWidget* page) {
  // No page has been chosen until MoveKeypadTo has run. This return and the two width checks below
  // leave the keys where they were.
  if (!page) return;
  const int content = page->width() - 2 * kSide;
  if (content < 120) return;
  const int key = (content - 24) / 3;
  if (key < 40) return;
  // QRect's bottom() is top + height - 1, hence the + 1: a panel at 3 with height 68 gives 71.
  // When the panel is hidden or sits on another page, the keys start from the top.
  const int t0 = FInputPanel->parentWidget() == page && !FInputPanel->isHidden()
                     ? FInputPanel->geometry().bottom() + 1
                     : 0;
  // Three columns and four rows, with 56 pixel keys every 66. With t0 at 71 and keys 125 wide, key
  // 11 is in column 2 and row 3, at x 298 and y 280.
  for (int i = 0; i < 12; ++i)
    FKeypadButtons[static_cast<size_t>(i)]->setGeometry(kSide + (i % 3) * (key + 12), t0 + 11 + (i / 3) * 66, key,
                                                        56);
  // MoveKeypadTo doesn't move the suggestions, so they are placed only while the keypad is on the
  // cash page.
  if (page != FCashWorkPanel) return;
  int visible = 0;
  for (TAppTileButton* b : FSmartCashButtons) {
    if (b->isHidden()) continue;
    // Counts only the shown buttons, so hidden ones leave no holes. The keys end at t0 + 265,
    // which puts the first row of suggestions 22 pixels below them.
    b->setGeometry(kSide + (visible % 3) * (key + 12), t0 + 287 + (visible / 3) * 46, key, 38);
    ++visible;
  }
}

// The cash and card pages share one keypad, input panel and status label, which move between them.
// Qt puts a reparented widget at the new parent's top left corner, so a layout has to follow.
void TfrmPaymentPopup::MoveKeypadTo(QWidget* page) {
  if (FKeypadPage == page) return;
  FKeypadPage = page;
  // Qt hides a widget when its parent changes. The panel and keys are shown again below, but the
  // status label is not: its visibility has to be set separately after a move.
  FCardStatusLabel->setParent(page);
  FInputPanel->setParent(page);
  FInputPanel->show();
  for (TAppTileButton* key : FKeypadButtons) {
    key->setParent(page);
    key->show();
  }
}

// ---- captions ----

void TfrmPaymentPopup::ApplyLanguage() {
  // Sets only the fixed wording, in Korean or English. Summary titles, the method chip, currency
  // chips and custom tender names are not touched here.
  const QString title = ToQ(UiText("결제", "Payment"));
  SetCaption(title);
  FTitleLabel->setText(title);
  FHistoryTitleLabel->setText(ToQ(UiText("결제 내역", "Payment History")));
  FHistoryEmptyLabel->setText(ToQ(UiText("결제 내역이 없습니다.", "No payment history.")));
  FCashButton->SetCaption(ToQ(UiText("현금", "Cash")));
  FCardButton->SetCaption(ToQ(UiText("카드", "Card")));
  FPointsButton->SetCaption(ToQ(UiText("포인트", "Points")));
  // One null check stands for both receipt buttons, here and in the layout and styling, so they
  // must be created as a pair.
  if (FBtnReceiptIssue) {
    FBtnReceiptIssue->SetCaption(ToQ(UiText("영수증 발행", "Issue receipt")));
    FBtnReceiptOmit->SetCaption(ToQ(UiText("영수증 없음", "No receipt")));
  }
  FCompleteConfirmButton->SetCaption(ToQ(UiText("확인", "Confirm")));
  FWorkActionButton->SetCaption(ToQ(UiText("확인", "Confirm")));
}

// ---- looks ----

void TfrmPaymentPopup::ApplyTheme() {
  // Applies the colours that follow from the look alone. Those that also depend on the payment's
  // state, such as the chosen tender, are set by the Style methods.
  const TPopupPalette& p = Palette();
  // The form's own colour shows only in the border strip that LayoutAll leaves round the panels,
  // and so draws the frame.
  SetColor(PopupSheet().Frame);
  FHeaderPanel->SetColor(IsScoreboardTheme() ? p.Window : p.Band);
  FLeftPanel->SetColor(p.Half);
  FSummaryPanel->SetColor(p.Band);
  // The classic Band value doubles as the test for the classic look, whose bottom panel is white.
  // Changing that value in the palette means changing it here too.
  FBottomPanel->SetColor(p.Band == 0xFAFAFA ? 0xFFFFFF : p.Band);
  FRightPanel->SetColor(IsScoreboardTheme() ? p.Window : p.Half);
  // The pages copy the right half's colour, so that has to be set first.
  for (TAppPanel* page : {FCashWorkPanel, FCardWorkPanel, FCompleteWorkPanel}) page->SetColor(FRightPanel->Color());
  pnlHeaderDivider->SetColor(p.HeaderDivider);
  pnlSummaryDivider->SetColor(p.SummaryDivider);
  pnlBottomDivider->SetColor(p.BottomDivider);
  FPanelDivider->SetColor(p.Divider);
  FInputPanel->SetColor(p.Input);
  FInputPanel->SetBorderColor(p.InputBorder);
  FInputPanel->SetBorderWidth(p.InputBorderWidth);
  for (QLabel* l : {FTitleLabel, FHistoryTitleLabel, FInputAmountLabel, FCompleteTitleLabel})
    SetTextColor(l, p.Text);
  // This also resets the status label to its normal colour, so StyleStatusLine must run afterwards
  // for a warning to stay visible.
  for (QLabel* l : {FHistoryEmptyLabel, FInputWonLabel, FRateLabel, FCardStatusLabel, FCompleteMessageLabel})
    SetTextColor(l, p.Secondary);
  for (size_t i = 0; i < 4; ++i) {
    SetTextColor(FSummaryTitleLabels[i], p.Secondary);
    SetTextColor(FCompleteRowTitles[i], p.Secondary);
    SetTextColor(FCompleteRowValues[i], p.Text);
  }
  // A white Half marks the classic look and gives a white grid; the other two looks use their
  // input colour as the grid's background.
  const QString grid = QString(
                           "QTableWidget { background: %1; color: %2; border: none; }"
                           "QHeaderView::section { background: %3; color: %4; border: none; padding-left: 8px; "
                           "font-weight: bold; }")
                           .arg(ToQColor(p.Half == 0xFFFFFF ? 0xFFFFFF : p.Input).name(), ToQColor(p.Text).name(),
                                ToQColor(p.Band).name(), ToQColor(p.Secondary).name());
  FHistoryGrid->setStyleSheet(grid);

  // Keys, suggestions, the close button and the "+ USD" button.
  TdmUiAssets& assets = UiAssets();
  if (IsScoreboardTheme()) {
    // Key 9, at the bottom left, gets its own reddish colours in all three looks and is left out
    // of the loops. Key 11, at the bottom right, carries an icon.
    for (int i = 0; i < 12; ++i) {
      if (i == 9) continue;
      ApplyScoreboardPrimaryStyle(FKeypadButtons[static_cast<size_t>(i)]);
    }
    ApplyScoreboardButtonColors(FKeypadButtons[9], 0x464CC4, 0x5A60CA, 0x363CB0, 0x464CC4, 0xFFB4AB);
    ApplyScoreboardIconLists(FKeypadButtons[11]);
    for (TAppTileButton* b : FSmartCashButtons)
      ApplyScoreboardButtonColors(b, 0x2A2F9A, 0x363CB0, 0x464CC4, 0xD4D6F6, 0xFFFFFF);
    ApplyScoreboardButtonColors(FCloseButton, 0x2A2F9A, 0x363CB0, 0x464CC4, 0x2A2F9A, 0xFFFFFF);
    ApplyScoreboardIconLists(FCloseButton);
    ApplyScoreboardPrimaryStyle(FAddUsdButton);
  } else if (IsStorybookTheme()) {
    for (int i = 0; i < 12; ++i) {
      if (i == 9) continue;
      ApplyStorybookNormalStyle(FKeypadButtons[static_cast<size_t>(i)]);
    }
    ApplyStorybookDangerStyle(FKeypadButtons[9]);
    for (TAppTileButton* b : FSmartCashButtons) ApplyStorybookNormalStyle(b);
    ApplyStorybookNormalStyle(FCloseButton);
    ApplyStorybookNormalStyle(FAddUsdButton);
  } else {
    for (int i = 0; i < 12; ++i) {
      if (i == 9 || i == 11) continue;
      SetButtonColors(FKeypadButtons[static_cast<size_t>(i)], {0xFFFFFF, 0xFAFAFA, 0xF3F4F6, 0xCBD5E1, 0x1F2937});
    }
    SetButtonColors(FKeypadButtons[9], {0xFEF2F2, 0xDDDFF6, 0xC6CAEF, 0xFEF2F2, 0xEF4444});
    SetButtonColors(FKeypadButtons[11], {0xF3F4F6, 0xE5E7EB, 0xD0D6DD, 0xCBD5E1, 0x1F2937});
    for (TAppTileButton* b : FSmartCashButtons) SetButtonColors(b, {0xEFF6FF, 0xDCEEFC, 0xC1E2F9, 0xEFF6FF, 0x3B82F6});
    SetButtonColors(FCloseButton, {0xFAFAFA, 0xF3F4F6, 0xE5E7EB, 0xFAFAFA, 0x6B7280});
    SetButtonColors(FAddUsdButton, {0xFFFFFF, 0xF3F4F6, 0xF3F4F6, 0xCBD5E1, 0x3B82F6});
    FKeypadButtons[11]->SetImages(assets.DarkIcons);
    FCloseButton->SetImages(assets.DarkIcons);
  }
}

void TfrmPaymentPopup::StyleTenderButtons() {
  const TPopupTender method = FModel->Method();
  const bool completed = FModel->Completed();
  struct TFixed {
    TAppTileButton* Button;
    TPopupTender Tender;
    const TButtonColors* Colors;
  };
  const TFixed fixed[] = {{FCashButton, TPopupTender::Cash, &kCashColors},
                          {FCardButton, TPopupTender::Card, &kCardColors},
                          {FPointsButton, TPopupTender::Points, &kPointsColors}};
  for (const TFixed& f : fixed) {
    // In the scoreboard and storybook looks a completed payment outranks the selection, so all
    // tenders look disabled. The classic look goes by the selection alone: filled when current,
    // outlined otherwise.
    const bool current = f.Tender == method;
    if (IsScoreboardTheme()) {
      if (completed)
        ApplyScoreboardDisabledStyle(f.Button);
      else if (current && f.Tender == TPopupTender::Points)
        ApplyScoreboardButtonColors(f.Button, 0x2E7D5B, 0x2E7D5B, 0x2E7D5B, 0x2E7D5B, 0xFFFFFF);
      else if (current)
        ApplyScoreboardSelectedStyle(f.Button);
      else
        ApplyScoreboardPrimaryStyle(f.Button);
    } else if (IsStorybookTheme()) {
      if (completed)
        ApplyStorybookDisabledStyle(f.Button);
      else if (current && f.Tender == TPopupTender::Points)
        ApplyStorybookButtonColors(f.Button, 0x9CCBEB, 0x9CCBEB, 0x9CCBEB, 0x2E2620, 0x1C1714);
      else if (current)
        ApplyStorybookSelectedStyle(f.Button);
      else
        ApplyStorybookNormalStyle(f.Button);
    } else {
      SetButtonColors(f.Button, current ? *f.Colors : Outlined(*f.Colors));
    }
  }
  for (TAppTileButton* b : FCustomTenderButtons) {
    // Tag is the button's index in the model's list. It is checked against the size before use,
    // and a negative Tag becomes a huge number in the cast and fails the same check.
    const bool current =
        method == TPopupTender::Custom && static_cast<size_t>(b->Tag()) < FModel->CustomTenders().size() &&
        FModel->CustomTenders()[static_cast<size_t>(b->Tag())].Id == FModel->CustomMethodId();
    if (IsScoreboardTheme()) {
      if (completed)
        ApplyScoreboardDisabledStyle(b);
      else if (current)
        ApplyScoreboardSelectedStyle(b);
      else
        ApplyScoreboardPrimaryStyle(b);
    } else if (IsStorybookTheme()) {
      if (completed)
        ApplyStorybookDisabledStyle(b);
      else if (current)
        ApplyStorybookSelectedStyle(b);
      else
        ApplyStorybookNormalStyle(b);
    } else {
      SetButtonColors(b, kCardColors);
    }
    b->SetCornerRadius(12);
  }
}

void TfrmPaymentPopup::StyleCurrencyChips() {
  const std::vector<TPopupCurrencyChip> chips = FModel->CurrencyChips();
  // Buttons and chips are matched by index, and the loop stops at the shorter list, so a row not
  // yet rebuilt for a new chip count is not read past its end.
  for (size_t i = 0; i < FCurrencyChips.size() && i < chips.size(); ++i) {
    TAppTileButton* b = FCurrencyChips[i];
    const bool selected = chips[i].Selected;
    if (IsScoreboardTheme()) {
      if (selected)
        ApplyScoreboardSelectedStyle(b);
      else
        ApplyScoreboardPrimaryStyle(b);
    } else if (IsStorybookTheme()) {
      if (selected)
        ApplyStorybookSelectedStyle(b);
      else
        ApplyStorybookNormalStyle(b);
    } else if (selected) {
      SetButtonColors(b, {0x3B82F6, 0x3B82F6, 0x3B82F6, 0x3B82F6, 0xFFFFFF});
    } else {
      SetButtonColors(b, {0xFFFFFF, 0xF3F4F6, 0xF3F4F6, 0xCBD5E1, 0x1F2937});
    }
  }
}

void TfrmPaymentPopup::StyleMethodChip() {
  const TPopupTender method = FModel->Method();
  // The starting greys remain for Card and Custom in the classic look; the other cases replace
  // them.
  TColor fill = 0xF3F4F6;
  TColor text = 0x1F2937;
  if (IsScoreboardTheme()) {
    fill = method == TPopupTender::Points ? 0x2E7D5B : 0x464CC4;
    text = 0xFFFFFF;
  } else if (IsStorybookTheme()) {
    fill = method == TPopupTender::Points ? 0x9CCBEB : 0xFFE58F;
    text = 0x1C1714;
    FPaymentMethodChipPanel->SetBorderColor(0x2E2620);
  } else if (method == TPopupTender::Cash) {
    fill = 0xEFF6FF;
    text = 0x3B82F6;
  } else if (method == TPopupTender::Points) {
    fill = 0xE9F5E8;
    text = 0x327D2E;
  }
  FPaymentMethodChipPanel->SetColor(fill);
  // Only the storybook look has a border. Elsewhere the width of 0 hides whatever border colour
  // was set before.
  FPaymentMethodChipPanel->SetBorderWidth(IsStorybookTheme() ? 2 : 0);
  SetTextColor(FPaymentMethodChipLabel, text);
}

void TfrmPaymentPopup::StyleActionButtons() {
  const TPopupTender method = FModel->Method();
  // Both Confirm buttons get the same style, so the colour doesn't change on reaching the
  // completion page. Only the classic look varies it by tender.
  for (TAppTileButton* b : {FWorkActionButton, FCompleteConfirmButton}) {
    if (IsScoreboardTheme())
      ApplyScoreboardSecondaryStyle(b);
    else if (IsStorybookTheme())
      ApplyStorybookPrimaryStyle(b);
    else
      SetButtonColors(b, ConfirmColors(method));
  }
}

void TfrmPaymentPopup::StyleReceiptButtons() {
  if (!FBtnReceiptIssue) return;
  const bool issue = FModel->IssueReceipt();
  for (TAppTileButton* b : {FBtnReceiptIssue, FBtnReceiptOmit}) {
    // Exactly one button comes out as chosen: with issue false, the first compares true == false
    // and the second false == false.
    const bool chosen = (b == FBtnReceiptIssue) == issue;
    if (IsScoreboardTheme()) {
      if (chosen)
        ApplyScoreboardSelectedStyle(b);
      else
        ApplyScoreboardPrimaryStyle(b);
    } else if (IsStorybookTheme()) {
      if (chosen)
        ApplyStorybookSelectedStyle(b);
      else
        ApplyStorybookNormalStyle(b);
    } else if (chosen) {
      SetButtonColors(b, {0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF});
    } else {
      SetButtonColors(b, {0xFAFAFA, 0xF3F4F6, 0xE5E7EB, 0xFAFAFA, 0x1F2937});
    }
  }
}

void TfrmPaymentPopup::StyleStatusLine() {
  const TColor warning = ByTheme<TColor>(0xDC2626, 0xFFB4AB, 0xB42318);
  // The normal colour is the one ApplyTheme gives the label, so the warning disappears once the
  // model no longer reports a refused store.
  SetTextColor(FCardStatusLabel, FModel->StoreRefused() ? warning : Palette().Secondary);
}

void TfrmPaymentPopup::StyleSummaryValues() {
  const TPopupSummaryKind kind = FModel->SummaryKind();
  // Which column holds the remaining amount and which the change, if any.
  const int remainingColumn = kind == TPopupSummaryKind::PriorPayments ? 3 : 2;
  // -1 matches no column, so the other summary kinds get no change highlight.
  const int changeColumn =
      kind == TPopupSummaryKind::Plain || kind == TPopupSummaryKind::PrePayment ? 3 : -1;
  for (int i = 0; i < 4; ++i) {
    QLabel* l = FSummaryValueLabels[static_cast<size_t>(i)];
    TColor color = 0x1F2937;
    if (IsScoreboardTheme()) {
      color = 0xFFFFFF;
      // The scoreboard look highlights an amount only while it is above zero. The storybook look
      // below colours the change column whatever its amount.
      if (i == remainingColumn && FModel->RemainingAmount() > 0) color = 0xF2E33A;
      if (i == changeColumn && FModel->ChangeAmount() > 0) color = 0x7ED321;
    } else if (IsStorybookTheme()) {
      color = i == changeColumn ? 0x27703F : 0x1C1714;
    } else {
      static const TColor kClassic[4] = {0x1F2937, 0x3B82F6, 0xEF4444, 0x2F6B55};
      color = kClassic[i];
    }
    SetTextColor(l, color);
  }
}

}  // namespace varnel
