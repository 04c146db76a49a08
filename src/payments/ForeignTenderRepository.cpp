#include "payments/ForeignTenderRepository.h"

#include "core/Database.h"

namespace varnel {

void TForeignTenderRepository::EnsureTable() {
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "CREATE TABLE IF NOT EXISTS foreign_tender_currencies ("
      "currency_code TEXT PRIMARY KEY, "
      "minor_unit INTEGER NOT NULL DEFAULT 0, "
      "rate_num INTEGER NOT NULL, "
      "rate_den INTEGER NOT NULL, "
      "sort_order INTEGER NOT NULL DEFAULT 0, "
      "created_at TEXT NOT NULL, "
      "updated_at TEXT NOT NULL)");
  q->ExecSQL();
}

void TForeignTenderRepository::DeleteAll() {
  EnsureTable();
  DbWrite([] {
    auto q = dmDatabase->NewQuery();
    q->SetSql("DELETE FROM foreign_tender_currencies");
    q->ExecSQL();
  });
}

}  // namespace varnel
