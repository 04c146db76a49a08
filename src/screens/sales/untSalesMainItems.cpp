// The product side of the sales screen: the catalog, the category tabs and
// product pages, and every way a line reaches the cart (a product tap, a
// barcode, the option selector).
#include <algorithm>
#include <exception>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/MenuBarcodeService.h"
#include "data/TaxTypes.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "menu/MenuCatalogService.h"
#include "printing/OrderPrintSettingsService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/CartItemRenderer.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "screens/sales/untSalesMain.h"
#include "ui/AppTheme.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// StyleCategoryTab stores the category id on the tab under this key and TabId reads it back, so
// both must use the same name. With a different key TabId would get an empty string, and
// SelectCategory takes an empty id as "all".
constexpr const char* kCategoryIdProperty = "categoryId";
constexpr int kTabHeight = 44;
constexpr int kPagerButtonSize = 38;
// HandleProductCardClick drops card taps that arrive less than this many milliseconds after
// FTableEntryTick. A barcode goes straight to TryAdd and is not held back by it.
constexpr uint64_t kTableEntryTapGuardMs = 450;

TAppProductCardStyle ScoreboardProductCardStyle() {
  return TAppProductCardStyle{0x464CC4, 0x5A60CA, 0x2A2F9A, 0x464CC4, 0x5A60CA, 0xFFFFFF, 0xD4D6F6,
                              0x8F93D8, 0x2A2F9A, 0x8F93D8, 0x363CB0, 0x2A2F9A, 0xD63A30, 16, 1};
}

TAppProductCardStyle StorybookProductCardStyle() {
  return TAppProductCardStyle{0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x2E2620, 0x1C1714, 0x5E554D,
                              0x9E968D, 0xEDE6D8, 0x9E968D, 0xEDE6D8, 0xEDE6D8, 0xFA847D, 16, 2};
}

std::string TabId(const TAppCategoryButton* tab) { return tab->property(kCategoryIdProperty).toString().toStdString(); }

void ShowWarning(const std::string& text) { AppMessageDlg(text, mtWarning, mbOK, 0); }

std::string Ms(uint64_t start) { return std::to_string(GetTickCount64() - start); }

}  // namespace

// ---- the catalog ----

void TfrmSalesMain::LoadCatalog() {
  // Reloads categories and menus, then rebuilds what depends on them. The vectors are refilled in
  // place, so pointers handed out earlier by BuildVisibleMenus must not be kept across this call.
  // The steps log their own times and the last line logs the whole.
  const uint64_t start = GetTickCount64();
  const std::string store = TStoreContextService::GetStoreId();
  uint64_t t = GetTickCount64();
  FCatalog->ListActiveCategories(store, FCategories);
  LogElapsed("[SalesPerf] LoadCatalog.ListCategories", t);
  t = GetTickCount64();
  FCatalog->ListSaleMenus(store, FSaleMenus);
  LogElapsed("[SalesPerf] LoadCatalog.ListMenus count=" + std::to_string(FSaleMenus.size()), t);
  // MenuHasOptions remembers its answers here. They belong to the previous catalog, so they are
  // dropped and looked up again on demand.
  FMenuOptionsKnown.clear();
  t = GetTickCount64();
  LoadHintPrefCaches();
  LogElapsed("[SalesPerf] LoadCatalog.LoadHintPrefCaches", t);
  // A category that left the catalog gives its place back to "all".
  if (FSelectedCategoryId != "all" &&
      std::none_of(FCategories.begin(), FCategories.end(),
                   [&](const TMenuCategoryInfo& c) { return c.CategoryId == FSelectedCategoryId; }))
    FSelectedCategoryId = "all";
  FProductPage = 0;
  t = GetTickCount64();
  // The order matters: BuildCategoryTabs makes the tab list as long as FCategories,
  // SyncCategoryPageToSelection picks the page that holds the selected tab, and LayoutCategoryTabs
  // then places the tabs of that page.
  BuildCategoryTabs();
  SyncCategoryPageToSelection();
  LayoutCategoryTabs();
  LogElapsed("[SalesPerf] LoadCatalog.BuildCategoryTiles", t);
  if (FDeferProductCanvas) {
    // An empty signature can't equal the one RelayoutScreen builds, which contains separators, so
    // the next layout pass draws the cards and clears the defer flag. Until then only the pager is
    // brought up to date.
    FGridSignature.clear();
    UpdateProductPager();
    LogLine("[SalesPerf] LoadCatalog defer product canvas");
  } else {
    t = GetTickCount64();
    RefreshProductCanvas();
    LogElapsed("[SalesPerf] LoadCatalog.RefreshProductCanvas", t);
  }
  LogElapsed("[SalesPerf] LoadCatalog.done categories=" + std::to_string(FCategories.size()) +
                 " products=" + std::to_string(FSaleMenus.size()),
             start);
}

// Linear search that copies the match into item. On a miss item is left untouched, so callers that
// go on without a catalog entry fill it themselves.
bool TfrmSalesMain::FindCatalogMenu(const std::string& menuId, TMenuCatalogItem& item) const {
  for (const TMenuCatalogItem& m : FSaleMenus)
    if (m.MenuId == menuId) {
      item = m;
      return true;
    }
  return false;
}

// Answers from FMenuOptionsKnown when it can and otherwise asks the catalog once and stores the
// result. A menu counts as having options only if OfferedGroups leaves something, so linked groups
// that are not offered give false.
bool TfrmSalesMain::MenuHasOptions(const std::string& menuId) {
  const auto known = FMenuOptionsKnown.find(menuId);
  if (known != FMenuOptionsKnown.end()) return known->second;
  std::vector<TMenuOptionGroupLinkInfo> groups;
  FCatalog->ListMenuOptionGroups(menuId, groups);
  const bool has = !TfraMenuOptionSelector::OfferedGroups(groups).empty();
  FMenuOptionsKnown[menuId] = has;
  return has;
}

// ---- category tabs ----

void TfrmSalesMain::StyleCategoryTab(TAppCategoryButton* tab, const std::string& caption, const std::string& id) {
  // Runs for new and reused tabs alike, so it sets the full plain look first and lets the styled
  // themes override it. SetActive comes last and compares with the current selection, which must
  // therefore be settled before tabs are built.
  tab->SetCaption(ToQ(caption));
  tab->setProperty(kCategoryIdProperty, ToQ(id));
  tab->setFont(MakeUiFont(14, true));
  tab->SetBaseColor(0xFFFFFF);
  tab->SetHoverColor(0xF3F4F6);
  tab->SetPressedColor(0xE6E9ED);
  tab->SetBorderColor(0xCBD0D5);
  tab->SetActiveColor(0x3B82F6);
  tab->SetActiveTextColor(0xFFFFFF);
  tab->SetNormalTextColor(0x1F2937);
  tab->setCursor(Qt::PointingHandCursor);
  // The cast holds because this handler is installed only on TAppCategoryButton objects.
  tab->OnClick = [this](TAppBaseButton* s) { CategoryTabClick(static_cast<TAppCategoryButton*>(s)); };
  if (IsScoreboardTheme())
    StyleScoreboardCategoryTab(tab);
  else if (IsStorybookTheme())
    ApplyStorybookCategoryStyle(tab);
  tab->SetActive(id == FSelectedCategoryId);
}

TAppCategoryButton* TfrmSalesMain::NewCategoryTab() {
  auto* tab = new TAppCategoryButton(pnlCategoryFilter);
  tab->setObjectName("tabCategory");
  tab->SetCornerRadius(8);
  return tab;
}

// Resizes the tab pool to the number of categories and restyles it, so FCategoryTabs[i] stands for
// FCategories[i]. The "all" tab is a separate button outside the pool. LayoutCategoryTabs and
// SyncCategoryPageToSelection rely on this pairing.
void TfrmSalesMain::BuildCategoryTabs() {
  StyleCategoryTab(btnCategoryAll, UiTextAll(), "all");
  btnCategoryAll->resize(FCardWidth, kTabHeight);
  while (FCategoryTabs.size() > FCategories.size()) {
    delete FCategoryTabs.back();
    FCategoryTabs.pop_back();
  }
  while (FCategoryTabs.size() < FCategories.size()) FCategoryTabs.push_back(NewCategoryTab());
  for (size_t i = 0; i < FCategories.size(); ++i) {
    TAppCategoryButton* tab = FCategoryTabs[i];
    // Keeps the old x on purpose of layout: the horizontal place, and the width beside a paging
    // button, are decided later by LayoutCategoryTabs.
    tab->setGeometry(tab->x(), 2, FCardWidth, kTabHeight);
    StyleCategoryTab(tab, FCategories[i].Name, FCategories[i].CategoryId);
  }
  DisableAccelCharsRecursive(pnlCategoryFilter);
}

// Works out one page of tabs from plain numbers without touching a widget. Slot 0 is the "all" tab
// and slot n is category n - 1. With 9 categories, 4 columns and page 2 there are 10 slots and 3
// pages; the page starts at slot 8 and holds 2 tabs. A page out of range is clamped, and the
// result carries the corrected value.
TCategoryPagePlan TfrmSalesMain::PlanCategoryTabs(int tabCount, int columns, int page, int gridLeft, int cardWidth,
                                                  int barHeight) {
  TCategoryPagePlan plan;
  columns = std::max(1, columns);
  const int slotCount = tabCount + 1;
  plan.Pages = std::max(1, (slotCount + columns - 1) / columns);
  plan.Page = std::clamp(page, 0, plan.Pages - 1);
  const bool hasPrev = plan.Page > 0;
  const bool hasNext = plan.Page < plan.Pages - 1;
  const int first = plan.Page * columns;
  const int count = std::min(columns, slotCount - first);
  for (int j = 0; j < count; ++j) {
    int left = gridLeft + j * (cardWidth + 8);
    int width = cardWidth;
    // The first tab makes room for the previous button: 38 for the button and 6 of space. With
    // gridLeft 12 and cardWidth 110 the button covers 12 to 50, and the tab starts at 56 with a
    // width of 66.
    if (j == 0 && hasPrev) {
      left += 44;
      width -= 44;
    }
    // A following page exists only when this one is full, so the last column is present whenever
    // the next button needs its 44 units. That button ends flush with the right edge of the last
    // column.
    if (j == columns - 1 && hasNext) width -= 44;
    plan.Tabs.push_back({first + j, QRect(left, 2, width, kTabHeight)});
  }
  const int y = std::max(0, (barHeight - kPagerButtonSize) / 2);
  plan.ShowPrev = hasPrev;
  plan.PrevBounds = QRect(gridLeft, y, kPagerButtonSize, kPagerButtonSize);
  plan.ShowNext = hasNext;
  plan.NextBounds = QRect(gridLeft + (columns - 1) * (cardWidth + 8) + cardWidth - kPagerButtonSize, y,
                          kPagerButtonSize, kPagerButtonSize);
  return plan;
}

// Same rounding up as in PlanCategoryTabs, with one extra slot for the "all" tab. The two must
// change together or the page count and the placed tabs would disagree.
int TfrmSalesMain::CategoryPages() const {
  const int columns = std::max(1, FGridColumns);
  return std::max(1, (static_cast<int>(FCategoryTabs.size()) + 1 + columns - 1) / columns);
}

// Stores the clamped page back, so a page left over from a wider catalog or fewer columns corrects
// itself here. Everything is hidden first and the tabs of the plan are shown again, which takes
// care of tabs that moved to another page.
void TfrmSalesMain::LayoutCategoryTabs() {
  const TCategoryPagePlan plan = PlanCategoryTabs(static_cast<int>(FCategoryTabs.size()), FGridColumns, FCategoryPage,
                                                  FGridLeft, FCardWidth, pnlCategoryFilter->height());
  FCategoryPage = plan.Page;
  btnCategoryAll->hide();
  for (TAppCategoryButton* tab : FCategoryTabs) tab->hide();
  for (const TCategoryTabPlacement& p : plan.Tabs) {
    TAppCategoryButton* tab = p.Slot == 0 ? btnCategoryAll : FCategoryTabs[static_cast<size_t>(p.Slot - 1)];
    tab->setGeometry(p.Bounds);
    tab->show();
  }
  PlaceCategoryPagerButtons();
}

// Does nothing until EnsureCategoryPagerButtons has created the pair; testing one is enough
// because both are made together. The visible buttons are raised so that a tab can't cover them.
void TfrmSalesMain::PlaceCategoryPagerButtons() {
  if (!btnPrevCategoryPage) return;
  const TCategoryPagePlan plan = PlanCategoryTabs(static_cast<int>(FCategoryTabs.size()), FGridColumns, FCategoryPage,
                                                  FGridLeft, FCardWidth, pnlCategoryFilter->height());
  btnPrevCategoryPage->setGeometry(plan.PrevBounds);
  btnPrevCategoryPage->setVisible(plan.ShowPrev);
  btnNextCategoryPage->setGeometry(plan.NextBounds);
  btnNextCategoryPage->setVisible(plan.ShowNext);
  if (plan.ShowPrev) btnPrevCategoryPage->raise();
  if (plan.ShowNext) btnNextCategoryPage->raise();
}

// Finds the page from the selected category's slot. The category at index 7 has slot 8, which with
// 4 columns is page 2. If no category matches, as with "all", the slot stays 0 and the first page
// is chosen.
void TfrmSalesMain::SyncCategoryPageToSelection() {
  int slot = 0;
  for (size_t i = 0; i < FCategories.size(); ++i)
    if (FCategories[i].CategoryId == FSelectedCategoryId) slot = static_cast<int>(i) + 1;
  FCategoryPage = slot / std::max(1, FGridColumns);
}

// isHidden tells whether the tab itself was hidden, whereas isVisible would also be false while a
// parent is not shown. The list is therefore right before the screen appears.
std::vector<TAppCategoryButton*> TfrmSalesMain::VisibleCategoryTabs() const {
  std::vector<TAppCategoryButton*> shown;
  if (!btnCategoryAll->isHidden()) shown.push_back(btnCategoryAll);
  for (TAppCategoryButton* tab : FCategoryTabs)
    if (!tab->isHidden()) shown.push_back(tab);
  return shown;
}

// An empty id means "all". The product page goes back to 0 because the old page number belongs to
// another set of menus. The tab page is synced before the tabs are laid out, so the chosen tab
// ends up in view.
void TfrmSalesMain::SelectCategory(const std::string& categoryId) {
  FSelectedCategoryId = (categoryId.empty() || categoryId == "all") ? "all" : categoryId;
  FProductPage = 0;
  SyncCategoryPageToSelection();
  btnCategoryAll->SetActive(FSelectedCategoryId == "all");
  for (TAppCategoryButton* tab : FCategoryTabs) tab->SetActive(TabId(tab) == FSelectedCategoryId);
  LayoutCategoryTabs();
  RefreshProductCanvas();
}

void TfrmSalesMain::CategoryTabClick(TAppCategoryButton* tab) {
  if (IsActionLocked() || !tab) return;
  ClearSelectedLine();
  SelectCategory(TabId(tab));
}

// Turns the tab page without changing the selected category, so the product cards stay as they are
// and the active tab may be out of view. The cart selection is cleared even when there is no
// earlier page.
void TfrmSalesMain::PrevCategoryPageClick() {
  if (IsActionLocked()) return;
  ClearSelectedLine();
  if (FCategoryPage <= 0) return;
  --FCategoryPage;
  LayoutCategoryTabs();
}

void TfrmSalesMain::NextCategoryPageClick() {
  if (IsActionLocked()) return;
  ClearSelectedLine();
  const int columns = std::max(1, FGridColumns);
  // (tabs + columns) / columns is the page count with the "all" slot included: 9 tabs in 4 columns
  // give 13 / 4 = 3, so page 2 is the last and the click goes no further.
  if (FCategoryPage >= (static_cast<int>(FCategoryTabs.size()) + columns) / columns - 1) return;
  ++FCategoryPage;
  LayoutCategoryTabs();
}

// ---- product pages ----

void TfrmSalesMain::BuildVisibleMenus(std::vector<const TMenuCatalogItem*>& visible) const {
  // The result points into FSaleMenus and is valid only until that vector changes, which is why
  // callers build it afresh and keep it local. Hidden menus are left out under "all" as well;
  // sold-out ones stay in and are marked on the card.
  visible.clear();
  const bool all = FSelectedCategoryId.empty() || FSelectedCategoryId == "all";
  for (const TMenuCatalogItem& m : FSaleMenus)
    if (!m.IsHidden && (all || m.CategoryId == FSelectedCategoryId)) visible.push_back(&m);
}

// Rounds up and never returns less than 1, so clamping a page to 0..pages - 1 is valid for an
// empty category too. With 12 cards per page, 24 menus give 2 pages and 25 give 3.
int TfrmSalesMain::ProductPageCount(int visibleCount, int cardsPerPage) {
  if (visibleCount <= 0 || cardsPerPage <= 0) return 1;
  return (visibleCount + cardsPerPage - 1) / cardsPerPage;
}

int TfrmSalesMain::ProductPages() const {
  std::vector<const TMenuCatalogItem*> visible;
  BuildVisibleMenus(visible);
  return ProductPageCount(static_cast<int>(visible.size()), FCardsPerPage);
}

// Reads the enabled state, so it has to run after setEnabled. The muted chevrons are set as the
// normal image list and the separate disabled list is removed; the styled themes then put their
// own look on top.
void TfrmSalesMain::RefreshPagerButtonLooks() {
  TdmUiAssets& assets = UiAssets();
  for (TAppTileButton* b : {btnPrevPage, btnNextPage}) {
    const bool next = b == btnNextPage;
    if (b->isEnabled()) {
      b->SetImages(assets.DarkIcons);
      b->SetImageIndex(next ? 15 : 14);
      b->SetBaseColor(0xFFFFFF);
      b->SetHoverColor(0xF3F4F6);
      b->SetPressedColor(0xE6E9EE);
      b->SetTextColor(0x1F2937);
    } else {
      b->SetImages(assets.ChevronsMuted);
      b->SetImageIndex(next ? 1 : 0);
      b->SetBaseColor(0xFFFFFF);
      b->SetHoverColor(0xFFFFFF);
      b->SetPressedColor(0xFFFFFF);
      b->SetTextColor(0x6B7280);
    }
    b->SetDisabledImages(nullptr);
    b->SetBorderColor(clNone);
  }
  if (IsScoreboardTheme())
    StyleScoreboardPagerButtons();
  else if (IsStorybookTheme())
    StyleStorybookPagerButtons();
}

// Settles whether the bar is shown, then the page, the label and the buttons. The test isHidden()
// == show is true exactly when the visibility has to change.
void TfrmSalesMain::UpdateProductPager() {
  int pages = ProductPages();
  const bool show = FSubMode == 0 && pages > 1;
  if (pnlProductPager && pnlProductPager->isHidden() == show) {
    // The bar takes room from the grid: the metrics follow it.
    pnlProductPager->setVisible(show);
    LayoutHosts();
    ComputeProductGridMetrics();
    LayoutBottomActions();
    LayoutCategoryTabs();
    // The cards per page may have changed with the bar, so the earlier count can't be used for the
    // clamp, the label or the button states.
    pages = ProductPages();
  }
  FProductPage = std::clamp(FProductPage, 0, pages - 1);
  lblPageInfo->setText(QString::number(FProductPage + 1) + "/" + QString::number(pages));
  btnPrevPage->setEnabled(FProductPage > 0);
  btnNextPage->setEnabled(FProductPage < pages - 1);
  RefreshPagerButtonLooks();
}

// The styled looks are applied once, at creation. Cards are kept and reused, and
// RenderProductCards only replaces their content and tile colours.
TAppProductCard* TfrmSalesMain::NewProductCard() {
  auto* card = new TAppProductCard(sbProductGrid);
  card->setObjectName("cardProduct");
  card->setCursor(Qt::PointingHandCursor);
  card->OnClick = [this](TAppProductCard* c) { HandleProductCardClick(c); };
  if (IsScoreboardTheme())
    card->ApplyStyle(ScoreboardProductCardStyle());
  else if (IsStorybookTheme())
    card->ApplyStyle(StorybookProductCardStyle());
  return card;
}

// Fills a pool of cards that grows to the largest page seen and does not shrink; surplus cards are
// hidden. The shown cards are thus the first ones in the pool, in menu order, and
// PositionProductCards depends on that.
void TfrmSalesMain::RenderProductCards() {
  std::vector<const TMenuCatalogItem*> visible;
  BuildVisibleMenus(visible);
  const int first = FProductPage * FCardsPerPage;
  // The last page is usually short: with 25 menus, 12 per page and page 2, first is 24 and count
  // is 1. If first lies past the end the clamp gives 0 and nothing is indexed.
  const int count = std::clamp(static_cast<int>(visible.size()) - first, 0, FCardsPerPage);
  while (static_cast<int>(FProductCards.size()) < count) FProductCards.push_back(NewProductCard());
  const bool images = TStoreContextService::IsSalesMenuImagesEnabled();
  for (int k = 0; k < static_cast<int>(FProductCards.size()); ++k) {
    TAppProductCard* card = FProductCards[static_cast<size_t>(k)];
    if (k >= count) {
      card->hide();
      continue;
    }
    const TMenuCatalogItem& item = *visible[static_cast<size_t>(first + k)];
    const int column = k % FGridColumns;
    const int row = k / FGridColumns;
    card->setGeometry((FCardWidth + 8) * column + FGridLeft, (FCardHeight + 8) * row + 12, FCardWidth, FCardHeight);
    card->SetMenuId(item.MenuId);
    card->SetMenuName(ToQ(item.Name));
    card->SetPrice(item.BasePrice);
    card->SetSoldOut(item.IsSoldOut);
    card->SetImagePresetKey(item.ImagePresetKey);
    card->SetImageCustomFile(item.ImageCustomFile);
    // Both colours are written in each branch, because a reused card still carries those of the
    // menu it showed before. Empty strings clear them.
    if (IsScoreboardTheme()) {
      ApplyMenuTileColors(card, item);
    } else if (IsStorybookTheme() && !UseMenuColors()) {
      card->SetButtonColorHex(std::string());
      card->SetFontColorHex(std::string());
    } else {
      card->SetButtonColorHex(item.ButtonColor);
      card->SetFontColorHex(item.FontColor);
    }
    card->SetShowImage(images);
    card->show();
  }
}

std::vector<TAppProductCard*> TfrmSalesMain::VisibleProductCards() const {
  std::vector<TAppProductCard*> shown;
  for (TAppProductCard* c : FProductCards)
    if (!c->isHidden()) shown.push_back(c);
  return shown;
}

// The pager goes first: it may change the cards per page and clamp FProductPage, and
// RenderProductCards uses both to choose its slice of the menus.
void TfrmSalesMain::RefreshProductCanvas() {
  const uint64_t start = GetTickCount64();
  const TTranslateSample sample = BeginTranslateSample();
  UpdateProductPager();
  RenderProductCards();
  ++FProductCanvasRenders;
  LogElapsed("[SalesPerf] RefreshProductCanvas cards=" + std::to_string(VisibleProductCards().size()) +
                 " page=" + std::to_string(FProductPage),
             start);
  EndTranslateSample("SalesMain.RefreshProductCanvas", sample);
}

void TfrmSalesMain::PrevProductPageClick() {
  if (IsActionLocked()) return;
  ClearSelectedLine();
  if (FProductPage <= 0) return;
  --FProductPage;
  RefreshProductCanvas();
}

void TfrmSalesMain::NextProductPageClick() {
  if (IsActionLocked()) return;
  ClearSelectedLine();
  if (FProductPage >= ProductPages() - 1) return;
  ++FProductPage;
  RefreshProductCanvas();
}

// ---- adding items ----

void TfrmSalesMain::HandleProductCardClick(TAppProductCard* card) {
  const uint64_t start = GetTickCount64();
  // A tick of 0 means no entry time is recorded, and the guard is then skipped.
  if (FTableEntryActive && FTableEntryTick != 0 && GetTickCount64() - FTableEntryTick < kTableEntryTapGuardMs) {
    LogLine("SalesMain.HandleProductCardClick: ignored immediately after table entry");
    return;
  }
  if (IsActionLocked() || !card) return;
  if (card->SoldOut()) {
    CompatShowMessage(UiText("품절된 상품입니다.", "This item is sold out."));
    return;
  }
  TMenuCatalogItem item;
  // A card whose menu is no longer in the catalog can still be sold with the id, name and price it
  // shows. The other fields keep the values of a freshly constructed item.
  if (!FindCatalogMenu(card->MenuId(), item)) {
    item = TMenuCatalogItem();
    item.MenuId = card->MenuId();
    item.Name = FromQ(card->MenuName());
    item.BasePrice = card->Price();
  }
  TryAdd(item, card->Price());
  if (IsVerboseUiLogEnabled())
    LogElapsed("[SalesPerf] HandleProductCardClick.done menuId=" + item.MenuId + " name=" + item.Name, start);
}

// Takes one unit of a menu to the cart. True means that the line was added or that the option
// selector was opened, in which case OptionSelectorConfirmed adds it later. False means that
// nothing was added.
bool TfrmSalesMain::TryAdd(const TMenuCatalogItem& item, int64_t price) {
  const uint64_t start = GetTickCount64();
  if (IsActionLocked()) return false;
  if (FTableEntryActive) {
    std::string reason;
    if (!FSalesFlow->CanAddItem(FTable.TableId, FSubMode == 2, reason)) {
      ShowWarning(reason);
      return false;
    }
  }
  // Checked here as well as on the card, because a barcode reaches this method without passing
  // through a card.
  if (item.IsSoldOut) {
    CompatShowMessage(UiText("품절된 상품입니다.", "This item is sold out."));
    return false;
  }
  ClearSelectedLine();
  uint64_t t = GetTickCount64();
  std::vector<TMenuOptionGroupLinkInfo> groups;
  FCatalog->ListMenuOptionGroups(item.MenuId, groups);
  const bool withOptions = !TfraMenuOptionSelector::OfferedGroups(groups).empty();
  const std::string lookupMs = Ms(t);
  // The price is asked for before the options. Cancelling here leaves no pending state behind, and
  // the accepted amount replaces the local price used below.
  if (item.IsOpenPrice && !PromptOpenPrice(item, price)) return false;
  if (withOptions) {
    t = GetTickCount64();
    ShowOptionSelector();
    // These fields carry the sale across to OptionSelectorConfirmed. Clearing FEditingExistingLine
    // is what makes the confirmation add a new line instead of changing one.
    FPendingAdd = true;
    FPendingPrice = price;
    FPendingOpenPrice = item.IsOpenPrice;
    FEditingExistingLine = false;
    FOptionSelector->OpenForMenu(item, groups);
    SetSubMode(1);
    LogLine("[SalesPerf] TryAdd.done.withOptions menuId=" + item.MenuId + " opt=" + lookupMs + " open=" + Ms(t) +
            " all=" + Ms(start) + " groups=" + std::to_string(groups.size()));
    return true;
  }
  t = GetTickCount64();
  TCartLine* line = nullptr;
  try {
    line = &FSalesFlow->Cart->AddItem(item.MenuId, item.Name, price, {}, 1, item.EffectiveTaxTreatment,
                                      item.TaxDefinitionId);
  } catch (const std::exception& e) {
    ShowWarning(UserErrorText(e));
    return false;
  }
  BuildMenuLineDiscountState(item, line->AutoDiscount);
  LogSalesAdd("addResolved.noOptions", item, line);
  const std::string addMs = Ms(t);
  FLastAddedLineId = line->LineId;
  FFocusLineId = line->LineId;
  t = GetTickCount64();
  SelectCartLine(line->LineId);
  const std::string orderMs = Ms(t);
  t = GetTickCount64();
  RefreshTotals();
  LogLine("[SalesPerf] TryAdd.done.noOptions menuId=" + item.MenuId + " opt=" + lookupMs + " add=" + addMs +
          " order=" + orderMs + " totals=" + Ms(t) + " all=" + Ms(start) +
          " cartLines=" + std::to_string(FSalesFlow->Cart->GetLineCount()));
  return true;
}

// Sets price to the base price before asking, so it is overwritten even when the result is false;
// callers must test the result. Only a readable amount above 0 is accepted.
bool TfrmSalesMain::PromptOpenPrice(const TMenuCatalogItem& item, int64_t& price) {
  price = item.BasePrice;
  std::string value = FormatMoney(item.BasePrice);
  if (!ShowTouchInputDialog(UiText("판매 시 가격 입력", "Enter price when adding to cart"),
                            UiTextFormat("%s 단가 (%s)", "%s unit price (%s)",
                                         {item.Name, TStoreContextService::GetCurrencyCode()}),
                            value, true))
    return false;
  int64_t typed = 0;
  if (TryParseMoney(value, typed) && typed > 0) {
    price = typed;
    return true;
  }
  AppShowMessage(UiText("0보다 큰 금액을 입력하세요.", "Enter an amount greater than 0."));
  return false;
}

// Blank codes and a switched-off setting are turned down silently, whereas a sub POS or an unknown
// code gets a message. The barcode must lead to a menu id and that id must be in the loaded
// catalog. The result is that of TryAdd, so true can also mean that the options are being asked
// for.
bool TfrmSalesMain::HandleProductBarcode(const std::string& barcode) {
  const std::string code = TrimText(barcode);
  if (code.empty() || !TOrderPrintSettingsService::GetProductBarcodeSaleEnabled()) return false;
  if (IsSubPos()) {
    CompatShowMessage(UiText("상품 바코드 스캔은 메인 POS에서만 사용할 수 있습니다.",
                             "Product barcode scan is available on the main POS only."));
    return false;
  }
  if (CheckInteractionLocked()) return false;
  std::string menuId;
  TMenuBarcodeService barcodes;
  TMenuCatalogItem item;
  if (!barcodes.FindMenuByBarcode(TStoreContextService::GetStoreId(), code, menuId) ||
      !FindCatalogMenu(menuId, item)) {
    CompatShowMessage(UiText("등록되지 않은 바코드입니다.", "This barcode is not registered."));
    return false;
  }
  return TryAdd(item, item.BasePrice);
}

// Finishes either an edit or a new line. A refusal or an exception returns early with the selector
// open and the pending fields intact, so the user can change the choice and confirm again.
void TfrmSalesMain::OptionSelectorConfirmed(const TMenuCatalogItem& item, const std::vector<TCartLineOption>& options) {
  const bool splitting = FSubMode == 2;
  const std::string tableId = FTableEntryActive ? FTable.TableId : std::string();
  std::string resultLineId;
  if (FEditingExistingLine) {
    TCartLine* line = nullptr;
    // The line is looked up again by id because it may have left the cart while the selector was
    // open. In that case resultLineId stays empty, the selector closes and the order list is
    // redrawn without selecting anything.
    if (FSalesFlow->Cart->TryFindLine(FEditingLineId, line) && line) {
      std::string message;
      if (!FSalesFlow->CanChangeLineOptions(tableId, line->LineId, message, splitting, options)) {
        ShowWarning(message);
        return;
      }
      try {
        FSalesFlow->ReplaceLineOptions(line->LineId, options);
      } catch (const std::exception& e) {
        ShowWarning(UserErrorText(e));
        return;
      }
      resultLineId = line->LineId;
    }
    FEditingExistingLine = false;
  } else {
    std::string message;
    if (!FSalesFlow->CanAddItem(tableId, splitting, message)) {
      ShowWarning(message);
      return;
    }
    // The typed amount counts only for an open-price menu; other menus take the catalog price from
    // the item handed back by the selector.
    const int64_t price = FPendingOpenPrice ? FPendingPrice : item.BasePrice;
    TCartLine* line = nullptr;
    try {
      line = &FSalesFlow->Cart->AddItem(item.MenuId, item.Name, price, options, 1, item.EffectiveTaxTreatment,
                                        item.TaxDefinitionId);
    } catch (const std::exception& e) {
      ShowWarning(UserErrorText(e));
      return;
    }
    BuildMenuLineDiscountState(item, line->AutoDiscount);
    LogSalesAdd("optionSelector.confirm.newLine", item, line);
    resultLineId = line->LineId;
  }
  FPendingAdd = false;
  FPendingPrice = 0;
  FPendingOpenPrice = false;
  FEditingLineId.clear();
  FOptionSelector->CloseSelector();
  SetSubMode(0);
  if (!resultLineId.empty()) {
    FLastAddedLineId = resultLineId;
    FFocusLineId = resultLineId;
    SelectCartLine(resultLineId);
  } else {
    RefreshOrderItems();
  }
  RefreshTotals();
}

// Drops the edit and pending-add state so that a later confirmation can't act on it. The sub mode
// goes back to 0 only from the option mode, 1; another mode stays in force.
void TfrmSalesMain::OptionSelectorCancelled() {
  if (FOptionSelector && !FOptionSelector->isHidden()) FOptionSelector->CloseSelector();
  FEditingExistingLine = false;
  FEditingLineId.clear();
  FPendingAdd = false;
  FPendingPrice = 0;
  FPendingOpenPrice = false;
  if (FSubMode == 1) SetSubMode(0);
}

// Reopens the selector for a line in the cart. A menu missing from the catalog is rebuilt from the
// line itself. If no group is offered for it, the method leaves before any edit state is set.
void TfrmSalesMain::EditLineOptionsClick(const std::string& lineId) {
  if (CheckInteractionLocked()) return;
  TCartLine* line = nullptr;
  if (!FSalesFlow->Cart->TryFindLine(lineId, line) || !line) return;
  TMenuCatalogItem item;
  if (!FindCatalogMenu(line->MenuId, item)) {
    item = TMenuCatalogItem();
    item.MenuId = line->MenuId;
    item.Name = line->MenuName;
    item.BasePrice = line->UnitPrice;
  }
  std::vector<TMenuOptionGroupLinkInfo> groups;
  FCatalog->ListMenuOptionGroups(item.MenuId, groups);
  if (TfraMenuOptionSelector::OfferedGroups(groups, line->Options).empty()) return;
  FEditingExistingLine = true;
  // The id is kept instead of the pointer, since the confirmation comes later and has to find the
  // line anew.
  FEditingLineId = line->LineId;
  ShowOptionSelector();
  FOptionSelector->OpenForEdit(item, groups, line->Options);
  SetSubMode(1);
}

void TfrmSalesMain::LogSalesAdd(const std::string& stage, const TMenuCatalogItem& item, const TCartLine* line) {
  LogLine("[SalesAdd] stage=" + stage + " menuId=" + item.MenuId + " menuName=\"" + item.Name +
          "\" basePrice=" + std::to_string(item.BasePrice) + " resolvedTax=" +
          TaxTreatmentToText(item.EffectiveTaxTreatment) +
          " cartLines=" + std::to_string(FSalesFlow->Cart->GetLineCount()));
  // Besides logging, this records the line as the last one added, so removing a log call can
  // change state. A null line leaves the earlier id in place.
  if (line) FLastAddedLineId = line->LineId;
}

}  // namespace varnel
