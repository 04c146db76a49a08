// STAND-IN for the interim bill document; see the header.
#include "printing/interim/InterimBillDocumentStandIn.h"

#include <algorithm>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTemplates.h"

namespace varnel {

namespace {
constexpr int kCentre = 1;
constexpr int kLeft = 0;
}  // namespace

// Writes the bill from top to bottom into one builder, which yields both the printer bytes and the
// preview text at the end. Each enlarged or bold part sets the style back before ordinary text
// follows, so a new part has to do the same.
TPrintBytes TInterimBillDocumentStandIn::BuildInterimBill(const TOrderDraft& order, const TCartLineList& lines,
                                                          std::string& previewText,
                                                          const std::vector<TTablePriorPaymentEntry>& priorPayments,
                                                          const std::string& requestedBy) {
  using T = TReceiptTemplates;
  // Lives until the function returns and must stand before the first label, since the UiText calls
  // below run under it.
  TThreadAppLangScope language(TOrderPrintSettingsService::GetReceiptLanguage());
  TReceiptContentSettings settings;
  TOrderPrintSettingsService::GetReceiptContentSettings(settings);
  auto builder = T::CreateReceiptBuilder();
  TAppEscPosBuilder& b = *builder;
  b.Initialize();
  // The custom header text belongs to the store header and is left out with it when the setting is
  // off.
  if (TOrderPrintSettingsService::GetInterimBillStoreHeaderEnabled()) {
    T::WriteStoreHeader(b);
    if (!TrimText(settings.ReceiptHeaderText).empty()) b.WriteLine(settings.ReceiptHeaderText);
    b.WriteSeparator(0);
  }
  b.SetAlign(kCentre);
  b.SetTextSize(true, true);
  b.SetBold(true);
  b.WriteLine(UiText("중간 계산서", "Interim bill"));
  b.SetTextSize(false, false);
  b.SetBold(false);
  b.FeedLines(1);

  const std::string requester = TrimText(requestedBy);
  const std::string tableName = TrimText(order.TableName);
  // Only a bill with both a requester and a table name gets the large centred table heading. In
  // the other cases the shared table block is used, and both branches end left-aligned for the
  // rows below.
  if (!requester.empty() && !tableName.empty()) {
    b.SetTextSize(true, true);
    b.SetBold(true);
    b.WriteLine(UiText("테이블", "Table") + " " + tableName);
    b.SetTextSize(false, false);
    b.SetBold(false);
    b.FeedLines(1);
    b.SetAlign(kLeft);
  } else {
    b.SetAlign(kLeft);
    T::WriteTableInfo(b, order);
  }
  if (!requester.empty()) b.WriteLine(UiText("요청: ", "Requested by: ") + requester);
  b.WriteLeftRight(UiText("일시", "Date/Time"), FormatDateTime("yyyy-mm-dd hh:nn:ss", order.PlacedAt));
  b.WriteLeftRight(UiText("주문번호", "Order No."), T::DisplayOrderNo(order));
  if (!TrimText(order.RequestNote).empty()) b.WriteLine(UiText("요청사항: ", "Request: ") + TrimText(order.RequestNote));

  b.FeedLines(1);
  b.WriteSeparator(0);
  b.SetBold(true);
  b.WriteItemRow(UiText("메뉴명", "Menu Name"), UiText("수량", "Qty"), UiText("금액", "Amount"), false);
  b.SetBold(false);
  b.WriteSeparator(0);
  int64_t itemDiscountTotal = 0;
  for (const auto& line : lines) {
    // Null entries in the list are skipped.
    if (!line) continue;
    // The item amount is unit price times quantity before any discount: 2 at 12000 print 24000,
    // and a discount of 3000 follows in its own row.
    b.WriteItemRow(T::LineLabel(*line), std::to_string(line->Quantity),
                   T::FormatOrderAmount(order, line->UnitPrice * line->Quantity), settings.AlwaysTwoLineItems);
    for (const TCartLineOption& option : line->Options)
      b.WriteLeftRight("  + " + option.OptionItemName, T::FormatOrderAmount(order, option.Quantity * option.PriceDelta));
    const int64_t discount = line->DiscountAmount();
    if (discount > 0) {
      // Collected here so that the totals below can tell item discounts from an order discount.
      itemDiscountTotal += discount;
      b.WriteLeftRight(UiText("  - 할인", "  - Discount"), "-" + T::FormatOrderAmount(order, discount));
    }
  }
  b.WriteSeparator(0);
  const TCartTotals& totals = order.Totals;
  b.WriteLeftRight(UiText("소계", "Subtotal"), T::FormatOrderAmount(order, totals.Subtotal));
  if (totals.Discount > 0) {
    // The order discount is what the item discounts do not explain: 5000 in total with 3000 on
    // items leaves 2000, and both rows print. If nothing is left, a single item discount row shows
    // the total; if no line had a discount, the plain label is used. The floor of 0 prevents a
    // negative order discount.
    const int64_t orderDiscount = std::max<int64_t>(totals.Discount - itemDiscountTotal, 0);
    if (itemDiscountTotal > 0 && orderDiscount > 0) {
      b.WriteLeftRight(UiText("품목 할인", "Item discount"), "-" + T::FormatOrderAmount(order, itemDiscountTotal));
      b.WriteLeftRight(UiText("주문 할인", "Order discount"), "-" + T::FormatOrderAmount(order, orderDiscount));
    } else if (itemDiscountTotal > 0) {
      b.WriteLeftRight(UiText("품목 할인 합계", "Item discount total"), "-" + T::FormatOrderAmount(order, totals.Discount));
    } else {
      b.WriteLeftRight(UiText("할인", "Discount"), "-" + T::FormatOrderAmount(order, totals.Discount));
    }
  }
  if (totals.ServiceAmount > 0)
    b.WriteLeftRight(UiText("서비스 차지", "Service charge"), T::FormatOrderAmount(order, totals.ServiceAmount));
  T::WriteTaxLines(b, order, false);
  // The adjustment is held as a positive amount and printed as a deduction.
  if (totals.RoundingAdjustment > 0)
    b.WriteLeftRight(UiText("절사", "Rounding"), "-" + T::FormatOrderAmount(order, totals.RoundingAdjustment));

  // Starts as the full total and drops to the balance once earlier payments are known; the tip and
  // payment blocks further down use it.
  int64_t due = totals.Total;
  // Only the figure still to be paid is emphasised: the current total when nothing was paid
  // before, otherwise the table balance, with the total printed plain above the payments.
  if (priorPayments.empty()) {
    b.SetTextSize(false, true);
    b.SetBold(true);
    b.WriteLeftRight(UiText("현재 합계", "Current Total"), T::FormatOrderAmount(order, totals.Total));
  } else {
    b.WriteLeftRight(UiText("현재 합계", "Current Total"), T::FormatOrderAmount(order, totals.Total));
    int64_t paid = 0;
    for (const TTablePriorPaymentEntry& p : priorPayments) {
      b.WriteLeftRight(T::PriorPaymentLabel(p), "-" + T::FormatOrderAmount(order, p.Amount));
      paid += p.Amount;
    }
    // A total of 50000 with payments of 20000 and 10000 leaves 20000. Payments above the total
    // give 0, not a negative balance.
    due = std::max<int64_t>(totals.Total - paid, 0);
    b.SetTextSize(false, true);
    b.SetBold(true);
    b.WriteLeftRight(UiText("테이블 잔액", "Table balance"), T::FormatOrderAmount(order, due));
  }
  b.SetTextSize(false, false);
  b.SetBold(false);
  // Both blocks receive the amount due, so on a partly paid table they work from the balance and
  // not from the full total.
  T::WriteSuggestedTip(b, order, false, due);
  T::WritePixBlock(b, order, due);

  b.FeedLines(2);
  b.SetAlign(kCentre);
  b.WriteLine(UiText("결제 완료 전 중간 계산서입니다", "This is an intermediate bill before payment is completed."));
  // A blank footer drops its spacing line as well.
  if (!TrimText(settings.ReceiptFooterText).empty()) {
    b.FeedLines(1);
    b.SetAlign(kLeft);
    b.WriteLine(settings.ReceiptFooterText);
  }
  b.FeedLines(2);
  b.FeedAndCut();
  // Taken after the cut so that the bytes include it.
  TPrintBytes bytes = b.GetBytes();
  previewText = b.GetPreviewText();
  return bytes;
}

}  // namespace varnel
