/*
 * Moves a table's active order by handing a check, a write and the refusal texts to RunTableMove.
 * The check supplies the table order id that the write and the result rely on, so it must run
 * before them.
 */
#include "tables/TableTransferService.h"

#include "core/AppLog.h"
#include "i18n/AppUiText.h"
#include "printing/ReceiptTableContextService.h"
#include "tables/TableMoveFrame.h"

namespace varnel {

std::string TTableTransferService::CheckMessage(uint8_t code) {
  switch (code) {
    case 1:
      return UiTextSourceTableNotFound();
    case 2:
      return UiTextDestinationTableNotFound();
    case 3:
      return UiTextCannotMoveSameTable();
    case 4:
      return UiTextSelectActiveTableFirst();
    case 5:
      return UiTextTableAlreadyInUse();
    case 6:
      return UiTextActiveTableOrderLoadFailed();
    default:
      return UiTextTableTransferSaveFailed();
  }
}

TTableTransferResult TTableTransferService::TransferTable(const std::string& fromTableId,
                                                          const std::string& toTableId) {
  TTableTransferResult result;
  std::string tableOrderId;
  TTableMoveSteps steps;
  steps.Service = "TableTransferService";
  steps.Validate = [&] { return tableOrders_.ValidateTableTransfer(fromTableId, toTableId, tableOrderId); };
  steps.Write = [&] {
    if (!tableOrders_.MoveTableOrderToTable(tableOrderId, toTableId)) return false;
    // Refreshed after the move, so that the order's table details are taken from the new table and
    // not the old one.
    TReceiptTableContextService::RefreshOrderTableSnapshot(tableOrderId);
    return true;
  };
  steps.Message = CheckMessage;
  // 7 has no case in CheckMessage and so falls to the default text.
  steps.WriteFailedCode = 7;
  // On refusal or failure the caller gets the message with Success false and no id.
  if (!RunTableMove(steps, result.Message)) return result;
  LogLine("TableTransferService: moved table order " + tableOrderId + " from " + fromTableId + " to " + toTableId);
  result.Success = true;
  result.TableOrderId = tableOrderId;
  return result;
}

}  // namespace varnel
