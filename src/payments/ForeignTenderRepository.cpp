/*
 * Stores the accepted foreign currencies and their rates in one table. Loading, upserting and
 * deleting each call EnsureTable first, so no set-up call is needed. Rates pass through as
 * numerator and denominator, without rounding.
 */
#include "payments/ForeignTenderRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/SchemaUpgrade.h"

namespace varnel {

void TForeignTenderRepository::EnsureTable() {
  // Created once, in a write of its own (joining the caller's): a read that
  // only asks for the rates never turns into a write.
  if (TableExists(dmDatabase->Connection(), "foreign_tender_currencies")) return;
  // IF NOT EXISTS covers the case where the table appears between the check above and this write.
  DbWrite([] {
    TAppDbUtils::ExecBound(
        "CREATE TABLE IF NOT EXISTS foreign_tender_currencies ("
        "currency_code TEXT PRIMARY KEY, "
        "minor_unit INTEGER NOT NULL DEFAULT 0, "
        "rate_num INTEGER NOT NULL, "
        "rate_den INTEGER NOT NULL, "
        "sort_order INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)",
        nullptr);
  });
}

void TForeignTenderRepository::LoadAll(std::vector<TForeignTenderRow>& rows) {
  // Cleared before any database call, so an error cannot leave the caller with old rates.
  rows.clear();
  EnsureTable();
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT currency_code, minor_unit, rate_num, rate_den FROM foreign_tender_currencies ORDER BY sort_order, "
      "currency_code");
  q->Open();
  while (!q->Eof()) {
    TForeignTenderRow row;
    row.CurrencyCode = FieldText(*q, "currency_code");
    row.MinorUnit = static_cast<int32_t>(FieldInt(*q, "minor_unit"));
    row.RateNum = FieldInt(*q, "rate_num");
    row.RateDen = FieldInt(*q, "rate_den");
    rows.push_back(row);
    q->Next();
  }
  q->Close();
}

void TForeignTenderRepository::Upsert(const std::string& currencyCode, int32_t minorUnit, int64_t rateNum,
                                      int64_t rateDen) {
  EnsureTable();
  DbWrite([&] {
    // On an empty table MAX gives NULL, which COALESCE turns into 0: the first currency gets 10,
    // the next 20. The conflict branch leaves out sort_order and created_at, which is how a known
    // currency keeps both.
    TAppDbUtils::ExecBound(
        "INSERT INTO foreign_tender_currencies (currency_code, minor_unit, rate_num, rate_den, sort_order, "
        "created_at, updated_at) VALUES (:code, :minor_unit, :rate_num, :rate_den, (SELECT COALESCE(MAX(sort_order), "
        "0) + 10 FROM foreign_tender_currencies), :now, :now) ON CONFLICT (currency_code) DO UPDATE SET minor_unit = "
        "excluded.minor_unit, rate_num = excluded.rate_num, rate_den = excluded.rate_den, updated_at = "
        "excluded.updated_at",
        [&](TSqlQuery& q) {
          q.ParamByName("code").SetAsString(currencyCode);
          q.ParamByName("minor_unit").SetAsInteger(minorUnit);
          q.ParamByName("rate_num").SetAsLargeInt(rateNum);
          q.ParamByName("rate_den").SetAsLargeInt(rateDen);
          q.ParamByName("now").SetAsString(TAppClock::NowIso());
        });
  });
}

void TForeignTenderRepository::DeleteAll() {
  EnsureTable();
  // The table itself stays, and with no rows left the numbering starts again at 10.
  DbWrite([] { TAppDbUtils::ExecBound("DELETE FROM foreign_tender_currencies", nullptr); });
}

}  // namespace varnel
