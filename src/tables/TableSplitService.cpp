#include "tables/TableSplitService.h"

#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "printing/ReceiptTableContextService.h"
#include "tables/TableMoveFrame.h"

namespace varnel {

std::string TTableSplitService::CheckMessage(uint8_t code) {
  switch (code) {
    case 1:
      return UiTextSplitSourceInvalid();
    case 2:
      return UiTextSplitDestinationInvalid();
    case 3:
      return UiTextCannotSplitSameTable();
    case 4:
      return UiTextSelectTableWithActiveOrder();
    case 5:
      return UiTextSplitOnlyToEmptyTable();
    case 6:
      return UiTextTableOrderLoadFailed();
    case 7:
      return UiTextSplitBlockedByOrderDiscount();
    case 8:
      return UiTextSplitBlockedBySplitPayment();
    case 9:
      return UiTextSplitBlockedByPrepayment();
    case 10:
      return UiTextSplitBlockedByPartialPayments();
    case 11:
      return UiTextSelectItemToMove();
    case 12:
      return UiTextInvalidItemQuantity();
    default:
      return UiTextTableSplitFailed();
  }
}

TTableSplitResult TTableSplitService::SplitTable(const std::string& fromTableId, const std::string& toTableId,
                                                 const std::vector<TSplitItemInput>& items) {
  TTableSplitResult result;
  std::string sourceId, storeProfileId, newId;
  TActiveTableOrderSnapshot source;
  TTableMoveSteps steps;
  steps.Service = "TableSplitService";
  steps.Validate = [&] {
    return tableOrders_.ValidateTableSplit(fromTableId, toTableId, items, sourceId, source, storeProfileId);
  };
  steps.Write = [&] {
    if (!tableOrders_.SplitTableOrder(sourceId, fromTableId, toTableId, storeProfileId, items, newId)) return false;
    if (IsBlank(source.OrderId))
      return SaveSplitTotal(newId, storeProfileId) && SaveSplitTotal(sourceId, storeProfileId);
    if (!SaveSplitOrder(newId, storeProfileId, true) || !SaveSplitOrder(sourceId, storeProfileId, false)) return false;
    orders_.SettleClosedTableOrder(sourceId, "table_split");
    return true;
  };
  steps.Message = CheckMessage;
  steps.WriteFailedCode = 13;
  if (!RunTableMove(steps, result.Message)) return result;
  LogLine("TableSplitService: split " + std::to_string(items.size()) + " line(s) of table order " + sourceId +
          " from " + fromTableId + " to " + newId + " on " + toTableId);
  result.Success = true;
  result.SourceTableOrderId = sourceId;
  result.NewTableOrderId = newId;
  return result;
}

void TTableSplitService::ComputeTotals(TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                                       const std::string& storeProfileId, TCartTotals& totals) {
  TCartTaxBreakdown breakdown;
  tax_.CalculateCartTax(lines, orderDiscount, breakdown, storeProfileId);
  tax_.ApplyLineTaxes(lines, breakdown);
  tax_.BreakdownToCartTotals(breakdown, totals);
  ApplyTotalRoundingUnit(totals, TStoreContextService::GetTotalRoundingUnit());
}

bool TTableSplitService::SaveSplitOrder(const std::string& tableOrderId, const std::string& storeProfileId,
                                        bool isNew) {
  TOrderDraft draft;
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
  if (isNew && !tableOrders_.SetTableOrderOrderId(tableOrderId, draft.OrderId)) return false;
  return SetTotal(tableOrderId, lines, draft.Totals.Total);
}

bool TTableSplitService::SetTotal(const std::string& tableOrderId, const TCartLineList& lines, int64_t total) {
  // A source left without lines was closed by the split, with total 0.
  if (lines.empty()) return true;
  return tableOrders_.SetTableOrderTotal(tableOrderId, total);
}

bool TTableSplitService::SaveSplitTotal(const std::string& tableOrderId, const std::string& storeProfileId) {
  TOrderDiscountState orderDiscount;
  TCartLineList lines = orders_.LoadCartLines(tableOrderId, true);
  TCartTotals totals;
  ComputeTotals(lines, orderDiscount, storeProfileId, totals);
  return SetTotal(tableOrderId, lines, totals.Total);
}

}  // namespace varnel
