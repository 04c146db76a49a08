/*
 * Creates the rows a local database needs to work as one store with one terminal, and answers
 * questions about them: ids, business date, store details and settings. EnsureDefaultContext
 * drives the set-up inside one DbWrite: base rows first, then settings and the starter catalog,
 * then the peers' work that relies on them. Default rows go in with INSERT OR IGNORE under fixed
 * ids, so a repeated run leaves existing rows in place, except that the store and terminal codes
 * are written back. Queries go through the shared dmDatabase.
 */
#include "core/StoreContextService.h"

#include <unistd.h>

#include <climits>
#include <utility>
#include <variant>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextPeers.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Stored rows are looked up by these ids, so a changed id would no longer find the rows saved
// under the old one. The two codes are different: EnsureDefaultContext writes them over whatever
// is stored.
constexpr const char* kStoreId = "local-default-store";
constexpr const char* kStoreCode = "00001";
constexpr const char* kTerminalId = "local-default-terminal";
constexpr const char* kTerminalCode = "01";
constexpr const char* kAppInstanceId = "local-default-app";

using TColumnValue = std::variant<std::string, int64_t>;
using TRow = std::vector<std::pair<const char*, TColumnValue>>;

// INSERT OR IGNORE of one row; column names are constants of this file.
void InsertOrIgnore(const char* table, const TRow& row) {
  // Both lists grow in step: columns a and b give "a, b" and ":a, :b". Testing cols alone is
  // enough to place the commas. The row needs at least one column, since SQLite rejects an empty
  // column list.
  std::string cols, params;
  for (const auto& [name, value] : row) {
    if (!cols.empty()) {
      cols += ", ";
      params += ", ";
    }
    cols += name;
    params += std::string(":") + name;
  }
  auto q = dmDatabase->NewQuery();
  // Names cannot be bound in SQLite, so table and columns are spliced into the text while the
  // values are bound. OR IGNORE silently skips a row that breaks a unique, NOT NULL or CHECK rule;
  // a foreign key violation still raises.
  q->SetSql(std::string("INSERT OR IGNORE INTO ") + table + " (" + cols + ") VALUES (" + params + ")");
  for (const auto& [name, value] : row) {
    TSqlParam& p = q->ParamByName(name);
    if (const auto* s = std::get_if<std::string>(&value))
      p.SetAsString(*s);
    else
      p.SetAsLargeInt(std::get<int64_t>(value));
  }
  q->ExecSQL();
}

struct TCategorySeed {
  const char *Id, *Code, *Name;
  int64_t Sort;
};
// Category holds the Id of a kCategories entry, not its Code.
struct TMenuSeed {
  const char *Id, *Category, *Code, *Name;
  int64_t Price, Recommended, Sort;
};
// Min and Max bound the number of picks: 1 and 1 go with "single", while 0 and 2 make a "multiple"
// group optional with at most two.
struct TGroupSeed {
  const char *Id, *Code, *Name, *Selection;
  int64_t Min, Max, Sort;
};
// Group holds the Id of a kGroups entry. Delta is stored as price_delta, and is 0 for the items
// marked as default.
struct TItemSeed {
  const char *Id, *Group, *Code, *Name;
  int64_t Delta, IsDefault, Sort;
};
// Joins a menu to an option group, so one group can serve several menus. Sort orders the groups
// within one menu and therefore starts again at 10 for each.
struct TLinkSeed {
  const char *Id, *Menu, *Group;
  int64_t Sort;
};

const TCategorySeed kCategories[] = {
    {"local-category-coffee", "COFFEE", "Coffee", 10},
    {"local-category-tea", "TEA", "Tea", 20},
    {"local-category-dessert", "DESSERT", "Dessert", 30},
};
// Sort is unique only within a category: Cappuccino and Black Tea both have 30.
const TMenuSeed kMenus[] = {
    {"local-menu-americano", "local-category-coffee", "AMERICANO", "Americano", 4500, 1, 10},
    {"local-menu-latte", "local-category-coffee", "LATTE", "Cafe Latte", 5000, 0, 20},
    {"local-menu-cappuccino", "local-category-coffee", "CAPPUCCINO", "Cappuccino", 5500, 0, 30},
    {"local-menu-black-tea", "local-category-tea", "BLACKTEA", "Black Tea", 4000, 0, 30},
    {"local-menu-green-tea", "local-category-tea", "GREENTEA", "Green Tea", 4000, 0, 40},
    {"local-menu-cake", "local-category-dessert", "CAKE", "Cake", 6000, 1, 50},
    {"local-menu-cheesecake", "local-category-dessert", "CHEESECAKE", "Cheesecake", 6500, 0, 60},
};
const TGroupSeed kGroups[] = {
    {"local-option-group-temperature", "TEMP", "온도", "single", 1, 1, 10},
    {"local-option-group-extra-shot", "SHOT", "샷 추가", "multiple", 0, 2, 20},
    {"local-option-group-size", "SIZE", "사이즈", "single", 1, 1, 30},
};
const TItemSeed kItems[] = {
    {"local-option-item-hot", "local-option-group-temperature", "HOT", "핫", 0, 1, 10},
    {"local-option-item-ice", "local-option-group-temperature", "ICE", "아이스", 500, 0, 20},
    {"local-option-item-shot", "local-option-group-extra-shot", "SHOT1", "샷 추가", 600, 0, 10},
    {"local-option-item-regular", "local-option-group-size", "REGULAR", "Regular", 0, 1, 10},
    {"local-option-item-large", "local-option-group-size", "LARGE", "Large", 1000, 0, 20},
};
// Cappuccino, for example, gets temperature at 10 and size at 20. The two cakes have no entry here
// and so start without options.
const TLinkSeed kLinks[] = {
    {"local-mog-americano-temp", "local-menu-americano", "local-option-group-temperature", 10},
    {"local-mog-americano-shot", "local-menu-americano", "local-option-group-extra-shot", 20},
    {"local-mog-latte-temp", "local-menu-latte", "local-option-group-temperature", 10},
    {"local-mog-latte-shot", "local-menu-latte", "local-option-group-extra-shot", 20},
    {"local-mog-cappuccino-temp", "local-menu-cappuccino", "local-option-group-temperature", 10},
    {"local-mog-cappuccino-size", "local-menu-cappuccino", "local-option-group-size", 20},
    {"local-mog-blacktea-temp", "local-menu-black-tea", "local-option-group-temperature", 10},
    {"local-mog-greentea-temp", "local-menu-green-tea", "local-option-group-temperature", 10},
};

// Parameter names are passed without the colon, and sql must contain both of them as well as
// :updated_at. The row's updated_at moves even when the code was already right; an id that matches
// no row changes nothing and raises no error.
void UpdateCode(const char* sql, const char* codeParam, const std::string& code, const char* idParam,
                const std::string& id, const std::string& now) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  q->ParamByName(codeParam).SetAsString(code);
  q->ParamByName("updated_at").SetAsString(now);
  q->ParamByName(idParam).SetAsString(id);
  q->ExecSQL();
}

}  // namespace

// These getters return constants and touch no database, so they work before EnsureDefaultContext
// has run.
std::string TStoreContextService::GetStoreId() { return kStoreId; }
std::string TStoreContextService::GetTerminalId() { return kTerminalId; }
std::string TStoreContextService::GetTerminalCode() { return kTerminalCode; }
std::string TStoreContextService::GetAppInstanceId() { return kAppInstanceId; }
std::string TStoreContextService::GetStoreCode() { return kStoreCode; }

// Tries the COMPUTERNAME variable, then the host name, then a fixed text, so the result is never
// empty. A value of blanks alone counts as missing because it is trimmed first.
std::string TStoreContextService::GetLocalDeviceName() {
  std::string name = TrimText(GetEnv("COMPUTERNAME"));
  if (name.empty()) {
    // gethostname need not terminate a name it cuts short. The buffer is zeroed and its last byte
    // is kept out of the call, so the text always ends.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) name = TrimText(host);
  }
  return name.empty() ? std::string("LOCAL-DEVICE") : name;
}

// The device name fills both device_id and device_name; no separate hardware id is read.
void TStoreContextService::EnsureAppInstance(const std::string& now, const std::string& deviceName) {
  InsertOrIgnore("app_instance", {{"app_instance_id", std::string(kAppInstanceId)},
                                  {"device_id", deviceName},
                                  {"device_name", deviceName},
                                  {"installed_at", now},
                                  {"last_started_at", now},
                                  {"created_at", now},
                                  {"updated_at", now}});
}

// The insert matters only while the row is missing, so a store name or currency changed later
// survives. The update that follows covers the row that already existed, whose code the insert
// could not correct.
void TStoreContextService::EnsureDefaultStoreProfile(const std::string& now) {
  InsertOrIgnore("store_profiles", {{"store_profile_id", std::string(kStoreId)},
                                    {"store_code", std::string(kStoreCode)},
                                    {"store_name", std::string("Local Store")},
                                    {"tax_mode", std::string("tax_included")},
                                    {"currency_code", std::string("KRW")},
                                    {"locale_code", std::string("ko-KR")},
                                    {"is_guest_mode", int64_t{1}},
                                    {"sync_status", std::string("local_only")},
                                    {"created_at", now},
                                    {"updated_at", now}});
  UpdateCode(
      "UPDATE store_profiles SET store_code = :store_code, updated_at = :updated_at WHERE store_profile_id = "
      ":store_profile_id",
      "store_code", kStoreCode, "store_profile_id", kStoreId, now);
}

// Works like the store profile: role, master flag and device of an existing terminal stay as they
// are, and only its code is set again.
void TStoreContextService::EnsureDefaultTerminal(const std::string& now, const std::string& deviceName) {
  InsertOrIgnore("terminals", {{"terminal_id", std::string(kTerminalId)},
                               {"terminal_code", std::string(kTerminalCode)},
                               {"terminal_name", std::string("Main POS")},
                               {"terminal_role", std::string("pos")},
                               {"is_master", int64_t{1}},
                               {"device_id", deviceName},
                               {"is_active", int64_t{1}},
                               {"sync_status", std::string("local_only")},
                               {"created_at", now},
                               {"updated_at", now}});
  UpdateCode(
      "UPDATE terminals SET terminal_code = :terminal_code, updated_at = :updated_at WHERE terminal_id = "
      ":terminal_id",
      "terminal_code", kTerminalCode, "terminal_id", kTerminalId, now);
}

// Fills the catalog once. The flag, rather than the presence of the rows, decides, so a starter
// item removed later does not come back at the next start. Parents go in before the rows that name
// them: categories before menus, groups before items, and links last.
void TStoreContextService::SeedStarterCatalog(const std::string& now) {
  // Any text that is not empty counts as seeded, even "false".
  if (!ReadSetting("starter_catalog_seeded").empty()) return;
  const std::string store = kStoreId;
  const std::string localOnly = "local_only";
  for (const auto& c : kCategories)
    InsertOrIgnore("menu_categories", {{"category_id", std::string(c.Id)},
                                       {"store_profile_id", store},
                                       {"category_code", std::string(c.Code)},
                                       {"name", std::string(c.Name)},
                                       {"sort_order", c.Sort},
                                       {"is_active", int64_t{1}},
                                       {"is_deleted", int64_t{0}},
                                       {"sync_status", localOnly},
                                       {"created_at", now},
                                       {"updated_at", now}});
  for (const auto& m : kMenus)
    InsertOrIgnore("menus", {{"menu_id", std::string(m.Id)},
                             {"store_profile_id", store},
                             {"category_id", std::string(m.Category)},
                             {"menu_code", std::string(m.Code)},
                             {"name", std::string(m.Name)},
                             {"base_price", m.Price},
                             {"is_recommended", m.Recommended},
                             {"is_sold_out", int64_t{0}},
                             {"is_hidden", int64_t{0}},
                             {"sort_order", m.Sort},
                             {"sync_status", localOnly},
                             {"created_at", now},
                             {"updated_at", now}});
  for (const auto& g : kGroups)
    InsertOrIgnore("option_groups", {{"option_group_id", std::string(g.Id)},
                                     {"store_profile_id", store},
                                     {"group_code", std::string(g.Code)},
                                     {"name", std::string(g.Name)},
                                     {"selection_type", std::string(g.Selection)},
                                     {"min_select_count", g.Min},
                                     {"max_select_count", g.Max},
                                     {"allow_duplicate", int64_t{0}},
                                     {"sort_order", g.Sort},
                                     {"is_active", int64_t{1}},
                                     {"is_deleted", int64_t{0}},
                                     {"sync_status", localOnly},
                                     {"created_at", now},
                                     {"updated_at", now}});
  // Option items carry no store id of their own; they belong to the store through their group.
  for (const auto& i : kItems)
    InsertOrIgnore("option_items", {{"option_item_id", std::string(i.Id)},
                                    {"option_group_id", std::string(i.Group)},
                                    {"item_code", std::string(i.Code)},
                                    {"name", std::string(i.Name)},
                                    {"price_delta", i.Delta},
                                    {"is_default", i.IsDefault},
                                    {"is_hidden", int64_t{0}},
                                    {"sort_order", i.Sort},
                                    {"is_deleted", int64_t{0}},
                                    {"sync_status", localOnly},
                                    {"created_at", now},
                                    {"updated_at", now}});
  for (const auto& l : kLinks)
    InsertOrIgnore("menu_option_groups", {{"menu_option_group_id", std::string(l.Id)},
                                          {"menu_id", std::string(l.Menu)},
                                          {"option_group_id", std::string(l.Group)},
                                          {"sort_order", l.Sort},
                                          {"sync_status", localOnly},
                                          {"created_at", now},
                                          {"updated_at", now}});
  // Written after all the rows, so a failure among them leaves the flag unset. REPLACE rather than
  // IGNORE, because the check above treats an empty stored value as missing: IGNORE would keep
  // that empty value and the seeding would run again each time.
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
      "(:setting_key, :setting_value, :value_type, :updated_at)");
  q->ParamByName("setting_key").SetAsString("starter_catalog_seeded");
  q->ParamByName("setting_value").SetAsString("true");
  q->ParamByName("value_type").SetAsString("boolean");
  q->ParamByName("updated_at").SetAsString(now);
  q->ExecSQL();
}

void TStoreContextService::EnsureDefaultContext() {
  // Fetched before the write begins: without installed peers this throws std::logic_error and
  // nothing has been changed.
  IStoreContextPeers& peers = StoreContextPeers();
  // One time stamp and one device name are taken for the whole run, so the rows created together
  // agree.
  const std::string now = TAppClock::NowIso();
  const std::string deviceName = GetLocalDeviceName();
  // The helpers called here write without opening a write of their own, so they rely on this one.
  // On a connection with a WriteScope, their statements would be refused outside it.
  DbWrite([&] {
    EnsureAppInstance(now, deviceName);
    EnsureDefaultStoreProfile(now);
    EnsureDefaultTerminal(now, deviceName);
    // Must come before GetBusinessDayCutoffHour below, which reads this setting. An hour already
    // stored is kept.
    InsertSettingIfMissing("business_day_cutoff_hour", "5", "integer", now);
    EnsureCurrencyModel();
    SeedStarterCatalog(now);
    // Passes the stored cutoff hour, which may differ from the default 5 inserted above.
    peers.BackfillOrderNumbers(kStoreId, GetBusinessDayCutoffHour());
    peers.RebuildDailyCounters(kStoreId, "");
    // The layout schema has to be ensured before the default hall is seeded.
    peers.EnsureTableLayoutSchema();
    peers.SeedDefaultHall(kStoreId);
  });
}

// A missing terminal row counts as master, so the answer is true before set-up. Once the row
// exists only 1 means master; NULL and other numbers give false.
bool TStoreContextService::IsMasterTerminal() {
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT is_master FROM terminals WHERE terminal_id = :terminal_id");
  q->ParamByName("terminal_id").SetAsString(kTerminalId);
  q->Open();
  bool master = true;
  if (!q->Eof()) {
    TSqlField f = q->FieldByName("is_master");
    master = !f.IsNull() && f.AsLargeInt() == 1;
  }
  q->Close();
  return master;
}

// Accepts whole hours from 0 to 23 and falls back to 5 for the rest: " 7 " gives 7, while "24" and
// "-1" give 5. The fallback matches the default that EnsureDefaultContext inserts.
int TStoreContextService::GetBusinessDayCutoffHour() {
  auto v = TryStrToInt(TrimText(ReadSetting("business_day_cutoff_hour")));
  return v && *v >= 0 && *v <= 23 ? *v : 5;
}

// Sales before the cutoff hour belong to the previous day. With cutoff 5, 04:59 on 1 March gives
// the last day of February, and 05:00 gives 1 March. With cutoff 0 the day changes at midnight.
std::string TStoreContextService::GetBusinessDate() {
  // The clock is read once, so hour and date come from the same moment even around midnight.
  const TDateTime now = NowLocal();
  const int cutoff = GetBusinessDayCutoffHour();
  TDateParts p = DecodeDateTime(now);
  TDateTime day = EncodeDateTime(TDateParts{p.Year, p.Month, p.Day, 0, 0, 0, 0});
  // A TDateTime counts in days, so taking away 1.0 steps back one day and crosses month and year
  // ends correctly. The time was set to zero beforehand.
  if (p.Hour < cutoff) day -= 1.0;
  return FormatDateTime("yyyymmdd", day);
}

// Without a profile row the result is a default TStoreInfo, not an error. Texts are trimmed here
// on reading, since UpdateStoreInfo stores them as given.
TStoreInfo TStoreContextService::GetStoreInfo() {
  TStoreInfo info;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT store_name, biz_no, owner_name, phone, address_line1 FROM store_profiles WHERE store_profile_id = :id");
  q->ParamByName("id").SetAsString(kStoreId);
  q->Open();
  if (!q->Eof()) {
    info.StoreName = TrimText(q->FieldByName("store_name").AsString());
    info.BizNo = TrimText(q->FieldByName("biz_no").AsString());
    info.OwnerName = TrimText(q->FieldByName("owner_name").AsString());
    info.Phone = TrimText(q->FieldByName("phone").AsString());
    info.AddressLine1 = TrimText(q->FieldByName("address_line1").AsString());
  }
  q->Close();
  return info;
}

// Returns the currency's display decimals, read before the write starts, and not a count of
// changed rows. Every field of info is written, so a caller that changes one must fill in the
// others, for example from GetStoreInfo.
int TStoreContextService::UpdateStoreInfo(const TStoreInfo& info) {
  const int decimals = GetCurrencyDisplayDecimals();
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "UPDATE store_profiles SET store_name = :store_name, biz_no = :biz_no, owner_name = :owner_name, phone = "
        ":phone, address_line1 = :address_line1, updated_at = :updated_at WHERE store_profile_id = :id");
    q->ParamByName("store_name").SetAsString(info.StoreName);
    q->ParamByName("biz_no").SetAsString(info.BizNo);
    q->ParamByName("owner_name").SetAsString(info.OwnerName);
    q->ParamByName("phone").SetAsString(info.Phone);
    q->ParamByName("address_line1").SetAsString(info.AddressLine1);
    q->ParamByName("updated_at").SetAsString(TAppClock::NowIso());
    q->ParamByName("id").SetAsString(kStoreId);
    q->ExecSQL();
  });
  return decimals;
}

// Throws std::logic_error when no peers are installed.
int TStoreContextService::CountActiveTableOrders() { return StoreContextPeers().CountAllActiveTableOrders(); }

// A missing key and an empty stored value are both read as empty text, so callers cannot tell them
// apart.
std::string TStoreContextService::ReadSetting(const std::string& key) {
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT setting_value FROM app_settings WHERE setting_key = :setting_key");
  q->ParamByName("setting_key").SetAsString(key);
  q->Open();
  // The text is copied out while the row is current, before the query is closed.
  std::string value = q->Eof() ? std::string() : q->FieldByName("setting_value").AsString();
  q->Close();
  // Secret settings are only ever seen opened.
  return UnsealSettingValue(key, value);
}

// Leaves an existing key untouched, whatever its value, so a changed setting survives later
// starts. Needs a surrounding write, which EnsureDefaultContext provides.
void TStoreContextService::InsertSettingIfMissing(const std::string& key, const std::string& value,
                                                  const std::string& valueType, const std::string& updatedAt) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "INSERT OR IGNORE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
      "(:setting_key, :setting_value, :value_type, :updated_at)");
  q->ParamByName("setting_key").SetAsString(key);
  // Sealed under its key, to match the unsealing in ReadSetting; a value bound without this step
  // could not be relied on to read back for a secret key.
  q->ParamByName("setting_value").SetAsString(SealSettingValue(key, value));
  q->ParamByName("value_type").SetAsString(valueType);
  q->ParamByName("updated_at").SetAsString(updatedAt);
  q->ExecSQL();
}

}  // namespace varnel
