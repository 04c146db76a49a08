/*
 * Turns the stored catalog into rows of text cells and writes them as a CSV package. One code is
 * settled for each category, menu and option group first, and maps from record id to that code
 * then let later rows name their category, menu or group. Records whose settled code differs from
 * the stored one are gathered on the way; ExportPackage saves them between building the rows and
 * writing the files, while BuildPackage drops them. An empty template ends after the manifest and
 * the kitchen printers.
 */
#include "menu/MenuCatalogExportService.h"

#include <map>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/AppClock.h"
#include "core/Database.h"
#include "core/DiscountTypes.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/TaxTypes.h"
#include "menu/MenuCatalogCsvWriter.h"
#include "menu/MenuCatalogService.h"
#include "printing/PrinterProfileRepository.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

const char* BoolText(bool value) { return value ? "true" : "false"; }

// The digits are the currency's minor-unit digits, the same number the manifest carries, so the
// import can turn the text back into minor units.
std::string MoneyText(int32_t digits, int64_t amount) {
  std::string out;
  FormatMinorAmountText(digits, out, amount);
  return out;
}

}  // namespace

// A null repository is replaced by the default one, so the other methods use repository_ without a
// check.
TMenuCatalogExportService::TMenuCatalogExportService(std::shared_ptr<IMenuCatalogRepository> repository)
    : repository_(repository ? std::move(repository) : std::make_shared<TMenuCatalogRepository>()) {}

// The name's characters follow the prefix directly: "Iced  Tea-Large" with "MENU" gives
// "MENUICED_TEA_LARGE". A name with no ASCII letter or digit, such as one written in Hangul,
// leaves the prefix alone, and MakeUniqueCode then tells such rows apart by number.
std::string TMenuCatalogExportService::MakeCodeFromName(const std::string& name, const std::string& prefix) {
  std::string code = prefix;
  for (char c : UpperAscii(TrimText(name))) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      code.push_back(c);
    } else if (c == ' ' || c == '-' || c == '_') {
      // The empty test comes first because back() must not be called on an empty string, which
      // code is when the prefix is empty.
      if (code.empty() || code.back() != '_') code.push_back('_');
    }
  }
  while (!code.empty() && code.back() == '_') code.pop_back();
  // Characters taken from the name are plain ASCII, so the cut cannot split one of them.
  if (code.size() > 32) code.resize(32);
  return code;
}

std::string TMenuCatalogExportService::MakeUniqueCode(const std::string& storedCode, const std::string& name,
                                                      std::set<std::string>& usedCodes,
                                                      const std::string& prefix) {
  std::string code = TrimText(storedCode);
  if (code.empty()) code = MakeCodeFromName(name, prefix);
  std::string candidate = code;
  // Counts up until a free code turns up: with "TEA" and "TEA-2" used, "TEA" becomes "TEA-3".
  for (int n = 2; usedCodes.count(candidate); ++n) {
    candidate = code + "-" + std::to_string(n);
    // Shortens the base to make room for the number: a code of 31 characters with "-2" would be 33
    // long, so its first 24 are kept and the result has 26. A stored code that is not yet used is
    // returned whole, whatever its length.
    if (candidate.size() > 32) candidate = code.substr(0, 24) + "-" + std::to_string(n);
  }
  usedCodes.insert(candidate);
  return candidate;
}

std::vector<std::string> TMenuCatalogExportService::AssignCodes(
    const std::vector<std::pair<std::string, std::string>>& rows, const std::string& prefix) {
  // Every stored code is taken first, so a made code never takes one a row
  // already has and the stored codes stay as they are.
  std::set<std::string> used;
  // An empty entry marks a row that still needs a code after the first pass.
  std::vector<std::string> codes(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string code = TrimText(rows[i].first);
    // The insert fails for a code an earlier row holds, so the later row stays empty here and is
    // left to the second pass. The comparison is exact, letter case included.
    if (!code.empty() && used.insert(code).second) codes[i] = code;
  }
  // For the rows ("A1", "Tea"), ("", "Cola") and ("A1", "Milk") with prefix "MENU", the first pass
  // gives only the first row its code; this one adds "MENUCOLA" and "A1-2".
  for (size_t i = 0; i < rows.size(); ++i)
    if (codes[i].empty()) codes[i] = MakeUniqueCode(rows[i].first, rows[i].second, used, prefix);
  return codes;
}

void TMenuCatalogExportService::BuildPackage(const std::string& storeProfileId, bool emptyTemplate,
                                             TMenuCatalogImportPackage& package) {
  TMadeCodes made;
  Build(storeProfileId, emptyTemplate, package, made);
}

void TMenuCatalogExportService::Build(const std::string& storeProfileId, bool emptyTemplate,
                                      TMenuCatalogImportPackage& package, TMadeCodes& made) {
  package = TMenuCatalogImportPackage();
  // Both outputs start afresh, so a package object used before carries no old rows over.
  made = TMadeCodes();
  auto& m = package.Manifest;
  m.FormatVersion = 1;
  m.ExportedAt = TAppClock::NowIso();
  m.StoreProfileId = storeProfileId;
  m.StoreName = TrimText(TStoreContextService::GetStoreInfo().StoreName);
  if (m.StoreName.empty()) m.StoreName = storeProfileId;
  m.CurrencyCode = TStoreContextService::GetCurrencyCode();
  // The import reads the package's money cells with this number of digits, so it has to be the one
  // MoneyText is given below.
  m.CurrencyMinorUnit = TStoreContextService::GetCurrencyMinorUnit();
  m.CurrencyDisplayDecimals = TStoreContextService::GetCurrencyDisplayDecimals();
  m.ImportModeHint = "merge_upsert";
  // Printers are listed with their enabled flag, in the template too, since category and menu rows
  // refer to them by profile code.
  for (const auto& p : TPrinterProfileRepository::ListKitchenPrinters())
    package.KitchenPrinterRows.push_back({{}, p.ProfileCode, p.DisplayName, p.StationCode, BoolText(p.IsEnabled)});
  if (emptyTemplate) return;

  const int32_t digits = m.CurrencyMinorUnit;
  std::vector<TMenuCategoryInfo> categories;
  std::vector<TMenuCatalogItem> menus;
  std::vector<TOptionGroupInfo> groups;
  repository_->ListManagementCategories(storeProfileId, categories);
  repository_->ListManagementMenus(storeProfileId, menus);
  repository_->ListOptionGroupsWithAllItems(storeProfileId, groups);
  // Keyed by record id; they turn the ids held by menus and links into exported codes.
  std::map<std::string, std::string> categoryCodes, menuCodes, groupCodes;
  // The code argument is a pointer to a member, which lets one lambda serve four record types. The
  // result is in the order of the records, so the same index reads both.
  auto codesOf = [](const auto& records, auto code, const char* prefix) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& r : records) rows.emplace_back(r.*code, r.Name);
    return AssignCodes(rows, prefix);
  };
  const auto categoryCode = codesOf(categories, &TMenuCategoryInfo::CategoryCode, "CAT");
  const auto menuCode = codesOf(menus, &TMenuCatalogItem::MenuCode, "MENU");
  const auto groupCode = codesOf(groups, &TOptionGroupInfo::GroupCode, "GRP");

  for (size_t n = 0; n < categories.size(); ++n) {
    const auto& c = categories[n];
    TMenuCatalogImportCategoryRow r;
    r.CategoryCode = categoryCode[n];
    // The comparison is with the untrimmed stored code, so a code stored with blanks around it
    // counts as changed and is saved trimmed.
    if (r.CategoryCode != c.CategoryCode) {
      made.Categories.push_back(c);
      made.Categories.back().CategoryCode = r.CategoryCode;
    }
    r.Name = c.Name;
    r.SortOrder = std::to_string(c.SortOrder);
    r.IsActive = BoolText(c.IsActive);
    // The cell stays blank when the category has no treatment of its own.
    if (c.HasDefaultTaxTreatment) r.DefaultTaxTreatment = TaxTreatmentToText(c.DefaultTaxTreatment);
    r.KitchenPrinterProfileCode = TrimText(c.KitchenPrinterProfileCode);
    categoryCodes[c.CategoryId] = r.CategoryCode;
    package.CategoryRows.push_back(std::move(r));
  }

  for (size_t n = 0; n < menus.size(); ++n) {
    const auto& item = menus[n];
    TMenuCatalogImportMenuRow r;
    r.MenuCode = menuCode[n];
    if (r.MenuCode != item.MenuCode) {
      made.Menus.push_back(item);
      made.Menus.back().MenuCode = r.MenuCode;
    }
    r.Name = item.Name;
    auto category = categoryCodes.find(item.CategoryId);
    // A menu whose category is not among the listed ones gets a blank category code.
    if (category != categoryCodes.end()) r.CategoryCode = category->second;
    r.BasePrice = MoneyText(digits, item.BasePrice);
    r.Description = item.Description;
    r.SortOrder = std::to_string(item.SortOrder);
    r.IsOpenPrice = BoolText(item.IsOpenPrice);
    r.IsSoldOut = BoolText(item.IsSoldOut);
    r.IsHidden = BoolText(item.IsHidden);
    r.IsRecommended = BoolText(item.IsRecommended);
    if (item.HasTaxTreatment) r.TaxTreatment = TaxTreatmentToText(item.TaxTreatment);
    r.AutoDiscountKind = DiscountKindToText(item.AutoDiscountKind);
    // A percentage is written as a plain whole number and an amount as money text; FillMenu in the
    // import makes the same split by kind.
    if (item.AutoDiscountKind == dkPercent)
      r.AutoDiscountValue = std::to_string(item.AutoDiscountValue);
    else if (item.AutoDiscountKind == dkAmount)
      r.AutoDiscountValue = MoneyText(digits, item.AutoDiscountValue);
    else
      r.AutoDiscountValue = "0";
    r.AutoDiscountMinQuantity = std::to_string(item.AutoDiscountMinQuantity);
    r.AutoDiscountReason = item.AutoDiscountReason;
    r.KitchenPrinterProfileCode = TrimText(item.KitchenPrinterProfileCode);
    menuCodes[item.MenuId] = r.MenuCode;
    package.MenuRows.push_back(std::move(r));
  }

  for (size_t n = 0; n < groups.size(); ++n) {
    // Not const, because the settled codes are written back into the group for the item rows
    // further down.
    auto& g = groups[n];
    TMenuCatalogImportOptionGroupRow r;
    r.GroupCode = groupCode[n];
    // Item codes are unique within their group, as the import matches them.
    const auto itemCode = codesOf(g.Items, &TOptionItemInfo::ItemCode, "OPT");
    // A group is saved together with its items, so one changed item code is enough to put the
    // whole group among the made ones.
    bool changed = r.GroupCode != g.GroupCode;
    for (size_t i = 0; i < g.Items.size(); ++i) {
      changed = changed || itemCode[i] != g.Items[i].ItemCode;
      g.Items[i].ItemCode = itemCode[i];
    }
    r.Name = g.Name;
    r.SelectionType = g.SelectionType == TOptionSelectionType::ostMultiple ? "multiple" : "single";
    r.MinSelectCount = std::to_string(g.MinSelectCount);
    r.MaxSelectCount = std::to_string(g.MaxSelectCount);
    r.AllowDuplicate = BoolText(g.AllowDuplicate);
    r.SortOrder = std::to_string(g.SortOrder);
    r.IsActive = BoolText(g.IsActive);
    // Set after the comparison above and before the copy below, so the copy that gets saved
    // carries the new code.
    g.GroupCode = r.GroupCode;
    if (changed) made.Groups.push_back(g);
    groupCodes[g.OptionGroupId] = r.GroupCode;
    package.OptionGroupRows.push_back(std::move(r));
  }
  for (const auto& g : groups) {
    for (const auto& i : g.Items) {
      TMenuCatalogImportOptionItemRow r;
      r.GroupCode = g.GroupCode;
      r.ItemCode = i.ItemCode;
      r.Name = i.Name;
      r.PriceDelta = MoneyText(digits, i.PriceDelta);
      r.IsDefault = BoolText(i.IsDefault);
      r.IsHidden = BoolText(i.IsHidden);
      r.SortOrder = std::to_string(i.SortOrder);
      package.OptionItemRows.push_back(std::move(r));
    }
  }

  for (const auto& item : menus) {
    auto menuCode = menuCodes.find(item.MenuId);
    if (menuCode == menuCodes.end()) continue;
    std::vector<TMenuOptionGroupLinkInfo> links;
    repository_->ListMenuOptionGroups(item.MenuId, links);
    for (const auto& l : links) {
      TMenuCatalogImportMenuOptionLinkRow r;
      r.MenuCode = menuCode->second;
      auto group = groupCodes.find(l.OptionGroupId);
      // A link to a group that was not listed falls back to the code the link itself carries.
      r.GroupCode = group != groupCodes.end() ? group->second : TrimText(l.Group.GroupCode);
      r.LinkSortOrder = std::to_string(l.SortOrder);
      // A blank cell means no override, so an override of false or 0 must be written out to be
      // told apart from it.
      if (l.HasRequiredOverride) r.RequiredOverride = BoolText(l.IsRequired);
      if (l.HasMinSelectOverride) r.MinSelectOverride = std::to_string(l.MinSelect);
      if (l.HasMaxSelectOverride) r.MaxSelectOverride = std::to_string(l.MaxSelect);
      package.LinkRows.push_back(std::move(r));
    }
  }
}

void TMenuCatalogExportService::StoreMadeCodes(const std::string& storeProfileId, const TMadeCodes& made) {
  // With nothing to store, no write transaction is opened and no change is announced.
  if (made.Empty()) return;
  try {
    TMenuCatalogService::EnsureCanEdit();
  } catch (const EMenuCatalogEditNotAllowed&) {
    return;  // the catalog is the main terminal's to change
  }
  IMenuCatalogRepository& repo = *repository_;
  // All records go into one transaction, so a failed save does not leave half of the new codes
  // stored.
  const bool started = DbBeginWrite();
  try {
    for (const auto& c : made.Categories) repo.SaveCategory(c, storeProfileId);
    // A copy, because the tax definition id is filled in before the save.
    for (auto m : made.Menus) {
      // The management list leaves the tax group out; the stored one stays.
      repo.FindMenuTaxDefinitionId(m.MenuId, m.TaxDefinitionId);
      repo.SaveMenu(m, storeProfileId);
    }
    for (auto g : made.Groups) repo.SaveOptionGroup(g, storeProfileId);
    DbCommitIfStarted(started);
  } catch (...) {
    DbRollbackIfStarted(started);
    // Raising again keeps ExportPackage from writing files whose codes were not stored.
    throw;
  }
  // Marked only after the commit, so a rolled-back save announces nothing.
  TWebOrderSnapshotDirty::MarkDirty();
  TMenuCatalogSyncService::MarkLocalChange();
}

void TMenuCatalogExportService::ExportPackage(const std::string& storeProfileId, const std::string& folder,
                                              bool emptyTemplate) {
  TMenuCatalogImportPackage package;
  TMadeCodes made;
  Build(storeProfileId, emptyTemplate, package, made);
  // Should writing the files fail after this, the codes stay stored and the next export finds them
  // there.
  StoreMadeCodes(storeProfileId, made);
  package.SourceFolder = folder;
  TMenuCatalogCsvWriter::WritePackage(folder, package);
}

}  // namespace varnel
