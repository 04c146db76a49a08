// The store currency profile of TStoreContextService: reading with its
// fallbacks, validation, saving with the store fields, the one-time move to
// the minor-unit model and the push to the back office.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextPeers.h"
#include "core/StoreContextService.h"
#include "core/StoreCurrencyPushWorker.h"
#include "core/StrUtils.h"
#include "core/CurrencyMinorUnits.h"

namespace varnel {

namespace {

// EnsureCurrencyModel takes the move as done only while schema_meta holds this key with this
// value. Changing either makes the move run once more in every database and overwrite the stored
// minor unit and display decimals.
constexpr const char* kModelKey = "money_currency_model";
constexpr const char* kModelValue = "iso_minor_unit_v1";

// The integer of a 0..3 decimals text, or nothing.
std::optional<int> DecimalsSetting(const std::string& text) {
  // TryStrToInt refuses empty text, so a setting without a row gives nothing and the caller picks
  // its own default. " 2 " gives 2; "4" gives nothing rather than being cut to 3.
  auto v = TryStrToInt(TrimText(text));
  if (v && *v >= 0 && *v <= 3) return v;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> TStoreContextService::GetSupportedCurrencies() { return SupportedStoreCurrencies(); }

namespace {

// The store row's currency columns as stored; Found is false without a row.
struct TStoredCurrency {
  bool Found = false;
  std::string Code;
  int64_t MinorUnit = 0;
  int64_t DisplayDecimals = 0;
};

// Does the reading only: NULL numbers become 0 and the code is trimmed, but no default is chosen
// here. The three ...Of helpers below hold the fallback rules, so one row read can serve several
// of them.
TStoredCurrency ReadStoredCurrency() {
  TStoredCurrency row;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT currency_code, currency_minor_unit, currency_display_decimals FROM store_profiles WHERE "
      "store_profile_id = :id");
  q->ParamByName("id").SetAsString(TStoreContextService::GetStoreId());
  q->Open();
  if (!q->Eof()) {
    row.Found = true;
    row.Code = TrimText(q->FieldByName("currency_code").AsString());
    TSqlField minor = q->FieldByName("currency_minor_unit");
    row.MinorUnit = minor.IsNull() ? 0 : minor.AsLargeInt();
    TSqlField decimals = q->FieldByName("currency_display_decimals");
    row.DisplayDecimals = decimals.IsNull() ? 0 : decimals.AsLargeInt();
  }
  q->Close();
  return row;
}

// Covers a missing row as well, because Code is then still empty. A stored code is passed on in
// the letter case it has.
std::string CodeOf(const TStoredCurrency& row) { return row.Code.empty() ? std::string("KRW") : row.Code; }

// Without a row the unit is that of KRW, matching CodeOf. A negative stored value gives way to the
// standard unit of the row's own code, while 0 counts as a stored unit. The cap at 1000 comes
// before the cast, so a huge 64-bit value cannot wrap: 5000000000 gives 1000.
int MinorUnitOf(const TStoredCurrency& row) {
  if (!row.Found) return StandardCurrencyMinorUnit("KRW");
  if (row.MinorUnit < 0) return StandardCurrencyMinorUnit(CodeOf(row));
  return static_cast<int>(std::min<int64_t>(row.MinorUnit, 1000));
}

// A stored value of 0 to 3 wins. Otherwise the setting currency_decimal_places is tried, and 0 is
// the last resort. Either source is clamped against the minor unit. With 7 in the row and "2" in
// the setting, the 2 goes into the clamp.
int DisplayDecimalsOf(const TStoredCurrency& row) {
  if (row.Found && row.DisplayDecimals >= 0 && row.DisplayDecimals <= 3)
    return ClampDisplayDecimals(MinorUnitOf(row), static_cast<int>(row.DisplayDecimals));
  if (auto d = DecimalsSetting(TStoreContextService::ReadSetting("currency_decimal_places")))
    return ClampDisplayDecimals(MinorUnitOf(row), *d);
  return 0;
}

}  // namespace

// This getter and the two after it each read the row again. Where the values must belong together,
// take GetCurrencyProfile instead, since a save may fall between two separate calls.
std::string TStoreContextService::GetCurrencyCode() { return CodeOf(ReadStoredCurrency()); }

int TStoreContextService::GetCurrencyMinorUnit() { return MinorUnitOf(ReadStoredCurrency()); }

int TStoreContextService::GetCurrencyDisplayDecimals() { return DisplayDecimalsOf(ReadStoredCurrency()); }

// One read of the row for all three.
TStoreCurrencyProfile TStoreContextService::GetCurrencyProfile() {
  const TStoredCurrency row = ReadStoredCurrency();
  TStoreCurrencyProfile p;
  p.CurrencyCode = CodeOf(row);
  p.MinorUnit = MinorUnitOf(row);
  p.DisplayDecimals = DisplayDecimalsOf(row);
  return p;
}

// Works from its arguments alone and reads no stored row, so a profile can be checked before
// anything is saved.
TStoreCurrencyProfile TStoreContextService::BuildCurrencyProfile(const std::string& currencyCode,
                                                                 int requestedDecimals) {
  TStoreCurrencyProfile p;
  p.CurrencyCode = NormalizeCurrencyCode(currencyCode);
  // The check uses the normalized code, but the message shows the caller's own text, only trimmed.
  if (!IsSupportedCurrencyCode(p.CurrencyCode))
    throw std::runtime_error("Unsupported store currency: " + TrimText(currencyCode));
  p.MinorUnit = StandardCurrencyMinorUnit(p.CurrencyCode);
  // A negative request, such as -1, means "use the currency's default". 0 is a real request for no
  // decimals and goes through the clamp.
  p.DisplayDecimals = requestedDecimals < 0 ? DefaultCurrencyDisplayDecimals(p.CurrencyCode)
                                            : ClampDisplayDecimals(p.MinorUnit, requestedDecimals);
  return p;
}

// Validation comes first: an unsupported code throws before the database is written and before the
// caller's profile is assigned. The store row must already exist, because the UPDATE adds none.
void TStoreContextService::SaveStoreProfile(const TStoreInfo& info, const std::string& currencyCode,
                                            int requestedDecimals, bool pushToServer,
                                            TStoreCurrencyProfile& profile) {
  profile = BuildCurrencyProfile(currencyCode, requestedDecimals);
  IStoreContextPeers& peers = StoreContextPeers();
  // Must be read before the UPDATE; afterwards the stored code would equal the new one and no
  // change would be seen. Letter case is ignored, so a stored "krw" saved as "KRW" keeps the
  // foreign tenders.
  const bool changed = !SameTextAscii(GetCurrencyCode(), profile.CurrencyCode);
  // The store fields, the currency and the removal of the foreign tenders go into one write, so
  // that old rates do not stay beside a new currency.
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "UPDATE store_profiles SET store_name = :store_name, biz_no = :biz_no, owner_name = :owner_name, phone = "
        ":phone, address_line1 = :address_line1, currency_code = :currency_code, currency_minor_unit = "
        ":currency_minor_unit, currency_display_decimals = :currency_display_decimals, updated_at = :updated_at "
        "WHERE store_profile_id = :id");
    q->ParamByName("store_name").SetAsString(info.StoreName);
    q->ParamByName("biz_no").SetAsString(info.BizNo);
    q->ParamByName("owner_name").SetAsString(info.OwnerName);
    q->ParamByName("phone").SetAsString(info.Phone);
    q->ParamByName("address_line1").SetAsString(info.AddressLine1);
    q->ParamByName("currency_code").SetAsString(profile.CurrencyCode);
    q->ParamByName("currency_minor_unit").SetAsInteger(profile.MinorUnit);
    q->ParamByName("currency_display_decimals").SetAsInteger(profile.DisplayDecimals);
    q->ParamByName("updated_at").SetAsString(TAppClock::NowIso());
    q->ParamByName("id").SetAsString(GetStoreId());
    q->ExecSQL();
    // Exchange rates are store-currency units per foreign unit: meaningless after a change.
    if (changed) peers.DeleteAllForeignTenders();
  });
  // Reached only when the write did not throw. The push has to follow it, because
  // TryPushCurrencyToServer reads the profile back from the database instead of taking the one
  // built here.
  peers.MarkWebOrderSnapshotDirty();
  if (pushToServer) TryPushCurrencyToServer();
}

// Can be called repeatedly: the marker in schema_meta ends later calls early. Marker check,
// profile update and new marker share one write, and the marker comes last, so a failed update
// leaves the move to be tried again.
void TStoreContextService::EnsureCurrencyModel() {
  DbWrite([&] {
    {
      auto q = dmDatabase->NewQuery();
      q->SetSql("SELECT value FROM schema_meta WHERE key = :key");
      q->ParamByName("key").SetAsString(kModelKey);
      q->Open();
      // A marker row with some other value counts as not done; the INSERT OR REPLACE below then
      // overwrites it.
      bool done = !q->Eof() && SameTextAscii(TrimText(q->FieldByName("value").AsString()), kModelValue);
      q->Close();
      if (done) return;
    }
    // Takes the decimals from the setting, not from the row's column, which this move is about to
    // fill. A missing or out-of-range setting gives 0.
    const int d = DecimalsSetting(ReadSetting("currency_decimal_places")).value_or(0);
    const int m = StandardCurrencyMinorUnit(GetCurrencyCode());
    {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "UPDATE store_profiles SET currency_minor_unit = :currency_minor_unit, currency_display_decimals = "
          ":currency_display_decimals, updated_at = :updated_at WHERE store_profile_id = :store_profile_id");
      q->ParamByName("currency_minor_unit").SetAsInteger(m);
      q->ParamByName("currency_display_decimals").SetAsInteger(ClampDisplayDecimals(m, d));
      q->ParamByName("updated_at").SetAsString(TAppClock::NowIso());
      q->ParamByName("store_profile_id").SetAsString(GetStoreId());
      q->ExecSQL();
    }
    auto q = dmDatabase->NewQuery();
    q->SetSql("INSERT OR REPLACE INTO schema_meta (key, value, updated_at) VALUES (:key, :value, :updated_at)");
    q->ParamByName("key").SetAsString(kModelKey);
    q->ParamByName("value").SetAsString(kModelValue);
    q->ParamByName("updated_at").SetAsString(TAppClock::NowIso());
    q->ExecSQL();
  });
}

// ordered_json keeps the keys in the order they are added here. The plain json type would sort
// them and put currencyDisplayDecimals before currencyMinorUnit.
std::string TStoreContextService::BuildCurrencyPushBody(const TStoreCurrencyProfile& profile) {
  nlohmann::ordered_json body;
  body["currencyCode"] = profile.CurrencyCode;
  body["currencyMinorUnit"] = profile.MinorUnit;
  body["currencyDisplayDecimals"] = profile.DisplayDecimals;
  return body.dump();
}

// Returns silently when there is no sign-in or this is a sub terminal. The database reads happen
// here, on the caller's thread, and the worker gets a finished job.
void TStoreContextService::TryPushCurrencyToServer() {
  if (!TServerSessionService::IsSignedIn() || StoreContextPeers().IsSubTerminal()) return;
  const TStoreCurrencyProfile profile = GetCurrencyProfile();
  // The stored code has not been through BuildCurrencyProfile on this path, so it is checked again
  // before it is sent.
  if (!IsSupportedCurrencyCode(profile.CurrencyCode)) {
    LogLine("StoreContextService.TryPushCurrencyToServer: skip unsupported " + profile.CurrencyCode);
    return;
  }
  // Token and address are copied into the job now. A job that waits behind another upload keeps
  // the values of the moment it was asked for.
  TStoreCurrencyPushJob job;
  job.Body = BuildCurrencyPushBody(profile);
  job.AuthToken = TServerSessionService::GetAuthToken();
  job.BaseUrl = TServerSessionService::GetServerBaseUrl();
  job.CurrencyCode = profile.CurrencyCode;
  TStoreCurrencyPushWorker::Request(std::move(job));
}

}  // namespace varnel
