/*
 * Merges two tables' active orders by giving RunTableMove a check, a write and a message lookup.
 * The check fills ids and snapshots that the write reads, and because it runs again inside the
 * transaction, the write works from the figures of that second run. A refusal or failed write
 * comes back as a code, which CheckMessage turns into the user's text.
 */
#include "tables/TableMergeService.h"

#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "tables/TableMoveFrame.h"

namespace varnel {

std::string TTableMergeService::CheckMessage(uint8_t code) {
  switch (code) {
    case 1:
      return UiTextPrimaryTableNotFound();
    case 2:
      return UiTextSecondaryTableNotFound();
    case 3:
      return UiTextCannotMergeSameTable();
    case 4:
      return UiTextPrimaryTableNoActiveOrder();
    case 5:
      return UiTextSecondTableNoActiveOrder();
    case 6:
      return UiTextTableOrderDataLoadFailed();
    case 7:
      return UiTextMergeBlockedByOrderDiscount();
    case 8:
      return UiTextMergeBlockedBySplitPayment();
    default:
      // Code 9, the failed write, lands here, as does a code without a case above.
      return UiTextTableMergeFailed();
  }
}

TTableMergeResult TTableMergeService::MergeTables(const std::string& primaryTableId,
                                                  const std::string& secondaryTableId) {
  TTableMergeResult result;
  std::string primaryId, secondaryId;
  TActiveTableOrderSnapshot primary, secondary;
  TTableMoveSteps steps;
  steps.Service = "TableMergeService";
  steps.Validate = [&] {
    return tableOrders_.ValidateTableMerge(primaryTableId, secondaryTableId, primaryId, secondaryId, primary,
                                           secondary);
  };
  steps.Write = [&] {
    // Added up from the two snapshots: 2 and 3 guests give 5, totals of 4500 and 1200 give 5700.
    const int32_t guests = primary.GuestCount + secondary.GuestCount;
    const int64_t total = primary.TotalAmount + secondary.TotalAmount;
    if (!tableOrders_.MergeTableOrders(primaryId, secondaryId, guests, total)) return false;
    // The first table's order row takes the merged lines, as the next save
    // would write them, so that a bill printed now shows their amounts.
    std::string storeProfileId;
    tableOrders_.GetStoreProfileIdOfTableOrder(primaryId, storeProfileId);
    // Has to follow MergeTableOrders, which puts the merged lines under primaryId. A false from
    // either save makes RunTableMove roll the merge back too.
    if (IsBlank(primary.OrderId) ? !rows_.SaveTotal(primaryId, storeProfileId)
                                 : !rows_.SaveOrderRow(primaryId, storeProfileId, false))
      return false;
    orders_.SettleClosedTableOrder(secondaryId, "table_merged");
    return true;
  };
  steps.Message = CheckMessage;
  steps.WriteFailedCode = 9;
  if (!RunTableMove(steps, result.Message)) return result;
  LogLine("TableMergeService: merged table order " + secondaryId + " of " + secondaryTableId + " into " + primaryId +
          " of " + primaryTableId);
  result.Success = true;
  result.TableOrderId = primaryId;
  return result;
}

}  // namespace varnel
