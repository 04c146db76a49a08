#pragma once
// The rules of the menu management screen without its widgets: which menus
// a tab and a search show, what a row's cells read, and how category tabs
// fall into pages.
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"

namespace varnel {

struct TMenuGridRow {
  std::string Category;
  std::string Name;
  std::string Price;
  std::string Status;
};

class TMenuManagementModel {
 public:
  static constexpr const char* kAll = "all";
  static constexpr const char* kSyncError = "sync_error";

  // Menus whose sync_status is "sync_error".
  static int CountSyncErrors(const std::vector<TMenuCatalogItem>& menus);
  // The menus of the filter ("all" or empty, "sync_error", a category id)
  // whose name holds the trimmed search (ASCII letters folded), in order.
  // Written into out, reusing what out already holds.
  static void FilterMenusInto(const std::vector<TMenuCatalogItem>& menus, const std::string& filter,
                              const std::string& search, std::vector<TMenuCatalogItem>& out);
  // The grid's cells of one menu.
  static TMenuGridRow RowOf(const TMenuCatalogItem& menu, const std::vector<TMenuCategoryInfo>& categories);
  // The caption of the filter: "Sync Error", the category's name, else "All".
  static std::string FilterCaption(const std::string& filter, const std::vector<TMenuCategoryInfo>& categories);
  // The index of each page's first tab: a page takes tabs while their widths
  // and the 8 px gaps stay within the width, and holds at least one.
  static std::vector<int> PageStarts(const std::vector<int>& tabWidths, int availableWidth);
  // The page that holds the tab.
  static int PageOfTab(const std::vector<int>& pageStarts, int tabIndex);
  // A category filter names a category (not "all", "sync_error" or empty).
  static bool FindCategory(const std::string& filter, const std::vector<TMenuCategoryInfo>& categories,
                           TMenuCategoryInfo& category);
};

}  // namespace varnel
