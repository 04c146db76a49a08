/*
 * Checks the JSON that TSalesSyncService::BuildPayloadJson makes from one stored order and its
 * child rows. A test writes rows with plain SQL, passes the order id to Build and inspects the
 * parsed result; the service is called directly where the raw text or the exception matters. The
 * fixture saves a session before the test body runs, and its store id ends up in the document. One
 * test compares a full order with a golden document, and the others probe NULL columns, optional
 * tax keys, large amounts, payment labels, sale times and a missing order. Documents are held as
 * ordered_json because key order is part of the check.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backoffice/SalesSyncService.h"
#include "core/ServerSessionService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using TJson = nlohmann::ordered_json;

class SalesPayloadTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first so the database is ready before the session calls, and TearDown
    // undoes the two in reverse. The session is reached through static functions rather than a
    // member, so it has to be reset on both sides to keep one test's login out of the next.
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    // "store-9" is the value expected as storeId in kGolden. The orders themselves are stored
    // under store_profile_id 'local-default-store', so the document's store comes from this
    // session and not from the order row.
    TServerSessionService::SaveSession("tok", "store-9", "Cafe Nine", "0001");
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  // Runs the service for one order and parses its text, so a result that is not valid JSON throws
  // here and fails the test. The revision is handed back only when the caller passes a pointer.
  // The return value is a fresh document: callers that want one part of it must copy that part,
  // not keep a reference into the temporary.
  TJson Build(const std::string& orderId, int64_t* revision = nullptr) {
    // No order in these tests has revision -7, so a call that left its output argument untouched
    // would show up in the tests that compare the revision.
    int64_t rev = -7;
    std::string json;
    TSalesSyncService::BuildPayloadJson(orderId, rev, json);
    if (revision) *revision = rev;
    return TJson::parse(json);
  }
  // An order with only the columns the table demands; everything else NULL or default.
  static void InsertBareOrder(const std::string& id, const std::string& status = "PAID",
                              const std::string& placedAt = "2025-03-07T09:00:00",
                              const std::string& completedAt = "") {
    // NULLIF turns the default empty completedAt into NULL, which is how an order that was not
    // completed is stored here. placedAt has no such step, so an empty placedAt is stored as empty
    // text; the sale time test relies on that difference.
    Exec("INSERT INTO orders (order_id, store_profile_id, order_status, placed_at, completed_at) VALUES (:id, "
         "'local-default-store', :status, :placed, NULLIF(:completed, ''))",
         {{"id", id}, {"status", status}, {"placed", placedAt}, {"completed", completedAt}});
  }
};

// One refunded order with every kind of child row.
void InsertFullOrder() {
  // The item row it-1 points at 'td-vat' through tax_definition_id_snapshot, and the 'standard'
  // given here is what appears as its vatClassification. Without this row that key would be
  // missing from the document and the golden comparison would fail.
  Exec("INSERT INTO tax_definitions (tax_definition_id, tax_code, display_name, rate_bp, calc_mode, created_at, "
       "updated_at, vat_classification) VALUES ('td-vat', 'VAT', 'VAT 10%', 1000, 'included', '2025-01-01T00:00:00', "
       "'2025-01-01T00:00:00', 'standard')");
  Exec("INSERT INTO orders (order_id, server_id, order_no, store_profile_id, terminal_id, order_type, sales_channel, "
       "order_status, total_amount, placed_at, customer_name, customer_phone, delivery_address, request_note, "
       "internal_note, payment_status, payment_method, subtotal_amount, discount_amount, order_discount_kind, "
       "order_discount_value, order_discount_reason, service_amount, tax_amount, delivery_fee, confirmed_at, "
       "completed_at, cancelled_at, display_order_no, business_date, terminal_daily_sequence, "
       "terminal_code_snapshot, local_revision, sync_status, parent_table_order_id, settlement_kind, net_amount, "
       "currency_code_snapshot, currency_minor_unit_snapshot, currency_display_decimals_snapshot, "
       "factura_ticket_no) VALUES ('ord-1', NULL, 'A-0007', 'local-default-store', 'local-default-terminal', "
       "'dine_in', 'pos', 'REFUNDED', 3000000000, '2025-03-07T14:05:09', 'Kim', '010-1234-5678', NULL, 'no onion', "
       "NULL, 'paid', 'card', 3000100000, 100000, 'amount', 100000, 'promo', 0, 272727272, 0, "
       "'2025-03-07T14:05:20', '2025-03-07T14:06:30', '2025-03-07T15:00:00', '0007', '20250307', 7, '01', 3, "
       "'local_only', 'to-1', 'full', 2727372728, 'KRW', 0, 0, NULL)");
  // The second line goes in before the first, and options, payments and status logs are reversed
  // in the same way. The golden lists them as it-1, it-2 and so on, so a query that returned rows
  // in insertion order would fail. The NULL tax code, definition and rate make this the item whose
  // three optional tax keys must be absent.
  Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_server_id, menu_name_snapshot, "
       "base_price_snapshot, quantity, line_total_amount, display_sort_order, created_at, updated_at, "
       "line_discount_amount, auto_discount_kind, auto_discount_value, auto_discount_min_quantity, "
       "auto_discount_reason, manual_discount_kind, manual_discount_value, manual_discount_reason, "
       "tax_treatment_snapshot, net_amount, tax_amount, tax_definition_code_snapshot, tax_definition_id_snapshot, "
       "tax_rate_bp_snapshot) VALUES ('it-2', 'ord-1', 'm-cake', NULL, 'Cake', 100000, 1, 100000, 2, "
       "'2025-03-07T14:05:10', '2025-03-07T14:05:11', 0, 'none', 0, 0, NULL, 'none', 0, NULL, 'exempt', 100000, 0, "
       "NULL, NULL, NULL)");
  // Two cups at 1500000000 give the line total 3000000000, which the top-level item carries as
  // priceAmount; the unit price shows up only as basePrice in the snapshot. Net 2727272728 plus
  // tax 272727272 add up to the same line total.
  Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_server_id, menu_name_snapshot, "
       "base_price_snapshot, quantity, line_total_amount, display_sort_order, created_at, updated_at, "
       "line_discount_amount, auto_discount_kind, auto_discount_value, auto_discount_min_quantity, "
       "auto_discount_reason, manual_discount_kind, manual_discount_value, manual_discount_reason, "
       "tax_treatment_snapshot, net_amount, tax_amount, tax_definition_code_snapshot, tax_definition_id_snapshot, "
       "tax_rate_bp_snapshot) VALUES ('it-1', 'ord-1', 'm-americano', 'srv-m1', '아메리카노', 1500000000, 2, "
       "3000000000, 1, '2025-03-07T14:05:09', '2025-03-07T14:05:12', 100000, 'percent', 5, 2, 'two cups', "
       "'amount', 100000, 'regular', 'taxable', 2727272728, 272727272, 'VAT', 'td-vat', 1000)");
  Exec("INSERT INTO order_item_options (order_item_option_id, order_item_id, option_group_id, option_item_id, "
       "option_group_server_id, option_item_server_id, option_group_name_snapshot, option_item_name_snapshot, "
       "price_delta_snapshot, quantity, display_sort_order, created_at, updated_at) VALUES ('op-b', 'it-1', "
       "'g-size', 'i-large', 'srv-g1', 'srv-i1', 'Size', 'Large', 500, 1, 2, '2025-03-07T14:05:09', "
       "'2025-03-07T14:05:09')");
  Exec("INSERT INTO order_item_options (order_item_option_id, order_item_id, option_group_id, option_item_id, "
       "option_group_server_id, option_item_server_id, option_group_name_snapshot, option_item_name_snapshot, "
       "price_delta_snapshot, quantity, display_sort_order, created_at, updated_at) VALUES ('op-a', 'it-1', "
       "'g-shot', 'i-extra', NULL, NULL, NULL, 'Extra shot', 0, 2, 1, '2025-03-07T14:05:09', "
       "'2025-03-07T14:05:09')");
  // With the 1000 in cash below, the payments add up to the order total of 3000000000.
  // payment_meta_json holds JSON text, and the document must carry it as an escaped string, not as
  // a nested object.
  Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, "
       "is_delivery_payment, approval_no, card_bin, card_last4, payment_meta_json, created_at, updated_at) VALUES "
       "('pay-2', 'ord-1', 'card', 2999999000, '2025-03-07T14:06:20', 0, '30012345', '457972', '1234', "
       "'{\"van\":\"kicc\"}', '2025-03-07T14:06:20', '2025-03-07T14:06:21')");
  Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, "
       "is_delivery_payment, approval_no, card_bin, card_last4, payment_meta_json, created_at, updated_at) VALUES "
       "('pay-1', 'ord-1', 'CASH', 1000, '2025-03-07T14:06:10', 1, NULL, NULL, NULL, NULL, "
       "'2025-03-07T14:06:10', '2025-03-07T14:06:10')");
  Exec("INSERT INTO payment_attempts (payment_attempt_id, order_id, terminal_id, payment_method, amount, "
       "approval_status, finalization_status, recovery_status, approval_no, van_transaction_no, response_code, "
       "response_message, approved_at, finalized_at, recovery_checked_at, payment_meta_json, created_at, "
       "updated_at) VALUES ('att-1', 'ord-1', 'local-default-terminal', 'card', 2999999000, 'approved', "
       "'finalized', 'none', '30012345', 'T-889', '0000', 'OK', '2025-03-07T14:06:19', '2025-03-07T14:06:20', "
       "NULL, NULL, '2025-03-07T14:06:00', '2025-03-07T14:06:20')");
  // Refunds the card payment pay-2 in full and leaves the cash alone. The refund tax line below
  // splits the same amount: 2727271819 + 272727181 = 2999999000. This row is also the source of
  // the "refund" entry in cancellationEvents, ahead of the one from the status log.
  Exec("INSERT INTO refund_transactions (refund_transaction_id, order_id, order_payment_id, payment_attempt_id, "
       "refund_status, refund_method, refund_amount, refund_reason, approval_no, response_code, response_message, "
       "refunded_at, printed_at, created_at, updated_at) VALUES ('ref-1', 'ord-1', 'pay-2', 'att-1', 'completed', "
       "'card', 2999999000, 'wrong order', '30012399', '0000', 'OK', '2025-03-07T15:00:00', NULL, "
       "'2025-03-07T14:59:50', '2025-03-07T15:00:00')");
  Exec("INSERT INTO order_status_logs (order_status_log_id, order_id, from_status, to_status, "
       "changed_by_terminal_id, changed_by_user_code, remark, changed_at, created_at, updated_at) VALUES "
       "('log-2', 'ord-1', 'PAID', 'REFUNDED', 'local-default-terminal', 'E01', 'refund', '2025-03-07T15:00:00', "
       "'2025-03-07T15:00:00', '2025-03-07T15:00:00')");
  // The first status has no predecessor, so from_status is NULL and must come out as empty text. A
  // change to PAID belongs in statusLogs but not in cancellationEvents, where only log-2 is
  // expected.
  Exec("INSERT INTO order_status_logs (order_status_log_id, order_id, from_status, to_status, "
       "changed_by_terminal_id, changed_by_user_code, remark, changed_at, created_at, updated_at) VALUES "
       "('log-1', 'ord-1', NULL, 'PAID', 'local-default-terminal', NULL, NULL, '2025-03-07T14:06:30', "
       "'2025-03-07T14:06:30', '2025-03-07T14:06:30')");
  Exec("INSERT INTO order_tax_lines (order_tax_line_id, order_id, tax_code, tax_name, calc_mode, rate_bp, "
       "base_amount, tax_amount, sort_order, created_at) VALUES ('otl-1', 'ord-1', 'VAT', 'VAT 10%', 'included', "
       "1000, 2727272728, 272727272, 0, '2025-03-07T14:06:30')");
  Exec("INSERT INTO refund_tax_lines (refund_tax_line_id, refund_transaction_id, order_id, tax_definition_code, "
       "rate_bp, refunded_taxable_base_amount, refunded_tax_amount, created_at) VALUES ('rtl-1', 'ref-1', 'ord-1', "
       "'VAT', 1000, 2727271819, 272727181, '2025-03-07T15:00:00')");
}

// The whole expected document for InsertFullOrder, so a changed value there needs the same change
// here. Top-level placedAt and saleDtm are reduced to digits, while cancelledAt and the snapshot
// times keep their stored form. itemCount is the sum of quantities, 2 + 1 = 3, not the number of
// lines. saleType follows sales_channel 'pos', not order_type 'dine_in'. The cake has no
// taxDefinitionCode, taxRateBp or vatClassification, whereas other NULL columns appear as empty
// text.
const char* const kGolden = R"({
  "schemaVersion": 2,
  "localRevision": 3,
  "storeId": "store-9",
  "cartCode": "ord-1",
  "saleId": "0007",
  "saleDtm": "20250307140630",
  "placedAt": "20250307140509",
  "oprDate": "20250307",
  "posId": "01",
  "saleType": "pos",
  "totalAmount": 3000000000,
  "discountAmount": 100000,
  "itemCount": 3,
  "orderStatus": "REFUNDED",
  "paymentStatus": "paid",
  "cancelledAt": "2025-03-07T15:00:00",
  "isReturn": true,
  "isReprint": false,
  "items": [
    {"itemCode": "m-americano", "itemName": "아메리카노", "priceAmount": 3000000000, "itemCount": 2},
    {"itemCode": "m-cake", "itemName": "Cake", "priceAmount": 100000, "itemCount": 1}
  ],
  "payments": [
    {"paymentType": "현금", "paymentAmount": 1000, "orderPaymentId": "pay-1", "paymentMethod": "CASH",
     "paidAt": "2025-03-07T14:06:10", "isDeliveryPayment": true, "approvalNo": "", "cardBin": "", "cardLast4": "",
     "paymentMetaJson": "", "createdAt": "2025-03-07T14:06:10", "updatedAt": "2025-03-07T14:06:10"},
    {"paymentType": "신용카드", "paymentAmount": 2999999000, "orderPaymentId": "pay-2", "paymentMethod": "card",
     "paidAt": "2025-03-07T14:06:20", "isDeliveryPayment": false, "approvalNo": "30012345", "cardBin": "457972",
     "cardLast4": "1234", "paymentMetaJson": "{\"van\":\"kicc\"}", "createdAt": "2025-03-07T14:06:20",
     "updatedAt": "2025-03-07T14:06:21"}
  ],
  "cancellationEvents": [
    {"eventId": "ref-1", "eventType": "refund", "occurredAt": "2025-03-07T15:00:00", "refundStatus": "completed"},
    {"eventId": "log-2", "eventType": "refunded", "occurredAt": "2025-03-07T15:00:00", "orderStatus": "REFUNDED"}
  ],
  "snapshot": {
    "order": {
      "orderId": "ord-1", "orderNo": "A-0007", "displayOrderNo": "0007", "businessDate": "20250307",
      "terminalDailySequence": 7, "terminalCodeSnapshot": "01", "orderType": "dine_in", "salesChannel": "pos",
      "orderStatus": "REFUNDED", "paymentStatus": "paid", "paymentMethod": "card", "customerName": "Kim",
      "customerPhone": "010-1234-5678", "deliveryAddress": "", "requestNote": "no onion", "internalNote": "",
      "subtotalAmount": 3000100000, "discountAmount": 100000, "orderDiscountKind": "amount",
      "orderDiscountValue": 100000, "orderDiscountReason": "promo", "serviceAmount": 0, "netAmount": 2727372728,
      "taxAmount": 272727272, "deliveryFee": 0, "totalAmount": 3000000000, "placedAt": "2025-03-07T14:05:09",
      "confirmedAt": "2025-03-07T14:05:20", "completedAt": "2025-03-07T14:06:30",
      "cancelledAt": "2025-03-07T15:00:00", "localRevision": 3, "currencyCode": "KRW", "currencyMinorUnit": 0,
      "currencyDisplayDecimals": 0, "parentTableOrderId": "to-1", "settlementKind": "full", "facturaTicketNo": ""
    },
    "items": [
      {"orderItemId": "it-1", "menuId": "m-americano", "menuServerId": "srv-m1", "menuName": "아메리카노",
       "basePrice": 1500000000, "quantity": 2, "lineDiscountAmount": 100000, "autoDiscountKind": "percent",
       "autoDiscountValue": 5, "autoDiscountMinQuantity": 2, "autoDiscountReason": "two cups",
       "manualDiscountKind": "amount", "manualDiscountValue": 100000, "manualDiscountReason": "regular",
       "lineTotalAmount": 3000000000, "taxTreatment": "taxable", "netAmount": 2727272728, "taxAmount": 272727272,
       "taxDefinitionCode": "VAT", "taxRateBp": 1000, "vatClassification": "standard", "displaySortOrder": 1,
       "createdAt": "2025-03-07T14:05:09", "updatedAt": "2025-03-07T14:05:12",
       "options": [
         {"orderItemOptionId": "op-a", "optionGroupId": "g-shot", "optionItemId": "i-extra",
          "optionGroupServerId": "", "optionItemServerId": "", "optionGroupName": "", "optionItemName": "Extra shot",
          "priceDelta": 0, "quantity": 2, "displaySortOrder": 1, "createdAt": "2025-03-07T14:05:09",
          "updatedAt": "2025-03-07T14:05:09"},
         {"orderItemOptionId": "op-b", "optionGroupId": "g-size", "optionItemId": "i-large",
          "optionGroupServerId": "srv-g1", "optionItemServerId": "srv-i1", "optionGroupName": "Size",
          "optionItemName": "Large", "priceDelta": 500, "quantity": 1, "displaySortOrder": 2,
          "createdAt": "2025-03-07T14:05:09", "updatedAt": "2025-03-07T14:05:09"}
       ]},
      {"orderItemId": "it-2", "menuId": "m-cake", "menuServerId": "", "menuName": "Cake", "basePrice": 100000,
       "quantity": 1, "lineDiscountAmount": 0, "autoDiscountKind": "none", "autoDiscountValue": 0,
       "autoDiscountMinQuantity": 0, "autoDiscountReason": "", "manualDiscountKind": "none",
       "manualDiscountValue": 0, "manualDiscountReason": "", "lineTotalAmount": 100000, "taxTreatment": "exempt",
       "netAmount": 100000, "taxAmount": 0, "displaySortOrder": 2, "createdAt": "2025-03-07T14:05:10",
       "updatedAt": "2025-03-07T14:05:11", "options": []}
    ],
    "payments": [
      {"paymentType": "현금", "paymentAmount": 1000, "orderPaymentId": "pay-1", "paymentMethod": "CASH",
       "paidAt": "2025-03-07T14:06:10", "isDeliveryPayment": true, "approvalNo": "", "cardBin": "", "cardLast4": "",
       "paymentMetaJson": "", "createdAt": "2025-03-07T14:06:10", "updatedAt": "2025-03-07T14:06:10"},
      {"paymentType": "신용카드", "paymentAmount": 2999999000, "orderPaymentId": "pay-2", "paymentMethod": "card",
       "paidAt": "2025-03-07T14:06:20", "isDeliveryPayment": false, "approvalNo": "30012345", "cardBin": "457972",
       "cardLast4": "1234", "paymentMetaJson": "{\"van\":\"kicc\"}", "createdAt": "2025-03-07T14:06:20",
       "updatedAt": "2025-03-07T14:06:21"}
    ],
    "paymentAttempts": [
      {"paymentAttemptId": "att-1", "paymentMethod": "card", "amount": 2999999000, "approvalStatus": "approved",
       "finalizationStatus": "finalized", "recoveryStatus": "none", "approvalNo": "30012345",
       "vanTransactionNo": "T-889", "responseCode": "0000", "responseMessage": "OK",
       "approvedAt": "2025-03-07T14:06:19", "finalizedAt": "2025-03-07T14:06:20", "recoveryCheckedAt": "",
       "paymentMetaJson": "", "createdAt": "2025-03-07T14:06:00", "updatedAt": "2025-03-07T14:06:20"}
    ],
    "refundTransactions": [
      {"refundTransactionId": "ref-1", "orderPaymentId": "pay-2", "paymentAttemptId": "att-1",
       "refundStatus": "completed", "refundMethod": "card", "refundAmount": 2999999000, "refundReason": "wrong order",
       "approvalNo": "30012399", "responseCode": "0000", "responseMessage": "OK", "refundedAt": "2025-03-07T15:00:00",
       "printedAt": "", "createdAt": "2025-03-07T14:59:50", "updatedAt": "2025-03-07T15:00:00"}
    ],
    "statusLogs": [
      {"orderStatusLogId": "log-1", "fromStatus": "", "toStatus": "PAID",
       "changedByTerminalId": "local-default-terminal", "changedByUserCode": "", "remark": "",
       "changedAt": "2025-03-07T14:06:30", "createdAt": "2025-03-07T14:06:30", "updatedAt": "2025-03-07T14:06:30"},
      {"orderStatusLogId": "log-2", "fromStatus": "PAID", "toStatus": "REFUNDED",
       "changedByTerminalId": "local-default-terminal", "changedByUserCode": "E01", "remark": "refund",
       "changedAt": "2025-03-07T15:00:00", "createdAt": "2025-03-07T15:00:00", "updatedAt": "2025-03-07T15:00:00"}
    ],
    "taxLines": [
      {"orderTaxLineId": "otl-1", "taxCode": "VAT", "taxName": "VAT 10%", "calcMode": "included", "rateBp": 1000,
       "baseAmount": 2727272728, "taxAmount": 272727272, "sortOrder": 0, "createdAt": "2025-03-07T14:06:30"}
    ],
    "refundTaxLines": [
      {"refundTaxLineId": "rtl-1", "refundTransactionId": "ref-1", "taxDefinitionCode": "VAT", "rateBp": 1000,
       "refundedTaxableBaseAmount": 2727271819, "refundedTaxAmount": 272727181, "createdAt": "2025-03-07T15:00:00"}
    ]
  }
})";

// Key for key and in order: a difference names its JSON path.
void ExpectSameDocument(const TJson& got, const TJson& want, const std::string& path = "") {
  // Both sides must come from parsed text. The parser gives non-negative integers an unsigned
  // type, so a document built in code from int64_t values could differ in type though the numbers
  // match. An amount written with a fraction or exponent parses as a float and is caught here,
  // even if it has the same value.
  ASSERT_EQ(got.type(), want.type()) << path;
  if (want.is_object()) {
    std::vector<std::string> gotKeys, wantKeys;
    for (auto it = got.begin(); it != got.end(); ++it) gotKeys.push_back(it.key());
    for (auto it = want.begin(); it != want.end(); ++it) wantKeys.push_back(it.key());
    // Comparing key lists as vectors checks names, count and order together; this works because
    // ordered_json iterates in insertion order, where plain json would sort. It must stay fatal,
    // since the lookups below need the keys to exist. A fatal failure leaves just this call, so
    // sibling branches are still compared and one run can report several paths.
    ASSERT_EQ(gotKeys, wantKeys) << path;
    for (const auto& k : wantKeys) ExpectSameDocument(got[k], want[k], path + "/" + k);
  } else if (want.is_array()) {
    // Equal sizes are required before got is indexed by want's positions. Elements get their index
    // in the path, for example "/payments/1/cardBin".
    ASSERT_EQ(got.size(), want.size()) << path;
    for (size_t i = 0; i < want.size(); ++i) ExpectSameDocument(got[i], want[i], path + "/" + std::to_string(i));
  } else {
    EXPECT_EQ(got, want) << path;
  }
}

TEST_F(SalesPayloadTest, AFullRefundedOrderGivesTheDocumentKeyForKey) {
  InsertFullOrder();
  int64_t revision = 0;
  const TJson doc = Build("ord-1", &revision);
  EXPECT_EQ(revision, 3) << "the revision the document was read at";
  ExpectSameDocument(doc, TJson::parse(kGolden));
  // The top level and the snapshot carry the same payment rows, each its own copy.
  EXPECT_EQ(doc["payments"], doc["snapshot"]["payments"]);
  std::string json;
  // Build drops the text after parsing, and parsing hides white space and number notation, so the
  // text is fetched once more for the two checks below. Line breaks inside values would be escaped
  // in JSON, so a raw one could only come from indented output.
  TSalesSyncService::BuildPayloadJson("ord-1", revision, json);
  EXPECT_EQ(json.find('\n'), std::string::npos) << "compact";
  EXPECT_NE(json.find("\"totalAmount\":3000000000"), std::string::npos) << "a plain 64-bit integer, no exponent";
}

// The order, item, option and refund are inserted with few columns, and the text keys must still
// be present with "" as their value. That differs from the three tax keys of an item, which are
// left out when unset.
TEST_F(SalesPayloadTest, NullTextsGoAsEmptyTextsAndNullNumbersAsZero) {
  InsertBareOrder("ord-bare");
  Exec("INSERT INTO order_items (order_item_id, order_id, menu_name_snapshot, created_at, updated_at) VALUES "
       "('it-b', 'ord-bare', 'Tea', '2025-03-07T09:00:00', '2025-03-07T09:00:00')");
  Exec("INSERT INTO order_item_options (order_item_option_id, order_item_id, option_item_name_snapshot, created_at, "
       "updated_at) VALUES ('op-b', 'it-b', 'Hot', '2025-03-07T09:00:00', '2025-03-07T09:00:00')");
  Exec("INSERT INTO refund_transactions (refund_transaction_id, order_id, created_at, updated_at) VALUES "
       "('ref-b', 'ord-bare', '2025-03-07T09:01:00', '2025-03-07T09:01:00')");
  const TJson doc = Build("ord-bare");
  const TJson& order = doc["snapshot"]["order"];
  const char* const nullTexts[] = {"orderNo",         "displayOrderNo",     "businessDate",  "terminalCodeSnapshot",
                                   "orderType",       "salesChannel",       "paymentMethod", "customerName",
                                   "customerPhone",   "deliveryAddress",    "requestNote",   "internalNote",
                                   "orderDiscountReason", "confirmedAt",    "completedAt",   "cancelledAt",
                                   "parentTableOrderId",  "facturaTicketNo"};
  for (const char* key : nullTexts) EXPECT_EQ(order[key], "") << key;
  const TJson& item = doc["snapshot"]["items"][0];
  for (const char* key : {"menuId", "menuServerId", "autoDiscountReason", "manualDiscountReason"})
    EXPECT_EQ(item[key], "") << key;
  const TJson& option = item["options"][0];
  for (const char* key : {"optionGroupId", "optionItemId", "optionGroupServerId", "optionItemServerId",
                          "optionGroupName"})
    EXPECT_EQ(option[key], "") << key;
  const TJson& refund = doc["snapshot"]["refundTransactions"][0];
  for (const char* key : {"orderPaymentId", "paymentAttemptId", "refundReason", "approvalNo", "responseCode",
                          "responseMessage", "refundedAt", "printedAt"})
    EXPECT_EQ(refund[key], "") << key;
  // refunded_at is NULL, and the event reports that as an empty time. It does not fall back to the
  // refund's created_at of 09:01:00.
  EXPECT_EQ(doc["cancellationEvents"][0]["occurredAt"], "");
  EXPECT_EQ(doc["saleId"], "");
  EXPECT_EQ(doc["posId"], "");
  // The item was inserted without a quantity and still counts as one.
  EXPECT_EQ(doc["itemCount"], 1);
}

// A key depends on its column being non-NULL, not on its value: the rate "0" in the last case
// still yields taxRateBp. vatClassification is looked up by definition id, so the code 'RED' alone
// does not produce it although a definition with that code exists. The id 'td-gone' matches no
// definition; the item must still be listed, just without the key.
TEST_F(SalesPayloadTest, TheThreeTaxKeysOfAnItemAppearOnlyWhenTheirColumnsAreSet) {
  Exec("INSERT INTO tax_definitions (tax_definition_id, tax_code, display_name, rate_bp, calc_mode, created_at, "
       "updated_at, vat_classification) VALUES ('td-r', 'RED', 'Reduced', 500, 'included', '2025-01-01', "
       "'2025-01-01', 'reduced')");
  struct TCase {
    const char* Code;        // tax_definition_code_snapshot, nullptr for NULL
    const char* Rate;        // tax_rate_bp_snapshot
    const char* Definition;  // tax_definition_id_snapshot (joined for vatClassification)
    // Listed in the order taxDefinitionCode, taxRateBp, vatClassification, because present is
    // collected in that order and compared as a vector.
    std::vector<std::string> Keys;
  } cases[] = {
      {nullptr, nullptr, nullptr, {}},
      {"RED", nullptr, nullptr, {"taxDefinitionCode"}},
      {nullptr, "500", nullptr, {"taxRateBp"}},
      {nullptr, nullptr, "td-r", {"vatClassification"}},
      {nullptr, nullptr, "td-gone", {}},
      {"RED", "0", "td-r", {"taxDefinitionCode", "taxRateBp", "vatClassification"}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string id = "ord-t" + std::to_string(++n);
    InsertBareOrder(id);
    // The parameters are passed as strings, so "-" stands for NULL and NULLIF turns it back. The
    // rate is cast because it is bound as text: "500" becomes the integer 500, and NULL stays NULL
    // through the cast.
    Exec("INSERT INTO order_items (order_item_id, order_id, menu_name_snapshot, created_at, updated_at, "
         "tax_definition_code_snapshot, tax_rate_bp_snapshot, tax_definition_id_snapshot) VALUES (:item, :id, 'X', "
         "'t', 't', NULLIF(:code, '-'), CAST(NULLIF(:rate, '-') AS INTEGER), NULLIF(:def, '-'))",
         {{"item", id + "-i"}, {"id", id}, {"code", c.Code ? c.Code : "-"}, {"rate", c.Rate ? c.Rate : "-"},
          {"def", c.Definition ? c.Definition : "-"}});
    // Copied by value, because the document returned by Build is gone at the end of this
    // statement.
    const TJson item = Build(id)["snapshot"]["items"][0];
    std::vector<std::string> present;
    for (const char* key : {"taxDefinitionCode", "taxRateBp", "vatClassification"})
      if (item.contains(key)) present.push_back(key);
    EXPECT_EQ(present, c.Keys) << id;
    // contains() guards the lookup, since operator[] on a const document needs the key to exist
    // and cannot add it.
    if (item.contains("taxRateBp")) {
      EXPECT_TRUE(item["taxRateBp"].is_number_integer());
    }
    if (item.contains("vatClassification")) {
      EXPECT_EQ(item["vatClassification"], "reduced");
    }
    // The keys that follow keep their places.
    auto last = item.end();
    --last;
    EXPECT_EQ(last.key(), "options");
  }
}

TEST_F(SalesPayloadTest, AmountsAboveTwoToTheThirtyOneGoUnchanged) {
  InsertBareOrder("ord-big");
  // Wider than 32 bits but below 2^53, so a double would hold it exactly. Comparing values alone
  // would therefore miss a detour through floating point, which is why the loop below also checks
  // the number's type.
  const int64_t big = 98765432109876LL;
  const std::string b = std::to_string(big);
  // Each column gets its own offset from b, so two swapped columns give a wrong value instead of
  // passing. There is no WHERE clause, which works while ord-big is the only order this test
  // inserts. The revision 4294967301 is 2^32 + 5 and would shrink to 5 in 32 bits.
  Exec("UPDATE orders SET total_amount = " + b + ", discount_amount = " + b + " + 1, subtotal_amount = " + b +
       " + 2, net_amount = " + b + " + 3, tax_amount = " + b + " + 4, delivery_fee = " + b +
       " + 5, service_amount = " + b + " + 6, order_discount_value = " + b + " + 7, local_revision = 4294967301");
  // The values sit around the 32-bit limits: 2147483647 is the largest signed value, 2147483648 is
  // one past it, and 4294967296 is 2^32, which would be cut to 0. Having different base and line
  // amounts also shows that priceAmount is taken from the line total.
  Exec("INSERT INTO order_items (order_item_id, order_id, menu_name_snapshot, created_at, updated_at, "
       "base_price_snapshot, line_total_amount, net_amount, tax_amount) VALUES ('it-big', 'ord-big', 'Gold', 't', "
       "'t', 2147483648, 4294967296, 3000000000, 2147483647)");
  Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
       "updated_at) VALUES ('pay-big', 'ord-big', 'card', 9000000000000, 't', 't', 't')");
  // base_amount is written as quoted text here, and the document must still give it as an integer.
  Exec("INSERT INTO order_tax_lines (order_tax_line_id, order_id, tax_code, tax_name, calc_mode, rate_bp, "
       "base_amount, tax_amount, created_at) VALUES ('otl-big', 'ord-big', 'VAT', 'VAT', 'included', 1000, "
       "'8000000000', 800000000000, 't')");
  int64_t revision = 0;
  const TJson doc = Build("ord-big", &revision);
  EXPECT_EQ(revision, 4294967301LL);
  struct TCase {
    TJson::json_pointer Path;
    int64_t Value;
  } cases[] = {
      {TJson::json_pointer("/totalAmount"), big},
      {TJson::json_pointer("/discountAmount"), big + 1},
      {TJson::json_pointer("/localRevision"), 4294967301LL},
      {TJson::json_pointer("/snapshot/order/subtotalAmount"), big + 2},
      {TJson::json_pointer("/snapshot/order/netAmount"), big + 3},
      {TJson::json_pointer("/snapshot/order/taxAmount"), big + 4},
      {TJson::json_pointer("/snapshot/order/deliveryFee"), big + 5},
      {TJson::json_pointer("/snapshot/order/serviceAmount"), big + 6},
      {TJson::json_pointer("/snapshot/order/orderDiscountValue"), big + 7},
      {TJson::json_pointer("/items/0/priceAmount"), 4294967296LL},
      {TJson::json_pointer("/snapshot/items/0/basePrice"), 2147483648LL},
      {TJson::json_pointer("/snapshot/items/0/netAmount"), 3000000000LL},
      {TJson::json_pointer("/snapshot/items/0/taxAmount"), 2147483647LL},
      {TJson::json_pointer("/payments/0/paymentAmount"), 9000000000000LL},
      {TJson::json_pointer("/snapshot/taxLines/0/baseAmount"), 8000000000LL},
      {TJson::json_pointer("/snapshot/taxLines/0/taxAmount"), 800000000000LL},
  };
  for (const TCase& c : cases) {
    // Fatal, because at() below throws on a path that does not exist.
    ASSERT_TRUE(doc.contains(c.Path)) << c.Path.to_string();
    EXPECT_TRUE(doc.at(c.Path).is_number_integer()) << c.Path.to_string();
    EXPECT_EQ(doc.at(c.Path).get<int64_t>(), c.Value) << c.Path.to_string();
  }
}

// Known methods match without regard to case, so "BAEMIN1" and "Card" get labels. Unknown ones
// such as "Pix" pass through unchanged, and an empty or all-blank method becomes "기타". Blanks are
// not trimmed before matching: "cash " stays "cash " and does not become "현금".
TEST_F(SalesPayloadTest, PaymentMethodsGetTheirLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"cash", "현금"},          {"CASH", "현금"},           {"Card", "신용카드"},       {"points", "포인트"},
      {"baemin", "배달의민족"},  {"baemin_delivery", "배달의민족"}, {"BAEMIN1", "배달의민족"},
      {"baemin_one", "배달의민족"}, {"coupang", "쿠팡이츠"},  {"Coupang_Eats", "쿠팡이츠"}, {"yogiyo", "요기요"},
      {"Pix", "Pix"},            {"gift_card", "gift_card"}, {"", "기타"},               {"   ", "기타"},
      {"cash ", "cash "},
  };
  InsertBareOrder("ord-pay");
  int n = 0;
  for (const auto& [method, label] : cases) {
    ++n;
    // The loop below matches payments to cases by position, so ids and times both rise with n: the
    // first row is p101 at 10:00:11 and the sixteenth p116 at 10:00:26. Starting at 10 and 100
    // keeps the digit count constant, so sorting as text gives the same order.
    Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
         "updated_at) VALUES (:id, 'ord-pay', :method, 100, :at, 't', 't')",
         {{"id", "p" + std::to_string(100 + n)}, {"method", method}, {"at", "2025-03-07T10:00:" + std::to_string(10 + n)}});
  }
  const TJson doc = Build("ord-pay");
  ASSERT_EQ(doc["payments"].size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(doc["payments"][i]["paymentType"], cases[i].second) << "'" << cases[i].first << "'";
    EXPECT_EQ(doc["payments"][i]["paymentMethod"], cases[i].first) << "stored as is";
  }
}

// saleDtm takes completed_at when it is set and placed_at otherwise, and keeps the digits:
// "2025-03-07 09:00:01" gives "20250307090001", "x" gives "" and "2025" stays "2025" without
// padding. isReturn ignores case and needs the whole status, so "Refunded" counts but
// "REFUND_PENDING" does not.
TEST_F(SalesPayloadTest, SaleTimesReturnFlagsAndEventsFollowTheStoredRows) {
  struct TCase {
    const char* Status;
    const char* Placed;
    const char* Completed;
    const char* SaleDtm;
    bool IsReturn;
  } cases[] = {
      {"PAID", "2025-03-07T09:00:00", "2025-03-07T14:05:09", "20250307140509", false},
      {"PAID", "2025-03-07 09:00:01", "", "20250307090001", false},
      {"cancelled", "", "", "", true},
      {"Refunded", "x", "", "", true},
      {"REFUND_PENDING", "2025", "", "2025", false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string id = "ord-s" + std::to_string(++n);
    InsertBareOrder(id, c.Status, c.Placed, c.Completed);
    const TJson doc = Build(id);
    EXPECT_EQ(doc["saleDtm"], c.SaleDtm) << id;
    EXPECT_EQ(doc["isReturn"], c.IsReturn) << id;
    // An order without items must give an empty array; a null would not compare equal to it.
    EXPECT_EQ(doc["items"], TJson::array()) << "no items";
    EXPECT_EQ(doc["snapshot"]["items"], TJson::array());
    EXPECT_EQ(doc["itemCount"], 0);
  }
  // ord-s3 is the third case above, so reordering the cases changes which order these logs belong
  // to. The cancelled log becomes an event whose time is its changed_at, and the PAID log is left
  // out even though the order itself is cancelled.
  Exec("INSERT INTO order_status_logs (order_status_log_id, order_id, to_status, changed_at, created_at, "
       "updated_at) VALUES ('l1', 'ord-s3', 'cancelled', '2025-03-07T10:00:00', 't', 't'), ('l2', 'ord-s3', "
       "'PAID', '2025-03-07T09:00:00', 't', 't')");
  const TJson events = Build("ord-s3")["cancellationEvents"];
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], TJson::parse(R"({"eventId":"l1","eventType":"cancelled","occurredAt":"2025-03-07T10:00:00",
                                       "orderStatus":"cancelled"})"));
}

// revision starts at 5 so that the last check can see it being set to 0 before the exception
// leaves the call. What json holds afterwards is not checked. The message is compared in full,
// including the order id, so rewording it in the service means changing it here.
TEST_F(SalesPayloadTest, AMissingOrderRaisesItsText) {
  int64_t revision = 5;
  std::string json = "old";
  try {
    TSalesSyncService::BuildPayloadJson("ord-none", revision, json);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "BuildPayloadJson: order ord-none not found");
  }
  EXPECT_EQ(revision, 0);
}

}  // namespace
}  // namespace varnel::test
