#include "backoffice/sync/SalesRestoreSyncService.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backoffice/SalesSyncService.h"
#include "backoffice/ServerApiClient.h"
#include "backoffice/sync/SyncUiCall.h"
#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"

namespace varnel {

namespace {

using json = nlohmann::json;
constexpr int kPageSize = 25;

struct TModuleState {
  std::mutex Lock;
  bool Running = false;
  TDateTime CooldownUntil = 0;
  std::unique_ptr<TBackgroundWorker> Thread;
};

TModuleState& State() {
  static TModuleState* state = new TModuleState();
  return *state;
}

std::atomic<bool> g_closed{false};

void RunOnUi(const std::function<void()>& fn) { RunOnUiUnlessClosed(g_closed, fn); }

// ---- reading the page's members: missing, null or unreadable gives the default ----

std::string Str(const json& o, const char* key) { return JsonStr(&o, key); }

std::string StrOr(const json& o, const char* key, const char* fallback) {
  const std::string v = Str(o, key);
  return TrimText(v).empty() ? fallback : v;
}

bool Has(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && !it->is_null();
}

int64_t Int(const json& o, const char* key, int64_t fallback = 0) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
  if (it->is_string()) return TryStrToInt64(TrimText(it->get<std::string>())).value_or(fallback);
  return fallback;
}

int64_t IntFirst(const json& o, std::initializer_list<const char*> keys, int64_t fallback) {
  for (const char* k : keys)
    if (Has(o, k)) return Int(o, k, fallback);
  return fallback;
}

bool Bool(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string t = LowerAscii(TrimText(it->get<std::string>()));
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
  }
  return fallback;
}

const json& Array(const json& o, const char* key) {
  static const json empty = json::array();
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : empty;
}

void BindText(TSqlQuery& q, const char* name, const std::string& v) { q.ParamByName(name).SetAsString(v); }
void BindTextOrNull(TSqlQuery& q, const char* name, const std::string& v) {
  if (TrimText(v).empty())
    q.ParamByName(name).Clear();
  else
    q.ParamByName(name).SetAsString(v);
}
void BindInt(TSqlQuery& q, const char* name, int64_t v) { q.ParamByName(name).SetAsLargeInt(v); }

std::string TodayMinusMonths(int months) {
  TDateParts p = DecodeDateTime(NowLocal());
  int total = p.Year * 12 + (p.Month - 1) - months;
  p.Year = total / 12;
  p.Month = total % 12 + 1;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = days[p.Month - 1];
  if (p.Month == 2 && ((p.Year % 4 == 0 && p.Year % 100 != 0) || p.Year % 400 == 0)) last = 29;
  p.Day = std::min(p.Day, last);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.Year, p.Month, p.Day);
  return buf;
}

void WriteCheckpoint(const std::string& key, const std::string& value) {
  auto q = dmDatabase->NewQuery(
      "INSERT OR REPLACE INTO sync_checkpoints (checkpoint_key, checkpoint_value, updated_at) "
      "VALUES (:key, :value, :updated_at)");
  BindText(*q, "key", key);
  BindText(*q, "value", value);
  BindText(*q, "updated_at", TAppClock::NowIso());
  q->ExecSQL();
}

bool Exists(const char* sql, const char* param, const std::string& value, std::string* found = nullptr) {
  auto q = dmDatabase->NewQuery(sql);
  BindText(*q, param, value);
  q->Open();
  const bool any = !q->Eof();
  if (any && found) *found = q->Field(0).AsString();
  q->Close();
  return any;
}

bool OrderExists(const std::string& orderId) {
  return Exists("SELECT 1 FROM orders WHERE order_id = :order_id LIMIT 1", "order_id", orderId);
}

std::string ResolveOrderNo(const std::string& orderId, const std::string& received) {
  std::string no = TrimText(received);
  if (no.empty()) no = orderId;
  if (Exists("SELECT order_id FROM orders WHERE order_no = :order_no LIMIT 1", "order_no", no))
    no += "-R-" + orderId;
  return no;
}

std::string ResolveDisplayOrderNo(const std::string& storeProfileId, const std::string& orderId,
                                  const std::string& received) {
  std::string no = TrimText(received);
  if (no.empty()) no = orderId;
  auto q = dmDatabase->NewQuery(
      "SELECT order_id FROM orders WHERE store_profile_id = :store_profile_id AND display_order_no = "
      ":display_order_no LIMIT 1");
  BindText(*q, "store_profile_id", storeProfileId);
  BindText(*q, "display_order_no", no);
  q->Open();
  const bool taken = !q->Eof();
  q->Close();
  return taken ? no + "-R-" + orderId : no;
}

std::string RestorePaymentMethod(const json& payment) {
  const std::string method = LowerAscii(TrimText(Str(payment, "paymentMethod")));
  if (!method.empty()) return method;
  const std::string type = TrimText(Str(payment, "paymentType"));
  if (type == "현금" || SameTextAscii(type, "cash")) return "cash";
  if (type == "신용카드" || SameTextAscii(type, "card")) return "card";
  return "other";
}

std::string IdOrNew(const json& o, const char* key) {
  const std::string id = TrimText(Str(o, key));
  return id.empty() ? TAppId::NewId() : id;
}

void ApplyRestoredOrder(const json& item, const std::string& storeProfileId) {
  auto snapIt = item.find("snapshot");
  if (snapIt == item.end() || !snapIt->is_object()) return;
  const json& snap = *snapIt;
  auto orderIt = snap.find("order");
  if (orderIt == snap.end() || !orderIt->is_object()) return;
  const json& o = *orderIt;
  const std::string id = TrimText(Str(o, "orderId"));
  if (id.empty() || OrderExists(id)) return;  // a local order is never touched

  const int64_t sourceVersion = Int(item, "schemaVersion", 1);
  const std::string receivedDisplay = Str(o, "displayOrderNo");
  const std::string displayNo = ResolveDisplayOrderNo(storeProfileId, id, receivedDisplay);
  const std::string completed = TSalesRestoreSyncService::NormalizeTimestamp(Str(o, "completedAt"));
  std::string placed = TSalesRestoreSyncService::NormalizeTimestamp(Str(o, "placedAt"));
  if (placed.empty()) placed = completed;
  if (placed.empty()) placed = TAppClock::NowIso();
  std::string businessDate = TrimText(Str(o, "businessDate"));
  if (businessDate.empty()) {
    businessDate = placed;
    businessDate.erase(std::remove(businessDate.begin(), businessDate.end(), '-'), businessDate.end());
    businessDate = businessDate.substr(0, 8);
  }
  const std::string now = TAppClock::NowIso();

  auto q = dmDatabase->NewQuery(
      "INSERT INTO orders (order_id, server_id, order_no, display_order_no, business_date, terminal_daily_sequence, "
      "terminal_code_snapshot, store_profile_id, terminal_id, order_type, sales_channel, order_status, payment_status, "
      "payment_method, customer_name, customer_phone, delivery_address, request_note, internal_note, subtotal_amount, "
      "discount_amount, order_discount_kind, order_discount_value, order_discount_reason, service_amount, net_amount, "
      "tax_amount, delivery_fee, total_amount, placed_at, confirmed_at, completed_at, cancelled_at, local_revision, "
      "currency_code_snapshot, currency_minor_unit_snapshot, currency_display_decimals_snapshot, "
      "parent_table_order_id, settlement_kind, factura_ticket_no, is_restored, restore_source_version, "
      "restore_original_display_order_no, sync_status, last_synced_at, created_at, updated_at) VALUES (:order_id, "
      ":server_id, :order_no, :display_order_no, :business_date, :terminal_daily_sequence, :terminal_code_snapshot, "
      ":store_profile_id, NULL, :order_type, :sales_channel, :order_status, :payment_status, :payment_method, "
      ":customer_name, :customer_phone, :delivery_address, :request_note, :internal_note, :subtotal_amount, "
      ":discount_amount, :order_discount_kind, :order_discount_value, :order_discount_reason, :service_amount, "
      ":net_amount, :tax_amount, :delivery_fee, :total_amount, :placed_at, :confirmed_at, :completed_at, "
      ":cancelled_at, :local_revision, :currency_code, :currency_minor_unit, :currency_display_decimals, "
      ":parent_table_order_id, :settlement_kind, :factura_ticket_no, 1, :restore_source_version, "
      ":restore_original_display_order_no, 'synced', :last_synced_at, :created_at, :updated_at)");
  BindText(*q, "order_id", id);
  BindText(*q, "server_id", Str(item, "serverId"));
  BindText(*q, "order_no", ResolveOrderNo(id, Str(o, "orderNo")));
  BindText(*q, "display_order_no", displayNo);
  BindText(*q, "business_date", businessDate);
  BindInt(*q, "terminal_daily_sequence", Int(o, "terminalDailySequence"));
  BindText(*q, "terminal_code_snapshot", Str(o, "terminalCodeSnapshot"));
  BindText(*q, "store_profile_id", storeProfileId);
  BindText(*q, "order_type", StrOr(o, "orderType", "STORE"));
  BindText(*q, "sales_channel", StrOr(o, "salesChannel", "pos"));
  for (const auto& [param, key] : std::initializer_list<std::pair<const char*, const char*>>{
           {"order_status", "orderStatus"}, {"payment_status", "paymentStatus"}, {"payment_method", "paymentMethod"},
           {"customer_name", "customerName"}, {"customer_phone", "customerPhone"},
           {"delivery_address", "deliveryAddress"}, {"request_note", "requestNote"},
           {"internal_note", "internalNote"}, {"order_discount_reason", "orderDiscountReason"},
           {"parent_table_order_id", "parentTableOrderId"}, {"factura_ticket_no", "facturaTicketNo"}})
    BindText(*q, param, Str(o, key));
  for (const auto& [param, key] : std::initializer_list<std::pair<const char*, const char*>>{
           {"subtotal_amount", "subtotalAmount"}, {"discount_amount", "discountAmount"},
           {"order_discount_value", "orderDiscountValue"}, {"service_amount", "serviceAmount"},
           {"net_amount", "netAmount"}, {"tax_amount", "taxAmount"}, {"delivery_fee", "deliveryFee"},
           {"total_amount", "totalAmount"}, {"currency_minor_unit", "currencyMinorUnit"},
           {"currency_display_decimals", "currencyDisplayDecimals"}})
    BindInt(*q, param, Int(o, key));
  BindText(*q, "order_discount_kind", StrOr(o, "orderDiscountKind", "none"));
  BindText(*q, "placed_at", placed);
  BindText(*q, "confirmed_at", TSalesRestoreSyncService::NormalizeTimestamp(Str(o, "confirmedAt")));
  BindText(*q, "completed_at", completed);
  BindText(*q, "cancelled_at", TSalesRestoreSyncService::NormalizeTimestamp(Str(o, "cancelledAt")));
  BindInt(*q, "local_revision", Int(o, "localRevision", 1));
  BindText(*q, "currency_code", StrOr(o, "currencyCode", "KRW"));
  BindText(*q, "settlement_kind", StrOr(o, "settlementKind", "full"));
  BindInt(*q, "restore_source_version", sourceVersion);
  BindText(*q, "restore_original_display_order_no", receivedDisplay);
  BindText(*q, "last_synced_at", now);
  BindText(*q, "created_at", placed);
  BindText(*q, "updated_at", now);
  q->ExecSQL();

  auto ts = [](const json& e, const char* key) { return TSalesRestoreSyncService::NormalizeTimestamp(Str(e, key)); };
  auto tsOr = [&](const json& e, const char* key, const std::string& fallback) {
    const std::string v = ts(e, key);
    return v.empty() ? fallback : v;
  };

  const json& items = Array(snap, "items");
  for (size_t i = 0; i < items.size(); ++i) {
    const json& it = items[i];
    if (!it.is_object()) continue;
    const std::string itemId = IdOrNew(it, "orderItemId");
    auto iq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO order_items (order_item_id, order_id, menu_id, menu_server_id, menu_name_snapshot, "
        "base_price_snapshot, quantity, line_discount_amount, auto_discount_kind, auto_discount_value, "
        "auto_discount_min_quantity, auto_discount_reason, manual_discount_kind, manual_discount_value, "
        "manual_discount_reason, line_total_amount, tax_treatment_snapshot, net_amount, tax_amount, "
        "display_sort_order, sync_status, last_synced_at, created_at, updated_at) VALUES (:id, :order_id, NULL, "
        ":menu_server_id, :name, :base, :qty, :line_discount, :auto_kind, :auto_value, :auto_min, :auto_reason, "
        ":manual_kind, :manual_value, :manual_reason, :line_total, :tax_treatment, :net, :tax, :sort, 'synced', "
        ":now, :created_at, :now)");
    BindText(*iq, "id", itemId);
    BindText(*iq, "order_id", id);
    BindText(*iq, "menu_server_id", Str(it, "menuServerId"));
    BindText(*iq, "name", Has(it, "menuName") ? Str(it, "menuName") : Str(it, "itemName"));
    BindInt(*iq, "base", IntFirst(it, {"basePrice", "priceAmount"}, 0));
    BindInt(*iq, "qty", IntFirst(it, {"quantity", "itemCount"}, 1));
    BindInt(*iq, "line_discount", Int(it, "lineDiscountAmount"));
    BindText(*iq, "auto_kind", StrOr(it, "autoDiscountKind", "none"));
    BindInt(*iq, "auto_value", Int(it, "autoDiscountValue"));
    BindInt(*iq, "auto_min", Int(it, "autoDiscountMinQuantity"));
    BindText(*iq, "auto_reason", Str(it, "autoDiscountReason"));
    BindText(*iq, "manual_kind", StrOr(it, "manualDiscountKind", "none"));
    BindInt(*iq, "manual_value", Int(it, "manualDiscountValue"));
    BindText(*iq, "manual_reason", Str(it, "manualDiscountReason"));
    BindInt(*iq, "line_total", IntFirst(it, {"lineTotalAmount", "priceAmount"}, 0));
    BindText(*iq, "tax_treatment", StrOr(it, "taxTreatment", "taxable"));
    BindInt(*iq, "net", Int(it, "netAmount"));
    BindInt(*iq, "tax", Int(it, "taxAmount"));
    BindInt(*iq, "sort", Int(it, "displaySortOrder", static_cast<int64_t>(i)));
    BindText(*iq, "now", now);
    BindText(*iq, "created_at", tsOr(it, "createdAt", placed));
    iq->ExecSQL();
    const json& options = Array(it, "options");
    for (size_t j = 0; j < options.size(); ++j) {
      const json& op = options[j];
      if (!op.is_object()) continue;
      auto oq = dmDatabase->NewQuery(
          "INSERT OR IGNORE INTO order_item_options (order_item_option_id, order_item_id, option_group_id, "
          "option_item_id, option_group_server_id, option_item_server_id, option_group_name_snapshot, "
          "option_item_name_snapshot, price_delta_snapshot, quantity, display_sort_order, sync_status, "
          "last_synced_at, created_at, updated_at) VALUES (:id, :item, NULL, NULL, :gs, :is, :gn, :in, :delta, "
          ":qty, :sort, 'synced', :now, :created_at, :now)");
      BindText(*oq, "id", IdOrNew(op, "orderItemOptionId"));
      BindText(*oq, "item", itemId);
      BindText(*oq, "gs", Str(op, "optionGroupServerId"));
      BindText(*oq, "is", Str(op, "optionItemServerId"));
      BindText(*oq, "gn", Str(op, "optionGroupName"));
      BindText(*oq, "in", Str(op, "optionItemName"));
      BindInt(*oq, "delta", Int(op, "priceDelta"));
      BindInt(*oq, "qty", Int(op, "quantity", 1));
      BindInt(*oq, "sort", Int(op, "displaySortOrder", static_cast<int64_t>(j)));
      BindText(*oq, "now", now);
      BindText(*oq, "created_at", placed);
      oq->ExecSQL();
    }
  }

  for (const json& p : Array(snap, "payments")) {
    if (!p.is_object()) continue;
    const std::string meta = Str(p, "paymentMetaJson");
    TOrderPaymentEntry tender;
    const bool hasTender = TOrderPaymentRepository::TryParseTenderMeta(meta, tender);
    auto pq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, "
        "is_delivery_payment, approval_no, card_bin, card_last4, payment_meta_json, tender_currency_code, "
        "tender_minor_unit, tender_amount, tender_rate_num, tender_rate_den, sync_status, last_synced_at, "
        "created_at, updated_at) VALUES (:id, :order_id, :method, :amount, :paid_at, :delivery, :approval, :bin, "
        ":last4, :meta, :tc, :tmu, :ta, :trn, :trd, 'synced', :now, :created_at, :now)");
    BindText(*pq, "id", IdOrNew(p, "orderPaymentId"));
    BindText(*pq, "order_id", id);
    BindText(*pq, "method", RestorePaymentMethod(p));
    BindInt(*pq, "amount", IntFirst(p, {"paymentAmount", "amount"}, 0));
    BindText(*pq, "paid_at", tsOr(p, "paidAt", completed));
    BindInt(*pq, "delivery", Bool(p, "isDeliveryPayment", false) ? 1 : 0);
    BindText(*pq, "approval", Str(p, "approvalNo"));
    BindText(*pq, "bin", Str(p, "cardBin"));
    BindText(*pq, "last4", Str(p, "cardLast4"));
    BindText(*pq, "meta", meta);
    if (hasTender) {
      BindText(*pq, "tc", tender.TenderCurrency);
      BindInt(*pq, "tmu", tender.TenderMinorUnit);
      BindInt(*pq, "ta", tender.TenderAmount);
      BindInt(*pq, "trn", tender.TenderRateNum);
      BindInt(*pq, "trd", tender.TenderRateDen);
    } else {
      for (const char* n : {"tc", "tmu", "ta", "trn", "trd"}) pq->ParamByName(n).Clear();
    }
    BindText(*pq, "now", now);
    BindText(*pq, "created_at", placed);
    pq->ExecSQL();
  }

  for (const json& a : Array(snap, "paymentAttempts")) {
    if (!a.is_object() || TrimText(Str(a, "paymentAttemptId")).empty()) continue;
    auto aq = dmDatabase->NewQuery(
        "INSERT OR REPLACE INTO restored_payment_attempt_audits (source_attempt_id, order_id, payment_method, amount, "
        "approval_status, finalization_status, recovery_status, approval_no, van_transaction_no, response_code, "
        "response_message, approved_at, finalized_at, source_json, restored_at) VALUES (:id, :order_id, :method, "
        ":amount, :as, :fs, :rs, :approval, :van, :code, :msg, :approved, :finalized, :src, :now)");
    BindText(*aq, "id", TrimText(Str(a, "paymentAttemptId")));
    BindText(*aq, "order_id", id);
    BindText(*aq, "method", RestorePaymentMethod(a));
    BindInt(*aq, "amount", Int(a, "amount"));
    BindText(*aq, "as", Str(a, "approvalStatus"));
    BindText(*aq, "fs", Str(a, "finalizationStatus"));
    BindText(*aq, "rs", Str(a, "recoveryStatus"));
    BindText(*aq, "approval", Str(a, "approvalNo"));
    BindText(*aq, "van", Str(a, "vanTransactionNo"));
    BindText(*aq, "code", Str(a, "responseCode"));
    BindText(*aq, "msg", Str(a, "responseMessage"));
    BindText(*aq, "approved", ts(a, "approvedAt"));
    BindText(*aq, "finalized", ts(a, "finalizedAt"));
    BindText(*aq, "src", a.dump());
    BindText(*aq, "now", now);
    aq->ExecSQL();
  }

  for (const json& l : Array(snap, "statusLogs")) {
    if (!l.is_object() || TrimText(Str(l, "orderStatusLogId")).empty()) continue;
    auto lq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO order_status_logs (order_status_log_id, order_id, from_status, to_status, "
        "changed_by_terminal_id, changed_by_user_code, remark, changed_at, sync_status, last_synced_at, created_at, "
        "updated_at) VALUES (:id, :order_id, :from, :to, NULL, :user, :remark, :changed, 'synced', :now, "
        ":created_at, :now)");
    BindText(*lq, "id", TrimText(Str(l, "orderStatusLogId")));
    BindText(*lq, "order_id", id);
    BindText(*lq, "from", Str(l, "fromStatus"));
    BindText(*lq, "to", Str(l, "toStatus"));
    BindText(*lq, "user", Str(l, "changedByUserCode"));
    BindText(*lq, "remark", Str(l, "remark"));
    BindText(*lq, "changed", ts(l, "changedAt"));
    BindText(*lq, "now", now);
    BindText(*lq, "created_at", placed);
    lq->ExecSQL();
  }

  for (const json& r : Array(snap, "refundTransactions")) {
    if (!r.is_object() || TrimText(Str(r, "refundTransactionId")).empty()) continue;
    auto rq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO refund_transactions (refund_transaction_id, order_id, order_payment_id, "
        "payment_attempt_id, restored_source_payment_attempt_id, refund_status, refund_method, refund_amount, "
        "refund_reason, approval_no, response_code, response_message, refunded_at, printed_at, sync_status, "
        "last_synced_at, created_at, updated_at) VALUES (:id, :order_id, :payment, NULL, :attempt, :status, "
        ":method, :amount, :reason, :approval, :code, :msg, :refunded, :printed, 'synced', :now, :created_at, :now)");
    BindText(*rq, "id", TrimText(Str(r, "refundTransactionId")));
    BindText(*rq, "order_id", id);
    BindTextOrNull(*rq, "payment", Str(r, "orderPaymentId"));
    BindText(*rq, "attempt", Str(r, "paymentAttemptId"));
    BindText(*rq, "status", Str(r, "refundStatus"));
    BindText(*rq, "method", StrOr(r, "refundMethod", "other"));
    BindInt(*rq, "amount", Int(r, "refundAmount"));
    BindText(*rq, "reason", Str(r, "refundReason"));
    BindText(*rq, "approval", Str(r, "approvalNo"));
    BindText(*rq, "code", Str(r, "responseCode"));
    BindText(*rq, "msg", Str(r, "responseMessage"));
    BindText(*rq, "refunded", ts(r, "refundedAt"));
    BindText(*rq, "printed", ts(r, "printedAt"));
    BindText(*rq, "now", now);
    BindText(*rq, "created_at", placed);
    rq->ExecSQL();
  }

  const json& taxLines = Array(snap, "taxLines");
  for (size_t i = 0; i < taxLines.size(); ++i) {
    const json& t = taxLines[i];
    if (!t.is_object()) continue;
    auto tq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO order_tax_lines (order_tax_line_id, order_id, tax_code, tax_name, calc_mode, rate_bp, "
        "base_amount, tax_amount, sort_order, created_at) VALUES (:id, :order_id, :code, :name, :mode, :rate, :base, "
        ":tax, :sort, :created_at)");
    BindText(*tq, "id", IdOrNew(t, "orderTaxLineId"));
    BindText(*tq, "order_id", id);
    BindText(*tq, "code", Str(t, "taxCode"));
    BindText(*tq, "name", Str(t, "taxName"));
    BindText(*tq, "mode", StrOr(t, "calcMode", "additive"));
    BindInt(*tq, "rate", IntFirst(t, {"rateBp", "taxRateBp"}, 0));
    BindInt(*tq, "base", Int(t, "baseAmount"));
    BindInt(*tq, "tax", Int(t, "taxAmount"));
    BindInt(*tq, "sort", Int(t, "sortOrder", static_cast<int64_t>(i)));
    BindText(*tq, "created_at", tsOr(t, "createdAt", placed));
    tq->ExecSQL();
  }

  for (const json& t : Array(snap, "refundTaxLines")) {
    if (!t.is_object() || TrimText(Str(t, "refundTransactionId")).empty()) continue;
    auto tq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO refund_tax_lines (refund_tax_line_id, refund_transaction_id, order_id, "
        "tax_definition_code, rate_bp, refunded_taxable_base_amount, refunded_tax_amount, created_at) VALUES (:id, "
        ":refund, :order_id, :code, :rate, :base, :tax, :created_at)");
    BindText(*tq, "id", IdOrNew(t, "refundTaxLineId"));
    BindText(*tq, "refund", TrimText(Str(t, "refundTransactionId")));
    BindText(*tq, "order_id", id);
    BindText(*tq, "code", Str(t, "taxDefinitionCode"));
    BindInt(*tq, "rate", IntFirst(t, {"rateBp", "taxRateBp"}, 0));
    BindInt(*tq, "base", Int(t, "refundedTaxableBaseAmount"));
    BindInt(*tq, "tax", Int(t, "refundedTaxAmount"));
    BindText(*tq, "created_at", tsOr(t, "createdAt", placed));
    tq->ExecSQL();
  }

  // New sales of this terminal never reuse a restored sequence number.
  const int64_t sequence = Int(o, "terminalDailySequence");
  const std::string terminalCode = TStoreContextService::GetTerminalCode();
  if (sequence > 0 && SameTextAscii(TrimText(Str(o, "terminalCodeSnapshot")), TrimText(terminalCode))) {
    auto cq = dmDatabase->NewQuery(
        "INSERT INTO order_daily_counters (store_profile_id, business_date, terminal_id, terminal_code, "
        "last_sequence, updated_at) VALUES (:store_profile_id, :business_date, :terminal_id, :terminal_code, "
        ":sequence, :updated_at) ON CONFLICT(store_profile_id, business_date, terminal_id) DO UPDATE SET "
        "last_sequence = MAX(last_sequence, excluded.last_sequence), updated_at = excluded.updated_at");
    BindText(*cq, "store_profile_id", storeProfileId);
    BindText(*cq, "business_date", businessDate);
    BindText(*cq, "terminal_id", TStoreContextService::GetTerminalId());
    BindText(*cq, "terminal_code", terminalCode);
    BindInt(*cq, "sequence", sequence);
    BindText(*cq, "updated_at", now);
    cq->ExecSQL();
  }
}

bool SessionMatches(const std::string& prefix) {
  return TServerSessionService::IsSignedIn() && TSalesRestoreSyncService::CheckpointPrefix() == prefix;
}

struct TRun {
  std::string BaseUrl, AuthToken, ServerStoreId, TerminalId, Prefix, FromDate, AfterDate, AfterId;
  std::function<void()> OnDone;
  std::string PageJson;
  int RetryAfterSeconds = 0;

  void ApplyCooldown() {
    if (!SessionMatches(Prefix)) return;
    const TDateTime until = TSalesSyncService::ComputeCooldownUntil(RetryAfterSeconds);
    std::lock_guard<std::mutex> g(State().Lock);
    State().CooldownUntil = until;
  }
  void ApplyPage() {
    if (!SessionMatches(Prefix)) {
      LogLine("SalesRestoreSync: session changed, discard page");
      return;
    }
    try {
      TSalesRestoreSyncService::ApplyPageJson(PageJson, Prefix, FromDate);
    } catch (const std::exception& e) {
      LogLine(std::string("SalesRestoreSync.ApplyPage: ") + e.what());
    }
  }
  void ClearRunning() {
    std::lock_guard<std::mutex> g(State().Lock);
    State().Running = false;
  }

  void Execute(const TWorkerToken& token) {
    try {
      TServerCatalogResult r;
      bool transportFailed = false;
      try {
        r = TServerApiClient::DownloadSalesRestorePage(BaseUrl, AuthToken, ServerStoreId, TerminalId, FromDate,
                                                       AfterDate, AfterId, kPageSize);
      } catch (const std::exception& e) {
        LogLine(std::string("SalesRestoreSync HTTP exception: ") + e.what());
        transportFailed = true;
      }
      if (token.Terminated()) {
      } else if (transportFailed) {
        RetryAfterSeconds = 60;
        RunOnUi([&] { ApplyCooldown(); });
      } else if (r.RateLimited) {
        RetryAfterSeconds = r.RetryAfterSec;
        RunOnUi([&] { ApplyCooldown(); });
      } else if (r.AuthExpired) {
      } else if (r.Success) {
        PageJson = r.Body;
        RunOnUi([&] { ApplyPage(); });
      } else {
        LogLine("SalesRestoreSync failed: " + r.ErrorMessage);
        RetryAfterSeconds = r.HttpStatus == 404 ? 600 : 60;
        RunOnUi([&] { ApplyCooldown(); });
      }
    } catch (const std::exception& e) {
      LogLine(std::string("SalesRestoreSync: ") + e.what());
    }
    if (token.Terminated()) {
      ClearRunning();
      return;  // shutting down: nobody waits for the completion handler
    }
    try {
      RunOnUi([&] { ClearRunning(); });
    } catch (...) {
      ClearRunning();
    }
    if (OnDone) UiDispatcher().Post(OnDone);
  }
};

}  // namespace

std::string TSalesRestoreSyncService::CheckpointPrefix() {
  std::string base = LowerAscii(TrimText(TServerSessionService::GetServerBaseUrl()));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return "sales_restore:" + base + "|" + TrimText(TServerSessionService::GetServerStoreId()) + "|" +
         TrimText(TStoreContextService::GetStoreId());
}

std::string TSalesRestoreSyncService::ReadCheckpoint(const std::string& key) {
  auto q = dmDatabase->NewQuery("SELECT checkpoint_value FROM sync_checkpoints WHERE checkpoint_key = :key");
  BindText(*q, "key", key);
  q->Open();
  const std::string v = q->Eof() ? std::string() : q->Field(0).AsString();
  q->Close();
  return v;
}

int TSalesRestoreSyncService::GetRestoreMonths() {
  auto q = dmDatabase->NewQuery("SELECT setting_value FROM app_settings WHERE setting_key = 'sales_restore_months'");
  q->Open();
  const std::string text = q->Eof() ? std::string() : TrimText(q->Field(0).AsString());
  q->Close();
  const int64_t months = TryStrToInt64(text).value_or(3);
  return static_cast<int>(std::clamp<int64_t>(months, 1, 12));
}

std::string TSalesRestoreSyncService::NormalizeTimestamp(const std::string& text) {
  const std::string t = TrimText(text);
  if (t.size() == 14 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(8, 2) + ":" +
           t.substr(10, 2) + ":" + t.substr(12, 2);
  return t;
}

void TSalesRestoreSyncService::ApplyPageJson(const std::string& pageJson, const std::string& prefix,
                                             const std::string& fromDate) {
  const json page = json::parse(pageJson, nullptr, false);
  if (!page.is_object()) throw std::runtime_error("Sales restore response is not an object.");
  const bool complete = Bool(page, "complete", false);
  const bool dayComplete = Bool(page, "dayComplete", true);
  const std::string businessDate = Str(page, "businessDate");
  const std::string nextAfterId = Str(page, "nextAfterId");
  const std::string storeProfileId = TStoreContextService::GetStoreId();
  DbWrite([&] {
    for (const json& item : Array(page, "items"))
      if (item.is_object()) ApplyRestoredOrder(item, storeProfileId);
    WriteCheckpoint(prefix + ":from_business_date", fromDate);
    if (complete) WriteCheckpoint(prefix + ":complete", "1");
    WriteCheckpoint(prefix + ":after_business_date", businessDate);
    WriteCheckpoint(prefix + ":after_id", complete || dayComplete ? std::string() : nextAfterId);
  });
  if (!TrimText(businessDate).empty()) TOrderRepository().RebuildDailyCounters(storeProfileId, businessDate);
}

bool TSalesRestoreSyncService::HasPendingRestore() {
  if (!TServerSessionService::IsSignedIn()) return false;
  return ReadCheckpoint(CheckpointPrefix() + ":complete") != "1";
}

bool TSalesRestoreSyncService::IsRunning() {
  std::lock_guard<std::mutex> g(State().Lock);
  return State().Running;
}

void TSalesRestoreSyncService::Start(std::function<void()> onDone) {
  if (g_closed || IsRunning() || !TServerSessionService::IsSignedIn()) return;
  TModuleState& s = State();
  {
    std::lock_guard<std::mutex> g(s.Lock);
    if (s.CooldownUntil != 0 && NowLocal() < s.CooldownUntil) return;
  }
  const std::string prefix = CheckpointPrefix();
  if (ReadCheckpoint(prefix + ":complete") == "1") return;
  auto run = std::make_shared<TRun>();
  run->BaseUrl = TServerSessionService::GetServerBaseUrl();
  run->AuthToken = TServerSessionService::GetAuthToken();
  run->ServerStoreId = TServerSessionService::GetServerStoreId();
  run->TerminalId = TStoreContextService::GetTerminalId();
  run->Prefix = prefix;
  run->FromDate = ReadCheckpoint(prefix + ":from_business_date");
  if (run->FromDate.empty()) run->FromDate = TodayMinusMonths(GetRestoreMonths());
  run->AfterDate = ReadCheckpoint(prefix + ":after_business_date");
  run->AfterId = ReadCheckpoint(prefix + ":after_id");
  run->OnDone = std::move(onDone);
  std::lock_guard<std::mutex> g(s.Lock);
  s.Running = true;
  s.Thread.reset();  // the previous run has ended
  try {
    s.Thread = std::make_unique<TBackgroundWorker>([run](const TWorkerToken& token) { run->Execute(token); });
  } catch (...) {
    s.Running = false;
    throw;
  }
}

void TSalesRestoreSyncService::Shutdown() {
  TModuleState& s = State();
  StopSyncWorker(g_closed, s.Lock, s.Thread, s.Running, "SalesRestoreSync");
}

void TSalesRestoreSyncService::ResetForTests() {
  Shutdown();
  std::lock_guard<std::mutex> g(State().Lock);
  State().CooldownUntil = 0;
  g_closed = false;
}

}  // namespace varnel
