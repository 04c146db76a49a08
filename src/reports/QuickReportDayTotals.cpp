/*
 * Works out one day's sales totals per store from the raw orders, keeps them in stored tables, and
 * merges days into the figures of a report. The table report_day_dirty steers the flow: a date
 * listed there is recounted by CountDay, while an unlisted date is read back from
 * report_day_totals and report_day_groups. StoreCountedDays writes fresh counts back and removes
 * the mark, but only while the version read before the count still stands. Merge takes stored and
 * fresh days alike, because both arrive as the same rows of figure, keys and sums. Beside the
 * totals travel group rows, which let Merge count a sale once when its parts fall on different
 * days.
 */
#include "reports/QuickReportDayTotals.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "core/AmountMath.h"
#include "core/Database.h"
#include "core/SqlLayer.h"
#include "data/ItemSalesShares.h"

namespace varnel {

namespace {

// The sales the report counts, and the key a table paid in parts shares.
constexpr const char* kCounted =
    " upper(COALESCE(o.order_status, '')) NOT IN ('CANCELLED', 'REFUNDED') "
    "AND lower(COALESCE(o.payment_status, '')) = 'paid' ";
// Parts carry their parent's id and the parent has that same id as its own order_id, so all of
// them yield one key. Orders A, B with parent A and C with parent A all give A, and
// COUNT(DISTINCT) makes that one sale.
constexpr const char* kSaleKey = "COALESCE(NULLIF(o.parent_table_order_id, ''), o.order_id)";

// A payment method as the payment rows name it: trimmed of every byte up to
// a blank, lower-case, and "unidentified" for none, "mixed" and "unknown".
std::string PaymentKeySql() {
  // Builds char(1,2,...,32) as the set of characters for SQL's trim, which by default strips
  // spaces only. The last number closes the bracket instead of adding a comma.
  std::string blanks = "char(";
  for (int c = 1; c <= 32; ++c) blanks += std::to_string(c) + (c < 32 ? "," : ")");
  const std::string key = "lower(trim(p.payment_method, " + blanks + "))";
  // A NULL method would pass through the ELSE as NULL, so the payment part of DayTotalsSql filters
  // those rows out itself. Their money then shows up in the difference figure.
  return "CASE WHEN " + key + " IN ('', 'mixed', 'unknown') THEN 'unidentified' ELSE " + key + " END";
}

// Every total of one day, for every store, in one statement.
std::string DayTotalsSql() {
  // The seven SELECTs must agree on column order, since ReadTotal reads by position: store,
  // figure, two keys, count, three amounts, quantity, minor unit. Quantity is 0 throughout because
  // the item rows are added by CountDay.
  const std::string day = " o.business_date = :day ";
  const std::string counted = std::string(" WHERE") + day + "AND" + kCounted;
  const std::string key = kSaleKey;
  const std::string payKey = PaymentKeySql();
  // Sales, order types and employees count distinct sale keys, payments count distinct orders, so
  // a table paid in three parts is one sale but three card payments. The difference compares each
  // order's total with its payments: a total of 1000 with 900 paid leaves a gap of 100, and orders
  // without a gap are dropped. Tenders keep the foreign amount in a and the store amount in b. A
  // store without matching orders gets no row at all, not a row of zeros.
  return "SELECT o.store_profile_id AS store_id, 'sales' AS figure, '' AS key_a, '' AS key_b, "
         "COUNT(DISTINCT " + key + ") AS n, COALESCE(SUM(o.subtotal_amount), 0) AS a, "
         "COALESCE(SUM(o.discount_amount), 0) AS b, COALESCE(SUM(o.total_amount), 0) AS c, 0 AS q, NULL AS m "
         "FROM orders o" + counted + "GROUP BY o.store_profile_id "
         "UNION ALL "
         "SELECT o.store_profile_id, 'order_type', lower(COALESCE(o.order_type, 'unknown')), '', "
         "COUNT(DISTINCT " + key + "), COALESCE(SUM(o.total_amount), 0), 0, 0, 0, NULL FROM orders o" + counted +
         "GROUP BY o.store_profile_id, lower(COALESCE(o.order_type, 'unknown')) "
         "UNION ALL "
         "SELECT o.store_profile_id, 'employee', COALESCE(o.employee_id_snapshot, ''), "
         "trim(COALESCE(o.employee_name_snapshot, '')), COUNT(DISTINCT " + key + "), "
         "COALESCE(SUM(o.total_amount), 0), 0, 0, 0, NULL FROM orders o" + counted +
         "GROUP BY o.store_profile_id, COALESCE(o.employee_id_snapshot, ''), "
         "trim(COALESCE(o.employee_name_snapshot, '')) "
         "UNION ALL "
         "SELECT o.store_profile_id, 'payment', " + payKey + ", '', COUNT(DISTINCT o.order_id), "
         "COALESCE(SUM(p.amount), 0), 0, 0, 0, NULL FROM orders o JOIN order_payments p ON p.order_id = o.order_id" +
         counted + "AND p.payment_method IS NOT NULL GROUP BY o.store_profile_id, " + payKey + " "
         "UNION ALL "
         "SELECT g.store_id, 'difference', '', '', COUNT(*), SUM(g.gap), 0, 0, 0, NULL FROM (SELECT "
         "o.store_profile_id AS store_id, COALESCE(o.total_amount, 0) - COALESCE((SELECT SUM(p.amount) FROM "
         "order_payments p WHERE p.order_id = o.order_id AND p.payment_method IS NOT NULL), 0) AS gap FROM orders o" +
         counted + ") g WHERE g.gap <> 0 GROUP BY g.store_id "
         "UNION ALL "
         "SELECT o.store_profile_id, 'refund', upper(o.order_status), CASE WHEN o.payment_status IN ('paid', "
         "'refunded') THEN 'settled' ELSE '' END, COUNT(*), COALESCE(SUM(o.total_amount), 0), 0, 0, 0, NULL FROM "
         "orders o WHERE" + day + "AND upper(COALESCE(o.order_status, '')) IN ('CANCELLED', 'REFUNDED') "
         "GROUP BY o.store_profile_id, upper(o.order_status), CASE WHEN o.payment_status IN ('paid', 'refunded') "
         "THEN 'settled' ELSE '' END "
         "UNION ALL "
         "SELECT o.store_profile_id, 'tender', upper(trim(p.tender_currency_code)), '', COUNT(DISTINCT p.order_id), "
         "COALESCE(SUM(p.tender_amount), 0), COALESCE(SUM(p.amount), 0), 0, 0, MAX(p.tender_minor_unit) FROM orders o "
         "JOIN order_payments p ON p.order_id = o.order_id WHERE" + day +
         "AND upper(o.order_status) NOT IN ('CANCELLED', 'REFUNDED') AND lower(o.payment_status) = 'paid' "
         "AND COALESCE(trim(p.tender_currency_code), '') <> '' AND COALESCE(p.tender_amount, 0) > 0 "
         "GROUP BY o.store_profile_id, upper(trim(p.tender_currency_code))";
}

// The sales of one day whose key others may share: the parts of a table
// paid in parts, and the orders some part names.
std::string DayGroupsSql() {
  // Order type and employee must be built by the same expressions as in DayTotalsSql, because
  // Merge looks up the total to correct by these values. An order that has no parent and is named
  // by no other is left out: its key cannot occur on a second day.
  return std::string("SELECT DISTINCT o.store_profile_id AS store_id, ") + kSaleKey +
         " AS group_key, lower(COALESCE(o.order_type, 'unknown')) AS order_type, "
         "COALESCE(o.employee_id_snapshot, '') AS employee_id, trim(COALESCE(o.employee_name_snapshot, '')) AS "
         "employee_name FROM orders o WHERE o.business_date = :day AND" + kCounted +
         "AND (COALESCE(o.parent_table_order_id, '') <> '' OR EXISTS (SELECT 1 FROM orders c WHERE "
         "c.parent_table_order_id = o.order_id))";
}

// Dates still marked in report_day_dirty are held back, as their stored rows may be out of date.
// DayOf depends on the ORDER BY: it compares a row with the last day only, so unsorted rows would
// open the same day twice.
const char* const kStoredTotalsSql =
    "SELECT t.business_date, t.figure, t.key_a, t.key_b, t.order_count, t.amount, t.amount_b, t.amount_c, "
    "t.quantity, t.minor_unit FROM report_day_totals t WHERE t.business_date >= :start AND t.business_date <= :end "
    "AND t.store_profile_id = :store AND NOT EXISTS (SELECT 1 FROM report_day_dirty d WHERE d.business_date = "
    "t.business_date) ORDER BY t.business_date";
const char* const kStoredGroupsSql =
    "SELECT g.business_date, g.group_key, g.order_type, g.employee_id, g.employee_name FROM report_day_groups g "
    "WHERE g.business_date >= :start AND g.business_date <= :end AND g.store_profile_id = :store AND NOT EXISTS "
    "(SELECT 1 FROM report_day_dirty d WHERE d.business_date = g.business_date) ORDER BY g.business_date";

std::string Text(const TSqlQuery& q, int i) { return SqlValueAsString(q.FieldValue(i)); }
int64_t Int(const TSqlQuery& q, int i) { return SqlValueAsLargeInt(q.FieldValue(i), q.FieldNameAt(i)); }

// Sums overflow the way the database's SUM does: with an error, not a wrap.
void Add(int64_t& to, int64_t v) { to = CheckedAddAmount(to, v); }

// A total from the columns figure, key_a, key_b, the five sums and the minor
// unit, in that order from column first on.
TReportDayTotal ReadTotal(const TSqlQuery& q, int first) {
  // Both callers pass 1 for first: column 0 holds the date in the stored rows and the store in the
  // freshly counted ones. A NULL minor unit leaves the field unset, which is distinct from a
  // currency with 0 decimals.
  TReportDayTotal row;
  row.Figure = Text(q, first);
  row.KeyA = Text(q, first + 1);
  row.KeyB = Text(q, first + 2);
  TReportDaySums& v = row.Sums;
  v.Count = Int(q, first + 3);
  v.Amount = Int(q, first + 4);
  v.AmountB = Int(q, first + 5);
  v.AmountC = Int(q, first + 6);
  v.Quantity = Int(q, first + 7);
  if (!std::holds_alternative<std::monostate>(q.FieldValue(first + 8))) v.MinorUnit = Int(q, first + 8);
  return row;
}

// The day entry for a date, days kept in date order.
TReportDay& DayOf(std::vector<TReportDay>& days, const std::string& date) {
  // The reference returned is good only until another day is added, since growing the vector may
  // move its entries.
  if (days.empty() || days.back().BusinessDate != date) {
    days.emplace_back();
    days.back().BusinessDate = date;
  }
  return days.back();
}

// Expects an empty list, or one whose dates all come before start, because both DayOf and the
// binary search below need the list in date order.
void ReadStored(TDbReadConnection& db, const std::string& storeId, const std::string& start, const std::string& end,
                std::vector<TReportDay>& days) {
  auto t = db.NewQuery(kStoredTotalsSql);
  t->ParamByName("start").SetAsString(start);
  t->ParamByName("end").SetAsString(end);
  t->ParamByName("store").SetAsString(storeId);
  for (t->Open(); !t->Eof(); t->Next()) {
    TReportDayTotal row = ReadTotal(*t, 1);
    row.StoreId = storeId;
    DayOf(days, Text(*t, 0)).Totals.push_back(std::move(row));
  }
  t->Close();
  // Groups of a day without totals join the list in order too.
  std::vector<TReportDay> groups;
  auto g = db.NewQuery(kStoredGroupsSql);
  g->ParamByName("start").SetAsString(start);
  g->ParamByName("end").SetAsString(end);
  g->ParamByName("store").SetAsString(storeId);
  for (g->Open(); !g->Eof(); g->Next())
    DayOf(groups, Text(*g, 0)).Groups.push_back({storeId, Text(*g, 1), Text(*g, 2), Text(*g, 3), Text(*g, 4)});
  g->Close();
  // The groups are collected apart and then matched by date, so a day known only by its groups is
  // inserted at its sorted place. The search is repeated for each day because an insert
  // invalidates the iterator.
  for (auto& withGroups : groups) {
    auto it = std::lower_bound(days.begin(), days.end(), withGroups.BusinessDate,
                               [](const TReportDay& d, const std::string& date) { return d.BusinessDate < date; });
    if (it != days.end() && it->BusinessDate == withGroups.BusinessDate)
      it->Groups = std::move(withGroups.Groups);
    else
      days.insert(it, std::move(withGroups));
  }
}

// Sums over days: counts and amounts added, the largest minor unit kept.
struct TSums : TReportDaySums {
  void Take(const TReportDayTotal& t) {
    const TReportDaySums& v = t.Sums;
    Add(Count, v.Count);
    Add(Amount, v.Amount);
    Add(AmountB, v.AmountB);
    Add(AmountC, v.AmountC);
    Add(Quantity, v.Quantity);
    // An unset unit never replaces a known one, and units 0 and 2 give 2, the same choice as the
    // MAX within a single day.
    if (v.MinorUnit && (!MinorUnit || *v.MinorUnit > *MinorUnit)) MinorUnit = v.MinorUnit;
  }
};

// Rows sorted by a key, largest first, equal ones in the order given.
template <typename Row, typename Key>
void SortDescending(std::vector<Row>& rows, Key key) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) > key(b); });
}

}  // namespace

// Both ends of the range are included. The dates returned here are exactly those that
// ReadStoredDays leaves out, so a caller has to get them from CountDay.
std::vector<std::pair<std::string, int64_t>> TQuickReportDayTotals::ChangedDays(TDbReadConnection& db,
                                                                                const std::string& start,
                                                                                const std::string& end) {
  std::vector<std::pair<std::string, int64_t>> days;
  auto q = db.NewQuery(
      "SELECT business_date, version FROM report_day_dirty WHERE business_date >= :start AND business_date <= :end "
      "ORDER BY business_date");
  q->ParamByName("start").SetAsString(start);
  q->ParamByName("end").SetAsString(end);
  for (q->Open(); !q->Eof(); q->Next()) days.emplace_back(Text(*q, 0), Int(*q, 1));
  q->Close();
  return days;
}

// A date missing from the result is either marked for recounting or has no stored rows. Only
// ChangedDays tells the two apart.
std::vector<TReportDay> TQuickReportDayTotals::ReadStoredDays(TDbReadConnection& db, const std::string& storeId,
                                                              const std::string& start, const std::string& end) {
  std::vector<TReportDay> days;
  ReadStored(db, storeId, start, end, days);
  return days;
}

// Returns true when the day was counted afresh, false when the stored rows were taken. A fresh day
// holds the rows of every store, a stored one only those of storeId.
bool TQuickReportDayTotals::CountDay(TDbReadConnection& db, const std::string& storeId,
                                     const std::string& businessDate, TReportDay& day) {
  day = TReportDay{};
  day.BusinessDate = businessDate;
  {
    // The version must be read before the orders. If it moves on during the count, the day carries
    // the older number and StoreCountedDays declines to store it; read afterwards, the newer
    // number would vouch for totals that lack the change.
    auto v = db.NewQuery("SELECT version FROM report_day_dirty WHERE business_date = :day");
    v->ParamByName("day").SetAsString(businessDate);
    v->Open();
    if (!v->Eof()) day.Version = Int(*v, 0);
    v->Close();
  }
  // Version 0 stands for a date without a mark. It stays on the returned day and keeps
  // StoreCountedDays from writing it back.
  if (day.Version == 0) {
    std::vector<TReportDay> stored;
    ReadStored(db, storeId, businessDate, businessDate, stored);
    if (!stored.empty()) day = std::move(stored.front());
    day.BusinessDate = businessDate;
    return false;
  }
  // The text holds no values, only the :day parameter, so it is built once and shared by later
  // calls.
  static const std::string totalsSql = DayTotalsSql();
  auto t = db.NewQuery(totalsSql);
  t->ParamByName("day").SetAsString(businessDate);
  for (t->Open(); !t->Eof(); t->Next()) {
    TReportDayTotal row = ReadTotal(*t, 1);
    row.StoreId = Text(*t, 0);
    day.Totals.push_back(std::move(row));
  }
  t->Close();
  // The items sold, each sale's total shared over its lines.
  const auto items = TItemSalesShares::Count([&db](const std::string& sql) { return db.NewQuery(sql); },
                                             businessDate, businessDate);
  // These rows set no count, and Merge takes only amount and quantity from them for the menu list.
  for (const TItemSalesRow& item : items) {
    TReportDayTotal row;
    row.StoreId = item.StoreId;
    row.Figure = "menu";
    row.KeyA = item.MenuName;
    row.Sums.Amount = item.Amount;
    row.Sums.Quantity = item.Quantity;
    day.Totals.push_back(std::move(row));
  }
  static const std::string groupsSql = DayGroupsSql();
  auto g = db.NewQuery(groupsSql);
  g->ParamByName("day").SetAsString(businessDate);
  for (g->Open(); !g->Eof(); g->Next())
    day.Groups.push_back({Text(*g, 0), Text(*g, 1), Text(*g, 2), Text(*g, 3), Text(*g, 4)});
  g->Close();
  return true;
}

// Expects each date once in days, since the totals of a repeated date would be added twice while
// the sets below would see it as one day. The store filter is needed because freshly counted days
// hold all stores.
TReportPosFigures TQuickReportDayTotals::Merge(const std::vector<TReportDay>& days, const std::string& storeId,
                                               const std::string& sortKey) {
  // A sale key found on more than one day counts once: each further day of
  // the key (within a grouping) is taken off that grouping's count.
  std::map<std::string, std::set<std::string>> saleDays;
  // Types and staff need sets of their own. A key with type X on Monday and type Y on Tuesday
  // loses one from the sales count but nothing from either type, as each type saw it on one day
  // only.
  std::map<std::pair<std::string, std::string>, std::set<std::string>> typeDays;
  std::map<std::tuple<std::string, std::string, std::string>, std::set<std::string>> staffDays;
  std::map<std::string, TSums> types, methods, menus, tenders;
  std::map<std::pair<std::string, std::string>, TSums> staff;
  TSums sales, difference;
  TReportPosFigures f;
  for (const TReportDay& day : days) {
    for (const TReportDayGroup& g : day.Groups) {
      if (g.StoreId != storeId) continue;
      saleDays[g.GroupKey].insert(day.BusinessDate);
      typeDays[{g.GroupKey, g.OrderType}].insert(day.BusinessDate);
      staffDays[{g.GroupKey, g.EmployeeId, g.EmployeeName}].insert(day.BusinessDate);
    }
    for (const TReportDayTotal& t : day.Totals) {
      if (t.StoreId != storeId) continue;
      // A figure named in none of these branches is passed over without an error, so a new SELECT
      // in DayTotalsSql needs its branch here.
      if (t.Figure == "sales") {
        sales.Take(t);
      } else if (t.Figure == "order_type") {
        types[t.KeyA].Take(t);
      } else if (t.Figure == "employee") {
        staff[{t.KeyA, t.KeyB}].Take(t);
      } else if (t.Figure == "menu") {
        menus[t.KeyA].Take(t);
      } else if (t.Figure == "payment") {
        methods[t.KeyA].Take(t);
      } else if (t.Figure == "difference") {
        difference.Take(t);
      } else if (t.Figure == "refund") {
        // Cancelled and refunded orders both go into the combined figures, while the refund
        // figures take only refunded orders that were settled. One cancelled order of 500 and one
        // settled refund of 300 give 800 combined and 300 refunded.
        f.CancelRefundCount += int32_t(t.Sums.Count);
        Add(f.CancelRefundAmount, t.Sums.Amount);
        if (t.KeyA == "REFUNDED" && t.KeyB == "settled") {
          f.RefundCount += int32_t(t.Sums.Count);
          Add(f.RefundAmount, t.Sums.Amount);
        }
      } else if (t.Figure == "tender") {
        tenders[t.KeyA].Take(t);
      }
    }
  }
  // Each day already counted the key once, so a table whose parts fall on three days adds 3 and
  // loses 3 - 1 = 2, leaving one sale. A key seen on a single day loses nothing. Amounts need no
  // such correction, because each part brings its own.
  for (const auto& [key, dates] : saleDays) sales.Count -= int64_t(dates.size()) - 1;
  for (const auto& [key, dates] : typeDays)
    if (auto it = types.find(key.second); it != types.end()) it->second.Count -= int64_t(dates.size()) - 1;
  for (const auto& [key, dates] : staffDays)
    if (auto it = staff.find({std::get<1>(key), std::get<2>(key)}); it != staff.end())
      it->second.Count -= int64_t(dates.size()) - 1;

  f.Summary.OrderCount = int32_t(sales.Count);
  f.Summary.SubtotalAmount = sales.Amount;
  f.Summary.DiscountAmount = sales.AmountB;
  f.Summary.TotalAmount = sales.AmountC;

  // Methods by amount, the unidentified after them, the difference last.
  std::vector<TAiPaymentMethodRow> rows;
  std::optional<TAiPaymentMethodRow> unidentified;
  for (const auto& [key, s] : methods) {
    TAiPaymentMethodRow row{key, int32_t(s.Count), s.Amount};
    if (key == "unidentified")
      unidentified = row;
    else
      rows.push_back(row);
  }
  SortDescending(rows, [](const TAiPaymentMethodRow& r) { return r.TotalAmount; });
  if (unidentified) rows.push_back(*unidentified);
  // Tested on the count, not the amount: gaps of +100 and -100 cancel to 0, yet two orders still
  // do not match their payments and the row must show.
  if (difference.Count > 0) rows.push_back({"payment_difference", int32_t(difference.Count), difference.Amount});
  for (const auto& row : rows) {
    // With the difference row included, this total equals the sales total. Card 600, cash 300 and
    // a gap of 100 add up to an order of 1000. Methods other than card and cash appear only in the
    // rows and in this total.
    Add(f.Payments.TotalAmount, row.TotalAmount);
    if (row.PaymentMethod == "card") {
      Add(f.Payments.CardAmount, row.TotalAmount);
      f.Payments.CardCount += row.OrderCount;
    } else if (row.PaymentMethod == "cash") {
      Add(f.Payments.CashAmount, row.TotalAmount);
      f.Payments.CashCount += row.OrderCount;
    }
  }
  f.Payments.Rows = std::move(rows);

  for (const auto& [key, s] : types) {
    f.OrderTypes.Rows.push_back({key, int32_t(s.Count), s.Amount});
    Add(f.OrderTypes.TotalAmount, s.Amount);
  }
  // The map delivers its entries in key order and the sort is stable, so types with equal amounts
  // keep a fixed order from one run to the next.
  SortDescending(f.OrderTypes.Rows, [](const TAiOrderTypeRow& r) { return r.TotalAmount; });

  // Staff are keyed by id and name together, so an employee whose name changed between orders
  // appears in two rows.
  for (const auto& [key, s] : staff) {
    f.Employees.Rows.push_back({key.first, key.second, int32_t(s.Count), s.Amount});
    Add(f.Employees.TotalAmount, s.Amount);
  }
  SortDescending(f.Employees.Rows, [](const TAiEmployeeSalesRow& r) { return r.TotalAmount; });

  // Sorted on the sums before they are cut to the row's 32-bit quantity.
  std::vector<TItemSalesRow> menuRows;
  menuRows.reserve(menus.size());
  for (const auto& [name, s] : menus) menuRows.push_back({storeId, name, s.Quantity, s.Amount});
  TItemSalesShares::SortBest(menuRows, sortKey);
  // The rank is the list's size before the push plus one, so the first item after SortBest gets 1.
  for (const TItemSalesRow& m : menuRows)
    f.Menus.push_back({int32_t(f.Menus.size() + 1), m.MenuName, int32_t(m.Quantity), m.Amount});

  // Two decimals are assumed when no payment in the currency stated its minor unit. The rows are
  // ranked by store amount because amounts in different currencies cannot be compared.
  for (const auto& [code, s] : tenders)
    f.Tenders.push_back({code, int32_t(s.MinorUnit.value_or(2)), int32_t(s.Count), s.Amount, s.AmountB});
  SortDescending(f.Tenders, [](const TQuickReportForeignTender& t) { return t.StoreAmount; });
  return f;
}

// Handles days from index next on and returns the index of the first day not yet handled. A caller
// passes that back in until it equals days.size(), which splits a long list into several shorter
// writes.
size_t TQuickReportDayTotals::StoreCountedDays(const std::vector<TReportDay>& days, size_t next, size_t maxRows) {
  size_t i = next;
  DbWrite([&] {
    size_t rows = 0;
    for (; i < days.size(); ++i) {
      const TReportDay& day = days[i];
      const size_t size = day.Totals.size() + day.Groups.size();
      // The first day is taken whatever its size, otherwise a day larger than maxRows would never
      // get past this point. With maxRows 500 and days of 300, 150 and 100 rows, the first two are
      // written and the third waits for the next call.
      if (rows > 0 && rows + size > maxRows) break;
      // Such a day may hold the rows of one store only, and the delete below, which clears the
      // date for all stores, would lose the others.
      if (day.Version == 0) continue;
      auto v = dmDatabase->NewQuery("SELECT version FROM report_day_dirty WHERE business_date = :day");
      v->ParamByName("day").SetAsString(day.BusinessDate);
      v->Open();
      const bool same = !v->Eof() && v->FieldByName("version").AsLargeInt() == day.Version;
      v->Close();
      // The mark is gone or has a newer version, so this count no longer applies. The day is
      // passed over with its stored rows and any mark untouched.
      if (!same) continue;
      // Old rows go first, so that keys which no longer occur on the day do not linger beside the
      // new ones.
      for (const char* table : {"report_day_totals", "report_day_groups"}) {
        auto del = dmDatabase->NewQuery(std::string("DELETE FROM ") + table + " WHERE business_date = :day");
        del->ParamByName("day").SetAsString(day.BusinessDate);
        del->ExecSQL();
      }
      auto ins = dmDatabase->NewQuery(
          "INSERT INTO report_day_totals (business_date, store_profile_id, figure, key_a, key_b, order_count, amount, "
          "amount_b, amount_c, quantity, minor_unit) VALUES (:day, :store, :figure, :key_a, :key_b, :n, :a, :b, :c, "
          ":q, :m)");
      for (const TReportDayTotal& t : day.Totals) {
        const TReportDaySums& v = t.Sums;
        ins->ParamByName("day").SetAsString(day.BusinessDate);
        ins->ParamByName("store").SetAsString(t.StoreId);
        ins->ParamByName("figure").SetAsString(t.Figure);
        ins->ParamByName("key_a").SetAsString(t.KeyA);
        ins->ParamByName("key_b").SetAsString(t.KeyB);
        ins->ParamByName("n").SetAsLargeInt(v.Count);
        ins->ParamByName("a").SetAsLargeInt(v.Amount);
        ins->ParamByName("b").SetAsLargeInt(v.AmountB);
        ins->ParamByName("c").SetAsLargeInt(v.AmountC);
        ins->ParamByName("q").SetAsLargeInt(v.Quantity);
        // One prepared insert serves all rows, so a missing minor unit has to be cleared
        // explicitly and not left at the value bound for the row before.
        if (v.MinorUnit)
          ins->ParamByName("m").SetAsLargeInt(*v.MinorUnit);
        else
          ins->ParamByName("m").Clear();
        ins->ExecSQL();
      }
      auto grp = dmDatabase->NewQuery(
          "INSERT INTO report_day_groups (business_date, store_profile_id, group_key, order_type, employee_id, "
          "employee_name) VALUES (:day, :store, :key, :type, :employee_id, :employee_name)");
      for (const TReportDayGroup& g : day.Groups) {
        grp->ParamByName("day").SetAsString(day.BusinessDate);
        grp->ParamByName("store").SetAsString(g.StoreId);
        grp->ParamByName("key").SetAsString(g.GroupKey);
        grp->ParamByName("type").SetAsString(g.OrderType);
        grp->ParamByName("employee_id").SetAsString(g.EmployeeId);
        grp->ParamByName("employee_name").SetAsString(g.EmployeeName);
        grp->ExecSQL();
      }
      // Removing the mark makes the new rows visible to the stored queries, so it comes after the
      // inserts. It also happens for a day without any rows, which from then on reads as empty and
      // is not counted again.
      auto mark = dmDatabase->NewQuery("DELETE FROM report_day_dirty WHERE business_date = :day AND version = :v");
      mark->ParamByName("day").SetAsString(day.BusinessDate);
      mark->ParamByName("v").SetAsLargeInt(day.Version);
      mark->ExecSQL();
      rows += size;
    }
  });
  return i;
}

}  // namespace varnel
