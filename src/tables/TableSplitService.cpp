/*
 * Runs a table split as a set of steps handed to RunTableMove: a check, a write and the texts for
 * refusals. The check fills the source id, snapshot and store profile that the write then uses
 * through captured references, so it has to run first. The result carries ids only after the whole
 * move succeeded.
 */
#include "tables/TableSplitService.h"

#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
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
    case 14:
      return UiTextSplitBreaksLineDiscount();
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
    // Neither side gets an order row when the source has none; only the two totals are recomputed
    // from the lines.
    if (IsBlank(source.OrderId))
      return rows_.SaveTotal(newId, storeProfileId) && rows_.SaveTotal(sourceId, storeProfileId);
    // Both rows are built after the lines have moved: if 2 of 3 units go, the new row is computed
    // from 2 and the source row from the remaining 1.
    if (!rows_.SaveOrderRow(newId, storeProfileId, true) || !rows_.SaveOrderRow(sourceId, storeProfileId, false))
      return false;
    // Comes after the source row is rewritten, since a split that takes every line leaves the
    // source closed.
    orders_.SettleClosedTableOrder(sourceId, "table_split");
    return true;
  };
  steps.Message = CheckMessage;
  // CheckMessage has no case for 13, so a failed write gets its default text; 14 is a check code
  // with its own.
  steps.WriteFailedCode = 13;
  if (!RunTableMove(steps, result.Message)) return result;
  LogLine("TableSplitService: split " + std::to_string(items.size()) + " line(s) of table order " + sourceId +
          " from " + fromTableId + " to " + newId + " on " + toTableId);
  result.Success = true;
  result.SourceTableOrderId = sourceId;
  result.NewTableOrderId = newId;
  return result;
}

}  // namespace varnel
