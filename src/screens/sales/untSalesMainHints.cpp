// Cashier hints: the caches loaded with the catalog and per hour bucket, the
// input handed to the resolver after every cart change, and the hint label.
#include <QFont>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "menu/MenuCatalogService.h"
#include "menu/MenuCopurchaseStatsRepository.h"
#include "menu/MenuHintPrefsRepository.h"
#include "sales/CartService.h"
#include "sales/CashierHintResolver.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untSalesMain.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// Marks that no bucket is loaded, and differs from -1, which stands for all hours in the
// statistics query.
constexpr int kNoBucket = -999;

// A missing, non-numeric or non-positive setting gives 3, so the result is at least 1: " 4 " is
// trimmed to 4, while "0" and "abc" give 3.
int32_t CopurchaseBucketSize() {
  const auto size = TryStrToInt(TrimText(TServerSessionService::GetAppSetting("copurchase_batch_hour_bucket_size")));
  return size && *size >= 1 ? *size : 3;
}

TColor HintColour() { return ByTheme<TColor>(0x6B7280, 0xD4D6F6, 0x5E554D); }

}  // namespace

int32_t TfrmSalesMain::CopurchaseHourBucket(TDateTime now) { return HourBucketOf(CopurchaseBucketSize(), now).Bucket; }

// Needs FSaleMenus to be filled already, because the hint catalog is built from it; after the
// menus are reloaded this has to run again.
void TfrmSalesMain::LoadHintPrefCaches() {
  const std::string store = TStoreContextService::GetStoreId();
  FOptionGroupLinks.clear();
  std::vector<TMenuOptionGroupLinkInfo> links;
  FCatalog->ListOptionGroupLinks(store, links);
  FOptionGroupLinks.reserve(links.size());
  for (const auto& l : links) FOptionGroupLinks.push_back({l.MenuId, l.OptionGroupId, l.IsRequired});

  FOptionGroupNames = TMenuHintPrefsRepository::LoadOptionGroupNames(store);
  FOptionGroupHintWhenEmpty.clear();
  std::vector<TOptionGroupHintPref> groups;
  TMenuHintPrefsRepository::LoadOptionGroupHintPrefs(groups);
  // If a group id occurs twice, the later row wins.
  for (const auto& g : groups) FOptionGroupHintWhenEmpty[g.OptionGroupId] = g.HintWhenEmpty;
  FMenuHintPrefs.clear();
  std::vector<TMenuHintPref> menus;
  TMenuHintPrefsRepository::LoadMenuHintPrefs(menus);
  for (const auto& m : menus) FMenuHintPrefs[m.MenuId] = m;

  // Every menu of the loaded catalog, so that a resolve reads no database.
  FHintCatalog.clear();
  FHintCatalog.reserve(FSaleMenus.size());
  for (const auto& m : FSaleMenus) FHintCatalog.emplace(m.MenuId, m);
  // The statistics are dropped here but not read again until the next hint refresh that has
  // something to resolve.
  ClearCopurchaseCaches();
}

void TfrmSalesMain::ClearCopurchaseCaches() {
  FCopurchaseByHour.clear();
  FCopurchaseAllHours.clear();
  FCopurchaseBucket = kNoBucket;
  FCopurchaseLoaded = false;
}

void TfrmSalesMain::EnsureCopurchaseCaches() {
  const int32_t bucket = CopurchaseHourBucket(NowLocal());
  // The usual way out after a cart change, without a query. The separate flag lets an empty result
  // count as loaded, so a store without statistics is not queried each time.
  if (FCopurchaseLoaded && FCopurchaseBucket == bucket) return;
  ClearCopurchaseCaches();
  const std::string store = TStoreContextService::GetStoreId();
  FCopurchaseByHour = TMenuCopurchaseStatsRepository::LoadForHourBucket(store, bucket);
  FCopurchaseAllHours = TMenuCopurchaseStatsRepository::LoadForHourBucket(store, -1);
  // Set after both loads, so a load that throws leaves the caches marked as not loaded and the
  // next call tries again.
  FCopurchaseLoaded = true;
  FCopurchaseBucket = bucket;
}

// Does not lay out the summary; the caller does that if the hint was visible before.
void TfrmSalesMain::HideCashierHint() {
  FHintVisible = false;
  FHintText.clear();
  UpdateHintLabel();
}

void TfrmSalesMain::RefreshCashierHint() {
  const bool wasVisible = FHintVisible;
  const TCashierHintSettings settings = ReadCashierHintSettings();
  const TCartLineList& lines = FSalesFlow->Cart->Lines;
  // With hints off or an empty cart the statistics are not touched, and the layout runs just when
  // a visible hint goes away.
  if (!settings.Enabled || lines.empty()) {
    HideCashierHint();
    if (wasVisible) LayoutOrderSummary();
    return;
  }
  EnsureCopurchaseCaches();

  TCashierHintResolveInput in;
  in.Enabled = settings.Enabled;
  in.OptionMissingEnabled = settings.OptionMissingEnabled;
  in.CopurchaseEnabled = settings.CopurchaseEnabled;
  in.ExcludeLowMargin = settings.ExcludeLowMargin;
  in.AnchorLineId = FFocusLineId;
  in.Now = NowLocal();
  // Taken from the cache instead of being computed from Now, so the bucket matches the loaded
  // statistics even if the hour turns in between.
  in.HourBucket = FCopurchaseBucket;
  in.OptionGroupLinks = FOptionGroupLinks;
  in.OptionGroupNames = &FOptionGroupNames;
  in.OptionGroupHintWhenEmpty = &FOptionGroupHintWhenEmpty;
  in.MenuHintPrefs = &FMenuHintPrefs;
  in.CopurchaseByHour = &FCopurchaseByHour;
  in.CopurchaseAllDay = &FCopurchaseAllHours;
  in.CartLines = &lines;
  in.CatalogItems = &FHintCatalog;
  // Several lines of one menu collapse to one key, and lines without a menu id are left out. The
  // input points to this local map, so it is valid for this call alone.
  std::unordered_map<std::string, bool> cartMenus;
  for (const auto& line : lines)
    if (!line->MenuId.empty()) cartMenus[line->MenuId] = true;
  in.CartMenuIds = &cartMenus;

  TCashierHint hint;
  ResolveCashierHint(in, hint);
  const std::string before = FHintText;
  FHintVisible = hint.Kind != kCashierHintNone;
  FHintText = FHintVisible ? hint.Text : std::string();
  UpdateHintLabel();
  // Cart changes that leave the hint as it was skip the extra layout.
  if (FHintVisible != wasVisible || FHintText != before) LayoutOrderSummary();
}

void TfrmSalesMain::EnsureHintLabel() {
  if (FHintLabel) return;
  FHintLabel = NewScreenLabel(pnlOrderSummary, 9, false, HintColour(), "lblCashierHint");
  FHintLabel->setFont(MakeUiFont(9, false));
  FHintLabel->setToolTip(QString());
  FHintLabel->clear();
  FHintLabel->hide();
}

void TfrmSalesMain::UpdateHintLabel() {
  EnsureHintLabel();
  // The colour is looked up on each update, so an existing label follows a theme change.
  SetLabelColor(FHintLabel, HintColour());
  FHintLabel->setText(ToQ(FHintText));
  if (FHintVisible) {
    // Leaves 16 pixels on each side: a summary 300 wide gives a label of 268. A panel of 32 or
    // less still gets a width of 1.
    FHintLabel->setGeometry(16, 2, std::max(1, pnlOrderSummary->width() - 32), 14);
    FHintLabel->show();
    FHintLabel->raise();
  } else {
    FHintLabel->hide();
    FHintLabel->setGeometry(0, 0, 0, 0);
  }
}

}  // namespace varnel
