/*
 * Reads and writes the custom_payment_methods table and turns a method's id into the code a
 * payment carries, and back. The active list is the full list filtered in memory, so both keep one
 * order. Both writers trim the id and take the timestamp before they enter DbWrite. To label a
 * payment, its code is parsed back to an id and the row is looked up, with the code itself as the
 * fallback.
 */
#include "data/CustomPaymentMethodRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

constexpr const char* kPrefix = "custom:";
// Must stay equal to the length of kPrefix: parsing compares this many characters and takes the id
// from this offset.
constexpr size_t kPrefixLength = 7;

// The query must stand on a row, so callers test Eof first.
TCustomPaymentMethod ReadRow(const TSqlQuery& q) {
  TCustomPaymentMethod m;
  m.Id = FieldText(q, "custom_payment_method_id");
  m.Name = FieldText(q, "name");
  m.SortOrder = static_cast<int32_t>(FieldInt(q, "sort_order"));
  m.IsActive = FieldFlag(q, "is_active");
  m.OpensCashDrawer = FieldFlag(q, "opens_cash_drawer");
  return m;
}

}  // namespace

void ListCustomPaymentMethods(std::vector<TCustomPaymentMethod>& methods) {
  methods.clear();
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM custom_payment_methods ORDER BY sort_order, name, custom_payment_method_id");
  for (q->Open(); !q->Eof(); q->Next()) methods.push_back(ReadRow(*q));
  q->Close();
}

void ListActiveCustomPaymentMethods(std::vector<TCustomPaymentMethod>& methods) {
  std::vector<TCustomPaymentMethod> all;
  ListCustomPaymentMethods(all);
  methods.clear();
  for (TCustomPaymentMethod& m : all)
    if (m.IsActive) methods.push_back(std::move(m));
}

bool GetCustomPaymentMethod(const std::string& id, TCustomPaymentMethod& method) {
  method = TCustomPaymentMethod();
  const std::string key = TrimText(id);
  if (key.empty()) return false;
  // There is no filter on is_active, so a payment made with a method retired since then still
  // finds its name.
  auto q = dmDatabase->NewQuery("SELECT * FROM custom_payment_methods WHERE custom_payment_method_id = :id");
  q->ParamByName("id").SetAsString(key);
  q->Open();
  const bool found = !q->Eof();
  if (found) method = ReadRow(*q);
  q->Close();
  return found;
}

void SaveCustomPaymentMethod(const TCustomPaymentMethod& method, std::string& id) {
  std::string key = TrimText(method.Id);
  if (key.empty()) key = TAppId::NewId();
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    // The existence check runs inside the same DbWrite as the statement chosen from it. A
    // non-blank id without a row is inserted under that id, not refused.
    const bool exists = TAppDbUtils::ScalarInt(
                            "SELECT COUNT(*) FROM custom_payment_methods WHERE custom_payment_method_id = :id",
                            [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(key); }) > 0;
    // Both statements take the same six parameters, so one binder serves either. Only the insert
    // sets created_at; an update moves updated_at alone.
    const char* sql = exists ? "UPDATE custom_payment_methods SET name = :name, sort_order = :sort_order, is_active "
                               "= :is_active, opens_cash_drawer = :opens_cash_drawer, updated_at = :now WHERE "
                               "custom_payment_method_id = :id"
                             : "INSERT INTO custom_payment_methods (custom_payment_method_id, name, sort_order, "
                               "is_active, opens_cash_drawer, created_at, updated_at) VALUES (:id, :name, "
                               ":sort_order, :is_active, :opens_cash_drawer, :now, :now)";
    TAppDbUtils::ExecBound(sql, [&](TSqlQuery& q) {
      q.ParamByName("id").SetAsString(key);
      q.ParamByName("name").SetAsString(TrimText(method.Name));
      q.ParamByName("sort_order").SetAsInteger(method.SortOrder);
      q.ParamByName("is_active").SetAsInteger(method.IsActive ? 1 : 0);
      q.ParamByName("opens_cash_drawer").SetAsInteger(method.OpensCashDrawer ? 1 : 0);
      q.ParamByName("now").SetAsString(now);
    });
  });
  // Set last, from the local key, so an exception from the write leaves the caller's id as it was.
  id = key;
}

// A blank id does nothing, and an id without a row matches nothing in the update.
void SetCustomPaymentMethodActive(const std::string& id, bool active) {
  const std::string key = TrimText(id);
  if (key.empty()) return;
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "UPDATE custom_payment_methods SET is_active = :is_active, updated_at = :now WHERE "
        "custom_payment_method_id = :id",
        [&](TSqlQuery& q) {
          q.ParamByName("is_active").SetAsInteger(active ? 1 : 0);
          q.ParamByName("now").SetAsString(now);
          q.ParamByName("id").SetAsString(key);
        });
  });
}

std::string CustomPaymentMethodCode(const std::string& id) { return kPrefix + TrimText(id); }

bool TryParseCustomPaymentMethodCode(const std::string& code, std::string& id) {
  id.clear();
  const std::string t = TrimText(code);
  // " Custom:ab " trims to nine characters and gives the id "ab", while "custom:" alone has seven,
  // one short of the minimum, and is refused. Only the prefix ignores case; the id keeps its own.
  if (t.size() < kPrefixLength + 1 || !SameTextAscii(t.substr(0, kPrefixLength), kPrefix)) return false;
  id = t.substr(kPrefixLength);
  return true;
}

bool IsCustomPaymentMethodCode(const std::string& code) {
  std::string id;
  return TryParseCustomPaymentMethodCode(code, id) && !IsBlank(id);
}

std::string PaymentMethodLabel(const std::string& code) {
  const std::string t = TrimText(code);
  if (t.empty()) return UiText("미지정", "Unspecified");
  // The built-in codes are matched in any case, and before the table is read, so they cost no
  // query.
  if (SameTextAscii(t, "cash")) return UiText("현금", "Cash");
  if (SameTextAscii(t, "card")) return UiText("카드", "Card");
  if (SameTextAscii(t, "points")) return UiText("포인트", "Points");
  if (SameTextAscii(t, "mixed")) return UiText("복합", "Mixed");
  std::string id;
  TCustomPaymentMethod method;
  if (IsCustomPaymentMethodCode(t) && TryParseCustomPaymentMethodCode(t, id) && GetCustomPaymentMethod(id, method))
    return method.Name;
  // Reached by an unknown code and by a custom code whose id has no row, so the payment still
  // shows something that identifies it.
  return t;
}

}  // namespace varnel
