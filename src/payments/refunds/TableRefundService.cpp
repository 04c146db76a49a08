#include "payments/refunds/TableRefundService.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/SalesSyncSignal.h"
#include "core/StrUtils.h"
#include "customers/LoyaltyService.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/MenuRemainingQtyService.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/RefundPaymentService.h"
#include "sales/RefundTaxLedgerService.h"
#include "tables/DutchPayService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

// Its own write, committed before the next step starts.
void SetStatus(TTableOrderRepository& tables, const std::string& settlementId, const std::string& status) {
  DbWrite([&] { tables.SetSettlementRefundStatus(settlementId, status); });
}

// The settlement left nothing to pay on its table order: it closed the table.
bool ClosedTheTable(const std::string& kind, const std::string& metaJson) {
  if (SameTextAscii(kind, "balance_pay")) return true;
  if (SameTextAscii(kind, "pre_payment") || IsBlank(metaJson)) return false;
  nlohmann::json meta;
  std::string error;
  if (!TryParseJsonInput(metaJson, meta, error) || !meta.is_object() || !meta.contains("remaining_after"))
    return false;
  const nlohmann::json& remaining = meta["remaining_after"];
  return remaining.is_number_integer() && remaining.get<int64_t>() == 0;
}

// What the operator reads when the refunded part's table order stays closed
// owing. The table is named as its card names it ("1" is "테이블 1").
std::string ReopenRefusedMessage(const std::string& refusal, const std::string& tableName, int64_t owed) {
  std::string text = UiText("환불은 완료되었지만 테이블 주문을 다시 열지 못했습니다.",
                            "The refund is complete, but the table order could not be reopened.");
  if (refusal == "active_order_exists")
    text += " " + (IsBlank(tableName) ? UiText("테이블에 다른 주문이 열려 있습니다.",
                                              "Another order is open on the table.")
                                     : UiTextFormat("%s에 다른 주문이 열려 있습니다.", "Another order is open on %s.",
                                                    {UiTextTableShownName(tableName, UiText("테이블", "Table"))}));
  return text + " " +
         UiTextFormat("이전 주문은 아직 %s을(를) 받아야 하며, 판매 내역에 미결제로 표시됩니다.",
                      "The earlier order still owes %s; the sales history shows it as unpaid.",
                      {FormatMoneyWithSuffix(owed)});
}

// The selections of an item settlement; a settlement of another kind may carry them too.
bool ReadSelections(const std::string& kind, const std::string& metaJson,
                    std::vector<TDutchPayLineSelection>& selections) {
  selections.clear();
  if (TDutchPayService::ParseItemSelections(metaJson, selections)) return true;
  if (SameTextAscii(kind, "item_split"))
    throw std::runtime_error("품목형 결제 환불 정보(meta_json)를 읽을 수 없습니다.");
  return false;
}

}  // namespace

bool TTableRefundService::RefundSettlement(const std::string& orderId, const std::string& reason) {
  TTableRefundNotice notice;
  return RefundSettlement(orderId, reason, notice);
}

bool TTableRefundService::RefundSettlement(const std::string& orderId, const std::string& reason,
                                           TTableRefundNotice& notice) {
  notice = TTableRefundNotice();
  TTableOrderRepository tables;
  std::string settlementId, kind, tableOrderId, refundStatus, metaJson;
  if (!tables.FindSettlementByOrderId(orderId, settlementId, kind, tableOrderId, refundStatus, metaJson)) {
    LogLine("TableRefundService: order " + orderId + " is not a valid settlement or already refunded.");
    return false;
  }

  std::string newest;
  tables.GetLatestOpenSettlementOrderId(tableOrderId, newest);
  if (!SameTextAscii(newest, orderId))
    throw ETableRefundOutOfTurn(UiText(
        "부분 결제 취소는 가장 최근 결제건부터 순차적으로 취소해야 합니다.",
        "Refund a table's partial payments newest first: refund its later payments before this one."));

  TOrderPaymentRepository paymentsStore;
  std::vector<TOrderPaymentEntry> payments;
  paymentsStore.LoadPayments(orderId, payments);
  // What the part was paid in, in the table ledger's capitals ("CARD",
  // "CASH"); a store method keeps its code, whose id names it.
  std::string refundMethod = TRefundTaxLedgerService::RefundMethodOf(payments);
  if (!IsCustomPaymentMethodCode(refundMethod)) refundMethod = UpperAscii(refundMethod);

  refundStatus = TrimText(refundStatus);
  if (refundStatus != "pending" && refundStatus != "void_done") {
    SetStatus(tables, settlementId, "pending");
    refundStatus = "pending";
  }

  // Every card payment is looked at, a repeat too: what no terminal cancels
  // is told each time; only what is still approved is voided, once.
  const bool voiding = refundStatus != "void_done";
  bool failed = false;
  std::string terminalAnswer;
  for (const TOrderPaymentEntry& p : payments) {
    const TCardRefund card = TRefundPaymentService::RefundCardPayment(orderId, p, voiding, "TableRefundService");
    if (card.Step == TCardRefundStep::RecordedManually || card.Manual) notice.ManualCardRefund = true;
    if (card.Step == TCardRefundStep::NoAttempt) notice.UnvoidedApprovals.push_back(TrimText(p.ApprovalNo));
    if (card.Step == TCardRefundStep::Unmatched || card.Step == TCardRefundStep::VoidFailed) {
      terminalAnswer = card.TerminalAnswer;
      failed = true;
      break;
    }
  }
  if (failed) {
    try {
      SetStatus(tables, settlementId, "failed");
    } catch (...) {
      // The void failure is what the operator must see.
    }
    // The terminal's answer says why (an amount its field cannot hold, a refusal).
    std::string text = "카드 결제 취소에 실패했습니다. 승인 내역을 확인하세요.";
    if (!terminalAnswer.empty()) text += "\r\n" + terminalAnswer;
    throw std::runtime_error(text);
  }
  if (refundStatus != "void_done") SetStatus(tables, settlementId, "void_done");

  const bool reopen = ClosedTheTable(kind, metaJson);
  std::vector<TDutchPayLineSelection> selections;
  const bool hasSelections = ReadSelections(kind, metaJson, selections);

  DbWrite([&] {
    std::string message;
    if (!TLoyaltyService().ReverseForRefund(orderId, message))
      throw std::runtime_error(UiText("포인트 환불 처리 실패: ", "Point refund failed: ") + message);

    TOrderRepository orders;
    TOrderDraft draft;
    const int64_t amount = orders.LoadOrderDraft(orderId, false, draft) ? draft.Totals.Total : 0;
    orders.UpdateOrderStatus(orderId, "REFUNDED", reason);
    orders.UpdateOrderPaymentStatus(orderId, "REFUNDED", "refunded", draft.PaymentMethod);

    tables.MarkSettlementRefunded(settlementId, TAppClock::NowIso());
    std::string refundId;
    TRefundTaxLedgerService::RecordRefund(orderId, refundMethod, reason, amount, "", "", "", refundId);

    // The refunded part is owed again. An active order shows that on its
    // table; a closed one is made active again, and when another order
    // holds the table it stays closed and every part refunded from then on
    // names it, so the debt is listed after a restart too.
    const int64_t owed = tables.GetOwedByClosedTableOrder(tableOrderId);
    if (reopen || owed > 0) {
      std::string refusal;
      if (tables.ReopenTableOrder(tableOrderId, refusal)) {
        notice.TableReopened = true;
      } else if (owed > 0) {
        tables.MarkSettlementReopenRefused(settlementId, TAppClock::NowIso());
        notice.ReopenRefused = true;
        notice.ReopenRefusedReason = refusal;
        notice.OwedAmount = owed;
        std::string tableName = tables.GetTableNameOfTableOrder(tableOrderId);
        if (tableName.empty()) tableName = TrimText(draft.TableName);
        notice.Message = ReopenRefusedMessage(refusal, tableName, owed);
        LogLine("TableRefundService: table order " + tableOrderId + " not reopened after refund of " + orderId +
                ": " + refusal + "; it owes " + std::to_string(owed));
      }
    }
    if (hasSelections)
      for (const TDutchPayLineSelection& s : selections) tables.SubtractPaidQuantity(s.TableOrderItemId, s.Quantity);

    TMenuRemainingQtyService().RestoreForSettlement(orderId, "refund", reason, "pos");
  });
  TSalesSyncSignal::MarkSalesDataChanged();
  return true;
}

}  // namespace varnel
