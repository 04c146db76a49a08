#pragma once
// Merges the back office's catalog snapshot into the local catalog tables,
// a few rows per step so that the UI thread stays responsive. A row changed
// here and not yet pushed keeps its local values; rows missing from the
// snapshot are never deleted (deletions arrive flagged), only synced
// menu-option links of merged menus are pruned.
//
// A main terminal's catalog (the hub's) has the same shape, its rows named
// by their local ids alone: without "categoryId" a menu names its category
// by "categoryPosUid", without "menuId" and "optionGroupId" a link its menu
// and group by "menuPosUid" and "optionGroupPosUid", and a row without "id"
// keeps the server id it has. Merged with
// HideMenusNotInSnapshot, a menu of the store the snapshot does not list is
// hidden: a sub terminal offers what its main sells.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/JsonInput.h"
#include "data/CatalogSyncIssueQuery.h"

namespace varnel {

class TSqlQuery;

struct TLocalRowState {
  bool Found = false;
  std::string LocalId;
  bool Dirty = false;  // "pending_sync", "sync_error" or "sync_hold"
};

// A row of a pulled snapshot that the store's bounds refuse (or the snapshot
// as a whole), with what identifies it in the owner's list of sync errors.
struct TCatalogPullRefusal {
  static constexpr const char* kWholeCatalog = kWholeCatalogEntity;
  // NotShown: a name no card shows (IsCatalogNameWithinLimits).
  enum class TKind { Other, WrongKind, TooLong, OutOfRange, Missing, NotShown };
  std::string EntityType;  // "category", "option_group", "option_item", "menu", "menu_option_group" or kWholeCatalog
  int64_t ServerId = 0;    // the row's "id" when it is a whole number above 0
  std::string PosUid;      // the row's "posUid" when it is a record id
  std::string Name;        // the row's name as a list can show it, shortened with "…"
  std::string Code;        // the row's code when it is a record id
  std::string Field;       // the member refused
  TKind Kind = TKind::Other;
  int64_t Limit = 0;       // the longest text (TooLong) or the value refused (OutOfRange)
  std::string Reason;      // as logged: the row's place, the member and why
  std::string Detail;      // the member and why, without the place
};

class TCatalogPullMerger {
 public:
  enum TPhase : int {
    kStoreSettings = 0,
    kCategories = 1,
    kOptionGroups = 2,
    kOptionItems = 3,
    kMenus = 4,
    kLinks = 5,
    kCollectStale = 6,
    kDeleteStale = 7,
    kUnhideStaged = 8,
    kStoreEtag = 9,
    kDone = 10,
    kHideUnlisted = 11,  // after the links, before the staged menus are shown
  };

  // Reads the body (size and nesting bounded) and checks it; raises with the
  // reason when it is no snapshot a store could hold.
  TCatalogPullMerger(const std::string& body, std::string etagKey, std::string storeProfileId);
  // A snapshot CheckSnapshot accepted (the sync thread reads and checks it
  // off the UI thread).
  struct TCheckedSnapshot {
    nlohmann::json Root;
  };
  TCatalogPullMerger(TCheckedSnapshot snapshot, std::string etagKey, std::string storeProfileId);
  ~TCatalogPullMerger();
  TCatalogPullMerger(const TCatalogPullMerger&) = delete;
  TCatalogPullMerger& operator=(const TCatalogPullMerger&) = delete;

  // One write transaction of at most maxRows rows, ending early once a row
  // was handled and 40 ms have passed; true when the merge is complete.
  // Rolls the chunk back and raises on any failure.
  bool Step(int maxRows);
  int Phase() const { return phase_; }
  // Before the first step.
  void HideMenusNotInSnapshot() { hideUnlisted_ = true; }
  // Every row of the snapshot read as the merge reads it and held to what a
  // store can hold (the same bounds as the screens and a CSV package): a
  // value of the wrong kind, out of range, a name too long or missing, an id
  // that is no record id. False with the first reason; then nothing of the
  // snapshot may be merged.
  static bool CheckSnapshot(const nlohmann::json& root, std::string& reason);
  // The same check naming every refused row, in the snapshot's order, up to
  // maxRows of them (0: all); a snapshot refused as a whole gives one
  // refusal of kWholeCatalog. True when nothing is refused.
  static bool CheckSnapshot(const nlohmann::json& root, std::vector<TCatalogPullRefusal>& refusals, size_t maxRows);
  static TJsonInputLimits SnapshotLimits();
  int32_t AppliedRows() const { return applied_; }

 private:
  TSqlQuery& Query(const std::string& sql);
  TLocalRowState FindLocalRow(const char* table, const char* keyColumn, bool ignoreCode, bool codeWithinStore,
                              const std::string& code, const char* codeColumn, int64_t serverId,
                              const std::string& posUid);
  TLocalRowState ReadRow(const std::string& sql, const std::string& value, bool withStore);

  int RunPhase();
  int MergeStoreSettings();
  int MergeNextCategory();
  int MergeNextOptionGroup();
  int MergeNextOptionItem();
  int MergeNextMenu();
  int MergeNextLink();
  int CollectStaleLinks();
  int DeleteNextStaleLink();
  int UnhideNextStagedMenu();
  int HideNextUnlistedMenu();
  int StoreEtag();
  // The phase after the links: the unlisted menus when they are hidden.
  TPhase AfterLinks() const { return hideUnlisted_ ? kHideUnlisted : kUnhideStaged; }

  const nlohmann::json& Array(const char* key) const;

  std::string etagKey_, storeProfileId_, now_;
  nlohmann::json root_;
  int phase_ = kStoreSettings;
  size_t index_ = 0;      // within the current array
  size_t itemIndex_ = 0;  // within the current group's items
  int32_t applied_ = 0;
  std::map<int64_t, std::string> categories_, optionGroups_, menus_;
  // The same by the rows' posUid (a main terminal's catalog names its rows so).
  std::map<std::string, std::string> categoriesByUid_, optionGroupsByUid_, menusByUid_;
  bool hideUnlisted_ = false;
  bool unlistedCollected_ = false;
  std::vector<std::string> unlistedMenus_;
  std::vector<std::pair<std::string, int>> staged_;  // inserted menu -> its pulled "isHidden"
  std::set<std::string> dirtyMenus_, keptLinks_;
  std::vector<std::string> staleLinks_, menusToCheck_;
  std::string currentGroupId_;
  std::map<std::string, std::unique_ptr<TSqlQuery>> queries_;
};

}  // namespace varnel
