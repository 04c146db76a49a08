/*
 * Fills the table id, table name and guest count an order prints with, and writes a current table
 * back into the stored order. The main lookup reads the order's own snapshot first and stops there
 * when the order is finished; otherwise live table data replaces the snapshot where a row is
 * found. The other two calls start from a table order id and do nothing when it is blank.
 */
#include "printing/ReceiptTableContextRepository.h"

#include <memory>

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

bool IsOffPremises(const std::string& orderType) {
  return SameTextAscii(orderType, "takeout") || SameTextAscii(orderType, "take_out") ||
         SameTextAscii(orderType, "delivery");
}

}  // namespace

void TReceiptTableContextRepository::FillTableContext(TOrderDraft& order, const std::string& tableId) {
  // Cleared first, so an off-premises order or a failed lookup cannot keep an old table. The guest
  // count is not cleared, and the caller's value stands unless a query supplies one.
  order.TableId.clear();
  order.TableName.clear();
  if (IsOffPremises(order.OrderType)) return;

  {
    auto q = dmDatabase->NewQuery(
        "SELECT table_id_snapshot, table_name_snapshot, guest_count_snapshot, payment_status, completed_at FROM "
        "orders WHERE order_id = :id");
    q->ParamByName("id").SetAsString(order.OrderId);
    q->Open();
    if (!q->Eof()) {
      order.TableId = FieldText(*q, "table_id_snapshot");
      order.TableName = FieldText(*q, "table_name_snapshot");
      const TSqlField guests = q->FieldByName("guest_count_snapshot");
      // A NULL snapshot keeps the caller's count, while a stored 0 replaces it and lets the live
      // count in below.
      if (!guests.IsNull()) order.GuestCount = guests.AsInteger();
      const std::string paymentStatus = FieldText(*q, "payment_status");
      // A finished order prints what it was finished with, not the table's current state.
      const bool finished = !TrimText(FieldText(*q, "completed_at")).empty() || SameTextAscii(paymentStatus, "paid") ||
                            SameTextAscii(paymentStatus, "refunded");
      q->Close();
      if (finished) return;
    } else {
      q->Close();
    }
  }

  std::unique_ptr<TSqlQuery> q;
  if (!tableId.empty()) {
    // The outer join still finds a table without an active table order, with a guest count of 0.
    q = dmDatabase->NewQuery(
        "SELECT t.table_id, t.name, COALESCE(s.guest_count, 0) AS guest_count FROM restaurant_tables t LEFT JOIN "
        "table_orders s ON s.table_id = t.table_id AND s.status = 'active' WHERE t.table_id = :id");
    q->ParamByName("id").SetAsString(tableId);
  } else {
    // With no table id, the active table order is looked up through the order's own id or its
    // parent table order.
    q = dmDatabase->NewQuery(
        "SELECT t.table_id, t.name, COALESCE(s.guest_count, 0) AS guest_count FROM table_orders s JOIN "
        "restaurant_tables t ON t.table_id = s.table_id WHERE s.status = 'active' AND (s.order_id = :order_id OR "
        "s.table_order_id = :session_id)");
    q->ParamByName("order_id").SetAsString(order.OrderId);
    q->ParamByName("session_id").SetAsString(order.ParentTableOrderId);
  }
  q->Open();
  // When no row comes back, the snapshot read above stays in place.
  if (!q->Eof()) {
    order.TableId = FieldText(*q, "table_id");
    order.TableName = FieldText(*q, "name");
    // The live count only fills a gap: a snapshot of 4 stays 4 even if the table now has 5.
    if (order.GuestCount < 1) order.GuestCount = q->FieldByName("guest_count").AsInteger();
  }
  q->Close();
}

bool TReceiptTableContextRepository::FillTableContextFromTableOrder(TOrderDraft& order,
                                                                    const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return false;
  // The status is not tested, so a table order that is no longer active is found too.
  auto q = dmDatabase->NewQuery(
      "SELECT t.table_id, t.name, COALESCE(s.guest_count, 0) AS guest_count FROM table_orders s JOIN "
      "restaurant_tables t ON t.table_id = s.table_id WHERE s.table_order_id = :session_id");
  q->ParamByName("session_id").SetAsString(tableOrderId);
  q->Open();
  const bool found = !q->Eof();
  if (found) {
    order.TableId = FieldText(*q, "table_id");
    order.TableName = FieldText(*q, "name");
    // Overwrites any count already in the order, unlike the lookup above; when nothing is found
    // the order is left untouched.
    order.GuestCount = static_cast<int32_t>(FieldInt(*q, "guest_count"));
  }
  q->Close();
  return found;
}

void TReceiptTableContextRepository::RefreshOrderTableSnapshot(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return;
  DbWrite([&] {
    // Completed, paid and refunded orders are excluded so that their snapshot stays as it was. The
    // EXISTS test matters as well: without it, a table order whose table row is gone would set
    // both columns to NULL.
    TAppDbUtils::ExecBound(
        "UPDATE orders SET   table_id_snapshot = (SELECT t.table_id FROM table_orders s     JOIN restaurant_tables t "
        "ON t.table_id = s.table_id     WHERE s.table_order_id = :session_id),   table_name_snapshot = (SELECT "
        "t.name FROM table_orders s     JOIN restaurant_tables t ON t.table_id = s.table_id     WHERE "
        "s.table_order_id = :session_id) WHERE order_id = (SELECT order_id FROM table_orders WHERE table_order_id "
        "= :session_id)   AND IFNULL(completed_at, '') = ''   AND IFNULL(payment_status, '') NOT IN ('paid', "
        "'refunded')   AND EXISTS (SELECT 1 FROM table_orders s     JOIN restaurant_tables t ON t.table_id = "
        "s.table_id     WHERE s.table_order_id = :session_id)",
        [&](TSqlQuery& q) { q.ParamByName("session_id").SetAsString(tableOrderId); });
  });
}

}  // namespace varnel
