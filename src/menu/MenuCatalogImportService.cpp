/*
 * Loads a CSV package, checks it against the store's currency and enabled kitchen printers, and
 * saves it to the catalog in one write transaction. A commit validates again, fetches pictures
 * before the transaction opens, then saves categories, option groups with their items, menus and
 * links in that order, since menus need category ids and links need the ids of menus and groups.
 * The Fill helpers turn text cells into fields of a record that may have been loaded from the
 * store, so what they do not set keeps its stored value. Picture files are cleared up at the end,
 * a different set for success and failure.
 */
#include "menu/MenuCatalogImportService.h"

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/Database.h"
#include "core/DiscountTypes.h"
#include "core/MenuImageStore.h"
#include "core/PathUtils.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UserWait.h"
#include "data/TaxTypes.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "menu/MenuCatalogCsvParser.h"
#include "menu/MenuCatalogImportValidator.h"
#include "menu/MenuCatalogService.h"
#include "menu/MenuImageDownloader.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/PrinterRouteSyncService.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

// Blank, malformed and out-of-range text all give 0.
int32_t IntOrZero(const std::string& text) { return TryStrToInt(TrimText(text)).value_or(0); }

bool IsTrueText(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  return t == "true" || t == "1" || t == "yes";
}

// For the active flags: a blank cell means active, while text other than "true", "1" or "yes"
// means inactive.
bool TrueUnlessFalse(const std::string& text) { return IsBlank(text) || IsTrueText(text); }

// The validation has refused inexact amounts already; 0 stands for a cell
// that could not be read.
int64_t Money(const std::string& text, int32_t packageDigits, int32_t storeDigits) {
  int64_t amount = 0;
  TryReadImportMoney(text, packageDigits, storeDigits, amount);
  return amount;
}

// The minor-unit digits of the package's currency and of the store's. They travel together because
// a money cell is read with the first and stored with the second.
struct TMoneyDigits {
  int32_t Package = 0;
  int32_t Store = -1;
};

// The category's id is left alone, so a record loaded from the store is updated under the same id.
void FillCategory(const TMenuCatalogImportCategoryRow& r, TMenuCategoryInfo& c) {
  c.CategoryCode = TrimText(r.CategoryCode);
  c.Name = TrimText(r.Name);
  c.SortOrder = IntOrZero(r.SortOrder);
  c.IsActive = TrueUnlessFalse(r.IsActive);
  bool has = false;
  c.DefaultTaxTreatment = TryTaxTreatmentFromText(LowerAscii(TrimText(r.DefaultTaxTreatment)), has);
  c.HasDefaultTaxTreatment = has;
  // Without a treatment of its own the field goes back to a fixed value, so nothing stored earlier
  // lingers behind the cleared flag.
  if (!has) c.DefaultTaxTreatment = TTaxTreatment::ttTaxable;
  c.KitchenPrinterProfileCode = TrimText(r.KitchenPrinterProfileCode);
}

void FillItem(const TMenuCatalogImportOptionItemRow& r, const TMoneyDigits& d, TOptionItemInfo& i) {
  i.ItemCode = TrimText(r.ItemCode);
  i.Name = TrimText(r.Name);
  i.PriceDelta = Money(r.PriceDelta, d.Package, d.Store);
  i.IsDefault = IsTrueText(r.IsDefault);
  i.IsHidden = IsTrueText(r.IsHidden);
  i.SortOrder = IntOrZero(r.SortOrder);
}

void FillGroup(const TMenuCatalogImportOptionGroupRow& r, const std::string& store, TOptionGroupInfo& g) {
  g.GroupCode = TrimText(r.GroupCode);
  g.Name = TrimText(r.Name);
  // Any text but "multiple", letter case aside, gives a single choice.
  g.SelectionType = SameTextAscii(TrimText(r.SelectionType), "multiple") ? TOptionSelectionType::ostMultiple
                                                                           : TOptionSelectionType::ostSingle;
  g.MinSelectCount = IntOrZero(r.MinSelectCount);
  // An unreadable or blank maximum takes the minimum, which must therefore be set first: a minimum
  // of "2" with a blank maximum gives 2 and 2.
  g.MaxSelectCount = TryStrToInt(TrimText(r.MaxSelectCount)).value_or(g.MinSelectCount);
  g.AllowDuplicate = IsTrueText(r.AllowDuplicate);
  g.SortOrder = IntOrZero(r.SortOrder);
  g.IsActive = TrueUnlessFalse(r.IsActive);
  g.StoreProfileId = store;
}

// Leaves the menu's id and picture file as they are; CommitPackage deals with the picture after
// the first save.
void FillMenu(const TMenuCatalogImportMenuRow& r, const std::string& categoryId, const TMoneyDigits& d,
              TMenuCatalogItem& m) {
  m.MenuCode = TrimText(r.MenuCode);
  m.Name = TrimText(r.Name);
  m.Description = TrimText(r.Description);
  m.CategoryId = categoryId;
  m.BasePrice = Money(r.BasePrice, d.Package, d.Store);
  m.SortOrder = IntOrZero(r.SortOrder);
  // A blank cell keeps the value the record already has, unlike the three flags below, where blank
  // means false.
  if (!IsBlank(r.IsOpenPrice)) m.IsOpenPrice = IsTrueText(r.IsOpenPrice);
  m.IsSoldOut = IsTrueText(r.IsSoldOut);
  m.IsHidden = IsTrueText(r.IsHidden);
  m.IsRecommended = IsTrueText(r.IsRecommended);
  bool has = false;
  m.TaxTreatment = TryTaxTreatmentFromText(LowerAscii(TrimText(r.TaxTreatment)), has);
  m.HasTaxTreatment = has;
  if (!has) m.TaxTreatment = TTaxTreatment::ttTaxable;
  std::string kind = LowerAscii(TrimText(r.AutoDiscountKind));
  m.AutoDiscountKind = TextToDiscountKind(kind.empty() ? "none" : kind);
  // The kind decides how the value cell is read, so it has to be set first: a percentage is a
  // whole number, an amount is money scaled by the currency digits, and other kinds store 0.
  if (m.AutoDiscountKind == dkPercent)
    m.AutoDiscountValue = IntOrZero(r.AutoDiscountValue);
  else if (m.AutoDiscountKind == dkAmount)
    m.AutoDiscountValue = Money(r.AutoDiscountValue, d.Package, d.Store);
  else
    m.AutoDiscountValue = 0;
  m.AutoDiscountMinQuantity = IntOrZero(r.AutoDiscountMinQuantity);
  m.AutoDiscountReason = TrimText(r.AutoDiscountReason);
  m.KitchenPrinterProfileCode = TrimText(r.KitchenPrinterProfileCode);
}

// A blank override cell clears the override and zeroes its value. A cell of "0" is a real override
// of 0, which is why the flags are taken from blankness and not from the number.
void FillLink(const TMenuCatalogImportMenuOptionLinkRow& r, TMenuOptionGroupLinkInfo& l) {
  l.SortOrder = IntOrZero(r.LinkSortOrder);
  l.HasRequiredOverride = !IsBlank(r.RequiredOverride);
  l.IsRequired = l.HasRequiredOverride && IsTrueText(r.RequiredOverride);
  l.HasMinSelectOverride = !IsBlank(r.MinSelectOverride);
  l.MinSelect = l.HasMinSelectOverride ? IntOrZero(r.MinSelectOverride) : 0;
  l.HasMaxSelectOverride = !IsBlank(r.MaxSelectOverride);
  l.MaxSelect = l.HasMaxSelectOverride ? IntOrZero(r.MaxSelectOverride) : 0;
}

// Stored items keep their place; a row matches the first stored item with
// its code (letter case aside), the rest are added behind.
void MergeOptionItems(TOptionGroupInfo& group, const std::vector<const TMenuCatalogImportOptionItemRow*>& rows,
                      const TMoneyDigits& d, int32_t& inserted, int32_t& updated) {
  // Marks the rows already used, so two rows with the same code fill two stored items of that code
  // in turn instead of both landing on the first.
  std::vector<bool> matched(rows.size(), false);
  for (auto& item : group.Items) {
    for (size_t k = 0; k < rows.size(); ++k) {
      if (matched[k] || !SameTextAscii(TrimText(rows[k]->ItemCode), TrimText(item.ItemCode))) continue;
      matched[k] = true;
      FillItem(*rows[k], d, item);
      ++updated;
      // An item takes at most one row. Stored items that no row matches stay unchanged; nothing is
      // removed from the group.
      break;
    }
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    if (matched[k]) continue;
    TOptionItemInfo item;
    item.OptionGroupId = group.OptionGroupId;
    FillItem(*rows[k], d, item);
    group.Items.push_back(std::move(item));
    ++inserted;
  }
}

// Menu code to the downloaded picture; the folder is made when there is one
// to fetch. The downloads run on a worker behind the wait the user sees,
// which counts them and can be cancelled: a cancelled import raises and
// writes nothing, and the worker removes its folder when it ends.
void DownloadMenuImages(const TMenuCatalogImportPackage& package, std::string& folder,
                        std::map<std::string, std::string>& files) {
  // Shared by the worker and the waiting side. The atomic fields are those both touch while the
  // downloads run; Files is read only after the wait has succeeded. The callbacks hold it by
  // shared pointer, so it outlives this function when a cancelled wait returns before the worker
  // ends.
  struct TDownloads {
    std::vector<TMenuImageDownloader::TAddress> Addresses;
    std::string Folder;
    std::map<std::string, std::string> Files;
    std::atomic<bool> Cancelled{false};
    std::atomic<int> Done{0};
  };
  auto d = std::make_shared<TDownloads>();
  for (size_t i = 0; i < package.MenuRows.size(); ++i) {
    const std::string url = TrimText(package.MenuRows[i].ImageUrl);
    const std::string lower = LowerAscii(url);
    // The scheme is tested on the lower-case copy, but the address is passed on as written, since
    // paths can depend on letter case. Rows with other text or none are skipped.
    if (StartsWith(lower, "http://") || StartsWith(lower, "https://"))
      d->Addresses.push_back({i, package.MenuRows[i].MenuCode, url});
  }
  // Leaves folder and files empty, and no temporary folder is made.
  if (d->Addresses.empty()) return;
  d->Folder = TMenuImageDownloader::MakeTempFolder();
  TUserWork work;
  work.Run = [d] {
    d->Files = TMenuImageDownloader::DownloadAll(d->Addresses, d->Folder, &d->Cancelled, &d->Done);
    // The worker has to remove the folder itself here, as the caller never learns its name after a
    // cancel.
    if (d->Cancelled) TMenuImageDownloader::RemoveTempFolder(d->Folder);
  };
  work.Status = [d] {
    return UiTextFormat("%d / %d", "%d / %d", {static_cast<int64_t>(d->Done.load()),
                                             static_cast<int64_t>(d->Addresses.size())});
  };
  work.Cancel = [d] { d->Cancelled = true; };
  if (!RunUserWait(UiText("메뉴 사진을 내려받는 중...", "Downloading the menu pictures..."), std::move(work)))
    throw std::runtime_error(UiText("가져오기를 취소했습니다.", "The import was cancelled."));
  // Handed over only after a successful wait; from here on the caller removes the folder.
  folder = d->Folder;
  files = d->Files;
}

// A base name no earlier picture has: a rolled-back import must not have
// replaced the pictures the stored menus still show.
std::string FreshImageBaseName(const std::string& menuId) {
  // Seeded once and kept between calls, so successive names come from one running sequence.
  static std::mt19937_64 random{std::random_device{}()};
  static const char kHex[] = "0123456789abcdef";
  std::string suffix;
  // Each digit takes the low four bits of one draw, which gives names such as "M1-3fa09c27be14"
  // for the menu id "M1".
  for (int i = 0; i < 12; ++i) suffix.push_back(kHex[random() & 15]);
  return menuId + "-" + suffix;
}

}  // namespace

// The route sync is built from the routeRules_ member and not from the parameter, which may be
// null or already moved from. That member must therefore be declared before routeSync_ in the
// class.
TMenuCatalogImportService::TMenuCatalogImportService(std::shared_ptr<IMenuCatalogRepository> repository,
                                                     TPrinterRouteRuleRepositoryRef routeRules)
    : repository_(repository ? std::move(repository) : std::make_shared<TMenuCatalogRepository>()),
      routeRules_(routeRules ? std::move(routeRules) : std::make_shared<TPrinterRouteRuleRepository>()),
      routeSync_(std::make_unique<TPrinterRouteSyncService>(routeRules_)) {}

// Defined here, where the route sync's type is complete, as deleting the object routeSync_ owns
// requires.
TMenuCatalogImportService::~TMenuCatalogImportService() = default;

void TMenuCatalogImportService::LoadPackage(const std::string& folder, TMenuCatalogImportPackage& package) {
  TMenuCatalogCsvParser::ParsePackage(folder, package);
}

// Disabled printers are left out, so the validator is given only codes that are in use.
void TMenuCatalogImportService::ListEnabledKitchenPrinterCodes(std::vector<std::string>& codes) {
  codes.clear();
  for (const auto& p : TPrinterProfileRepository::ListKitchenPrinters())
    if (p.IsEnabled) codes.push_back(p.ProfileCode);
}

void TMenuCatalogImportService::ValidatePackage(const TMenuCatalogImportPackage& package,
                                                const std::string& storeProfileId,
                                                TMenuCatalogImportValidationResult& result) {
  // Filled from the store's settings at the time of the call, so the same package can get a
  // different result after the currency or the printers change.
  TMenuCatalogImportValidationContext context;
  context.StoreProfileId = storeProfileId;
  context.CurrencyCode = TStoreContextService::GetCurrencyCode();
  context.CurrencyMinorUnit = TStoreContextService::GetCurrencyMinorUnit();
  std::vector<std::string> codes;
  ListEnabledKitchenPrinterCodes(codes);
  TMenuCatalogImportValidator validator(std::move(codes));
  validator.Validate(package, context, result);
}

void TMenuCatalogImportService::CommitPackage(const TMenuCatalogImportPackage& package,
                                              const std::string& storeProfileId, bool keepExistingMenus,
                                              bool downloadImages, TMenuCatalogImportCommitResult& result) {
  result = TMenuCatalogImportCommitResult();
  try {
    TMenuCatalogService::EnsureCanEdit();
  } catch (const EMenuCatalogEditNotAllowed&) {
    result.Message = kSubTerminalMessage;
    return;
  }
  TMenuCatalogImportValidationResult validation;
  // Runs on every commit, whatever the caller checked before, because settings may have changed
  // since and the code below relies on readable cells.
  ValidatePackage(package, storeProfileId, validation);
  if (HasImportErrors(validation)) {
    result.Message =
        "Import validation failed with " + std::to_string(CountImportErrors(validation)) + " error(s).";
    return;
  }
  const TMoneyDigits digits{package.Manifest.CurrencyMinorUnit, TStoreContextService::GetCurrencyMinorUnit()};
  bool started = false;
  std::string imageFolder;
  std::map<std::string, std::string> imageFiles;
  // Pictures stored by this import, and the ones they took the place of. Which list is cleared
  // depends on how the import ends.
  std::vector<std::string> newPictures, replacedPictures;
  // Exceptions from here on end up as a message in the result instead of reaching the caller.
  try {
    IMenuCatalogRepository& repo = *repository_;
    // Done before the transaction opens, so the database is not held for writing while the network
    // is slow. A cancel raises here, with nothing written yet.
    if (downloadImages) DownloadMenuImages(package, imageFolder, imageFiles);
    std::map<std::string, std::string> categoryIds, groupIds, menuIds;
    started = DbBeginWrite();

    std::vector<TMenuCategoryInfo> keptCategories;
    for (const auto& r : package.CategoryRows) {
      const std::string code = TrimText(r.CategoryCode);
      TMenuCategoryInfo c;
      // When found, the stored record is loaded into c and the row is laid over it. The answer is
      // kept from before the save, because afterwards the code is found for a new category too.
      const bool existed = repo.FindCategoryByCode(storeProfileId, code, c);
      FillCategory(r, c);
      repo.SaveCategory(c, storeProfileId);
      // Read back to learn the id, which a new category has only once it is saved.
      if (!repo.FindCategoryByCode(storeProfileId, code, c))
        throw std::runtime_error("Failed to resolve category after save: " + code);
      keptCategories.push_back(c);
      ++(existed ? result.CategoriesUpdated : result.CategoriesInserted);
    }
    for (const auto& c : keptCategories) categoryIds[TrimText(c.CategoryCode)] = c.CategoryId;

    // Holds pointers into the package's rows, which stay valid because the package is not changed
    // during the commit.
    std::map<std::string, std::vector<const TMenuCatalogImportOptionItemRow*>> itemsByGroup;
    for (const auto& r : package.OptionItemRows) itemsByGroup[TrimText(r.GroupCode)].push_back(&r);
    for (const auto& r : package.OptionGroupRows) {
      const std::string code = TrimText(r.GroupCode);
      TOptionGroupInfo g;
      const bool existed = repo.FindOptionGroupByCode(storeProfileId, code, g);
      FillGroup(r, storeProfileId, g);
      // A group without item rows gets an empty list here, and its stored items all stay.
      MergeOptionItems(g, itemsByGroup[code], digits, result.OptionItemsInserted, result.OptionItemsUpdated);
      repo.SaveOptionGroup(g, storeProfileId);
      ++(existed ? result.OptionGroupsUpdated : result.OptionGroupsInserted);
    }
    // Reads the ids back once the groups are saved. A group not found again is simply missing from
    // the map, and only a link to it raises.
    for (const auto& r : package.OptionGroupRows) {
      TOptionGroupInfo g;
      if (repo.FindOptionGroupByCode(storeProfileId, TrimText(r.GroupCode), g))
        groupIds[TrimText(g.GroupCode)] = g.OptionGroupId;
    }

    std::vector<TMenuCatalogItem> keptMenus;
    std::vector<TMenuCatalogItem> untouchedMenus;
    for (const auto& r : package.MenuRows) {
      const std::string code = TrimText(r.MenuCode);
      TMenuCatalogItem m;
      const bool existed = repo.FindMenuByCode(storeProfileId, code, m);
      // Such a menu counts as neither inserted nor updated, gets no picture and is not passed to
      // the route sync.
      if (existed && keepExistingMenus) {
        // Left as stored, but still there for the package's links to it.
        untouchedMenus.push_back(m);
        continue;
      }
      const std::string categoryCode = TrimText(r.CategoryCode);
      auto category = categoryIds.find(categoryCode);
      // Only the package's own categories are in the map, so a menu naming a category that exists
      // just in the store stops the import.
      if (category == categoryIds.end())
        throw std::runtime_error("Unknown category_code during commit: " + categoryCode);
      FillMenu(r, category->second, digits, m);
      repo.SaveMenu(m, storeProfileId);
      if (!repo.FindMenuByCode(storeProfileId, code, m))
        throw std::runtime_error("Failed to resolve menu after save: " + code);
      // The picture waits until the menu is saved, because its file name is built from the menu id
      // and a new menu has none before.
      auto image = imageFiles.find(code);
      IMenuImageStore* pictures = MenuImageStore();
      if (image != imageFiles.end() && pictures && FileExists(image->second)) {
        // A picture that cannot be taken leaves the menu as saved.
        try {
          const std::string stored = pictures->ImportImage(FreshImageBaseName(m.MenuId), image->second);
          if (!stored.empty()) {
            newPictures.push_back(stored);
            // The old picture is only noted: until the commit the import may still be rolled back,
            // and the stored menu would need it again.
            if (!m.ImageCustomFile.empty()) replacedPictures.push_back(m.ImageCustomFile);
            m.ImageCustomFile = stored;
            // A second save, as the first ran before the picture had a name.
            repo.SaveMenu(m, storeProfileId);
          }
        } catch (const std::exception&) {
        }
      }
      keptMenus.push_back(m);
      ++(existed ? result.MenusUpdated : result.MenusInserted);
    }
    // Links may point to menus left as stored as well as to saved ones, so both lists go into the
    // map.
    for (const auto& m : untouchedMenus) menuIds[TrimText(m.MenuCode)] = m.MenuId;
    for (const auto& m : keptMenus) menuIds[TrimText(m.MenuCode)] = m.MenuId;

    for (const auto& r : package.LinkRows) {
      const std::string menuCode = TrimText(r.MenuCode), groupCode = TrimText(r.GroupCode);
      auto menu = menuIds.find(menuCode);
      if (menu == menuIds.end()) throw std::runtime_error("Unknown menu_code during link commit: " + menuCode);
      auto group = groupIds.find(groupCode);
      if (group == groupIds.end()) throw std::runtime_error("Unknown group_code during link commit: " + groupCode);
      TMenuOptionGroupLinkInfo l;
      const bool existed = repo.FindMenuOptionGroupLink(menu->second, group->second, l);
      if (!existed) {
        // Starts from a blank record, whatever the failed lookup may have left in l.
        l = TMenuOptionGroupLinkInfo();
        l.MenuId = menu->second;
        l.OptionGroupId = group->second;
      }
      FillLink(r, l);
      repo.SaveMenuOptionGroupLink(l);
      ++(existed ? result.LinksUpdated : result.LinksInserted);
    }

    // Comes before the commit, so an exception raised here rolls the catalog back. It gets only
    // the categories and menus saved by this import.
    result.KitchenRoutesChanged = routeSync_->SyncFromImport(keptCategories, keptMenus);
    DbCommitIfStarted(started);
    // Cleared so that no later line tries to roll back a finished transaction.
    started = false;
    result.Success = true;
    TWebOrderSnapshotDirty::MarkDirty();
    TMenuCatalogSyncService::MarkLocalChange();
  } catch (const std::exception& e) {
    DbRollbackIfStarted(started);
    started = false;
    // Wipes the counts gathered so far, as the rows they stand for were rolled back.
    result = TMenuCatalogImportCommitResult();
    result.Message = LoggedUserErrorText("MenuCatalogImport commit", e);
  } catch (...) {
    DbRollbackIfStarted(started);
    started = false;
    result = TMenuCatalogImportCommitResult();
    result.Message = "The import failed; nothing was changed.";
  }
  if (started) DbRollbackIfStarted(started);
  TMenuImageDownloader::RemoveTempFolder(imageFolder);
  // After a success the replaced pictures are candidates, each checked against the menus first;
  // after a failure the new ones go without that check.
  ClearPictures(storeProfileId, result.Success ? replacedPictures : newPictures, !result.Success);
}

// With all set, every name is deleted outright. Otherwise a name is spared while some menu of the
// store still refers to it, as another menu may share the picture.
void TMenuCatalogImportService::ClearPictures(const std::string& storeProfileId,
                                              const std::vector<std::string>& names, bool all) {
  IMenuImageStore* pictures = MenuImageStore();
  if (!pictures || names.empty()) return;
  std::set<std::string> used;
  if (!all) {
    // Only pictures no menu shows any more go.
    std::vector<TMenuCatalogItem> menus;
    try {
      repository_->ListAllMenus(storeProfileId, menus);
    } catch (const std::exception&) {
      // Without the list there is no telling which pictures are in use, so a leftover file is
      // preferred to a menu losing its picture.
      return;
    }
    for (const auto& m : menus) used.insert(m.ImageCustomFile);
  }
  // When all is set the used names are empty, so the test passes for each name.
  for (const auto& name : names)
    if (!used.count(name)) pictures->DeleteImage(name);
}

}  // namespace varnel
