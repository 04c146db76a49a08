#pragma once
// Rows of the table-order model that tests of tables write themselves.
#include <string>

#include "support/TestDb.h"

namespace varnel::test {

// A past, paid order of the table: the sale, the closed table order and its
// full settlement, as a day at the table leaves them.
inline void AddPaidTableHistory(const std::string& tableId) {
  Exec("INSERT INTO orders (order_id, store_profile_id, order_no, order_status, total_amount, placed_at) VALUES "
       "('ord-' || :t, 'local-default-store', 'A-1', 'PAID', 12000, 't')",
       {{"t", tableId}});
  Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, guest_count, total_amount, "
       "created_at, updated_at, local_revision, order_id) VALUES ('past-' || :t, :t, 'local-default-store', "
       "'closed', 2, 12000, 't', 't', 2, 'ord-' || :t)",
       {{"t", tableId}});
  Exec("INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, settlement_kind, created_at) "
       "VALUES ('settled-' || :t, 'past-' || :t, 'ord-' || :t, 'full', 't')",
       {{"t", tableId}});
}

}  // namespace varnel::test
