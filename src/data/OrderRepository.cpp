/*
 * Numbers orders per business day and terminal, saves and loads them with their lines, options and
 * tax lines, and moves them through their statuses. Numbers come from a counter table that is
 * compared with the orders already stored, so either source can be behind without a number being
 * given twice. A save first looks for lines held by other orders, then writes the order row,
 * clears the old lines and inserts the new ones, all in one write. Loading runs the other way and
 * serves both plain orders and table orders, which live in tables of their own. The status methods
 * change the order row and, for most of them, add a log row in the same write.
 */
#include "data/OrderRepository.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/SchemaUpgrade.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/SalesHistoryQuery.h"

namespace varnel {

namespace {

// The highest number a terminal can draw in one business day; it is also the largest that fits the
// four digits of the display number.
constexpr int kMaxDailySequence = 9999;

// The counter row is keyed by store, business date and terminal id. Taking the larger of the
// stored and the new number means a counter never goes down: with 12 stored, a write of 9 leaves
// 12. The terminal code and the time are replaced even then.
std::unique_ptr<TSqlQuery> CounterUpsert() {
  return dmDatabase->NewQuery(
      "INSERT INTO order_daily_counters (store_profile_id, business_date, terminal_id, terminal_code, last_sequence, "
      "updated_at) VALUES (:store_profile_id, :business_date, :terminal_id, :terminal_code, :last_sequence, "
      ":updated_at) ON CONFLICT(store_profile_id, business_date, terminal_id) DO UPDATE SET terminal_code = "
      "excluded.terminal_code, last_sequence = MAX(order_daily_counters.last_sequence, excluded.last_sequence), "
      "updated_at = excluded.updated_at");
}

// One run of the counter upsert; a caller with many counters passes one query for all.
void UpsertCounter(TSqlQuery& q, const std::string& store, const std::string& businessDate,
                   const std::string& terminalId, const std::string& code, int sequence, const std::string& now) {
  // All six parameters are set on every run, which is what lets one query serve many counters.
  q.ParamByName("store_profile_id").SetAsString(store);
  q.ParamByName("business_date").SetAsString(businessDate);
  q.ParamByName("terminal_id").SetAsString(terminalId);
  q.ParamByName("terminal_code").SetAsString(code);
  q.ParamByName("last_sequence").SetAsLargeInt(sequence);
  q.ParamByName("updated_at").SetAsString(now);
  q.ExecSQL();
}

// One result row of DailyMaxima. Code is the trimmed code with "POS" for blank, not the text as
// stored.
struct TDailyMaximum {
  std::string BusinessDate, Code;
  int64_t MaxSequence;
};

// The largest sequence of every business date and terminal code (the
// trimmed stored code, "POS" when blank) among the store's numbered orders,
// by date and then code, as a GROUP BY of all of them would give it. It
// walks the index of numbered orders down from its last entry, one seek for
// the top of each date and stored code, so it costs as many seeks as there
// are days rather than a pass over every order. One date only when given.
std::vector<TDailyMaximum> DailyMaxima(const std::string& store, const std::string& date) {
  // Selects the code twice: as stored, because the seeks below continue from the stored text, and
  // trimmed as "code", because the results are grouped by that.
  const std::string select =
      "SELECT business_date, terminal_code_snapshot, CASE WHEN TRIM(COALESCE(terminal_code_snapshot, '')) = '' THEN "
      "'POS' ELSE TRIM(terminal_code_snapshot) END AS code, terminal_daily_sequence FROM orders WHERE "
      "store_profile_id = :store_profile_id AND business_date IS NOT NULL AND " + std::string(kOrderNumbered);
  // With everything descending, the first row is the newest date, its highest stored code and that
  // code's highest sequence, so one row is all a seek has to read.
  const std::string top = " ORDER BY business_date DESC, terminal_code_snapshot DESC, terminal_daily_sequence DESC LIMIT 1";
  // Four forms of the same select: the starting day, the next older day, the next lower code
  // within a day, and the NULL code of a day.
  auto newest = dmDatabase->NewQuery(select + (date.empty() ? "" : " AND business_date = :business_date") + top);
  auto before = dmDatabase->NewQuery(select + " AND business_date < :business_date" + top);
  auto lowerCode = dmDatabase->NewQuery(select + " AND business_date = :business_date AND terminal_code_snapshot < :code" + top);
  // Needs a query of its own because "less than" is never true for NULL in SQL, so the query for
  // lower codes cannot reach those orders.
  auto nullCode = dmDatabase->NewQuery(select + " AND business_date = :business_date AND terminal_code_snapshot IS NULL" + top);
  for (TSqlQuery* q : {newest.get(), before.get(), lowerCode.get(), nullCode.get()})
    q->ParamByName("store_profile_id").SetAsString(store);
  if (!date.empty()) newest->ParamByName("business_date").SetAsString(date);

  std::vector<TDailyMaximum> newestFirst;
  // Collects one day. Stored codes that differ only in outer spaces meet under one key: "T1" with
  // 7 and "T1 " with 9 become T1 with 9. Being a map, it also holds the codes sorted.
  std::map<std::string, int64_t> codes;
  auto take = [&codes](TSqlQuery& q) {
    int64_t& max = codes.try_emplace(q.FieldByName("code").AsString(), 0).first->second;
    max = std::max(max, q.FieldByName("terminal_daily_sequence").AsLargeInt());
  };
  TSqlQuery* dayQuery = newest.get();
  for (;;) {
    dayQuery->Open();
    if (dayQuery->Eof()) break;
    const std::string day = dayQuery->FieldByName("business_date").AsString();
    // Remembered before the query is closed, because the NULL is lost once the code has been read
    // as text.
    bool nullSeen = dayQuery->FieldByName("terminal_code_snapshot").IsNull();
    std::string stored = dayQuery->FieldByName("terminal_code_snapshot").AsString();
    // Emptied for each day, or the maxima of a newer day would leak into an older one.
    codes.clear();
    take(*dayQuery);
    dayQuery->Close();
    // A NULL code sorts first, so a day whose top is NULL has no other code.
    for (lowerCode->ParamByName("business_date").SetAsString(day); !nullSeen;) {
      // Steps down one stored code at a time. For a day with the codes B, A and NULL, the top row
      // gave B, the first seek gives A, the second finds nothing and ends the loop, and the NULL
      // query below adds the last.
      lowerCode->ParamByName("code").SetAsString(stored);
      lowerCode->Open();
      if (lowerCode->Eof()) break;
      stored = lowerCode->FieldByName("terminal_code_snapshot").AsString();
      take(*lowerCode);
      lowerCode->Close();
    }
    // The loop leaves with the query still open when a seek finds nothing, so it is closed here
    // before the next day uses it.
    lowerCode->Close();
    if (!nullSeen) {
      nullCode->ParamByName("business_date").SetAsString(day);
      nullCode->Open();
      if (!nullCode->Eof()) take(*nullCode);
      nullCode->Close();
    }
    // Codes are added from last to first because days arrive newest first too; one reversal at the
    // end then puts both dates and codes in ascending order.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) newestFirst.push_back({day, it->first, it->second});
    if (!date.empty()) break;
    // From the second day on, the search continues strictly below the day just finished, so each
    // turn moves to an older date and the loop ends.
    before->ParamByName("business_date").SetAsString(day);
    dayQuery = before.get();
  }
  // Reached with the query open when no further day was found.
  dayQuery->Close();
  return std::vector<TDailyMaximum>(newestFirst.rbegin(), newestFirst.rend());
}

// Orders placed before the cutoff hour belong to the day before. With a cutoff of 5, an order at
// 04:30 goes to the previous day and one at 05:00 to its own; a cutoff of 0 never shifts. Whole
// days are counted as 1.0, so the subtraction also crosses months and years.
std::string BusinessDateOf(TDateTime placed, int cutoffHour) {
  TDateParts p = DecodeDateTime(placed);
  TDateTime day = EncodeDateTime(TDateParts{p.Year, p.Month, p.Day, 0, 0, 0, 0});
  if (p.Hour < cutoffHour) day -= 1.0;
  return FormatDateTime("yyyymmdd", day);
}

}  // namespace

// The first non-blank of hint and terminal id, trimmed, else "POS". The result is never empty, and
// the lookup by code in AllocateDailySequence relies on that.
std::string TOrderRepository::ResolveTerminalCode(const std::string& hint, const std::string& terminalId) {
  std::string code = TrimText(hint);
  if (code.empty()) code = TrimText(terminalId);
  return code.empty() ? std::string("POS") : code;
}

// Draws the next number of a terminal for one business date and records it in the counter. With
// the counter at 7 and a stored order at 9, the number is 10 and the display number ends in
// "-0010". The three results are set only after the write has finished, so a failure leaves the
// caller's variables unchanged.
void TOrderRepository::AllocateDailySequence(const std::string& storeProfileId, const std::string& terminalId,
                                             const std::string& terminalCodeHint, const std::string& businessDate,
                                             int& sequence, std::string& terminalCode, std::string& displayOrderNo) {
  const std::string code = ResolveTerminalCode(terminalCodeHint, terminalId);
  // Read and counted up inside a write: the caller's when one runs, else one
  // of its own, so that a number drawn ahead of the sale's write (a draft for
  // the card terminal, a restored table) holds no write lock meanwhile and is
  // not taken back when the idle read ends.
  int64_t next = 0;
  DbWrite([&] {
    // Stays 0 when the terminal has no counter yet for this date.
    int64_t counter = 0;
    {
      // The counter covers numbers that were drawn but have not reached an order yet; the stored
      // orders alone would not show them.
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "SELECT last_sequence FROM order_daily_counters WHERE store_profile_id = :store_profile_id AND "
          "business_date = :business_date AND terminal_id = :terminal_id");
      q->ParamByName("store_profile_id").SetAsString(storeProfileId);
      q->ParamByName("business_date").SetAsString(businessDate);
      q->ParamByName("terminal_id").SetAsString(terminalId);
      q->Open();
      if (!q->Eof()) counter = q->FieldByName("last_sequence").AsLargeInt();
      q->Close();
    }
    // The orders are searched by code, not by terminal id, so numbers used under the same code by
    // another terminal id are respected too.
    int64_t stored = 0;
    {
      // The resolved code is never empty, so a NULL code cannot match and the
      // plain comparison finds the same orders, through the day-and-code index
      // instead of a pass over the day's orders.
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "SELECT COALESCE(MAX(terminal_daily_sequence), 0) AS max_seq FROM orders WHERE store_profile_id = "
          ":store_profile_id AND business_date = :business_date AND terminal_code_snapshot = :terminal_code AND "
          "terminal_daily_sequence > 0");
      q->ParamByName("store_profile_id").SetAsString(storeProfileId);
      q->ParamByName("business_date").SetAsString(businessDate);
      q->ParamByName("terminal_code").SetAsString(code);
      q->Open();
      if (!q->Eof()) stored = q->FieldByName("max_seq").AsLargeInt();
      q->Close();
    }
    // The larger source wins, whichever is behind. With neither a counter nor an order for the
    // day, the first number is 1.
    next = std::max(counter, stored) + 1;
    // 9999 is still given out and 10000 is refused. The throw comes before the upsert, so the
    // counter is not raised by a refused draw.
    if (next > kMaxDailySequence) {
      char buf[256];
      std::snprintf(buf, sizeof buf, "Daily order sequence exceeded %04d for terminal %s on business date %s.",
                    kMaxDailySequence, code.c_str(), businessDate.c_str());
      throw std::runtime_error(buf);
    }
    // Stored in the same write that read the two maxima, so the number is on record before the
    // caller gets to use it.
    UpsertCounter(*CounterUpsert(), storeProfileId, businessDate, terminalId, code, static_cast<int>(next),
                  TAppClock::NowIso());
  });
  sequence = static_cast<int>(next);
  terminalCode = code;
  char buf[64];
  // The precision pads with zeros: 7 becomes "-0007". The parts are joined as date, code and
  // number.
  std::snprintf(buf, sizeof buf, "-%.4d", sequence);
  displayOrderNo = businessDate + "-" + code + buf;
}

// Marks a number that an order already carries as used, without drawing a new one. If the counter
// stands at 5 and 8 is kept, the next draw gives at least 9; if it stands at 12, it stays there.
// The limit of AllocateDailySequence is not checked here.
void TOrderRepository::KeepDailySequenceTaken(const std::string& storeProfileId, const std::string& terminalId,
                                              const std::string& terminalCode, const std::string& businessDate,
                                              int sequence) {
  UpsertCounter(*CounterUpsert(), storeProfileId, businessDate, terminalId,
                ResolveTerminalCode(terminalCode, terminalId), sequence, TAppClock::NowIso());
}

// Gives numbers to orders that lack them, oldest first, so that within a day and terminal the
// sequence follows the order of creation. It draws through AllocateDailySequence, hence an order
// filled in late continues after the numbers already in use and does not fill gaps between them. A
// full day makes that call throw and ends the run; orders handled before it have had their update.
void TOrderRepository::BackfillOrderNumbers(const std::string& storeProfileId, int cutoffHour) {
  struct TTarget {
    std::string OrderId, TerminalId, PlacedAt;
  };
  // The whole list is read before any update, because giving an order its number takes it out of
  // the very condition this query selects by.
  std::vector<TTarget> targets;
  {
    auto q = dmDatabase->NewQuery();
    // Served by the index of exactly these orders: no pass over numbered ones.
    q->SetSql("SELECT order_id, terminal_id, placed_at FROM orders WHERE store_profile_id = :store_profile_id AND " +
              std::string(kOrderNumberingMissing) + " ORDER BY created_at, order_id");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    for (q->Open(); !q->Eof(); q->Next())
      targets.push_back({q->FieldByName("order_id").AsString(), q->FieldByName("terminal_id").AsString(),
                         q->FieldByName("placed_at").AsString()});
    q->Close();
  }
  if (targets.empty()) return;
  // One time stamp for the whole run.
  const std::string now = TAppClock::NowIso();
  for (const TTarget& t : targets) {
    TDateTime placed = 0;
    // Without a readable time there is no business date. The order is passed over, stays without a
    // number and is found again by the next run.
    if (!TAppClock::TryParseTimestamp(t.PlacedAt, placed)) continue;
    const std::string businessDate = BusinessDateOf(placed, cutoffHour);
    // Stays empty when the order has no terminal or the terminal is not in the table; the code is
    // then resolved from the terminal id, or is "POS".
    std::string hint;
    if (!TrimText(t.TerminalId).empty()) {
      auto q = dmDatabase->NewQuery();
      q->SetSql("SELECT terminal_code FROM terminals WHERE terminal_id = :terminal_id");
      q->ParamByName("terminal_id").SetAsString(TrimText(t.TerminalId));
      q->Open();
      if (!q->Eof()) hint = q->FieldByName("terminal_code").AsString();
      q->Close();
    }
    int sequence = 0;
    std::string code, displayNo;
    // The counter has moved on before the order row is written, so an update that fails leaves a
    // gap in the numbers and not a repeat.
    AllocateDailySequence(storeProfileId, t.TerminalId, ResolveTerminalCode(hint, t.TerminalId), businessDate,
                          sequence, code, displayNo);
    auto q = dmDatabase->NewQuery();
    // Only the numbering columns and updated_at change; the revision and the sync status are left
    // alone.
    q->SetSql(
        "UPDATE orders SET display_order_no = :display_order_no, business_date = :business_date, "
        "terminal_daily_sequence = :terminal_daily_sequence, terminal_code_snapshot = :terminal_code_snapshot, "
        "updated_at = :updated_at WHERE order_id = :order_id");
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("display_order_no"), displayNo);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("business_date"), businessDate);
    q->ParamByName("terminal_daily_sequence").SetAsLargeInt(sequence);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("terminal_code_snapshot"), code);
    q->ParamByName("updated_at").SetAsString(now);
    q->ParamByName("order_id").SetAsString(t.OrderId);
    q->ExecSQL();
  }
}

// Raises the counters to what the stored orders show, for one date or, when the date is blank, for
// all of them. It never lowers a counter. The rows are written under this terminal's id, and the
// code is not part of the key, so a date with code A at 5 and code B at 3 ends up as one row
// holding 5.
void TOrderRepository::RebuildDailyCounters(const std::string& storeProfileId, const std::string& businessDate) {
  const std::string now = TAppClock::NowIso();
  const std::string date = TrimText(businessDate);
  const std::string terminalId = TStoreContextService::GetTerminalId();
  // Prepared once and run for every maximum.
  auto upsert = CounterUpsert();
  for (const TDailyMaximum& g : DailyMaxima(storeProfileId, date))
    UpsertCounter(*upsert, storeProfileId, g.BusinessDate, terminalId, g.Code, static_cast<int>(g.MaxSequence), now);
}

// ---- Saving and loading orders ----

namespace {

// Only the test is trimmed, not the result: " A" comes back with its space, while a text of spaces
// counts as blank and gives the fallback.
std::string FirstNonBlank(const std::string& preferred, const std::string& fallback) {
  return TrimText(preferred).empty() ? fallback : preferred;
}

// Makes a NULL column and an empty one look the same to the callers.
std::string TextOrEmpty(const TSqlQuery& q, const std::string& field) {
  TSqlField f = q.FieldByName(field);
  return f.IsNull() ? std::string() : f.AsString();
}

// Binds every value of the orders row that both the insert and the update write.
void BindOrderValues(TSqlQuery& q, const TOrderDraft& d, const std::string& orderNo, const std::string& displayNo,
                     const std::string& businessDate, int32_t sequence, const std::string& terminalCode,
                     const std::string& facturaNo, const std::string& now) {
  // The currency snapshot and created_at are missing here on purpose of the two statements: only
  // the insert has those parameters, so a re-save keeps the currency and the creation time the
  // order began with.
  q.ParamByName("order_id").SetAsString(d.OrderId);
  q.ParamByName("order_no").SetAsString(orderNo);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("display_order_no"), displayNo);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("business_date"), businessDate);
  // The sequence arrives already settled by SaveOrder from the draft or the stored row.
  q.ParamByName("terminal_daily_sequence").SetAsInteger(sequence);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("terminal_code_snapshot"), terminalCode);
  q.ParamByName("store_profile_id").SetAsString(d.StoreProfileId);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("terminal_id"), d.TerminalId);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("customer_id"), d.CustomerId);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("customer_name"), d.CustomerName);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("customer_phone"), d.CustomerPhone);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("delivery_address"), d.DeliveryAddress);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("request_note"), d.RequestNote);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("internal_note"), d.InternalNote);
  q.ParamByName("order_type").SetAsString(d.OrderType);
  q.ParamByName("sales_channel").SetAsString(d.SalesChannel);
  q.ParamByName("order_status").SetAsString(d.OrderStatus);
  q.ParamByName("payment_status").SetAsString(d.PaymentStatus);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("payment_method"), d.PaymentMethod);
  q.ParamByName("subtotal_amount").SetAsLargeInt(d.Totals.Subtotal);
  q.ParamByName("discount_amount").SetAsLargeInt(d.Totals.Discount);
  q.ParamByName("service_amount").SetAsLargeInt(d.Totals.ServiceAmount);
  q.ParamByName("net_amount").SetAsLargeInt(d.Totals.Net);
  q.ParamByName("tax_amount").SetAsLargeInt(d.Totals.Tax);
  q.ParamByName("delivery_fee").SetAsLargeInt(d.Totals.DeliveryFee);
  q.ParamByName("rounding_adjustment_amount").SetAsLargeInt(d.Totals.RoundingAdjustment);
  q.ParamByName("total_amount").SetAsLargeInt(d.Totals.Total);
  q.ParamByName("receipt_issued").SetAsInteger(d.ReceiptIssued ? 1 : 0);
  q.ParamByName("order_discount_kind").SetAsString(DiscountKindToText(d.OrderDiscount.Kind));
  q.ParamByName("order_discount_value").SetAsLargeInt(d.OrderDiscount.Value);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("order_discount_reason"), d.OrderDiscount.Reason);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("parent_table_order_id"), d.ParentTableOrderId);
  // A blank settlement kind is stored as "full".
  q.ParamByName("settlement_kind").SetAsString(TrimText(d.SettlementKind).empty() ? "full" : d.SettlementKind);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("table_id_snapshot"), d.TableId);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("table_name_snapshot"), d.TableName);
  // A negative guest count is stored as 0.
  q.ParamByName("guest_count_snapshot").SetAsInteger(d.GuestCount < 0 ? 0 : d.GuestCount);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("employee_id_snapshot"), d.EmployeeId);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("employee_name_snapshot"), d.EmployeeName);
  // The insert stores this number as it is. The update uses it only when the row has none yet, so
  // a ticket number once stored does not change on a re-save.
  q.ParamByName("factura_ticket_no").SetAsString(facturaNo);
  q.ParamByName("placed_at").SetAsString(TAppClock::FormatIso(d.PlacedAt));
  q.ParamByName("updated_at").SetAsString(now);
}

// A new order starts at revision 1 with the status 'local_only', no server id, and no confirmed,
// completed or cancelled time.
constexpr const char* kInsertOrderSql =
    "INSERT INTO orders (order_id, server_id, order_no, display_order_no, business_date, terminal_daily_sequence, "
    "terminal_code_snapshot, store_profile_id, terminal_id, customer_id, customer_name, customer_phone, "
    "delivery_address, request_note, internal_note, order_type, sales_channel, order_status, payment_status, "
    "payment_method, subtotal_amount, discount_amount, service_amount, net_amount, tax_amount, delivery_fee, "
    "rounding_adjustment_amount, total_amount, receipt_issued, order_discount_kind, order_discount_value, "
    "order_discount_reason, parent_table_order_id, settlement_kind, currency_code_snapshot, "
    "currency_minor_unit_snapshot, currency_display_decimals_snapshot, table_id_snapshot, table_name_snapshot, "
    "guest_count_snapshot, employee_id_snapshot, employee_name_snapshot, factura_ticket_no, placed_at, "
    "confirmed_at, completed_at, cancelled_at, local_revision, sync_status, last_synced_at, created_at, updated_at) "
    "VALUES (:order_id, NULL, :order_no, :display_order_no, :business_date, :terminal_daily_sequence, "
    ":terminal_code_snapshot, :store_profile_id, :terminal_id, :customer_id, :customer_name, :customer_phone, "
    ":delivery_address, :request_note, :internal_note, :order_type, :sales_channel, :order_status, "
    ":payment_status, :payment_method, :subtotal_amount, :discount_amount, :service_amount, :net_amount, "
    ":tax_amount, :delivery_fee, :rounding_adjustment_amount, :total_amount, :receipt_issued, "
    ":order_discount_kind, :order_discount_value, :order_discount_reason, :parent_table_order_id, "
    ":settlement_kind, :currency_code_snapshot, :currency_minor_unit_snapshot, "
    ":currency_display_decimals_snapshot, :table_id_snapshot, :table_name_snapshot, :guest_count_snapshot, "
    ":employee_id_snapshot, :employee_name_snapshot, :factura_ticket_no, :placed_at, NULL, NULL, NULL, 1, "
    "'local_only', NULL, :created_at, :updated_at)";

// A re-save keeps the order's server id and last sync time and raises its
// revision, so the back office takes it as a change of the order it has.
constexpr const char* kUpdateOrderSql =
    "UPDATE orders SET order_no = :order_no, display_order_no = :display_order_no, business_date = "
    ":business_date, terminal_daily_sequence = :terminal_daily_sequence, terminal_code_snapshot = "
    ":terminal_code_snapshot, store_profile_id = :store_profile_id, terminal_id = :terminal_id, customer_id = "
    ":customer_id, customer_name = :customer_name, customer_phone = :customer_phone, delivery_address = "
    ":delivery_address, request_note = :request_note, internal_note = :internal_note, order_type = :order_type, "
    "sales_channel = :sales_channel, order_status = :order_status, payment_status = :payment_status, "
    "payment_method = :payment_method, subtotal_amount = :subtotal_amount, discount_amount = :discount_amount, "
    "service_amount = :service_amount, net_amount = :net_amount, tax_amount = :tax_amount, delivery_fee = "
    ":delivery_fee, rounding_adjustment_amount = :rounding_adjustment_amount, total_amount = :total_amount, "
    "receipt_issued = :receipt_issued, order_discount_kind = :order_discount_kind, order_discount_value = "
    ":order_discount_value, order_discount_reason = :order_discount_reason, parent_table_order_id = "
    ":parent_table_order_id, settlement_kind = :settlement_kind, table_id_snapshot = :table_id_snapshot, "
    "table_name_snapshot = :table_name_snapshot, guest_count_snapshot = :guest_count_snapshot, "
    "employee_id_snapshot = :employee_id_snapshot, employee_name_snapshot = :employee_name_snapshot, "
    "factura_ticket_no = CASE WHEN TRIM(COALESCE(factura_ticket_no, '')) <> '' THEN factura_ticket_no ELSE "
    ":factura_ticket_no END, placed_at = :placed_at, confirmed_at = NULL, completed_at = NULL, cancelled_at = "
    "NULL, local_revision = COALESCE(local_revision, 0) + 1, sync_status = 'local_only', updated_at = :updated_at "
    "WHERE order_id = :order_id";

// Every line gets display_sort_order 0. LoadCartLines sorts by that column and then by rowid, so
// in practice the order of insertion decides.
constexpr const char* kInsertItemSql =
    "INSERT INTO order_items (order_item_id, server_id, menu_server_id, order_id, menu_id, menu_name_snapshot, "
    "base_price_snapshot, quantity, line_discount_amount, auto_discount_kind, auto_discount_value, "
    "auto_discount_min_quantity, auto_discount_reason, manual_discount_kind, manual_discount_value, "
    "manual_discount_reason, line_total_amount, tax_treatment_snapshot, net_amount, tax_amount, "
    "display_sort_order, tax_definition_code_snapshot, tax_definition_id_snapshot, tax_rate_bp_snapshot, "
    "order_discount_allocated_amount, service_charge_allocated_amount, taxable_base_amount, is_takeaway, "
    "sync_status, last_synced_at, created_at, updated_at) VALUES (:order_item_id, NULL, NULL, :order_id, "
    ":menu_id, :menu_name_snapshot, :base_price_snapshot, :quantity, :line_discount_amount, "
    ":auto_discount_kind, :auto_discount_value, :auto_discount_min_quantity, :auto_discount_reason, "
    ":manual_discount_kind, :manual_discount_value, :manual_discount_reason, :line_total_amount, "
    ":tax_treatment_snapshot, :net_amount, :tax_amount, 0, :tax_definition_code_snapshot, "
    ":tax_definition_id_snapshot, :tax_rate_bp_snapshot, :order_discount_allocated_amount, "
    ":service_charge_allocated_amount, :taxable_base_amount, :is_takeaway, 'local_only', NULL, :created_at, "
    ":updated_at)";

// Sort order 0 here as well: the options of an order come back in the order they were inserted.
constexpr const char* kInsertOptionSql =
    "INSERT INTO order_item_options (order_item_option_id, server_id, order_item_id, option_group_id, "
    "option_item_id, option_group_server_id, option_item_server_id, option_group_name_snapshot, "
    "option_item_name_snapshot, price_delta_snapshot, quantity, display_sort_order, sync_status, last_synced_at, "
    "created_at, updated_at) VALUES (:order_item_option_id, NULL, :order_item_id, :option_group_id, "
    ":option_item_id, NULL, NULL, :option_group_name_snapshot, :option_item_name_snapshot, "
    ":price_delta_snapshot, :quantity, 0, 'local_only', NULL, :created_at, :updated_at)";

// Runs the prepared kInsertItemSql for one line. LineId becomes the key of the row, so it must be
// filled and must not be held by another row when this runs; SaveOrder sees to both beforehand.
void InsertLine(TSqlQuery& q, const std::string& orderId, const TCartLine& line, const std::string& now) {
  q.ParamByName("order_item_id").SetAsString(line.LineId);
  q.ParamByName("order_id").SetAsString(orderId);
  q.ParamByName("menu_id").SetAsString(line.MenuId);
  q.ParamByName("menu_name_snapshot").SetAsString(line.MenuName);
  q.ParamByName("base_price_snapshot").SetAsLargeInt(line.UnitPrice);
  q.ParamByName("quantity").SetAsInteger(line.Quantity);
  // This amount and line_total_amount below are computed by the line at this moment rather than
  // taken from stored fields.
  q.ParamByName("line_discount_amount").SetAsLargeInt(line.DiscountAmount());
  q.ParamByName("auto_discount_kind").SetAsString(DiscountKindToText(line.AutoDiscount.Kind));
  q.ParamByName("auto_discount_value").SetAsLargeInt(line.AutoDiscount.Value);
  q.ParamByName("auto_discount_min_quantity").SetAsInteger(line.AutoDiscount.MinQuantity);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("auto_discount_reason"), line.AutoDiscount.Reason);
  q.ParamByName("manual_discount_kind").SetAsString(DiscountKindToText(line.ManualDiscount.Kind));
  q.ParamByName("manual_discount_value").SetAsLargeInt(line.ManualDiscount.Value);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("manual_discount_reason"), line.ManualDiscount.Reason);
  q.ParamByName("line_total_amount").SetAsLargeInt(line.GrossAmount());
  q.ParamByName("tax_treatment_snapshot").SetAsString(TaxTreatmentToText(line.TaxTreatment));
  q.ParamByName("net_amount").SetAsLargeInt(line.NetAmount);
  q.ParamByName("tax_amount").SetAsLargeInt(line.TaxAmount);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("tax_definition_code_snapshot"), line.TaxDefinitionCode);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("tax_definition_id_snapshot"), line.TaxDefinitionId);
  // "No rate known" is stored as NULL and so stays different from a rate of 0; LoadCartLines sets
  // HasTaxRateBp again only for a value that is not NULL.
  TSqlParam& rate = q.ParamByName("tax_rate_bp_snapshot");
  if (line.HasTaxRateBp)
    rate.SetAsInteger(line.TaxRateBp);
  else
    TAppDbUtils::SetParamNull(rate, TFieldType::ftInteger);
  q.ParamByName("order_discount_allocated_amount").SetAsLargeInt(line.OrderDiscountAllocated);
  q.ParamByName("service_charge_allocated_amount").SetAsLargeInt(line.ServiceChargeAllocated);
  q.ParamByName("taxable_base_amount").SetAsLargeInt(line.TaxableBase);
  q.ParamByName("is_takeaway").SetAsInteger(line.IsTakeaway ? 1 : 0);
  q.ParamByName("created_at").SetAsString(now);
  q.ParamByName("updated_at").SetAsString(now);
  q.ExecSQL();
}

// Each option row gets a new id on every save, so option row ids do not survive a re-save, while
// the line ids do.
void InsertOption(TSqlQuery& q, const std::string& lineId, const TCartLineOption& o, const std::string& now) {
  q.ParamByName("order_item_option_id").SetAsString(TAppId::NewId());
  q.ParamByName("order_item_id").SetAsString(lineId);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("option_group_id"), o.OptionGroupId);
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("option_item_id"), o.OptionItemId);
  // An option without a group name is stored under the group "manual".
  q.ParamByName("option_group_name_snapshot")
      .SetAsString(TrimText(o.OptionGroupName).empty() ? std::string("manual") : o.OptionGroupName);
  q.ParamByName("option_item_name_snapshot").SetAsString(o.OptionItemName);
  q.ParamByName("price_delta_snapshot").SetAsLargeInt(o.PriceDelta);
  q.ParamByName("quantity").SetAsInteger(o.Quantity);
  q.ParamByName("created_at").SetAsString(now);
  q.ParamByName("updated_at").SetAsString(now);
  q.ExecSQL();
}

void ExecWithText(const std::string& sql, const std::string& name, const std::string& value) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  q->ParamByName(name).SetAsString(value);
  q->ExecSQL();
}

// ":line_0, :line_1, ..." for a statement about all the given lines at once.
std::string LineParams(size_t count) {
  // Three lines give ":line_0, :line_1, :line_2", and a count of 0 gives an empty text. The comma
  // depends on i being nonzero.
  std::string list;
  for (size_t i = 0; i < count; ++i) list += (i ? ", :line_" : ":line_") + std::to_string(i);
  return list;
}

// The names must match those LineParams builds, and the same list must be used for both, or a
// parameter would be left unbound or not found.
void BindLines(TSqlQuery& q, const std::vector<std::string>& lineIds) {
  for (size_t i = 0; i < lineIds.size(); ++i) q.ParamByName("line_" + std::to_string(i)).SetAsString(lineIds[i]);
}

// One statement for the given lines: "... WHERE order_item_id IN (<lines>)".
void ExecForLines(const std::string& sqlBeforeList, const std::vector<std::string>& lineIds) {
  // Only placeholders go into the text, never the ids themselves. SaveOrder calls this with at
  // least one id.
  auto q = dmDatabase->NewQuery(sqlBeforeList + "(" + LineParams(lineIds.size()) + ")");
  BindLines(*q, lineIds);
  q->ExecSQL();
}

// The other order holding the line and whether that order is paid.
struct TLineHolder {
  std::string OrderId;
  bool Paid = false;
};

// The other orders holding each of the lines (a line id is the key of its
// row, so one at most), read in one statement.
std::map<std::string, TLineHolder> OtherHoldersOf(const std::vector<std::string>& lineIds, const std::string& orderId) {
  // Maps line id to holder. Lines that no other order holds are simply absent, so an empty map
  // means there is nothing to take away from anybody.
  std::map<std::string, TLineHolder> holders;
  if (lineIds.empty()) return holders;
  // An order counts as paid by its status or by having a payment row. The left join keeps lines
  // whose order row is missing, so they are reported as held too. The order being saved is
  // excluded, because its own lines are no conflict.
  auto q = dmDatabase->NewQuery(
      "SELECT i.order_item_id AS order_item_id, i.order_id AS order_id, CASE WHEN "
      "LOWER(TRIM(COALESCE(o.payment_status, ''))) = 'paid' OR EXISTS (SELECT 1 FROM order_payments p WHERE "
      "p.order_id = i.order_id) THEN 1 ELSE 0 END AS is_paid FROM order_items i LEFT JOIN orders o ON o.order_id = "
      "i.order_id WHERE i.order_item_id IN (" + LineParams(lineIds.size()) + ") AND i.order_id <> :order_id");
  BindLines(*q, lineIds);
  q->ParamByName("order_id").SetAsString(orderId);
  for (q->Open(); !q->Eof(); q->Next())
    holders[q->FieldByName("order_item_id").AsString()] = {q->FieldByName("order_id").AsString(),
                                                           q->FieldByName("is_paid").AsLargeInt() != 0};
  q->Close();
  return holders;
}

}  // namespace

// Six date digits, four sequence digits and six characters of the order id. Sequence 12 and id
// "ab-1" end in "0012AB1000"; sequence 12345 contributes "2345".
std::string TOrderRepository::BuildFacturaTicketNo(TDateTime placedAt, int32_t sequence, const std::string& orderId) {
  char digits[16];
  // Widened before the absolute value is taken, because the smallest 32-bit number has no positive
  // counterpart in 32 bits. The remainder keeps it to four digits, which fits the buffer.
  std::snprintf(digits, sizeof digits, "%.4d", static_cast<int>(std::llabs(static_cast<long long>(sequence)) % 10000));
  // Six zeros are appended so that the cut to six characters works for a short or empty id as
  // well.
  std::string id = UpperAscii(ReplaceAll(orderId, "-", "")) + "000000";
  return FormatDateTime("yymmdd", placedAt) + digits + id.substr(0, 6);
}

// Reads what an order was numbered with. SaveOrder also uses it to learn whether the order exists
// and so whether to update or insert.
bool TOrderRepository::GetOrderNumbering(const std::string& orderId, TOrderNumberingInfo& info) {
  // Reset first, so an unknown id leaves no values of an earlier call behind.
  info = TOrderNumberingInfo();
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT order_no, display_order_no, business_date, terminal_daily_sequence, terminal_code_snapshot, "
      "created_at FROM orders WHERE order_id = :order_id");
  q->ParamByName("order_id").SetAsString(orderId);
  q->Open();
  if (!q->Eof()) {
    info.Found = true;
    info.OrderNo = TextOrEmpty(*q, "order_no");
    info.DisplayOrderNo = TextOrEmpty(*q, "display_order_no");
    info.BusinessDate = TextOrEmpty(*q, "business_date");
    info.TerminalDailySequence = q->FieldByName("terminal_daily_sequence").AsInteger();
    info.TerminalCodeSnapshot = TextOrEmpty(*q, "terminal_code_snapshot");
    info.CreatedAt = TextOrEmpty(*q, "created_at");
  }
  q->Close();
  return info.Found;
}

// Writes an order and replaces its lines, options and tax lines as one unit. The draft may leave
// numbering blank; the stored values then stand in. Ids given to lines without one are put into
// the caller's list before the write starts, so they remain there even if the write fails.
void TOrderRepository::SaveOrder(const TOrderDraft& draft, TCartLineList& lines) {
  if (TrimText(draft.OrderId).empty()) throw std::runtime_error("Order id is required to save an order.");
  // A line without an id would collide with every other one; it gets its own.
  for (auto& line : lines)
    if (line && TrimText(line->LineId).empty()) line->LineId = TAppId::NewId();

  DbWrite([&] {
    // One time for the order row, all lines and all options of this save.
    const std::string now = TAppClock::NowIso();
    TOrderNumberingInfo stored;
    // Read before anything is written, because the stored numbering is the fallback for what the
    // draft leaves out.
    const bool exists = GetOrderNumbering(draft.OrderId, stored);

    // Three steps: the draft's number, the stored one, and for a new order without either the
    // order id itself.
    std::string orderNo = !TrimText(draft.OrderNo).empty() ? draft.OrderNo : stored.OrderNo;
    if (orderNo.empty()) orderNo = draft.OrderId;
    // A draft without numbering therefore does not erase what the row already has.
    const std::string displayNo = FirstNonBlank(draft.DisplayOrderNo, stored.DisplayOrderNo);
    const std::string businessDate = FirstNonBlank(draft.BusinessDate, stored.BusinessDate);
    const std::string terminalCode = FirstNonBlank(draft.TerminalCodeSnapshot, stored.TerminalCodeSnapshot);
    // Zero or less in the draft means "not given", so a stored 42 survives a draft with 0.
    const int32_t sequence = draft.TerminalDailySequence > 0 ? draft.TerminalDailySequence : stored.TerminalDailySequence;
    std::string facturaNo = TrimText(draft.FacturaTicketNo);
    // Built from the sequence settled just above, so that line has to run first.
    if (facturaNo.empty()) facturaNo = BuildFacturaTicketNo(draft.PlacedAt, sequence, draft.OrderId);

    // Lines that other orders hold: those of a paid order stay where they
    // are and stop the save before anything is written.
    std::vector<std::string> lineIds;
    // Empty slots in the list are passed over here and again when the lines are inserted.
    for (const auto& line : lines)
      if (line && !TrimText(line->LineId).empty()) lineIds.push_back(line->LineId);
    // Counts the lines that unpaid orders hold; these are moved to this order.
    int conflicts = 0;
    const std::map<std::string, TLineHolder> holders = OtherHoldersOf(lineIds, draft.OrderId);
    // All lines are checked before the first change, so a paid holder found late in the list still
    // stops the save with nothing written.
    for (const std::string& id : lineIds) {
      const auto holder = holders.find(id);
      if (holder == holders.end()) continue;
      if (holder->second.Paid)
        throw EOrderLineConflict("Order line " + id + " belongs to paid order " + holder->second.OrderId +
                                 " and cannot be saved under order " + draft.OrderId + ".");
      ++conflicts;
    }

    if (exists) {
      // The stored tax lines are dropped ahead of the update; the set from the draft is written at
      // the end of the save.
      taxLines_.DeleteForOrder(draft.OrderId);
      auto q = dmDatabase->NewQuery();
      q->SetSql(kUpdateOrderSql);
      BindOrderValues(*q, draft, orderNo, displayNo, businessDate, sequence, terminalCode, facturaNo, now);
      q->ExecSQL();
    } else {
      auto q = dmDatabase->NewQuery();
      q->SetSql(kInsertOrderSql);
      BindOrderValues(*q, draft, orderNo, displayNo, businessDate, sequence, terminalCode, facturaNo, now);
      // The currency is fixed from the store's profile when the order is first written. The
      // draft's own currency fields are not used.
      const TStoreCurrencyProfile currency = TStoreContextService::GetCurrencyProfile();
      q->ParamByName("currency_code_snapshot").SetAsString(currency.CurrencyCode);
      q->ParamByName("currency_minor_unit_snapshot").SetAsInteger(currency.MinorUnit);
      q->ParamByName("currency_display_decimals_snapshot").SetAsInteger(currency.DisplayDecimals);
      q->ParamByName("created_at").SetAsString(now);
      q->ExecSQL();
    }

    // Logged after the order row was written and before the lines are replaced. item_count
    // includes empty slots of the list.
    LogLine("[SaveOrder] order_id=" + draft.OrderId + " item_count=" + std::to_string(lines.size()) +
            " cross_order_line_conflicts=" + std::to_string(conflicts));
    if (conflicts > 0)
      LogLine("[SaveOrder] clearing " + std::to_string(conflicts) +
              " line id(s) already stored under a different order_id before rewrite");

    // Every line's options, then the lines, each in one statement; a new
    // order whose lines no other order holds has none to take away.
    if (!lineIds.empty() && !holders.empty()) {
      // Takes the lines out of the orders that held them, options first. The order rows of those
      // holders, and with them their stored totals, are not changed here.
      ExecForLines("DELETE FROM order_item_options WHERE order_item_id IN ", lineIds);
      ExecForLines("DELETE FROM order_items WHERE order_item_id IN ", lineIds);
    }
    if (exists) {
      // Options go first, because the subquery finds them through the line rows; with those gone,
      // the options could no longer be found. This also removes lines that the cart no longer has.
      ExecWithText(
          "DELETE FROM order_item_options WHERE order_item_id IN (SELECT order_item_id FROM order_items WHERE "
          "order_id = :order_id)",
          "order_id", draft.OrderId);
      ExecWithText("DELETE FROM order_items WHERE order_id = :order_id", "order_id", draft.OrderId);
    }

    // Both inserts are prepared once and used for the whole cart.
    auto items = dmDatabase->NewQuery();
    items->SetSql(kInsertItemSql);
    auto options = dmDatabase->NewQuery();
    options->SetSql(kInsertOptionSql);
    for (const auto& line : lines) {
      if (!line) continue;
      // The line row goes in before its options, which point to its id. The sequence of these
      // inserts is also what LoadCartLines later sorts by.
      InsertLine(*items, draft.OrderId, *line, now);
      for (const TCartLineOption& o : line->Options) InsertOption(*options, line->LineId, o, now);
    }

    // Runs for a new order as well.
    taxLines_.ReplaceForOrder(draft.OrderId, draft.TaxLines);
  });
}

// A blank id is answered with false without a query.
bool TOrderRepository::OrderExists(const std::string& orderId) {
  if (TrimText(orderId).empty()) return false;
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT COUNT(*) AS cnt FROM orders WHERE order_id = :order_id");
  q->ParamByName("order_id").SetAsString(orderId);
  q->Open();
  bool found = !q->Eof() && q->FieldByName("cnt").AsLargeInt() > 0;
  q->Close();
  return found;
}

// Paid means that the status says so, whatever its case and outer spaces, or that a payment row
// exists. One payment row of any amount is enough. OtherHoldersOf applies the same rule to the
// holders of lines.
bool TOrderRepository::IsOrderPaid(const std::string& orderId) {
  if (TrimText(orderId).empty()) return false;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT CASE WHEN EXISTS (SELECT 1 FROM orders WHERE order_id = :order_id AND LOWER(TRIM(COALESCE("
      "payment_status, ''))) = 'paid') OR EXISTS (SELECT 1 FROM order_payments WHERE order_id = :order_id) THEN 1 "
      "ELSE 0 END AS is_paid");
  q->ParamByName("order_id").SetAsString(orderId);
  q->Open();
  bool paid = !q->Eof() && q->FieldByName("is_paid").AsLargeInt() != 0;
  q->Close();
  return paid;
}

namespace {

// Text that cannot be parsed gives the current local time, so a loaded order has some time to work
// with but not necessarily its own.
TDateTime ParseStoredTime(const std::string& text) {
  TDateTime value = 0;
  if (TAppClock::TryParseTimestamp(text, value)) return value;
  return NowLocal();
}

}  // namespace

// Fills a draft from an order or, with isTableOrder, from a table order, in which case orderId is
// the table order's id and not the id in orders. The draft is reset first, so a false return
// leaves it blank. The lines are loaded separately by LoadCartLines.
bool TOrderRepository::LoadOrderDraft(const std::string& orderId, bool isTableOrder, TOrderDraft& draft) {
  draft = TOrderDraft();
  auto q = dmDatabase->NewQuery();
  // The table order's columns get a t_ prefix because o.* brings columns with the same names. The
  // left join returns a row even when the table has no order yet; all order columns are NULL then.
  if (isTableOrder)
    q->SetSql(
        "SELECT o.*, t.table_order_id AS t_table_order_id, t.order_id AS t_order_id, t.store_profile_id AS "
        "t_store_profile_id, t.guest_count AS t_guest_count, t.note AS t_note, t.total_amount AS t_total_amount, "
        "t.created_at AS t_created_at FROM table_orders t LEFT JOIN orders o ON o.order_id = t.order_id WHERE "
        "t.table_order_id = :order_id");
  else
    q->SetSql("SELECT * FROM orders WHERE order_id = :order_id");
  q->ParamByName("order_id").SetAsString(orderId);
  q->Open();
  if (q->Eof()) {
    q->Close();
    return false;
  }
  // These helpers read the current row, so the query must stay open until the last of them has
  // been used.
  auto text = [&](const char* field) { return TextOrEmpty(*q, field); };
  auto big = [&](const char* field) { return q->FieldByName(field).AsLargeInt(); };
  auto num = [&](const char* field) { return q->FieldByName(field).AsInteger(); };

  // Up to the branch below the fields come from the orders row for both kinds, and the texts are
  // empty for a table without a linked order.
  draft.CurrencyCode = text("currency_code_snapshot");
  draft.CurrencyMinorUnit = num("currency_minor_unit_snapshot");
  draft.CurrencyDisplayDecimals = num("currency_display_decimals_snapshot");
  draft.OrderNo = text("order_no");
  draft.DisplayOrderNo = text("display_order_no");
  draft.BusinessDate = text("business_date");
  draft.TerminalDailySequence = num("terminal_daily_sequence");
  draft.TerminalCodeSnapshot = text("terminal_code_snapshot");
  draft.TerminalId = text("terminal_id");
  draft.CustomerId = text("customer_id");
  draft.CustomerName = text("customer_name");
  draft.CustomerPhone = text("customer_phone");
  draft.DeliveryAddress = text("delivery_address");
  draft.InternalNote = text("internal_note");
  draft.PaymentMethod = text("payment_method");
  draft.Totals.Discount = big("discount_amount");
  draft.Totals.ServiceAmount = big("service_amount");
  draft.Totals.Net = big("net_amount");
  draft.Totals.Tax = big("tax_amount");
  draft.Totals.DeliveryFee = big("delivery_fee");
  draft.Totals.RoundingAdjustment = big("rounding_adjustment_amount");
  draft.OrderDiscount.Kind = TextToDiscountKind(text("order_discount_kind"));
  draft.OrderDiscount.Value = big("order_discount_value");
  draft.OrderDiscount.Reason = text("order_discount_reason");
  draft.CancelledAt = text("cancelled_at");
  draft.TableId = text("table_id_snapshot");
  draft.TableName = text("table_name_snapshot");
  draft.FacturaTicketNo = text("factura_ticket_no");
  // Read back too, so that loading and saving again keeps them.
  draft.EmployeeId = text("employee_id_snapshot");
  draft.EmployeeName = text("employee_name_snapshot");
  draft.ReceiptIssued = q->FieldByName("receipt_issued").AsLargeInt() != 0;

  // A plain order takes the remaining fields from its own row as they are, without defaults.
  if (!isTableOrder) {
    draft.OrderId = text("order_id");
    draft.StoreProfileId = text("store_profile_id");
    draft.RequestNote = text("request_note");
    draft.OrderType = text("order_type");
    draft.SalesChannel = text("sales_channel");
    draft.OrderStatus = text("order_status");
    draft.PaymentStatus = text("payment_status");
    draft.Totals.Subtotal = big("subtotal_amount");
    draft.Totals.Total = big("total_amount");
    draft.PlacedAt = ParseStoredTime(text("placed_at"));
    draft.ParentTableOrderId = text("parent_table_order_id");
    draft.SettlementKind = text("settlement_kind");
    draft.GuestCount = num("guest_count_snapshot");
  } else {
    // Without a linked order the table order's own id becomes the order id of the draft.
    const std::string linked = text("t_order_id");
    draft.OrderId = TrimText(linked).empty() ? text("t_table_order_id") : linked;
    draft.StoreProfileId = text("t_store_profile_id");
    // The order row has the first word, and the table's note or a fixed default fills what is
    // blank: a table with no order comes back as TABLE, table_order, CONFIRMED and pending.
    draft.RequestNote = FirstNonBlank(text("request_note"), text("t_note"));
    draft.OrderType = FirstNonBlank(text("order_type"), "TABLE");
    draft.SalesChannel = FirstNonBlank(text("sales_channel"), "table_order");
    draft.OrderStatus = FirstNonBlank(text("order_status"), "CONFIRMED");
    draft.PaymentStatus = FirstNonBlank(text("payment_status"), "pending");
    draft.Totals.Subtotal = big("subtotal_amount");
    // A zero subtotal is taken as missing and replaced by the table's total.
    if (draft.Totals.Subtotal == 0) draft.Totals.Subtotal = big("t_total_amount");
    // The total comes from the table order even when a linked order exists with a total of its
    // own.
    draft.Totals.Total = big("t_total_amount");
    draft.PlacedAt = ParseStoredTime(text("t_created_at"));
    // The order's guest count is used when it is above 0, then the table's, and a negative number
    // ends as 0.
    int32_t guests = num("guest_count_snapshot");
    if (guests <= 0) guests = num("t_guest_count");
    draft.GuestCount = guests > 0 ? guests : 0;
  }
  q->Close();

  // Looked up by the id settled above, since for a table order the id passed in can differ from
  // the one the draft now carries.
  taxLines_.ListForOrder(draft.OrderId, draft.TaxLines);
  // The list is kept in two places, the draft and its totals, and both start out equal.
  draft.Totals.TaxLines = draft.TaxLines;
  return true;
}

// Reads the lines first and then the options of all lines with one query, matched up by line id,
// instead of one query per line. The id means the table order's id when isTableOrder is set.
TCartLineList TOrderRepository::LoadCartLines(const std::string& orderId, bool isTableOrder) {
  TCartLineList lines;
  // Points to lines owned by the list. Each line is allocated on its own, so these pointers stay
  // valid when the list's owning pointers are moved.
  std::map<std::string, TCartLine*> byId;
  {
    auto q = dmDatabase->NewQuery();
    // The aliases line_id and unit_price hide the different column names, so one loop can read
    // both tables.
    if (isTableOrder)
      q->SetSql(
          "SELECT *, table_order_item_id AS line_id, price_snapshot AS unit_price FROM table_order_items WHERE "
          "table_order_id = :order_id ORDER BY created_at, rowid");
    else
      q->SetSql(
          "SELECT *, order_item_id AS line_id, base_price_snapshot AS unit_price FROM order_items WHERE order_id "
          "= :order_id ORDER BY display_sort_order, rowid");
    q->ParamByName("order_id").SetAsString(orderId);
    for (q->Open(); !q->Eof(); q->Next()) {
      auto line = std::make_unique<TCartLine>();
      line->LineId = TextOrEmpty(*q, "line_id");
      line->MenuId = TextOrEmpty(*q, "menu_id");
      line->MenuName = TextOrEmpty(*q, "menu_name_snapshot");
      line->UnitPrice = q->FieldByName("unit_price").AsLargeInt();
      line->Quantity = q->FieldByName("quantity").AsInteger();
      // The sources are not read from a column; they follow from which group of columns the
      // discount was stored in.
      line->AutoDiscount.Source = dsAutoMenuRule;
      line->AutoDiscount.Kind = TextToDiscountKind(TextOrEmpty(*q, "auto_discount_kind"));
      line->AutoDiscount.Value = q->FieldByName("auto_discount_value").AsLargeInt();
      line->AutoDiscount.MinQuantity = q->FieldByName("auto_discount_min_quantity").AsInteger();
      line->AutoDiscount.Reason = TextOrEmpty(*q, "auto_discount_reason");
      line->ManualDiscount.Source = dsManual;
      line->ManualDiscount.Kind = TextToDiscountKind(TextOrEmpty(*q, "manual_discount_kind"));
      line->ManualDiscount.Value = q->FieldByName("manual_discount_value").AsLargeInt();
      // A manual discount is stored without a minimum quantity, so it is set to 0.
      line->ManualDiscount.MinQuantity = 0;
      line->ManualDiscount.Reason = TextOrEmpty(*q, "manual_discount_reason");
      // The select takes whatever columns the table has, and the two tables may differ, so the
      // presence of a column is tested before its value. A missing or NULL column leaves the
      // line's default.
      if (q->HasField("tax_definition_code_snapshot") && !q->FieldByName("tax_definition_code_snapshot").IsNull())
        line->TaxDefinitionCode = q->FieldByName("tax_definition_code_snapshot").AsString();
      if (q->HasField("tax_definition_id_snapshot") && !q->FieldByName("tax_definition_id_snapshot").IsNull())
        line->TaxDefinitionId = q->FieldByName("tax_definition_id_snapshot").AsString();
      // The flag is set only together with a real value, so NULL is not mistaken for a rate of 0.
      if (q->HasField("tax_rate_bp_snapshot") && !q->FieldByName("tax_rate_bp_snapshot").IsNull()) {
        line->TaxRateBp = q->FieldByName("tax_rate_bp_snapshot").AsInteger();
        line->HasTaxRateBp = true;
      }
      if (q->HasField("order_discount_allocated_amount"))
        line->OrderDiscountAllocated = q->FieldByName("order_discount_allocated_amount").AsLargeInt();
      if (q->HasField("service_charge_allocated_amount"))
        line->ServiceChargeAllocated = q->FieldByName("service_charge_allocated_amount").AsLargeInt();
      // Taxable base, net and tax are taken over for plain orders only; lines of a table order
      // keep their defaults for these three.
      if (!isTableOrder && q->HasField("taxable_base_amount"))
        line->TaxableBase = q->FieldByName("taxable_base_amount").AsLargeInt();
      if (q->HasField("is_takeaway")) line->IsTakeaway = q->FieldByName("is_takeaway").AsLargeInt() != 0;
      // An exempt line must come back exempt, or the next totals would tax it.
      if (q->HasField("tax_treatment_snapshot"))
        line->TaxTreatment = TaxTreatmentFromText(TextOrEmpty(*q, "tax_treatment_snapshot"));
      if (!isTableOrder) {
        if (q->HasField("net_amount")) line->NetAmount = q->FieldByName("net_amount").AsLargeInt();
        if (q->HasField("tax_amount")) line->TaxAmount = q->FieldByName("tax_amount").AsLargeInt();
      }
      // The pointer is taken before the line is moved into the list, after which the local
      // variable is empty.
      byId.emplace(line->LineId, line.get());
      lines.push_back(std::move(line));
    }
    q->Close();
  }
  // Without lines there is nothing to attach options to, so the second query is spared.
  if (lines.empty()) return lines;

  auto q = dmDatabase->NewQuery();
  // The join to the line table selects by order, because an option row knows only its line.
  if (isTableOrder)
    q->SetSql(
        "SELECT o.table_order_item_id AS line_id, o.option_group_id, o.option_item_id, "
        "o.option_group_name_snapshot, o.option_item_name_snapshot, o.price_delta_snapshot, o.quantity FROM "
        "table_order_item_options o INNER JOIN table_order_items i ON i.table_order_item_id = "
        "o.table_order_item_id WHERE i.table_order_id = :order_id ORDER BY o.display_sort_order, "
        "o.table_order_item_option_id");
  else
    q->SetSql(
        "SELECT o.order_item_id AS line_id, o.option_group_id, o.option_item_id, o.option_group_name_snapshot, "
        "o.option_item_name_snapshot, o.price_delta_snapshot, o.quantity FROM order_item_options o INNER JOIN "
        "order_items i ON i.order_item_id = o.order_item_id WHERE i.order_id = :order_id ORDER BY "
        "o.display_sort_order, o.rowid");
  q->ParamByName("order_id").SetAsString(orderId);
  for (q->Open(); !q->Eof(); q->Next()) {
    // An option whose line is not in the map is passed over.
    auto it = byId.find(TextOrEmpty(*q, "line_id"));
    if (it == byId.end()) continue;
    TCartLineOption o;
    o.OptionGroupId = TextOrEmpty(*q, "option_group_id");
    o.OptionItemId = TextOrEmpty(*q, "option_item_id");
    o.OptionGroupName = TextOrEmpty(*q, "option_group_name_snapshot");
    o.OptionItemName = TextOrEmpty(*q, "option_item_name_snapshot");
    o.PriceDelta = q->FieldByName("price_delta_snapshot").AsLargeInt();
    o.Quantity = q->FieldByName("quantity").AsInteger();
    it->second->AddOption(o);
  }
  q->Close();
  return lines;
}

namespace {

// Gives the first column of the first row, or 0 when there is no row.
int64_t ScalarCount(const std::string& sql, const std::string& name, const std::string& value) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  q->ParamByName(name).SetAsString(value);
  q->Open();
  int64_t v = q->Eof() ? 0 : q->Field(0).AsLargeInt();
  q->Close();
  return v;
}

// Adds one row to the status history. It opens no write of its own; the callers run it inside the
// write that changes the status, so change and history belong together.
void InsertStatusLog(const std::string& orderId, const std::string& fromStatus, const std::string& toStatus,
                     const std::string& remark, const std::string& now) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "INSERT INTO order_status_logs (order_status_log_id, order_id, from_status, to_status, remark, changed_at, "
      "sync_status, created_at, updated_at) VALUES (:id, :order_id, :from_status, :to_status, :remark, :now, "
      "'local_only', :now, :now)");
  q->ParamByName("id").SetAsString(TAppId::NewId());
  q->ParamByName("order_id").SetAsString(orderId);
  // An empty previous status is stored as NULL, and so is an empty remark.
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("from_status"), fromStatus);
  q->ParamByName("to_status").SetAsString(toStatus);
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("remark"), remark);
  q->ParamByName("now").SetAsString(now);
  q->ExecSQL();
}


}  // namespace

// Tries the ids one after the other and stops at the first that belongs to an order, so the
// sequence of the list matters when the ids lie in different orders. When none is found, orderId
// is left empty.
void TOrderRepository::FindOrderIdByItemIds(const std::vector<std::string>& itemIds, std::string& orderId) {
  orderId.clear();
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT order_id FROM order_items WHERE order_item_id = :id LIMIT 1");
  for (const auto& raw : itemIds) {
    const std::string id = TrimText(raw);
    // Blank ids cost no query.
    if (id.empty()) continue;
    q->ParamByName("id").SetAsString(id);
    q->Open();
    if (!q->Eof()) orderId = q->Field(0).AsString();
    // Closed in every turn, because the same query is bound and opened again for the next id.
    q->Close();
    if (!orderId.empty()) return;
  }
}

// Either mark is enough: the restored flag set to 1, or a legacy cart code that is not empty. NULL
// in both, and a blank id, give false.
bool TOrderRepository::IsRestoredOrLegacyOrder(const std::string& orderId) {
  if (TrimText(orderId).empty()) return false;
  return ScalarCount("SELECT COUNT(*) FROM orders WHERE order_id = :id AND (COALESCE(is_restored, 0) = 1 OR "
                     "COALESCE(legacy_cart_code, '') <> '')",
                     "id", orderId) > 0;
}

// Sets order and payment status together and raises the revision. No entry goes into the status
// history, and an id that matches no order changes nothing and raises no error.
void TOrderRepository::UpdateOrderPaymentStatus(const std::string& orderId, const std::string& orderStatus,
                                                const std::string& paymentStatus, const std::string& paymentMethod) {
  DbWrite([&] {
    const std::string now = TAppClock::NowIso();
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "UPDATE orders SET order_status = :order_status, payment_status = :payment_status, "
        "payment_method = CASE WHEN :keep_method = 1 THEN payment_method ELSE :payment_method END, "
        "completed_at = CASE WHEN :paid = 1 THEN :now ELSE completed_at END, "
        "local_revision = COALESCE(local_revision, 0) + 1, sync_status = 'local_only', updated_at = :now "
        "WHERE order_id = :order_id");
    q->ParamByName("order_status").SetAsString(orderStatus);
    q->ParamByName("payment_status").SetAsString(paymentStatus);
    // A blank method means "leave the stored one"; the flag carries that decision into the SQL.
    q->ParamByName("keep_method").SetAsInteger(TrimText(paymentMethod).empty() ? 1 : 0);
    q->ParamByName("payment_method").SetAsString(paymentMethod);
    // Compared exactly, so only "paid" in lower case sets the completion time. Passing it again
    // moves completed_at to the later call, because nothing here keeps an earlier time.
    q->ParamByName("paid").SetAsInteger(paymentStatus == "paid" ? 1 : 0);
    q->ParamByName("now").SetAsString(now);
    q->ParamByName("order_id").SetAsString(orderId);
    q->ExecSQL();
  });
}

// Writes all three customer fields at once, so blank arguments clear what was stored. A row that
// already holds the same values is not touched, and its updated_at stays as it was.
void TOrderRepository::UpdateOrderCustomer(const std::string& orderId, const std::string& customerId,
                                           const std::string& customerName, const std::string& customerPhone) {
  if (TrimText(orderId).empty()) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    // In SQL a comparison with NULL is neither true nor false, so both sides are turned into text
    // first; without that, adding a customer to an order that had none would not count as a
    // change.
    q->SetSql(
        "UPDATE orders SET customer_id = :cid, customer_name = :cname, customer_phone = :cphone, updated_at = :now "
        "WHERE order_id = :order_id AND (COALESCE(customer_id, '') <> COALESCE(:cid, '') OR "
        "COALESCE(customer_name, '') <> COALESCE(:cname, '') OR COALESCE(customer_phone, '') <> COALESCE(:cphone, ''))");
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("cid"), customerId);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("cname"), customerName);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("cphone"), customerPhone);
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ParamByName("order_id").SetAsString(orderId);
    q->ExecSQL();
  });
}

// Changes the status, sets the matching time and adds a history entry in one write. A blank or
// unknown order id throws before anything is changed.
void TOrderRepository::UpdateOrderStatus(const std::string& orderId, const std::string& newStatus,
                                         const std::string& remark) {
  if (TrimText(orderId).empty()) throw std::runtime_error("Order id is required to update order status.");
  if (!OrderExists(orderId)) throw std::runtime_error(FormatSafe("Order was not found: %s", {orderId}));
  const std::string now = TAppClock::NowIso();
  // Read before the update, because the history entry needs the status being replaced.
  std::string oldStatus, orderType;
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT order_status, order_type FROM orders WHERE order_id = :id");
    q->ParamByName("id").SetAsString(orderId);
    q->Open();
    if (!q->Eof()) {
      oldStatus = TextOrEmpty(*q, "order_status");
      orderType = TextOrEmpty(*q, "order_type");
    }
    q->Close();
  }
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql("UPDATE orders SET order_status = :status, local_revision = COALESCE(local_revision, 0) + 1, "
              "sync_status = 'local_only', updated_at = :now WHERE order_id = :id");
    q->ParamByName("status").SetAsString(newStatus);
    q->ParamByName("now").SetAsString(now);
    q->ParamByName("id").SetAsString(orderId);
    q->ExecSQL();

    // Reads the status back within the same write. A missing row or a different value throws
    // before a time is set or a history entry is added. The first case covers an order that
    // disappeared after the check at the top.
    q->SetSql("SELECT order_status FROM orders WHERE order_id = :id");
    q->ParamByName("id").SetAsString(orderId);
    q->Open();
    if (q->Eof()) throw std::runtime_error(FormatSafe("Order status was not updated for order %s", {orderId}));
    const std::string stored = TextOrEmpty(*q, "order_status");
    q->Close();
    if (stored != newStatus)
      throw std::runtime_error(
          FormatSafe("Order status mismatch after update (expected %s, got %s)", {newStatus, stored}));

    // Only some statuses carry a time. PICKED_UP completes an order of type TAKEOUT and no other;
    // with any other type, or with a status such as READY, this stays null and no time is written.
    // The status must match in case, the order type need not.
    const char* stamp = nullptr;
    if (newStatus == "CONFIRMED")
      stamp = "confirmed_at";
    else if (newStatus == "CANCELLED")
      stamp = "cancelled_at";
    else if (newStatus == "SERVED" || newStatus == "DELIVERED" ||
             (newStatus == "PICKED_UP" && SameTextAscii(orderType, "TAKEOUT")))
      stamp = "completed_at";
    if (stamp) {
      // A column name cannot be a parameter, so it is put into the text; it is one of the three
      // names set above and never input. IS NULL keeps the first time when a status is set again.
      q->SetSql(std::string("UPDATE orders SET ") + stamp + " = :now WHERE order_id = :id AND " + stamp + " IS NULL");
      q->ParamByName("now").SetAsString(now);
      q->ParamByName("id").SetAsString(orderId);
      q->ExecSQL();
    }
    InsertStatusLog(orderId, oldStatus, newStatus, remark, now);
  });
}

// Closes the books on an order whose table was closed without the order being paid. The result is
// true only when an order was changed, so a second call for the same table returns false, as
// SETTLED is not among the statuses looked for.
bool TOrderRepository::SettleClosedTableOrder(const std::string& tableOrderId, const std::string& remark) {
  if (TrimText(tableOrderId).empty()) return false;
  bool settled = false;
  DbWrite([&] {
    std::string orderId, oldStatus;
    {
      auto q = dmDatabase->NewQuery();
      // The table order must be closed and its order still in one of the listed statuses, which
      // leaves cancelled and settled orders alone.
      q->SetSql(
          "SELECT o.order_id, o.order_status FROM table_orders t JOIN orders o ON o.order_id = t.order_id "
          "WHERE t.table_order_id = :id AND t.status = 'closed' AND lower(o.payment_status) <> 'paid' "
          "AND upper(COALESCE(o.order_status, '')) IN ('PENDING', 'PLACED', 'CONFIRMED', 'COOKING', 'READY', "
          "'SERVED', 'PICKED_UP') LIMIT 1");
      q->ParamByName("id").SetAsString(tableOrderId);
      q->Open();
      if (!q->Eof()) {
        orderId = TextOrEmpty(*q, "order_id");
        oldStatus = TextOrEmpty(*q, "order_status");
      }
      q->Close();
    }
    // Leaves only the inner function: the write ends without a change and the method returns
    // false.
    if (orderId.empty()) return;
    const std::string now = TAppClock::NowIso();
    auto q = dmDatabase->NewQuery();
    // A completion time set earlier is kept, and the payment status stays as it is, since no money
    // was taken here.
    q->SetSql("UPDATE orders SET order_status = 'SETTLED', completed_at = COALESCE(completed_at, :now), "
              "local_revision = COALESCE(local_revision, 0) + 1, updated_at = :now WHERE order_id = :id");
    q->ParamByName("now").SetAsString(now);
    q->ParamByName("id").SetAsString(orderId);
    q->ExecSQL();
    InsertStatusLog(orderId, oldStatus, "SETTLED", remark, now);
    settled = true;
  });
  return settled;
}

// Cancels an order only while nothing has happened to it. All conditions stand in the UPDATE
// itself, so the check and the change are one statement and no other change can slip in between
// them.
bool TOrderRepository::CancelUnpaidOrder(const std::string& orderId, const std::string& remark) {
  if (TrimText(orderId).empty()) return false;
  bool cancelled = false;
  DbWrite([&] {
    const std::string now = TAppClock::NowIso();
    // The order must be pending in both statuses, have no payment row, belong to no active table
    // and have no payment attempt that kPaymentAttemptNeedsRecovery selects.
    const int64_t changed = TAppDbUtils::ExecBound(
        std::string("UPDATE orders SET order_status = 'CANCELLED', cancelled_at = :now, "
                    "local_revision = COALESCE(local_revision, 0) + 1, sync_status = 'local_only', updated_at = :now "
                    "WHERE order_id = :id AND upper(order_status) = 'PENDING' AND lower(payment_status) = 'pending' "
                    "AND NOT EXISTS (SELECT 1 FROM order_payments p WHERE p.order_id = orders.order_id) "
                    "AND NOT EXISTS (SELECT 1 FROM table_orders t WHERE t.order_id = orders.order_id AND t.status = "
                    "'active') AND NOT EXISTS (SELECT 1 FROM payment_attempts WHERE payment_attempts.order_id = "
                    "orders.order_id AND ") +
            kPaymentAttemptNeedsRecovery + ")",
        [&](TSqlQuery& q) {
          q.ParamByName("now").SetAsString(now);
          q.ParamByName("id").SetAsString(orderId);
        });
    // No changed row can mean an unknown id or any one of the conditions not met. The caller gets
    // false without a reason, and no history entry is written.
    if (changed != 1) return;
    // The previous status need not be read, as the UPDATE matched only pending orders.
    InsertStatusLog(orderId, "PENDING", "CANCELLED", remark, now);
    cancelled = true;
  });
  return cancelled;
}

// Records one reprint and its result; earlier entries are not touched, so repeated reprints add
// up. Either id may be blank and is then stored as NULL.
void TOrderRepository::InsertReprint(const std::string& targetType, const std::string& orderId,
                                     const std::string& tableOrderId, const std::string& reprintType,
                                     const std::string& printResult, const std::string& operatorComment) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "INSERT INTO order_reprints (reprint_id, target_type, order_id, table_order_id, reprint_type, print_result, "
        "reprinted_at, operator_comment, sync_status, created_at, updated_at) VALUES (:id, :target, :order_id, "
        ":table_order_id, :reprint_type, :result, :now, :comment, 'local_only', :now, :now)");
    q->ParamByName("id").SetAsString(TAppId::NewId());
    q->ParamByName("target").SetAsString(targetType);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("order_id"), orderId);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("table_order_id"), tableOrderId);
    q->ParamByName("reprint_type").SetAsString(reprintType);
    q->ParamByName("result").SetAsString(printResult);
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("comment"), operatorComment);
    q->ExecSQL();
  });
}

// Runs the shared history query with a filter built from the arguments and logs the call and the
// number of rows. Results of an earlier call are removed from rows first.
void TOrderRepository::LoadSalesHistory(const std::string& storeProfileId, const std::string& startValue,
                                        const std::string& endValue, const std::string& keyword,
                                        const std::string& statusFilter, bool useBusinessDate,
                                        std::vector<TSaleHistorySummary>& rows) {
  rows.clear();
  // The search word can be a customer's name or phone: it stays out of the log.
  LogLine(FormatSafe("SalesHistory.LoadSalesHistory: store=%s start=%s end=%s keyword=%s status=%s bizDate=%s",
                     {storeProfileId, startValue, endValue, keyword.empty() ? std::string() : std::string("***"),
                      statusFilter, std::string(useBusinessDate ? "True" : "False")}));
  TSalesHistoryFilter filter;
  filter.StoreId = storeProfileId;
  filter.Start = startValue;
  filter.End = endValue;
  // The filter gets the real search word; only the log line above masks it.
  filter.Keyword = keyword;
  filter.Status = statusFilter;
  filter.UseBusinessDate = useBusinessDate;
  // A new cursor on every call, so nothing is carried over from an earlier one.
  TSalesHistoryCursor cursor;
  TSalesHistoryQuery::LoadPage(filter, cursor, 0, rows);
  LogLine(FormatSafe("SalesHistory.LoadSalesHistory: rows=%d", {static_cast<int64_t>(rows.size())}));
}

}  // namespace varnel
