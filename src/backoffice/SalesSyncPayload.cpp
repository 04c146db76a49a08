// The upload document of one order: a flat sales record for the back
// office's ledger and a full "snapshot" of the order's rows under camelCase
// names (the sales restore reads the same names back).
#include <nlohmann/json.hpp>

#include "backoffice/SalesSyncService.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

using TJson = nlohmann::ordered_json;

// NULL texts go as "", NULL numbers as 0.
std::string Txt(const TSqlQuery& q, const char* column) { return FieldText(q, column); }
int64_t I64(const TSqlQuery& q, const char* column) { return FieldInt(q, column, 0); }
int32_t I32(const TSqlQuery& q, const char* column) { return static_cast<int32_t>(FieldInt(q, column, 0)); }
bool IsNullColumn(const TSqlQuery& q, const char* column) {
  return !q.HasField(column) || q.FieldByName(column).IsNull();
}

std::string DigitsOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

bool IsReturnStatus(const std::string& status) {
  return SameTextAscii(status, "CANCELLED") || SameTextAscii(status, "REFUNDED");
}

// Opens the query for the order's rows of one table.
void OpenForOrder(TSqlQuery& q, const std::string& sql, const std::string& orderId) {
  q.Close();
  q.SetSql(sql);
  q.ParamByName("order_id").SetAsString(orderId);
  q.Open();
}

TJson BuildOrderSnapshot(const TSqlQuery& q) {
  TJson o;
  o["orderId"] = Txt(q, "order_id");
  o["orderNo"] = Txt(q, "order_no");
  o["displayOrderNo"] = Txt(q, "display_order_no");
  o["businessDate"] = Txt(q, "business_date");
  o["terminalDailySequence"] = I32(q, "terminal_daily_sequence");
  o["terminalCodeSnapshot"] = Txt(q, "terminal_code_snapshot");
  o["orderType"] = Txt(q, "order_type");
  o["salesChannel"] = Txt(q, "sales_channel");
  o["orderStatus"] = Txt(q, "order_status");
  o["paymentStatus"] = Txt(q, "payment_status");
  o["paymentMethod"] = Txt(q, "payment_method");
  o["customerName"] = Txt(q, "customer_name");
  o["customerPhone"] = Txt(q, "customer_phone");
  o["deliveryAddress"] = Txt(q, "delivery_address");
  o["requestNote"] = Txt(q, "request_note");
  o["internalNote"] = Txt(q, "internal_note");
  o["subtotalAmount"] = I64(q, "subtotal_amount");
  o["discountAmount"] = I64(q, "discount_amount");
  o["orderDiscountKind"] = Txt(q, "order_discount_kind");
  o["orderDiscountValue"] = I64(q, "order_discount_value");
  o["orderDiscountReason"] = Txt(q, "order_discount_reason");
  o["serviceAmount"] = I64(q, "service_amount");
  o["netAmount"] = I64(q, "net_amount");
  o["taxAmount"] = I64(q, "tax_amount");
  o["deliveryFee"] = I64(q, "delivery_fee");
  o["totalAmount"] = I64(q, "total_amount");
  o["placedAt"] = Txt(q, "placed_at");
  o["confirmedAt"] = Txt(q, "confirmed_at");
  o["completedAt"] = Txt(q, "completed_at");
  o["cancelledAt"] = Txt(q, "cancelled_at");
  o["localRevision"] = I64(q, "local_revision");
  o["currencyCode"] = Txt(q, "currency_code_snapshot");
  o["currencyMinorUnit"] = I32(q, "currency_minor_unit_snapshot");
  o["currencyDisplayDecimals"] = I32(q, "currency_display_decimals_snapshot");
  o["parentTableOrderId"] = Txt(q, "parent_table_order_id");
  o["settlementKind"] = Txt(q, "settlement_kind");
  o["facturaTicketNo"] = Txt(q, "factura_ticket_no_text");
  return o;
}

TJson BuildFullItem(const TSqlQuery& q) {
  TJson i;
  i["orderItemId"] = Txt(q, "order_item_id");
  i["menuId"] = Txt(q, "menu_id");
  i["menuServerId"] = Txt(q, "menu_server_id");
  i["menuName"] = Txt(q, "menu_name_snapshot");
  i["basePrice"] = I64(q, "base_price_snapshot");
  i["quantity"] = I32(q, "quantity");
  i["lineDiscountAmount"] = I64(q, "line_discount_amount");
  i["autoDiscountKind"] = Txt(q, "auto_discount_kind");
  i["autoDiscountValue"] = I64(q, "auto_discount_value");
  i["autoDiscountMinQuantity"] = I32(q, "auto_discount_min_quantity");
  i["autoDiscountReason"] = Txt(q, "auto_discount_reason");
  i["manualDiscountKind"] = Txt(q, "manual_discount_kind");
  i["manualDiscountValue"] = I64(q, "manual_discount_value");
  i["manualDiscountReason"] = Txt(q, "manual_discount_reason");
  i["lineTotalAmount"] = I64(q, "line_total_amount");
  i["taxTreatment"] = Txt(q, "tax_treatment_snapshot");
  i["netAmount"] = I64(q, "net_amount");
  i["taxAmount"] = I64(q, "tax_amount");
  // The three tax keys are left out when their column is NULL.
  if (!IsNullColumn(q, "tax_definition_code_snapshot"))
    i["taxDefinitionCode"] = Txt(q, "tax_definition_code_snapshot");
  if (!IsNullColumn(q, "tax_rate_bp_snapshot")) i["taxRateBp"] = I32(q, "tax_rate_bp_snapshot");
  if (!IsNullColumn(q, "vat_classification")) i["vatClassification"] = Txt(q, "vat_classification");
  i["displaySortOrder"] = I32(q, "display_sort_order");
  i["createdAt"] = Txt(q, "created_at");
  i["updatedAt"] = Txt(q, "updated_at");
  i["options"] = TJson::array();
  return i;
}

TJson BuildOption(const TSqlQuery& q) {
  TJson o;
  o["orderItemOptionId"] = Txt(q, "order_item_option_id");
  o["optionGroupId"] = Txt(q, "option_group_id");
  o["optionItemId"] = Txt(q, "option_item_id");
  o["optionGroupServerId"] = Txt(q, "option_group_server_id");
  o["optionItemServerId"] = Txt(q, "option_item_server_id");
  o["optionGroupName"] = Txt(q, "option_group_name_snapshot");
  o["optionItemName"] = Txt(q, "option_item_name_snapshot");
  o["priceDelta"] = I64(q, "price_delta_snapshot");
  o["quantity"] = I32(q, "quantity");
  o["displaySortOrder"] = I32(q, "display_sort_order");
  o["createdAt"] = Txt(q, "created_at");
  o["updatedAt"] = Txt(q, "updated_at");
  return o;
}

TJson BuildPayment(const TSqlQuery& q) {
  TJson p;
  const std::string method = Txt(q, "payment_method");
  p["paymentType"] = TSalesSyncService::PaymentTypeLabel(method);
  p["paymentAmount"] = I64(q, "amount");
  p["orderPaymentId"] = Txt(q, "order_payment_id");
  p["paymentMethod"] = method;
  p["paidAt"] = Txt(q, "paid_at");
  p["isDeliveryPayment"] = I64(q, "is_delivery_payment") != 0;
  p["approvalNo"] = Txt(q, "approval_no");
  p["cardBin"] = Txt(q, "card_bin");
  p["cardLast4"] = Txt(q, "card_last4");
  p["paymentMetaJson"] = Txt(q, "payment_meta_json");
  p["createdAt"] = Txt(q, "created_at");
  p["updatedAt"] = Txt(q, "updated_at");
  return p;
}

TJson BuildAttempt(const TSqlQuery& q) {
  TJson a;
  a["paymentAttemptId"] = Txt(q, "payment_attempt_id");
  a["paymentMethod"] = Txt(q, "payment_method");
  a["amount"] = I64(q, "amount");
  a["approvalStatus"] = Txt(q, "approval_status");
  a["finalizationStatus"] = Txt(q, "finalization_status");
  a["recoveryStatus"] = Txt(q, "recovery_status");
  a["approvalNo"] = Txt(q, "approval_no");
  a["vanTransactionNo"] = Txt(q, "van_transaction_no");
  a["responseCode"] = Txt(q, "response_code");
  a["responseMessage"] = Txt(q, "response_message");
  a["approvedAt"] = Txt(q, "approved_at");
  a["finalizedAt"] = Txt(q, "finalized_at");
  a["recoveryCheckedAt"] = Txt(q, "recovery_checked_at");
  a["paymentMetaJson"] = Txt(q, "payment_meta_json");
  a["createdAt"] = Txt(q, "created_at");
  a["updatedAt"] = Txt(q, "updated_at");
  return a;
}

TJson BuildRefund(const TSqlQuery& q) {
  TJson r;
  r["refundTransactionId"] = Txt(q, "refund_transaction_id");
  r["orderPaymentId"] = Txt(q, "order_payment_id");
  r["paymentAttemptId"] = Txt(q, "payment_attempt_id");
  r["refundStatus"] = Txt(q, "refund_status");
  r["refundMethod"] = Txt(q, "refund_method");
  r["refundAmount"] = I64(q, "refund_amount");
  r["refundReason"] = Txt(q, "refund_reason");
  r["approvalNo"] = Txt(q, "approval_no");
  r["responseCode"] = Txt(q, "response_code");
  r["responseMessage"] = Txt(q, "response_message");
  r["refundedAt"] = Txt(q, "refunded_at");
  r["printedAt"] = Txt(q, "printed_at");
  r["createdAt"] = Txt(q, "created_at");
  r["updatedAt"] = Txt(q, "updated_at");
  return r;
}

TJson BuildStatusLog(const TSqlQuery& q) {
  TJson s;
  s["orderStatusLogId"] = Txt(q, "order_status_log_id");
  s["fromStatus"] = Txt(q, "from_status");
  s["toStatus"] = Txt(q, "to_status");
  s["changedByTerminalId"] = Txt(q, "changed_by_terminal_id");
  s["changedByUserCode"] = Txt(q, "changed_by_user_code");
  s["remark"] = Txt(q, "remark");
  s["changedAt"] = Txt(q, "changed_at");
  s["createdAt"] = Txt(q, "created_at");
  s["updatedAt"] = Txt(q, "updated_at");
  return s;
}

TJson BuildTaxLine(const TSqlQuery& q) {
  TJson t;
  t["orderTaxLineId"] = Txt(q, "order_tax_line_id");
  t["taxCode"] = Txt(q, "tax_code");
  t["taxName"] = Txt(q, "tax_name");
  t["calcMode"] = Txt(q, "calc_mode");
  t["rateBp"] = I32(q, "rate_bp");
  t["baseAmount"] = I64(q, "base_amount");
  t["taxAmount"] = I64(q, "tax_amount");
  t["sortOrder"] = I32(q, "sort_order");
  t["createdAt"] = Txt(q, "created_at");
  return t;
}

TJson BuildRefundTaxLine(const TSqlQuery& q) {
  TJson t;
  t["refundTaxLineId"] = Txt(q, "refund_tax_line_id");
  t["refundTransactionId"] = Txt(q, "refund_transaction_id");
  t["taxDefinitionCode"] = Txt(q, "tax_definition_code");
  t["rateBp"] = I32(q, "rate_bp");
  t["refundedTaxableBaseAmount"] = I64(q, "refunded_taxable_base_amount");
  t["refundedTaxAmount"] = I64(q, "refunded_tax_amount");
  t["createdAt"] = Txt(q, "created_at");
  return t;
}

// Fills one array from the rows of a query; each row may add its
// cancellation event after it.
template <typename TBuild, typename TAfter>
void ReadRows(TSqlQuery& q, const std::string& sql, const std::string& orderId, TJson& array, TBuild build,
              TAfter after) {
  OpenForOrder(q, sql, orderId);
  while (!q.Eof()) {
    array.push_back(build(q));
    after(q);
    q.Next();
  }
  q.Close();
}

}  // namespace

std::string TSalesSyncService::PaymentTypeLabel(const std::string& paymentMethod) {
  struct TLabel {
    const char* Method;
    const char* Label;
  };
  static const TLabel labels[] = {
      {"cash", "현금"},           {"card", "신용카드"},       {"points", "포인트"},       {"baemin", "배달의민족"},
      {"baemin_delivery", "배달의민족"}, {"baemin1", "배달의민족"}, {"baemin_one", "배달의민족"},
      {"coupang", "쿠팡이츠"},    {"coupang_eats", "쿠팡이츠"}, {"yogiyo", "요기요"},
  };
  for (const TLabel& l : labels)
    if (SameTextAscii(paymentMethod, l.Method)) return l.Label;
  if (IsBlank(paymentMethod)) return "기타";
  return paymentMethod;
}

void TSalesSyncService::BuildPayloadJson(const std::string& orderId, int64_t& expectedRevision, std::string& json) {
  expectedRevision = 0;
  auto q = dmDatabase->NewQuery();
  auto optionQuery = dmDatabase->NewQuery();

  OpenForOrder(*q,
               "SELECT o.*, COALESCE(o.factura_ticket_no, '') AS factura_ticket_no_text FROM orders o "
               "WHERE o.order_id = :order_id",
               orderId);
  if (q->Eof()) throw std::runtime_error("BuildPayloadJson: order " + orderId + " not found");
  TJson order = BuildOrderSnapshot(*q);
  const std::string displayOrderNo = Txt(*q, "display_order_no");
  const std::string businessDate = Txt(*q, "business_date");
  const std::string terminalCode = Txt(*q, "terminal_code_snapshot");
  const std::string salesChannel = Txt(*q, "sales_channel");
  const int64_t totalAmount = I64(*q, "total_amount");
  const int64_t discountAmount = I64(*q, "discount_amount");
  const std::string completedAt = Txt(*q, "completed_at");
  const std::string placedAt = Txt(*q, "placed_at");
  const std::string orderStatus = Txt(*q, "order_status");
  const int64_t localRevision = I64(*q, "local_revision");
  expectedRevision = localRevision;
  q->Close();

  TJson fullItems = TJson::array();
  TJson summaryItems = TJson::array();
  int64_t itemCount = 0;
  OpenForOrder(*q,
               "SELECT i.*, td.vat_classification AS vat_classification FROM order_items i "
               "LEFT JOIN tax_definitions td ON td.tax_definition_id = i.tax_definition_id_snapshot "
               "WHERE i.order_id = :order_id ORDER BY i.display_sort_order, i.order_item_id",
               orderId);
  while (!q->Eof()) {
    TJson item = BuildFullItem(*q);
    optionQuery->Close();
    optionQuery->SetSql(
        "SELECT * FROM order_item_options WHERE order_item_id = :order_item_id "
        "ORDER BY display_sort_order, order_item_option_id");
    optionQuery->ParamByName("order_item_id").SetAsString(Txt(*q, "order_item_id"));
    optionQuery->Open();
    while (!optionQuery->Eof()) {
      item["options"].push_back(BuildOption(*optionQuery));
      optionQuery->Next();
    }
    optionQuery->Close();
    fullItems.push_back(std::move(item));

    TJson line;
    line["itemCode"] = Txt(*q, "menu_id");
    line["itemName"] = Txt(*q, "menu_name_snapshot");
    line["priceAmount"] = I64(*q, "line_total_amount");
    line["itemCount"] = I32(*q, "quantity");
    summaryItems.push_back(std::move(line));
    itemCount += I32(*q, "quantity");
    q->Next();
  }
  q->Close();

  auto none = [](const TSqlQuery&) {};
  TJson payments = TJson::array();
  ReadRows(*q, "SELECT * FROM order_payments WHERE order_id = :order_id ORDER BY paid_at, order_payment_id",
           orderId, payments, BuildPayment, none);
  TJson attempts = TJson::array();
  ReadRows(*q, "SELECT * FROM payment_attempts WHERE order_id = :order_id ORDER BY created_at, payment_attempt_id",
           orderId, attempts, BuildAttempt, none);

  TJson refundEvents = TJson::array();
  TJson statusEvents = TJson::array();
  TJson refunds = TJson::array();
  ReadRows(*q,
           "SELECT * FROM refund_transactions WHERE order_id = :order_id ORDER BY created_at, refund_transaction_id",
           orderId, refunds, BuildRefund, [&](const TSqlQuery& row) {
             TJson e;
             e["eventId"] = Txt(row, "refund_transaction_id");
             e["eventType"] = "refund";
             e["occurredAt"] = Txt(row, "refunded_at");
             e["refundStatus"] = Txt(row, "refund_status");
             refundEvents.push_back(std::move(e));
           });
  TJson statusLogs = TJson::array();
  ReadRows(*q,
           "SELECT * FROM order_status_logs WHERE order_id = :order_id ORDER BY changed_at, order_status_log_id",
           orderId, statusLogs, BuildStatusLog, [&](const TSqlQuery& row) {
             const std::string to = Txt(row, "to_status");
             if (!IsReturnStatus(to)) return;
             TJson e;
             e["eventId"] = Txt(row, "order_status_log_id");
             e["eventType"] = LowerAscii(to);
             e["occurredAt"] = Txt(row, "changed_at");
             e["orderStatus"] = to;
             statusEvents.push_back(std::move(e));
           });
  TJson taxLines = TJson::array();
  ReadRows(*q,
           "SELECT order_tax_line_id, tax_code, tax_name, calc_mode, rate_bp, CAST(base_amount AS INTEGER) AS "
           "base_amount, CAST(tax_amount AS INTEGER) AS tax_amount, sort_order, created_at FROM order_tax_lines "
           "WHERE order_id = :order_id ORDER BY sort_order, tax_code",
           orderId, taxLines, BuildTaxLine, none);
  TJson refundTaxLines = TJson::array();
  ReadRows(*q,
           "SELECT refund_tax_line_id, refund_transaction_id, tax_definition_code, rate_bp, "
           "CAST(refunded_taxable_base_amount AS INTEGER) AS refunded_taxable_base_amount, "
           "CAST(refunded_tax_amount AS INTEGER) AS refunded_tax_amount, created_at FROM refund_tax_lines "
           "WHERE order_id = :order_id ORDER BY refund_transaction_id, tax_definition_code, rate_bp",
           orderId, refundTaxLines, BuildRefundTaxLine, none);

  TJson events = refundEvents;
  for (auto& e : statusEvents) events.push_back(std::move(e));

  std::string saleDtm = DigitsOnly(completedAt);
  if (saleDtm.empty()) saleDtm = DigitsOnly(placedAt);

  TJson root;
  root["schemaVersion"] = 2;
  root["localRevision"] = localRevision;
  root["storeId"] = TServerSessionService::GetServerStoreId();
  root["cartCode"] = orderId;
  root["saleId"] = displayOrderNo;
  root["saleDtm"] = saleDtm;
  root["placedAt"] = DigitsOnly(placedAt);
  root["oprDate"] = businessDate;
  root["posId"] = terminalCode;
  root["saleType"] = salesChannel;
  root["totalAmount"] = totalAmount;
  root["discountAmount"] = discountAmount;
  root["itemCount"] = static_cast<int32_t>(itemCount);
  root["orderStatus"] = orderStatus;
  root["paymentStatus"] = order["paymentStatus"];
  root["cancelledAt"] = order["cancelledAt"];
  root["isReturn"] = IsReturnStatus(orderStatus);
  root["isReprint"] = false;
  root["items"] = std::move(summaryItems);
  root["payments"] = payments;
  root["cancellationEvents"] = std::move(events);
  TJson snapshot;
  snapshot["order"] = std::move(order);
  snapshot["items"] = std::move(fullItems);
  snapshot["payments"] = std::move(payments);
  snapshot["paymentAttempts"] = std::move(attempts);
  snapshot["refundTransactions"] = std::move(refunds);
  snapshot["statusLogs"] = std::move(statusLogs);
  snapshot["taxLines"] = std::move(taxLines);
  snapshot["refundTaxLines"] = std::move(refundTaxLines);
  root["snapshot"] = std::move(snapshot);
  // A stored text that is not valid UTF-8 must not cost the whole order.
  json = root.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

}  // namespace varnel
