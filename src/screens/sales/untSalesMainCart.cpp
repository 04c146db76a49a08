// The order side of the sales screen: cart rows, the summary's totals and
// captions, the mode captions of the buttons, the classic look and the
// wiring of the buttons.
#include <QFontMetrics>

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "data/TaxTypes.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/CartItemRenderer.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "screens/sales/untSalesMain.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// Icon indexes: the dark list on light buttons, the white list on coloured ones.
constexpr int kIconMore = 16;
constexpr int kIconChevronLeft = 14;
constexpr int kIconChevronRight = 15;
constexpr int kIconPerson = 3;
constexpr int kIconPercent = 4;
constexpr int kIconGift = 5;
// These two index WhiteIcons, the ones above index DarkIcons or a recoloured copy of it. The same
// number picks from different lists: 4 is kIconPercent in the dark list and kIconWhitePending in
// the white one, so an index has to travel with its list.
constexpr int kIconWhiteDelete = 1;
constexpr int kIconWhitePending = 4;

// Takes the pointer by reference, so a newly created panel lands in the caller's own field and a
// later call finds it there. A repeat call creates nothing and just sets the colour again.
TAppPanel* EnsureLine(TAppPanel*& line, QWidget* parent, const char* name) {
  if (!line) {
    line = new TAppPanel(parent);
    line->setObjectName(name);
  }
  line->SetColor(0xE5E7EB);
  return line;
}

}  // namespace

// ---- the cart rows ----

void TfrmSalesMain::RefreshOrderItems() {
  // The renderer gets the address of the cart's own line list, then the selected id, and the lock
  // and keypad steps run after the rows are set. In the log line, setItems and hint are separate
  // spans while all runs from the start.
  const uint64_t start = GetTickCount64();
  const TTranslateSample sample = BeginTranslateSample();
  FCartRenderer->SetItems(&FSalesFlow->Cart->Lines);
  FCartRenderer->SetSelectedLineId(FSelectedLineId);
  const uint64_t setItemsMs = GetTickCount64() - start;
  ApplyLockToCartControls();
  LayoutKeypadLinePanel();
  const uint64_t hintStart = GetTickCount64();
  // This can lay out the order summary as well, when the hint appears, disappears or changes its
  // text, so the hint time may include a layout.
  RefreshCashierHint();
  const uint64_t hintMs = GetTickCount64() - hintStart;
  if (IsVerboseUiLogEnabled())
    LogLine("[SalesPerf] RefreshOrderItems setItems=" + std::to_string(setItemsMs) +
            " hint=" + std::to_string(hintMs) + " all=" + std::to_string(GetTickCount64() - start));
  EndTranslateSample("SalesMain.RefreshOrderItems", sample);
}

void TfrmSalesMain::RelayoutCartRows() { FCartRenderer->Relayout(); }

// Asks the row renderer for the column positions instead of keeping its own, so the headings stay
// above the columns of the rows. pnlOrderHeaderLine is used without a null check; ApplyBaseStyle
// creates it and has to run first.
void TfrmSalesMain::LayoutCartHeader() {
  const int viewport = sbOrderItems->width();
  if (viewport < 1) return;
  const int rowWidth = TCartItemListRenderer::ContentWidth(viewport);
  const int priceLeft = TCartItemListRenderer::PriceColumnLeft(rowWidth);
  const int quantityLeft = TCartItemListRenderer::QuantityColumnLeft(rowWidth);
  // The name column gets what is left of the quantity column after the gap and the left padding,
  // and at least 1 pixel on a very narrow screen.
  const int nameWidth =
      std::max(1, quantityLeft - TCartItemListRenderer::ColumnGap() - TCartItemListRenderer::PaddingX());
  const int headerHeight = pnlOrderHeader->height();
  pnlOrderHeaderLine->setGeometry(0, headerHeight - 1, pnlOrderHeader->width(), 1);
  pnlOrderHeaderLine->show();
  pnlOrderHeaderLine->raise();
  int labelHeight = 20;
  for (QLabel* l : {lblHeaderProduct, lblHeaderQuantity, lblHeaderPrice})
    labelHeight = std::max(labelHeight, QFontMetrics(l->font()).height());
  // Keeps the label above the one-pixel line at the bottom of the header. With a height of 40 and
  // small fonts the label is 20 high and starts at 10; with a height of 16 it shrinks to 15 and
  // starts at 0.
  labelHeight = std::max(1, std::min(labelHeight, headerHeight - 1));
  const int top = std::max(0, (headerHeight - labelHeight) / 2);
  lblHeaderProduct->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblHeaderProduct->setGeometry(TCartItemListRenderer::PaddingX(), top, nameWidth, labelHeight);
  lblHeaderQuantity->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  lblHeaderQuantity->setGeometry(quantityLeft, top, TCartItemListRenderer::QuantityColumnWidth(), labelHeight);
  lblHeaderPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblHeaderPrice->setGeometry(priceLeft, top, TCartItemListRenderer::PriceColumnWidth(), labelHeight);
}

// ---- totals ----

int64_t TfrmSalesMain::TablePaidAmount() {
  // Without a table there is no settled amount to ask for. A negative answer from the service
  // counts as 0, so callers can test for paid > 0.
  if (!FTableEntryActive) return 0;
  return std::max<int64_t>(0, FSalesFlow->GetTableSettledAmount(FTable.TableId));
}

// Paid in full by a prepayment that is not closed yet.
bool TfrmSalesMain::TableHasOpenPrepayment() { return FTableEntryActive && FSalesFlow->IsPrepaidInFull(FTable.TableId); }

// An open split on the table changes the wording to "Paid earlier"; without a table the split is
// not looked up and the caption is "Prepaid".
std::string TfrmSalesMain::PrepaidCaption() {
  if (FTableEntryActive && FSalesFlow->HasOpenSplit(FTable.TableId)) return UiText("기결제", "Paid earlier");
  return UiText("선결제", "Prepaid");
}

// Reads the totals once and uses that one set for the labels and the customer display, so both
// show the same cart state.
void TfrmSalesMain::RefreshTotals() {
  const uint64_t start = GetTickCount64();
  const TTranslateSample sample = BeginTranslateSample();
  TCartTotals totals;
  FSalesFlow->GetCartTotals(totals);
  // Stored ahead of the caption and layout calls below, so that whatever those read from these
  // fields belongs to the current cart.
  FTotalsHaveTax = totals.Tax > 0;
  FItemCount = FSalesFlow->Cart->TotalQuantity();
  FDiscountAmount = totals.Discount;
  const uint64_t calcMs = GetTickCount64() - start;
  UpdateOrderTotalCaption(FWideKeypadLayout);
  lblSubtotalValue->setText(ToQ(FormatMoney(totals.Subtotal)));
  int64_t paid = 0;
  int64_t remaining = totals.Total;
  // Picks the amount still due at a table. An open prepayment gives 0, no payment gives the full
  // total, and otherwise the service's figure wins if it is positive. With a total of 30000 and
  // 10000 paid, a service figure of 18000 is used as it is, while a figure of 0 falls back to
  // 30000 - 10000 = 20000. The fallback stops at 0 when more was paid than the cart now costs.
  if (FTableEntryActive) {
    paid = TablePaidAmount();
    const bool openPrepayment = TableHasOpenPrepayment();
    const int64_t serviceRemaining = FSalesFlow->GetTableRemainingAmount(FTable.TableId);
    if (openPrepayment)
      remaining = 0;
    else if (paid < 1)
      remaining = totals.Total;
    else if (serviceRemaining < 1)
      remaining = std::max<int64_t>(totals.Total - paid, 0);
    else
      remaining = serviceRemaining;
  }
  // The computed remainder reaches the label in this branch alone; the other branch prints
  // totals.Total. The tax and supply labels are not written here and keep their previous texts.
  if (FTableEntryActive && paid > 0) {
    lblTotalLabel->setText(ToQ(UiText("남은 금액", "Remaining")));
    lblTotalValue->setText(ToQ(FormatMoney(remaining)));
    lblPrepaidValue->setText(ToQ(FormatMoney(paid)));
  } else {
    std::string taxLabel;
    FSalesFlow->GetTaxLabel(totals, taxLabel);
    lblTaxLabel->setText(ToQ(taxLabel));
    lblTaxValue->setText(ToQ(FormatMoney(totals.Tax)));
    // The first tax line decides the caption for the whole summary. The empty test has to come
    // first because front() on an empty list is undefined. The value beside the caption is
    // totals.Net in both cases.
    const bool namedTax = !totals.TaxLines.empty() &&
                          totals.TaxLines.front().CalcMode == TTaxCalcMode::tcmAdditive &&
                          !totals.TaxLines.front().TaxName.empty();
    lblSupplyCaption->setText(ToQ(namedTax ? UiText("소계", "Subtotal") : UiText("공급가액", "Supply Amount")));
    lblSupplyValue->setText(ToQ(FormatMoney(totals.Net)));
    lblTotalLabel->setText(ToQ(UiText("결제할 금액", "Amount Due")));
    lblTotalValue->setText(ToQ(FormatMoney(totals.Total)));
  }
  const uint64_t captionMs = GetTickCount64() - start;
  // The summary is not laid out until FConstructed is set, but the table header and the customer
  // display are refreshed regardless.
  if (FConstructed) LayoutOrderSummary();
  const uint64_t layoutMs = GetTickCount64() - start;
  RefreshTableHeader();
  PushCustomerDisplay(totals);
  // These times are cumulative, each counted from the start: calc=3 caption=5 layout=9 means 2 ms
  // for the captions and 4 ms for the layout.
  if (IsVerboseUiLogEnabled())
    LogLine("[SalesPerf] RefreshTotals calc=" + std::to_string(calcMs) + " caption=" + std::to_string(captionMs) +
            " layout=" + std::to_string(layoutMs) + " all=" + std::to_string(GetTickCount64() - start));
  EndTranslateSample("SalesMain.RefreshTotals", sample);
}

// Sets captions and visibility first and relayouts at the end, so the layout works with the final
// set of visible buttons. btnMore must already exist, which ApplyBaseStyle takes care of.
void TfrmSalesMain::UpdateModeCaptions() {
  const bool sub = IsSubPos();
  // "Cancel order" needs a main POS and a table that already has an active order; in other cases
  // the button speaks of discarding the input.
  if (!sub && FTableEntryActive && FTable.HasActiveOrder)
    btnCancel->SetCaption(ToQ(UiText("주문 취소", "Cancel order")));
  else
    btnCancel->SetCaption(ToQ(UiText("입력 취소", "Discard input")));
  // Reviewing an order hides the paying, completing, holding and more buttons. Both conditions
  // must hold, so view mode reached from another entry kind takes the normal branch.
  if (FOrderViewMode && FEntryContext.Kind == kSalesEntryOrderReview) {
    btnPayment->hide();
    btnOrderComplete->hide();
    btnHold->hide();
    btnMore->hide();
    UpdateActionButtons();
  } else {
    btnPayment->setVisible(!sub);
    btnPayment->SetCaption(ToQ(UiText("결제", "Pay")));
    // A sub POS loses the pay button everywhere but keeps this one while a table is open.
    btnMore->setVisible(!sub || FTableEntryActive);
    btnOrderComplete->setVisible(FTableEntryActive);
    btnOrderComplete->setEnabled(FTableEntryActive);
    btnOrderComplete->SetCaption(ToQ(UiText("주문 완료", "Complete Order")));
    if (!sub && FTableEntryActive) {
      TCartTotals totals;
      FSalesFlow->GetCartTotals(totals);
      const int64_t remaining = FSalesFlow->GetTableRemainingAmount(FTable.TableId);
      // Both bounds are strict, so the caption changes for a part payment alone. With a total of
      // 30000, a remainder of 12000 reads "Pay Balance", while 0 or 30000 leaves "Pay".
      if (remaining > 0 && remaining < totals.Total) btnPayment->SetCaption(ToQ(UiText("잔액 결제", "Pay Balance")));
    }
    btnHold->hide();
    UpdateActionButtons();
  }
  RelayoutScreen();
}

// ---- the classic look and the wiring ----

void TfrmSalesMain::StyleActionButton(TAppTileButton* button, const std::string& caption, TColor base, TColor hover,
                                      TColor pressed, TColor text, TColor border, std::function<void()> onClick) {
  // Shared look of the action buttons. Radius 8 and the bold 11 font are set here each time, so a
  // button that needs other values must get them after this call.
  button->SetCaption(ToQ(caption));
  button->SetBaseColor(base);
  button->SetHoverColor(hover);
  button->SetPressedColor(pressed);
  button->SetTextColor(text);
  button->SetBorderColor(border);
  button->SetCornerRadius(8);
  button->setFont(MakeUiFont(11, true));
  // The callback is copied into the button's handler, and an empty one makes the click do nothing
  // instead of throwing.
  button->OnClick = [onClick](TAppBaseButton*) {
    if (onClick) onClick();
  };
}

// Can be run again: the pager, the lines and btnMore are created when missing and otherwise
// reused, while colours, fonts and handlers are set anew.
void TfrmSalesMain::ApplyBaseStyle() {
  SetColor(0xE8EEF5);
  pnlRoot->SetColor(0xE8EEF5);
  for (TAppRoundPanel* p : {pnlOrderList, pnlProductGrid}) {
    p->SetColor(0xFFFFFF);
    p->SetBorderColor(0xE5E7EB);
    p->SetBorderWidth(1);
    p->SetCornerRadius(18);
    p->SetShadow(false);
  }
  // The cast gives the braced list a single element type. Without it the loop would not compile,
  // because pnlOrderSummary is declared with a different pointer type.
  for (TAppPanel* p : {pnlOrderListHost, pnlProductGridHost, pnlOrderHeader, static_cast<TAppPanel*>(pnlOrderSummary),
                       pnlPaymentButtons, pnlCategoryFilter, pnlBottomActions, sbOrderItems, sbProductGrid})
    p->SetColor(0xFFFFFF);
  // The page buttons and the page label move into the new pager once, and stay out of sight with
  // it while it is hidden.
  if (!pnlProductPager) {
    pnlProductPager = new TAppPanel(pnlProductGridHost);
    pnlProductPager->setObjectName("pnlProductPager");
    pnlProductPager->SetColor(0xFFFFFF);
    pnlProductPager->resize(pnlProductGridHost->width(), 40);
    for (QWidget* w : std::initializer_list<QWidget*>{btnPrevPage, lblPageInfo, btnNextPage})
      w->setParent(pnlProductPager);
    pnlProductPager->hide();
  }
  EnsureLine(pnlOrderHeaderLine, pnlOrderHeader, "pnlOrderHeaderLine");
  EnsureLine(pnlOrderSummaryLine, pnlOrderSummary, "pnlOrderSummaryLine");
  EnsureLine(pnlPaymentButtonsLine, pnlPaymentButtons, "pnlPaymentButtonsLine");
  for (QLabel* l : {lblHeaderProduct, lblHeaderQuantity, lblHeaderPrice}) {
    l->setFont(MakeUiFont(12, false));
    SetLabelColor(l, 0x677280);
  }
  for (QLabel* l : {lblSubtotalLabel, lblDiscountLabel, lblTaxLabel}) SetLabelColor(l, 0x475769);
  for (QLabel* l : {lblSubtotalValue, lblDiscountValue, lblTaxValue}) SetLabelColor(l, 0x1F2937);
  SetLabelColor(lblTotalLabel, 0x3B82F6);
  SetLabelColor(lblTotalValue, 0x3B82F6);
  lblPageInfo->setFont(MakeUiFont(10, true));
  lblPageInfo->setAlignment(Qt::AlignCenter);
  SetLabelColor(lblPageInfo, 0x475769);

  TdmUiAssets& assets = UiAssets();
  // The captions given here are starting values; UpdateModeCaptions later replaces those of the
  // pay, complete and cancel buttons with texts from UiText.
  StyleActionButton(btnPayment, "결제", 0x3B82F6, 0x2578E9, 0x1261D2, 0xFFFFFF, 0x3B82F6, [this] { PayClick(); });
  // Must come before the styling call, which dereferences the button.
  if (!btnMore) {
    btnMore = new TAppTileButton(pnlPaymentButtons);
    btnMore->setObjectName("btnMore");
    btnMore->setCursor(Qt::PointingHandCursor);
  }
  // WireEventHandlers assigns nothing to btnMore, so this is where its click action is set.
  StyleActionButton(btnMore, "", 0xFFFFFF, 0xF3F4F6, 0xD6DAE0, 0x3B82F6, 0x3B82F6, [this] { MoreButtonClick(); });
  // Recolours the dark icons to match the button's text and border, and falls back to the plain
  // dark list when no recoloured list is returned.
  TAppImageList* moreIcons = assets.GetRecoloredIconList(assets.DarkIcons, 0x3B82F6);
  btnMore->SetImages(moreIcons ? moreIcons : assets.DarkIcons);
  btnMore->SetImageIndex(kIconMore);
  btnMore->SetHint(QString::fromUtf8("더보기"));
  StyleActionButton(btnOrderComplete, "주문 완료", 0xEF4444, 0xDC2626, 0xB91C1C, 0xFFFFFF, 0xEF4444,
                    [this] { CompleteOrPayClick(); });
  StyleActionButton(btnDiscount, "할인", 0xF3F4F6, 0xE6E9ED, 0xD6DAE0, 0x1F2937, 0xF3F4F6, [this] { DiscountButtonClick(); });
  StyleActionButton(btnMember, "회원", 0xF3F4F6, 0xE6E9ED, 0xD6DAE0, 0x1F2937, 0xF3F4F6, [this] { MemberButtonClick(); });
  StyleActionButton(btnCoupon, "쿠폰", 0xF3F4F6, 0xE6E9ED, 0xD6DAE0, 0x1F2937, 0xF3F4F6, [this] { CouponButtonClick(); });
  StyleActionButton(btnCancel, "취소", 0xEF4444, 0xDC2626, 0xB91C1C, 0xFFFFFF, 0xEF4444,
                    [this] { CancelButtonClick(); });
  StyleActionButton(btnHold, "보류", 0x3B82F6, 0x2578E9, 0x1261D2, 0xFFFFFF, 0x3B82F6, [this] { HoldButtonClick(); });
  StyleActionButton(btnPrevPage, "", 0xFFFFFF, 0xF3F4F6, 0xE6E9EE, 0x1F2937, clNone,
                    [this] { PrevProductPageClick(); });
  StyleActionButton(btnNextPage, "", 0xFFFFFF, 0xF3F4F6, 0xE6E9EE, 0x1F2937, clNone,
                    [this] { NextProductPageClick(); });
  // Has to follow the styling calls above, which would otherwise put back radius 8 and the 11
  // point font.
  for (TAppTileButton* b : {btnPrevPage, btnNextPage}) {
    b->SetCornerRadius(19);
    b->setFont(MakeUiFont(10, true));
    b->SetImages(assets.DarkIcons);
  }
  btnPrevPage->SetImageIndex(kIconChevronLeft);
  btnNextPage->SetImageIndex(kIconChevronRight);
  const std::pair<TAppTileButton*, int> lightIcons[] = {
      {btnDiscount, kIconPercent}, {btnMember, kIconPerson}, {btnCoupon, kIconGift}};
  for (const auto& [b, icon] : lightIcons) {
    b->SetImages(assets.DarkIcons);
    b->SetImageIndex(icon);
    b->SetIconSpacing(6);
  }
  const std::pair<TAppTileButton*, int> colouredIcons[] = {{btnCancel, kIconWhiteDelete},
                                                           {btnHold, kIconWhitePending}};
  for (const auto& [b, icon] : colouredIcons) {
    b->SetImages(assets.WhiteIcons);
    b->SetImageIndex(icon);
    b->SetIconSpacing(6);
  }
  btnCategoryAll->SetCornerRadius(8);
  ShowOptionSelector();
  ShowDutchPayFrame();
}

// OnClick holds one handler, so these assignments replace those from StyleActionButton and a click
// still runs its action once. The actions are the same in both places; changing one means changing
// both.
void TfrmSalesMain::WireEventHandlers() {
  // The tab handler needs to know which tab was pressed, so the sender is passed on; the cast
  // relies on the sender being a TAppCategoryButton.
  btnCategoryAll->OnClick = [this](TAppBaseButton* s) { CategoryTabClick(static_cast<TAppCategoryButton*>(s)); };
  btnPrevPage->OnClick = [this](TAppBaseButton*) { PrevProductPageClick(); };
  btnNextPage->OnClick = [this](TAppBaseButton*) { NextProductPageClick(); };
  btnPayment->OnClick = [this](TAppBaseButton*) { PayClick(); };
  btnOrderComplete->OnClick = [this](TAppBaseButton*) { CompleteOrPayClick(); };
  btnDiscount->OnClick = [this](TAppBaseButton*) { DiscountButtonClick(); };
  btnMember->OnClick = [this](TAppBaseButton*) { MemberButtonClick(); };
  btnCoupon->OnClick = [this](TAppBaseButton*) { CouponButtonClick(); };
  btnCancel->OnClick = [this](TAppBaseButton*) { CancelButtonClick(); };
  btnHold->OnClick = [this](TAppBaseButton*) { HoldButtonClick(); };
  // Events of these widgets go through this screen's eventFilter first. Qt keeps a single entry
  // per filter object, so repeating the call does not double the events.
  for (QWidget* w : std::initializer_list<QWidget*>{pnlRoot, pnlProductGrid, pnlProductGridHost, pnlCategoryFilter,
                                                    sbProductGrid, pnlOrderSummary, pnlPaymentButtons,
                                                    pnlBottomActions, sbOrderItems})
    w->installEventFilter(this);
}

void TfrmSalesMain::FrameResize() {
  const TTranslateSample sample = BeginTranslateSample();
  RelayoutScreen();
  EndTranslateSample("SalesMain.HandleFrameResize", sample);
}

}  // namespace varnel
