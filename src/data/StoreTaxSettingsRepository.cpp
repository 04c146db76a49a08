/*
 * Moves a store's tax settings between its store_profiles row and a settings struct. Load starts
 * from defaults and replaces them field by field with what the row holds, while Save writes the
 * whole struct back to an existing row. Both turn an unusable VAT rate into 1000, so a bad rate
 * neither enters nor leaves the database through here.
 */
#include "data/StoreTaxSettingsRepository.h"

#include <cstdint>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

bool TStoreTaxSettingsRepository::Load(const std::string& storeProfileId, TStoreTaxSettings& settings) {
  // Set before any return, so a blank id or a missing row still leaves the caller with a complete
  // set of defaults and nothing of the struct's earlier content.
  settings = DefaultStoreTaxSettings();
  if (TrimText(storeProfileId).empty()) return false;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT tax_mode, default_tax_treatment, vat_rate_bp, receipt_show_supply, receipt_show_tax_detail "
      "FROM store_profiles WHERE store_profile_id = :store_profile_id");
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->Open();
  bool found = !q->Eof();
  if (found) {
    if (q->HasField("tax_mode")) settings.TaxMode = TaxModeFromText(q->FieldByName("tax_mode").AsString());
    if (q->HasField("default_tax_treatment"))
      settings.DefaultTaxTreatment = TaxTreatmentFromText(q->FieldByName("default_tax_treatment").AsString());
    if (q->HasField("vat_rate_bp")) {
      int64_t rate = q->FieldByName("vat_rate_bp").AsLargeInt();
      // The rate is range-checked as 64 bits before it is narrowed: 0, -5 and 2147483648 all
      // become 1000, whereas a plain cast would wrap the last one to a negative number.
      settings.VatRateBp = rate < 1 || rate > INT32_MAX ? 1000 : static_cast<int32_t>(rate);
    }
    if (q->HasField("receipt_show_supply"))
      settings.ReceiptShowSupply = q->FieldByName("receipt_show_supply").AsLargeInt() != 0;
    if (q->HasField("receipt_show_tax_detail"))
      settings.ReceiptShowTaxDetail = q->FieldByName("receipt_show_tax_detail").AsLargeInt() != 0;
  }
  q->Close();
  return found;
}

void TStoreTaxSettingsRepository::Save(const std::string& storeProfileId, const TStoreTaxSettings& settings) {
  if (TrimText(storeProfileId).empty()) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "UPDATE store_profiles SET tax_mode = :tax_mode, default_tax_treatment = :default_tax_treatment, "
        "vat_rate_bp = :vat_rate_bp, receipt_show_supply = :receipt_show_supply, "
        "receipt_show_tax_detail = :receipt_show_tax_detail, updated_at = :updated_at "
        "WHERE store_profile_id = :store_profile_id");
    q->ParamByName("tax_mode").SetAsString(TaxModeToText(settings.TaxMode));
    q->ParamByName("default_tax_treatment").SetAsString(TaxTreatmentToText(settings.DefaultTaxTreatment));
    // Same lower bound as in Load, so a rate of 0 is stored as 1000 and reads back unchanged.
    q->ParamByName("vat_rate_bp").SetAsInteger(settings.VatRateBp < 1 ? 1000 : settings.VatRateBp);
    q->ParamByName("receipt_show_supply").SetAsInteger(settings.ReceiptShowSupply ? 1 : 0);
    q->ParamByName("receipt_show_tax_detail").SetAsInteger(settings.ReceiptShowTaxDetail ? 1 : 0);
    q->ParamByName("updated_at").SetAsString(TAppClock::NowIso());
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ExecSQL();
  });
}

}  // namespace varnel
