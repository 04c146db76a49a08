/*
 * Works out what the menu management screen shows from lists passed in, keeping no state of its
 * own. A filter string selects the rows, each menu can be turned into cell texts, and the same
 * filter string yields a caption. Tab paging takes two steps: PageStarts computes the first tab of
 * each page, and PageOfTab looks a tab up in that result.
 */
#include "menu/MenuManagementModel.h"

#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

bool IsSyncError(const TMenuCatalogItem& m) { return m.SyncStatus == TMenuManagementModel::kSyncError; }

}  // namespace

int TMenuManagementModel::CountSyncErrors(const std::vector<TMenuCatalogItem>& menus) {
  int n = 0;
  for (const TMenuCatalogItem& m : menus) n += IsSyncError(m) ? 1 : 0;
  return n;
}

void TMenuManagementModel::FilterMenusInto(const std::vector<TMenuCatalogItem>& menus, const std::string& filter,
                                           const std::string& search, std::vector<TMenuCatalogItem>& out) {
  const std::string id = filter == kAll ? std::string() : filter;
  const std::string needle = LowerAscii(TrimText(search));
  size_t n = 0;
  for (const TMenuCatalogItem& m : menus) {
    // The sync error filter cuts across categories; any other non-empty id must equal the menu's
    // category.
    const bool inFilter = id.empty() || (id == kSyncError ? IsSyncError(m) : m.CategoryId == id);
    if (!inFilter) continue;
    if (!needle.empty() && LowerAscii(m.Name).find(needle) == std::string::npos) continue;
    // Assigning over a kept row reuses its text buffers.
    if (n < out.size())
      out[n] = m;
    else
      out.push_back(m);
    ++n;
  }
  // Drops rows left from an earlier, longer result: if out held ten and four match now, the last
  // six go.
  out.resize(n);
}

TMenuGridRow TMenuManagementModel::RowOf(const TMenuCatalogItem& menu,
                                        const std::vector<TMenuCategoryInfo>& categories) {
  // A menu whose category is not in the list keeps an empty category cell.
  TMenuGridRow row;
  for (const TMenuCategoryInfo& c : categories)
    if (c.CategoryId == menu.CategoryId) {
      row.Category = c.Name;
      break;
    }
  row.Name = menu.Name;
  row.Price = FormatMoneyWithSuffix(menu.BasePrice, std::string());
  // A sync error does not hide the sale state; both appear in the one cell.
  if (IsSyncError(menu))
    row.Status = menu.IsSoldOut ? UiText("오류 (품절)", "Error (Sold Out)") : UiText("오류 (판매중)", "Error (Selling)");
  else
    row.Status = menu.IsSoldOut ? UiText("품절", "Sold Out") : UiText("판매중", "Selling");
  return row;
}

std::string TMenuManagementModel::FilterCaption(const std::string& filter,
                                               const std::vector<TMenuCategoryInfo>& categories) {
  if (filter == kSyncError) return UiText("동기화 오류", "Sync Error");
  TMenuCategoryInfo c;
  if (FindCategory(filter, categories, c)) return c.Name;
  return UiText("전체", "All");
}

std::vector<int> TMenuManagementModel::PageStarts(const std::vector<int>& tabWidths, int availableWidth) {
  // A width of zero or less counts as 1, so tabs of normal width land on one page each.
  const int available = availableWidth > 0 ? availableWidth : 1;
  std::vector<int> starts;
  int running = 0;
  for (size_t i = 0; i < tabWidths.size(); ++i) {
    const int next = running == 0 ? tabWidths[i] : running + 8 + tabWidths[i];
    // Widths 100, 100, 100 with 210 available: the second tab brings the sum to 208 and fits, the
    // third would make 316 and opens a page, so the starts are 0 and 2. A tab wider than the page
    // still gets a page, since the first tab always opens one.
    if (starts.empty() || (running > 0 && next > available)) {
      starts.push_back(static_cast<int>(i));
      running = tabWidths[i];
    } else {
      running = next;
    }
  }
  return starts;
}

int TMenuManagementModel::PageOfTab(const std::vector<int>& pageStarts, int tabIndex) {
  int page = 0;
  // Relies on ascending starts, the last one not above the tab being its page. With starts 0 and
  // 2, tab 1 is on page 0 and tab 3 on page 1; an empty list gives 0.
  for (size_t p = 0; p < pageStarts.size(); ++p)
    if (pageStarts[p] <= tabIndex) page = static_cast<int>(p);
  return page;
}

bool TMenuManagementModel::FindCategory(const std::string& filter, const std::vector<TMenuCategoryInfo>& categories,
                                        TMenuCategoryInfo& category) {
  // On false the category argument is left untouched.
  if (filter.empty() || filter == kAll || filter == kSyncError) return false;
  for (const TMenuCategoryInfo& c : categories)
    if (c.CategoryId == filter) {
      category = c;
      return true;
    }
  return false;
}

}  // namespace varnel
