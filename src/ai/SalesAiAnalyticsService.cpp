/*
 * Turns a period key into a window of business dates and runs the assistant's sales queries over
 * it. ResolvePeriod gives the window; each query method then passes it to Begin, which fills the
 * result's head and stops the method when there is no connection. The queries written here get
 * their window condition from WindowSql and its values from BindWindow, and these two must see the
 * same period. Sales queries add kPaidFilter, while the refund query selects the cancelled and
 * refunded orders instead. Menu sales are counted by TItemSalesShares.
 */
#include "ai/SalesAiAnalyticsService.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/ItemSalesShares.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

using namespace std::chrono;

// The digit test comes first so that stoi meets nothing but digits. ok() then refuses dates the
// calendar lacks: "20240230" has the right form but returns false.
bool ParseDateKey(const std::string& key, year_month_day& out) {
  if (key.size() != 8 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = year_month_day{year{std::stoi(key.substr(0, 4))}, month{unsigned(std::stoi(key.substr(4, 2)))},
                       day{unsigned(std::stoi(key.substr(6, 2)))}};
  return out.ok();
}

// Zero padding keeps the key at eight characters for four-digit years, so comparing keys as text
// also compares the dates.
std::string DateKey(const year_month_day& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return buf;
}

// The order filter every query shares: the store and the business-date window.
std::string WindowSql(const TAiPeriodRange& period, const char* alias) {
  // The alias must be the one the caller's FROM clause gives the orders table. A one-day window
  // uses :biz_date, a longer one :biz_start and :biz_end.
  const std::string a = alias;
  std::string sql = " AND " + a + ".store_profile_id = :store_profile_id ";
  if (period.StartDate == period.EndDate) return sql + " AND " + a + ".business_date = :biz_date ";
  return sql + " AND " + a + ".business_date >= :biz_start AND " + a + ".business_date <= :biz_end ";
}

// Call it with the period given to WindowSql: the same start-equals-end test decides here which
// parameter names exist in the SQL.
void BindWindow(TSqlQuery& q, const TAiPeriodRange& period) {
  q.ParamByName("store_profile_id").SetAsString(TStoreContextService::GetStoreId());
  if (period.StartDate == period.EndDate) {
    q.ParamByName("biz_date").SetAsString(period.StartDate);
  } else {
    q.ParamByName("biz_start").SetAsString(period.StartDate);
    q.ParamByName("biz_end").SetAsString(period.EndDate);
  }
}

// Needs the alias o for orders. A null order status passes as an empty text, but a null payment
// status fails, because it must equal 'paid'.
const char* kPaidFilter =
    " AND upper(COALESCE(o.order_status, '')) NOT IN ('CANCELLED', 'REFUNDED')"
    " AND lower(COALESCE(o.payment_status, '')) = 'paid' ";
// Orders with the same parent table order count as one sale. Two rows with parent T1 and one row
// without a parent give a distinct count of 2.
const char* kOrderKey = "COALESCE(NULLIF(o.parent_table_order_id, ''), o.order_id)";

bool Connected() { return dmDatabase && dmDatabase->Connection().Connected(); }

// The period and basis are set before the connection test, so a result with Status 1 still tells
// what was asked. On false the caller returns the result as it is.
template <typename R>
bool Begin(R& r, const TAiPeriodRange& period, std::string basis) {
  r.Period = period;
  r.Basis = std::move(basis);
  if (Connected()) return true;
  r.Status = 1;
  return false;
}

// Spellings of one method meet in one key: " Card " becomes "card". Empty, "mixed" and "unknown"
// name no single method and share "unidentified".
std::string PaymentKey(const std::string& method) {
  const std::string m = LowerAscii(TrimText(method));
  if (m.empty() || m == "mixed" || m == "unknown") return "unidentified";
  return m;
}

// Without a database the cutoff setting cannot be read; its default applies.
std::string BusinessDate() {
  if (Connected()) return TStoreContextService::GetBusinessDate();
  const TDateParts p = DecodeDateTime(NowLocal());
  TDateTime day = EncodeDateTime(TDateParts{p.Year, p.Month, p.Day, 0, 0, 0, 0});
  // Hours before five belong to the day before: 04:59 on 2 March 2024 gives "20240301", 05:00
  // gives "20240302".
  if (p.Hour < 5) day -= 1.0;
  return FormatDateTime("yyyymmdd", day);
}

std::string PaidBasis() { return "완료·결제 주문 (business_date 기준)"; }

}  // namespace

// Counting in sys_days carries over month and year ends: "20240301" moved by -1 gives "20240229".
// A key that is no date comes back unchanged.
std::string TSalesAiToolCatalog::AddDays(const std::string& dateKey, int days) {
  year_month_day d;
  if (!ParseDateKey(dateKey, d)) return dateKey;
  return DateKey(year_month_day{sys_days{d} + std::chrono::days{days}});
}

std::string TSalesAiToolCatalog::AddMonths(const std::string& dateKey, int months) {
  year_month_day d;
  if (!ParseDateKey(dateKey, d)) return dateKey;
  year_month_day moved = d + std::chrono::months{months};
  // Month arithmetic keeps the day number, which the new month may lack. "20240531" moved by -3
  // gives 31 February, which becomes that month's last day, "20240229".
  if (!moved.ok()) moved = moved.year() / moved.month() / last;
  return DateKey(moved);
}

// Each known key returns from its own branch; whatever is left, including a custom range that
// fails its test, reaches the last line and becomes today. All but yesterday and custom end on the
// current business date.
TAiPeriodRange TSalesAiToolCatalog::ResolvePeriod(const std::string& periodKey, const std::string& customStart,
                                                  const std::string& customEnd) {
  const std::string key = LowerAscii(TrimText(periodKey));
  const std::string d = BusinessDate();
  auto range = [](std::string label, std::string start, std::string end) {
    return TAiPeriodRange{std::move(label), std::move(start), std::move(end)};
  };
  if (key == "yesterday") {
    const std::string y = AddDays(d, -1);
    return range(UiText("어제", "Yesterday"), y, y);
  }
  if (key == "this_week") {
    year_month_day ymd;
    if (ParseDateKey(d, ymd)) {
      // iso_encoding runs from 1 for Monday to 7 for Sunday, so this gives 0 on Monday, (3 + 6) %
      // 7 = 2 on Wednesday and 6 on Sunday: the days to step back to Monday.
      const unsigned fromMonday = (weekday{sys_days{ymd}}.iso_encoding() + 6) % 7;
      return range(UiText("이번 주", "This week"), AddDays(d, -int(fromMonday)), d);
    }
  }
  // Both ends are inclusive, so six days back gives seven dates; the 30-day range steps back 29
  // for the same reason.
  if (key == "last_7_days" || key == "last7days") return range(UiText("최근 7일", "Last 7 days"), AddDays(d, -6), d);
  if (key == "this_month") return range(UiText("이번 달", "This month"), d.substr(0, 6) + "01", d);
  if (key == "last_30_days" || key == "last30days")
    return range(UiText("최근 30일", "Last 30 days"), AddDays(d, -29), d);
  if (key == "last_3_months" || key == "last3months")
    return range(UiText("최근 3개월", "Last 3 months"), AddMonths(d, -3), d);
  if (key == "last_6_months" || key == "last6months")
    return range(UiText("최근 6개월", "Last 6 months"), AddMonths(d, -6), d);
  if (key == "custom") {
    const std::string s = TrimText(customStart);
    const std::string e = TrimText(customEnd);
    // Each date must have eight characters after trimming, or the key falls through to today.
    if (s.size() == 8 && e.size() == 8) return range(s + " ~ " + e, s, e);
  }
  return range(UiText("오늘", "Today"), d, d);
}

TAiSalesSummaryResult TSalesAiAnalyticsService::SalesSummary(const TAiPeriodRange& period) {
  TAiSalesSummaryResult r;
  if (!Begin(r, period, PaidBasis())) return r;
  // The count merges rows by kOrderKey but the sums take every row: two paid rows of 5,000 under
  // one parent give one order and 10,000.
  auto q = dmDatabase->NewQuery(std::string("SELECT COUNT(DISTINCT ") + kOrderKey +
                                ") AS order_count, COALESCE(SUM(o.subtotal_amount), 0) AS subtotal_amount, "
                                "COALESCE(SUM(o.discount_amount), 0) AS discount_amount, "
                                "COALESCE(SUM(o.total_amount), 0) AS total_amount FROM orders o WHERE 1=1 " +
                                WindowSql(period, "o") + kPaidFilter);
  BindWindow(*q, period);
  q->Open();
  if (!q->Eof()) {
    r.OrderCount = int32_t(FieldInt(*q, "order_count"));
    r.SubtotalAmount = FieldInt(*q, "subtotal_amount");
    r.DiscountAmount = FieldInt(*q, "discount_amount");
    r.TotalAmount = FieldInt(*q, "total_amount");
  }
  q->Close();
  return r;
}

TAiPaymentBreakdownResult TSalesAiAnalyticsService::PaymentBreakdown(const TAiPeriodRange& period) {
  TAiPaymentBreakdownResult r;
  if (!Begin(r, period, PaidBasis())) return r;
  // Per order and method first, so an order paid in parts counts once per method.
  auto q = dmDatabase->NewQuery(
      std::string("SELECT o.order_id AS order_id, COALESCE(o.order_no, '') AS order_no, "
                  "COALESCE(o.total_amount, 0) AS order_total, p.payment_method AS payment_method, "
                  "COALESCE(SUM(p.amount), 0) AS paid FROM orders o "
                  "LEFT JOIN order_payments p ON p.order_id = o.order_id WHERE 1=1 ") +
      WindowSql(period, "o") + kPaidFilter + " GROUP BY o.order_id, p.payment_method ORDER BY o.order_id");
  BindWindow(*q, period);
  struct TOrderPaid {
    std::string OrderNo;
    int64_t Total = 0;
    int64_t Paid = 0;
  };
  std::map<std::string, TOrderPaid> orders;
  std::map<std::string, TAiPaymentMethodRow> methods;
  std::map<std::string, std::string> orderMethodSeen;
  for (q->Open(); !q->Eof(); q->Next()) {
    const std::string orderId = FieldText(*q, "order_id");
    TOrderPaid& o = orders[orderId];
    o.OrderNo = FieldText(*q, "order_no");
    o.Total = FieldInt(*q, "order_total");
    // The order is already in the map with nothing paid, so its whole total goes into the
    // difference row below.
    if (q->FieldByName("payment_method").IsNull()) continue;  // an order without payment lines
    const int64_t paid = FieldInt(*q, "paid");
    o.Paid += paid;
    const std::string key = PaymentKey(FieldText(*q, "payment_method"));
    TAiPaymentMethodRow& row = methods[key];
    row.PaymentMethod = key;
    row.TotalAmount += paid;
    // Methods "mixed" and "" both map to one key; count the order once for it.
    if (orderMethodSeen.emplace(orderId + '\x1f' + key, key).second) ++row.OrderCount;
  }
  q->Close();

  // The unidentified row is set aside so that it follows the named methods whatever its amount.
  // Methods of equal amount keep the map's alphabetical order through the stable sort.
  std::vector<TAiPaymentMethodRow> rows;
  TAiPaymentMethodRow unidentified;
  bool hasUnidentified = false;
  for (auto& [key, row] : methods) {
    if (key == "unidentified") {
      unidentified = row;
      hasUnidentified = true;
    } else {
      rows.push_back(row);
    }
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.TotalAmount > b.TotalAmount; });
  if (hasUnidentified) rows.push_back(unidentified);

  // The gap is signed: 7,000 paid on a total of 10,000 adds 3,000, an overpayment subtracts. Gaps
  // can cancel out to 0, which is why the row's presence depends on the order count, not the
  // amount.
  TAiPaymentMethodRow difference{"payment_difference", 0, 0};
  int logged = 0;
  for (const auto& [orderId, o] : orders) {
    if (o.Total == o.Paid) continue;
    ++difference.OrderCount;
    difference.TotalAmount += o.Total - o.Paid;
    // At most 20 orders are logged one by one; the line after the loop gives the full count and
    // sum.
    if (logged++ < 20)
      LogLine(FormatSafe("SalesAi.PaymentBreakdown: payment lines differ from order total (order=%s no=%s total=%d "
                         "paid=%d gap=%d)",
                         {orderId, o.OrderNo, o.Total, o.Paid, o.Total - o.Paid}));
  }
  if (difference.OrderCount > 0) {
    LogLine(FormatSafe("SalesAi.PaymentBreakdown: %d orders differ from their payment lines by %d in total",
                       {difference.OrderCount, difference.TotalAmount}));
    rows.push_back(difference);
  }
  // With the difference row included, the total equals the sum of the order totals. One order of
  // 10,000 with 7,000 by card gives CardAmount 7,000 and TotalAmount 10,000.
  for (const auto& row : rows) {
    r.TotalAmount += row.TotalAmount;
    if (row.PaymentMethod == "card") {
      r.CardAmount += row.TotalAmount;
      r.CardCount += row.OrderCount;
    } else if (row.PaymentMethod == "cash") {
      r.CashAmount += row.TotalAmount;
      r.CashCount += row.OrderCount;
    }
  }
  r.Rows = std::move(rows);
  return r;
}

TAiOrderTypeBreakdownResult TSalesAiAnalyticsService::OrderTypeBreakdown(const TAiPeriodRange& period) {
  TAiOrderTypeBreakdownResult r;
  if (!Begin(r, period, PaidBasis())) return r;
  // Types that differ in case share a row, and a null type becomes 'unknown'. Orders of one parent
  // but different types count once in each type, so the row counts can add up to more than
  // SalesSummary's.
  auto q = dmDatabase->NewQuery(std::string("SELECT lower(COALESCE(o.order_type, 'unknown')) AS order_type, "
                                            "COUNT(DISTINCT ") +
                                kOrderKey +
                                ") AS order_count, COALESCE(SUM(o.total_amount), 0) AS total_amount "
                                "FROM orders o WHERE 1=1 " +
                                WindowSql(period, "o") + kPaidFilter +
                                " GROUP BY lower(COALESCE(o.order_type, 'unknown')) ORDER BY total_amount DESC");
  BindWindow(*q, period);
  for (q->Open(); !q->Eof(); q->Next()) {
    TAiOrderTypeRow row{FieldText(*q, "order_type"), int32_t(FieldInt(*q, "order_count")),
                        FieldInt(*q, "total_amount")};
    r.TotalAmount += row.TotalAmount;
    r.Rows.push_back(std::move(row));
  }
  q->Close();
  return r;
}

TAiEmployeeBreakdownResult TSalesAiAnalyticsService::EmployeeBreakdown(const TAiPeriodRange& period) {
  TAiEmployeeBreakdownResult r;
  if (!Begin(r, period,
             UiText("완료·결제 주문 사원 스냅샷 (business_date 기준)",
                    "Paid/completed orders by employee snapshot (business_date)")))
    return r;
  // With the employee feature off the result is empty but keeps Status 0, so callers can't take it
  // for a missing connection.
  if (!TStoreContextService::IsEmployeeFeatureEnabled()) return r;
  auto q = dmDatabase->NewQuery(
      std::string("SELECT COALESCE(o.employee_id_snapshot, '') AS employee_id, "
                  "trim(COALESCE(o.employee_name_snapshot, '')) AS employee_name, COUNT(DISTINCT ") +
      kOrderKey +
      ") AS order_count, COALESCE(SUM(o.total_amount), 0) AS total_amount FROM orders o WHERE 1=1 " +
      WindowSql(period, "o") + kPaidFilter +
      " GROUP BY COALESCE(o.employee_id_snapshot, ''), trim(COALESCE(o.employee_name_snapshot, '')) "
      "ORDER BY total_amount DESC");
  BindWindow(*q, period);
  for (q->Open(); !q->Eof(); q->Next()) {
    TAiEmployeeSalesRow row{FieldText(*q, "employee_id"), FieldText(*q, "employee_name"),
                            int32_t(FieldInt(*q, "order_count")), FieldInt(*q, "total_amount")};
    if (row.EmployeeName.empty()) row.EmployeeName = UiText("미지정", "Unassigned");
    r.TotalAmount += row.TotalAmount;
    r.Rows.push_back(std::move(row));
  }
  q->Close();
  return r;
}

TAiTopMenusResult TSalesAiAnalyticsService::TopMenus(const TAiPeriodRange& period, int limit,
                                                    const std::string& sortKey) {
  TAiTopMenusResult r;
  // Any text other than "amount", in whatever case, sorts by quantity. Key and limit are set
  // before Begin so that a result without a connection carries them too.
  r.SortKey = SameTextAscii(TrimText(sortKey), "amount") ? "amount" : "quantity";
  r.Limit = limit;
  if (!Begin(r, period, PaidBasis())) return r;
  // What each item took of its sales' totals, shared as the quick report
  // shares them, so that a table paid by amounts or equal shares sells its
  // items too and the items add up to the sales.
  std::vector<TItemSalesRow> items = TItemSalesShares::Count(
      [](const std::string& sql) { return dmDatabase->NewQuery(sql); }, period.StartDate, period.EndDate,
      TStoreContextService::GetStoreId());
  // Sort before cutting to the limit; the other way round would drop menus by their unsorted
  // place. The rank is then the row's position, from 1.
  TItemSalesShares::SortBest(items, r.SortKey);
  // A limit of 0 or less lists every menu.
  if (limit > 0 && items.size() > size_t(limit)) items.resize(size_t(limit));
  for (const TItemSalesRow& item : items)
    r.Rows.push_back({int32_t(r.Rows.size() + 1), item.MenuName, int32_t(item.Quantity), item.Amount});
  return r;
}

// There is no payment filter, so orders cancelled before they were paid count too. Each order row
// counts by itself, without merging by parent.
TAiRefundSummaryResult TSalesAiAnalyticsService::RefundSummary(const TAiPeriodRange& period) {
  TAiRefundSummaryResult r;
  if (!Begin(r, period, "취소·환불 주문 (business_date 기준)")) return r;
  const std::string where = std::string(" WHERE upper(COALESCE(o.order_status, '')) IN ('CANCELLED', 'REFUNDED') ") +
                            WindowSql(period, "o");
  auto q = dmDatabase->NewQuery(
      "SELECT upper(o.order_status) AS status, o.business_date AS business_date, COUNT(*) AS cnt, "
      "COALESCE(SUM(o.total_amount), 0) AS amount FROM orders o" +
      where + " GROUP BY upper(o.order_status), o.business_date");
  BindWindow(*q, period);
  std::map<std::string, int64_t> byDay;
  for (q->Open(); !q->Eof(); q->Next()) {
    const int32_t count = int32_t(FieldInt(*q, "cnt"));
    const int64_t amount = FieldInt(*q, "amount");
    r.RefundCount += count;
    r.RefundAmount += amount;
    // The WHERE clause lets through two statuses, so whatever is not REFUNDED is CANCELLED.
    if (FieldText(*q, "status") == "REFUNDED") {
      r.RefundedCount += count;
      r.RefundedAmount += amount;
    } else {
      r.CancelledCount += count;
      r.CancelledAmount += amount;
    }
    // A date can come in two rows, one per status; its peak amount is their sum.
    byDay[FieldText(*q, "business_date")] += amount;
  }
  q->Close();
  if (period.StartDate != period.EndDate) {
    // Starting at -1 lets a day of amount 0 become the peak. The map runs in date order and the
    // test is strict, so the earliest of equal days wins.
    int64_t best = -1;
    for (const auto& [date, amount] : byDay)
      if (amount > best) {
        best = amount;
        r.PeakBusinessDate = date;
      }
  }
  // These amounts come from payment lines, not order totals: an order without lines is in the
  // totals above but in no row here, and one paid by two methods counts in both.
  auto m = dmDatabase->NewQuery(
      "SELECT lower(trim(COALESCE(p.payment_method, ''))) AS method, COUNT(DISTINCT o.order_id) AS cnt, "
      "COALESCE(SUM(p.amount), 0) AS amount FROM orders o JOIN order_payments p ON p.order_id = o.order_id" +
      where + " GROUP BY lower(trim(COALESCE(p.payment_method, ''))) ORDER BY amount DESC");
  BindWindow(*m, period);
  for (m->Open(); !m->Eof(); m->Next())
    r.Rows.push_back({PaymentKey(FieldText(*m, "method")), int32_t(FieldInt(*m, "cnt")), FieldInt(*m, "amount")});
  m->Close();
  return r;
}

}  // namespace varnel
