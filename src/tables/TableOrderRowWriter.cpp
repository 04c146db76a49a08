/*
 * Recomputes a table order's totals from its cart lines and stores them, either through a full
 * order row or directly on the table order. Both public paths load the lines, run the same tax and
 * rounding step and end in SetTotal, so orders with and without a row are totalled by the same
 * arithmetic. Nothing here opens a transaction, and a false result can follow writes already made,
 * so the caller must roll back.
 */
#include "tables/TableOrderRowWriter.h"

#include "core/AppId.h"
#include "core/StoreContextService.h"
#include "printing/ReceiptTableContextService.h"

namespace varnel {

void TTableOrderRowWriter::ComputeTotals(TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                                         const std::string& storeProfileId, TCartTotals& totals) {
  TCartTaxBreakdown breakdown;
  // The breakdown feeds both the line taxes and the totals, so it is computed first; rounding
  // comes last because it changes the finished totals.
  tax_.CalculateCartTax(lines, orderDiscount, breakdown, storeProfileId);
  tax_.ApplyLineTaxes(lines, breakdown);
  tax_.BreakdownToCartTotals(breakdown, totals);
  ApplyTotalRoundingUnit(totals, TStoreContextService::GetTotalRoundingUnit());
}

bool TTableOrderRowWriter::SaveOrderRow(const std::string& tableOrderId, const std::string& storeProfileId,
                                        bool isNew) {
  TOrderDraft draft;
  // A new draft keeps its default order discount, while a loaded one brings its stored discount
  // into ComputeTotals.
  if (isNew) {
    draft.OrderId = TAppId::NewId();
    draft.StoreProfileId = storeProfileId;
    draft.TerminalId = TStoreContextService::GetTerminalId();
    draft.BusinessDate = TStoreContextService::GetBusinessDate();
    orders_.AllocateDailySequence(storeProfileId, draft.TerminalId, TStoreContextService::GetTerminalCode(),
                                  draft.BusinessDate, draft.TerminalDailySequence, draft.TerminalCodeSnapshot,
                                  draft.DisplayOrderNo);
    draft.OrderType = "table";
    draft.SalesChannel = "pos_table";
    draft.OrderStatus = "PENDING";
    draft.PaymentStatus = "pending";
    draft.PlacedAt = NowLocal();
  } else if (!orders_.LoadOrderDraft(tableOrderId, true, draft)) {
    return false;
  }
  // A table order's own order row is not one of its part payments: like
  // every sale save, it names no parent table order.
  draft.ParentTableOrderId.clear();
  TReceiptTableContextService::FillTableContextFromTableOrder(draft, tableOrderId);
  TCartLineList lines = orders_.LoadCartLines(tableOrderId, true);
  ComputeTotals(lines, draft.OrderDiscount, storeProfileId, draft.Totals);
  draft.TaxLines = draft.Totals.TaxLines;
  orders_.SaveOrder(draft, lines);
  // The link is made once the row is saved, and only for a new row; an existing row was found
  // through this table order.
  if (isNew && !tableOrders_.SetTableOrderOrderId(tableOrderId, draft.OrderId)) return false;
  return SetTotal(tableOrderId, lines, draft.Totals.Total);
}

bool TTableOrderRowWriter::SetTotal(const std::string& tableOrderId, const TCartLineList& lines, int64_t total) {
  // A table order left without lines was closed by the move, with total 0.
  if (lines.empty()) return true;
  return tableOrders_.SetTableOrderTotal(tableOrderId, total);
}

bool TTableOrderRowWriter::SaveTotal(const std::string& tableOrderId, const std::string& storeProfileId) {
  // Without an order row there is no stored order discount to load, so the totals use a default
  // one.
  TOrderDiscountState orderDiscount;
  TCartLineList lines = orders_.LoadCartLines(tableOrderId, true);
  TCartTotals totals;
  ComputeTotals(lines, orderDiscount, storeProfileId, totals);
  return SetTotal(tableOrderId, lines, totals.Total);
}

}  // namespace varnel
