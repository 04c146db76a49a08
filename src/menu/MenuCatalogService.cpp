#include "menu/MenuCatalogService.h"

#include <utility>

namespace varnel {

TMenuCatalogService::TMenuCatalogService(std::shared_ptr<IMenuCatalogRepository> repository)
    : repository_(repository ? std::move(repository) : TMenuCatalogRepository::Create()) {}

void TMenuCatalogService::ListActiveCategories(const std::string& storeProfileId,
                                               std::vector<TMenuCategoryInfo>& out) {
  repository_->ListActiveCategories(storeProfileId, out);
}

void TMenuCatalogService::ListSaleMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) {
  repository_->ListSaleMenus(storeProfileId, out);
}

void TMenuCatalogService::ListOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) {
  repository_->ListOptionGroups(storeProfileId, out);
}

void TMenuCatalogService::ListMenuOptionGroups(const std::string& menuId,
                                               std::vector<TMenuOptionGroupLinkInfo>& out) {
  repository_->ListMenuOptionGroups(menuId, out);
}

void TMenuCatalogService::ListOptionGroupLinks(const std::string& storeProfileId,
                                               std::vector<TMenuOptionGroupLinkInfo>& out) {
  repository_->ListOptionGroupLinks(storeProfileId, out);
}

}  // namespace varnel
