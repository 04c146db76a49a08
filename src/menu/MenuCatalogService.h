#pragma once
// The one way the rest of the program reads and changes the menu catalog.
// Reads are handed unchanged to the catalog repository, and a repository
// error reaches the caller as it was raised. Writes add the master-terminal
// guard, one write transaction around the whole change (joining the
// caller's when one runs), the remaining-quantity "set" of an edited menu
// and, once the change stands, the web-order snapshot and catalog sync
// marks. Each owner keeps its own instance; UI thread only.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"

namespace varnel {

// A catalog write on a terminal that may not change the catalog. The text
// is the same in every language.
class EMenuCatalogEditNotAllowed : public std::runtime_error {
 public:
  EMenuCatalogEditNotAllowed();
  static constexpr const char* kMessage = "상품정보는 메인포스에서만 수정할 수 있습니다.";
};

// A catalog write with a name no card or receipt line can show; the text is
// the name rule in the thread's language.
class EMenuCatalogNameRefused : public std::runtime_error {
 public:
  EMenuCatalogNameRefused();
};

// A catalog write with a price beyond a catalog price's bound
// (kMaxCatalogPriceMinor) or below 0.
class EMenuCatalogPriceRefused : public std::runtime_error {
 public:
  EMenuCatalogPriceRefused();
};

class TMenuCatalogService {
 public:
  // Keeps the given repository; without one it makes the local one.
  explicit TMenuCatalogService(std::shared_ptr<IMenuCatalogRepository> repository = nullptr);

  // Raises EMenuCatalogEditNotAllowed unless this is the master terminal
  // and not a sub terminal.
  static void EnsureCanEdit();

  // The kitchen printer a new menu of the category starts with, as the menu
  // stores it: the category's kitchen printer (its code names an enabled
  // kitchen printer), else the store's one enabled kitchen printer, each as
  // mode "profile" and that printer's code; "none" and no code when there is
  // neither (no printer, or several and none named by the category).
  static void NewMenuKitchenRoute(const TMenuCategoryInfo& category, std::string& mode, std::string& code);

  // Active, not deleted categories by sort order and name.
  void ListActiveCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out);
  // Every category that is not deleted, inactive ones too.
  void ListCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out);
  // Menus for sale by sort order and name.
  void ListSaleMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out);
  // Every menu that is not deleted, hidden ones too, with its sync state.
  void ListManagementMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out);
  // The store's option groups with their visible items.
  void ListOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out);
  // The same with hidden items too.
  void ListOptionGroupsWithHiddenItems(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out);
  void ListCatalogSyncIssues(const std::string& storeProfileId, std::vector<TCatalogSyncErrorInfo>& out);
  // The same list a page at a time after the cursor (limit 0: the rest).
  void ListCatalogSyncIssuePage(const std::string& storeProfileId, TCatalogSyncIssueCursor& cursor, int32_t limit,
                                std::vector<TCatalogSyncErrorInfo>& out);
  // Whether the list holds a refused row, not only held links.
  bool HasRefusedCatalogRows(const std::string& storeProfileId);
  // The held links of one option group, in the list's order.
  void ListHeldLinksOfGroup(const std::string& storeProfileId, const std::string& optionGroupId,
                            std::vector<TCatalogSyncErrorInfo>& out);
  // The menu's option groups with every item (hidden ones too); empty when it has none.
  void ListMenuOptionGroups(const std::string& menuId, std::vector<TMenuOptionGroupLinkInfo>& out);
  // Every menu-to-group link of the store (menu, group, order, required).
  void ListOptionGroupLinks(const std::string& storeProfileId, std::vector<TMenuOptionGroupLinkInfo>& out);
  // The menu's stored tax group; empty for none or no such menu.
  std::string GetMenuTaxDefinitionId(const std::string& menuId);

  // Writes: guarded, in one transaction, marked after the change stands.
  // A name no card shows (IsCatalogNameWithinLimits, after trimming)
  // raises EMenuCatalogNameRefused, a price beyond a catalog
  // price's (kMaxCatalogPriceMinor) EMenuCatalogPriceRefused, before anything
  // is written.
  void SaveCategory(const TMenuCategoryInfo& category, const std::string& storeProfileId);
  void DeleteCategory(const std::string& categoryId);
  void SaveMenu(const TMenuCatalogItem& menu, const std::string& storeProfileId);
  // The menu, its typed remaining quantity, and exactly the given links:
  // stored links not among them (by id) are removed, each given one is saved
  // with its group and the group's items.
  void SaveMenuWithOptionGroups(const TMenuCatalogItem& menu, const std::string& storeProfileId,
                                std::vector<TMenuOptionGroupLinkInfo> links);
  void DeleteMenu(const std::string& menuId);
  void DeleteMenuOptionGroupLink(const std::string& linkId);

  // Sets the ledger to the typed remaining quantity of an edited menu that
  // tracks one; nothing for a menu as read from the database.
  void ApplyRemainingQty(const TMenuCatalogItem& menu);

  IMenuCatalogRepository& Repository() const { return *repository_; }

 private:
  template <typename F>
  void Write(F&& body);

  std::shared_ptr<IMenuCatalogRepository> repository_;
};

}  // namespace varnel
