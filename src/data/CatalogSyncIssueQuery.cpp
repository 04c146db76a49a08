#include "data/CatalogSyncIssueQuery.h"

#include <iterator>

#include "core/AppDbUtils.h"
#include "core/Database.h"

namespace varnel {

namespace {

// One kind of issue: its rows, how the list names and orders them, and
// which sync states it lists. Only these fixed texts are pasted into the
// statements; every value is bound.
struct TIssueSource {
  const char* EntityType;
  const char* TableName;
  const char* IdColumn;
  const char* Columns;
  // The row table as r with its joins, and the store's condition.
  const char* From;
  const char* Store;
  // The rows listed, and those of them that are refused (not held).
  const char* Listed;
  const char* Refused;
  // What the list shows as the name, and orders the kind by.
  const char* Name;
  // The rows are issues themselves (a refused pull's), not rows joined with
  // their newest issue; their kind is their own.
  bool OwnIssue = false;
};

constexpr const char* kSyncError = "r.sync_status = 'sync_error'";
// Through the index on (store, status, display name, id).
const std::string kPullIssues = std::string("r.status = 'open' AND r.error_code IN ") + kPullIssueCodesSql;

// In the list's order of kinds. The refused rows of a kind are found, in
// name order, through the index on (store, sync state, name, id) of its
// table. A link's name joins its menu's and its group's, so no index can
// order it: its rows are found through the sync state and ordered among
// themselves, which are only the links refused or held.
const TIssueSource kSources[] = {
    {"category", "menu_categories", "category_id",
     "r.category_id AS local_id, r.name AS display_name, r.category_code AS code, '' AS menu_id, '' AS "
     "option_group_id, r.is_deleted AS is_deleted, 0 AS parent_deleted, 0 AS is_hold",
     "menu_categories r", "r.store_profile_id = :store_profile_id", kSyncError, kSyncError, "r.name"},
    {"menu", "menus", "menu_id",
     "r.menu_id AS local_id, r.name AS display_name, r.menu_code AS code, r.menu_id AS menu_id, '' AS "
     "option_group_id, r.is_deleted AS is_deleted, 0 AS parent_deleted, 0 AS is_hold",
     "menus r", "r.store_profile_id = :store_profile_id", kSyncError, kSyncError, "r.name"},
    {"menu_option_group", "menu_option_groups", "menu_option_group_id",
     "r.menu_option_group_id AS local_id, m.name || ' / ' || COALESCE(g.name, r.option_group_id) AS "
     "display_name, m.menu_code AS code, r.menu_id AS menu_id, r.option_group_id AS option_group_id, 0 AS "
     "is_deleted, m.is_deleted AS parent_deleted, CASE WHEN r.sync_status = 'sync_hold' THEN 1 ELSE 0 END AS "
     "is_hold",
     "menu_option_groups r CROSS JOIN menus m ON m.menu_id = r.menu_id LEFT JOIN option_groups g ON "
     "g.option_group_id = r.option_group_id",
     "m.store_profile_id = :store_profile_id", "r.sync_status IN ('sync_error', 'sync_hold')", kSyncError,
     "m.name || ' / ' || COALESCE(g.name, r.option_group_id)"},
    {"option_group", "option_groups", "option_group_id",
     "r.option_group_id AS local_id, r.name AS display_name, r.group_code AS code, '' AS menu_id, "
     "r.option_group_id AS option_group_id, r.is_deleted AS is_deleted, 0 AS parent_deleted, 0 AS is_hold",
     "option_groups r", "r.store_profile_id = :store_profile_id", kSyncError, kSyncError, "r.name"},
    {"option_item", "option_items", "option_item_id",
     "r.option_item_id AS local_id, r.name AS display_name, r.item_code AS code, '' AS menu_id, "
     "r.option_group_id AS option_group_id, r.is_deleted AS is_deleted, g.is_deleted AS parent_deleted, 0 AS "
     "is_hold",
     "option_items r CROSS JOIN option_groups g ON g.option_group_id = r.option_group_id",
     "g.store_profile_id = :store_profile_id", kSyncError, kSyncError, "r.name"},
    // What a list row needs of the local row the issue names, when there is one.
    {"pull_refused", "catalog_sync_issues", "issue_id",
     "r.entity_type AS entity_type, r.local_id AS local_id, r.display_name AS display_name, r.display_code AS "
     "code, CASE r.entity_type WHEN 'menu' THEN r.local_id WHEN 'menu_option_group' THEN IFNULL((SELECT l.menu_id "
     "FROM menu_option_groups l WHERE l.menu_option_group_id = r.local_id), '') ELSE '' END AS menu_id, CASE "
     "r.entity_type WHEN 'option_group' THEN r.local_id WHEN 'option_item' THEN IFNULL((SELECT oi.option_group_id "
     "FROM option_items oi WHERE oi.option_item_id = r.local_id), '') ELSE '' END AS option_group_id, 0 AS "
     "is_deleted, 0 AS parent_deleted, 0 AS is_hold",
     "catalog_sync_issues r", "r.store_profile_id = :store_profile_id", kPullIssues.c_str(), kPullIssues.c_str(),
     "r.display_name",
     true},
};
constexpr int kSourceCount = static_cast<int>(std::size(kSources));
constexpr int kLinkSource = 2;

// The newest open issue of the row (alias r) raised for its current change.
std::string LatestIssueJoin(const TIssueSource& src) {
  return std::string(
             " LEFT JOIN catalog_sync_issues i ON i.issue_id = (SELECT x.issue_id FROM catalog_sync_issues x WHERE "
             "x.store_profile_id = :store_profile_id AND x.local_id = r.") +
         src.IdColumn +
         " AND x.entity_type IN (:entity_type, :table_name) AND x.status = 'open' AND IFNULL(x.local_change_seq, 0) = "
         "IFNULL(r.local_change_seq, 0) ORDER BY x.updated_at DESC, x.issue_id DESC LIMIT 1)";
}

constexpr const char* kIssueColumns =
    "i.error_code AS issue_error_code, i.field_name AS issue_field_name, i.error_message AS issue_error_message, "
    "i.conflict_code AS issue_conflict_code, IFNULL(r.local_change_seq, 0) AS row_change_seq";
constexpr const char* kOwnIssueColumns =
    "r.error_code AS issue_error_code, r.field_name AS issue_field_name, r.error_message AS issue_error_message, "
    "r.conflict_code AS issue_conflict_code, 0 AS row_change_seq";

std::string PageSql(const TIssueSource& src, bool afterCursor, bool limited, const std::string& extra = "") {
  std::string sql = std::string("SELECT r.") + src.IdColumn + " AS cursor_key, " + src.Columns + ", " +
                    (src.OwnIssue ? kOwnIssueColumns : kIssueColumns) + " FROM " + src.From +
                    (src.OwnIssue ? std::string() : LatestIssueJoin(src)) + " WHERE " + src.Store + " AND " +
                    src.Listed + extra;
  if (afterCursor) sql += std::string(" AND (") + src.Name + ", r." + src.IdColumn + ") > (:after_name, :after_id)";
  sql += std::string(" ORDER BY ") + src.Name + ", r." + src.IdColumn;
  if (limited) sql += " LIMIT :lim";
  return sql;
}

void BindPage(TSqlQuery& q, const TIssueSource& src, const std::string& storeProfileId,
              const TCatalogSyncIssueCursor& cursor, int32_t limit) {
  q.ParamByName("store_profile_id").SetAsString(storeProfileId);
  if (!src.OwnIssue) {
    q.ParamByName("entity_type").SetAsString(src.EntityType);
    q.ParamByName("table_name").SetAsString(src.TableName);
  }
  if (cursor.Started) {
    q.ParamByName("after_name").SetAsString(cursor.DisplayName);
    q.ParamByName("after_id").SetAsString(cursor.LocalId);
  }
  if (limit > 0) q.ParamByName("lim").SetAsInteger(limit);
}

TCatalogSyncErrorInfo ReadIssue(const TSqlQuery& q, const TIssueSource& src) {
  TCatalogSyncErrorInfo e;
  e.EntityType = src.OwnIssue ? FieldText(q, "entity_type") : src.EntityType;
  e.LocalId = FieldText(q, "local_id");
  e.DisplayName = FieldText(q, "display_name");
  e.Code = FieldText(q, "code");
  e.MenuId = FieldText(q, "menu_id");
  e.OptionGroupId = FieldText(q, "option_group_id");
  e.IsDeleted = FieldFlag(q, "is_deleted");
  e.ParentDeleted = FieldFlag(q, "parent_deleted");
  e.ErrorCode = FieldText(q, "issue_error_code");
  e.FieldName = FieldText(q, "issue_field_name");
  e.ErrorMessage = FieldText(q, "issue_error_message");
  e.ConflictCode = FieldText(q, "issue_conflict_code");
  e.LocalChangeSeq = static_cast<int32_t>(FieldInt(q, "row_change_seq"));
  e.IsHold = FieldFlag(q, "is_hold");
  return e;
}

}  // namespace

void TCatalogSyncIssueQuery::LoadPage(const std::string& storeProfileId, TCatalogSyncIssueCursor& cursor,
                                      int32_t limit, std::vector<TCatalogSyncErrorInfo>& rows) {
  int32_t left = limit;
  while (!cursor.AtEnd) {
    if (cursor.Source < 0 || cursor.Source >= kSourceCount) {
      cursor.AtEnd = true;
      return;
    }
    const TIssueSource& src = kSources[cursor.Source];
    auto q = dmDatabase->NewQuery(PageSql(src, cursor.Started, limit > 0));
    BindPage(*q, src, storeProfileId, cursor, left);
    int32_t read = 0;
    for (q->Open(); !q->Eof(); q->Next()) {
      rows.push_back(ReadIssue(*q, src));
      cursor.Started = true;
      cursor.DisplayName = rows.back().DisplayName;
      cursor.LocalId = FieldText(*q, "cursor_key");
      ++read;
    }
    q->Close();
    if (limit > 0 && (left -= read) == 0) return;
    // This kind is done; the next one starts at its first row.
    const int next = cursor.Source + 1;
    cursor = TCatalogSyncIssueCursor();
    cursor.Source = next;
  }
}

std::string TCatalogSyncIssueQuery::LocalIdOf(const std::string& storeProfileId, const std::string& entityType,
                                              const std::string& posUid, int64_t serverId) {
  if (posUid.empty() && serverId <= 0) return std::string();
  for (const TIssueSource& src : kSources) {
    if (src.OwnIssue || entityType != src.EntityType) continue;
    const std::string id = std::string("r.") + src.IdColumn;
    auto q = dmDatabase->NewQuery("SELECT " + id + " AS id FROM " + src.From + " WHERE " + src.Store + " AND (" + id +
                                  " = :uid OR r.server_id = :sid) ORDER BY " + id + " = :uid DESC LIMIT 1");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->ParamByName("uid").SetAsString(posUid);
    if (serverId > 0)
      q->ParamByName("sid").SetAsString(std::to_string(serverId));
    else
      q->ParamByName("sid").Clear();
    q->Open();
    const std::string found = q->Eof() ? std::string() : FieldText(*q, "id");
    q->Close();
    return found;
  }
  return std::string();
}

bool TCatalogSyncIssueQuery::HasRefusedRows(const std::string& storeProfileId) {
  for (const TIssueSource& src : kSources) {
    auto q = dmDatabase->NewQuery(std::string("SELECT 1 FROM ") + src.From + " WHERE " + src.Store + " AND " +
                                  src.Refused + " LIMIT 1");
    q->ParamByName("store_profile_id").SetAsString(storeProfileId);
    q->Open();
    const bool found = !q->Eof();
    q->Close();
    if (found) return true;
  }
  return false;
}

void TCatalogSyncIssueQuery::HeldLinksOfGroup(const std::string& storeProfileId, const std::string& optionGroupId,
                                              std::vector<TCatalogSyncErrorInfo>& rows) {
  const TIssueSource& src = kSources[kLinkSource];
  auto q = dmDatabase->NewQuery(
      PageSql(src, false, false, " AND r.sync_status = 'sync_hold' AND r.option_group_id = :option_group_id COLLATE NOCASE"));
  BindPage(*q, src, storeProfileId, TCatalogSyncIssueCursor(), 0);
  q->ParamByName("option_group_id").SetAsString(optionGroupId);
  for (q->Open(); !q->Eof(); q->Next()) rows.push_back(ReadIssue(*q, src));
  q->Close();
}

std::string TCatalogSyncIssueQuery::ExplainPage(const std::string& storeProfileId) {
  TCatalogSyncIssueCursor cursor;
  cursor.Started = true;
  cursor.DisplayName = "~";
  std::string plan;
  for (const TIssueSource& src : kSources) {
    auto q = dmDatabase->NewQuery("EXPLAIN QUERY PLAN " + PageSql(src, true, true));
    BindPage(*q, src, storeProfileId, cursor, 100);
    plan += std::string(src.EntityType) + ":\n";
    // Steps of a subquery are indented under the step that runs them.
    std::vector<std::pair<int64_t, int>> depth;  // step id, its depth
    for (q->Open(); !q->Eof(); q->Next()) {
      const int64_t parent = FieldInt(*q, "parent");
      int level = 0;
      for (const auto& [id, d] : depth)
        if (id == parent) level = d + 1;
      depth.emplace_back(FieldInt(*q, "id"), level);
      plan += std::string(2 * level, ' ') + FieldText(*q, "detail") + "\n";
    }
    q->Close();
  }
  return plan;
}

}  // namespace varnel
