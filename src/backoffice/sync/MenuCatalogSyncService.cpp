// The catalog sync service: its class-level state and guards, the push batch
// and everything done with the push answer, and the counters and retry the
// menu management screens show. The run itself is MenuCatalogSyncThread.cpp.
#include "backoffice/sync/MenuCatalogSyncService.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>

#include "backoffice/SalesSyncService.h"
#include "backoffice/ServerApiClient.h"
#include "backoffice/sync/CatalogPullMerger.h"
#include "backoffice/sync/MenuCatalogSyncState.h"
#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/RowJson.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CatalogRowFields.h"
#include "data/CatalogSyncIssueQuery.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"

namespace varnel {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Allocated once on first use and never deleted, so a worker thread still finishing while static
// objects are destroyed at exit finds it intact. The language makes the first initialisation
// thread-safe; the members need their own locks.
TCatalogSyncState& CatalogSyncState() {
  static TCatalogSyncState* state = new TCatalogSyncState();
  return *state;
}

namespace {

// A parenthesised list ready to stand after "IN" in a statement. The updates that settle a pushed
// row all carry it, so a row already in "sync_error" or "sync_hold" is not settled a second time.
constexpr const char* kPending = "('local_only', 'pending_sync')";

// A mapped server id: a whole number from 1, or a text holding one.
bool ReadMappedServerId(const json& m, int64_t& serverId) {
  // Gives false for an absent or null member, so the caller can leave the row pending. The text "
  // 42 " gives 42; "0", "-3" and "abc" are refused, and serverId is then left as it was.
  auto it = m.find("serverId");
  if (it == m.end() || it->is_null()) return false;
  std::string error;
  if (it->is_string()) {
    const auto v = TryStrToInt64(TrimText(it->get<std::string>()));
    if (!v || *v < 1) return false;
    serverId = *v;
    return true;
  }
  return JsonValueToInt64(*it, "serverId", 1, std::numeric_limits<int64_t>::max(), serverId, error);
}

// A member as text for a log or an issue row: a text as it is (at most 500
// code points), a number or a Boolean written out; anything else is empty,
// never written back out.
std::string ScalarText(const json& o, const char* key) {
  // Objects and arrays are treated like an absent member, which lets callers test for one empty
  // value instead of checking types themselves.
  auto it = o.find(key);
  if (it == o.end() || it->is_null() || it->is_object() || it->is_array()) return std::string();
  if (it->is_string()) {
    std::string v = it->get<std::string>();
    // A longer text becomes empty rather than cut, so a caller with a fallback takes it just as if
    // the member were absent.
    return Utf8CodePointCount(v) > 500 ? std::string() : v;
  }
  // The number 12 becomes "12" and true becomes "true", so a posUid sent as a number can still
  // match a batched id.
  return it->dump();
}

// The push answer, size and nesting bounded; null when it cannot be read.
json ReadAnswer(const std::string& body) {
  // Callers test the result with is_object, so an unreadable body and a body that is valid JSON of
  // another shape take the same path.
  json root;
  std::string error;
  if (!TryParseJsonInput(body, root, error)) return json();
  return root;
}

// Stored in the issue when the server's own message is blank, so the list of sync errors has a
// text to show.
constexpr const char* kDefaultRejectMessage = "서버 검증 또는 동기화 오류가 발생했습니다.";

// One catalog table as the push answer and the dead letters name it.
struct TCatalogTable {
  // EntityType goes into issue rows and issue ids, Table and KeyColumn into SQL text, and
  // MappingArray names the array in the answer's "mappings". SQL is built from these by
  // concatenation, so they must stay constants and not take values from an answer.
  const char* EntityType;  // singular
  const char* Table;
  const char* KeyColumn;
  const char* MappingArray;
};

// A table listed here takes part in mapping, drop detection and error marking alike. An addition
// also needs its own branch in RowsOf, whose last return stands for the links.
constexpr TCatalogTable kTables[] = {
    {"category", "menu_categories", "category_id", "categories"},
    {"option_group", "option_groups", "option_group_id", "optionGroups"},
    {"option_item", "option_items", "option_item_id", "optionItems"},
    {"menu", "menus", "menu_id", "menus"},
    {"menu_option_group", "menu_option_groups", "menu_option_group_id", "menuOptionGroups"},
};

// Both the singular and the table name are accepted: "menu" and "menus" find the same entry. The
// mapping array's name is not compared, so "optionGroups" gives null, as does an empty or unknown
// name.
const TCatalogTable* TableForEntity(const std::string& entityType) {
  for (const auto& t : kTables)
    if (entityType == t.EntityType || entityType == t.Table) return &t;
  return nullptr;
}

// Borrowed pointers into a batch, which must outlive this view. The two vectors run in parallel:
// the seq at index i belongs to the id at index i, so BuildPushBatch has to append to both
// together.
struct TBatchRows {
  const std::vector<std::string>* Ids;
  const std::vector<int64_t>* Seqs;
};

// Whatever is not matched by name falls through to the links, the last entry of kTables.
TBatchRows RowsOf(const TCatalogPushBatch& b, const TCatalogTable& t) {
  const std::string table = t.Table;
  if (table == "menu_categories") return {&b.CategoryIds, &b.CategorySeqs};
  if (table == "option_groups") return {&b.OptionGroupIds, &b.OptionGroupSeqs};
  if (table == "option_items") return {&b.OptionItemIds, &b.OptionItemSeqs};
  if (table == "menus") return {&b.MenuIds, &b.MenuSeqs};
  return {&b.LinkIds, &b.LinkSeqs};
}

// The change seq recorded for the id in the batch; -1 when it is not there.
int64_t SeqOf(const TBatchRows& rows, const std::string& id) {
  // A linear scan that takes the first match. The -1 for "not batched" stays distinct from a row
  // without a change seq, because that one is recorded as 0.
  for (size_t i = 0; i < rows.Ids->size(); ++i)
    if ((*rows.Ids)[i] == id) return (*rows.Seqs)[i];
  return -1;
}

void BindText(TSqlQuery& q, const char* name, const std::string& v) { q.ParamByName(name).SetAsString(v); }
void BindInt(TSqlQuery& q, const char* name, int64_t v) { q.ParamByName(name).SetAsLargeInt(v); }

// NULL and an empty text read the same here, which the callers rely on when they decide by
// emptiness whether to send a member.
std::string Text(const TSqlQuery& q, const char* name) {
  const TSqlField f = q.FieldByName(name);
  return f.IsNull() ? std::string() : f.AsString();
}
// NULL becomes 0, matching the IFNULL(local_change_seq, 0) in the updates. A row never numbered is
// batched with 0 and still found again when its answer arrives.
int64_t Int(const TSqlQuery& q, const char* name) {
  const TSqlField f = q.FieldByName(name);
  return f.IsNull() ? 0 : f.AsLargeInt();
}

// The server id when it reads as an integer above 0.
std::optional<int64_t> ServerIdOf(const std::string& text) {
  // Used for the optional server ids in the push body: an empty, zero or malformed text gives no
  // value, and the member is then left out instead of being sent as 0.
  auto v = TryStrToInt64(TrimText(text));
  if (v && *v > 0) return v;
  return std::nullopt;
}

std::string CurrentStoreId() { return TStoreContextService::GetStoreId(); }

// Writes an issue, or reopens the same one with the new codes. A refused
// pull's issue also carries the name and code the list shows.
void WriteIssue(const std::string& issueId, const std::string& entityType, const std::string& localId, int64_t seq,
                const std::string& errorCode, const std::string& field, const std::string& message,
                const std::string& conflictCode, const std::string& displayName = std::string(),
                const std::string& displayCode = std::string()) {
  // The issue id decides between a new row and a reopened one. On conflict created_at and
  // store_profile_id keep their first values, while the retry count goes up by one: a row refused
  // three times with the same id ends at 3. The local id is bound once and fills both local_id and
  // pos_uid.
  auto q = dmDatabase->NewQuery(
      "INSERT INTO catalog_sync_issues (issue_id, store_profile_id, entity_type, local_id, pos_uid, "
      "local_change_seq, error_code, field_name, error_message, conflict_code, retry_count, status, created_at, "
      "updated_at, display_name, display_code) VALUES (:issue_id, :store_profile_id, :entity_type, :local_id, "
      ":local_id, :seq, :error_code, :field_name, :error_message, :conflict_code, 1, 'open', :now, :now, "
      ":display_name, :display_code) ON CONFLICT(issue_id) DO UPDATE SET entity_type = excluded.entity_type, "
      "local_id = excluded.local_id, pos_uid = excluded.pos_uid, local_change_seq = excluded.local_change_seq, "
      "error_code = excluded.error_code, field_name = excluded.field_name, error_message = excluded.error_message, "
      "conflict_code = excluded.conflict_code, retry_count = IFNULL(catalog_sync_issues.retry_count, 0) + 1, "
      "status = 'open', updated_at = excluded.updated_at, display_name = excluded.display_name, display_code = "
      "excluded.display_code");
  BindText(*q, "display_name", displayName);
  BindText(*q, "display_code", displayCode);
  BindText(*q, "issue_id", issueId);
  BindText(*q, "store_profile_id", CurrentStoreId());
  BindText(*q, "entity_type", entityType);
  BindText(*q, "local_id", localId);
  BindInt(*q, "seq", seq);
  BindText(*q, "error_code", errorCode);
  BindText(*q, "field_name", field);
  BindText(*q, "error_message", message);
  BindText(*q, "conflict_code", conflictCode);
  BindText(*q, "now", TAppClock::NowIso());
  q->ExecSQL();
}

std::string IssueId(const char* entityType, const std::string& id, int64_t seq) {
  // The seq is part of the id, so a refusal of "menu:abc:7" repeated without an edit reopens the
  // same issue, while a refusal after the next edit becomes "menu:abc:8" and has its own retry
  // count.
  return std::string(entityType) + ":" + id + ":" + std::to_string(seq);
}

// Sets a batched row to "sync_error" while it still is as pushed; true when it changed.
bool MarkRowError(const TCatalogTable& t, const std::string& id, int64_t seq) {
  // Table and column names are this file's constants; values are bound.
  auto q = dmDatabase->NewQuery(std::string("UPDATE ") + t.Table + " SET sync_status = 'sync_error' WHERE " +
                                t.KeyColumn + " = :id AND sync_status IN " + kPending +
                                " AND IFNULL(local_change_seq, 0) = :seq");
  BindText(*q, "id", id);
  BindInt(*q, "seq", seq);
  q->ExecSQL();
  // The WHERE clause does the check and the write in one statement. If the row was pushed at seq 4
  // and has since been edited to 5, nothing matches, the newer edit stays pending, and the caller
  // learns of it through false.
  return q->RowsAffected() > 0;
}

// The row's status is changed before the issue is written, and the issue only follows if that
// change took hold. An error about an outdated version of the row therefore never reaches the
// owner's list.
void MarkOneRow(const TCatalogTable& t, const std::string& posUid, int64_t seq, const std::string& errorCode,
                const std::string& field, const std::string& message, const std::string& conflictCode) {
  if (TrimText(posUid).empty()) return;
  // SeqOf's answer for an id that was not in the batch. Such a row was not sent, so the answer has
  // no say over its status.
  if (seq < 0) {
    LogLine("MenuCatalogSyncService: MarkOne skipped for unbatched posUid: " + posUid);
    return;
  }
  if (!MarkRowError(t, posUid, seq)) {
    LogLine("MenuCatalogSyncService: MarkOne row ignored because local_change_seq modified since push: " + posUid);
    return;
  }
  // The issue id uses the pushed seq, which the update above has just confirmed to be the row's
  // current one.
  WriteIssue(IssueId(t.EntityType, posUid, seq), t.EntityType, posUid, seq, errorCode, field,
             TrimText(message).empty() ? std::string(kDefaultRejectMessage) : message, conflictCode);
}

// True when the row object was one of the batch's.
bool MarkOne(const json& row, const TCatalogPushBatch& batch) {
  // An entity type that matches no table makes the row count as foreign, which matters to
  // MarkPushDeadLetter's decision about the whole batch.
  const TCatalogTable* t = TableForEntity(ScalarText(row, "entityType"));
  if (!t) return false;
  const std::string posUid = ScalarText(row, "posUid");
  const int64_t seq = SeqOf(RowsOf(batch, *t), posUid);
  std::string errorCode = ScalarText(row, "errorCode");
  // "err" stands in for a missing "errorCode" here and for a missing "message" below, so an answer
  // with that member alone fills both columns of the issue.
  if (errorCode.empty()) errorCode = ScalarText(row, "err");
  std::string message = ScalarText(row, "message");
  if (message.empty()) message = ScalarText(row, "err");
  MarkOneRow(*t, posUid, seq, errorCode, ScalarText(row, "field"), message, ScalarText(row, "code"));
  // Tells whether the row was batched, not whether its status changed. A row edited since the push
  // counts as named too; otherwise an answer about that row alone would put the whole batch into
  // error.
  return seq >= 0;
}

// Sets statuses without writing issues, because the answer gave no reason that belongs to a single
// row. Rows edited since the push, and the synced items or links sent along with their parent,
// fail MarkRowError's conditions and keep their status.
void MarkWholeBatchError(const TCatalogPushBatch& batch) {
  DbWrite([&] {
    for (const auto& t : kTables) {
      const TBatchRows rows = RowsOf(batch, t);
      for (size_t i = 0; i < rows.Ids->size(); ++i) MarkRowError(t, (*rows.Ids)[i], (*rows.Seqs)[i]);
    }
  });
}

// Takes a link out of the push until ReleaseHeldLinks sets it back: BuildPushBatch skips
// "sync_hold" links while still sending their menu. False means that nothing changed, because the
// link was not batched, was edited since, or is no longer pending.
bool HoldLink(const std::string& linkId, int64_t seq, const std::string& reason) {
  if (TrimText(linkId).empty() || seq < 0) return false;
  auto q = dmDatabase->NewQuery(std::string("UPDATE menu_option_groups SET sync_status = 'sync_hold' WHERE "
                                            "menu_option_group_id = :id AND sync_status IN ") +
                                kPending + " AND IFNULL(local_change_seq, 0) = :seq");
  BindText(*q, "id", linkId);
  BindInt(*q, "seq", seq);
  q->ExecSQL();
  // Returning before WriteIssue keeps a second report of the same drop from raising the issue's
  // retry count.
  if (q->RowsAffected() == 0) return false;
  // The server's reason is stored as the error code. ReleaseHeldLinks later looks for the code
  // "group_missing", so the text must go in unaltered.
  WriteIssue(IssueId("menu_option_group", linkId, seq), "menu_option_group", linkId, seq, reason, "", "", "");
  LogLine("MenuCatalogSyncService: link held for operator decision (" + reason + "): " + linkId);
  return true;
}

// Settles the rows of one table that the server accepted. Each entry is matched to the batch by
// posUid and then written under the pushed seq; one that fails a check is skipped and the rest
// still apply.
void ApplyMappingsForTable(const TCatalogTable& t, const TBatchRows& rows, const std::string& serverTime,
                           const json& mappings) {
  auto it = mappings.find(t.MappingArray);
  if (it == mappings.end() || !it->is_array()) return;
  const std::string storeId = CurrentStoreId();
  for (const json& m : *it) {
    if (!m.is_object()) continue;
    const std::string posUid = ScalarText(m, "posUid");
    if (posUid.empty()) continue;
    const int64_t seq = SeqOf(rows, posUid);
    // A mapping for a row that was not in this batch carries no seq to compare with, so there
    // would be no way to tell whether it describes the row's present state.
    if (seq < 0) continue;  // not ours to mark
    const std::string updatedAt = m.contains("updatedAt") ? ScalarText(m, "updatedAt") : serverTime;
    // Only a real Boolean counts; the text "true" does not. The contains test has to come first,
    // since operator[] on a const object requires the key to exist.
    const bool dropped = m.contains("dropped") && m["dropped"].is_boolean() && m["dropped"].get<bool>();
    // A dropped link goes on hold with an issue instead of being marked synced like other dropped
    // rows, so the menu's missing option group stays visible to the operator.
    if (dropped && std::string(t.Table) == "menu_option_groups") {
      HoldLink(posUid, seq, ScalarText(m, "reason"));
      continue;
    }
    // An id that does not fit, or is no id at all, is refused, never wrapped
    // or defaulted: the row stays pending.
    int64_t serverId = 0;
    // A dropped row comes without a usable server id, so the id is required only of the others.
    if (!dropped && !ReadMappedServerId(m, serverId)) {
      LogLine(std::string("MenuCatalogSyncService: server id out of range for ") + t.EntityType + ": " + posUid);
      continue;
    }
    auto q = dmDatabase->NewQuery(std::string("UPDATE ") + t.Table +
                                  " SET sync_status = 'synced', server_id = :server_id, last_synced_at = "
                                  ":updated_at WHERE " +
                                  t.KeyColumn + " = :id AND sync_status IN " + kPending +
                                  " AND IFNULL(local_change_seq, 0) = :seq");
    // The local row stays and becomes "synced" without a server id. It is no longer pending, so it
    // is not sent again for its own sake until something changes its status.
    if (dropped) {
      LogLine(std::string("MenuCatalogSyncService: server dropped ") + t.EntityType + ": " + posUid);
      q->ParamByName("server_id").Clear();
    } else {
      BindText(*q, "server_id", std::to_string(serverId));
    }
    BindText(*q, "updated_at", updatedAt);
    BindText(*q, "id", posUid);
    BindInt(*q, "seq", seq);
    q->ExecSQL();
    if (q->RowsAffected() == 0) continue;  // edited again meanwhile: the newer edit goes next time
    // Closes the issues about this version and earlier ones: with seq 5 pushed, issues at 3 and 5
    // are resolved. Both entity names are matched because either may be stored. Issues of a
    // refused pull under the same local id carry -1 and so are closed as well. "superseded" is
    // included for links that ReleaseHeldLinks sent out again.
    auto r = dmDatabase->NewQuery(
        "UPDATE catalog_sync_issues SET status = 'resolved', updated_at = :updated_at WHERE store_profile_id = "
        ":store_profile_id AND local_id = :id AND entity_type IN (:entity_type, :table_name) AND "
        "IFNULL(local_change_seq, 0) <= :seq AND status IN ('open', 'superseded')");
    BindText(*r, "updated_at", updatedAt);
    BindText(*r, "store_profile_id", storeId);
    BindText(*r, "id", posUid);
    BindText(*r, "entity_type", t.EntityType);
    BindText(*r, "table_name", t.Table);
    BindInt(*r, "seq", seq);
    r->ExecSQL();
  }
}

// Handles links that the conflict list reports as dropped. It relies on running after the
// mappings: a link already held or marked synced there is no longer pending, and HoldLink leaves
// it alone.
void ApplyConflictHolds(const json& conflicts, const TCatalogPushBatch& batch) {
  if (!conflicts.is_array()) return;
  const TBatchRows links{&batch.LinkIds, &batch.LinkSeqs};
  for (const json& c : conflicts) {
    if (!c.is_object()) continue;
    // Other kinds of conflict need no local action here; ApplyPushMappings merely counts them in
    // the log.
    if (ScalarText(c, "entityType") != "menu_option_group" || ScalarText(c, "conflictKind") != "link_dropped") continue;
    const std::string posUid = ScalarText(c, "posUid");
    const std::string reason = ScalarText(c, "reason");
    // The reason becomes the issue's error code, so an entry without one could not tell the
    // operator why the link is held.
    if (posUid.empty() || reason.empty()) continue;
    // For a link outside the batch SeqOf gives -1, which HoldLink turns away.
    HoldLink(posUid, SeqOf(links, posUid), reason);
  }
}

// Reads the value and updated_at of a setting; false when the row is absent.
bool ReadSettingRow(const std::string& key, std::string& value, std::string& updatedAt) {
  // When the row is absent both outputs keep what the caller put in them. BuildPushBatch passes
  // empty strings and so treats a missing baseline as an empty value.
  auto q = dmDatabase->NewQuery("SELECT setting_value, updated_at FROM app_settings WHERE setting_key = :k");
  BindText(*q, "k", key);
  q->Open();
  const bool found = !q->Eof();
  if (found) {
    value = Text(*q, "setting_value");
    updatedAt = Text(*q, "updated_at");
  }
  q->Close();
  return found;
}

using namespace row_json;
using namespace catalog_rows;

// A menu's and a link's own members in the order the push has always sent
// them; the posUid, lastSyncedAt, server ids and the tax treatment are put
// between the shared runs by hand.
constexpr TRowJsonField kMenuCategoryFields[] = {
    {"categoryPosUid", "category_id", kTextOrNull},
};
constexpr TRowJsonField kMenuDiscountKindFields[] = {
    {"autoDiscountKind", "auto_discount_kind", kText},
};
constexpr TRowJsonField kMenuColourFields[] = {
    {"buttonColor", "button_color", kTextOrNull},
    {"fontColor", "font_color", kTextOrNull},
};
constexpr TRowJsonField kLinkFields[] = {
    {"posUid", "menu_option_group_id", kText},
    {"optionGroupPosUid", "option_group_id", kText},
};

// The row's posUid, then when it was last synced if it ever was.
ojson RowHead(const TSqlQuery& q, const char* keyColumn) {
  // An ordered object keeps its members in the order they are put in, so the sequence of calls in
  // these builders is the sequence in the body.
  ojson o;
  o["posUid"] = Text(q, keyColumn);
  const std::string at = Text(q, "last_synced_at");
  // Left out altogether, not sent as null, for a row that has not been synced yet.
  if (!TrimText(at).empty()) o["lastSyncedAt"] = at;
  return o;
}

ojson CategoryJson(const TSqlQuery& q) {
  ojson o = RowHead(q, "category_id");
  PutRowFields(o, q, kCategoryFields);
  return o;
}

ojson OptionGroupJson(const TSqlQuery& q) {
  ojson o = RowHead(q, "option_group_id");
  PutRowFields(o, q, kOptionGroupFields);
  return o;
}

// Has no RowHead, unlike categories, groups and menus, so an item carries no "lastSyncedAt" of its
// own; its parent group does.
ojson OptionItemJson(const TSqlQuery& q) {
  ojson o;
  PutRowFields(o, q, kOptionItemFields);
  return o;
}

// The query must supply category_server_id as an alias from a join on menu_categories, besides the
// menu's own columns. Both the push and the check of stored rows do so.
ojson MenuJson(const TSqlQuery& q) {
  ojson o = RowHead(q, "menu_id");
  PutRowFields(o, q, kMenuCategoryFields);
  // A menu without a category, or with one the server has not numbered yet, gets NULL from the
  // LEFT JOIN. The member is then omitted, and "categoryPosUid" remains the way to find the
  // category.
  if (auto id = ServerIdOf(Text(q, "category_server_id"))) o["categoryServerId"] = *id;
  PutRowFields(o, q, kMenuNameFields);
  const std::string tax = TrimText(Text(q, "tax_treatment"));
  // Lets the server tell a deliberate choice from a blank one: a column holding only spaces gives
  // false here and null below, while "x" gives true and "x".
  o["hasExplicitTaxTreatment"] = !tax.empty();
  o["taxTreatment"] = tax.empty() ? ojson(nullptr) : ojson(tax);
  PutRowFields(o, q, kMenuDiscountKindFields);
  PutRowFields(o, q, kMenuDiscountAndFlagFields);
  PutRowFields(o, q, kMenuColourFields);
  return o;
}

// Expects the alias group_server_id from the query's join on option_groups. A group that is new in
// the same push has none yet and is named by "optionGroupPosUid" alone.
ojson LinkJson(const TSqlQuery& q) {
  ojson o;
  PutRowFields(o, q, kLinkFields);
  if (auto id = ServerIdOf(Text(q, "group_server_id"))) o["optionGroupServerId"] = *id;
  PutRowFields(o, q, kLinkOverrideFields);
  return o;
}

// ---- a refused pull's issues ----

// A count of the store's rows (the statement binds it as :s); 0, with a log
// line, when it fails.
int CountOfStore(const std::string& sql, const std::string& storeId, const char* what) {
  try {
    // A failure is logged and shown as 0 so that a counter on a screen cannot bring the screen
    // down. Callers cannot tell it from a true 0.
    return static_cast<int>(TAppDbUtils::ScalarInt(sql, [&](TSqlQuery& q) { BindText(q, "s", storeId); }));
  } catch (const std::exception& e) {
    LogLine(std::string(what) + " failed: " + e.what());
    return 0;
  }
}

// The store's open issues of refused pulls are closed with the status.
void ClosePullIssues(const std::string& storeId, const char* status) {
  // Limited to the codes a pull writes, so issues from a refused push stay open.
  // RecordPullRefusals passes "superseded" before writing a new list, ClearPullRefusals
  // "resolved".
  auto q = dmDatabase->NewQuery(std::string("UPDATE catalog_sync_issues SET status = :status, updated_at = :now WHERE "
                                            "store_profile_id = :s AND status = 'open' AND error_code IN ") +
                                kPullIssueCodesSql);
  BindText(*q, "status", status);
  BindText(*q, "now", TAppClock::NowIso());
  BindText(*q, "s", storeId);
  q->ExecSQL();
}

using TNewQuery = std::function<std::unique_ptr<TSqlQuery>(const std::string& sql)>;

// The store's own rows (not deleted) in the snapshot's shape, so the pull's
// check judges them by the same bounds.
json StoredCatalogDocument(const TNewQuery& newQuery, const std::string& storeId) {
  // Uses the push's own row builders so that stored rows have the member names the check expects.
  // Rows of every sync status are read, synced ones included, since a bound can be exceeded by
  // either. Links are not part of this document. The builders give ordered objects, converted here
  // because CheckSnapshot takes the plain json type.
  json root = {{"categories", json::array()}, {"optionGroups", json::array()}, {"menus", json::array()}};
  auto categories = newQuery(
      "SELECT * FROM menu_categories WHERE store_profile_id = :s AND IFNULL(is_deleted, 0) = 0 ORDER BY category_id");
  BindText(*categories, "s", storeId);
  for (categories->Open(); !categories->Eof(); categories->Next())
    root["categories"].push_back(json(CategoryJson(*categories)));
  categories->Close();
  auto groups = newQuery(
      "SELECT * FROM option_groups WHERE store_profile_id = :s AND IFNULL(is_deleted, 0) = 0 ORDER BY "
      "option_group_id");
  BindText(*groups, "s", storeId);
  // One statement is reused for all groups: its parameter is bound again for each group, and it is
  // closed before the next round opens it.
  auto items = newQuery(
      "SELECT * FROM option_items WHERE option_group_id = :g AND IFNULL(is_deleted, 0) = 0 ORDER BY option_item_id");
  for (groups->Open(); !groups->Eof(); groups->Next()) {
    json group = json(OptionGroupJson(*groups));
    group["items"] = json::array();
    BindText(*items, "g", Text(*groups, "option_group_id"));
    for (items->Open(); !items->Eof(); items->Next()) group["items"].push_back(json(OptionItemJson(*items)));
    items->Close();
    root["optionGroups"].push_back(std::move(group));
  }
  groups->Close();
  // The join is there for the category_server_id that MenuJson reads; as a LEFT JOIN it keeps
  // menus that have no category.
  auto menus = newQuery(
      "SELECT m.*, c.server_id AS category_server_id FROM menus m LEFT JOIN menu_categories c ON c.category_id = "
      "m.category_id WHERE m.store_profile_id = :s AND IFNULL(m.is_deleted, 0) = 0 ORDER BY m.menu_id");
  BindText(*menus, "s", storeId);
  for (menus->Open(); !menus->Eof(); menus->Next()) root["menus"].push_back(json(MenuJson(*menus)));
  menus->Close();
  return root;
}

// Why the row was refused, as the owner reads it in the list.
std::string RefusalMessage(const TCatalogPullRefusal& r) {
  using TKind = TCatalogPullRefusal::TKind;
  // Tested before the kind, because a snapshot refused as a whole has no row or member to name and
  // Detail is the only thing worth showing.
  if (r.EntityType == TCatalogPullRefusal::kWholeCatalog)
    return UiTextFormat("서버의 메뉴 목록을 읽을 수 없습니다: %s", "The server's catalog cannot be read: %s",
                        {r.Detail});
  // Limit changes its meaning with the kind: the longest length allowed for TooLong, the refused
  // value itself for OutOfRange. With Field "name" and Limit 50, TooLong reads "name" is longer
  // than 50 characters. Kinds without a wording of their own, such as WrongKind, show Detail.
  switch (r.Kind) {
    case TKind::TooLong:
      return UiTextFormat("\"%s\" 값이 %d자를 넘습니다.", "\"%s\" is longer than %d characters.",
                          {r.Field, r.Limit});
    case TKind::OutOfRange:
      return UiTextFormat("\"%s\" 값 %d은(는) 받을 수 있는 범위를 벗어납니다.", "\"%s\" is out of range: %d.",
                          {r.Field, r.Limit});
    case TKind::Missing: return UiTextFormat("\"%s\" 값이 없습니다.", "\"%s\" is missing.", {r.Field});
    case TKind::NotShown: return UiTextCatalogNameRule();
    default: return r.Detail;
  }
}

}  // namespace

// ---- class-level state ----

bool TMenuCatalogSyncService::IsRunning() { return CatalogSyncState().Frame.IsRunning(); }

// Called after a local edit, which must not fail because of it: any exception is swallowed. Every
// call moves the time forward, so a run of edits keeps restarting the wait in
// HasSettledLocalChange.
void TMenuCatalogSyncService::MarkLocalChange() noexcept {
  try {
    const TDateTime now = NowLocal();
    // Formatted before the lock is taken and any member is touched, so a failure here leaves the
    // previous mark whole and the lock is held only briefly.
    std::string at = TAppClock::FormatIso(now);
    TCatalogSyncState& s = CatalogSyncState();
    std::lock_guard<std::mutex> g(s.Lock);
    s.LocalChange = true;
    s.LocalChangeAt = now;
    s.LocalChangeAtIso = std::move(at);
  } catch (...) {
  }
}

bool TMenuCatalogSyncService::IsPushDue() {
  // The state's lock is released again before the frame is asked whether it would refuse a run, so
  // the two answers are taken one after the other, not as one snapshot. The run itself has to
  // check again.
  return HasSettledLocalChange() && CatalogSyncState().Frame.Refusal() == TSyncFrame::TRefusal::None;
}

bool TMenuCatalogSyncService::HasSettledLocalChange() {
  const int64_t nowMs = LocalToUnixMs(NowLocal());
  TCatalogSyncState& s = CatalogSyncState();
  std::lock_guard<std::mutex> g(s.Lock);
  // Waits for a pause in editing, so a series of quick changes goes out together. The division
  // drops the rest: 4999 ms gives 4 and is not settled, 5000 ms gives 5 and is. If the clock is
  // set back the difference is negative and the push waits.
  return s.LocalChange && (nowMs - LocalToUnixMs(s.LocalChangeAt)) / 1000 >= 5;
}

std::string TMenuCatalogSyncService::LocalChangeMarkedAt() {
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  // The flag decides, not the text: without a pending mark the result is empty.
  return CatalogSyncState().LocalChange ? CatalogSyncState().LocalChangeAtIso : std::string();
}

void TMenuCatalogSyncService::ClearLocalChangeForTests() {
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  // LocalChangeAt may keep its old value, because it is read only while LocalChange is true.
  CatalogSyncState().LocalChange = false;
  CatalogSyncState().LocalChangeAtIso.clear();
}

void TMenuCatalogSyncService::ClearCooldown() { SetCooldownUntil(0); }

TDateTime TMenuCatalogSyncService::CooldownUntil() {
  // The cool-down belongs to the frame and is guarded by the frame's own mutex, not by the state's
  // Lock that the getters below take.
  std::lock_guard<std::mutex> g(CatalogSyncState().Frame.Lock);
  return CatalogSyncState().Frame.CooldownUntilLocked();
}

void TMenuCatalogSyncService::SetCooldownUntil(TDateTime until) {
  CatalogSyncState().Frame.SetCooldownUntil(until);
}

int TMenuCatalogSyncService::GetLastOutcome() {
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  // This getter and the ones below copy a single value under the lock. Two calls in a row may
  // therefore straddle the end of a run and describe different ones.
  return CatalogSyncState().LastOutcome;
}

bool TMenuCatalogSyncService::WasMenuBatchCapped() {
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  return CatalogSyncState().MenuBatchCapped;
}

bool TMenuCatalogSyncService::WasPullApplied() {
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  return CatalogSyncState().PullApplied;
}

bool TMenuCatalogSyncService::WasPullRefused() {
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  return CatalogSyncState().PullRefused;
}

std::string TMenuCatalogSyncService::LastPullFailure() {
  // The returned string is built before the guard is released, so the caller owns a copy that a
  // later run cannot change.
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  return CatalogSyncState().PullFailure;
}

void TMenuCatalogSyncService::ScriptRunsForTests(std::optional<TScriptedRun> script) {
  std::lock_guard<std::mutex> g(CatalogSyncState().Lock);
  // An empty optional removes the script again.
  CatalogSyncState().Script = script;
}

// ---- keys, settings and cool-down ----

std::string TMenuCatalogSyncService::BuildEtagKey(const std::string& baseUrl, const std::string& serverStoreId,
                                                  const std::string& storeProfileId) {
  // Spelling differences of one server must give one key: a base ending in "/API//" is keyed as
  // "/api". The store ids are trimmed but keep their case. With server, server store and local
  // profile all in the key, an etag held for one combination is not taken for another, which could
  // make a needed pull look unchanged.
  std::string base = LowerAscii(TrimText(baseUrl));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return "menu_catalog_etag:" + base + "|" + TrimText(serverStoreId) + "|" + TrimText(storeProfileId);
}

std::string TMenuCatalogSyncService::ReadSettingValue(const std::string& key) {
  auto q = dmDatabase->NewQuery("SELECT setting_value FROM app_settings WHERE setting_key = :setting_key");
  BindText(*q, "setting_key", key);
  q->Open();
  // An absent row, a NULL and a blank value all come back as empty. Where absence matters,
  // ReadSettingRow reports it separately.
  const std::string v = q->Eof() || q->Field(0).IsNull() ? std::string() : q->Field(0).AsString();
  q->Close();
  return TrimText(v);
}

TDateTime TMenuCatalogSyncService::NextCooldownUntil(int retryAfterSec) {
  // Shares the sales sync's calculation, so both syncs back off by the same rule.
  return TSalesSyncService::ComputeCooldownUntil(retryAfterSec);
}

// ---- the push batch ----

void TMenuCatalogSyncService::ReleaseHeldLinks(const std::string& storeProfileId) {
  // Sends held links out again once the cause of the hold is being dealt with: the link has an
  // open "group_missing" issue, and its option group exists, is not deleted and is itself pending.
  // It has to run before BuildPushBatch for the links to travel with their group; held for any
  // other reason, they stay held.
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        std::string("UPDATE menu_option_groups SET sync_status = 'pending_sync' WHERE sync_status = 'sync_hold' "
                    "AND menu_id IN (SELECT menu_id FROM menus WHERE store_profile_id = :s) AND EXISTS (SELECT 1 "
                    "FROM catalog_sync_issues x WHERE x.store_profile_id = :s AND x.local_id = "
                    "menu_option_groups.menu_option_group_id AND x.status = 'open' AND x.error_code = "
                    "'group_missing') AND EXISTS (SELECT 1 FROM option_groups g WHERE g.option_group_id = "
                    "menu_option_groups.option_group_id AND g.is_deleted = 0 AND g.sync_status IN ") +
        kPending + ")");
    BindText(*q, "s", storeProfileId);
    q->ExecSQL();
    const int64_t released = q->RowsAffected();
    // Leaves only the lambda. With nothing released there is no issue to supersede.
    if (released == 0) return;
    LogLine("MenuCatalogSyncService: released " + std::to_string(released) +
            " held link(s), option group is being sent");
    // Comes second because the release above looks for issues that are still open. The NOT EXISTS
    // spares links still on hold, whose open issue a later call needs in order to release them.
    auto s = dmDatabase->NewQuery(
        "UPDATE catalog_sync_issues SET status = 'superseded', updated_at = :now WHERE store_profile_id = :s AND "
        "status = 'open' AND error_code = 'group_missing' AND NOT EXISTS (SELECT 1 FROM menu_option_groups l "
        "WHERE l.menu_option_group_id = catalog_sync_issues.local_id AND l.sync_status = 'sync_hold')");
    BindText(*s, "now", TAppClock::NowIso());
    BindText(*s, "s", storeProfileId);
    s->ExecSQL();
  });
}

void TMenuCatalogSyncService::BuildPushBatch(const std::string& storeProfileId, TCatalogPushBatch& batch) {
  // Starts from a fresh batch, so ids and seqs of an earlier push cannot be matched against the
  // coming answer.
  batch = TCatalogPushBatch();
  ojson root;
  // The three arrays are present even when nothing is put in them, so the body has the same shape
  // whichever kind of row is pending.
  root["categories"] = ojson::array();
  root["optionGroups"] = ojson::array();
  root["menus"] = ojson::array();

  // Deleted rows are not filtered out in this or the following queries: a deletion reaches the
  // server as a pending row like any other edit.
  auto categories = dmDatabase->NewQuery(std::string("SELECT * FROM menu_categories WHERE store_profile_id = :s "
                                                     "AND sync_status IN ") +
                                         kPending + " ORDER BY category_id");
  BindText(*categories, "s", storeProfileId);
  categories->Open();
  while (!categories->Eof()) {
    root["categories"].push_back(CategoryJson(*categories));
    batch.CategoryIds.push_back(Text(*categories, "category_id"));
    // The seq as it stands at this moment is what later tells an untouched row from one edited
    // while the push was under way.
    batch.CategorySeqs.push_back(Int(*categories, "local_change_seq"));
    categories->Next();
  }
  categories->Close();

  // A group is sent when it or one of its items is pending. One "sync_error" on the group or any
  // item keeps the whole group back, even if the rest is pending, until RetrySyncErrors or another
  // change clears it.
  auto groups = dmDatabase->NewQuery(
      std::string("SELECT g.* FROM option_groups g WHERE g.store_profile_id = :s AND g.sync_status <> 'sync_error' "
                  "AND NOT EXISTS (SELECT 1 FROM option_items i WHERE i.option_group_id = g.option_group_id AND "
                  "i.sync_status = 'sync_error') AND (g.sync_status IN ") +
      kPending +
      " OR EXISTS (SELECT 1 FROM option_items i WHERE i.option_group_id = g.option_group_id AND i.sync_status IN " +
      kPending + ")) ORDER BY g.option_group_id");
  BindText(*groups, "s", storeProfileId);
  // Takes every item of a chosen group, not just the pending ones, so the server receives the
  // group complete.
  auto items = dmDatabase->NewQuery(
      "SELECT * FROM option_items WHERE option_group_id = :g ORDER BY sort_order, option_item_id");
  groups->Open();
  while (!groups->Eof()) {
    ojson group = OptionGroupJson(*groups);
    const std::string groupId = Text(*groups, "option_group_id");
    batch.OptionGroupIds.push_back(groupId);
    batch.OptionGroupSeqs.push_back(Int(*groups, "local_change_seq"));
    group["items"] = ojson::array();
    BindText(*items, "g", groupId);
    items->Open();
    while (!items->Eof()) {
      group["items"].push_back(OptionItemJson(*items));
      // Items already synced are recorded too. That does no harm when the answer is applied,
      // because the updates there touch pending rows only.
      batch.OptionItemIds.push_back(Text(*items, "option_item_id"));
      batch.OptionItemSeqs.push_back(Int(*items, "local_change_seq"));
      items->Next();
    }
    items->Close();
    root["optionGroups"].push_back(std::move(group));
    groups->Next();
  }
  groups->Close();

  // Follows the groups' rule, with links in place of items. Menus are capped, and the order by
  // updated_at lets those waiting longest go first; menu_id settles ties so the selection is
  // repeatable.
  auto menus = dmDatabase->NewQuery(
      std::string("SELECT m.*, c.server_id AS category_server_id FROM menus m LEFT JOIN menu_categories c ON "
                  "c.category_id = m.category_id WHERE m.store_profile_id = :s AND m.sync_status <> 'sync_error' "
                  "AND NOT EXISTS (SELECT 1 FROM menu_option_groups l WHERE l.menu_id = m.menu_id AND "
                  "l.sync_status = 'sync_error') AND (m.sync_status IN ") +
      kPending +
      " OR EXISTS (SELECT 1 FROM menu_option_groups l WHERE l.menu_id = m.menu_id AND l.sync_status IN " + kPending +
      ")) ORDER BY m.updated_at, m.menu_id LIMIT :cap");
  BindText(*menus, "s", storeProfileId);
  BindInt(*menus, "cap", kMenuBatchCap);
  // Held links are left out here, while their menu still goes with its other links. The join
  // supplies group_server_id for LinkJson.
  auto links = dmDatabase->NewQuery(
      "SELECT l.*, g.server_id AS group_server_id FROM menu_option_groups l LEFT JOIN option_groups g ON "
      "g.option_group_id = l.option_group_id WHERE l.menu_id = :m AND l.sync_status <> 'sync_hold' ORDER BY "
      "l.sort_order, l.menu_option_group_id");
  menus->Open();
  while (!menus->Eof()) {
    ojson menu = MenuJson(*menus);
    const std::string menuId = Text(*menus, "menu_id");
    batch.MenuIds.push_back(menuId);
    batch.MenuSeqs.push_back(Int(*menus, "local_change_seq"));
    menu["optionGroupLinks"] = ojson::array();
    BindText(*links, "m", menuId);
    links->Open();
    while (!links->Eof()) {
      menu["optionGroupLinks"].push_back(LinkJson(*links));
      batch.LinkIds.push_back(Text(*links, "menu_option_group_id"));
      batch.LinkSeqs.push_back(Int(*links, "local_change_seq"));
      links->Next();
    }
    links->Close();
    root["menus"].push_back(std::move(menu));
    menus->Next();
  }
  menus->Close();

  // The setting has no sync status of its own. It is compared with the value last accepted by the
  // server, which ApplyPushMappings stores as the baseline.
  std::string value, updatedAt, baseline, baselineAt;
  const bool hasSetting = ReadSettingRow("sales_menu_images_enabled", value, updatedAt);
  ReadSettingRow("sales_menu_images_last_synced", baseline, baselineAt);
  // Normalised the same way on both sides of the comparison, so " TRUE " against a baseline of
  // "true" is no change. With no baseline at all, "0" is one and is sent.
  batch.ImagesEnabledValue = LowerAscii(TrimText(value));
  batch.ImagesEnabledUpdatedAt = updatedAt;
  batch.StoreSettingsPending =
      hasSetting && !TrimText(updatedAt).empty() && batch.ImagesEnabledValue != LowerAscii(TrimText(baseline));
  // Added only when pending, so an answer to any other push does not move the baseline. Values
  // other than "1" and "true" are sent as false.
  if (batch.StoreSettingsPending)
    root["storeSettings"] = {{"salesMenuImagesEnabled",
                              batch.ImagesEnabledValue == "1" || batch.ImagesEnabledValue == "true"}};

  // Items and links are not counted, as they travel inside their parent: 2 categories, 1 group
  // with 5 items, 3 menus and the setting give 7.
  batch.PendingRowCount = static_cast<int32_t>(batch.CategoryIds.size() + batch.OptionGroupIds.size() +
                                               batch.MenuIds.size() + (batch.StoreSettingsPending ? 1 : 0));
  // With nothing pending BodyJson stays empty, while the batch's other members can still be read.
  if (batch.PendingRowCount > 0) batch.BodyJson = root.dump();
  // The query's LIMIT keeps the count from exceeding the cap, so reaching it is the sign that
  // menus may be left for the next run.
  if (static_cast<int>(batch.MenuIds.size()) >= kMenuBatchCap) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "MenuCatalogSyncService.BuildPushBatch: menu batch capped at %d (more pending next sweep)",
                  kMenuBatchCap);
    LogLine(line);
  }
}

// ---- the push answer ----

void TMenuCatalogSyncService::ApplyPushMappings(const std::string& responseBody, const TCatalogPushBatch& batch) {
  const json root = ReadAnswer(responseBody);
  // An unreadable answer settles nothing: the rows stay pending and are part of the next batch.
  if (!root.is_object()) return;
  const std::string serverTime = ScalarText(root, "serverTime");
  auto mappings = root.find("mappings");
  // Without a mappings object the answer is not applied in any part, conflicts and the setting's
  // baseline included.
  if (mappings == root.end() || !mappings->is_object()) return;
  // Becomes null when the member is absent, which ApplyConflictHolds and the log line below both
  // pass over.
  const json conflicts = root.contains("conflicts") ? root["conflicts"] : json();
  DbWrite([&] {
    // The mappings go first. A link reported both as dropped and in the conflicts is held once,
    // and one the mappings marked synced is not put on hold afterwards.
    for (const auto& t : kTables) ApplyMappingsForTable(t, RowsOf(batch, t), serverTime, *mappings);
    ApplyConflictHolds(conflicts, batch);
    if (batch.StoreSettingsPending) {
      // Only when the setting is still as pushed; a change made meanwhile stays pending.
      auto q = dmDatabase->NewQuery(
          "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) SELECT "
          "'sales_menu_images_last_synced', s.setting_value, 'boolean', :now FROM app_settings s WHERE "
          "s.setting_key = 'sales_menu_images_enabled' AND IFNULL(s.updated_at, '') = :updated_at AND "
          "LOWER(TRIM(IFNULL(s.setting_value, ''))) = :value");
      BindText(*q, "now", TAppClock::NowIso());
      BindText(*q, "updated_at", batch.ImagesEnabledUpdatedAt);
      // Compared with LOWER(TRIM(...)) in the statement because the batch holds the value lowered
      // and trimmed. If the owner changed the setting during the push, the SELECT finds no row,
      // the old baseline remains and the next batch sees the difference.
      BindText(*q, "value", batch.ImagesEnabledValue);
      q->ExecSQL();
    }
  });
  if (conflicts.is_array() && !conflicts.empty())
    LogLine("MenuCatalogSyncService: server resolved " + std::to_string(conflicts.size()) +
            " conflict(s), see server conflict log");
}

// Reads the answer without changing anything. The server removing something shows in one of two
// ways: a mapping with "dropped" true in any table's array, or a conflict won by "delete". The
// first hit is enough.
bool TMenuCatalogSyncService::HasServerSideDrop(const std::string& responseBody) {
  const json root = ReadAnswer(responseBody);
  if (!root.is_object()) return false;
  auto mappings = root.find("mappings");
  if (mappings != root.end() && mappings->is_object())
    for (const auto& t : kTables) {
      auto it = mappings->find(t.MappingArray);
      if (it == mappings->end() || !it->is_array()) continue;
      // Does not ask whether the entry was in the batch, unlike ApplyMappingsForTable; the
      // question here is about the server's side.
      for (const json& m : *it)
        if (m.is_object() && m.contains("dropped") && m["dropped"].is_boolean() && m["dropped"].get<bool>())
          return true;
    }
  auto conflicts = root.find("conflicts");
  if (conflicts != root.end() && conflicts->is_array())
    for (const json& c : *conflicts)
      if (c.is_object() && ScalarText(c, "winner") == "delete") return true;
  return false;
}

// Takes refused rows out of the pending state so that the same body is not built and refused
// again. Rows the answer names get an issue each; if it names none of the batch, every row is
// marked.
void TMenuCatalogSyncService::MarkPushDeadLetter(const std::string& responseBody, const TCatalogPushBatch& batch) {
  const json root = ReadAnswer(responseBody);
  int marked = 0;
  // The tests run from left to right and each allows the next: rows is read only from an object
  // known to contain it.
  if (root.is_object() && root.contains("rows") && root["rows"].is_array() && !root["rows"].empty()) {
    DbWrite([&] {
      // Counts the rows that belonged to the batch, so entries about unknown rows do not keep the
      // fallback below from running.
      for (const json& row : root["rows"])
        if (row.is_object() && MarkOne(row, batch)) ++marked;
    });
  }
  if (marked > 0) {
    LogLine("MenuCatalogSyncService: dead-letter marked " + std::to_string(marked) + " row(s)");
    return;
  }
  LogLine("MenuCatalogSyncService: dead-letter names no batch row; marking whole push batch");
  // Reached for an unreadable body too. Leaving the rows pending would send an identical batch
  // next time.
  MarkWholeBatchError(batch);
}

// ---- counters and retry ----

bool TMenuCatalogSyncService::GetSyncPendingSummary(const std::string& storeProfileId, int& pending, int& errors,
                                                    std::string* failure) {
  // Zeroed before anything can fail, so the caller does not read values left from an earlier call.
  pending = 0;
  errors = 0;
  if (failure) failure->clear();
  try {
    // Items and links are assigned to a store through their group and their menu, hence the joins.
    static const char* kCounts[] = {
        "SELECT sync_status, COUNT(*) FROM menu_categories WHERE store_profile_id = :s GROUP BY sync_status",
        "SELECT sync_status, COUNT(*) FROM option_groups WHERE store_profile_id = :s GROUP BY sync_status",
        "SELECT i.sync_status, COUNT(*) FROM option_items i JOIN option_groups g ON g.option_group_id = "
        "i.option_group_id WHERE g.store_profile_id = :s GROUP BY i.sync_status",
        "SELECT sync_status, COUNT(*) FROM menus WHERE store_profile_id = :s GROUP BY sync_status",
        "SELECT l.sync_status, COUNT(*) FROM menu_option_groups l JOIN menus m ON m.menu_id = l.menu_id WHERE "
        "m.store_profile_id = :s GROUP BY l.sync_status",
    };
    for (const char* sql : kCounts) {
      auto q = dmDatabase->NewQuery(sql);
      BindText(*q, "s", storeProfileId);
      q->Open();
      while (!q->Eof()) {
        const std::string status = q->Field(0).IsNull() ? std::string() : q->Field(0).AsString();
        const int n = static_cast<int>(q->Field(1).AsLargeInt());
        // "synced" and "sync_hold" fall through uncounted; held links have their own counter,
        // GetSyncHoldCount.
        if (status == "sync_error")
          errors += n;
        else if (status == "local_only" || status == "pending_sync")
          pending += n;
        q->Next();
      }
      q->Close();
    }
    return true;
  } catch (const std::exception& e) {
    LogLine(std::string("GetSyncPendingSummary failed: ") + e.what());
    // Some tables may have been added up before the failure. Resetting keeps a partial sum from
    // passing as the total, and the false result tells "could not count" from "nothing pending".
    pending = 0;
    errors = 0;
    if (failure) *failure = UserErrorText(e);
    return false;
  }
}

int TMenuCatalogSyncService::GetSyncHoldCount(const std::string& storeProfileId) {
  // Covers the links alone, since HoldLink puts no other kind of row on hold.
  return CountOfStore(
      "SELECT COUNT(*) FROM menu_option_groups l JOIN menus m ON m.menu_id = l.menu_id WHERE m.store_profile_id "
      "= :s AND l.sync_status = 'sync_hold'",
      storeProfileId, "GetSyncHoldCount");
}

std::vector<TCatalogPullRefusal> TMenuCatalogSyncService::StoredRowsBeyondBounds(TDbReadConnection& db,
                                                                                const std::string& storeProfileId) {
  // Runs the store's own rows through the check meant for a snapshot, on the connection it is
  // given and not on dmDatabase. The check's Boolean is not needed, because an empty list says the
  // same, and the list stops at kMaxListedRefusals.
  std::vector<TCatalogPullRefusal> stored;
  TCatalogPullMerger::CheckSnapshot(
      StoredCatalogDocument([&db](const std::string& sql) { return db.NewQuery(sql); }, storeProfileId), stored,
      kMaxListedRefusals);
  // Comes after the document has been built and checked, when nothing more is read from the
  // connection.
  db.EndRead();
  return stored;
}

void TMenuCatalogSyncService::RecordPullRefusals(const std::string& storeProfileId,
                                                 const std::vector<TCatalogPullRefusal>& refusals,
                                                 const std::vector<TCatalogPullRefusal>& stored) {
  int listed = 0;
  DbWrite([&] {
    // Has to come before the writing. Refusals that still hold are reopened by WriteIssue's
    // upsert, and those no longer reported stay superseded; in the other order the new issues
    // would be closed at once.
    ClosePullIssues(storeProfileId, "superseded");
    // Keeps a row found twice down to one issue. The refused rows are written before the stored
    // ones, so for a row in both lists the server's refusal is the one shown.
    std::set<std::string> written;
    auto write = [&](const TCatalogPullRefusal& r, const char* code, size_t index) {
      // Named by the local row it refuses when there is one, so an edit of
      // that row takes the issue away; a seq of -1 never joins a row's change.
      const bool whole = r.EntityType == TCatalogPullRefusal::kWholeCatalog;
      // Tries the most stable name first: the local row's id, then posUid, then the server id, and
      // last the position in the list. A new menu with "id" 42 and no posUid gets
      // "pull:menu:server-42", the same on every refused pull, so its issue is reopened and not
      // duplicated.
      std::string key =
          whole ? r.EntityType : TCatalogSyncIssueQuery::LocalIdOf(storeProfileId, r.EntityType, r.PosUid, r.ServerId);
      if (key.empty()) key = r.PosUid;
      if (key.empty() && r.ServerId > 0) key = "server-" + std::to_string(r.ServerId);
      // For a row that nothing identifies. The index at least keeps two such rows of one list
      // apart, and the code keeps the two lists apart.
      if (key.empty()) key = std::string(code) + "-" + std::to_string(index);
      const std::string issueId = "pull:" + r.EntityType + ":" + key;
      // Skipped before the counter, so the logged number is that of issues really written.
      if (!written.insert(issueId).second) return;
      WriteIssue(issueId, r.EntityType, key, -1, code, r.Field, RefusalMessage(r), "", r.Name, r.Code);
      ++listed;
    };
    for (size_t i = 0; i < refusals.size(); ++i) write(refusals[i], kPullRefusedCode, i);
    // A refusal of the stored document as a whole is left out, because RefusalMessage would word
    // it as a fault of the server's catalog.
    for (size_t i = 0; i < stored.size(); ++i)
      if (stored[i].EntityType != TCatalogPullRefusal::kWholeCatalog) write(stored[i], kStoredOverLimitsCode, i);
  });
  LogLine("MenuCatalogSyncService: pull refused, " + std::to_string(refusals.size()) + " refused row(s), " +
          std::to_string(stored.size()) + " stored row(s) beyond the bounds, " + std::to_string(listed) +
          " listed");
}

void TMenuCatalogSyncService::ClearPullRefusals(const std::string& storeProfileId) {
  // "resolved" marks the end of the trouble, in contrast to the "superseded" used when a newer
  // list takes over.
  DbWrite([&] { ClosePullIssues(storeProfileId, "resolved"); });
}

int TMenuCatalogSyncService::GetPullRefusalCount(const std::string& storeProfileId) {
  // Filters by the same codes and status as ClosePullIssues, so the count falls to 0 once the
  // issues have been closed.
  return CountOfStore(std::string("SELECT COUNT(*) FROM catalog_sync_issues WHERE store_profile_id = :s AND status = "
                                  "'open' AND error_code IN ") +
                          kPullIssueCodesSql,
                      storeProfileId, "GetPullRefusalCount");
}

// Returns rows to the push without altering their change seq. A row refused again therefore
// reopens its earlier issue with a higher retry count, and one accepted has its issue resolved by
// the mappings. Links on hold are not touched; they wait for ReleaseHeldLinks or an edit.
void TMenuCatalogSyncService::RetrySyncErrors(const std::string& storeProfileId) {
  static const char* kRetries[] = {
      "UPDATE menu_categories SET sync_status = 'pending_sync', updated_at = :now WHERE sync_status = "
      "'sync_error' AND store_profile_id = :s",
      "UPDATE option_groups SET sync_status = 'pending_sync', updated_at = :now WHERE sync_status = 'sync_error' "
      "AND store_profile_id = :s",
      "UPDATE option_items SET sync_status = 'pending_sync', updated_at = :now WHERE sync_status = 'sync_error' "
      "AND option_group_id IN (SELECT option_group_id FROM option_groups WHERE store_profile_id = :s)",
      "UPDATE menus SET sync_status = 'pending_sync', updated_at = :now WHERE sync_status = 'sync_error' AND "
      "store_profile_id = :s",
      "UPDATE menu_option_groups SET sync_status = 'pending_sync', updated_at = :now WHERE sync_status = "
      "'sync_error' AND menu_id IN (SELECT menu_id FROM menus WHERE store_profile_id = :s)",
  };
  // Taken once so that all rows share one time. As the menu batch is ordered by updated_at,
  // retried menus line up behind those that were already waiting.
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    for (const char* sql : kRetries) {
      auto q = dmDatabase->NewQuery(sql);
      BindText(*q, "now", now);
      BindText(*q, "s", storeProfileId);
      q->ExecSQL();
    }
  });
}

}  // namespace varnel
