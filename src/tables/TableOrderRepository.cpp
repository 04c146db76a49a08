#include "tables/TableOrderRepository.h"

#include "core/Database.h"

namespace varnel {

int TTableOrderRepository::CountAllActiveTableOrders() {
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT COUNT(*) AS cnt FROM table_orders WHERE status = 'active'");
  q->Open();
  int count = q->Eof() ? 0 : static_cast<int>(q->FieldByName("cnt").AsLargeInt());
  q->Close();
  return count;
}

}  // namespace varnel
