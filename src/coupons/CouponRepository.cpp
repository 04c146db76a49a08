/*
 * Stores coupon types and issued coupons in the local database and tracks which rows still have to
 * reach the server. Local changes set the row to pending_sync, the pending lists hand such rows
 * out oldest change first, and the Mark...Synced and Mark...SyncError methods record the outcome.
 * Rows become records through two shared readers, and writes go through DbWrite. Types are paged
 * with a cursor that walks the active ones and then the inactive ones. Redemption and restore are
 * conditional updates on the stored status, so they need no earlier read.
 */
#include "coupons/CouponRepository.h"

#include "core/AppDbUtils.h"
#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Used as a guard: an id of blanks counts as missing. The value bound afterwards is still the
// untrimmed one, except for codes, which are normalised.
bool TrimEmpty(const std::string& s) { return TrimText(s).empty(); }

// Columns older databases or other queries may lack are looked up by name.
TDiscountKind KindOf(const TSqlQuery& q) {
  // The same CouponDiscountKind mapping is applied on saving, so a record read here and written
  // back keeps its kind.
  return CouponDiscountKind(TextToDiscountKind(TrimText(FieldText(q, "discount_kind"))));
}

std::string SyncStatusOf(const TSqlQuery& q) {
  std::string s = FieldText(q, "sync_status");
  // The default goes into the returned record only; the stored column is not changed.
  return s.empty() ? "local_only" : s;
}

// The fallbacks matter for rows without a value: 30 valid days and active, while the other numbers
// fall back to 0.
TCouponDefinition ReadDefinition(const TSqlQuery& q) {
  TCouponDefinition d;
  d.definition_id = FieldText(q, "definition_id");
  d.store_profile_id = FieldText(q, "store_profile_id");
  d.name = FieldText(q, "name");
  d.discount_kind = KindOf(q);
  d.discount_amount_minor = FieldInt(q, "discount_amount_minor", 0);
  d.discount_percent = static_cast<int32_t>(FieldInt(q, "discount_percent", 0));
  d.max_discount_amount_minor = FieldInt(q, "max_discount_amount_minor", 0);
  d.min_order_amount_minor = FieldInt(q, "min_order_amount_minor", 0);
  d.valid_days = static_cast<int32_t>(FieldInt(q, "valid_days", 30));
  d.currency_code = FieldText(q, "currency_code");
  d.currency_minor_unit = static_cast<int32_t>(FieldInt(q, "currency_minor_unit", 0));
  d.is_active = FieldInt(q, "is_active", 1) != 0;
  d.server_id = FieldText(q, "server_id");
  d.sync_status = SyncStatusOf(q);
  d.last_synced_at = FieldText(q, "last_synced_at");
  d.created_at = FieldText(q, "created_at");
  d.updated_at = FieldText(q, "updated_at");
  return d;
}

TIssuedCoupon ReadIssued(const TSqlQuery& q) {
  TIssuedCoupon c;
  c.coupon_id = FieldText(q, "coupon_id");
  c.definition_id = FieldText(q, "definition_id");
  c.store_profile_id = FieldText(q, "store_profile_id");
  c.source_order_id = FieldText(q, "source_order_id");
  c.issued_by = FieldText(q, "issued_by");
  c.coupon_code = FieldText(q, "coupon_code");
  c.qr_payload = FieldText(q, "qr_payload");
  c.discount_kind = KindOf(q);
  c.discount_amount_minor = FieldInt(q, "discount_amount_minor", 0);
  c.discount_percent = static_cast<int32_t>(FieldInt(q, "discount_percent", 0));
  c.max_discount_amount_minor = FieldInt(q, "max_discount_amount_minor", 0);
  c.min_order_amount_minor = FieldInt(q, "min_order_amount_minor", 0);
  c.currency_code = FieldText(q, "currency_code");
  c.currency_minor_unit = static_cast<int32_t>(FieldInt(q, "currency_minor_unit", 0));
  c.issued_at = FieldText(q, "issued_at");
  c.expires_at = FieldText(q, "expires_at");
  c.status = TextToCouponStatus(FieldText(q, "status"));
  c.redeemed_order_id = FieldText(q, "redeemed_order_id");
  c.redeemed_at = FieldText(q, "redeemed_at");
  c.voided_at = FieldText(q, "voided_at");
  c.void_reason = FieldText(q, "void_reason");
  c.server_id = FieldText(q, "server_id");
  c.sync_status = SyncStatusOf(q);
  c.last_synced_at = FieldText(q, "last_synced_at");
  c.pending_restore_order_id = FieldText(q, "pending_restore_order_id");
  c.created_at = FieldText(q, "created_at");
  c.updated_at = FieldText(q, "updated_at");
  // The join in ListIssued supplies this alias; the other queries for issued coupons select from
  // the one table and do not name it.
  c.definition_name = FieldText(q, "definition_name");
  return c;
}

// The three Bind helpers fix a parameter's type before its value: text here, 64 bits for amounts
// in minor units, 32 bits for percents, days, flags and limits.
void BindText(TSqlQuery& q, const char* name, const std::string& value) {
  TSqlParam& p = q.ParamByName(name);
  SetParamDataType(p, TFieldType::ftString);
  p.SetAsString(value);
}

void BindLarge(TSqlQuery& q, const char* name, int64_t value) {
  TSqlParam& p = q.ParamByName(name);
  SetParamDataType(p, TFieldType::ftLargeint);
  p.SetAsLargeInt(value);
}

void BindInt(TSqlQuery& q, const char* name, int32_t value) {
  TSqlParam& p = q.ParamByName(name);
  SetParamDataType(p, TFieldType::ftInteger);
  p.SetAsInteger(value);
}

// Appends to out without clearing it, so callers empty the list first. Parameters must be bound
// before the call, because the query is opened here.
template <typename T, typename Reader>
void ReadAll(TSqlQuery& q, std::vector<T>& out, Reader read) {
  q.Open();
  for (; !q.Eof(); q.Next()) out.push_back(read(q));
  q.Close();
}

// Keeps one sync batch bounded: 0 or a negative limit gives 50, 120 stays 120, and 500 is cut to
// 200.
int32_t PendingLimit(int32_t limit) {
  if (limit < 1) return 50;
  return limit > 200 ? 200 : limit;
}

// Uses the same parameter names as the INSERT below, so WriteDefinition can bind both with one
// list. A new column has to be added to both texts, to that list and to ReadDefinition.
const char* const kUpdateDefinitionSql =
    "UPDATE coupon_definitions SET   store_profile_id = :store_profile_id, name = :name,   "
    "discount_kind = :discount_kind,   discount_amount_minor = :discount_amount_minor,   "
    "discount_percent = :discount_percent,   max_discount_amount_minor = :max_discount_amount_minor,   "
    "min_order_amount_minor = :min_order_amount_minor,   valid_days = :valid_days, currency_code = :currency_code,   "
    "currency_minor_unit = :currency_minor_unit, is_active = :is_active,   server_id = :server_id, "
    "sync_status = :sync_status,   last_synced_at = :last_synced_at, updated_at = :updated_at "
    "WHERE definition_id = :definition_id";

const char* const kInsertDefinitionSql =
    "INSERT INTO coupon_definitions (  definition_id, store_profile_id, name, discount_kind, discount_amount_minor,   "
    "discount_percent, max_discount_amount_minor,   min_order_amount_minor, valid_days, currency_code, "
    "currency_minor_unit,   is_active, server_id, sync_status, last_synced_at, created_at, updated_at) VALUES (  "
    ":definition_id, :store_profile_id, :name, :discount_kind, :discount_amount_minor,   :discount_percent, "
    ":max_discount_amount_minor,   :min_order_amount_minor, :valid_days, :currency_code, :currency_minor_unit,   "
    ":is_active, :server_id, :sync_status, :last_synced_at, :created_at, :updated_at)";

bool DefinitionExists(const std::string& definitionId) {
  auto q = dmDatabase->NewQuery("SELECT 1 FROM coupon_definitions WHERE definition_id = :definition_id LIMIT 1");
  BindText(*q, "definition_id", definitionId);
  q->Open();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

// The UPDATE or INSERT shared by local saves and pulled types; created_at is
// bound only for a new row, so an update keeps the stored one.
void WriteDefinition(const TCouponDefinition& d) {
  // The check and the write are separate statements, and the choice of SQL depends on the check.
  // Both callers run this inside DbWrite, which keeps the two in one write block.
  const bool exists = DefinitionExists(d.definition_id);
  auto q = dmDatabase->NewQuery(exists ? kUpdateDefinitionSql : kInsertDefinitionSql);
  BindText(*q, "definition_id", d.definition_id);
  BindText(*q, "store_profile_id", d.store_profile_id);
  BindText(*q, "name", d.name);
  BindText(*q, "discount_kind", DiscountKindToText(CouponDiscountKind(d.discount_kind)));
  BindLarge(*q, "discount_amount_minor", d.discount_amount_minor);
  BindInt(*q, "discount_percent", d.discount_percent);
  BindLarge(*q, "max_discount_amount_minor", d.max_discount_amount_minor);
  BindLarge(*q, "min_order_amount_minor", d.min_order_amount_minor);
  BindInt(*q, "valid_days", d.valid_days);
  BindText(*q, "currency_code", d.currency_code);
  BindInt(*q, "currency_minor_unit", d.currency_minor_unit);
  BindInt(*q, "is_active", d.is_active ? 1 : 0);
  BindText(*q, "server_id", d.server_id);
  BindText(*q, "sync_status", d.sync_status);
  BindText(*q, "last_synced_at", d.last_synced_at);
  BindText(*q, "updated_at", d.updated_at);
  // The UPDATE text has no such parameter, so it must not be bound there.
  if (!exists) BindText(*q, "created_at", d.created_at);
  q->ExecSQL();
}

}  // namespace

bool TCouponRepository::GetDefinition(const std::string& definitionId, TCouponDefinition& definition) {
  // The output is reset first, so a blank or unknown id leaves a default record and not the
  // caller's old one.
  definition = TCouponDefinition();
  if (TrimEmpty(definitionId)) return false;
  auto q = dmDatabase->NewQuery("SELECT * FROM coupon_definitions WHERE definition_id = :definition_id LIMIT 1");
  BindText(*q, "definition_id", definitionId);
  q->Open();
  const bool found = !q->Eof();
  if (found) definition = ReadDefinition(*q);
  q->Close();
  return found;
}

namespace {

// The types of one activity after the cursor, newest change first, through
// the store's list index. The bound on updated_at lets the index start at
// the cursor, so a page far down costs what the first does.
std::string DefinitionPageSql(bool afterCursor, bool limited) {
  std::string sql =
      "SELECT * FROM coupon_definitions WHERE store_profile_id = :store_profile_id AND is_active = :is_active ";
  // Continues behind the last row in the sort order. After a row (10:00, Cafe, 7), the row (10:00,
  // Cafe, 8) follows and so does (09:59, Apple, 1), while (10:00, Bread, 9) was already delivered.
  // The name is compared with NOCASE as in ORDER BY; if the two differed, rows could be skipped or
  // repeated at a page border.
  if (afterCursor)
    sql += "AND updated_at <= :after_updated AND (updated_at < :after_updated OR (name COLLATE NOCASE, "
           "definition_id) > (:after_name, :after_id)) ";
  // definition_id comes last to separate types with the same time and name; without it their
  // order, and so the cursor's position, would be ambiguous.
  sql += "ORDER BY updated_at DESC, name COLLATE NOCASE, definition_id";
  if (limited) sql += " LIMIT :lim";
  return sql;
}

// The conditions here mirror those of DefinitionPageSql: the three cursor values are bound only
// for a started cursor and the limit only when positive. Changing one function means changing the
// other, or names and parameters no longer match.
void BindDefinitionPage(TSqlQuery& q, const std::string& storeProfileId, const TCouponDefinitionCursor& cursor,
                        int32_t limit) {
  BindText(q, "store_profile_id", storeProfileId);
  BindInt(q, "is_active", cursor.IsActive ? 1 : 0);
  if (cursor.Started) {
    BindText(q, "after_updated", cursor.UpdatedAt);
    BindText(q, "after_name", cursor.Name);
    BindText(q, "after_id", cursor.DefinitionId);
  }
  if (limit > 0) BindInt(q, "lim", limit);
}

// Up to limit types (0: all) of the cursor's activity; returns how many.
int32_t ReadDefinitionPhase(const std::string& storeProfileId, TCouponDefinitionCursor& cursor, int32_t limit,
                            std::vector<TCouponDefinition>& definitions) {
  // The SQL is chosen from the cursor as it stands on entry; the loop below then moves the cursor
  // on for the next call.
  auto q = dmDatabase->NewQuery(DefinitionPageSql(cursor.Started, limit > 0));
  BindDefinitionPage(*q, storeProfileId, cursor, limit);
  int32_t read = 0;
  for (q->Open(); !q->Eof(); q->Next()) {
    definitions.push_back(ReadDefinition(*q));
    // The reference is valid only until the next push_back, which may move the vector's elements,
    // so its values are copied into the cursor at once.
    const TCouponDefinition& d = definitions.back();
    // The cursor follows the last row delivered. When no row comes back it stays where it was, so
    // the same position can be asked for again.
    cursor.Started = true;
    cursor.UpdatedAt = d.updated_at;
    cursor.Name = d.name;
    cursor.DefinitionId = d.definition_id;
    ++read;
  }
  q->Close();
  return read;
}

}  // namespace

void TCouponRepository::ListDefinitions(const std::string& storeProfileId, bool activeOnly,
                                        std::vector<TCouponDefinition>& definitions) {
  definitions.clear();
  if (TrimEmpty(storeProfileId)) return;
  TCouponDefinitionCursor cursor;
  // One unlimited phase on a new cursor covers the active types. The other branch lets the page
  // method run through both activities, also without a limit.
  if (activeOnly)
    ReadDefinitionPhase(storeProfileId, cursor, 0, definitions);
  else
    ListDefinitionPage(storeProfileId, cursor, 0, definitions);
}

// Appends up to limit types, and one page may span both activities. With limit 100, 30 active and
// 200 inactive types, the first call reads 30, has 70 left, switches over and reads 70 inactive
// ones; the next call goes on from there. Callers keep the cursor between calls and stop once
// AtEnd is set. A limit of 0 or less reads everything that remains.
void TCouponRepository::ListDefinitionPage(const std::string& storeProfileId, TCouponDefinitionCursor& cursor,
                                           int32_t limit, std::vector<TCouponDefinition>& definitions) {
  // Marks the end instead of just returning, so a caller looping until AtEnd also stops for a
  // blank store id.
  if (TrimEmpty(storeProfileId)) cursor.AtEnd = true;
  int32_t left = limit;
  while (!cursor.AtEnd) {
    const int32_t read = ReadDefinitionPhase(storeProfileId, cursor, limit > 0 ? left : 0, definitions);
    // A full page returns without setting AtEnd, even if it ended on the very last row; the next
    // call then adds nothing and sets it. Without a limit the subtraction is not evaluated.
    if (limit > 0 && (left -= read) == 0) return;
    // This activity is done: the inactive types follow the active ones.
    if (!cursor.IsActive) {
      cursor.AtEnd = true;
      return;
    }
    // The position belongs to the active list and must be dropped. If it were kept, inactive types
    // changed more recently than the last active one would be skipped.
    cursor = TCouponDefinitionCursor();
    cursor.IsActive = false;
  }
}

// Counts active and inactive types together, which matches a ListDefinitions call with activeOnly
// false.
int32_t TCouponRepository::CountDefinitions(const std::string& storeProfileId) {
  if (TrimEmpty(storeProfileId)) return 0;
  auto q = dmDatabase->NewQuery("SELECT COUNT(*) AS n FROM coupon_definitions WHERE store_profile_id = :store_profile_id");
  BindText(*q, "store_profile_id", storeProfileId);
  q->Open();
  const int32_t n = q->Eof() ? 0 : static_cast<int32_t>(FieldInt(*q, "n", 0));
  q->Close();
  return n;
}

// Returns SQLite's plan for the page query, one step per line, without reading the page itself. It
// shares SQL and binding with the real paging, so it shows which index a later page would use.
std::string TCouponRepository::ExplainDefinitionPage(const std::string& storeProfileId) {
  TCouponDefinitionCursor cursor;
  // The SQL below is built with the cursor condition, so the cursor must count as started or its
  // parameters would stay unbound. The text "9999" sorts after ordinary ISO times, which makes it
  // a position before the newest row.
  cursor.Started = true;
  cursor.UpdatedAt = "9999";
  auto q = dmDatabase->NewQuery("EXPLAIN QUERY PLAN " + DefinitionPageSql(true, true));
  BindDefinitionPage(*q, storeProfileId, cursor, 100);
  std::string plan;
  for (q->Open(); !q->Eof(); q->Next()) plan += FieldText(*q, "detail") + "\n";
  q->Close();
  return plan;
}

void TCouponRepository::ListPendingDefinitions(const std::string& storeProfileId, int32_t limit,
                                               std::vector<TCouponDefinition>& definitions) {
  definitions.clear();
  if (TrimEmpty(storeProfileId)) return;
  // Rows in sync_error are included, so a failed push is offered again. When more rows wait than
  // the limit allows, those changed longest ago go first.
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM coupon_definitions WHERE store_profile_id = :store_profile_id   AND sync_status IN "
      "('local_only', 'pending_sync', 'sync_error') ORDER BY updated_at ASC LIMIT :lim");
  BindText(*q, "store_profile_id", storeProfileId);
  BindInt(*q, "lim", PendingLimit(limit));
  ReadAll(*q, definitions, ReadDefinition);
}

// Fills in the caller's record as well: a blank id gets a new one, a missing creation time becomes
// now, and the change time is renewed on each save. An id that is already stored leads to an
// update, any other to an insert.
void TCouponRepository::SaveDefinition(TCouponDefinition& definition) {
  const std::string now = TAppClock::NowIso();
  if (TrimEmpty(definition.definition_id)) definition.definition_id = TAppId::NewId();
  if (definition.created_at.empty()) definition.created_at = now;
  definition.updated_at = now;
  definition.sync_status = "pending_sync";  // every local save is pushed again
  definition.discount_kind = CouponDiscountKind(definition.discount_kind);
  DbWrite([&] { WriteDefinition(definition); });
}

// updated_at is left alone, because a successful push is not a change to the type and should not
// move it to the top of the list. An unknown id changes nothing.
void TCouponRepository::MarkDefinitionSynced(const std::string& definitionId, const std::string& serverId,
                                             const std::string& syncedAt) {
  if (TrimEmpty(definitionId)) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "UPDATE coupon_definitions SET   server_id = :server_id, sync_status = :sync_status,   "
        "last_synced_at = :last_synced_at WHERE definition_id = :definition_id");
    BindText(*q, "server_id", serverId);
    BindText(*q, "sync_status", "synced");
    BindText(*q, "last_synced_at", syncedAt);
    BindText(*q, "definition_id", definitionId);
    q->ExecSQL();
  });
}

// Only the status changes, so the server id and last sync time from an earlier success survive and
// the row stays in the pending list.
void TCouponRepository::MarkDefinitionSyncError(const std::string& definitionId) {
  if (TrimEmpty(definitionId)) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "UPDATE coupon_definitions SET sync_status = :sync_status WHERE definition_id = :definition_id");
    BindText(*q, "sync_status", "sync_error");
    BindText(*q, "definition_id", definitionId);
    q->ExecSQL();
  });
}

// Takes over a type received from the server unless the local row has changes waiting. Missing
// times are filled in on the caller's record before that check, so the record can be altered
// although no row is written. A blank id is ignored, since there would be nothing to match.
void TCouponRepository::UpsertDefinitionFromServer(TCouponDefinition& definition) {
  if (TrimEmpty(definition.definition_id)) return;
  const std::string now = TAppClock::NowIso();
  if (definition.sync_status.empty()) definition.sync_status = "synced";
  if (definition.updated_at.empty()) definition.updated_at = now;
  if (definition.created_at.empty()) definition.created_at = now;
  if (definition.last_synced_at.empty()) definition.last_synced_at = now;
  definition.discount_kind = CouponDiscountKind(definition.discount_kind);
  DbWrite([&] {
    // Read inside the write block, next to the write that depends on it, so the status tested is
    // the one about to be replaced.
    auto q =
        dmDatabase->NewQuery("SELECT sync_status FROM coupon_definitions WHERE definition_id = :definition_id LIMIT 1");
    BindText(*q, "definition_id", definition.definition_id);
    q->Open();
    const bool exists = !q->Eof();
    const std::string local = exists ? FieldText(*q, "sync_status") : std::string();
    q->Close();
    // A local change not pushed yet is never overwritten by the server.
    if (exists && (SameTextAscii(local, "pending_sync") || SameTextAscii(local, "sync_error") ||
                   SameTextAscii(local, "local_only")))
      return;
    // The stored copy is set to synced whatever status the incoming record carries; otherwise a
    // pulled type could be pushed straight back. The caller's record keeps its own status.
    TCouponDefinition row = definition;
    row.sync_status = "synced";
    WriteDefinition(row);
  });
}

void TCouponRepository::ListPendingIssued(const std::string& storeProfileId, int32_t limit,
                                          std::vector<TIssuedCoupon>& coupons) {
  coupons.clear();
  if (TrimEmpty(storeProfileId)) return;
  // New, redeemed and restored coupons all arrive here, since each of those writes sets
  // pending_sync. The order and limit follow the same rule as for types.
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM issued_coupons WHERE store_profile_id = :store_profile_id   AND sync_status IN "
      "('local_only', 'pending_sync', 'sync_error') ORDER BY updated_at ASC LIMIT :lim");
  BindText(*q, "store_profile_id", storeProfileId);
  BindInt(*q, "lim", PendingLimit(limit));
  ReadAll(*q, coupons, ReadIssued);
}

// Also clears the restore marker set by RestoreRedeemedByOrder: once the row has been synced, that
// restore is no longer outstanding.
void TCouponRepository::MarkIssuedSynced(const std::string& couponId, const std::string& serverId,
                                         const std::string& syncedAt) {
  if (TrimEmpty(couponId)) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "UPDATE issued_coupons SET   server_id = :server_id, sync_status = :sync_status,   "
        "last_synced_at = :last_synced_at,   pending_restore_order_id = '' WHERE coupon_id = :coupon_id");
    BindText(*q, "server_id", serverId);
    BindText(*q, "sync_status", "synced");
    BindText(*q, "last_synced_at", syncedAt);
    BindText(*q, "coupon_id", couponId);
    q->ExecSQL();
  });
}

// Leaves pending_restore_order_id in place, so the next attempt still knows which order gave the
// coupon back.
void TCouponRepository::MarkIssuedSyncError(const std::string& couponId) {
  if (TrimEmpty(couponId)) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery("UPDATE issued_coupons SET sync_status = :sync_status WHERE coupon_id = :coupon_id");
    BindText(*q, "sync_status", "sync_error");
    BindText(*q, "coupon_id", couponId);
    q->ExecSQL();
  });
}

bool TCouponRepository::GetIssued(const std::string& couponId, TIssuedCoupon& coupon) {
  coupon = TIssuedCoupon();
  if (TrimEmpty(couponId)) return false;
  auto q = dmDatabase->NewQuery("SELECT * FROM issued_coupons WHERE coupon_id = :coupon_id LIMIT 1");
  BindText(*q, "coupon_id", couponId);
  q->Open();
  const bool found = !q->Eof();
  if (found) coupon = ReadIssued(*q);
  q->Close();
  return found;
}

// Returns a coupon in any status, which lets ValidateCode tell a voided or used coupon from an
// unknown one. The code is normalised here too, so callers may pass it as typed.
bool TCouponRepository::FindIssuedByCode(const std::string& storeProfileId, const std::string& code,
                                         TIssuedCoupon& coupon) {
  coupon = TIssuedCoupon();
  if (TrimEmpty(storeProfileId) || TrimEmpty(code)) return false;
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM issued_coupons WHERE store_profile_id = :store_profile_id AND coupon_code = :coupon_code LIMIT 1");
  BindText(*q, "store_profile_id", storeProfileId);
  BindText(*q, "coupon_code", UpperAscii(TrimText(code)));
  q->Open();
  const bool found = !q->Eof();
  if (found) coupon = ReadIssued(*q);
  q->Close();
  return found;
}

// Used and voided coupons count as well, so their codes remain taken. The check is per store: the
// same code in another store does not matter.
bool TCouponRepository::CodeExists(const std::string& storeProfileId, const std::string& code) {
  auto q = dmDatabase->NewQuery(
      "SELECT 1 FROM issued_coupons WHERE store_profile_id = :store_profile_id AND coupon_code = :coupon_code LIMIT 1");
  BindText(*q, "store_profile_id", storeProfileId);
  BindText(*q, "coupon_code", UpperAscii(TrimText(code)));
  q->Open();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

// Completes the caller's record and inserts it as a new row. An existing creation time is kept,
// while the change time is set to now and the status to pending_sync, so the coupon joins the next
// push.
void TCouponRepository::InsertIssued(TIssuedCoupon& coupon) {
  const std::string now = TAppClock::NowIso();
  if (TrimEmpty(coupon.coupon_id)) coupon.coupon_id = TAppId::NewId();
  if (coupon.created_at.empty()) coupon.created_at = now;
  coupon.updated_at = now;
  // Must come before the QR default below, which copies the code. "ab12 " is stored as "AB12" in
  // both fields, and the lookups search for that same form.
  coupon.coupon_code = UpperAscii(TrimText(coupon.coupon_code));
  if (coupon.qr_payload.empty()) coupon.qr_payload = coupon.coupon_code;
  coupon.sync_status = "pending_sync";
  coupon.discount_kind = CouponDiscountKind(coupon.discount_kind);
  DbWrite([&] {
    // pending_restore_order_id is not in the column list, so a new row takes the table's default
    // for it, whatever the record holds.
    auto q = dmDatabase->NewQuery(
        "INSERT INTO issued_coupons (  coupon_id, definition_id, store_profile_id, source_order_id, issued_by,   "
        "coupon_code, qr_payload, discount_kind, discount_amount_minor,   discount_percent, "
        "max_discount_amount_minor, min_order_amount_minor,   currency_code, currency_minor_unit, issued_at, "
        "expires_at, status,   redeemed_order_id, redeemed_at, voided_at, void_reason,   server_id, sync_status, "
        "last_synced_at, created_at, updated_at) VALUES (  :coupon_id, :definition_id, :store_profile_id, "
        ":source_order_id, :issued_by,   :coupon_code, :qr_payload, :discount_kind, :discount_amount_minor,   "
        ":discount_percent, :max_discount_amount_minor, :min_order_amount_minor,   :currency_code, "
        ":currency_minor_unit, :issued_at, :expires_at, :status,   :redeemed_order_id, :redeemed_at, :voided_at, "
        ":void_reason,   :server_id, :sync_status, :last_synced_at, :created_at, :updated_at)");
    BindText(*q, "coupon_id", coupon.coupon_id);
    BindText(*q, "definition_id", coupon.definition_id);
    BindText(*q, "store_profile_id", coupon.store_profile_id);
    BindText(*q, "source_order_id", coupon.source_order_id);
    BindText(*q, "issued_by", coupon.issued_by);
    BindText(*q, "coupon_code", coupon.coupon_code);
    BindText(*q, "qr_payload", coupon.qr_payload);
    BindText(*q, "discount_kind", DiscountKindToText(coupon.discount_kind));
    BindLarge(*q, "discount_amount_minor", coupon.discount_amount_minor);
    BindInt(*q, "discount_percent", coupon.discount_percent);
    BindLarge(*q, "max_discount_amount_minor", coupon.max_discount_amount_minor);
    BindLarge(*q, "min_order_amount_minor", coupon.min_order_amount_minor);
    BindText(*q, "currency_code", coupon.currency_code);
    BindInt(*q, "currency_minor_unit", coupon.currency_minor_unit);
    BindText(*q, "issued_at", coupon.issued_at);
    BindText(*q, "expires_at", coupon.expires_at);
    BindText(*q, "status", CouponStatusToText(coupon.status));
    BindText(*q, "redeemed_order_id", coupon.redeemed_order_id);
    BindText(*q, "redeemed_at", coupon.redeemed_at);
    BindText(*q, "voided_at", coupon.voided_at);
    BindText(*q, "void_reason", coupon.void_reason);
    BindText(*q, "server_id", coupon.server_id);
    BindText(*q, "sync_status", coupon.sync_status);
    BindText(*q, "last_synced_at", coupon.last_synced_at);
    BindText(*q, "created_at", coupon.created_at);
    BindText(*q, "updated_at", coupon.updated_at);
    q->ExecSQL();
  });
}

// Writes the status with its redemption and void details, and leaves amounts, code and expiry
// untouched. Unlike MarkRedeemed it does not test the stored status, so the caller is responsible
// for the transition being allowed. The new change time and sync status go to the database only,
// not into the caller's record.
void TCouponRepository::UpdateIssuedStatus(const TIssuedCoupon& coupon) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "UPDATE issued_coupons SET   status = :status, redeemed_order_id = :redeemed_order_id,   "
        "redeemed_at = :redeemed_at, voided_at = :voided_at,   void_reason = :void_reason, sync_status = :sync_status,"
        "   updated_at = :updated_at WHERE coupon_id = :coupon_id");
    BindText(*q, "status", CouponStatusToText(coupon.status));
    BindText(*q, "redeemed_order_id", coupon.redeemed_order_id);
    BindText(*q, "redeemed_at", coupon.redeemed_at);
    BindText(*q, "voided_at", coupon.voided_at);
    BindText(*q, "void_reason", coupon.void_reason);
    BindText(*q, "sync_status", "pending_sync");
    BindText(*q, "updated_at", TAppClock::NowIso());
    BindText(*q, "coupon_id", coupon.coupon_id);
    q->ExecSQL();
  });
}

bool TCouponRepository::MarkRedeemed(const std::string& couponId, const std::string& orderId,
                                     const std::string& redeemedAt) {
  // Without an order id the coupon would become redeemed with nothing to find it by on a refund.
  if (TrimEmpty(couponId) || TrimEmpty(orderId)) return false;
  int64_t changed = 0;
  DbWrite([&] {
    // The status condition refuses a second redemption or a voided coupon
    // without a separate read.
    auto q = dmDatabase->NewQuery(
        "UPDATE issued_coupons SET   status = 'redeemed', redeemed_order_id = :redeemed_order_id,   "
        "redeemed_at = :redeemed_at, sync_status = :sync_status,   updated_at = :updated_at "
        "WHERE coupon_id = :coupon_id AND status = 'issued'");
    BindText(*q, "redeemed_order_id", orderId);
    BindText(*q, "redeemed_at", redeemedAt);
    BindText(*q, "sync_status", "pending_sync");
    BindText(*q, "updated_at", TAppClock::NowIso());
    BindText(*q, "coupon_id", couponId);
    q->ExecSQL();
    // Read while the query object still exists; it ends with this block, and the count is the only
    // sign of whether the condition matched.
    changed = q->RowsAffected();
  });
  // One row means this call redeemed the coupon. Zero means the id is unknown or the coupon was no
  // longer issued, and Redeem turns that into an exception.
  return changed >= 1;
}

// An order may have several coupons, returned in the order of their redemption. After a restore
// the list is empty, because neither condition matches any more.
void TCouponRepository::ListRedeemedByOrder(const std::string& orderId, std::vector<TIssuedCoupon>& coupons) {
  coupons.clear();
  if (TrimEmpty(orderId)) return;
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM issued_coupons WHERE redeemed_order_id = :order_id AND status = 'redeemed' "
      "ORDER BY redeemed_at ASC");
  BindText(*q, "order_id", orderId);
  ReadAll(*q, coupons, ReadIssued);
}

// Moves the order id from redeemed_order_id to pending_restore_order_id and makes the coupons
// usable again. A coupon redeemed by order A1 ends as issued, without a redeeming order and with
// A1 as its pending restore. The expiry is not extended. A repeated call finds no redeemed row and
// changes nothing.
void TCouponRepository::RestoreRedeemedByOrder(const std::string& orderId) {
  if (TrimEmpty(orderId)) return;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "UPDATE issued_coupons SET   status = 'issued', redeemed_order_id = '', redeemed_at = '',   "
        "pending_restore_order_id = :pending_restore_order_id,   sync_status = :sync_status, "
        "updated_at = :updated_at WHERE redeemed_order_id = :order_id AND status = 'redeemed'");
    BindText(*q, "pending_restore_order_id", orderId);
    BindText(*q, "sync_status", "pending_sync");
    BindText(*q, "updated_at", TAppClock::NowIso());
    BindText(*q, "order_id", orderId);
    q->ExecSQL();
  });
}

void TCouponRepository::ListIssued(const TIssuedCouponFilter& filter, std::vector<TIssuedCoupon>& coupons) {
  coupons.clear();
  // Only a missing limit is replaced: 0 becomes 200, while 1000 stays 1000, unlike the capped
  // limit of the pending lists.
  const int32_t limit = filter.limit < 1 ? 200 : filter.limit;
  const std::string now = TAppClock::NowIso();
  // The left join keeps coupons whose type is no longer stored; COALESCE then gives them an empty
  // name.
  std::string sql =
      "SELECT ic.*, COALESCE(cd.name, '') AS definition_name FROM issued_coupons ic LEFT JOIN coupon_definitions cd "
      "ON cd.definition_id = ic.definition_id WHERE ic.store_profile_id = :store_profile_id ";
  // The flags for type, time and code each control both the SQL fragment and its binding further
  // down, so a parameter is bound exactly when the text contains it.
  const bool byDefinition = !TrimEmpty(filter.definition_id);
  if (byDefinition) sql += "AND ic.definition_id = :definition_id ";
  const std::string status = filter.status;
  bool bindNow = false;
  // Here "issued" means still usable. Expiry is not a stored status but is worked out from
  // expires_at, so both filters look at issued rows and split them at the current time; a coupon
  // expiring exactly now counts as expired. Filter text that matches none of the four names adds
  // no condition and lists every status.
  if (SameTextAscii(status, "issued")) {
    sql += "AND ic.status = 'issued' AND ic.expires_at > :now ";
    bindNow = true;
  } else if (SameTextAscii(status, "expired")) {
    sql += "AND ic.status = 'issued' AND ic.expires_at <= :now ";
    bindNow = true;
  } else if (SameTextAscii(status, "redeemed")) {
    sql += "AND ic.status = 'redeemed' ";
  } else if (SameTextAscii(status, "voided")) {
    sql += "AND ic.status = 'voided' ";
  }
  const bool byCode = !TrimEmpty(filter.code_query);
  if (byCode) sql += "AND ic.coupon_code LIKE :code_query ";
  sql += "ORDER BY ic.issued_at DESC LIMIT :lim";
  auto q = dmDatabase->NewQuery(sql);
  BindText(*q, "store_profile_id", filter.store_profile_id);
  if (byDefinition) BindText(*q, "definition_id", filter.definition_id);
  if (bindNow) BindText(*q, "now", now);
  // Finds the text anywhere in the code: "ab1" becomes "%AB1%" and matches XAB12. The upper case
  // agrees with the stored codes.
  if (byCode) BindText(*q, "code_query", "%" + UpperAscii(TrimText(filter.code_query)) + "%");
  BindInt(*q, "lim", limit);
  ReadAll(*q, coupons, ReadIssued);
}

}  // namespace varnel
