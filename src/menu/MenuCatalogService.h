#pragma once
// The one way the rest of the program reads the menu catalog: each read is
// handed unchanged to the catalog repository, and a repository error reaches
// the caller as it was raised. Each owner keeps its own instance; UI thread
// only. The catalog's writes are not offered here yet.
#include <memory>
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"

namespace varnel {

class TMenuCatalogService {
 public:
  // Keeps the given repository; without one it makes the local one.
  explicit TMenuCatalogService(std::shared_ptr<IMenuCatalogRepository> repository = nullptr);

  // Active, not deleted categories by sort order and name.
  void ListActiveCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out);
  // Menus for sale by sort order and name.
  void ListSaleMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out);
  // The store's option groups with their visible items.
  void ListOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out);
  // The menu's option groups with every item (hidden ones too); empty when it has none.
  void ListMenuOptionGroups(const std::string& menuId, std::vector<TMenuOptionGroupLinkInfo>& out);
  // Every menu-to-group link of the store (menu, group, order, required).
  void ListOptionGroupLinks(const std::string& storeProfileId, std::vector<TMenuOptionGroupLinkInfo>& out);

  IMenuCatalogRepository& Repository() const { return *repository_; }

 private:
  std::shared_ptr<IMenuCatalogRepository> repository_;
};

}  // namespace varnel
