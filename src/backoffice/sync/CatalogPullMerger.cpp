/*
 * Checks a catalog snapshot in JSON and merges it into the local database in short steps. The
 * constructor that takes a body runs CheckSnapshot first, so a refused snapshot stores nothing.
 * Step then calls RunPhase inside a write transaction, and phase_, index_ and itemIndex_ carry the
 * position from one call to the next. Categories and option groups go before menus, and menus
 * before links, because earlier phases leave local ids in maps that later ones look up. Local rows
 * with unsent changes keep their content, and the etag is stored last.
 */
#include "backoffice/sync/CatalogPullMerger.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/MenuItemStyle.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

namespace {

using json = nlohmann::json;

// Time one Step may spend before it commits, in milliseconds. Step looks at the clock after a row,
// so a slow row can overrun it, but each chunk still moves forward.
constexpr uint64_t kChunkMs = 40;

// ---- snapshot readers: absent or null gives the default; a value of the
// wrong kind raises, which aborts the merge ----

bool Present(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && !it->is_null();
}

// Reads a member as text whatever scalar it came as, so a code sent as 12 and one sent as "12"
// give the same key. Lists and objects raise.
std::string Str(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  // Unsigned is asked first because is_number_integer is true for it too: 18446744073709551615
  // read as int64_t would turn into -1.
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number()) return it->dump();
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  throw std::runtime_error(std::string("\"") + key + "\" is not a text");
}

// Takes a whole number, a Boolean or a text that holds an integer: 7, 7.0 and "7" give 7, and true
// gives 1. Other kinds raise; fallback is for an absent or null member only, so a wrong value is
// not mistaken for a missing one.
int64_t Int(const json& o, const char* key, int64_t fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  // Beyond 64 bits or with a fraction the number is refused, never wrapped or cut.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) return it->get<int64_t>();
  } else if (it->is_number_integer()) {
    return it->get<int64_t>();
  } else if (it->is_number_float()) {
    const double d = it->get<double>();
    // 9.0e18 lies below 2^63, about 9.22e18, so the cast stays within int64_t; beyond it the cast
    // would be undefined. 12.0 gives 12, while 12.5 differs from its truncation and falls through
    // to the raise at the end.
    if (std::isfinite(d) && std::fabs(d) < 9.0e18 && std::trunc(d) == d) return static_cast<int64_t>(d);
  } else if (it->is_boolean()) {
    return it->get<bool>() ? 1 : 0;
  } else if (it->is_string()) {
    if (auto v = TryStrToInt64(TrimText(it->get<std::string>()))) return *v;
    throw std::runtime_error(std::string("\"") + key + "\" is not an integer: '" + it->get<std::string>() + "'");
  }
  throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
}

// A blank text has a meaning here and reads as false. A number is true when it is not zero, so 2
// and 0.5 are true, but the text "2" raises.
bool Bool(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string t = LowerAscii(TrimText(it->get<std::string>()));
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0" || t.empty()) return false;
    throw std::runtime_error(std::string("\"") + key + "\" is not a Boolean: '" + it->get<std::string>() + "'");
  }
  throw std::runtime_error(std::string("\"") + key + "\" is not a Boolean");
}

// Absent or null is an empty list; any other kind raises.
const json& ArrayOf(const json& o, const char* key) {
  // The caller gets a reference, so the empty list has to outlive the call; a local one would
  // dangle.
  static const json empty = json::array();
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return empty;
  if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
  return *it;
}

void BindText(TSqlQuery& q, const char* name, const std::string& v) { q.ParamByName(name).SetAsString(v); }
void BindTextOrNull(TSqlQuery& q, const char* name, const std::string& v) {
  TAppDbUtils::SetParamTextOrNull(q.ParamByName(name), v);
}
void BindInt(TSqlQuery& q, const char* name, int64_t v) { q.ParamByName(name).SetAsLargeInt(v); }
void BindFlag(TSqlQuery& q, const char* name, bool v) { q.ParamByName(name).SetAsInteger(v ? 1 : 0); }
// Clears the parameter for an absent member, which keeps "not given" apart from a given 0. The
// queries are reused from row to row, so the parameter has to be cleared rather than left alone.
void BindIntOrNull(TSqlQuery& q, const char* name, const json& o, const char* key) {
  if (Present(o, key))
    BindInt(q, name, Int(o, key, 0));
  else
    q.ParamByName(name).Clear();
}
void BindFlagOrNull(TSqlQuery& q, const char* name, const json& o, const char* key) {
  if (Present(o, key))
    BindFlag(q, name, Bool(o, key, false));
  else
    q.ParamByName(name).Clear();
}

// ---- the check of a whole snapshot, before anything of it is stored ----

using TRefusalKind = TCatalogPullRefusal::TKind;

// One refused member: the log's text (the row's place first) and, for the
// owner's list, the member and how it is beyond the bounds.
class ERefused : public std::runtime_error {
 public:
  // what() carries the place and the detail for the log, such as menus[3]: "basePrice" is out of
  // range: -5, while Detail leaves the place out. CheckSnapshot finds this type by dynamic_cast
  // and copies its members into the refusal.
  ERefused(const std::string& where, const std::string& detail, std::string field, TRefusalKind kind, int64_t limit)
      : std::runtime_error(where + ": " + detail), Detail(detail), Field(std::move(field)), Kind(kind), Limit(limit) {}
  std::string Detail;
  std::string Field;
  TRefusalKind Kind;
  int64_t Limit;
};

[[noreturn]] void Refuse(const std::string& where, const char* key, const std::string& why,
                         TRefusalKind kind = TRefusalKind::Other, int64_t limit = 0) {
  throw ERefused(where, "\"" + std::string(key) + "\" " + why, key, kind, limit);
}

// What a reader returns, its refusal prefixed with the row's place.
template <typename TRead>
auto At(const std::string& where, const char* key, TRead read) -> decltype(read()) {
  try {
    return read();
  } catch (const ERefused&) {
    // Already carries its place and kind; wrapping it again would put the place in twice and turn
    // its kind into WrongKind.
    throw;
  } catch (const std::exception& e) {
    throw ERefused(where, e.what(), key, TRefusalKind::WrongKind, 0);
  }
}

// Both bounds are allowed, and an absent or null member passes. A caller that gives the whole
// int64_t range asks only that the value is a readable integer, as CheckMenu does for categoryId.
void CheckInt(const json& o, const char* key, int64_t min, int64_t max, const std::string& where) {
  if (!Present(o, key)) return;
  const int64_t v = At(where, key, [&] { return Int(o, key, 0); });
  if (v < min || v > max) Refuse(where, key, "is out of range: " + std::to_string(v), TRefusalKind::OutOfRange, v);
}

void CheckBool(const json& o, const char* key, const std::string& where) {
  At(where, key, [&] { return Bool(o, key, false); });
}

[[noreturn]] void RefuseTooLong(const std::string& where, const char* key, size_t maxChars) {
  Refuse(where, key, "is longer than " + std::to_string(maxChars), TRefusalKind::TooLong,
         static_cast<int64_t>(maxChars));
}

void RefuseControls(const std::string& v, const std::string& where, const char* key) {
  // Read as unsigned char: the bytes of a multi-byte UTF-8 character are 0x80 and above, and as
  // signed values they would compare below 0x20 and be refused.
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7F) Refuse(where, key, "holds a control character");
}

// A text of at most maxChars code points, without control characters unless
// allowed (the etag: one that cannot be sent back is dropped when stored).
std::string CheckText(const json& o, const char* key, size_t maxChars, const std::string& where,
                      bool controlsAllowed = false) {
  const std::string v = At(where, key, [&] { return Str(o, key); });
  // Counted in code points, not bytes: 40 letters "é" take 80 bytes in UTF-8 and still fit a limit
  // of 40.
  if (Utf8CodePointCount(v) > maxChars) RefuseTooLong(where, key, maxChars);
  if (!controlsAllowed) RefuseControls(v, where, key);
  return v;
}

// A name or a reason a card shows, counted in the characters it shows; text
// that is no UTF-8 is the name rule's to refuse.
std::string CheckShownText(const json& o, const char* key, const std::string& where, bool controlsAllowed = false) {
  const std::string v = At(where, key, [&] { return Str(o, key); });
  if (IsValidUtf8(v) && !IsWithinShownChars(v, kMaxCatalogNameChars))
    RefuseTooLong(where, key, kMaxCatalogNameChars);
  if (!controlsAllowed) RefuseControls(v, where, key);
  return v;
}

// A blank id passes, since the merge can fall back to another way of matching or to a new id.
// Anything else has to be a printable record id, because the merge can store a posUid as the key
// of a new row.
void CheckRecordId(const json& o, const char* key, const std::string& where) {
  const std::string v = CheckText(o, key, kMaxRecordIdChars, where);
  if (!TrimText(v).empty() && !IsPrintableRecordId(v)) Refuse(where, key, "is not a record id");
}

constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
constexpr size_t kMaxDescriptionChars = 500;
constexpr size_t kMaxShortTextChars = 40;

// What every row of the four lists carries; a row that is not deleted needs a name.
void CheckRow(const json& row, const std::string& where) {
  CheckInt(row, "id", 0, std::numeric_limits<int64_t>::max(), where);
  CheckRecordId(row, "posUid", where);
  CheckInt(row, "sortOrder", 0, kMaxCount, where);
  // Checked before the name test below reads isDeleted without At, so a flag of the wrong kind is
  // refused with the row's place first.
  CheckBool(row, "isDeleted", where);
  CheckText(row, "updated_at", kMaxShortTextChars, where);
  // A control character in a name is the name rule's to refuse, in its words.
  const std::string name = CheckShownText(row, "name", where, true);
  if (TrimText(name).empty() && !Bool(row, "isDeleted", false))
    Refuse(where, "name", "is missing", TRefusalKind::Missing);
  // As every door takes a name: a card and a receipt show it as it is.
  if (!IsCatalogNameWithinLimits(name)) Refuse(where, "name", "is no name a card shows", TRefusalKind::NotShown);
}

void CheckMenu(const json& row, const std::string& where) {
  CheckRow(row, where);
  CheckInt(row, "categoryId", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), where);
  CheckRecordId(row, "menuCode", where);
  CheckRecordId(row, "categoryPosUid", where);
  CheckBool(row, "isOpenPrice", where);
  CheckText(row, "description", kMaxDescriptionChars, where);
  CheckInt(row, "basePrice", 0, kMaxCatalogPriceMinor, where);
  for (const char* flag : {"hasExplicitTaxTreatment", "isRecommended", "isSoldOut", "isHidden"})
    CheckBool(row, flag, where);
  CheckText(row, "taxTreatment", kMaxShortTextChars, where);
  const std::string kind = LowerAscii(TrimText(CheckText(row, "autoDiscountKind", kMaxShortTextChars, where)));
  if (!kind.empty() && kind != "none" && kind != "amount" && kind != "percent")
    Refuse(where, "autoDiscountKind", "is not none, amount or percent");
  // The kind decides the bound: with percent the value is held to kMaxDiscountPercent, otherwise
  // to the price limit. A blank kind or none takes the price limit too.
  CheckInt(row, "autoDiscountValue", 0, kind == "percent" ? kMaxDiscountPercent : kMaxCatalogPriceMinor, where);
  CheckInt(row, "autoDiscountMinQuantity", 0, kMaxCount, where);
  CheckShownText(row, "autoDiscountReason", where);
  CheckRecordId(row, "kitchenPrinterProfileCode", where);
  CheckText(row, "imagePresetKey", kMaxRecordIdChars, where);
  CheckText(row, "buttonColor", kMaxShortTextChars, where);
  CheckText(row, "fontColor", kMaxShortTextChars, where);
}

// A local change the server does not have yet, in one of three states. The merge does not
// overwrite rows with such a status. HideNextUnlistedMenu repeats the three names in its SQL, so a
// new state has to be added in both places.
bool IsDirtyStatus(const std::string& status) {
  return status == "pending_sync" || status == "sync_error" || status == "sync_hold";
}

// The columns every written row gets; a row without a server id keeps its own.
constexpr const char* kSyncedSet =
    "sync_status = 'synced', server_id = IFNULL(:server_id, server_id), updated_at = :now";

// The row's "id" as the server id it writes; none when it has no "id".
void BindServerId(TSqlQuery& q, const json& row) {
  // The cleared parameter for a missing id works with IFNULL in kSyncedSet: an update keeps the
  // server id the row has, and an insert stores none.
  if (Present(row, "id"))
    BindText(q, "server_id", std::to_string(Int(row, "id", 0)));
  else
    q.ParamByName("server_id").Clear();
}

}  // namespace

namespace {

// Who a refused row is, for the owner's list, read without raising: only
// what is a whole id, a record id or a name a list can show.
TCatalogPullRefusal RowIdentity(const json& row, const char* entityType, const char* codeKey) {
  // Each value is tested for its kind before it is read, because the row in hand has just been
  // refused and may hold anything. What does not pass its test stays at its default.
  TCatalogPullRefusal who;
  who.EntityType = entityType;
  if (!row.is_object()) return who;
  auto id = row.find("id");
  // An unsigned id above INT64_MAX reaches the second branch as a negative number, fails its test
  // there and is left out.
  if (id != row.end() && id->is_number_unsigned() && id->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    who.ServerId = static_cast<int64_t>(id->get<uint64_t>());
  else if (id != row.end() && id->is_number_integer() && id->get<int64_t>() > 0)
    who.ServerId = id->get<int64_t>();
  auto text = [&](const char* key) -> std::string {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (const std::string posUid = text("posUid"); IsPrintableRecordId(posUid)) who.PosUid = posUid;
  if (codeKey)
    if (const std::string code = text(codeKey); IsPrintableRecordId(code)) who.Code = code;
  const std::string name = text("name");
  if (IsValidUtf8(name) && !HasControlCharacters(name)) {
    const auto shown = Utf8FirstShownChars(name, kMaxCatalogNameChars);
    // Listed for the owner: nothing in it turns the list around.
    who.Name = PrintableDisplayText(shown);
    if (shown.size() < name.size()) who.Name += "\xE2\x80\xA6";  // "…"
  }
  return who;
}

}  // namespace

// Stops at the first refused row. front() is there whenever the other overload returns false,
// because that happens exactly when the list is not empty.
bool TCatalogPullMerger::CheckSnapshot(const nlohmann::json& root, std::string& reason) {
  std::vector<TCatalogPullRefusal> refusals;
  if (CheckSnapshot(root, refusals, 1)) return true;
  reason = refusals.front().Reason;
  return false;
}

// Walks the snapshot without writing and fills refusals, with at most one entry for each checkRow
// call. A maxRows of 0 means no limit; otherwise checkRow does nothing more once the list has that
// many. An error outside a row, such as "menus" being no list, ends the walk with an entry for the
// whole catalog.
bool TCatalogPullMerger::CheckSnapshot(const nlohmann::json& root, std::vector<TCatalogPullRefusal>& refusals,
                                       size_t maxRows) {
  refusals.clear();
  auto note = [&](TCatalogPullRefusal who, const std::exception& e) {
    who.Reason = e.what();
    who.Detail = e.what();
    if (const auto* refused = dynamic_cast<const ERefused*>(&e)) {
      who.Detail = refused->Detail;
      who.Field = refused->Field;
      who.Kind = refused->Kind;
      who.Limit = refused->Limit;
    }
    refusals.push_back(std::move(who));
  };
  auto full = [&] { return maxRows > 0 && refusals.size() >= maxRows; };
  // Each row is checked on its own, so that every refused row is named.
  auto checkRow = [&](const json& row, const char* entityType, const char* codeKey, const auto& check) {
    // A row that is no object is not refused here; the merge passes over such rows as well.
    if (full() || !row.is_object()) return;
    try {
      check();
    } catch (const std::exception& e) {
      note(RowIdentity(row, entityType, codeKey), e);
    }
  };
  try {
    if (!root.is_object()) throw std::runtime_error("catalog snapshot is not a JSON object");
    for (const char* key : {"etag", "catalogVersion", "serverTime"}) CheckText(root, key, 256, "snapshot", true);
    auto settings = root.find("storeSettings");
    if (settings != root.end() && settings->is_object()) CheckBool(*settings, "salesMenuImagesEnabled", "storeSettings");
    const json& categories = ArrayOf(root, "categories");
    for (size_t i = 0; i < categories.size(); ++i) {
      const json& row = categories[i];
      const std::string where = "categories[" + std::to_string(i) + "]";
      checkRow(row, "category", "categoryCode", [&] {
        CheckRow(row, where);
        CheckRecordId(row, "categoryCode", where);
        CheckBool(row, "isActive", where);
        CheckText(row, "defaultTaxTreatment", kMaxShortTextChars, where);
        CheckRecordId(row, "kitchenPrinterProfileCode", where);
      });
    }
    const json& groups = ArrayOf(root, "optionGroups");
    for (size_t i = 0; i < groups.size(); ++i) {
      const json& row = groups[i];
      const std::string where = "optionGroups[" + std::to_string(i) + "]";
      const json* items = nullptr;
      checkRow(row, "option_group", "groupCode", [&] {
        CheckRow(row, where);
        CheckRecordId(row, "groupCode", where);
        CheckText(row, "selectionType", kMaxShortTextChars, where);
        CheckInt(row, "minSelectCount", 0, kMaxCount, where);
        CheckInt(row, "maxSelectCount", 0, kMaxCount, where);
        CheckBool(row, "allowDuplicate", where);
        CheckBool(row, "isActive", where);
      });
      // Read in a second checkRow, so that a group refused for one of its own members still has
      // its items examined. items stays null when the list has the wrong kind, the row is no
      // object or refusals is full, and the loop below then does nothing. The pointer leads into
      // root or to ArrayOf's static list, so it outlives the lambda.
      checkRow(row, "option_group", "groupCode",
               [&] { items = At(where, "items", [&] { return &ArrayOf(row, "items"); }); });
      for (size_t k = 0; items && k < items->size(); ++k) {
        const json& item = (*items)[k];
        const std::string at = where + ".items[" + std::to_string(k) + "]";
        checkRow(item, "option_item", "itemCode", [&] {
          CheckRow(item, at);
          CheckRecordId(item, "itemCode", at);
          CheckInt(item, "priceDelta", 0, kMaxCatalogPriceMinor, at);
          CheckBool(item, "isDefault", at);
          CheckBool(item, "isHidden", at);
        });
      }
    }
    const json& menus = ArrayOf(root, "menus");
    for (size_t i = 0; i < menus.size(); ++i)
      checkRow(menus[i], "menu", "menuCode", [&] { CheckMenu(menus[i], "menus[" + std::to_string(i) + "]"); });
    const json& links = ArrayOf(root, "menuOptionGroups");
    for (size_t i = 0; i < links.size(); ++i) {
      const json& row = links[i];
      const std::string where = "menuOptionGroups[" + std::to_string(i) + "]";
      checkRow(row, "menu_option_group", nullptr, [&] {
        CheckInt(row, "id", 0, std::numeric_limits<int64_t>::max(), where);
        CheckRecordId(row, "posUid", where);
        CheckRecordId(row, "menuPosUid", where);
        CheckRecordId(row, "optionGroupPosUid", where);
        for (const char* key : {"menuId", "optionGroupId"})
          CheckInt(row, key, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), where);
        for (const char* key : {"sortOrder", "minSelectOverride", "maxSelectOverride"})
          CheckInt(row, key, 0, kMaxCount, where);
        CheckBool(row, "isRequiredOverride", where);
      });
    }
  } catch (const std::exception& e) {
    // The snapshot as a whole: no row to name.
    TCatalogPullRefusal whole;
    whole.EntityType = TCatalogPullRefusal::kWholeCatalog;
    note(std::move(whole), e);
  }
  return refusals.empty();
}

// Parses and checks the text while the object is being built: a failure raises with the reason, so
// a merger made this way holds a snapshot that passed. now_ is taken once and stamps the rows of
// the whole merge with the same time.
TCatalogPullMerger::TCatalogPullMerger(const std::string& body, std::string etagKey, std::string storeProfileId)
    : etagKey_(std::move(etagKey)), storeProfileId_(std::move(storeProfileId)), now_(TAppClock::NowIso()) {
  std::string reason;
  if (!TryParseJsonInput(body, root_, reason, SnapshotLimits()) || !CheckSnapshot(root_, reason))
    throw std::runtime_error(reason);
}

TCatalogPullMerger::TCatalogPullMerger(TCheckedSnapshot snapshot, std::string etagKey, std::string storeProfileId)
    : etagKey_(std::move(etagKey)),
      storeProfileId_(std::move(storeProfileId)),
      now_(TAppClock::NowIso()),
      root_(std::move(snapshot.Root)) {
  // Only the root's kind is tested; the rows are taken as checked. A wrong value that gets here
  // raises from the readers during Step, when earlier chunks may already be committed.
  if (!root_.is_object()) throw std::runtime_error("catalog snapshot is not a JSON object");
}

TJsonInputLimits TCatalogPullMerger::SnapshotLimits() {
  TJsonInputLimits limits;
  limits.MaxBytes = 64u * 1024u * 1024u;  // what the snapshot call takes in at most
  return limits;
}

TCatalogPullMerger::~TCatalogPullMerger() = default;

// Keeps one query object for each SQL text, so a statement repeated for thousands of rows is
// created once. Callers with the same text share that object: a reader closes it before the next
// use, and parameters are bound again each time. If NewQuery raises, the entry stays empty and the
// next call tries again.
TSqlQuery& TCatalogPullMerger::Query(const std::string& sql) {
  auto& q = queries_[sql];
  if (!q) q = dmDatabase->NewQuery(sql);
  return *q;
}

const json& TCatalogPullMerger::Array(const char* key) const { return ArrayOf(root_, key); }

// Merges one chunk in a write transaction and returns true once all is done; until then it has to
// be called again. The chunk ends after maxRows rows or when kChunkMs has passed: with maxRows at
// 200, a slow database may end it at row 60. On a raise the chunk is rolled back, but the position
// and the id maps in memory are not, so this object no longer matches the database.
bool TCatalogPullMerger::Step(int maxRows) {
  if (phase_ == kDone) return true;
  const bool started = DbBeginWrite();
  try {
    const uint64_t start = GetTickCount64();
    int rows = 0;
    while (phase_ != kDone) {
      rows += RunPhase();
      // A change of phase returns 0 and so does not use up the chunk. The clock counts only once a
      // row is done, so a chunk does not end on time alone with nothing merged.
      if (phase_ == kDone || rows >= maxRows || (rows > 0 && GetTickCount64() - start >= kChunkMs)) break;
    }
    DbCommitIfStarted(started);
  } catch (...) {
    DbRollbackIfStarted(started);
    throw;
  }
  return phase_ == kDone;
}

// Does one unit of work and returns how many rows it counts as. The list phases share index_, so
// each resets it when it hands over to the next list. Groups and items alternate: a group with
// items hands over to kOptionItems, which comes back for the next group.
int TCatalogPullMerger::RunPhase() {
  switch (phase_) {
    case kStoreSettings: return MergeStoreSettings();
    case kCategories: return MergeNextCategory();
    case kOptionGroups: return MergeNextOptionGroup();
    case kOptionItems: return MergeNextOptionItem();
    case kMenus: return MergeNextMenu();
    case kLinks: return MergeNextLink();
    case kCollectStale: return CollectStaleLinks();
    case kDeleteStale: return DeleteNextStaleLink();
    case kUnhideStaged: return UnhideNextStagedMenu();
    case kHideUnlisted: return HideNextUnlistedMenu();
    case kStoreEtag: return StoreEtag();
    default: phase_ = kDone; return 0;
  }
}

// The SQL has to select the key first and the sync status second, and to name :store_profile_id
// exactly when withStore is set. Rows after the first are not read, so the order in the SQL
// decides which one counts.
TLocalRowState TCatalogPullMerger::ReadRow(const std::string& sql, const std::string& value, bool withStore) {
  TSqlQuery& q = Query(sql);
  BindText(q, "v", value);
  if (withStore) BindText(q, "store_profile_id", storeProfileId_);
  q.Open();
  TLocalRowState state;
  if (!q.Eof()) {
    state.Found = true;
    state.LocalId = q.Field(0).AsString();
    state.Dirty = IsDirtyStatus(q.Field(1).AsString());
  }
  q.Close();
  return state;
}

// Finds the local row for a snapshot row by posUid, then server id, then code; the first hit wins.
// With posUid "A1" and id 7, a row keyed "A1" is taken even if another has server_id 7. Callers
// set ignoreCode for deleted rows: the code may be in use again, and the deletion would then
// strike the live row that has it now.
TLocalRowState TCatalogPullMerger::FindLocalRow(const char* table, const char* keyColumn, bool ignoreCode,
                                                bool codeWithinStore, const std::string& code,
                                                const char* codeColumn, int64_t serverId,
                                                const std::string& posUid) {
  // Table and column names are this file's constants; values are bound.
  const std::string head = std::string("SELECT ") + keyColumn + ", IFNULL(sync_status, '') FROM " + table + " WHERE ";
  if (!TrimText(posUid).empty()) {
    TLocalRowState s = ReadRow(head + keyColumn + " = :v", posUid, false);
    if (s.Found) return s;
  }
  // A row without a server id is never matched by one.
  if (serverId > 0) {
    TLocalRowState s = ReadRow(head + "server_id = :v", std::to_string(serverId), false);
    if (s.Found) return s;
  }
  if (!TrimText(code).empty() && !ignoreCode) {
    std::string sql = head + codeColumn + " = :v";
    if (codeWithinStore) sql += " AND store_profile_id = :store_profile_id";
    // Puts a live row before a deleted one with the same code, and the key settles ties, so
    // repeated pulls pick the same row.
    sql += std::string(" ORDER BY is_deleted, ") + keyColumn + " LIMIT 1";
    return ReadRow(sql, code, codeWithinStore);
  }
  return {};
}

// Takes the server's setting unless it was changed here since the last sync. The last synced value
// is the reference: local "1" against synced "0" is a local change and stays, while "1" against
// "1", or no local value, is overwritten.
int TCatalogPullMerger::MergeStoreSettings() {
  phase_ = kCategories;
  auto it = root_.find("storeSettings");
  if (it == root_.end() || !it->is_object()) return 0;
  const bool enabled = Bool(*it, "salesMenuImagesEnabled", false);
  auto read = [&](const char* key) {
    TSqlQuery& q = Query("SELECT setting_value FROM app_settings WHERE setting_key = :k");
    BindText(q, "k", key);
    q.Open();
    std::string v = q.Eof() || q.Field(0).IsNull() ? std::string() : q.Field(0).AsString();
    q.Close();
    return LowerAscii(TrimText(v));
  };
  const std::string local = read("sales_menu_images_enabled");
  if (!local.empty() && local != read("sales_menu_images_last_synced")) return 0;  // the local change wins
  // Both keys get the same value, so the next pull sees no local change.
  for (const char* key : {"sales_menu_images_enabled", "sales_menu_images_last_synced"}) {
    TSqlQuery& q = Query(
        "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
        "VALUES (:k, :v, 'boolean', :now)");
    BindText(q, "k", key);
    BindText(q, "v", enabled ? "1" : "0");
    BindText(q, "now", now_);
    q.ExecSQL();
  }
  return 1;
}

// Merges one category and notes its local id under the server id and the posUid, where
// MergeNextMenu looks it up.
int TCatalogPullMerger::MergeNextCategory() {
  const json& rows = Array("categories");
  if (index_ >= rows.size()) {
    phase_ = kOptionGroups;
    index_ = 0;
    return 0;
  }
  const json& row = rows[index_++];
  if (!row.is_object()) return 1;
  const int64_t serverId = Int(row, "id", 0);
  const std::string posUid = Str(row, "posUid");
  const std::string code = Str(row, "categoryCode");
  const bool deleted = Bool(row, "isDeleted", false);
  const TLocalRowState local =
      FindLocalRow("menu_categories", "category_id", deleted, true, code, "category_code", serverId, posUid);
  if (local.Found && local.Dirty) {
    // A category with unsent changes is not written, but its id still goes into the maps; without
    // it the menus of the snapshot would lose their category.
    categories_[serverId] = local.LocalId;
    if (!TrimText(posUid).empty()) categoriesByUid_[posUid] = local.LocalId;
    return 1;
  }
  // A new row takes the posUid as its key, so the next pull finds it by the first lookup of
  // FindLocalRow; a fresh id is made when there is none.
  const std::string id = local.Found ? local.LocalId : (TrimText(posUid).empty() ? TAppId::NewId() : posUid);
  // Two fixed texts, so Query keeps one update and one insert for the whole merge.
  // :store_profile_id stands in the insert alone, which is why it is bound for new rows only.
  TSqlQuery& q = Query(
      local.Found
          ? std::string("UPDATE menu_categories SET category_code = :code, name = :name, sort_order = :sort_order, "
                        "is_active = :is_active, is_deleted = :is_deleted, default_tax_treatment = :tax, "
                        "kitchen_printer_profile_code = :kitchen, last_synced_at = :last_synced_at, ") +
                kSyncedSet + " WHERE category_id = :id"
          : "INSERT INTO menu_categories (category_id, store_profile_id, category_code, name, sort_order, "
            "is_active, is_deleted, default_tax_treatment, kitchen_printer_profile_code, last_synced_at, "
            "sync_status, server_id, created_at, updated_at) VALUES (:id, :store_profile_id, :code, :name, "
            ":sort_order, :is_active, :is_deleted, :tax, :kitchen, :last_synced_at, 'synced', :server_id, :now, "
            ":now)");
  BindText(q, "id", id);
  if (!local.Found) BindText(q, "store_profile_id", storeProfileId_);
  BindTextOrNull(q, "code", code);
  BindText(q, "name", Str(row, "name"));
  BindInt(q, "sort_order", Int(row, "sortOrder", 0));
  BindFlag(q, "is_active", Bool(row, "isActive", true));
  BindFlag(q, "is_deleted", deleted);
  BindTextOrNull(q, "tax", Str(row, "defaultTaxTreatment"));
  BindTextOrNull(q, "kitchen", Str(row, "kitchenPrinterProfileCode"));
  // The time the snapshot gives for the row, not the time of this merge, which goes into
  // updated_at.
  BindText(q, "last_synced_at", Str(row, "updated_at"));
  BindServerId(q, row);
  BindText(q, "now", now_);
  q.ExecSQL();
  ++applied_;
  categories_[serverId] = id;
  if (!TrimText(posUid).empty()) categoriesByUid_[posUid] = id;
  return 1;
}

int TCatalogPullMerger::MergeNextOptionGroup() {
  const json& rows = Array("optionGroups");
  if (index_ >= rows.size()) {
    phase_ = kMenus;
    index_ = 0;
    return 0;
  }
  // index_ is not moved yet: MergeNextOptionItem finds the items through it and moves it when they
  // are done.
  const json& row = rows[index_];
  if (!row.is_object()) {
    ++index_;
    return 1;
  }
  const int64_t serverId = Int(row, "id", 0);
  const std::string posUid = Str(row, "posUid");
  const std::string code = Str(row, "groupCode");
  const bool deleted = Bool(row, "isDeleted", false);
  const TLocalRowState local =
      FindLocalRow("option_groups", "option_group_id", deleted, true, code, "group_code", serverId, posUid);
  std::string id = local.LocalId;
  // A group with unsent changes keeps its columns, but its items are still gone through, since
  // each item has a status of its own.
  if (!local.Found || !local.Dirty) {
    if (!local.Found) id = TrimText(posUid).empty() ? TAppId::NewId() : posUid;
    TSqlQuery& q = Query(
        local.Found
            ? std::string("UPDATE option_groups SET group_code = :code, name = :name, selection_type = :selection, "
                          "min_select_count = :min, max_select_count = :max, allow_duplicate = :dup, "
                          "sort_order = :sort_order, is_active = :is_active, is_deleted = :is_deleted, "
                          "last_synced_at = :last_synced_at, ") +
                  kSyncedSet + " WHERE option_group_id = :id"
            : "INSERT INTO option_groups (option_group_id, store_profile_id, group_code, name, selection_type, "
              "min_select_count, max_select_count, allow_duplicate, sort_order, is_active, is_deleted, "
              "last_synced_at, sync_status, server_id, created_at, updated_at) VALUES (:id, :store_profile_id, "
              ":code, :name, :selection, :min, :max, :dup, :sort_order, :is_active, :is_deleted, :last_synced_at, "
              "'synced', :server_id, :now, :now)");
    BindText(q, "id", id);
    if (!local.Found) BindText(q, "store_profile_id", storeProfileId_);
    BindTextOrNull(q, "code", code);
    BindText(q, "name", Str(row, "name"));
    BindText(q, "selection", Str(row, "selectionType"));
    BindInt(q, "min", Int(row, "minSelectCount", 0));
    // Without the two counts a group is stored with a minimum of 0 and a maximum of 1.
    BindInt(q, "max", Int(row, "maxSelectCount", 1));
    BindFlag(q, "dup", Bool(row, "allowDuplicate", false));
    BindInt(q, "sort_order", Int(row, "sortOrder", 0));
    BindFlag(q, "is_active", Bool(row, "isActive", true));
    BindFlag(q, "is_deleted", deleted);
    BindText(q, "last_synced_at", Str(row, "updated_at"));
    BindServerId(q, row);
    BindText(q, "now", now_);
    q.ExecSQL();
    ++applied_;
  }
  optionGroups_[serverId] = id;
  if (!TrimText(posUid).empty()) optionGroupsByUid_[posUid] = id;
  currentGroupId_ = id;
  if (!ArrayOf(row, "items").empty()) {
    phase_ = kOptionItems;
    itemIndex_ = 0;
  } else {
    ++index_;
  }
  return 1;
}

// Merges one item of the group at index_. When the items are used up it moves index_ on and
// returns to kOptionGroups, which picks the next group. The position within the list is kept in
// itemIndex_, so a long list can spread over several chunks.
int TCatalogPullMerger::MergeNextOptionItem() {
  const json& items = ArrayOf(Array("optionGroups")[index_], "items");
  if (itemIndex_ >= items.size()) {
    ++index_;
    phase_ = kOptionGroups;
    return 0;
  }
  const json& row = items[itemIndex_++];
  if (!row.is_object()) return 1;
  const int64_t serverId = Int(row, "id", 0);
  const std::string posUid = Str(row, "posUid");
  const std::string code = TrimText(Str(row, "itemCode"));
  const bool deleted = Bool(row, "isDeleted", false);
  // Called with ignoreCode set, because FindLocalRow would search the code across groups. Two
  // groups may each have an item "01", so the query below looks for the code within the current
  // group.
  TLocalRowState local =
      FindLocalRow("option_items", "option_item_id", true, false, std::string(), "item_code", serverId, posUid);
  if (!local.Found && !code.empty() && !deleted) {
    TSqlQuery& q = Query(
        "SELECT option_item_id, IFNULL(sync_status, '') FROM option_items WHERE option_group_id = :g AND "
        "item_code = :v ORDER BY is_deleted, option_item_id LIMIT 1");
    BindText(q, "g", currentGroupId_);
    BindText(q, "v", code);
    q.Open();
    if (!q.Eof()) {
      local.Found = true;
      local.LocalId = q.Field(0).AsString();
      local.Dirty = IsDirtyStatus(q.Field(1).AsString());
    }
    q.Close();
  }
  // There is no map to fill here: nothing later in the merge refers to an item.
  if (local.Found && local.Dirty) return 1;
  const std::string id = local.Found ? local.LocalId : (TrimText(posUid).empty() ? TAppId::NewId() : posUid);
  TSqlQuery& q = Query(
      local.Found
          ? std::string("UPDATE option_items SET item_code = :code, name = :name, price_delta = :price, "
                        "is_default = :is_default, is_hidden = :is_hidden, sort_order = :sort_order, "
                        "is_deleted = :is_deleted, last_synced_at = :last_synced_at, ") +
                kSyncedSet + " WHERE option_item_id = :id"
          : "INSERT INTO option_items (option_item_id, option_group_id, item_code, name, price_delta, is_default, "
            "is_hidden, sort_order, is_deleted, last_synced_at, sync_status, server_id, created_at, updated_at) "
            "VALUES (:id, :group_id, :code, :name, :price, :is_default, :is_hidden, :sort_order, :is_deleted, "
            ":last_synced_at, 'synced', :server_id, :now, :now)");
  BindText(q, "id", id);
  if (!local.Found) BindText(q, "group_id", currentGroupId_);
  BindTextOrNull(q, "code", Str(row, "itemCode"));
  BindText(q, "name", Str(row, "name"));
  BindInt(q, "price", Int(row, "priceDelta", 0));
  BindFlag(q, "is_default", Bool(row, "isDefault", false));
  BindFlag(q, "is_hidden", Bool(row, "isHidden", false));
  BindInt(q, "sort_order", Int(row, "sortOrder", 0));
  BindFlag(q, "is_deleted", deleted);
  BindText(q, "last_synced_at", Str(row, "updated_at"));
  BindServerId(q, row);
  BindText(q, "now", now_);
  q.ExecSQL();
  ++applied_;
  return 1;
}

// Merges one menu. The categories have to be in their maps by now, and the menu's own id is noted
// for the link phase and for HideNextUnlistedMenu.
int TCatalogPullMerger::MergeNextMenu() {
  ArrayOf(root_, "menus");  // raises for a value that is no list
  // The non-const operator[] adds a null member when "menus" is absent, which the is_array test
  // below catches. The list is taken as mutable because the quantity members are erased from the
  // row.
  json& rows = root_["menus"];
  if (!rows.is_array() || index_ >= rows.size()) {
    // Without links (absent or null) no link is merged nor pruned; staged menus are still shown.
    phase_ = Present(root_, "menuOptionGroups") ? kLinks : AfterLinks();
    index_ = 0;
    return 0;
  }
  json& row = rows[index_++];
  if (!row.is_object()) return 1;
  // Quantities have a sync of their own.
  for (const char* key : {"remainingQty", "remaining_qty", "trackRemainingQty", "track_remaining_qty",
                          "remainingQtyRevision", "remaining_qty_revision"})
    row.erase(key);
  const int64_t serverId = Int(row, "id", 0);
  const std::string posUid = Str(row, "posUid");
  const std::string code = Str(row, "menuCode");
  const bool deleted = Bool(row, "isDeleted", false);
  const TLocalRowState local = FindLocalRow("menus", "menu_id", deleted, true, code, "menu_code", serverId, posUid);
  if (local.Found && local.Dirty) {
    menus_[serverId] = local.LocalId;
    if (!TrimText(posUid).empty()) menusByUid_[posUid] = local.LocalId;
    // MergeNextLink and CollectStaleLinks look in this set and leave the links of such a menu
    // alone, so its unsent edit stays whole.
    dirtyMenus_.insert(local.LocalId);
    return 1;
  }
  const std::string id = local.Found ? local.LocalId : (TrimText(posUid).empty() ? TAppId::NewId() : posUid);
  // IFNULL around :open_price keeps the stored flag when the snapshot says nothing of it; the
  // insert below has no stored flag and falls back to 0.
  static const std::string kColumns =
      "category_id = :category_id, menu_code = :code, name = :name, description = :description, base_price = "
      ":base_price, tax_treatment = :tax, auto_discount_kind = :dkind, auto_discount_value = :dvalue, "
      "auto_discount_min_quantity = :dmin, auto_discount_reason = :dreason, is_recommended = :is_recommended, "
      "is_sold_out = :is_sold_out, is_deleted = :is_deleted, sort_order = :sort_order, kitchen_printer_profile_code "
      "= :kitchen, image_preset_key = :preset, button_color = :button_color, font_color = :font_color, is_hidden = "
      ":is_hidden, is_open_price = IFNULL(:open_price, is_open_price), last_synced_at = :last_synced_at, ";
  TSqlQuery& q = Query(
      local.Found ? "UPDATE menus SET " + kColumns + kSyncedSet + " WHERE menu_id = :id"
                  : "INSERT INTO menus (menu_id, store_profile_id, category_id, menu_code, name, description, "
                    "base_price, tax_treatment, auto_discount_kind, auto_discount_value, auto_discount_min_quantity, "
                    "auto_discount_reason, is_recommended, is_sold_out, is_deleted, sort_order, "
                    "kitchen_printer_profile_code, image_preset_key, button_color, font_color, is_hidden, "
                    "is_open_price, last_synced_at, sync_status, server_id, created_at, updated_at) VALUES (:id, "
                    ":store_profile_id, :category_id, :code, :name, :description, :base_price, :tax, :dkind, :dvalue, "
                    ":dmin, :dreason, :is_recommended, :is_sold_out, :is_deleted, :sort_order, :kitchen, :preset, "
                    ":button_color, :font_color, :is_hidden, IFNULL(:open_price, 0), :last_synced_at, 'synced', "
                    ":server_id, :now, :now)");
  BindText(q, "id", id);
  if (!local.Found) BindText(q, "store_profile_id", storeProfileId_);
  // A main terminal's menu names its category by the category's posUid (and
  // only so: a server id, where there is one, maps as it always has).
  const std::string* categoryId = nullptr;
  // The posUid is used when categoryId is absent or null. The fallback of -1 matters for a menu
  // that names no category at all: 0 is the key under which categories without a server id are
  // noted in categories_, and it would find one of them.
  if (!Present(row, "categoryId") && Present(row, "categoryPosUid")) {
    auto byUid = categoriesByUid_.find(Str(row, "categoryPosUid"));
    if (byUid != categoriesByUid_.end()) categoryId = &byUid->second;
  } else if (auto category = categories_.find(Int(row, "categoryId", -1)); category != categories_.end()) {
    categoryId = &category->second;
  }
  if (!categoryId)
    q.ParamByName("category_id").Clear();
  else
    BindText(q, "category_id", *categoryId);
  BindTextOrNull(q, "code", code);
  BindText(q, "name", Str(row, "name"));
  BindTextOrNull(q, "description", Str(row, "description"));
  BindInt(q, "base_price", Int(row, "basePrice", 0));
  // A taxTreatment sent without the explicit flag is not stored; the column is cleared instead.
  if (Bool(row, "hasExplicitTaxTreatment", false))
    BindTextOrNull(q, "tax", Str(row, "taxTreatment"));
  else
    q.ParamByName("tax").Clear();
  const std::string kind = Str(row, "autoDiscountKind");
  BindText(q, "dkind", TrimText(kind).empty() ? std::string("none") : kind);
  BindInt(q, "dvalue", Int(row, "autoDiscountValue", 0));
  BindInt(q, "dmin", Int(row, "autoDiscountMinQuantity", 0));
  BindTextOrNull(q, "dreason", Str(row, "autoDiscountReason"));
  BindFlag(q, "is_recommended", Bool(row, "isRecommended", false));
  BindFlag(q, "is_sold_out", Bool(row, "isSoldOut", false));
  BindFlag(q, "is_deleted", deleted);
  BindInt(q, "sort_order", Int(row, "sortOrder", 0));
  BindTextOrNull(q, "kitchen", Str(row, "kitchenPrinterProfileCode"));
  BindTextOrNull(q, "preset", Str(row, "imagePresetKey"));
  BindTextOrNull(q, "button_color", NormalizeHexColor(Str(row, "buttonColor")));
  BindTextOrNull(q, "font_color", NormalizeHexColor(Str(row, "fontColor")));
  const bool hidden = Bool(row, "isHidden", false);
  // A new menu stays hidden until its links are in.
  BindFlag(q, "is_hidden", local.Found ? hidden : true);
  BindFlagOrNull(q, "open_price", row, "isOpenPrice");
  BindText(q, "last_synced_at", Str(row, "updated_at"));
  BindServerId(q, row);
  BindText(q, "now", now_);
  q.ExecSQL();
  ++applied_;
  // Remembers the flag the snapshot wants: a visible new menu is stored with is_hidden 1 and
  // staged with 0, which UnhideNextStagedMenu writes near the end. If the merge breaks off before
  // that, the menu stays hidden, and a later pull that finds the row writes the flag directly.
  if (!local.Found) staged_.emplace_back(id, hidden ? 1 : 0);
  menus_[serverId] = id;
  if (!TrimText(posUid).empty()) menusByUid_[posUid] = id;
  return 1;
}

// Merges one link between a menu and an option group, and notes in keptLinks_ the links it wrote
// or left for their unsent changes. At the end of the list it gathers the menus whose other links
// are to be looked at.
int TCatalogPullMerger::MergeNextLink() {
  const json& rows = Array("menuOptionGroups");
  if (index_ >= rows.size()) {
    // A menu with both an id and a posUid is in both maps; the set lets it through once.
    std::set<std::string> merged;
    for (const auto& [serverId, localId] : menus_) merged.insert(localId);
    for (const auto& [posUid, localId] : menusByUid_) merged.insert(localId);
    menusToCheck_.assign(merged.begin(), merged.end());
    phase_ = kCollectStale;
    index_ = 0;
    return 0;
  }
  const json& row = rows[index_++];
  if (!row.is_object()) return 1;
  // By the server ids, or (without one) by the posUids of a main terminal's catalog.
  auto localOf = [&](const std::map<int64_t, std::string>& byId, const std::map<std::string, std::string>& byUid,
                     const char* idKey, const char* uidKey) -> const std::string* {
    if (!Present(row, idKey) && Present(row, uidKey)) {
      auto it = byUid.find(Str(row, uidKey));
      return it == byUid.end() ? nullptr : &it->second;
    }
    auto it = byId.find(Int(row, idKey, 0));
    return it == byId.end() ? nullptr : &it->second;
  };
  const std::string* menu = localOf(menus_, menusByUid_, "menuId", "menuPosUid");
  // A link is passed over when its menu was not merged or has unsent changes; an unknown group
  // below ends it the same way.
  if (!menu || dirtyMenus_.count(*menu)) return 1;
  const std::string* group = localOf(optionGroups_, optionGroupsByUid_, "optionGroupId", "optionGroupPosUid");
  if (!group) return 1;
  const std::string posUid = Str(row, "posUid");
  TLocalRowState local;
  if (!TrimText(posUid).empty())
    local = ReadRow("SELECT menu_option_group_id, IFNULL(sync_status, '') FROM menu_option_groups WHERE "
                    "menu_option_group_id = :v",
                    posUid, false);
  // Without a row of that id the pair decides: a menu and a group already linked under another id
  // are updated, where an insert would link them twice.
  if (!local.Found) {
    TSqlQuery& q = Query(
        "SELECT menu_option_group_id, IFNULL(sync_status, '') FROM menu_option_groups WHERE menu_id = :m AND "
        "option_group_id = :g");
    BindText(q, "m", *menu);
    BindText(q, "g", *group);
    q.Open();
    if (!q.Eof()) {
      local.Found = true;
      local.LocalId = q.Field(0).AsString();
      local.Dirty = IsDirtyStatus(q.Field(1).AsString());
    }
    q.Close();
  }
  if (local.Found && local.Dirty) {
    // Noted although nothing is written: if the link is pushed between two chunks and becomes
    // synced, CollectStaleLinks would otherwise take it for a stale one.
    keptLinks_.insert(local.LocalId);
    return 1;
  }
  const std::string id = local.Found ? local.LocalId : (TrimText(posUid).empty() ? TAppId::NewId() : posUid);
  TSqlQuery& q = Query(
      local.Found
          ? std::string("UPDATE menu_option_groups SET sort_order = :sort_order, is_required_override = :req, "
                        "min_select_override = :min, max_select_override = :max, last_synced_at = :last_synced_at, ") +
                kSyncedSet + " WHERE menu_option_group_id = :id"
          : "INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, "
            "is_required_override, min_select_override, max_select_override, last_synced_at, sync_status, "
            "server_id, created_at, updated_at) VALUES (:id, :menu_id, :group_id, :sort_order, :req, :min, :max, "
            ":last_synced_at, 'synced', :server_id, :now, :now)");
  BindText(q, "id", id);
  if (!local.Found) {
    BindText(q, "menu_id", *menu);
    BindText(q, "group_id", *group);
  }
  BindInt(q, "sort_order", Int(row, "sortOrder", 0));
  // An absent override is not stored as 0, which for a maximum would be a value of its own.
  BindFlagOrNull(q, "req", row, "isRequiredOverride");
  BindIntOrNull(q, "min", row, "minSelectOverride");
  BindIntOrNull(q, "max", row, "maxSelectOverride");
  BindText(q, "last_synced_at", Str(root_, "serverTime"));
  BindServerId(q, row);
  BindText(q, "now", now_);
  q.ExecSQL();
  ++applied_;
  keptLinks_.insert(id);
  return 1;
}

// Looks at one menu and lists its synced links that MergeNextLink did not note. With links L1 and
// L2 stored and L1 alone in the snapshot, L2 goes on the list. Deleting waits for the next phase,
// so the rows are not removed while the cursor reads them.
int TCatalogPullMerger::CollectStaleLinks() {
  if (index_ >= menusToCheck_.size()) {
    phase_ = kDeleteStale;
    index_ = 0;
    return 0;
  }
  const std::string& menuId = menusToCheck_[index_++];
  if (dirtyMenus_.count(menuId)) return 1;
  TSqlQuery& q = Query(
      "SELECT menu_option_group_id FROM menu_option_groups WHERE menu_id = :m AND sync_status = 'synced' "
      "ORDER BY menu_option_group_id");
  BindText(q, "m", menuId);
  q.Open();
  while (!q.Eof()) {
    std::string id = q.Field(0).AsString();
    if (!keptLinks_.count(id)) staleLinks_.push_back(std::move(id));
    q.Next();
  }
  q.Close();
  return 1;
}

int TCatalogPullMerger::DeleteNextStaleLink() {
  if (index_ >= staleLinks_.size()) {
    phase_ = AfterLinks();
    index_ = 0;
    return 0;
  }
  // Still as collected: a link edited since, between chunks, is kept.
  TSqlQuery& q = Query("DELETE FROM menu_option_groups WHERE menu_option_group_id = :id AND sync_status = 'synced'");
  BindText(q, "id", staleLinks_[index_++]);
  q.ExecSQL();
  // No row is affected when the link was edited or removed meanwhile, so applied_ counts real
  // deletions.
  if (q.RowsAffected() > 0) ++applied_;
  return 1;
}

// Gives each menu inserted by this merge the flag the snapshot asked for, now that the link phases
// are over. A merge that breaks off earlier therefore shows no new menu without its option groups.
int TCatalogPullMerger::UnhideNextStagedMenu() {
  if (index_ >= staged_.size()) {
    if (!staged_.empty()) LogLine("MenuCatalogSyncService: unhide staged menus=" + std::to_string(staged_.size()));
    phase_ = kStoreEtag;
    index_ = 0;
    return 0;
  }
  const auto& [menuId, hidden] = staged_[index_++];
  // A menu edited since it was inserted keeps the cashier's choice.
  TSqlQuery& q = Query("UPDATE menus SET is_hidden = :h WHERE menu_id = :id AND sync_status = 'synced'");
  BindInt(q, "h", hidden);
  BindText(q, "id", menuId);
  q.ExecSQL();
  return 1;
}

// The first call gathers the visible menus of this store that the snapshot did not list and
// returns 0; later calls hide one each. Hidden and deleted menus are not gathered. The menus are
// hidden, not deleted, so a later snapshot that lists one can find the row and show it again.
int TCatalogPullMerger::HideNextUnlistedMenu() {
  if (!unlistedCollected_) {
    unlistedCollected_ = true;
    std::set<std::string> listed;
    for (const auto& [serverId, localId] : menus_) listed.insert(localId);
    for (const auto& [posUid, localId] : menusByUid_) listed.insert(localId);
    TSqlQuery& q = Query(
        "SELECT menu_id FROM menus WHERE store_profile_id = :s AND is_hidden = 0 AND IFNULL(is_deleted, 0) = 0 "
        "ORDER BY menu_id");
    BindText(q, "s", storeProfileId_);
    // Read to the end before the first update, so the updates do not change the table under the
    // open cursor.
    for (q.Open(); !q.Eof(); q.Next())
      if (std::string id = q.Field(0).AsString(); !listed.count(id)) unlistedMenus_.push_back(std::move(id));
    q.Close();
    index_ = 0;
    return 0;
  }
  if (index_ >= unlistedMenus_.size()) {
    if (!unlistedMenus_.empty())
      LogLine("MenuCatalogSyncService: hid menus not in the snapshot=" + std::to_string(unlistedMenus_.size()));
    phase_ = kUnhideStaged;
    index_ = 0;
    return 0;
  }
  // A menu changed here and not yet pushed keeps what it is.
  TSqlQuery& q = Query(
      "UPDATE menus SET is_hidden = 1, updated_at = :now WHERE menu_id = :id AND IFNULL(sync_status, '') NOT IN "
      "('pending_sync', 'sync_error', 'sync_hold')");
  // The statement leaves sync_status alone, so hiding a menu does not turn it into a local change
  // to be pushed.
  BindText(q, "id", unlistedMenus_[index_++]);
  BindText(q, "now", now_);
  q.ExecSQL();
  if (q.RowsAffected() > 0) ++applied_;
  return 1;
}

// Stores the mark of this snapshot as the last act of the merge. One that breaks off before this
// keeps the old etag, so the next pull does not claim to have this catalog.
int TCatalogPullMerger::StoreEtag() {
  // The etag goes back as a request header: one with a control character
  // could never be sent, and every later pull would fail.
  auto sendable = [](const std::string& v) {
    for (unsigned char c : v)
      if (c < 0x20 || c == 0x7F) return false;
    return !TrimText(v).empty();
  };
  std::string etag = Str(root_, "etag");
  if (!sendable(etag)) {
    const std::string version = Str(root_, "catalogVersion");
    // A catalogVersion of 12 gives "v12" with the quotes, the form HTTP has for an entity tag. The
    // word legacy is stored when the version cannot be sent either.
    etag = sendable(version) ? "\"v" + version + "\"" : std::string("legacy");
  }
  TSqlQuery& q = Query(
      "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
      "VALUES (:k, :v, 'string', :now)");
  BindText(q, "k", etagKey_);
  BindText(q, "v", etag);
  BindText(q, "now", now_);
  q.ExecSQL();
  phase_ = kDone;
  LogLine("MenuCatalogSyncService: pull merge applied " + std::to_string(applied_) + " row(s), etag=" + etag);
  return 1;
}

}  // namespace varnel
