#pragma once
// The catalog rows the back office refused and the menu-option links the
// sync held back, each with its newest open issue, then the rows a refused
// pull named, read a page at a time: by kind (category, menu, link, option
// group, option item, refused in the pull), then display name and id, each
// page starting after the last row of the one before through an index on
// the kind's table, so a page far down costs what the first does.
#include <cstdint>
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"

namespace varnel {

// The issues a refused pull of the back office's catalog raises, listed
// after the refused rows of the push: a row of the snapshot the store's
// bounds refuse, and a row stored here (before those bounds) that they refuse.
inline constexpr const char* kPullRefusedCode = "pull_refused";
inline constexpr const char* kStoredOverLimitsCode = "over_limits";
// Both codes as a statement's list.
inline constexpr const char* kPullIssueCodesSql = "('pull_refused', 'over_limits')";
// The kind of the issue of a snapshot refused as a whole (no row to name).
inline constexpr const char* kWholeCatalogEntity = "catalog";

class TCatalogSyncIssueQuery {
 public:
  // Appends up to limit issues after the cursor and moves it past them;
  // limit 0 reads all that are left. A page shorter than asked marks the end.
  static void LoadPage(const std::string& storeProfileId, TCatalogSyncIssueCursor& cursor, int32_t limit,
                       std::vector<TCatalogSyncErrorInfo>& rows);
  // Whether any issue is a refused row rather than a held link.
  static bool HasRefusedRows(const std::string& storeProfileId);
  // The local id of the store's row of that kind with this id (a posUid) or
  // server id, the posUid first; empty when there is none.
  static std::string LocalIdOf(const std::string& storeProfileId, const std::string& entityType,
                               const std::string& posUid, int64_t serverId);
  // The held links of one option group, in the list's order.
  static void HeldLinksOfGroup(const std::string& storeProfileId, const std::string& optionGroupId,
                               std::vector<TCatalogSyncErrorInfo>& rows);
  // SQLite's plan for a page of each kind after a cursor, one step a line,
  // the steps of a subquery indented under the one that runs it.
  static std::string ExplainPage(const std::string& storeProfileId);
};

}  // namespace varnel
