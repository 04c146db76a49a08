// The upload document of one order: a flat sales record for the back
// office's ledger and a full "snapshot" of the order's rows under camelCase
// names (the sales restore reads the same names back).
#include <nlohmann/json.hpp>

#include "backoffice/SalesSyncService.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/RowJson.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"

namespace varnel {

namespace {

using TJson = nlohmann::ordered_json;

// NULL texts go as "", NULL numbers as 0.
std::string Txt(const TSqlQuery& q, const char* column) { return FieldText(q, column); }
int64_t I64(const TSqlQuery& q, const char* column) { return FieldInt(q, column, 0); }
int32_t I32(const TSqlQuery& q, const char* column) { return static_cast<int32_t>(FieldInt(q, column, 0)); }

// Strips the separators of a stored time, for example "09:30:05" becomes "093005". The digits of a
// fraction or a zone offset would stay in the result, and a text without digits gives "".
std::string DigitsOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Decides two things in the document: the "isReturn" flag of the order and which status logs
// become cancellation events. A status added here changes both.
bool IsReturnStatus(const std::string& status) {
  return SameTextAscii(status, "CANCELLED") || SameTextAscii(status, "REFUNDED");
}

// Opens the query for the order's rows of one table.
void OpenForOrder(TSqlQuery& q, const std::string& sql, const std::string& orderId) {
  // One query object serves one table after another, so the previous result is closed before its
  // SQL is replaced.
  q.Close();
  q.SetSql(sql);
  // Each statement passed in must therefore contain the :order_id parameter.
  q.ParamByName("order_id").SetAsString(orderId);
  q.Open();
}

using namespace row_json;

// The snapshot's members, each under its camelCase name, in the order the
// document carries them.
constexpr TRowJsonField kOrderFields[] = {
    {"orderId", "order_id", kText},
    {"orderNo", "order_no", kText},
    {"displayOrderNo", "display_order_no", kText},
    {"businessDate", "business_date", kText},
    {"terminalDailySequence", "terminal_daily_sequence", kInt32},
    {"terminalCodeSnapshot", "terminal_code_snapshot", kText},
    {"orderType", "order_type", kText},
    {"salesChannel", "sales_channel", kText},
    {"orderStatus", "order_status", kText},
    {"paymentStatus", "payment_status", kText},
    {"paymentMethod", "payment_method", kText},
    {"customerName", "customer_name", kText},
    {"customerPhone", "customer_phone", kText},
    {"deliveryAddress", "delivery_address", kText},
    {"requestNote", "request_note", kText},
    {"internalNote", "internal_note", kText},
    {"subtotalAmount", "subtotal_amount", kInt},
    {"discountAmount", "discount_amount", kInt},
    {"orderDiscountKind", "order_discount_kind", kText},
    {"orderDiscountValue", "order_discount_value", kInt},
    {"orderDiscountReason", "order_discount_reason", kText},
    {"serviceAmount", "service_amount", kInt},
    {"netAmount", "net_amount", kInt},
    {"taxAmount", "tax_amount", kInt},
    {"deliveryFee", "delivery_fee", kInt},
    {"totalAmount", "total_amount", kInt},
    {"placedAt", "placed_at", kText},
    {"confirmedAt", "confirmed_at", kText},
    {"completedAt", "completed_at", kText},
    {"cancelledAt", "cancelled_at", kText},
    {"localRevision", "local_revision", kInt},
    {"currencyCode", "currency_code_snapshot", kText},
    {"currencyMinorUnit", "currency_minor_unit_snapshot", kInt32},
    {"currencyDisplayDecimals", "currency_display_decimals_snapshot", kInt32},
    {"parentTableOrderId", "parent_table_order_id", kText},
    {"settlementKind", "settlement_kind", kText},
    {"facturaTicketNo", "factura_ticket_no_text", kText},
};

// The columns are those of order_items, except vat_classification, which the item query joins from
// tax_definitions. An item without a matching definition has NULL there and its key is left out.
constexpr TRowJsonField kItemFields[] = {
    {"orderItemId", "order_item_id", kText},
    {"menuId", "menu_id", kText},
    {"menuServerId", "menu_server_id", kText},
    {"menuName", "menu_name_snapshot", kText},
    {"basePrice", "base_price_snapshot", kInt},
    {"quantity", "quantity", kInt32},
    {"lineDiscountAmount", "line_discount_amount", kInt},
    {"autoDiscountKind", "auto_discount_kind", kText},
    {"autoDiscountValue", "auto_discount_value", kInt},
    {"autoDiscountMinQuantity", "auto_discount_min_quantity", kInt32},
    {"autoDiscountReason", "auto_discount_reason", kText},
    {"manualDiscountKind", "manual_discount_kind", kText},
    {"manualDiscountValue", "manual_discount_value", kInt},
    {"manualDiscountReason", "manual_discount_reason", kText},
    {"lineTotalAmount", "line_total_amount", kInt},
    {"taxTreatment", "tax_treatment_snapshot", kText},
    {"netAmount", "net_amount", kInt},
    {"taxAmount", "tax_amount", kInt},
    // The three tax keys are left out when their column is NULL.
    {"taxDefinitionCode", "tax_definition_code_snapshot", kText, true},
    {"taxRateBp", "tax_rate_bp_snapshot", kInt32, true},
    {"vatClassification", "vat_classification", kText, true},
    {"displaySortOrder", "display_sort_order", kInt32},
    {"createdAt", "created_at", kText},
    {"updatedAt", "updated_at", kText},
};

// There is no item id among these members, because each option is nested in the "options" array of
// its item and the nesting tells where it belongs.
constexpr TRowJsonField kOptionFields[] = {
    {"orderItemOptionId", "order_item_option_id", kText},
    {"optionGroupId", "option_group_id", kText},
    {"optionItemId", "option_item_id", kText},
    {"optionGroupServerId", "option_group_server_id", kText},
    {"optionItemServerId", "option_item_server_id", kText},
    {"optionGroupName", "option_group_name_snapshot", kText},
    {"optionItemName", "option_item_name_snapshot", kText},
    {"priceDelta", "price_delta_snapshot", kInt},
    {"quantity", "quantity", kInt32},
    {"displaySortOrder", "display_sort_order", kInt32},
    {"createdAt", "created_at", kText},
    {"updatedAt", "updated_at", kText},
};

// After "paymentType", which is the method's label.
constexpr TRowJsonField kPaymentFields[] = {
    {"paymentAmount", "amount", kInt},
    {"orderPaymentId", "order_payment_id", kText},
    {"paymentMethod", "payment_method", kText},
    {"paidAt", "paid_at", kText},
    {"isDeliveryPayment", "is_delivery_payment", kFlag},
    {"approvalNo", "approval_no", kText},
    {"cardBin", "card_bin", kText},
    {"cardLast4", "card_last4", kText},
    {"paymentMetaJson", "payment_meta_json", kText},
    {"createdAt", "created_at", kText},
    {"updatedAt", "updated_at", kText},
};

// The query behind this table filters by order alone, so attempts of every status go up, including
// those that never became a payment.
constexpr TRowJsonField kAttemptFields[] = {
    {"paymentAttemptId", "payment_attempt_id", kText},
    {"paymentMethod", "payment_method", kText},
    {"amount", "amount", kInt},
    {"approvalStatus", "approval_status", kText},
    {"finalizationStatus", "finalization_status", kText},
    {"recoveryStatus", "recovery_status", kText},
    {"approvalNo", "approval_no", kText},
    {"vanTransactionNo", "van_transaction_no", kText},
    {"responseCode", "response_code", kText},
    {"responseMessage", "response_message", kText},
    {"approvedAt", "approved_at", kText},
    {"finalizedAt", "finalized_at", kText},
    {"recoveryCheckedAt", "recovery_checked_at", kText},
    {"paymentMetaJson", "payment_meta_json", kText},
    {"createdAt", "created_at", kText},
    {"updatedAt", "updated_at", kText},
};

// orderPaymentId and paymentAttemptId are the links from a refund back to the entries in
// "payments" and "paymentAttempts"; a NULL link goes up as "".
constexpr TRowJsonField kRefundFields[] = {
    {"refundTransactionId", "refund_transaction_id", kText},
    {"orderPaymentId", "order_payment_id", kText},
    {"paymentAttemptId", "payment_attempt_id", kText},
    {"refundStatus", "refund_status", kText},
    {"refundMethod", "refund_method", kText},
    {"refundAmount", "refund_amount", kInt},
    {"refundReason", "refund_reason", kText},
    {"approvalNo", "approval_no", kText},
    {"responseCode", "response_code", kText},
    {"responseMessage", "response_message", kText},
    {"refundedAt", "refunded_at", kText},
    {"printedAt", "printed_at", kText},
    {"createdAt", "created_at", kText},
    {"updatedAt", "updated_at", kText},
};

// The snapshot carries every status change of the order, while "cancellationEvents" repeats only
// those into a returned state.
constexpr TRowJsonField kStatusLogFields[] = {
    {"orderStatusLogId", "order_status_log_id", kText},
    {"fromStatus", "from_status", kText},
    {"toStatus", "to_status", kText},
    {"changedByTerminalId", "changed_by_terminal_id", kText},
    {"changedByUserCode", "changed_by_user_code", kText},
    {"remark", "remark", kText},
    {"changedAt", "changed_at", kText},
    {"createdAt", "created_at", kText},
    {"updatedAt", "updated_at", kText},
};

// The two amounts are read as integers; the query casts them and gives them back under the column
// names listed here.
constexpr TRowJsonField kTaxLineFields[] = {
    {"orderTaxLineId", "order_tax_line_id", kText},
    {"taxCode", "tax_code", kText},
    {"taxName", "tax_name", kText},
    {"calcMode", "calc_mode", kText},
    {"rateBp", "rate_bp", kInt32},
    {"baseAmount", "base_amount", kInt},
    {"taxAmount", "tax_amount", kInt},
    {"sortOrder", "sort_order", kInt32},
    {"createdAt", "created_at", kText},
};

// refundTransactionId ties each line to its entry in "refundTransactions", since these lines form
// one flat array for the whole order.
constexpr TRowJsonField kRefundTaxLineFields[] = {
    {"refundTaxLineId", "refund_tax_line_id", kText},
    {"refundTransactionId", "refund_transaction_id", kText},
    {"taxDefinitionCode", "tax_definition_code", kText},
    {"rateBp", "rate_bp", kInt32},
    {"refundedTaxableBaseAmount", "refunded_taxable_base_amount", kInt},
    {"refundedTaxAmount", "refunded_tax_amount", kInt},
    {"createdAt", "created_at", kText},
};

// The object is an ordered_json, so its keys come out in the order of the field table; moving an
// entry there moves it in the document.
TJson RowObject(const TSqlQuery& q, std::span<const TRowJsonField> fields) {
  TJson o;
  PutRowFields(o, q, fields);
  return o;
}

// A row builder of one table of fields.
auto ByFields(std::span<const TRowJsonField> fields) {
  // The lambda keeps a span and no copy of the fields, so the table must outlive it. The constexpr
  // tables above last as long as the program.
  return [fields](const TSqlQuery& q) { return RowObject(q, fields); };
}

TJson BuildFullItem(const TSqlQuery& q) {
  TJson i = RowObject(q, kItemFields);
  // Created even when there is nothing to put in, so an item without options carries an empty
  // array. BuildPayloadJson fills it from the second query.
  i["options"] = TJson::array();
  return i;
}

TJson BuildPayment(const TSqlQuery& q) {
  TJson p;
  // Set before the fields so that the label is the first key. Both the flat record and the
  // snapshot use the object built here.
  p["paymentType"] = TSalesSyncService::PaymentTypeLabel(Txt(q, "payment_method"));
  PutRowFields(p, q, kPaymentFields);
  return p;
}

// Fills one array from the rows of a query; each row may add its
// cancellation event after it.
template <typename TBuild, typename TAfter>
void ReadRows(TSqlQuery& q, const std::string& sql, const std::string& orderId, TJson& array, TBuild build,
              TAfter after) {
  // Goes through the rows once and appends to the array. For each row "after" runs before the
  // cursor moves, so it reads the same row that "build" has just read. Neither callback may reopen
  // or move this query, as the loop depends on its position.
  OpenForOrder(q, sql, orderId);
  while (!q.Eof()) {
    array.push_back(build(q));
    after(q);
    q.Next();
  }
  q.Close();
}

}  // namespace

// Tries the fixed labels first, then blank, then the store's own methods, and last returns the
// code itself. So "coupang_eats" gives "쿠팡이츠", a blank text gives "기타", and a code known to none
// of these steps goes up unchanged.
std::string TSalesSyncService::PaymentTypeLabel(const std::string& paymentMethod) {
  struct TLabel {
    const char* Method;
    const char* Label;
  };
  // Several codes share one label, so the code cannot be worked out from the label;
  // "paymentMethod" in the same object carries it.
  static const TLabel labels[] = {
      {"cash", "현금"},           {"card", "신용카드"},       {"points", "포인트"},       {"baemin", "배달의민족"},
      {"baemin_delivery", "배달의민족"}, {"baemin1", "배달의민족"}, {"baemin_one", "배달의민족"},
      {"coupang", "쿠팡이츠"},    {"coupang_eats", "쿠팡이츠"}, {"yogiyo", "요기요"},
  };
  for (const TLabel& l : labels)
    if (SameTextAscii(paymentMethod, l.Method)) return l.Label;
  if (IsBlank(paymentMethod)) return "기타";
  // The store's own method by the name its screens and receipts give it;
  // "paymentMethod" beside it keeps the code.
  if (IsCustomPaymentMethodCode(paymentMethod)) return PaymentMethodLabel(paymentMethod);
  return paymentMethod;
}

// Reads the order row first and then its child tables one by one, and assembles the flat record
// and the snapshot from the results. It opens no transaction of its own, so whether all reads see
// the same state is up to the caller. The document is written to "json" in the last statement;
// when the order is missing the method raises and "json" keeps its former content.
void TSalesSyncService::BuildPayloadJson(const std::string& orderId, int64_t& expectedRevision, std::string& json) {
  // Cleared at once, so a call that raises for a missing order does not leave the revision of an
  // earlier order behind.
  expectedRevision = 0;
  auto q = dmDatabase->NewQuery();
  // A second query is needed because the options are read while the first one still stands on its
  // item row.
  auto optionQuery = dmDatabase->NewQuery();

  OpenForOrder(*q,
               "SELECT o.*, COALESCE(o.factura_ticket_no, '') AS factura_ticket_no_text FROM orders o "
               "WHERE o.order_id = :order_id",
               orderId);
  if (q->Eof()) throw std::runtime_error("BuildPayloadJson: order " + orderId + " not found");
  TJson order = RowObject(*q, kOrderFields);
  // These values are copied out now because the query is closed below and used again for the
  // items.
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
  // Taken from the same row as the order's fields, so it names the revision that the order part of
  // the document describes.
  expectedRevision = localRevision;
  q->Close();

  TJson fullItems = TJson::array();
  TJson summaryItems = TJson::array();
  // Counts units and not lines: two lines with quantities 2 and 3 give 5.
  int64_t itemCount = 0;
  // The left join keeps items whose tax definition is missing; an inner join would drop them from
  // the sale. The item id as second sort key fixes the order among equal sort positions.
  OpenForOrder(*q,
               "SELECT i.*, td.vat_classification AS vat_classification FROM order_items i "
               "LEFT JOIN tax_definitions td ON td.tax_definition_id = i.tax_definition_id_snapshot "
               "WHERE i.order_id = :order_id ORDER BY i.display_sort_order, i.order_item_id",
               orderId);
  while (!q->Eof()) {
    TJson item = BuildFullItem(*q);
    // The options query is used again for every item, so it is closed before it gets its SQL and
    // the new item id.
    optionQuery->Close();
    optionQuery->SetSql(
        "SELECT * FROM order_item_options WHERE order_item_id = :order_item_id "
        "ORDER BY display_sort_order, order_item_option_id");
    optionQuery->ParamByName("order_item_id").SetAsString(Txt(*q, "order_item_id"));
    optionQuery->Open();
    while (!optionQuery->Eof()) {
      item["options"].push_back(RowObject(*optionQuery, kOptionFields));
      optionQuery->Next();
    }
    optionQuery->Close();
    // The full item is complete and moved away here. The summary line below reads from the query,
    // which still stands on the same row, and not from the moved object.
    fullItems.push_back(std::move(item));

    TJson line;
    line["itemCode"] = Txt(*q, "menu_id");
    line["itemName"] = Txt(*q, "menu_name_snapshot");
    // This is the total of the line, not the price of one unit, so a reader must not multiply it
    // by "itemCount".
    line["priceAmount"] = I64(*q, "line_total_amount");
    line["itemCount"] = I32(*q, "quantity");
    summaryItems.push_back(std::move(line));
    itemCount += I32(*q, "quantity");
    // Both the full item and the summary line are built before this step, so the two arrays have
    // the same length and order.
    q->Next();
  }
  q->Close();

  // Passed to ReadRows for the tables whose rows produce no cancellation event.
  auto none = [](const TSqlQuery&) {};
  TJson payments = TJson::array();
  ReadRows(*q, "SELECT * FROM order_payments WHERE order_id = :order_id ORDER BY paid_at, order_payment_id",
           orderId, payments, BuildPayment, none);
  TJson attempts = TJson::array();
  ReadRows(*q, "SELECT * FROM payment_attempts WHERE order_id = :order_id ORDER BY created_at, payment_attempt_id",
           orderId, attempts, ByFields(kAttemptFields), none);

  // Refunds and status changes are collected in separate lists during their own passes and joined
  // further down.
  TJson refundEvents = TJson::array();
  TJson statusEvents = TJson::array();
  TJson refunds = TJson::array();
  ReadRows(*q,
           "SELECT * FROM refund_transactions WHERE order_id = :order_id ORDER BY created_at, refund_transaction_id",
           orderId, refunds, ByFields(kRefundFields), [&](const TSqlQuery& row) {
             TJson e;
             // Every refund row gives an event, whatever its status; "refundStatus" goes along so
             // that the receiver can tell them apart.
             e["eventId"] = Txt(row, "refund_transaction_id");
             e["eventType"] = "refund";
             e["occurredAt"] = Txt(row, "refunded_at");
             e["refundStatus"] = Txt(row, "refund_status");
             refundEvents.push_back(std::move(e));
           });
  TJson statusLogs = TJson::array();
  ReadRows(*q,
           "SELECT * FROM order_status_logs WHERE order_id = :order_id ORDER BY changed_at, order_status_log_id",
           orderId, statusLogs, ByFields(kStatusLogFields), [&](const TSqlQuery& row) {
             const std::string to = Txt(row, "to_status");
             // This skips the event only. ReadRows has already put the row itself into the status
             // logs.
             if (!IsReturnStatus(to)) return;
             TJson e;
             e["eventId"] = Txt(row, "order_status_log_id");
             // The type is in lower case while "orderStatus" keeps the stored text: "CANCELLED"
             // gives the type "cancelled".
             e["eventType"] = LowerAscii(to);
             e["occurredAt"] = Txt(row, "changed_at");
             e["orderStatus"] = to;
             statusEvents.push_back(std::move(e));
           });
  TJson taxLines = TJson::array();
  // The columns are named one by one so that both amounts can be cast to integers. Each cast keeps
  // its column name, which the field table looks up; a column added to that table must be added
  // here too.
  ReadRows(*q,
           "SELECT order_tax_line_id, tax_code, tax_name, calc_mode, rate_bp, CAST(base_amount AS INTEGER) AS "
           "base_amount, CAST(tax_amount AS INTEGER) AS tax_amount, sort_order, created_at FROM order_tax_lines "
           "WHERE order_id = :order_id ORDER BY sort_order, tax_code",
           orderId, taxLines, ByFields(kTaxLineFields), none);
  TJson refundTaxLines = TJson::array();
  // Sorting by refund first keeps the lines of one refund together in the flat array.
  ReadRows(*q,
           "SELECT refund_tax_line_id, refund_transaction_id, tax_definition_code, rate_bp, "
           "CAST(refunded_taxable_base_amount AS INTEGER) AS refunded_taxable_base_amount, "
           "CAST(refunded_tax_amount AS INTEGER) AS refunded_tax_amount, created_at FROM refund_tax_lines "
           "WHERE order_id = :order_id ORDER BY refund_transaction_id, tax_definition_code, rate_bp",
           orderId, refundTaxLines, ByFields(kRefundTaxLineFields), none);

  // All refunds come before all status changes, whatever their times. A cancellation at 10:00 and
  // a refund at 10:05 appear as refund, then cancellation, so a reader that needs the sequence has
  // to sort by "occurredAt".
  TJson events = refundEvents;
  for (auto& e : statusEvents) events.push_back(std::move(e));

  // An order that is not completed has no digits in completed_at, so the time it was placed stands
  // in. If that has none either, "saleDtm" is "".
  std::string saleDtm = DigitsOnly(completedAt);
  if (saleDtm.empty()) saleDtm = DigitsOnly(placedAt);

  TJson root;
  root["schemaVersion"] = 2;
  root["localRevision"] = localRevision;
  // The store comes from the current server session and not from the order row.
  root["storeId"] = TServerSessionService::GetServerStoreId();
  // "cartCode" is the key the order's rows are stored under, while "saleId" below is the number
  // meant for display.
  root["cartCode"] = orderId;
  root["saleId"] = displayOrderNo;
  root["saleDtm"] = saleDtm;
  root["placedAt"] = DigitsOnly(placedAt);
  root["oprDate"] = businessDate;
  root["posId"] = terminalCode;
  root["saleType"] = salesChannel;
  root["totalAmount"] = totalAmount;
  root["discountAmount"] = discountAmount;
  // The sum is kept in 64 bits while adding up and narrowed to 32 only here.
  root["itemCount"] = static_cast<int32_t>(itemCount);
  root["orderStatus"] = orderStatus;
  // Reads from the order object, so this line and the next must stay above the move of "order"
  // into the snapshot, which leaves it without its members.
  root["paymentStatus"] = order["paymentStatus"];
  root["cancelledAt"] = order["cancelledAt"];
  // Looks at the order's present status alone. An order that has refund rows but another status
  // stays false here and shows them only in the events.
  root["isReturn"] = IsReturnStatus(orderStatus);
  root["isReprint"] = false;
  root["items"] = std::move(summaryItems);
  // Copied, because the same payments go into the snapshot below, where the original is moved.
  // Moving it here would leave the snapshot without payments.
  root["payments"] = payments;
  root["cancellationEvents"] = std::move(events);
  TJson snapshot;
  snapshot["order"] = std::move(order);
  // These are the full items with their options; the "items" of the root hold the short summary
  // lines under the same key name.
  snapshot["items"] = std::move(fullItems);
  snapshot["payments"] = std::move(payments);
  snapshot["paymentAttempts"] = std::move(attempts);
  snapshot["refundTransactions"] = std::move(refunds);
  snapshot["statusLogs"] = std::move(statusLogs);
  snapshot["taxLines"] = std::move(taxLines);
  snapshot["refundTaxLines"] = std::move(refundTaxLines);
  // Attached last, so the flat record stands before the snapshot in the text.
  root["snapshot"] = std::move(snapshot);
  // A stored text that is not valid UTF-8 must not cost the whole order.
  json = root.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

}  // namespace varnel
