/*
 * Brings a store's earlier orders back from the back office into the local tables, one page per
 * run. Start reads the position reached from sync_checkpoints, TRun::Execute downloads the page
 * and has ReadPage parse and check it on the worker, and ApplyPage then writes orders and new
 * position on the UI thread. Checkpoint keys begin with CheckpointPrefix, so progress belongs to
 * one combination of server, server store and local store, and a page arriving after that
 * combination changed is discarded. Failures mostly end in a cooldown held by the frame. Further
 * pages need further calls of Start until the ":complete" checkpoint is "1".
 */
#include "backoffice/sync/SalesRestoreSyncService.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "backoffice/SalesSyncService.h"
#include "backoffice/ServerApiClient.h"
#include "backoffice/SyncFrame.h"
#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/ValueLimits.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"

namespace varnel {

namespace {

using json = nlohmann::json;
// Serves both as the size requested and as the limit ReadPage enforces on the answer, so the two
// cannot drift apart.
constexpr int kPageSize = 25;

TSyncFrame& Frame() {
  static TSyncFrame* frame = new TSyncFrame("SalesRestoreSync");
  return *frame;
}

void RunOnUi(const std::function<void()>& fn) { Frame().OnUi(fn); }

// ---- reading the page: a missing member or JSON null gives its default;
// a member of the wrong kind or outside what a store can hold refuses the
// whole page, naming the record and the member ----

// The page's size and its nesting are bounded before it is built; the
// transfer itself is held to the same size.
constexpr size_t kMaxPageBytes = 32u * 1024u * 1024u;
constexpr int64_t kMaxCount = INT32_MAX;
constexpr int64_t kMaxRateBp = 10000;

// A type of its own lets TRun::ApplyPage tell bad page content, which earns a cooldown, from other
// errors such as a failed write.
class ERestorePageRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tests the shape only: "20240501" passes and "2024-05-01" does not, while month and day are not
// compared with a calendar.
bool IsBusinessDate(const std::string& text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class TRecordReader {
 public:
  TRecordReader(const json& o, std::string what) : o_(o), what_(std::move(what)) {}

  bool Has(const char* key) const {
    auto it = o_.find(key);
    return it != o_.end() && !it->is_null();
  }
  // Free text: a note, an address, a reason, a message.
  std::string Text(const char* key) const { return Read(key, kMaxRecordTextChars, false); }
  // A name a card or a receipt line shows.
  std::string Name(const char* key) const {
    std::string v, error;
    if (!ReadJsonShownText(o_, key, kMaxCatalogNameChars, v, error, TJsonNeed::Optional)) Refuse(error);
    return v;
  }
  // A code, a number or a time stamp: short and without control characters.
  std::string Code(const char* key) const { return Read(key, kMaxRecordIdChars, true); }
  // Blank text counts as missing, so "  " gives the fallback; a value that is present is returned
  // untrimmed.
  std::string CodeOr(const char* key, const char* fallback) const {
    const std::string v = Code(key);
    return TrimText(v).empty() ? fallback : v;
  }
  // A record id, trimmed; empty when missing.
  std::string Id(const char* key) const {
    std::string id, error;
    if (!ReadJsonRecordId(o_, key, id, error, TJsonNeed::Optional)) Refuse(error);
    return id;
  }
  // A generated id differs on each call, so INSERT OR IGNORE cannot recognise the same record by
  // it later. Repeats are held off by ApplyRestoredOrder, which leaves an order alone once it is
  // stored.
  std::string IdOrNew(const char* key) const {
    const std::string id = Id(key);
    return id.empty() ? TAppId::NewId() : id;
  }
  // An amount in minor units: never negative unless the record is a refund.
  int64_t Amount(const char* key, bool refund = false) const {
    return Whole(key, refund ? -kMaxAmountMinor : 0, kMaxAmountMinor, 0);
  }
  // The first of two members that is present.
  int64_t AmountFirst(const char* key, const char* otherKey) const {
    // Chosen by presence, not by value: basePrice 0 with priceAmount 900 gives 0, while basePrice
    // null gives 900.
    return Amount(Has(key) ? key : otherKey);
  }
  // The fallback is for a missing member and is not used to repair a bad one: with minimum 1 and
  // fallback 1, a missing quantity becomes 1, but a quantity of 0 refuses the page.
  int64_t Whole(const char* key, int64_t min, int64_t max, int64_t fallback) const {
    int64_t v = fallback;
    std::string error;
    if (!ReadJsonInt64(o_, key, min, max, v, error, TJsonNeed::Optional)) Refuse(error);
    return v;
  }
  bool Flag(const char* key, bool fallback) const {
    bool v = fallback;
    std::string error;
    if (!ReadJsonBool(o_, key, v, error, TJsonNeed::Optional)) Refuse(error);
    return v;
  }
  // Missing gives an empty list; the elements must be objects.
  const json& Objects(const char* key) const {
    // Static because the method returns a reference; a local empty list would be gone by the time
    // the caller uses it.
    static const json empty = json::array();
    auto it = o_.find(key);
    if (it == o_.end() || it->is_null()) return empty;
    if (!it->is_array()) Refuse("\"" + std::string(key) + "\" is not a list");
    // Checked up front, so the loops of ApplyRestoredOrder can build a TRecordReader on an element
    // without testing its kind.
    for (const json& e : *it)
      if (!e.is_object()) Refuse("\"" + std::string(key) + "\" holds " + DescribeJsonValue(e));
    return *it;
  }
  // The text is checked as a code first and then brought to the stored form; a missing member
  // stays empty.
  std::string Timestamp(const char* key) const { return TSalesRestoreSyncService::NormalizeTimestamp(Code(key)); }
  std::string TimestampOr(const char* key, const std::string& fallback) const {
    const std::string v = Timestamp(key);
    return v.empty() ? fallback : v;
  }
  // Marked noreturn because callers go on as if the check had passed; Objects, for example,
  // iterates the value right after its list test.
  [[noreturn]] void Refuse(const std::string& reason) const { throw ERestorePageRefused(what_ + ": " + reason); }

 private:
  std::string Read(const char* key, size_t maxChars, bool printableOnly) const {
    std::string v;
    std::string error;
    if (!ReadJsonString(o_, key, maxChars, v, error, TJsonNeed::Optional, printableOnly)) Refuse(error);
    return v;
  }

  const json& o_;
  std::string what_;
};

void BindText(TSqlQuery& q, const char* name, const std::string& v) { q.ParamByName(name).SetAsString(v); }
void BindTextOrNull(TSqlQuery& q, const char* name, const std::string& v) {
  TAppDbUtils::SetParamTextOrNull(q.ParamByName(name), v);
}
void BindInt(TSqlQuery& q, const char* name, int64_t v) { q.ParamByName(name).SetAsLargeInt(v); }

// Counts in whole months, then cuts the day to the length of the target month. 31 May 2024 minus 3
// months: 2024 * 12 + 4 - 3 = 24289, which is year 2024 and remainder 1, so February; day 31
// becomes 29 and the result is "20240229".
std::string TodayMinusMonths(int months) {
  TDateParts p = DecodeDateTime(NowLocal());
  int total = p.Year * 12 + (p.Month - 1) - months;
  p.Year = total / 12;
  p.Month = total % 12 + 1;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = days[p.Month - 1];
  // Leap years are those divisible by 4 except full centuries, unless divisible by 400: 2000 had a
  // 29 February, 1900 had not.
  if (p.Month == 2 && ((p.Year % 4 == 0 && p.Year % 100 != 0) || p.Year % 400 == 0)) last = 29;
  p.Day = std::min(p.Day, last);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.Year, p.Month, p.Day);
  return buf;
}

// Opens no write of its own; ApplyPage calls it inside its DbWrite so that the position is written
// along with the orders.
void WriteCheckpoint(const std::string& key, const std::string& value) {
  auto q = dmDatabase->NewQuery(
      "INSERT OR REPLACE INTO sync_checkpoints (checkpoint_key, checkpoint_value, updated_at) "
      "VALUES (:key, :value, :updated_at)");
  BindText(*q, "key", key);
  BindText(*q, "value", value);
  BindText(*q, "updated_at", TAppClock::NowIso());
  q->ExecSQL();
}

// The statement must take exactly one text parameter, named by param. When no row matches, found
// keeps its old value.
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

// Looks for the number in the whole orders table, not just in one store profile. If "1001" is
// taken, order "A7" is stored as "1001-R-A7"; with no number received, the order id serves as the
// number.
std::string ResolveOrderNo(const std::string& orderId, const std::string& received) {
  std::string no = TrimText(received);
  if (no.empty()) no = orderId;
  if (Exists("SELECT order_id FROM orders WHERE order_no = :order_no LIMIT 1", "order_no", no))
    no += "-R-" + orderId;
  return no;
}

// Same rule as ResolveOrderNo, but a display number counts as taken only within the same store
// profile. The number as received is stored separately in restore_original_display_order_no.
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

// paymentMethod wins when it is present, lowered and otherwise unchanged: "CARD" gives "card", and
// an unfamiliar method passes through. Without it, paymentType is mapped from its Korean or
// English word, and whatever is left becomes "other".
std::string RestorePaymentMethod(const TRecordReader& payment) {
  const std::string method = LowerAscii(TrimText(payment.Code("paymentMethod")));
  if (!method.empty()) return method;
  const std::string type = TrimText(payment.Code("paymentType"));
  if (type == "현금" || SameTextAscii(type, "cash")) return "cash";
  if (type == "신용카드" || SameTextAscii(type, "card")) return "card";
  return "other";
}

// Writes one order and its child records, parents before the rows that carry their ids. A refusal
// can come after some rows were inserted, so it must be called inside the DbWrite of ApplyPage,
// which spans the whole page.
void ApplyRestoredOrder(const json& item, const std::string& storeProfileId) {
  auto snapIt = item.find("snapshot");
  // An entry without a snapshot or order object is skipped, and so is an order without an id; the
  // rest of the page is still stored.
  if (snapIt == item.end() || !snapIt->is_object()) return;
  const json& snap = *snapIt;
  auto orderIt = snap.find("order");
  if (orderIt == snap.end() || !orderIt->is_object()) return;
  // The id is not known yet, so this reader has a general label; once the id is read, a second
  // reader on the same object names the order in its errors.
  const TRecordReader o(*orderIt, "restored order");
  const std::string id = o.Id("orderId");
  if (id.empty() || OrderExists(id)) return;  // a local order is never touched
  const std::string where = "restored order " + id;
  const TRecordReader order(*orderIt, where);
  // Three levels are read under one label: the entry holds the schema version and server id, the
  // order its own fields, and the snapshot the lists of child records.
  const TRecordReader entry(item, where);
  const TRecordReader lists(snap, where);

  const int64_t sourceVersion = entry.Whole("schemaVersion", 1, kMaxCount, 1);
  const std::string receivedDisplay = order.Code("displayOrderNo");
  const std::string displayNo = ResolveDisplayOrderNo(storeProfileId, id, receivedDisplay);
  const std::string completed = order.Timestamp("completedAt");
  // Falls back from placedAt to completedAt to the present time. The result also becomes
  // created_at of the order and of child rows that have no time of their own.
  std::string placed = order.Timestamp("placedAt");
  if (placed.empty()) placed = completed;
  if (placed.empty()) placed = TAppClock::NowIso();
  std::string businessDate = TrimText(order.Code("businessDate"));
  // Derived from the placed time: "2024-05-01T10:20:30" loses its dashes and is cut to "20240501".
  // A time in another layout, such as "2024/05/01", leaves non-digits and is refused below.
  if (businessDate.empty()) {
    businessDate = placed;
    businessDate.erase(std::remove(businessDate.begin(), businessDate.end(), '-'), businessDate.end());
    businessDate = businessDate.substr(0, 8);
  }
  if (!IsBusinessDate(businessDate)) order.Refuse("\"businessDate\" is no date (yyyymmdd)");
  const std::string now = TAppClock::NowIso();

  // The row is stored as 'synced' and restored, since its data came from the back office.
  // terminal_id is NULL, and the selling terminal survives only as the code snapshot.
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
  BindText(*q, "server_id", entry.Id("serverId"));
  BindText(*q, "order_no", ResolveOrderNo(id, order.Code("orderNo")));
  BindText(*q, "display_order_no", displayNo);
  BindText(*q, "business_date", businessDate);
  // Kept in a variable, as is the terminal code, because both decide at the end whether this
  // terminal's daily counter is raised.
  const int64_t sequence = order.Whole("terminalDailySequence", 0, kMaxCount, 0);
  BindInt(*q, "terminal_daily_sequence", sequence);
  const std::string terminalCodeSnapshot = order.Code("terminalCodeSnapshot");
  BindText(*q, "terminal_code_snapshot", terminalCodeSnapshot);
  BindText(*q, "store_profile_id", storeProfileId);
  BindText(*q, "order_type", order.CodeOr("orderType", "STORE"));
  BindText(*q, "sales_channel", order.CodeOr("salesChannel", "pos"));
  // Members read as codes are short and free of control characters; the loop after this one reads
  // free text under the larger text rule. A new column belongs in the loop whose rule fits it.
  for (const auto& [param, key] : std::initializer_list<std::pair<const char*, const char*>>{
           {"order_status", "orderStatus"}, {"payment_status", "paymentStatus"}, {"payment_method", "paymentMethod"},
           {"factura_ticket_no", "facturaTicketNo"}})
    BindText(*q, param, order.Code(key));
  for (const auto& [param, key] : std::initializer_list<std::pair<const char*, const char*>>{
           {"customer_name", "customerName"}, {"customer_phone", "customerPhone"},
           {"delivery_address", "deliveryAddress"}, {"request_note", "requestNote"},
           {"internal_note", "internalNote"}, {"order_discount_reason", "orderDiscountReason"}})
    BindText(*q, param, order.Text(key));
  BindText(*q, "parent_table_order_id", order.Id("parentTableOrderId"));
  // Amount is called without its refund argument, so a negative figure in one of these members
  // refuses the page.
  for (const auto& [param, key] : std::initializer_list<std::pair<const char*, const char*>>{
           {"subtotal_amount", "subtotalAmount"}, {"discount_amount", "discountAmount"},
           {"order_discount_value", "orderDiscountValue"}, {"service_amount", "serviceAmount"},
           {"net_amount", "netAmount"}, {"tax_amount", "taxAmount"}, {"delivery_fee", "deliveryFee"},
           {"total_amount", "totalAmount"}})
    BindInt(*q, param, order.Amount(key));
  BindInt(*q, "currency_minor_unit", order.Whole("currencyMinorUnit", 0, kMaxCurrencyMinorUnit, 0));
  BindInt(*q, "currency_display_decimals", order.Whole("currencyDisplayDecimals", 0, kMaxCurrencyMinorUnit, 0));
  BindText(*q, "order_discount_kind", order.CodeOr("orderDiscountKind", "none"));
  BindText(*q, "placed_at", placed);
  BindText(*q, "confirmed_at", order.Timestamp("confirmedAt"));
  BindText(*q, "completed_at", completed);
  BindText(*q, "cancelled_at", order.Timestamp("cancelledAt"));
  BindInt(*q, "local_revision", order.Whole("localRevision", 0, INT64_MAX, 1));
  BindText(*q, "currency_code", order.CodeOr("currencyCode", "KRW"));
  BindText(*q, "settlement_kind", order.CodeOr("settlementKind", "full"));
  BindInt(*q, "restore_source_version", sourceVersion);
  BindText(*q, "restore_original_display_order_no", receivedDisplay);
  BindText(*q, "last_synced_at", now);
  // The order keeps the time of sale as created_at; the time of restoring goes into updated_at and
  // last_synced_at.
  BindText(*q, "created_at", placed);
  BindText(*q, "updated_at", now);
  q->ExecSQL();

  const json& items = lists.Objects("items");
  for (size_t i = 0; i < items.size(); ++i) {
    const TRecordReader it(items[i], where + " line " + std::to_string(i + 1));
    // Drawn once and reused for the options of this line. A second call of IdOrNew would give
    // another id when none was received, and the options would point at no line.
    const std::string itemId = it.IdOrNew("orderItemId");
    // menu_id is NULL, so the line is not tied to a local menu entry; it lives on the server id
    // and on the name and price recorded with the sale.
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
    BindText(*iq, "menu_server_id", it.Id("menuServerId"));
    BindText(*iq, "name", it.Has("menuName") ? it.Name("menuName") : it.Name("itemName"));
    // priceAmount stands in for the base price here and for the line total below when their own
    // members are missing.
    BindInt(*iq, "base", it.AmountFirst("basePrice", "priceAmount"));
    BindInt(*iq, "qty", it.Whole(it.Has("quantity") ? "quantity" : "itemCount", 1, kMaxCount, 1));
    BindInt(*iq, "line_discount", it.Amount("lineDiscountAmount"));
    BindText(*iq, "auto_kind", it.CodeOr("autoDiscountKind", "none"));
    BindInt(*iq, "auto_value", it.Amount("autoDiscountValue"));
    BindInt(*iq, "auto_min", it.Whole("autoDiscountMinQuantity", 0, kMaxCount, 0));
    BindText(*iq, "auto_reason", it.Text("autoDiscountReason"));
    BindText(*iq, "manual_kind", it.CodeOr("manualDiscountKind", "none"));
    BindInt(*iq, "manual_value", it.Amount("manualDiscountValue"));
    BindText(*iq, "manual_reason", it.Text("manualDiscountReason"));
    BindInt(*iq, "line_total", it.AmountFirst("lineTotalAmount", "priceAmount"));
    BindText(*iq, "tax_treatment", it.CodeOr("taxTreatment", "taxable"));
    BindInt(*iq, "net", it.Amount("netAmount"));
    BindInt(*iq, "tax", it.Amount("taxAmount"));
    // A line without a sort order takes its index, so lines sent without one keep the order in
    // which they were received.
    BindInt(*iq, "sort", it.Whole("displaySortOrder", 0, kMaxCount, static_cast<int64_t>(i)));
    BindText(*iq, "now", now);
    BindText(*iq, "created_at", it.TimestampOr("createdAt", placed));
    iq->ExecSQL();
    const json& options = it.Objects("options");
    for (size_t j = 0; j < options.size(); ++j) {
      const TRecordReader op(options[j], where + " line " + std::to_string(i + 1) + " option " +
                                             std::to_string(j + 1));
      // As with the line, the local group and item ids are NULL, and names and server ids are
      // stored instead.
      auto oq = dmDatabase->NewQuery(
          "INSERT OR IGNORE INTO order_item_options (order_item_option_id, order_item_id, option_group_id, "
          "option_item_id, option_group_server_id, option_item_server_id, option_group_name_snapshot, "
          "option_item_name_snapshot, price_delta_snapshot, quantity, display_sort_order, sync_status, "
          "last_synced_at, created_at, updated_at) VALUES (:id, :item, NULL, NULL, :gs, :is, :gn, :in, :delta, "
          ":qty, :sort, 'synced', :now, :created_at, :now)");
      BindText(*oq, "id", op.IdOrNew("orderItemOptionId"));
      BindText(*oq, "item", itemId);
      BindText(*oq, "gs", op.Id("optionGroupServerId"));
      BindText(*oq, "is", op.Id("optionItemServerId"));
      BindText(*oq, "gn", op.Name("optionGroupName"));
      BindText(*oq, "in", op.Name("optionItemName"));
      // A negative price delta refuses the page, as Amount has a lower limit of 0 here.
      BindInt(*oq, "delta", op.Amount("priceDelta"));
      BindInt(*oq, "qty", op.Whole("quantity", 1, kMaxCount, 1));
      BindInt(*oq, "sort", op.Whole("displaySortOrder", 0, kMaxCount, static_cast<int64_t>(j)));
      BindText(*oq, "now", now);
      BindText(*oq, "created_at", placed);
      oq->ExecSQL();
    }
  }

  const json& payments = lists.Objects("payments");
  for (size_t i = 0; i < payments.size(); ++i) {
    const TRecordReader p(payments[i], where + " payment " + std::to_string(i + 1));
    const std::string meta = p.Text("paymentMetaJson");
    TOrderPaymentEntry tender;
    // The tender columns are not members of the payment record; they are derived from its meta
    // text. That text is stored as received whether or not it holds a tender.
    const bool hasTender = TOrderPaymentRepository::TryParseTenderMeta(meta, tender);
    auto pq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, "
        "is_delivery_payment, approval_no, card_bin, card_last4, payment_meta_json, tender_currency_code, "
        "tender_minor_unit, tender_amount, tender_rate_num, tender_rate_den, sync_status, last_synced_at, "
        "created_at, updated_at) VALUES (:id, :order_id, :method, :amount, :paid_at, :delivery, :approval, :bin, "
        ":last4, :meta, :tc, :tmu, :ta, :trn, :trd, 'synced', :now, :created_at, :now)");
    BindText(*pq, "id", p.IdOrNew("orderPaymentId"));
    BindText(*pq, "order_id", id);
    BindText(*pq, "method", RestorePaymentMethod(p));
    BindInt(*pq, "amount", p.AmountFirst("paymentAmount", "amount"));
    // Falls back to the completion time, which may itself be empty for an order that was not
    // completed; the placed time is not used here.
    BindText(*pq, "paid_at", p.TimestampOr("paidAt", completed));
    BindInt(*pq, "delivery", p.Flag("isDeliveryPayment", false) ? 1 : 0);
    BindText(*pq, "approval", p.Code("approvalNo"));
    BindText(*pq, "bin", p.Code("cardBin"));
    BindText(*pq, "last4", p.Code("cardLast4"));
    BindText(*pq, "meta", meta);
    if (hasTender) {
      BindText(*pq, "tc", tender.TenderCurrency);
      BindInt(*pq, "tmu", tender.TenderMinorUnit);
      BindInt(*pq, "ta", tender.TenderAmount);
      BindInt(*pq, "trn", tender.TenderRateNum);
      BindInt(*pq, "trd", tender.TenderRateDen);
    } else {
      // The five tender columns are filled together or cleared together, so a row does not hold
      // half a tender.
      for (const char* n : {"tc", "tmu", "ta", "trn", "trd"}) pq->ParamByName(n).Clear();
    }
    BindText(*pq, "now", now);
    BindText(*pq, "created_at", placed);
    pq->ExecSQL();
  }

  const json& attempts = lists.Objects("paymentAttempts");
  for (size_t i = 0; i < attempts.size(); ++i) {
    const TRecordReader a(attempts[i], where + " payment attempt " + std::to_string(i + 1));
    const std::string attemptId = a.Id("paymentAttemptId");
    // No id is made up here, unlike for lines and payments: an audit row is identified by the
    // attempt it came from, and refunds refer to that same id.
    if (attemptId.empty()) continue;
    // Attempts go to an audit table of their own. The other lists use INSERT OR IGNORE, but here a
    // row with the same source id is replaced by the one just received.
    auto aq = dmDatabase->NewQuery(
        "INSERT OR REPLACE INTO restored_payment_attempt_audits (source_attempt_id, order_id, payment_method, amount, "
        "approval_status, finalization_status, recovery_status, approval_no, van_transaction_no, response_code, "
        "response_message, approved_at, finalized_at, source_json, restored_at) VALUES (:id, :order_id, :method, "
        ":amount, :as, :fs, :rs, :approval, :van, :code, :msg, :approved, :finalized, :src, :now)");
    BindText(*aq, "id", attemptId);
    BindText(*aq, "order_id", id);
    BindText(*aq, "method", RestorePaymentMethod(a));
    BindInt(*aq, "amount", a.Amount("amount"));
    BindText(*aq, "as", a.Code("approvalStatus"));
    BindText(*aq, "fs", a.Code("finalizationStatus"));
    BindText(*aq, "rs", a.Code("recoveryStatus"));
    BindText(*aq, "approval", a.Code("approvalNo"));
    BindText(*aq, "van", a.Code("vanTransactionNo"));
    BindText(*aq, "code", a.Code("responseCode"));
    BindText(*aq, "msg", a.Text("responseMessage"));
    BindText(*aq, "approved", a.Timestamp("approvedAt"));
    BindText(*aq, "finalized", a.Timestamp("finalizedAt"));
    // Its nesting was bounded with the page, so writing it back is safe.
    BindText(*aq, "src", attempts[i].dump(-1, ' ', false, json::error_handler_t::replace));
    BindText(*aq, "now", now);
    aq->ExecSQL();
  }

  const json& logs = lists.Objects("statusLogs");
  for (size_t i = 0; i < logs.size(); ++i) {
    const TRecordReader l(logs[i], where + " status log " + std::to_string(i + 1));
    const std::string logId = l.Id("orderStatusLogId");
    // A log entry without an id is left out rather than given a new one.
    if (logId.empty()) continue;
    auto lq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO order_status_logs (order_status_log_id, order_id, from_status, to_status, "
        "changed_by_terminal_id, changed_by_user_code, remark, changed_at, sync_status, last_synced_at, created_at, "
        "updated_at) VALUES (:id, :order_id, :from, :to, NULL, :user, :remark, :changed, 'synced', :now, "
        ":created_at, :now)");
    BindText(*lq, "id", logId);
    BindText(*lq, "order_id", id);
    BindText(*lq, "from", l.Code("fromStatus"));
    BindText(*lq, "to", l.Code("toStatus"));
    BindText(*lq, "user", l.Code("changedByUserCode"));
    BindText(*lq, "remark", l.Text("remark"));
    BindText(*lq, "changed", l.Timestamp("changedAt"));
    BindText(*lq, "now", now);
    BindText(*lq, "created_at", placed);
    lq->ExecSQL();
  }

  const json& refunds = lists.Objects("refundTransactions");
  for (size_t i = 0; i < refunds.size(); ++i) {
    const TRecordReader r(refunds[i], where + " refund " + std::to_string(i + 1));
    const std::string refundId = r.Id("refundTransactionId");
    if (refundId.empty()) continue;
    // payment_attempt_id stays NULL because restored attempts are kept in the audit table; their
    // id goes into restored_source_payment_attempt_id instead.
    auto rq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO refund_transactions (refund_transaction_id, order_id, order_payment_id, "
        "payment_attempt_id, restored_source_payment_attempt_id, refund_status, refund_method, refund_amount, "
        "refund_reason, approval_no, response_code, response_message, refunded_at, printed_at, sync_status, "
        "last_synced_at, created_at, updated_at) VALUES (:id, :order_id, :payment, NULL, :attempt, :status, "
        ":method, :amount, :reason, :approval, :code, :msg, :refunded, :printed, 'synced', :now, :created_at, :now)");
    BindText(*rq, "id", refundId);
    BindText(*rq, "order_id", id);
    BindTextOrNull(*rq, "payment", r.Id("orderPaymentId"));
    BindText(*rq, "attempt", r.Id("paymentAttemptId"));
    BindText(*rq, "status", r.Code("refundStatus"));
    BindText(*rq, "method", r.CodeOr("refundMethod", "other"));
    // Refund amounts may carry either sign and are stored as received, so -500 and 500 both pass.
    // The tax figures of refunds below follow the same rule.
    BindInt(*rq, "amount", r.Amount("refundAmount", true));
    BindText(*rq, "reason", r.Text("refundReason"));
    BindText(*rq, "approval", r.Code("approvalNo"));
    BindText(*rq, "code", r.Code("responseCode"));
    BindText(*rq, "msg", r.Text("responseMessage"));
    BindText(*rq, "refunded", r.Timestamp("refundedAt"));
    BindText(*rq, "printed", r.Timestamp("printedAt"));
    BindText(*rq, "now", now);
    BindText(*rq, "created_at", placed);
    rq->ExecSQL();
  }

  const json& taxLines = lists.Objects("taxLines");
  for (size_t i = 0; i < taxLines.size(); ++i) {
    const TRecordReader t(taxLines[i], where + " tax line " + std::to_string(i + 1));
    // The tax lines are stored as sent and not worked out again from rate and base, so the
    // restored order keeps the tax of the original sale.
    auto tq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO order_tax_lines (order_tax_line_id, order_id, tax_code, tax_name, calc_mode, rate_bp, "
        "base_amount, tax_amount, sort_order, created_at) VALUES (:id, :order_id, :code, :name, :mode, :rate, :base, "
        ":tax, :sort, :created_at)");
    BindText(*tq, "id", t.IdOrNew("orderTaxLineId"));
    BindText(*tq, "order_id", id);
    BindText(*tq, "code", t.Code("taxCode"));
    BindText(*tq, "name", t.Name("taxName"));
    BindText(*tq, "mode", t.CodeOr("calcMode", "additive"));
    // The member name is picked by presence, so a rateBp of 0 is used even when taxRateBp holds
    // another value. A rate outside 0 to 10000 refuses the page.
    BindInt(*tq, "rate", t.Whole(t.Has("rateBp") ? "rateBp" : "taxRateBp", 0, kMaxRateBp, 0));
    BindInt(*tq, "base", t.Amount("baseAmount"));
    BindInt(*tq, "tax", t.Amount("taxAmount"));
    BindInt(*tq, "sort", t.Whole("sortOrder", 0, kMaxCount, static_cast<int64_t>(i)));
    BindText(*tq, "created_at", t.TimestampOr("createdAt", placed));
    tq->ExecSQL();
  }

  const json& refundTaxLines = lists.Objects("refundTaxLines");
  for (size_t i = 0; i < refundTaxLines.size(); ++i) {
    const TRecordReader t(refundTaxLines[i], where + " refund tax line " + std::to_string(i + 1));
    const std::string refundId = t.Id("refundTransactionId");
    // Without the refund it belongs to, the tax line has nothing to attach to and is skipped. This
    // list is read after the refunds so that their rows come first.
    if (refundId.empty()) continue;
    auto tq = dmDatabase->NewQuery(
        "INSERT OR IGNORE INTO refund_tax_lines (refund_tax_line_id, refund_transaction_id, order_id, "
        "tax_definition_code, rate_bp, refunded_taxable_base_amount, refunded_tax_amount, created_at) VALUES (:id, "
        ":refund, :order_id, :code, :rate, :base, :tax, :created_at)");
    BindText(*tq, "id", t.IdOrNew("refundTaxLineId"));
    BindText(*tq, "refund", refundId);
    BindText(*tq, "order_id", id);
    BindText(*tq, "code", t.Code("taxDefinitionCode"));
    BindInt(*tq, "rate", t.Whole(t.Has("rateBp") ? "rateBp" : "taxRateBp", 0, kMaxRateBp, 0));
    BindInt(*tq, "base", t.Amount("refundedTaxableBaseAmount", true));
    BindInt(*tq, "tax", t.Amount("refundedTaxAmount", true));
    BindText(*tq, "created_at", t.TimestampOr("createdAt", placed));
    tq->ExecSQL();
  }

  // New sales of this terminal never reuse a restored sequence number.
  const std::string terminalCode = TStoreContextService::GetTerminalCode();
  // An order of another terminal must not move this terminal's counter, so the codes are compared,
  // ignoring blanks at the ends and ASCII case. Sequence 0 means that none was received.
  if (sequence > 0 && SameTextAscii(TrimText(terminalCodeSnapshot), TrimText(terminalCode))) {
    // MAX keeps the counter from going back: with 12 stored, a restored 9 leaves 12 and a restored
    // 15 raises it to 15. Restored orders may therefore arrive in any sequence.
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

// The user may sign out or change store while a page is on its way. Building the prefix again and
// comparing it catches a change of server, server store or local store.
bool SessionMatches(const std::string& prefix) {
  return TServerSessionService::IsSignedIn() && TSalesRestoreSyncService::CheckpointPrefix() == prefix;
}

// One download and its outcome. Start fills the session values and the position before the worker
// begins; later the worker and the UI steps use the fields in turn.
struct TRun {
  std::string BaseUrl, AuthToken, ServerStoreId, TerminalId, Prefix, FromDate, AfterDate, AfterId;
  std::function<void()> OnDone;
  std::string PageJson;
  json Page;  // read on the worker
  // Set by the branch that failed just before ApplyCooldown reads it.
  int RetryAfterSeconds = 0;

  void ApplyCooldown() {
    // A cooldown earned by the former session is dropped, so it does not hold up the new one.
    if (!SessionMatches(Prefix)) return;
    Frame().SetCooldownUntil(TSalesSyncService::ComputeCooldownUntil(RetryAfterSeconds));
  }
  void ApplyPage() {
    // Storing the page now would put one store's orders under another store's profile, because
    // ApplyPage asks for the current store id.
    if (!SessionMatches(Prefix)) {
      LogLine("SalesRestoreSync: session changed, discard page");
      return;
    }
    try {
      TSalesRestoreSyncService::ApplyPage(Page, Prefix, FromDate);
    } catch (const ERestorePageRefused& e) {
      // A page no store could hold is not fetched again at once.
      LogLine(std::string("SalesRestoreSync.ApplyPage: ") + e.what());
      RetryAfterSeconds = 60;
      ApplyCooldown();
    } catch (const std::exception& e) {
      // Just logged: an error that is not a refusal, such as a failed write, sets no cooldown.
      LogLine(std::string("SalesRestoreSync.ApplyPage: ") + e.what());
    }
  }
  void Execute(const TWorkerToken& token, uint64_t generation) {
    try {
      TServerCatalogResult r;
      bool transportFailed = false;
      // Has its own try so that an exception from the request leads to the cooldown below, and not
      // merely to the log line of the outer catch.
      try {
        r = TServerApiClient::DownloadSalesRestorePage(BaseUrl, AuthToken, ServerStoreId, TerminalId, FromDate,
                                                       AfterDate, AfterId, kPageSize);
      } catch (const std::exception& e) {
        LogLine(std::string("SalesRestoreSync HTTP exception: ") + e.what());
        transportFailed = true;
      }
      // The first matching case wins. A stopped run does nothing more, not even a cooldown. An
      // expired sign-in sets none either, as a later Start takes the token that is current then.
      if (token.Terminated()) {
      } else if (transportFailed) {
        RetryAfterSeconds = 60;
        RunOnUi([&] { ApplyCooldown(); });
      } else if (r.RateLimited) {
        // The waiting time comes from the answer here; the other failures use fixed times.
        RetryAfterSeconds = r.RetryAfterSec;
        RunOnUi([&] { ApplyCooldown(); });
      } else if (r.AuthExpired) {
      } else if (r.Success) {
        PageJson = r.Body;
        bool read = false;
        try {
          // Parsed and checked here, so the UI thread only writes.
          Page = TSalesRestoreSyncService::ReadPage(PageJson);
          read = true;
        } catch (const std::exception& e) {
          LogLine(std::string("SalesRestoreSync.ApplyPage: ") + e.what());
          RetryAfterSeconds = 60;
          // The page was unreadable, so asking again at once would most likely bring the same
          // answer; the position is unchanged because ApplyPage is not reached.
          RunOnUi([&] { ApplyCooldown(); });
        }
        PageJson.clear();
        if (read) RunOnUi([&] { ApplyPage(); });
      } else {
        LogLine("SalesRestoreSync failed: " + r.ErrorMessage);
        // HTTP 404 waits ten minutes, other failures one minute.
        RetryAfterSeconds = r.HttpStatus == 404 ? 600 : 60;
        RunOnUi([&] { ApplyCooldown(); });
      }
    } catch (const std::exception& e) {
      LogLine(std::string("SalesRestoreSync: ") + e.what());
    }
    // Reached on each path above, including exceptions. The empty step means that, unlike the
    // quantity sync, this run has no result of its own to record.
    Frame().Finish(token, generation, {}, OnDone);
  }
};

}  // namespace

// Lower case and dropped trailing slashes make two spellings of the same server share their
// progress. With server store S1 and local store L2 the key ends in "|S1|L2". A change to this
// format makes stored progress unfindable, and the restore starts over.
std::string TSalesRestoreSyncService::CheckpointPrefix() {
  std::string base = LowerAscii(TrimText(TServerSessionService::GetServerBaseUrl()));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return "sales_restore:" + base + "|" + TrimText(TServerSessionService::GetServerStoreId()) + "|" +
         TrimText(TStoreContextService::GetStoreId());
}

// A key that is missing and one stored with empty text both return an empty string; Start reads
// either as no position.
std::string TSalesRestoreSyncService::ReadCheckpoint(const std::string& key) {
  auto q = dmDatabase->NewQuery("SELECT checkpoint_value FROM sync_checkpoints WHERE checkpoint_key = :key");
  BindText(*q, "key", key);
  q->Open();
  const std::string v = q->Eof() ? std::string() : q->Field(0).AsString();
  q->Close();
  return v;
}

// A missing or unreadable setting gives 3 months, 0 is raised to 1 and 24 is cut to 12. Start uses
// it only while no from date is stored, so changing the setting later does not move a restore
// already under way.
int TSalesRestoreSyncService::GetRestoreMonths() {
  auto q = dmDatabase->NewQuery("SELECT setting_value FROM app_settings WHERE setting_key = 'sales_restore_months'");
  q->Open();
  const std::string text = q->Eof() ? std::string() : TrimText(q->Field(0).AsString());
  q->Close();
  const int64_t months = TryStrToInt64(text).value_or(3);
  return static_cast<int>(std::clamp<int64_t>(months, 1, 12));
}

// Exactly 14 digits are rewritten: "20240501102030" becomes "2024-05-01T10:20:30". Other text is
// returned trimmed but not checked, and empty stays empty.
std::string TSalesRestoreSyncService::NormalizeTimestamp(const std::string& text) {
  const std::string t = TrimText(text);
  if (t.size() == 14 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(8, 2) + ":" +
           t.substr(10, 2) + ":" + t.substr(12, 2);
  return t;
}

// Touches no database, so the worker can call it. It checks the page's own members and that its
// entries are objects; the fields inside an order are checked later, while ApplyRestoredOrder
// writes them.
json TSalesRestoreSyncService::ReadPage(const std::string& pageJson) {
  json page;
  std::string error;
  if (!TryParseJsonInput(pageJson, page, error, {kMaxPageBytes, 64}))
    throw ERestorePageRefused("Sales restore page refused: " + error);
  if (!page.is_object()) throw ERestorePageRefused("Sales restore response is not an object.");
  const TRecordReader reader(page, "Sales restore page refused");
  // The values are dropped on purpose: reading them here refuses a wrong kind on the worker,
  // before ApplyPage reads the same members again.
  reader.Flag("complete", false);
  reader.Flag("dayComplete", true);
  const std::string businessDate = TrimText(reader.Code("businessDate"));
  if (!businessDate.empty() && !IsBusinessDate(businessDate))
    reader.Refuse("\"businessDate\" is no date (yyyymmdd)");
  std::string nextAfterId;
  // Allowed the length of free text but no control characters. ApplyPage reads it without the
  // second test, so a page must pass through here first.
  if (!ReadJsonString(page, "nextAfterId", kMaxRecordTextChars, nextAfterId, error, TJsonNeed::Optional, true))
    reader.Refuse(error);
  const json& items = reader.Objects("items");
  // More orders than were asked for is no page of ours.
  if (items.size() > static_cast<size_t>(kPageSize))
    reader.Refuse(std::to_string(items.size()) + " orders for a page of " + std::to_string(kPageSize));
  return page;
}

// Expects a page that came from ReadPage. Missing flags mean that the restore is not complete but
// that the day is.
void TSalesRestoreSyncService::ApplyPage(const json& page, const std::string& prefix, const std::string& fromDate) {
  const TRecordReader reader(page, "Sales restore page refused");
  const bool complete = reader.Flag("complete", false);
  const bool dayComplete = reader.Flag("dayComplete", true);
  const std::string businessDate = TrimText(reader.Code("businessDate"));
  const std::string nextAfterId = reader.Text("nextAfterId");
  const json& items = reader.Objects("items");
  const std::string storeProfileId = TStoreContextService::GetStoreId();
  // One write covers the orders and the position. Were the position stored on its own and the
  // orders failed, the next run would ask for what follows and those orders would be missed.
  DbWrite([&] {
    for (const json& item : items) {
      try {
        ApplyRestoredOrder(item, storeProfileId);
      } catch (const ERestorePageRefused& e) {
        throw ERestorePageRefused(std::string("Sales restore page refused: ") + e.what());
      }
    }
    // Written with each page, so later runs keep the start date of the first one although today's
    // date moves on.
    WriteCheckpoint(prefix + ":from_business_date", fromDate);
    // Once this is "1", Start returns early and HasPendingRestore reports false for this prefix.
    if (complete) WriteCheckpoint(prefix + ":complete", "1");
    WriteCheckpoint(prefix + ":after_business_date", businessDate);
    // An id is kept only in the middle of a day. With day "20240501" unfinished and nextAfterId
    // "A25", the next request carries both; with the day finished it carries the date and an empty
    // id.
    WriteCheckpoint(prefix + ":after_id", complete || dayComplete ? std::string() : nextAfterId);
    // With the page: a restored number is never drawn again once its order is stored.
    if (!businessDate.empty()) TOrderRepository().RebuildDailyCounters(storeProfileId, businessDate);
  });
}

// Reads and applies a page in one call on the caller's thread, which therefore has to be one that
// may write to the database.
void TSalesRestoreSyncService::ApplyPageJson(const std::string& pageJson, const std::string& prefix,
                                             const std::string& fromDate) {
  ApplyPage(ReadPage(pageJson), prefix, fromDate);
}

// Looks only at the sign-in and the checkpoint, so it also returns true while a run is active or a
// cooldown is waited out.
bool TSalesRestoreSyncService::HasPendingRestore() {
  if (!TServerSessionService::IsSignedIn()) return false;
  return ReadCheckpoint(CheckpointPrefix() + ":complete") != "1";
}

bool TSalesRestoreSyncService::IsRunning() {
  return Frame().IsRunning();
}

// Reads its checkpoints directly and not through RunOnUi, so it belongs on the thread that uses
// the database. The early returns drop onDone without calling it.
void TSalesRestoreSyncService::Start(std::function<void()> onDone) {
  if (Frame().Refusal() != TSyncFrame::TRefusal::None) return;
  const std::string prefix = CheckpointPrefix();
  // The stored position is checked before a TRun is built, so a finished restore costs one lookup
  // and no request.
  if (ReadCheckpoint(prefix + ":complete") == "1") return;
  auto run = std::make_shared<TRun>();
  run->BaseUrl = TServerSessionService::GetServerBaseUrl();
  run->AuthToken = TServerSessionService::GetAuthToken();
  run->ServerStoreId = TServerSessionService::GetServerStoreId();
  run->TerminalId = TStoreContextService::GetTerminalId();
  run->Prefix = prefix;
  run->FromDate = ReadCheckpoint(prefix + ":from_business_date");
  if (run->FromDate.empty()) run->FromDate = TodayMinusMonths(GetRestoreMonths());
  // Both are empty on the first run, which then asks from the start date on.
  run->AfterDate = ReadCheckpoint(prefix + ":after_business_date");
  run->AfterId = ReadCheckpoint(prefix + ":after_id");
  run->OnDone = std::move(onDone);
  // Taken after the database reads, so the lock is held only for starting the worker. The lambda
  // shares ownership of the run and keeps it alive for Execute.
  std::lock_guard<std::mutex> g(Frame().Lock);
  Frame().StartLocked([run](const TWorkerToken& token, uint64_t generation) { run->Execute(token, generation); });
}

void TSalesRestoreSyncService::Shutdown() {
  Frame().Stop();
}

// Ends the active run first, then clears the cooldown and lets the frame start again. The
// checkpoints are left alone, so restore progress in the database outlasts this call.
void TSalesRestoreSyncService::ResetForTests() {
  Shutdown();
  Frame().SetCooldownUntil(0);
  Frame().Reopen();
}

}  // namespace varnel
