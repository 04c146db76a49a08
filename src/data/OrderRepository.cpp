#include "data/OrderRepository.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr int kMaxDailySequence = 9999;

void UpsertCounter(const std::string& store, const std::string& businessDate, const std::string& terminalId,
                   const std::string& code, int sequence, const std::string& now) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "INSERT INTO order_daily_counters (store_profile_id, business_date, terminal_id, terminal_code, last_sequence, "
      "updated_at) VALUES (:store_profile_id, :business_date, :terminal_id, :terminal_code, :last_sequence, "
      ":updated_at) ON CONFLICT(store_profile_id, business_date, terminal_id) DO UPDATE SET terminal_code = "
      "excluded.terminal_code, last_sequence = MAX(order_daily_counters.last_sequence, excluded.last_sequence), "
      "updated_at = excluded.updated_at");
  q->ParamByName("store_profile_id").SetAsString(store);
  q->ParamByName("business_date").SetAsString(businessDate);
  q->ParamByName("terminal_id").SetAsString(terminalId);
  q->ParamByName("terminal_code").SetAsString(code);
  q->ParamByName("last_sequence").SetAsLargeInt(sequence);
  q->ParamByName("updated_at").SetAsString(now);
  q->ExecSQL();
}

std::string BusinessDateOf(TDateTime placed, int cutoffHour) {
  TDateParts p = DecodeDateTime(placed);
  TDateTime day = EncodeDateTime(TDateParts{p.Year, p.Month, p.Day, 0, 0, 0, 0});
  if (p.Hour < cutoffHour) day -= 1.0;
  return FormatDateTime("yyyymmdd", day);
}

}  // namespace

std::string TOrderRepository::ResolveTerminalCode(const std::string& hint, const std::string& terminalId) {
  std::string code = TrimText(hint);
  if (code.empty()) code = TrimText(terminalId);
  return code.empty() ? std::string("POS") : code;
}

void TOrderRepository::AllocateDailySequence(const std::string& storeProfileId, const std::string& terminalId,
                                             const std::string& terminalCodeHint, const std::string& businessDate,
                                             int& sequence, std::string& terminalCode, std::string& displayOrderNo) {
  const std::string code = ResolveTerminalCode(terminalCodeHint, terminalId);
  int64_t counter = 0;
  {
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
  int64_t stored = 0;
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "SELECT COALESCE(MAX(terminal_daily_sequence), 0) AS max_seq FROM orders WHERE store_profile_id = "
        ":store_profile_id AND business_date = :business_date AND COALESCE(terminal_code_snapshot, '') = "
        ":terminal_code AND terminal_daily_sequence > 0");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ParamByName("business_date").SetAsString(businessDate);
    q->ParamByName("terminal_code").SetAsString(code);
    q->Open();
    if (!q->Eof()) stored = q->FieldByName("max_seq").AsLargeInt();
    q->Close();
  }
  const int64_t next = std::max(counter, stored) + 1;
  if (next > kMaxDailySequence) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "Daily order sequence exceeded %04d for terminal %s on business date %s.",
                  kMaxDailySequence, code.c_str(), businessDate.c_str());
    throw std::runtime_error(buf);
  }
  UpsertCounter(storeProfileId, businessDate, terminalId, code, static_cast<int>(next), TAppClock::NowIso());
  sequence = static_cast<int>(next);
  terminalCode = code;
  char buf[64];
  std::snprintf(buf, sizeof buf, "-%.4d", sequence);
  displayOrderNo = businessDate + "-" + code + buf;
}

void TOrderRepository::BackfillOrderNumbers(const std::string& storeProfileId, int cutoffHour) {
  struct TTarget {
    std::string OrderId, TerminalId, PlacedAt;
  };
  std::vector<TTarget> targets;
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "SELECT order_id, terminal_id, placed_at FROM orders WHERE store_profile_id = :store_profile_id AND ("
        "display_order_no IS NULL OR display_order_no = '' OR business_date IS NULL OR business_date = '' OR "
        "terminal_code_snapshot IS NULL OR terminal_code_snapshot = '' OR terminal_daily_sequence IS NULL OR "
        "terminal_daily_sequence = 0) ORDER BY created_at, order_id");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    for (q->Open(); !q->Eof(); q->Next())
      targets.push_back({q->FieldByName("order_id").AsString(), q->FieldByName("terminal_id").AsString(),
                         q->FieldByName("placed_at").AsString()});
    q->Close();
  }
  if (targets.empty()) return;
  const std::string now = TAppClock::NowIso();
  for (const TTarget& t : targets) {
    TDateTime placed = 0;
    if (!TAppClock::TryParseTimestamp(t.PlacedAt, placed)) continue;
    const std::string businessDate = BusinessDateOf(placed, cutoffHour);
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
    AllocateDailySequence(storeProfileId, t.TerminalId, ResolveTerminalCode(hint, t.TerminalId), businessDate,
                          sequence, code, displayNo);
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "UPDATE orders SET display_order_no = :display_order_no, business_date = :business_date, "
        "terminal_daily_sequence = :terminal_daily_sequence, terminal_code_snapshot = :terminal_code_snapshot, "
        "updated_at = :updated_at WHERE order_id = :order_id");
    SetQueryParamTextOrNull(*q, "display_order_no", displayNo);
    SetQueryParamTextOrNull(*q, "business_date", businessDate);
    q->ParamByName("terminal_daily_sequence").SetAsLargeInt(sequence);
    SetQueryParamTextOrNull(*q, "terminal_code_snapshot", code);
    q->ParamByName("updated_at").SetAsString(now);
    q->ParamByName("order_id").SetAsString(t.OrderId);
    q->ExecSQL();
  }
}

void TOrderRepository::RebuildDailyCounters(const std::string& storeProfileId, const std::string& businessDate) {
  const std::string now = TAppClock::NowIso();
  const std::string date = TrimText(businessDate);
  const std::string terminalId = TStoreContextService::GetTerminalId();
  struct TGroup {
    std::string BusinessDate, Code;
    int64_t MaxSequence;
  };
  std::vector<TGroup> groups;
  {
    auto q = dmDatabase->NewQuery();
    std::string sql =
        "SELECT business_date, CASE WHEN TRIM(COALESCE(terminal_code_snapshot, '')) = '' THEN 'POS' ELSE "
        "TRIM(terminal_code_snapshot) END AS code, MAX(terminal_daily_sequence) AS max_seq FROM orders WHERE "
        "store_profile_id = :store_profile_id AND business_date IS NOT NULL AND business_date <> '' AND "
        "terminal_daily_sequence > 0";
    if (!date.empty()) sql += " AND business_date = :business_date";
    sql += " GROUP BY business_date, code ORDER BY business_date, code";
    q->SetSql(sql);
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    if (!date.empty()) q->ParamByName("business_date").SetAsString(date);
    for (q->Open(); !q->Eof(); q->Next())
      groups.push_back({q->FieldByName("business_date").AsString(), q->FieldByName("code").AsString(),
                        q->FieldByName("max_seq").AsLargeInt()});
    q->Close();
  }
  for (const TGroup& g : groups)
    UpsertCounter(storeProfileId, g.BusinessDate, terminalId, g.Code, static_cast<int>(g.MaxSequence), now);
}

}  // namespace varnel
