/*
 * Lets a table's balance be paid in parts, by a typed amount, by equal shares or by chosen items,
 * each on its own tab. The owner hands in the cart with SetCart and the session figures with
 * BeginSplitPayment or the later update calls. Clicks change small pieces of state, and a refresh
 * method then rewrites labels and buttons from it. ProceedClick turns the active tab's state into
 * a request and a quote for OnProceed; no payment is made here. The tabs share the hint and the
 * proceed button, so a refresh touches these only while its own tab is active.
 */
#include "tables/screens/untDutchPaySectionFrame.h"

#include <QPalette>
#include <QResizeEvent>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "core/CurrencyMinorUnits.h"
#include "core/StoreContextService.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

constexpr int kHeaderHeight = 52;
constexpr int kTabBarHeight = 44;
constexpr int kFooterHeight = 56;
constexpr int kItemRowStep = 48;
constexpr int kItemSummaryHeight = 132;
constexpr int kEraseIcon = 19;
constexpr TColor kBlue = 0x3B82F6;
constexpr TColor kGrey = 0x6B7280;
constexpr TColor kSeparator = 0xDEE2E7;
// The typed amount is held in 64 bits but capped at the largest 32-bit value.
constexpr int64_t kMaxEntered = std::numeric_limits<int32_t>::max();

QLabel* NewLabel(QWidget* parent, int pointSize, bool bold, TColor color,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(parent);
  l->setFont(MakeUiFont(pointSize, bold));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  l->setPalette(p);
  l->setAlignment(align);
  DisableLabelAccelChar(l);
  return l;
}

// Sets colour and weight together and keeps the font's size, so the hint can switch between its
// plain and highlighted looks.
void SetColorOf(QLabel* l, TColor color, bool bold) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  l->setPalette(p);
  QFont f = l->font();
  f.setBold(bold);
  l->setFont(f);
}

// Gives the neutral white look; callers recolour the tabs and the proceed button afterwards. The
// object name also matters for the keypad, whose keys are found by it.
TAppTileButton* NewButton(QWidget* parent, const char* name, int pointSize = 11, bool bold = true) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->SetCornerRadius(8);
  b->SetBaseColor(0xFFFFFF);
  b->SetHoverColor(0xF9F9F9);
  b->SetPressedColor(0xEFEFEF);
  b->SetBorderColor(kSeparator);
  b->SetTextColor(0x000000);
  b->setFont(MakeUiFont(pointSize, bold));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

std::string Money(int64_t amount) { return FormatMoneyWithSuffix(amount); }

}  // namespace

TfraDutchPaySection::TfraDutchPaySection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraDutchPaySection");
  SetColor(0xFFFFFF);
  setFont(MakeUiFont(10, false));
  // The panel is not shown yet, so Qt holds back the resize event and Relayout does not run before
  // the controls exist. ApplyLanguageStrings does the first layout.
  resize(531, 527);
  FService = std::make_unique<TDutchPayService>();
  BuildControls();
  ApplyLanguageStrings();
  // Always accepted, even though no cart has been set yet; only the items tab can be refused.
  SetMode(dptAmount);
}

TfraDutchPaySection::~TfraDutchPaySection() = default;

// ---- building ----

void TfraDutchPaySection::BuildControls() {
  FHeader = new TAppPanel(this);
  FHeader->SetColor(0xFFFFFF);
  FTitleLabel = NewLabel(FHeader, 14, true, 0x1F2937);
  FHintLabel = NewLabel(FHeader, 10, false, kGrey);
  FSeparator = new TAppPanel(this);
  FSeparator->SetColor(kSeparator);
  FTabBar = new TAppPanel(this);
  FTabBar->SetColor(0xFFFFFF);
  // The order has to match the TDutchPayTab values: the loop index is cast to a tab, and
  // FTabButtons is indexed by tab elsewhere.
  const char* tabNames[] = {"btnTabAmount", "btnTabEqual", "btnTabItems"};
  for (int i = 0; i < 3; ++i) {
    TAppTileButton* b = NewButton(FTabBar, tabNames[i], 10, false);
    b->SetBorderColor(0xFFFFFF);
    b->SetTextColor(0x777777);
    const auto tab = static_cast<TDutchPayTab>(i);
    b->OnClick = [this, tab](TAppBaseButton*) { SetMode(tab); };
    FTabButtons[static_cast<size_t>(i)] = b;
  }
  // One bar serves all three tabs; StyleTabs and Relayout move it under the active one.
  FTabIndicator = new TAppPanel(FTabBar);
  FTabIndicator->SetColor(kBlue);
  FContent = new TAppPanel(this);
  FContent->SetColor(0xFFFFFF);
  FFooter = new TAppPanel(this);
  FFooter->SetColor(0xFFFFFF);
  FCancelButton = NewButton(FFooter, "btnSplitCancel");
  FCancelButton->OnClick = [this](TAppBaseButton*) { CancelClick(); };
  FProceedButton = NewButton(FFooter, "btnSplitProceed");
  FProceedButton->SetBaseColor(kBlue);
  FProceedButton->SetHoverColor(0x2578E9);
  FProceedButton->SetPressedColor(0x1261D2);
  FProceedButton->SetBorderColor(kBlue);
  FProceedButton->SetTextColor(0xFFFFFF);
  FProceedButton->OnClick = [this](TAppBaseButton*) { ProceedClick(); };
  BuildAmountPanel();
  BuildEqualPanel();
  BuildItemsPanel();
}

void TfraDutchPaySection::BuildAmountPanel() {
  FAmountPanel = new TAppPanel(FContent);
  FAmountPanel->SetColor(0xFFFFFF);
  // Balance, this payment and what is left, in that order. The middle column is highlighted
  // because it is the one the keypad changes.
  for (size_t i = 0; i < 3; ++i) {
    FAmountCaptions[i] = NewLabel(FAmountPanel, 10, false, i == 1 ? 0x1F2937 : kGrey, Qt::AlignCenter);
    FAmountValues[i] = NewLabel(FAmountPanel, 16, true, i == 1 ? kBlue : 0x1F2937, Qt::AlignCenter);
    SetLabelFitted(FAmountValues[i], 8);
  }
  FFullBalanceButton = NewButton(FAmountPanel, "btnFullBalance");
  FFullBalanceButton->OnClick = [this](TAppBaseButton*) { FullBalanceClick(); };
  // The order is the order on screen, filled three to a row by LayoutAmountPanel. The same strings
  // are what KeyClick compares and what Key looks up.
  const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "C", "0", "back"};
  for (const char* key : keys) {
    TAppTileButton* b = NewButton(FAmountPanel, (std::string("btnKey_") + key).c_str(), 14, true);
    const std::string k = key;
    if (k == "back") {
      b->SetImages(UiAssets().DarkIcons);
      b->SetImageIndex(kEraseIcon);
    } else {
      b->SetCaption(ToQ(k));
    }
    b->OnClick = [this, k](TAppBaseButton*) { KeyClick(k); };
    FKeys.push_back(b);
  }
}

void TfraDutchPaySection::BuildEqualPanel() {
  FEqualPanel = new TAppPanel(FContent);
  FEqualPanel->SetColor(0xFFFFFF);
  // The paid line and the shares caption get no text in ApplyLanguageStrings; theirs depends on
  // the shares already paid, so RefreshEqual writes it.
  FEqualBalanceCaption = NewLabel(FEqualPanel, 10, false, kGrey);
  FEqualBalanceValue = NewLabel(FEqualPanel, 16, true, 0x1F2937);
  SetLabelFitted(FEqualBalanceValue, 8);
  FEqualPaidLine = NewLabel(FEqualPanel, 10, false, kGrey);
  FEqualGuestsCaption = NewLabel(FEqualPanel, 10, false, 0x1F2937);
  FGuestsMinus = NewButton(FEqualPanel, "btnGuestsMinus", 14);
  FGuestsMinus->SetCaption("-");
  FGuestsMinus->OnClick = [this](TAppBaseButton*) { GuestsMinusClick(); };
  FEqualGuestsValue = NewLabel(FEqualPanel, 14, true, 0x1F2937, Qt::AlignCenter);
  FGuestsPlus = NewButton(FEqualPanel, "btnGuestsPlus", 14);
  FGuestsPlus->SetCaption("+");
  FGuestsPlus->OnClick = [this](TAppBaseButton*) { GuestsPlusClick(); };
  FEqualSharesCaption = NewLabel(FEqualPanel, 10, false, 0x1F2937);
  FSharesMinus = NewButton(FEqualPanel, "btnSharesMinus", 14);
  FSharesMinus->SetCaption("-");
  FSharesMinus->OnClick = [this](TAppBaseButton*) { SharesMinusClick(); };
  FEqualSharesValue = NewLabel(FEqualPanel, 14, true, 0x1F2937, Qt::AlignCenter);
  FSharesPlus = NewButton(FEqualPanel, "btnSharesPlus", 14);
  FSharesPlus->SetCaption("+");
  FSharesPlus->OnClick = [this](TAppBaseButton*) { SharesPlusClick(); };
  FEqualPerShareCaption = NewLabel(FEqualPanel, 10, false, kGrey);
  FEqualPerShareValue = NewLabel(FEqualPanel, 12, true, 0x1F2937);
  SetLabelFitted(FEqualPerShareValue, 7);
  FEqualPayCaption = NewLabel(FEqualPanel, 10, false, 0x1F2937);
  FEqualPayValue = NewLabel(FEqualPanel, 22, true, kBlue);
  SetLabelFitted(FEqualPayValue, 10);
  FEqualAfterCaption = NewLabel(FEqualPanel, 10, false, kGrey);
  FEqualAfterValue = NewLabel(FEqualPanel, 12, true, 0x1F2937);
  SetLabelFitted(FEqualAfterValue, 7);
}

void TfraDutchPaySection::BuildItemsPanel() {
  FItemsPanel = new TAppPanel(FContent);
  FItemsPanel->SetColor(0xFFFFFF);
  FItemScroll = new QScrollArea(FItemsPanel);
  FItemScroll->setFrameShape(QFrame::NoFrame);
  FItemScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent because setWidget hands it to the scroll area, which then owns it.
  FItemList = new TAppPanel();
  FItemList->SetColor(0xFFFFFF);
  FItemScroll->setWidget(FItemList);
  // LayoutItemsPanel sizes the list itself; a resizable widget would be resized by the scroll area
  // instead.
  FItemScroll->setWidgetResizable(false);
  // The viewport is white too: no toolkit grey under short lists.
  QPalette viewport = FItemScroll->viewport()->palette();
  viewport.setColor(QPalette::Window, Qt::white);
  FItemScroll->viewport()->setPalette(viewport);
  FItemScroll->viewport()->setAutoFillBackground(true);
  FItemSummary = new TAppPanel(FItemsPanel);
  FItemSummary->SetColor(0xF8FAFC);
  // Row 3 is the amount to pay and is set larger and in blue. Row 4 shows what earlier payments
  // covered.
  for (size_t i = 0; i < FItemSummaryCaptions.size(); ++i) {
    FItemSummaryCaptions[i] = NewLabel(FItemSummary, 10, i == 3, i == 3 ? 0x1F2937 : kGrey);
    FItemSummaryValues[i] =
        NewLabel(FItemSummary, i == 3 ? 18 : 10, i == 3, i == 3 ? kBlue : 0x1F2937, Qt::AlignRight | Qt::AlignVCenter);
    SetLabelFitted(FItemSummaryValues[i], 7);
  }
  // Hidden until RefreshItems finds an earlier payment in the quote. LayoutItemsPanel reads this
  // visibility to choose its row positions.
  FItemSummaryCaptions[4]->hide();
  FItemSummaryValues[4]->hide();
}

// ---- texts and layout ----

void TfraDutchPaySection::ApplyLanguageStrings() {
  // Can be called again at any time to change language. The texts that carry figures are not set
  // here but come from the refresh of the visible tab.
  SetTitle();
  FTabButtons[dptAmount]->SetCaption(ToQ(UiText("금액", "Amount")));
  FTabButtons[dptEqualShares]->SetCaption(ToQ(UiText("N분의1", "Equal shares")));
  FTabButtons[dptItems]->SetCaption(ToQ(UiText("품목", "Items")));
  FCancelButton->SetCaption(ToQ(UiText("취소", "Cancel")));
  FProceedButton->SetCaption(ToQ(UiText("결제 진행", "Proceed to payment")));
  FAmountCaptions[0]->setText(ToQ(UiText("테이블 잔액", "Table balance")));
  FAmountCaptions[1]->setText(ToQ(UiText("이번 결제액", "This payment")));
  FAmountCaptions[2]->setText(ToQ(UiText("결제 후 잔여", "Balance after payment")));
  FFullBalanceButton->SetCaption(ToQ(UiText("잔액 전액", "Full balance")));
  FEqualBalanceCaption->setText(ToQ(UiText("테이블 잔액", "Table balance")));
  FEqualGuestsCaption->setText(ToQ(UiText("인원 수", "Guests")));
  FEqualPerShareCaption->setText(ToQ(UiText("1인분 금액", "Amount per share")));
  FEqualPayCaption->setText(ToQ(UiText("이번 결제액", "This payment")));
  FEqualAfterCaption->setText(ToQ(UiText("결제 후 잔여", "Balance after payment")));
  FItemSummaryCaptions[0]->setText(ToQ(UiText("선택 소계", "Selected subtotal")));
  FItemSummaryCaptions[1]->setText(ToQ(UiText("할인 배분", "Discount share")));
  FItemSummaryCaptions[2]->setText(ToQ(UiText("테이블 잔여", "Table balance after payment")));
  FItemSummaryCaptions[3]->setText(ToQ(UiText("이번 결제액", "This payment")));
  FItemSummaryCaptions[4]->setText(ToQ(UiText("이전 결제분", "Paid by earlier payments")));
  StyleTabs();
  RefreshVisibleTab();
  // Comes last because the title's width, and with it the hint's position, depends on the text
  // just set.
  Relayout();
}

// Needs FInfo to be up to date, so callers store the new session figures first.
void TfraDutchPaySection::SetTitle() {
  std::string title = UiText("분할 결제", "Split payment");
  // The table as its card names it ("1" is "Table 1").
  if (!FInfo.TableName.empty()) title += " · " + UiTextTableShownName(FInfo.TableName);
  FTitleLabel->setText(ToQ(title));
}

void TfraDutchPaySection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  Relayout();
}

void TfraDutchPaySection::Relayout() {
  // Places everything from the current size and visibility alone, so it can be run as often as
  // needed. The figures in the comments below are for the initial size of 531 by 527.
  const int w = width();
  const int h = height();
  FHeader->setGeometry(0, 0, w, kHeaderHeight);
  // The hint follows the title. A title 180 wide ends at 196, the hint starts at 208 and gets 307,
  // which leaves the 16 margin on the right.
  const int titleWidth = std::min(w - 32, std::max(120, FTitleLabel->sizeHint().width()));
  FTitleLabel->setGeometry(16, 0, titleWidth, kHeaderHeight);
  FHintLabel->setGeometry(16 + titleWidth + 12, 0, std::max(0, w - titleWidth - 44), kHeaderHeight);
  FSeparator->setGeometry(0, kHeaderHeight, w, 1);
  FTabBar->setGeometry(0, kHeaderHeight + 1, w, kTabBarHeight);
  // The 44 is two margins of 16 and two gaps of 6. At 531 each tab is 162 wide, and they start at
  // 16, 184 and 352.
  const int tabWidth = std::max(72, (w - 44) / 3);
  for (int i = 0; i < 3; ++i) FTabButtons[static_cast<size_t>(i)]->setGeometry(16 + i * (tabWidth + 6), 12, tabWidth, 29);
  const TAppTileButton* active = FTabButtons[FTab];
  FTabIndicator->setGeometry(active->x(), kTabBarHeight - 3, active->width(), 3);
  FFooter->setGeometry(0, std::max(0, h - kFooterHeight), w, kFooterHeight);
  // Here the 44 is two margins of 16 and one gap of 12, giving two buttons of 243.
  const int footerButton = std::max(80, (w - 44) / 2);
  FCancelButton->setGeometry(16, 8, footerButton, 40);
  FProceedButton->setGeometry(16 + footerButton + 12, 8, footerButton, 40);
  const int contentTop = kHeaderHeight + 1 + kTabBarHeight;
  // What remains between tab bar and footer: 527 - 97 - 56 = 374. The floor of 0 keeps a very low
  // panel from giving a negative height.
  FContent->setGeometry(0, contentTop, w, std::max(0, h - contentTop - kFooterHeight));
  // The hidden panels are sized too, so switching tabs does not show one at an old size.
  for (TAppPanel* p : {FAmountPanel, FEqualPanel, FItemsPanel}) p->setGeometry(0, 0, FContent->width(), FContent->height());
  LayoutAmountPanel();
  LayoutEqualPanel();
  LayoutItemsPanel();
}

void TfraDutchPaySection::LayoutAmountPanel() {
  const int w = FAmountPanel->width();
  const int column = std::max(1, (w - 32) / 3);
  for (int i = 0; i < 3; ++i) {
    FAmountCaptions[static_cast<size_t>(i)]->setGeometry(16 + i * column, 60, column, 20);
    FAmountValues[static_cast<size_t>(i)]->setGeometry(16 + i * column, 80, column, 30);
  }
  // The 52 is two margins of 16 and two gaps of 10; at 531 a key is 159 wide. The full balance
  // button shares the width of the first key column.
  const int keyWidth = w < 152 ? 100 : (w - 52) / 3;
  FFullBalanceButton->setGeometry(16, 132, keyWidth, 44);
  const int keysTop = 132 + 44 + 16;
  for (size_t i = 0; i < FKeys.size(); ++i) {
    // Three keys to a row, so index 7 (the "8") is in row 2, column 1. Rows are 54 apart: a key of
    // 44 and a gap of 10.
    const int row = static_cast<int>(i) / 3;
    const int col = static_cast<int>(i) % 3;
    FKeys[i]->setGeometry(16 + col * (keyWidth + 10), keysTop + row * 54, keyWidth, 44);
  }
}

void TfraDutchPaySection::LayoutEqualPanel() {
  const int w = FEqualPanel->width();
  // The captions and values take the full width inside the margins. The steppers have fixed
  // places, so their buttons stay put while the numbers change.
  const int full = std::max(0, w - 32);
  FEqualBalanceCaption->setGeometry(16, 44, full, 20);
  FEqualBalanceValue->setGeometry(16, 64, full, 28);
  FEqualPaidLine->setGeometry(16, 92, full, 16);
  FEqualGuestsCaption->setGeometry(16, 108, full, 20);
  FGuestsMinus->setGeometry(16, 128, 36, 36);
  FEqualGuestsValue->setGeometry(56, 128, 48, 36);
  FGuestsPlus->setGeometry(108, 128, 36, 36);
  FEqualSharesCaption->setGeometry(16, 172, full, 20);
  FSharesMinus->setGeometry(16, 192, 36, 36);
  FEqualSharesValue->setGeometry(56, 192, 80, 36);
  FSharesPlus->setGeometry(140, 192, 36, 36);
  FEqualPerShareCaption->setGeometry(16, 236, full, 20);
  FEqualPerShareValue->setGeometry(16, 256, full, 24);
  FEqualPayCaption->setGeometry(16, 288, full, 20);
  FEqualPayValue->setGeometry(16, 308, full, 40);
  FEqualAfterCaption->setGeometry(16, 360, full, 20);
  FEqualAfterValue->setGeometry(16, 380, full, 24);
}

void TfraDutchPaySection::LayoutItemsPanel() {
  const int w = FItemsPanel->width();
  const int h = FItemsPanel->height();
  FItemScroll->setGeometry(0, 0, w, std::max(0, h - kItemSummaryHeight));
  FItemSummary->setGeometry(0, std::max(0, h - kItemSummaryHeight), w, kItemSummaryHeight);
  // With the row of what earlier payments paid, the rows close up to make room for it.
  const bool earlier = FItemSummaryCaptions[4]->isVisibleTo(FItemSummary);
  const int tops[] = {8, 30, 52, 78, 0};
  // Indexed like the captions, not from top to bottom: the earlier payments, index 4, sit at 44,
  // between the discount at 24 and the table balance at 64.
  const int closeTops[] = {4, 24, 64, 88, 44};
  for (size_t i = 0; i < FItemSummaryCaptions.size(); ++i) {
    const int top = earlier ? closeTops[i] : tops[i];
    const int rowHeight = i == 3 ? 34 : earlier ? 20 : 22;
    FItemSummaryCaptions[i]->setGeometry(16, top, std::max(0, w - 232), rowHeight);
    FItemSummaryValues[i]->setGeometry(std::max(0, w - 216), top, 200, rowHeight);
  }
  // The viewport may be narrower than the panel because of the scroll bar, or not laid out yet, so
  // the panel's own width less 24 is the minimum.
  int listWidth = FItemScroll->viewport()->width();
  if (listWidth < width() - 24) listWidth = width() - 24;
  listWidth = listWidth >= 296 ? listWidth - 16 : 280;
  // The 296 is the name's left edge at 40, the 248 taken by the stepper and amount, and a gap of
  // 8. A list 515 wide leaves the name 219, ending at 259, with the minus button at 267.
  const int nameWidth = listWidth < 356 ? 60 : listWidth - 296;
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TItemRow& r = FRows[i];
    const int top = 4 + static_cast<int>(i) * kItemRowStep;
    r.Check->setGeometry(16, top + 12, 20, 20);
    r.Name->setGeometry(40, top + 8, nameWidth, 32);
    r.Minus->setGeometry(listWidth - 248, top + 6, 36, 36);
    r.Quantity->setGeometry(listWidth - 212, top + 12, 32, 24);
    r.Plus->setGeometry(listWidth - 180, top + 6, 36, 36);
    r.Amount->setGeometry(listWidth - 120, top + 10, 120, 28);
  }
  // The white list reaches the viewport's right edge and, when short, its bottom.
  FItemList->resize(std::max(listWidth, FItemScroll->viewport()->width()),
                    std::max(8 + static_cast<int>(FRows.size()) * kItemRowStep, FItemScroll->viewport()->height()));
}

// Reads FTab, so FTab has to be set first. The bar is placed from the button's current geometry,
// and Relayout places it again when the buttons move.
void TfraDutchPaySection::StyleTabs() {
  for (int i = 0; i < 3; ++i) {
    TAppTileButton* b = FTabButtons[static_cast<size_t>(i)];
    const bool on = i == FTab;
    b->SetTextColor(on ? kBlue : 0x777777);
    QFont f = b->font();
    f.setBold(on);
    b->setFont(f);
  }
  const TAppTileButton* active = FTabButtons[FTab];
  FTabIndicator->setGeometry(active->x(), kTabBarHeight - 3, active->width(), 3);
}

// ---- the sales screen's calls ----

void TfraDutchPaySection::TakeInfo(const TDutchPaySessionInfo& info) {
  // Has to compare before FInfo is replaced. A typed amount was meant for the old balance and is
  // dropped when that changes; with the same balance it stays.
  if (info.TableBalance != FInfo.TableBalance) {
    FDigits.clear();
    FFullBalance = false;
  }
  FInfo = info;
}

void TfraDutchPaySection::SetCart(const TCartLineList* lines, const TOrderDiscountState& orderDiscount,
                                  int64_t cartTotal) {
  // Only the pointer is kept. The list belongs to the caller and has to stay alive until another
  // SetCart replaces it, since every item refresh and quote reads it again.
  FLines = lines;
  FOrderDiscount = orderDiscount;
  FCartTotal = cartTotal;
  // New rows start unticked, so a call to SetCart drops the choice of items made so far.
  RebuildItemRows();
  // On another tab the summary can wait: SetMode refreshes the items when their tab is opened.
  if (FTab == dptItems) RefreshItems();
}

void TfraDutchPaySection::BeginSplitPayment(const TDutchPaySessionInfo& info) {
  FInfo = info;
  FDigits.clear();
  FFullBalance = false;
  // Zero makes EnteredAmount work out the currency's scale again, so each split payment begins
  // with the store's current setting.
  FAmountScale = 0;
  FShares = 1;
  // The rows were built before the table order id was known.
  RebuildItemRows();
  ApplyLanguageStrings();
  // Each split payment opens on the amount tab, whichever tab the last one ended on.
  SetMode(dptAmount);
  show();
  raise();
}

// For figures that change while the panel is open: the active tab, the ticked items and the share
// counters stay as they are.
void TfraDutchPaySection::UpdateSplitState(const TDutchPaySessionInfo& info) {
  TakeInfo(info);
  SetTitle();
  RefreshVisibleTab();
}

void TfraDutchPaySection::ContinueEqualShares(const TDutchPaySessionInfo& info) {
  TakeInfo(info);
  // The next payer starts with one share, however many the last one paid.
  FShares = 1;
  SyncEqualCounters();
  SetTitle();
  SetMode(dptEqualShares);
}

void TfraDutchPaySection::ContinueItems(const TDutchPaySessionInfo& info) {
  // Does not rebuild the rows. Their unpaid quantities date from the last SetCart, so after a
  // payment the cart has to be set again for them to change.
  TakeInfo(info);
  SetTitle();
  SetMode(dptItems);
}

void TfraDutchPaySection::EndSplitPayment() {
  // Clears only the typed amount. The session figures and the cart pointer stay until the next
  // calls replace them.
  FDigits.clear();
  FFullBalance = false;
  hide();
}

// ---- tabs ----

void TfraDutchPaySection::SetMode(TDutchPayTab tab) {
  // Refused before anything is changed, so the tab that was open stays open and usable.
  if (tab == dptItems && (!FLines || FLines->empty())) {
    CompatShowMessage(UiText("결제할 품목이 없습니다.", "There are no items to pay."));
    return;
  }
  // Set before the refresh below, because a refresh leaves the proceed button alone unless FTab
  // names its own tab.
  FTab = tab;
  FAmountPanel->setVisible(tab == dptAmount);
  FEqualPanel->setVisible(tab == dptEqualShares);
  FItemsPanel->setVisible(tab == dptItems);
  StyleTabs();
  // The equal shares tab may have left the hint bold and blue and the button with its "next
  // payment" caption. Both go back to normal here, and RefreshEqual sets them again if needed.
  SetColorOf(FHintLabel, kGrey, false);
  FProceedButton->SetCaption(ToQ(UiText("결제 진행", "Proceed to payment")));
  if (tab == dptAmount) {
    FHintLabel->setText(ToQ(UiText("금액만 결제합니다. 품목과 연결되지 않습니다.",
                                   "Pays an amount only. It is not linked to items.")));
    RefreshAmount();
  } else if (tab == dptEqualShares) {
    // The counters have to be synced first, since RefreshEqual shows FGuests and FShares as they
    // stand.
    SyncEqualCounters();
    RefreshEqual();
  } else {
    FHintLabel->setText(ToQ(UiText("선택한 품목 단위로 결제합니다.", "Pays for the selected items.")));
    LayoutItemsPanel();
    RefreshItems();
  }
}

void TfraDutchPaySection::RefreshVisibleTab() {
  if (FTab == dptAmount)
    RefreshAmount();
  else if (FTab == dptEqualShares)
    RefreshEqual();
  else
    RefreshItems();
}

// ---- amount ----

int64_t TfraDutchPaySection::EnteredAmount() {
  // The balance is already in minor units, so it is returned without the scale and without the cap
  // on typed amounts.
  if (FFullBalance) return FInfo.TableBalance;
  if (FDigits.empty()) return 0;
  // The keypad has no decimal point: digits count in the smallest unit the store displays. The
  // scale turns that into minor units, so with a scale of 100 the digits "25" mean 2500. It is
  // kept until BeginSplitPayment resets it.
  if (FAmountScale <= 0)
    FAmountScale = MinorUnitScale(std::max(0, TStoreContextService::GetCurrencyMinorUnit() -
                                                  TStoreContextService::GetCurrencyDisplayDecimals()));
  int64_t value = 0;
  const auto [end, error] = std::from_chars(FDigits.data(), FDigits.data() + FDigits.size(), value);
  // Digits that cannot be read in full, or that exceed 64 bits, count as 0.
  if (error != std::errc() || end != FDigits.data() + FDigits.size()) value = 0;
  // Divides the limit instead of multiplying the value, so the test itself cannot overflow. With a
  // scale of 100, anything above 21474836 gives the cap.
  if (value > kMaxEntered / std::max<int64_t>(FAmountScale, 1)) return kMaxEntered;
  return std::min(kMaxEntered, value * FAmountScale);
}

void TfraDutchPaySection::KeyClick(const std::string& key) {
  // Any key after "full balance" starts a new entry: "5" gives 5 rather than adding to the
  // balance, and "back" leaves it empty.
  if (FFullBalance) {
    FFullBalance = false;
    FDigits.clear();
  }
  if (key == "C") {
    FDigits.clear();
  } else if (key == "back") {
    if (!FDigits.empty()) FDigits.pop_back();
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    // Digits beyond the limit are ignored without a message. Leading zeros are kept and do no
    // harm, as "007" reads as 7.
    if (FDigits.size() < static_cast<size_t>(kMaxDigits)) FDigits += key;
  }
  RefreshAmount();
}

void TfraDutchPaySection::FullBalanceClick() {
  FFullBalance = true;
  // The digits are dropped so that they do not reappear once the full balance is switched off.
  FDigits.clear();
  RefreshAmount();
}

void TfraDutchPaySection::RefreshAmount() {
  const int64_t balance = FInfo.TableBalance;
  // The cap is for display: with a balance of 10000 an entry of 12000 shows 10000 and leaves 0.
  // BuildPayment validates the uncapped entry.
  const int64_t shown = std::min(EnteredAmount(), balance);
  const int64_t after = std::max<int64_t>(balance - shown, 0);
  FAmountValues[0]->setText(ToQ(Money(balance)));
  FAmountValues[1]->setText(ToQ(Money(shown)));
  FAmountValues[2]->setText(ToQ(Money(after)));
  // At least one minor unit must be paid, so the button is off for an empty entry and for a table
  // with nothing left to pay.
  if (FTab == dptAmount) FProceedButton->setEnabled(shown >= 1 && shown <= balance);
}

// ---- equal shares ----

int32_t TfraDutchPaySection::RemainingShares() const {
  return TDutchPayService::RemainingShares(FGuests, FInfo.PaidShareCount);
}

int64_t TfraDutchPaySection::EqualShareAmount(int32_t shares) const {
  return TDutchPayService::ShareAmount(FGuests, shares, FInfo.TableBalance, FInfo.PaidShareCount);
}

void TfraDutchPaySection::SyncEqualCounters() {
  // Before the first share is paid the guest count is a proposal of at least 2, so one guest
  // becomes 2. After that it is the count the split began with, because the shares already paid
  // were cut from it.
  FGuests = FInfo.PaidShareCount <= 0 ? std::max(FInfo.GuestCount, 2) : FInfo.EqualSplitGuestCount;
  if (FShares < 1) FShares = 1;
  // The upper limit is applied last and wins, so when no shares remain FShares may fall below 1.
  if (FShares > RemainingShares()) FShares = RemainingShares();
}

void TfraDutchPaySection::GuestsMinusClick() {
  // Once a share is paid the number of guests is fixed. Otherwise it goes no lower than 2.
  if (FInfo.PaidShareCount > 0 || FGuests < 3) return;
  --FGuests;
  // Fewer guests can leave fewer shares to pay, so a count that was at its maximum has to come
  // down too. Adding a guest needs no such step.
  if (FShares > RemainingShares()) FShares = RemainingShares();
  RefreshEqual();
}

void TfraDutchPaySection::GuestsPlusClick() {
  if (FInfo.PaidShareCount > 0 || FGuests >= kMaxGuests) return;
  ++FGuests;
  RefreshEqual();
}

void TfraDutchPaySection::SharesMinusClick() {
  if (FShares <= 1) return;
  --FShares;
  RefreshEqual();
}

void TfraDutchPaySection::SharesPlusClick() {
  // The upper limit moves with the guests and the shares paid, so it is asked for at each click.
  if (FShares >= RemainingShares()) return;
  ++FShares;
  RefreshEqual();
}

void TfraDutchPaySection::RefreshEqual() {
  const int64_t balance = FInfo.TableBalance;
  const int32_t paid = FInfo.PaidShareCount;
  const int32_t remaining = RemainingShares();
  FEqualBalanceValue->setText(ToQ(Money(balance)));
  FEqualPaidLine->setText(paid > 0 ? ToQ(UiTextFormat("이미 결제된 인분: %d/%d · 남은 %d인분",
                                                      "Shares paid: %d/%d · %d remaining", {paid, FGuests, remaining}))
                                   : QString());
  FEqualGuestsValue->setText(QString::number(FGuests));
  FEqualSharesCaption->setText(ToQ(paid > 0 ? UiText("이번 인분 (남은 인원 기준)", "Shares to pay (of remaining guests)")
                                            : UiText("이번 인분", "Shares to pay")));
  FEqualSharesValue->setText(ToQ(std::to_string(FShares) + " / " + std::to_string(remaining)));
  const int64_t perShare = EqualShareAmount(1);
  // Asked for all the shares at once instead of multiplying the amount of one, so that it is the
  // same figure BuildPayment puts in the request.
  const int64_t pay = EqualShareAmount(FShares);
  FEqualPerShareValue->setText(ToQ(Money(perShare)));
  FEqualPayValue->setText(ToQ(Money(pay)));
  FEqualAfterValue->setText(ToQ(Money(std::max<int64_t>(balance - pay, 0))));
  // These four repeat the limits checked in the click methods; the two have to be changed
  // together.
  FGuestsMinus->setEnabled(paid <= 0 && FGuests >= 3);
  FGuestsPlus->setEnabled(paid <= 0 && FGuests < kMaxGuests);
  FSharesMinus->setEnabled(FShares > 1);
  FSharesPlus->setEnabled(FShares < remaining);
  if (FTab != dptEqualShares) return;
  FProceedButton->setEnabled(TDutchPayService::ValidateEqualShares(FGuests, FShares, balance, paid).empty());
  // The "next payment" wording is for one share at a time after an earlier share: with 2 paid the
  // hint says payment 3. With more shares chosen the general text returns.
  if (paid > 0 && balance > 0 && FShares == 1) {
    FHintLabel->setText(ToQ(UiTextFormat("현재 잔여 금액 중 %d번째 결제, 1인당 %s", "Payment %d of remaining balance, %s per person",
                                         {paid + 1, Money(perShare)})));
    SetColorOf(FHintLabel, kBlue, true);
    FProceedButton->SetCaption(ToQ(UiText("다음 결제 진행", "Proceed to next payment")));
  } else {
    FHintLabel->setText(ToQ(UiText("N분의 1로 동일하게 나누어 결제합니다.", "Splits the balance into equal shares.")));
    SetColorOf(FHintLabel, kGrey, false);
    FProceedButton->SetCaption(ToQ(UiText("결제 진행", "Proceed to payment")));
  }
}

// ---- items ----

void TfraDutchPaySection::ClearItemRows() {
  // Deletes the widgets at once rather than later, so this must not be reached from a row's own
  // click, where the sender would be destroyed during its own signal.
  for (TItemRow& r : FRows)
    for (QWidget* w : std::initializer_list<QWidget*>{r.Check, r.Name, r.Minus, r.Quantity, r.Plus, r.Amount})
      delete w;
  FRows.clear();
}

void TfraDutchPaySection::RebuildItemRows() {
  ClearItemRows();
  if (!FLines) return;
  for (const auto& line : *FLines) {
    // Empty entries get no row, so a row's index may differ from its index in the cart. Rows are
    // therefore tied to their line by LineId.
    if (!line) continue;
    TItemRow r;
    r.LineId = line->LineId;
    // Computed once per rebuild. A line that is fully paid gives 0, and its box is disabled.
    r.Selectable = FService->GetUnpaidQuantity(FInfo.TableOrderId, *FLines, line->LineId);
    const int row = static_cast<int>(FRows.size());
    r.Check = new QCheckBox(FItemList);
    r.Check->setEnabled(r.Selectable > 0);
    // Uses clicked, not toggled: setChecked does not emit clicked, so the code can change the box
    // in a refresh without coming back here.
    connect(r.Check, &QCheckBox::clicked, this, [this, row](bool on) { ItemCheckClick(row, on); });
    r.Name = NewLabel(FItemList, 10, false, 0x1F2937);
    r.Name->setText(ToQ(line->MenuName));
    r.Name->setToolTip(ToQ(line->MenuName));
    r.Minus = NewButton(FItemList, "btnItemMinus", 14);
    r.Minus->SetCaption("-");
    r.Minus->OnClick = [this, row](TAppBaseButton*) { ItemMinusClick(row); };
    r.Quantity = NewLabel(FItemList, 11, true, 0x1F2937, Qt::AlignCenter);
    r.Quantity->setText("0");
    r.Plus = NewButton(FItemList, "btnItemPlus", 14);
    r.Plus->SetCaption("+");
    r.Plus->OnClick = [this, row](TAppBaseButton*) { ItemPlusClick(row); };
    r.Amount = NewLabel(FItemList, 10, true, 0x1F2937, Qt::AlignRight | Qt::AlignVCenter);
    SetLabelFitted(r.Amount, 7);
    // The whole line's amount, until a quantity is chosen and RefreshItems shows what that part
    // costs.
    r.Amount->setText(ToQ(Money(line->NetLineAmount())));
    // Qt keeps a child hidden when it is added to a parent that is already visible, so each widget
    // has to be shown.
    for (QWidget* w : std::initializer_list<QWidget*>{r.Check, r.Name, r.Minus, r.Quantity, r.Plus, r.Amount})
      w->show();
    FRows.push_back(r);
  }
  LayoutItemsPanel();
}

void TfraDutchPaySection::ItemCheckClick(int row, bool checked) {
  if (row < 0 || row >= ItemRowCount()) return;
  TItemRow& r = FRows[static_cast<size_t>(row)];
  // Ticking chooses one unit; unticking drops the quantity altogether. RefreshItems then holds it
  // within the unpaid quantity.
  r.Selected = checked ? std::max(r.Selected, 1) : 0;
  r.Check->setChecked(checked);
  RefreshItems();
}

void TfraDutchPaySection::ItemMinusClick(int row) {
  if (row < 0 || row >= ItemRowCount()) return;
  TItemRow& r = FRows[static_cast<size_t>(row)];
  // Stops at one unit. Only unticking the box takes the line out of the payment.
  if (r.Selected > 1) --r.Selected;
  RefreshItems();
}

void TfraDutchPaySection::ItemPlusClick(int row) {
  if (row < 0 || row >= ItemRowCount()) return;
  TItemRow& r = FRows[static_cast<size_t>(row)];
  if (r.Selected < r.Selectable) {
    ++r.Selected;
    // RefreshItems sets the quantity of an unticked row to 0, so without the tick the unit just
    // added would be lost.
    r.Check->setChecked(true);
  }
  RefreshItems();
}

std::vector<TDutchPayLineSelection> TfraDutchPaySection::Selections() const {
  std::vector<TDutchPayLineSelection> out;
  // Lines without a chosen quantity are left out; the rest keep the order of the rows.
  for (const TItemRow& r : FRows)
    if (r.Selected > 0) out.push_back({r.LineId, r.Selected});
  return out;
}

TDutchPayQuote TfraDutchPaySection::ItemQuote() const {
  // Stands in for the cart when none is set, since the service takes the list by reference. It is
  // static so that no list is built at each refresh.
  static const TCartLineList kNone;
  return FService->BuildItemQuote(FInfo.TableOrderId, FLines ? *FLines : kNone, FOrderDiscount, Selections(),
                                  FCartTotal, FInfo.TableBalance);
}

void TfraDutchPaySection::RefreshItems() {
  for (TItemRow& r : FRows) {
    const TCartLine* line = FLines ? TDutchPayService::FindLine(*FLines, r.LineId) : nullptr;
    // A row whose line is no longer in the cart is left as it is.
    if (!line) continue;
    const bool ticked = r.Check->isChecked();
    // The lower bound is the smaller of 1 and Selectable because std::clamp needs it not to exceed
    // the upper. With 3 unpaid units 0 becomes 1 and 5 becomes 3; with none unpaid the result is
    // 0, and the row is unticked below.
    r.Selected = ticked ? std::clamp(r.Selected, std::min<int32_t>(1, r.Selectable), r.Selectable) : 0;
    if (ticked && r.Selected < 1) {
      r.Check->setChecked(false);
      r.Selected = 0;
    }
    r.Quantity->setText(QString::number(r.Selected));
    r.Minus->setEnabled(r.Check->isChecked() && r.Selected > 1);
    // An unticked row's plus ticks it with one.
    r.Plus->setEnabled(r.Selected < r.Selectable);
    if (r.Selected <= 0) {
      r.Amount->setText(ToQ(Money(line->NetLineAmount())));
      continue;
    }
    // What these units pay of the line; a quantity its discount cannot be divided at has none.
    const std::unique_ptr<TCartLine> part = FService->CloneUnpaidPart(FInfo.TableOrderId, *line, r.Selected);
    r.Amount->setText(part ? ToQ(Money(part->NetLineAmount())) : QStringLiteral("\u2013"));
  }
  // Has to follow the loop, because the quote is built from the quantities the loop has just
  // corrected.
  const TDutchPayQuote quote = ItemQuote();
  FItemSummaryValues[0]->setText(ToQ(Money(quote.Subtotal)));
  // The customer sees one discount figure: the lines' own discounts and this payment's part of the
  // order discount. It is shown with a minus, or as a plain zero when there is none.
  const int64_t discount = quote.LineDiscount + quote.OrderDiscountShare;
  FItemSummaryValues[1]->setText(ToQ(discount < 1 ? Money(0) : "-" + Money(discount)));
  FItemSummaryValues[2]->setText(ToQ(Money(quote.BalanceAfter)));
  FItemSummaryValues[3]->setText(ToQ(Money(quote.PayAmount)));
  // What the table's earlier payments paid of these items is shown as such, not as a discount.
  const bool earlier = quote.PaidEarlier != 0;
  // A positive amount lowers this payment and gets a minus; a negative one raises it and gets a
  // plus. The sign is written here, so the amount is formatted without its own.
  FItemSummaryValues[4]->setText(
      ToQ(earlier ? (quote.PaidEarlier > 0 ? "-" : "+") + Money(std::llabs(quote.PaidEarlier)) : std::string()));
  // isVisibleTo ignores whether the panel itself is on screen, so the test also works while
  // another tab is open. The rows are laid out again only when the extra row appears or goes.
  if (earlier != FItemSummaryCaptions[4]->isVisibleTo(FItemSummary)) {
    FItemSummaryCaptions[4]->setVisible(earlier);
    FItemSummaryValues[4]->setVisible(earlier);
    LayoutItemsPanel();
  }
  if (FTab != dptItems) return;
  static const TCartLineList kNone;
  const std::string refusal =
      FService->ValidateItemSelections(FLines ? *FLines : kNone, FInfo.TableOrderId, Selections());
  // An accepted choice can still cost nothing, for instance when discounts or earlier payments
  // cover it, so the amount is checked as well.
  FProceedButton->setEnabled(refusal.empty() && quote.PayAmount > 0);
}

// ---- proceeding ----

bool TfraDutchPaySection::BuildPayment(TDutchPayRequest& request, TDutchPayQuote& quote, std::string& refusal) {
  // The outputs are reset first so that nothing of an earlier call remains. After a refusal only
  // the text in refusal is meant to be used; the request may be partly filled.
  request = TDutchPayRequest{};
  quote = TDutchPayQuote{};
  refusal.clear();
  request.TableId = FInfo.TableId;
  request.TableOrderId = FInfo.TableOrderId;
  const int64_t balance = FInfo.TableBalance;
  if (FTab == dptItems) {
    static const TCartLineList kNone;
    const std::vector<TDutchPayLineSelection> selections = Selections();
    // Checked before the quote is made, so the user gets the reason for the refusal rather than a
    // message about an empty amount.
    refusal = FService->ValidateItemSelections(FLines ? *FLines : kNone, FInfo.TableOrderId, selections);
    if (!refusal.empty()) return false;
    quote = ItemQuote();
    if (quote.PayAmount <= 0) {
      refusal = UiText("결제할 금액이 없습니다.", "There is no amount to pay.");
      return false;
    }
    request.Mode = dpmItems;
    request.GuestCount = FInfo.GuestCount;
    request.ShareCount = 0;
    request.Amount = quote.PayAmount;
    request.Selections = selections;
    return true;
  }
  if (FTab == dptEqualShares) {
    refusal = TDutchPayService::ValidateEqualShares(FGuests, FShares, balance, FInfo.PaidShareCount);
    if (!refusal.empty()) return false;
    request.Mode = dpmEqualShares;
    request.GuestCount = FGuests;
    request.ShareCount = FShares;
    // The amount comes from the same method as the one on screen, so the request asks for what the
    // user saw.
    request.Amount = EqualShareAmount(FShares);
    quote = TDutchPayService::BuildEqualSharesQuote(FGuests, FShares, balance, FInfo.PaidShareCount,
                                                    request.Amount == balance);
    return true;
  }
  const int64_t amount = EnteredAmount();
  refusal = TDutchPayService::ValidateAmount(amount, balance);
  if (!refusal.empty()) return false;
  request.Mode = dpmAmount;
  request.GuestCount = FInfo.GuestCount;
  request.ShareCount = 0;
  request.Amount = amount;
  // The last argument tells the service whether this payment settles the whole balance, as it does
  // for equal shares above.
  quote = TDutchPayService::BuildAmountQuote(amount, balance, amount == balance);
  return true;
}

void TfraDutchPaySection::ProceedClick() {
  // Everything is worked out again at the click, so the request does not depend on the button's
  // enabled state or on the labels.
  TDutchPayRequest request;
  TDutchPayQuote quote;
  std::string refusal;
  if (!BuildPayment(request, quote, refusal)) {
    CompatShowMessage(refusal);
    return;
  }
  // Without a handler the click does nothing. The panel stays open either way, since closing it is
  // up to the owner through EndSplitPayment.
  if (OnProceed) OnProceed(this, request, quote);
}

void TfraDutchPaySection::CancelClick() {
  if (OnCancel) OnCancel(this);
}

// Takes the key's short name, such as "7", "C" or "back", and returns null for one the keypad does
// not have.
TAppTileButton* TfraDutchPaySection::Key(const std::string& key) const {
  for (TAppTileButton* b : FKeys)
    if (b->objectName() == ToQ("btnKey_" + key)) return b;
  return nullptr;
}

}  // namespace varnel
