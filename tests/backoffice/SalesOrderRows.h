#pragma once
// Finished orders written straight into the order tables, as the sale flow
// leaves them, for the upload tests.
#include <string>

#include "support/TestDb.h"

namespace varnel::test {

// A paid counter sale with one line and one cash payment.
inline void InsertPaidOrder(const std::string& id, const std::string& completedAt, int64_t total = 4500) {
  Exec("INSERT INTO orders (order_id, store_profile_id, order_status, payment_status, payment_method, total_amount, "
       "subtotal_amount, placed_at, completed_at, display_order_no, business_date, terminal_code_snapshot, "
       "sales_channel, local_revision, sync_status) VALUES (:id, 'local-default-store', 'PAID', 'paid', 'cash', "
       ":total, :total, :at, :at, :no, '20250307', '01', 'pos', 1, 'local_only')",
       {{"id", id}, {"at", completedAt}, {"no", id.substr(id.size() > 4 ? id.size() - 4 : 0)},
        {"total", std::to_string(total)}});
  Exec("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, base_price_snapshot, "
       "quantity, line_total_amount, created_at, updated_at) VALUES (:item, :id, 'm-1', 'Latte', :total, 1, "
       ":total, :at, :at)",
       {{"item", id + "-i1"}, {"id", id}, {"at", completedAt}, {"total", std::to_string(total)}});
  Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
       "updated_at) VALUES (:pay, :id, 'cash', :total, :at, :at, :at)",
       {{"pay", id + "-p1"}, {"id", id}, {"at", completedAt}, {"total", std::to_string(total)}});
}

}  // namespace varnel::test
