/*
 * Builds the orders board from SQLite and reads the lines of its rows. QueryBoard runs one
 * statement that unites three sources, with BindBoard setting its parameters and ReadBoardRow
 * turning each result row into a TOrderListItem; summaries stay empty until FillItemSummaries goes
 * over the list. TryGetOrder narrows the same statement by a target id, so a single row is filled
 * in the same way as on the board. GetOrderItems works apart from that through ReadLines, which
 * takes the lines first and then their options.
 */
#include "data/OrderBoardRepository.h"

#include <algorithm>
#include <memory>

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Every source yields the same columns in the same order; `source` tells
// the outer query where the row's lines live.
constexpr const char* kTableSessions =
    "SELECT 1 AS source, 1 AS is_table_session, t.table_order_id AS unique_id, IFNULL(t.order_id, '') AS "
    "linked_order_id, COALESCE(NULLIF(TRIM(o.display_order_no), ''), NULLIF(TRIM(o.order_no), ''), rt.name, '') AS "
    "display_id, IFNULL(rt.table_id, '') AS table_id, IFNULL(rt.name, 'Table') AS table_name, t.created_at AS "
    "order_time, t.total_amount AS total_amount, IFNULL(o.discount_amount, 0) AS discount_amount, "
    "IFNULL(o.order_status, '') AS order_status, t.guest_count AS guest_count, COALESCE(NULLIF(TRIM(o.order_type), "
    "''), 'TABLE') AS order_type, 'table_order' AS sales_channel, '' AS payment_status, '' AS customer_name, '' AS "
    "customer_phone, IFNULL(t.note, '') AS request_note "
    "FROM table_orders t LEFT JOIN restaurant_tables rt ON rt.table_id = t.table_id LEFT JOIN orders o ON "
    "o.order_id = t.order_id "
    "WHERE t.status = 'active' AND TRIM(IFNULL(t.order_id, '')) <> '' AND TRIM(IFNULL(o.order_status, '')) <> '' "
    "AND (COALESCE(NULLIF(o.business_date, ''), :business_date) = :business_date OR o.order_id = :target OR "
    "t.table_order_id = :target)";

// An order an active table order still holds is listed as that session. The
// table comes from the order's newest table order, so a re-opened table
// does not list the order twice.
constexpr const char* kOrders =
    "SELECT 2, 0, o.order_id, o.order_id, COALESCE(NULLIF(TRIM(o.display_order_no), ''), TRIM(IFNULL(o.order_no, "
    "''))), CASE WHEN o.sales_channel = 'pos_table' THEN COALESCE(rt.table_id, tor.table_id, '') ELSE '' END, "
    "CASE WHEN o.sales_channel = 'pos_table' THEN IFNULL(rt.name, 'Table') ELSE 'Takeout' END, o.placed_at, "
    "o.total_amount, IFNULL(o.discount_amount, 0), IFNULL(o.order_status, ''), CASE WHEN o.sales_channel = "
    "'pos_table' THEN IFNULL(tor.guest_count, 0) ELSE 0 END, IFNULL(o.order_type, ''), IFNULL(o.sales_channel, ''), "
    "IFNULL(o.payment_status, ''), IFNULL(o.customer_name, ''), IFNULL(o.customer_phone, ''), "
    "IFNULL(o.request_note, '') "
    "FROM orders o LEFT JOIN table_orders tor ON o.sales_channel = 'pos_table' AND tor.table_order_id = (SELECT "
    "x.table_order_id FROM table_orders x "
    "WHERE x.order_id = o.order_id ORDER BY x.created_at DESC, x.rowid DESC LIMIT 1) LEFT JOIN restaurant_tables rt "
    "ON rt.table_id = tor.table_id "
    "WHERE (o.business_date = :business_date OR o.order_id = :target) AND NOT EXISTS (SELECT 1 FROM table_orders a "
    "WHERE a.order_id = o.order_id AND a.status = 'active') AND (o.order_id = :target OR o.order_status IN "
    "('PENDING', 'placed', 'PLACED', 'CONFIRMED', 'COOKING', 'READY', 'DISPATCHED', 'PICKED_UP', 'SERVED', "
    "'DELIVERED', 'CANCELLED', 'completed', 'COMPLETED'))";

// Delivery-platform orders; their sale date may be written with hyphens.
// Both spellings are looked up, so the sale-date index finds the day's
// orders without reading every delivery order kept.
constexpr const char* kChannelOrders =
    "SELECT 3, 0, c.id, c.id, IFNULL(c.channel_order_no, ''), '', CASE UPPER(c.channel_code) WHEN 'BAEMIN' THEN "
    "'배민' WHEN 'COUPANG_EATS' THEN '쿠팡' ELSE IFNULL(c.channel_code, '') END, c.order_timestamp, "
    "c.total_amount_minor, IFNULL(c.discount_amount_minor, 0), IFNULL(c.order_status, ''), 0, 'DELIVERY', "
    "IFNULL(c.channel_code, ''), '', IFNULL(c.shop_name, ''), '', '' "
    "FROM channel_orders c WHERE c.sale_date IN (:sale_day, :sale_day_dashed)";

// The business date as the two spellings a sale date is stored in.
void SaleDaySpellings(const std::string& businessDate, std::string& plain, std::string& dashed) {
  // Hyphens go first, so either spelling may come in: "2024-03-05" and "20240305" both give
  // "20240305" and "2024-03-05".
  plain = ReplaceAll(businessDate, "-", "");
  // Text that is not 8 characters long cannot be split into year, month and day; both results are
  // then the same, and the IN list just holds a repeat.
  dashed = plain.size() == 8 ? plain.substr(0, 4) + "-" + plain.substr(4, 2) + "-" + plain.substr(6, 2) : plain;
}

// kTableSessions must stay first: a UNION takes its column names from its first SELECT, and the
// other two have no aliases for the outer WHERE, ORDER BY and ReadBoardRow to find. The limit cuts
// the united, sorted list, not each source, and unique_id settles which of several rows with one
// display id come first.
std::string BoardSql() {
  return std::string("SELECT * FROM (") + kTableSessions + " UNION ALL " + kOrders + " UNION ALL " + kChannelOrders +
         ") WHERE :target IS NULL OR linked_order_id = :target OR unique_id = :target "
         "ORDER BY display_id DESC, unique_id DESC LIMIT :max_rows";
}

// A row's menu names joined with ", ", from the lines of its kind.
constexpr const char* kTableSessionSummary =
    "SELECT group_concat(n, ', ') AS item_summary FROM (SELECT menu_name_snapshot AS n FROM table_order_items WHERE "
    "table_order_id = :id ORDER BY created_at, rowid)";
// Sorted by the same keys as the order lines in GetOrderItems; a change to one sort belongs in the
// other too.
constexpr const char* kOrderSummary =
    "SELECT group_concat(n, ', ') AS item_summary FROM (SELECT menu_name_snapshot AS n FROM order_items WHERE "
    "order_id = :id ORDER BY display_sort_order, rowid)";
constexpr const char* kChannelOrderSummary =
    "SELECT group_concat(n, ', ') AS item_summary FROM (SELECT menu_name AS n FROM channel_order_items WHERE "
    "channel_order_id = :id ORDER BY item_seq, id)";

// Needs a row of BoardSql, since fields are read by the names its first source gives them. Source
// 2, a plain order, sets neither of the two kind flags, and FillItemSummaries relies on that to
// choose its statement.
TOrderListItem ReadBoardRow(const TSqlQuery& q) {
  TOrderListItem r;
  r.IsTableSession = FieldInt(q, "is_table_session") == 1;
  r.IsChannelOrder = FieldInt(q, "source") == 3;
  r.UniqueId = FieldText(q, "unique_id");
  // Differs from UniqueId only for a table session, where UniqueId is the table order and this is
  // the order linked to it.
  r.LinkedOrderId = FieldText(q, "linked_order_id");
  r.DisplayId = FieldText(q, "display_id");
  r.TableId = FieldText(q, "table_id");
  r.TableName = FieldText(q, "table_name");
  r.OrderTime = FieldText(q, "order_time");
  // For a table session the total is the table order's own, while the discount comes from the
  // linked order.
  r.TotalAmount = FieldInt(q, "total_amount");
  r.DiscountAmount = FieldInt(q, "discount_amount");
  r.OrderStatus = FieldText(q, "order_status");
  r.GuestCount = static_cast<int32_t>(FieldInt(q, "guest_count"));
  r.OrderType = FieldText(q, "order_type");
  r.SalesChannel = FieldText(q, "sales_channel");
  // Can be true only for rows from the orders table; the session and delivery sources select an
  // empty payment status.
  r.IsPaid = SameTextAscii(TrimText(FieldText(q, "payment_status")), "paid");
  // A delivery-platform row carries the channel's shop_name here.
  r.CustomerName = FieldText(q, "customer_name");
  r.CustomerPhone = FieldText(q, "customer_phone");
  r.RequestNote = FieldText(q, "request_note");
  return r;
}

// Lines of one statement whose columns are line_id, name, quantity and
// price, then the options of each line from a second statement on :line_id.
void ReadLines(const std::string& linesSql, const std::string& id, const std::string& optionsSql,
               std::vector<TOrderDetailItem>& items) {
  // Runs parallel to items, so items must be empty on entry: with older entries in it, lineIds[i]
  // would no longer belong to items[i]. GetOrderItems clears the list first and calls again only
  // while it is still empty.
  std::vector<std::string> lineIds;
  {
    auto q = dmDatabase->NewQuery(linesSql);
    q->ParamByName("id").SetAsString(id);
    for (q->Open(); !q->Eof(); q->Next()) {
      TOrderDetailItem item;
      item.MenuName = FieldText(*q, "name");
      item.Quantity = static_cast<int32_t>(FieldInt(*q, "quantity"));
      item.Price = FieldInt(*q, "price");
      items.push_back(std::move(item));
      lineIds.push_back(FieldText(*q, "line_id"));
    }
    q->Close();
  }
  // The line query has been closed and freed by now. This one statement serves every line and is
  // closed before the next line_id is bound.
  auto q = dmDatabase->NewQuery(optionsSql);
  for (size_t i = 0; i < items.size(); ++i) {
    q->ParamByName("line_id").SetAsString(lineIds[i]);
    for (q->Open(); !q->Eof(); q->Next())
      items[i].Options.push_back({FieldText(*q, "name"), FieldInt(*q, "price_delta")});
    q->Close();
  }
}

// Shared by QueryBoard and ExplainBoard, so the explained plan is for the statement with the same
// set of parameters. A new parameter in any source must be bound here.
void BindBoard(TSqlQuery& q, const std::string& businessDate, const std::string& targetOrderId) {
  // Bound as given: orders are compared with this one spelling, and only the delivery source gets
  // both.
  q.ParamByName("business_date").SetAsString(businessDate);
  std::string saleDay, saleDayDashed;
  SaleDaySpellings(businessDate, saleDay, saleDayDashed);
  q.ParamByName("sale_day").SetAsString(saleDay);
  q.ParamByName("sale_day_dashed").SetAsString(saleDayDashed);
  // No target is NULL, which no id equals; so each source can use its indexes.
  TAppDbUtils::SetParamTextOrNull(q.ParamByName("target"), targetOrderId);
  q.ParamByName("max_rows").SetAsInteger(TOrderBoardRepository::kMaxRows);
}

}  // namespace

void TOrderBoardRepository::QueryBoard(const std::string& businessDate, const std::string& targetOrderId,
                                       std::vector<TOrderListItem>& items) {
  items.clear();
  // Rows are collected aside and moved over at the end, so a query that raises midway leaves items
  // empty rather than half filled.
  std::vector<TOrderListItem> rows;
  auto q = dmDatabase->NewQuery(BoardSql());
  BindBoard(*q, businessDate, targetOrderId);
  for (q->Open(); !q->Eof(); q->Next()) rows.push_back(ReadBoardRow(*q));
  q->Close();
  items = std::move(rows);
}

std::string TOrderBoardRepository::ExplainBoard(const std::string& businessDate) {
  // The prefix makes SQLite return the steps of its plan instead of board rows; the text of each
  // step is in the detail column.
  auto q = dmDatabase->NewQuery("EXPLAIN QUERY PLAN " + BoardSql());
  BindBoard(*q, businessDate, "");
  std::string plan;
  for (q->Open(); !q->Eof(); q->Next()) plan += FieldText(*q, "detail") + "\n";
  q->Close();
  return plan;
}

void TOrderBoardRepository::ListForBusinessDate(const std::string& businessDate, std::vector<TOrderListItem>& items) {
  // The empty target is bound as NULL, which switches the outer filter off and keeps the whole
  // day.
  QueryBoard(businessDate, std::string(), items);
  FillItemSummaries(items, 0, items.size());
}

void TOrderBoardRepository::ListRowsForBusinessDate(const std::string& businessDate,
                                                    std::vector<TOrderListItem>& items) {
  QueryBoard(businessDate, std::string(), items);
}

void TOrderBoardRepository::FillItemSummaries(std::vector<TOrderListItem>& items, size_t first, size_t count) {
  // One statement per kind of row, bound again for each row.
  std::unique_ptr<TSqlQuery> queries[3];
  // Clamps the range without letting the unsigned subtraction wrap. With 45 rows, first 40 and
  // count 20, min(20, 45 - 40) is 5 and end is 45; with first 50 the inner min gives 45, nothing
  // remains, end equals first and the loop does not run.
  const size_t end = first + std::min(count, items.size() - std::min(first, items.size()));
  for (size_t i = first; i < end; ++i) {
    TOrderListItem& r = items[i];
    // Indexes both kSql and queries, so the order of the three statements must match these
    // numbers.
    const int kind = r.IsTableSession ? 0 : r.IsChannelOrder ? 2 : 1;
    static const char* const kSql[3] = {kTableSessionSummary, kOrderSummary, kChannelOrderSummary};
    // Made on first need: a range holding only plain orders prepares one statement, not three.
    if (!queries[kind]) queries[kind] = dmDatabase->NewQuery(kSql[kind]);
    TSqlQuery& q = *queries[kind];
    q.ParamByName("id").SetAsString(r.UniqueId);
    q.Open();
    // An aggregate without GROUP BY returns one row even when there are no lines, with NULL as the
    // summary, so the empty string is only a fallback.
    r.ItemSummary = q.Eof() ? std::string() : FieldText(q, "item_summary");
    q.Close();
  }
}

bool TOrderBoardRepository::TryGetOrder(const std::string& orderId, TOrderListItem& item) {
  // Reset before any return, so a false result never leaves an earlier order's data in item.
  item = TOrderListItem();
  // A blank id has to stop here, because an empty target means no filter and the first row of an
  // unrelated list could come back as the order.
  if (IsBlank(orderId)) return false;
  std::vector<TOrderListItem> rows;
  // No date is needed for sessions and orders: their conditions also accept a row whose id equals
  // the target, whatever its business date.
  QueryBoard(std::string(), orderId, rows);
  if (rows.empty()) return false;
  // Only the front row is returned, so only that one gets a summary.
  FillItemSummaries(rows, 0, 1);
  item = std::move(rows.front());
  return true;
}

void TOrderBoardRepository::GetOrderItems(const std::string& orderId, bool isTableOrder,
                                          std::vector<TOrderDetailItem>& items) {
  items.clear();
  // The flag says which table the id belongs to. A table order ends here even with no lines, so
  // its id is never tried against orders or delivery orders.
  if (isTableOrder) {
    ReadLines(
        "SELECT table_order_item_id AS line_id, menu_name_snapshot AS name, quantity, price_snapshot AS price FROM "
        "table_order_items WHERE table_order_id = :id ORDER BY created_at, rowid",
        orderId,
        "SELECT option_item_name_snapshot AS name, price_delta_snapshot AS price_delta FROM table_order_item_options "
        "WHERE table_order_item_id = :line_id ORDER BY display_sort_order, table_order_item_option_id",
        items);
    return;
  }
  // The price is the line's base price; option deltas are returned beside it and not added in.
  ReadLines(
      "SELECT order_item_id AS line_id, menu_name_snapshot AS name, quantity, base_price_snapshot AS price FROM "
      "order_items WHERE order_id = :id ORDER BY display_sort_order, rowid",
      orderId,
      "SELECT option_item_name_snapshot AS name, price_delta_snapshot AS price_delta FROM order_item_options WHERE "
      "order_item_id = :line_id ORDER BY display_sort_order, rowid",
      items);
  // No lines means the id is not an order's, or the order has none; only then is it tried as a
  // delivery order. An order with lines therefore wins over a delivery order whose channel number
  // is the same text.
  if (!items.empty()) return;
  ReadLines(
      "SELECT id AS line_id, menu_name AS name, quantity, unit_price_minor AS price FROM channel_order_items WHERE "
      "channel_order_id = :id OR channel_order_id IN (SELECT id FROM channel_orders WHERE channel_order_no = :id) "
      "ORDER BY item_seq, id",
      orderId,
      "SELECT option_name AS name, unit_price_minor AS price_delta FROM channel_order_item_options WHERE "
      "channel_order_item_id = :line_id ORDER BY option_seq, id",
      items);
}

}  // namespace varnel
