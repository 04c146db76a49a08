/*
 * Builds and runs the sales history queries on orders: a page of rows, the count of matches and
 * the query plan of a page. The filter is turned into SQL text and bound in separate steps that
 * branch on the same fields, so the two must change together. Paging uses no offset; the cursor
 * remembers the last row's placed-at and rowid, and the next call asks for the rows after that
 * point. The caller keeps one cursor, with an unchanged filter, for the whole list.
 */
#include "data/SalesHistoryQuery.h"

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// LIKE text matched literally: the wildcards of a search word are escaped.
std::string LikeContains(const std::string& keyword) {
  // A search for 50% becomes %50\%%, which finds the text 50% and not just any 50.
  std::string out = "%";
  for (char c : keyword) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// The conditions of the list, after "WHERE". For the list the business
// date is compared with a unary plus, so the planner walks the placed-at
// index in the list's order instead of sorting the whole range; the count
// takes the business-date index.
std::string Conditions(const TSalesHistoryFilter& f, bool forList) {
  std::string sql = "o.store_profile_id = :store ";
  const std::string bizDate = forList ? "+o.business_date" : "o.business_date";
  if (f.UseBusinessDate) {
    if (!f.Start.empty()) sql += "AND " + bizDate + " >= :biz_start ";
    if (!f.End.empty()) sql += "AND " + bizDate + " <= :biz_end ";
  } else {
    // Swapping T for a space lets both spellings of a time compare equal. A value datetime()
    // cannot read gives NULL, and the row drops out.
    if (!f.Start.empty()) sql += "AND datetime(replace(o.placed_at, 'T', ' ')) >= datetime(replace(:start_date, 'T', ' ')) ";
    if (!f.End.empty()) sql += "AND datetime(replace(o.placed_at, 'T', ' ')) <= datetime(replace(:end_date, 'T', ' ')) ";
  }
  // The plain comparison first: most rows are paid, and it spares the functions.
  const std::string paid = "(o.payment_status = 'paid' OR lower(COALESCE(o.payment_status, '')) = 'paid')";
  const std::string status = "upper(COALESCE(o.order_status, ''))";
  // A cancelled order, paid or not, falls under refunded and never under completed. The last
  // branch also takes orders with no payment status whose order status shows them finished.
  if (f.Status == "completed")
    sql += "AND " + paid + " AND " + status + " NOT IN ('CANCELLED', 'REFUNDED') ";
  else if (f.Status == "refunded")
    sql += "AND " + status + " IN ('CANCELLED', 'REFUNDED') ";
  else
    sql += "AND (" + paid + " OR " + status + " IN ('CANCELLED', 'REFUNDED') OR (COALESCE(o.payment_status, '') = '' AND " +
           status + " IN ('COMPLETED', 'CONFIRMED', 'SERVED', 'DELIVERED', 'PICKED_UP'))) ";
  if (!f.Keyword.empty())
    sql += "AND (o.display_order_no LIKE :keyword ESCAPE '\\' OR o.customer_name LIKE :keyword ESCAPE '\\' OR "
           "o.customer_phone LIKE :keyword ESCAPE '\\') ";
  return sql;
}

// Binds only the parameters Conditions wrote for this filter; the names differ between the
// business-date and placed-at forms.
void BindConditions(TSqlQuery& q, const TSalesHistoryFilter& f) {
  q.ParamByName("store").SetAsString(f.StoreId);
  const char* start = f.UseBusinessDate ? "biz_start" : "start_date";
  const char* end = f.UseBusinessDate ? "biz_end" : "end_date";
  if (!f.Start.empty()) q.ParamByName(start).SetAsString(f.Start);
  if (!f.End.empty()) q.ParamByName(end).SetAsString(f.End);
  if (!f.Keyword.empty()) q.ParamByName("keyword").SetAsString(LikeContains(f.Keyword));
}

TSaleHistorySummary ReadRow(const TSqlQuery& q) {
  TSaleHistorySummary r;
  r.OrderId = FieldText(q, "order_id");
  r.DisplayOrderNo = FieldText(q, "display_order_no");
  r.BusinessDate = FieldText(q, "business_date");
  r.PlacedAt = FieldText(q, "placed_at");
  r.OrderType = FieldText(q, "order_type");
  r.OrderStatus = FieldText(q, "order_status");
  r.PaymentStatus = FieldText(q, "payment_status");
  r.PaymentMethod = FieldText(q, "payment_method");
  r.TotalAmount = q.FieldByName("total_amount").AsLargeInt();
  r.RefundStatus = FieldText(q, "refund_status");
  // No channel or fee is read from the row: the fees stay 0, so the net payout equals the total.
  r.SalesChannel = "POS";
  r.ChannelOrderNo = r.DisplayOrderNo;
  r.NetPayout = r.TotalAmount;
  r.IsRefundBlockedImport = q.FieldByName("is_import").AsLargeInt() != 0;
  r.OwingTableOrderId = FieldText(q, "owing_table_order_id");
  return r;
}

}  // namespace

namespace {

std::string PageSql(const TSalesHistoryFilter& filter, bool afterCursor, bool limited) {
  std::string sql =
      "SELECT o.rowid AS row_key, o.order_id, o.display_order_no, o.business_date, o.placed_at, o.order_type, "
      "o.order_status, o.payment_status, o.payment_method, o.total_amount, "
      "(SELECT s.refund_status FROM table_order_settlements s WHERE s.order_id = o.order_id LIMIT 1) AS "
      "refund_status, (SELECT s.table_order_id FROM table_order_settlements s WHERE s.order_id = o.order_id AND "
      "s.reopen_refused_at IS NOT NULL LIMIT 1) AS owing_table_order_id, CASE WHEN COALESCE(o.is_restored, 0) = 1 OR COALESCE(o.legacy_cart_code, '') <> '' THEN 1 "
      "ELSE 0 END AS is_import FROM orders o WHERE " +
      Conditions(filter, true);
  // After a row placed at 10:00 with rowid 7, the next page takes rows placed at 10:00 with a
  // rowid below 7, then earlier ones. Without the rowid, rows sharing a time could be skipped at a
  // page break. The sort below must keep the same two columns, both descending.
  if (afterCursor) sql += "AND (o.placed_at < :after_at OR (o.placed_at = :after_at AND o.rowid < :after_row)) ";
  sql += "ORDER BY o.placed_at DESC, o.rowid DESC";
  if (limited) sql += " LIMIT :page";
  return sql;
}

void BindPage(TSqlQuery& q, const TSalesHistoryFilter& filter, const TSalesHistoryCursor& cursor, int limit) {
  BindConditions(q, filter);
  // Started must agree with the afterCursor flag the SQL was built with, or the parameters do not
  // match.
  if (cursor.Started) {
    q.ParamByName("after_at").SetAsString(cursor.PlacedAt);
    q.ParamByName("after_row").SetAsLargeInt(cursor.RowId);
  }
  if (limit > 0) q.ParamByName("page").SetAsInteger(limit);
}

}  // namespace

void TSalesHistoryQuery::LoadPage(const TSalesHistoryFilter& filter, TSalesHistoryCursor& cursor, int limit,
                                  std::vector<TSaleHistorySummary>& rows) {
  if (cursor.AtEnd) return;
  auto q = dmDatabase->NewQuery(PageSql(filter, cursor.Started, limit > 0));
  BindPage(*q, filter, cursor, limit);
  int read = 0;
  for (q->Open(); !q->Eof(); q->Next()) {
    // Rows are appended, so successive pages gather in the caller's list.
    rows.push_back(ReadRow(*q));
    cursor.Started = true;
    cursor.PlacedAt = rows.back().PlacedAt;
    cursor.RowId = q->FieldByName("row_key").AsLargeInt();
    ++read;
  }
  q->Close();
  // A full page leaves the end open: with a limit of 50 and exactly 50 rows left, a further call
  // reads none and sets AtEnd. Without a limit, one call reads everything.
  if (limit <= 0 || read < limit) cursor.AtEnd = true;
}

std::string TSalesHistoryQuery::ExplainPage(const TSalesHistoryFilter& filter) {
  TSalesHistoryCursor cursor;
  cursor.Started = true;
  // Only the shape of a continuing page matters here, as the statement is explained and not run.
  cursor.PlacedAt = "9999";
  auto q = dmDatabase->NewQuery("EXPLAIN QUERY PLAN " + PageSql(filter, true, true));
  BindPage(*q, filter, cursor, 100);
  std::string plan;
  for (q->Open(); !q->Eof(); q->Next()) plan += q->FieldByName("detail").AsString() + "\n";
  q->Close();
  return plan;
}

int64_t TSalesHistoryQuery::Count(const TSalesHistoryFilter& filter) {
  // The count takes no cursor, so it covers the whole filter however far the list has been read.
  auto q = dmDatabase->NewQuery("SELECT COUNT(*) AS n FROM orders o WHERE " + Conditions(filter, false));
  BindConditions(*q, filter);
  q->Open();
  const int64_t n = q->Eof() ? 0 : q->FieldByName("n").AsLargeInt();
  q->Close();
  return n;
}

}  // namespace varnel
