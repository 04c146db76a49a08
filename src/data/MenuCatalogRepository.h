#pragma once
// The menu catalog of a store profile: categories, menus, option groups with
// their items and the links that attach groups to menus. This unit holds the
// records, the interface, the reading operations (columns a reader tests for
// presence fall back to their defaults, so an older database still reads) and
// the writing ones with their sync bookkeeping.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

enum class TOptionSelectionType : uint8_t { ostSingle = 0, ostMultiple = 1 };

struct TMenuCategoryInfo {
  std::string CategoryId;
  std::string CategoryCode;
  std::string Name;
  int32_t SortOrder = 0;
  bool IsActive = true;
  bool HasDefaultTaxTreatment = false;
  TTaxTreatment DefaultTaxTreatment = TTaxTreatment::ttTaxable;
  std::string KitchenPrinterProfileCode;
};

struct TMenuCatalogItem {
  std::string MenuId;
  std::string MenuCode;
  std::string CategoryId;
  std::string Name;
  std::string Description;
  int64_t BasePrice = 0;
  int32_t SortOrder = 0;
  bool IsSoldOut = false;
  bool IsOpenPrice = false;
  bool IsHidden = false;
  bool IsRecommended = false;
  bool TrackRemainingQty = false;
  int32_t RemainingQty = 0;
  bool HasRemainingQty = false;
  int32_t RemainingQtyRevision = 0;
  // Set by the menu editor when the count was typed in; the store never
  // reads or writes it.
  bool RemainingQtyEdited = false;
  bool HasTaxTreatment = false;
  TTaxTreatment TaxTreatment = TTaxTreatment::ttTaxable;
  TTaxTreatment EffectiveTaxTreatment = TTaxTreatment::ttTaxable;
  std::string TaxDefinitionId;
  TDiscountKind AutoDiscountKind = dkNone;
  int64_t AutoDiscountValue = 0;
  int32_t AutoDiscountMinQuantity = 0;
  std::string AutoDiscountReason;
  std::string KitchenRouteMode = "legacy";
  std::string KitchenPrinterProfileCode;
  std::string ImagePresetKey;
  std::string ButtonColor;
  std::string FontColor;
  std::string ImageCustomFile;
  std::string SyncStatus;
  std::string IssueErrorCode;
  std::string IssueErrorMessage;
};

struct TOptionItemInfo {
  std::string OptionItemId;
  std::string OptionGroupId;
  std::string ItemCode;
  std::string Name;
  int64_t PriceDelta = 0;
  bool IsDefault = false;
  bool IsHidden = false;
  int32_t SortOrder = 0;
};

struct TOptionGroupInfo {
  std::string OptionGroupId;
  std::string StoreProfileId;
  std::string GroupCode;
  std::string Name;
  TOptionSelectionType SelectionType = TOptionSelectionType::ostSingle;
  int32_t MinSelectCount = 0;
  int32_t MaxSelectCount = 0;
  bool AllowDuplicate = false;
  int32_t SortOrder = 0;
  bool IsActive = false;
  std::vector<TOptionItemInfo> Items;
};

struct TMenuOptionGroupLinkInfo {
  std::string MenuOptionGroupId;
  std::string MenuId;
  std::string OptionGroupId;
  int32_t SortOrder = 0;
  bool HasRequiredOverride = false;
  bool IsRequired = false;
  bool HasMinSelectOverride = false;
  int32_t MinSelect = 0;
  bool HasMaxSelectOverride = false;
  int32_t MaxSelect = 0;
  TOptionGroupInfo Group;
};

struct TCatalogSyncErrorInfo {
  std::string EntityType;
  std::string LocalId;
  std::string DisplayName;
  std::string Code;
  std::string MenuId;
  std::string OptionGroupId;
  bool IsDeleted = false;
  bool ParentDeleted = false;
  std::string ErrorCode;
  std::string FieldName;
  std::string ErrorMessage;
  std::string ConflictCode;
  int32_t LocalChangeSeq = 0;
  bool IsHold = false;
};

// Where the next page of the sync issue list starts: after the last issue
// read, by its kind (the list's sources in order) and its display name and
// id within it. A fresh cursor starts at the first issue.
struct TCatalogSyncIssueCursor {
  int Source = 0;
  bool Started = false;
  std::string DisplayName;
  std::string LocalId;
  bool AtEnd = false;
};

// Every catalog read and write. Each write marks the row 'pending_sync', raises
// its local_change_seq (1 for a new row), stamps updated_at and supersedes the
// row's open sync issues; rows are soft-deleted, only links are removed.
class IMenuCatalogRepository {
 public:
  virtual ~IMenuCatalogRepository() = default;

  // Menus of the store, deleted and hidden ones included.
  virtual int32_t CountMenus(const std::string& storeProfileId) = 0;
  virtual void ListActiveCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out) = 0;
  // What the sales screen offers: visible menus whose category (if any) is live.
  virtual void ListSaleMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) = 0;
  // Groups with their visible items.
  virtual void ListOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) = 0;
  virtual void ListOptionGroupsWithAllItems(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) = 0;
  virtual void ListCatalogSyncIssues(const std::string& storeProfileId, std::vector<TCatalogSyncErrorInfo>& out) = 0;
  // The same list a page at a time: appends up to limit issues after the
  // cursor and moves it past them (limit 0: the rest).
  virtual void ListCatalogSyncIssuePage(const std::string& storeProfileId, TCatalogSyncIssueCursor& cursor,
                                        int32_t limit, std::vector<TCatalogSyncErrorInfo>& out) = 0;
  // Whether the list holds a refused row, not only held links.
  virtual bool HasRefusedCatalogRows(const std::string& storeProfileId) = 0;
  // The held links of one option group, in the list's order.
  virtual void ListHeldLinksOfGroup(const std::string& storeProfileId, const std::string& optionGroupId,
                                    std::vector<TCatalogSyncErrorInfo>& out) = 0;
  virtual void ListMenuOptionGroups(const std::string& menuId, std::vector<TMenuOptionGroupLinkInfo>& out) = 0;
  // Every link of the store's live groups; only menu, group, order and required are filled.
  virtual void ListOptionGroupLinks(const std::string& storeProfileId, std::vector<TMenuOptionGroupLinkInfo>& out) = 0;
  virtual void ListAllCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out) = 0;
  virtual void ListManagementCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out) = 0;
  virtual void ListManagementMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) = 0;
  virtual void ListAllMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) = 0;
  virtual void ListManagementOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) = 0;
  virtual bool FindCategoryByCode(const std::string& storeProfileId, const std::string& code,
                                  TMenuCategoryInfo& out) = 0;
  virtual bool FindMenuByCode(const std::string& storeProfileId, const std::string& code, TMenuCatalogItem& out) = 0;
  virtual bool FindOptionGroupByCode(const std::string& storeProfileId, const std::string& code,
                                     TOptionGroupInfo& out) = 0;
  // The link as stored (overrides only); Group stays empty.
  virtual bool FindMenuOptionGroupLink(const std::string& menuId, const std::string& optionGroupId,
                                       TMenuOptionGroupLinkInfo& out) = 0;
  // The menu's stored tax group (the management list leaves it out); false
  // without such a menu.
  virtual bool FindMenuTaxDefinitionId(const std::string& menuId, std::string& taxDefinitionId) = 0;

  // Writes. A new row's id is made here; the category and the menu are taken
  // by value (the new id is not handed back), the group and the link get it
  // written into the caller's record. Each write joins the caller's write
  // transaction or, without one, commits its own, so a failed write leaves
  // nothing of itself behind.
  virtual void SaveCategory(const TMenuCategoryInfo& category, const std::string& storeProfileId) = 0;
  virtual void DeleteCategory(const std::string& categoryId) = 0;
  virtual void SaveMenu(const TMenuCatalogItem& menu, const std::string& storeProfileId) = 0;
  // Deletes and hides the menu and deletes its live barcodes; its links stay.
  virtual void DeleteMenu(const std::string& menuId) = 0;
  // Afterwards exactly the group's Items are live; every other item of it is deleted and hidden.
  virtual void SaveOptionGroup(TOptionGroupInfo& group, const std::string& storeProfileId) = 0;
  virtual void SaveMenuOptionGroupLink(TMenuOptionGroupLinkInfo& link) = 0;
  virtual void DeleteMenuOptionGroupLink(const std::string& linkId) = 0;
  // Removes the group's links, touches each menu that used it, deletes the group and its items.
  virtual void DeleteOptionGroup(const std::string& optionGroupId) = 0;
};

class TMenuCatalogRepository : public IMenuCatalogRepository {
 public:
  static std::shared_ptr<IMenuCatalogRepository> Create();

  int32_t CountMenus(const std::string& storeProfileId) override;
  void ListActiveCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out) override;
  void ListSaleMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) override;
  void ListOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) override;
  void ListOptionGroupsWithAllItems(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) override;
  void ListCatalogSyncIssues(const std::string& storeProfileId, std::vector<TCatalogSyncErrorInfo>& out) override;
  void ListCatalogSyncIssuePage(const std::string& storeProfileId, TCatalogSyncIssueCursor& cursor, int32_t limit,
                                std::vector<TCatalogSyncErrorInfo>& out) override;
  bool HasRefusedCatalogRows(const std::string& storeProfileId) override;
  void ListHeldLinksOfGroup(const std::string& storeProfileId, const std::string& optionGroupId,
                            std::vector<TCatalogSyncErrorInfo>& out) override;
  void ListMenuOptionGroups(const std::string& menuId, std::vector<TMenuOptionGroupLinkInfo>& out) override;
  void ListOptionGroupLinks(const std::string& storeProfileId, std::vector<TMenuOptionGroupLinkInfo>& out) override;
  void ListAllCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out) override;
  void ListManagementCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out) override;
  void ListManagementMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) override;
  void ListAllMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) override;
  void ListManagementOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) override;
  bool FindCategoryByCode(const std::string& storeProfileId, const std::string& code,
                          TMenuCategoryInfo& out) override;
  bool FindMenuByCode(const std::string& storeProfileId, const std::string& code, TMenuCatalogItem& out) override;
  bool FindOptionGroupByCode(const std::string& storeProfileId, const std::string& code,
                             TOptionGroupInfo& out) override;
  bool FindMenuOptionGroupLink(const std::string& menuId, const std::string& optionGroupId,
                               TMenuOptionGroupLinkInfo& out) override;
  bool FindMenuTaxDefinitionId(const std::string& menuId, std::string& taxDefinitionId) override;

  void SaveCategory(const TMenuCategoryInfo& category, const std::string& storeProfileId) override;
  void DeleteCategory(const std::string& categoryId) override;
  void SaveMenu(const TMenuCatalogItem& menu, const std::string& storeProfileId) override;
  void DeleteMenu(const std::string& menuId) override;
  void SaveOptionGroup(TOptionGroupInfo& group, const std::string& storeProfileId) override;
  void SaveMenuOptionGroupLink(TMenuOptionGroupLinkInfo& link) override;
  void DeleteMenuOptionGroupLink(const std::string& linkId) override;
  void DeleteOptionGroup(const std::string& optionGroupId) override;

  // The group's live items by sort order, then name.
  static std::vector<TOptionItemInfo> ListOptionItems(const std::string& optionGroupId, bool includeHidden);
  static std::string SelectionTypeToText(TOptionSelectionType type);
  // "multiple" in any ASCII case; anything else single.
  static TOptionSelectionType SelectionTypeFromText(const std::string& text);
};

}  // namespace varnel
