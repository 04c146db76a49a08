/*
 * Passes catalog reads straight to the repository and sends each save or delete through Write as a
 * lambda. Write checks the right to edit, opens or joins a transaction, runs the lambda, and then
 * marks the web-order snapshot and the catalog sync. The saves test names and prices at the start
 * of their lambda, so a refusal leaves through the same rollback as a failed repository call. Menu
 * saves also set the remaining quantity inside that lambda, so the menu and its quantity succeed
 * or fail together.
 */
#include "menu/MenuCatalogService.h"

#include <utility>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/MenuRemainingQtyService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "printing/PrinterProfileRepository.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

const char* BoolText(bool value) { return value ? "True" : "False"; }

// Trimming is for the test only; the repository is handed the name as the caller gave it.
void CheckName(const std::string& name) {
  if (!IsCatalogNameWithinLimits(TrimText(name))) throw EMenuCatalogNameRefused();
}

// Both ends are allowed: 0 and kMaxCatalogPriceMinor itself pass.
void CheckPrice(int64_t price) {
  if (price < 0 || price > kMaxCatalogPriceMinor) throw EMenuCatalogPriceRefused();
}

void CheckMenu(const TMenuCatalogItem& menu) {
  CheckName(menu.Name);
  CheckPrice(menu.BasePrice);
  // The discount value is money only for dkAmount; for another kind it is no price, and this bound
  // would not fit it.
  if (menu.AutoDiscountKind == dkAmount) CheckPrice(menu.AutoDiscountValue);
}

void CheckGroup(const TOptionGroupInfo& group) {
  CheckName(group.Name);
  // Hidden items are checked as well, because they are saved with the group.
  for (const TOptionItemInfo& item : group.Items) {
    CheckName(item.Name);
    CheckPrice(item.PriceDelta);
  }
}

}  // namespace

EMenuCatalogEditNotAllowed::EMenuCatalogEditNotAllowed() : std::runtime_error(kMessage) {}
EMenuCatalogNameRefused::EMenuCatalogNameRefused() : std::runtime_error(UiTextCatalogNameRule()) {}
EMenuCatalogPriceRefused::EMenuCatalogPriceRefused()
    : std::runtime_error("A menu or option price must be between 0 and " + std::to_string(kMaxCatalogPriceMinor) +
                         " in minor units.") {}

TMenuCatalogService::TMenuCatalogService(std::shared_ptr<IMenuCatalogRepository> repository)
    : repository_(repository ? std::move(repository) : TMenuCatalogRepository::Create()) {}

void TMenuCatalogService::EnsureCanEdit() {
  // A terminal without a terminals row counts as master, so the sub role is
  // checked as well: a sub terminal never edits the shared catalog.
  if (!TStoreContextService::IsMasterTerminal() || TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    throw EMenuCatalogEditNotAllowed();
}

void TMenuCatalogService::NewMenuKitchenRoute(const TMenuCategoryInfo& category, std::string& mode,
                                              std::string& code) {
  // Set before anything is looked up, so the early return below leaves a complete answer of "none"
  // and no code.
  mode = "none";
  code.clear();
  std::vector<TPrinterProfile> enabled;
  for (const TPrinterProfile& p : TPrinterProfileRepository::ListKitchenPrinters())
    if (p.IsEnabled && !IsBlank(p.ProfileCode)) enabled.push_back(p);
  const std::string wanted = TrimText(category.KitchenPrinterProfileCode);
  // Points into the enabled list, so that list must not change until the code has been copied out.
  const TPrinterProfile* chosen = nullptr;
  if (!wanted.empty())
    for (const TPrinterProfile& p : enabled)
      if (SameTextAscii(TrimText(p.ProfileCode), wanted)) {
        chosen = &p;
        break;
      }
  if (!chosen && enabled.size() == 1) chosen = &enabled.front();
  if (!chosen) return;
  mode = "profile";
  code = TrimText(chosen->ProfileCode);
}

// The template is defined in this source file, so only code here can use it. Whatever the body
// throws reaches the caller unchanged after the rollback step.
template <typename F>
void TMenuCatalogService::Write(F&& body) {
  // Stands before the transaction and outside the try block, so a refused terminal opens nothing
  // and has nothing to roll back.
  EnsureCanEdit();
  // Tells whether this call opened the transaction. When a caller's transaction is already running
  // it is false, and commit and rollback are left to that caller.
  const bool started = DbBeginWrite();
  try {
    body();
    DbCommitIfStarted(started);
    // The marks follow the commit step, so a body that throws never sets them.
    TWebOrderSnapshotDirty::MarkDirty();
    TMenuCatalogSyncService::MarkLocalChange();
  } catch (...) {
    DbRollbackIfStarted(started);
    throw;
  }
}

void TMenuCatalogService::ListActiveCategories(const std::string& storeProfileId,
                                               std::vector<TMenuCategoryInfo>& out) {
  repository_->ListActiveCategories(storeProfileId, out);
}

void TMenuCatalogService::ListCategories(const std::string& storeProfileId, std::vector<TMenuCategoryInfo>& out) {
  repository_->ListManagementCategories(storeProfileId, out);
}

void TMenuCatalogService::ListSaleMenus(const std::string& storeProfileId, std::vector<TMenuCatalogItem>& out) {
  repository_->ListSaleMenus(storeProfileId, out);
}

void TMenuCatalogService::ListManagementMenus(const std::string& storeProfileId,
                                              std::vector<TMenuCatalogItem>& out) {
  repository_->ListManagementMenus(storeProfileId, out);
}

void TMenuCatalogService::ListOptionGroups(const std::string& storeProfileId, std::vector<TOptionGroupInfo>& out) {
  repository_->ListOptionGroups(storeProfileId, out);
}

void TMenuCatalogService::ListOptionGroupsWithHiddenItems(const std::string& storeProfileId,
                                                          std::vector<TOptionGroupInfo>& out) {
  repository_->ListOptionGroupsWithAllItems(storeProfileId, out);
}

void TMenuCatalogService::ListCatalogSyncIssues(const std::string& storeProfileId,
                                                std::vector<TCatalogSyncErrorInfo>& out) {
  repository_->ListCatalogSyncIssues(storeProfileId, out);
}

void TMenuCatalogService::ListCatalogSyncIssuePage(const std::string& storeProfileId, TCatalogSyncIssueCursor& cursor,
                                                   int32_t limit, std::vector<TCatalogSyncErrorInfo>& out) {
  repository_->ListCatalogSyncIssuePage(storeProfileId, cursor, limit, out);
}

bool TMenuCatalogService::HasRefusedCatalogRows(const std::string& storeProfileId) {
  return repository_->HasRefusedCatalogRows(storeProfileId);
}

void TMenuCatalogService::ListHeldLinksOfGroup(const std::string& storeProfileId, const std::string& optionGroupId,
                                               std::vector<TCatalogSyncErrorInfo>& out) {
  repository_->ListHeldLinksOfGroup(storeProfileId, optionGroupId, out);
}

void TMenuCatalogService::ListMenuOptionGroups(const std::string& menuId,
                                               std::vector<TMenuOptionGroupLinkInfo>& out) {
  repository_->ListMenuOptionGroups(menuId, out);
}

void TMenuCatalogService::ListOptionGroupLinks(const std::string& storeProfileId,
                                               std::vector<TMenuOptionGroupLinkInfo>& out) {
  repository_->ListOptionGroupLinks(storeProfileId, out);
}

std::string TMenuCatalogService::GetMenuTaxDefinitionId(const std::string& menuId) {
  std::string id;
  repository_->FindMenuTaxDefinitionId(menuId, id);
  return id;
}

void TMenuCatalogService::SaveCategory(const TMenuCategoryInfo& category, const std::string& storeProfileId) {
  Write([&] {
    // Checked inside the lambda, so the edit guard comes first: a sub terminal with a bad name
    // gets EMenuCatalogEditNotAllowed, not the name refusal.
    CheckName(category.Name);
    repository_->SaveCategory(category, storeProfileId);
  });
}

void TMenuCatalogService::DeleteCategory(const std::string& categoryId) {
  Write([&] { repository_->DeleteCategory(categoryId); });
}

void TMenuCatalogService::SaveMenu(const TMenuCatalogItem& menu, const std::string& storeProfileId) {
  Write([&] {
    CheckMenu(menu);
    repository_->SaveMenu(menu, storeProfileId);
    // Runs in the same transaction as the menu row. If the quantity is refused, the exception
    // passes through Write and the menu change is not kept either.
    ApplyRemainingQty(menu);
  });
}

// The links are taken by value because their ids are rewritten below. The stored links are looked
// up and the given ones attached by menu.MenuId, so the caller must have filled it in.
void TMenuCatalogService::SaveMenuWithOptionGroups(const TMenuCatalogItem& menu, const std::string& storeProfileId,
                                                   std::vector<TMenuOptionGroupLinkInfo> links) {
  Write([&] {
    CheckMenu(menu);
    // All groups are checked before the first save, so a bad item price in the last link stops the
    // change before the repository is written to.
    for (const TMenuOptionGroupLinkInfo& l : links) CheckGroup(l.Group);
    repository_->SaveMenu(menu, storeProfileId);
    ApplyRemainingQty(menu);
    std::vector<TMenuOptionGroupLinkInfo> stored;
    repository_->ListMenuOptionGroups(menu.MenuId, stored);
    // Compares what is stored with what is given. With L1 and L2 stored and links "l1" and one
    // without an id given, L1 is kept, L2 is deleted, and the link without an id matches nothing
    // and goes on to be saved below.
    for (const TMenuOptionGroupLinkInfo& s : stored) {
      bool kept = false;
      for (TMenuOptionGroupLinkInfo& l : links)
        if (!TrimText(l.MenuOptionGroupId).empty() && SameTextAscii(l.MenuOptionGroupId, s.MenuOptionGroupId)) {
          // The row is saved under its stored spelling, so that it is updated, not added again.
          l.MenuOptionGroupId = s.MenuOptionGroupId;
          kept = true;
          break;
        }
      if (!kept) repository_->DeleteMenuOptionGroupLink(s.MenuOptionGroupId);
    }
    for (TMenuOptionGroupLinkInfo& l : links) {
      l.MenuId = menu.MenuId;
      repository_->SaveOptionGroup(l.Group, storeProfileId);
      // Copied after the group has been saved, so the link carries the id the group has by then.
      // The link is saved last because it refers to both the menu and the group.
      l.OptionGroupId = l.Group.OptionGroupId;
      repository_->SaveMenuOptionGroupLink(l);
    }
  });
}

void TMenuCatalogService::DeleteMenu(const std::string& menuId) {
  Write([&] { repository_->DeleteMenu(menuId); });
}

void TMenuCatalogService::DeleteMenuOptionGroupLink(const std::string& linkId) {
  Write([&] { repository_->DeleteMenuOptionGroupLink(linkId); });
}

// Takes no edit guard and opens no transaction itself; both menu saves call it from inside Write.
void TMenuCatalogService::ApplyRemainingQty(const TMenuCatalogItem& menu) {
  if (!menu.RemainingQtyEdited || !menu.TrackRemainingQty || !menu.HasRemainingQty || TrimText(menu.MenuId).empty())
    return;
  TMenuRemainingQtyService service;
  TMenuRemainingAdjustRequest request;
  request.MenuId = menu.MenuId;
  request.Kind = rakSet;
  request.Value = menu.RemainingQty;
  request.ReasonCode = "prep";
  request.Note = "menu_edit";
  request.Actor = "pos";
  // A revision above 0 is sent along as the one the edit was based on: 7 gives ExpectedRevision 7
  // and useLock=True in the log. With 0 the quantity is set without that condition.
  if (menu.RemainingQtyRevision > 0) {
    request.ExpectedRevision = menu.RemainingQtyRevision;
    request.HasExpectedRevision = true;
  }
  const std::string common = "menu=" + menu.MenuId;
  const std::string tail = " qty=" + std::to_string(menu.RemainingQty) +
                           " expectedRev=" + std::to_string(menu.RemainingQtyRevision) +
                           " useLock=" + BoolText(request.HasExpectedRevision);
  try {
    int32_t balance = 0, revision = 0;
    service.AdjustLocal(request, balance, revision);
    LogLine("MenuCatalog.ApplyRemainingQty ok " + common + tail + " bal=" + std::to_string(balance) +
            " rev=" + std::to_string(revision));
  } catch (const std::exception& e) {
    // Logged here, where the quantity and revision are still at hand, then thrown on so that Write
    // rolls back instead of committing the menu without its quantity.
    LogLine("MenuCatalog.ApplyRemainingQty failed " + common + " name=" + menu.Name + tail + ": " + e.what());
    throw;
  }
}

}  // namespace varnel
