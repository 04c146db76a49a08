#include "weborders/orders/WebOrderSnapshotPublisher.h"

#include <exception>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "data/StoreTaxSettingsRepository.h"
#include "data/TaxTypes.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "menu/MenuCatalogService.h"
#include "sales/TaxDefinitionRepository.h"
#include "tables/TableOrderRepository.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;

// UI thread only.
std::string g_lastPublishedCatalogHash;

std::string Dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

std::string Member(const ojson& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return std::string();
  return TrimText(it->is_string() ? it->get<std::string>() : Dump(*it));
}

bool HasInt(const ojson& o, const char* name, int64_t& value) {
  auto it = o.find(name);
  if (it == o.end() || !it->is_number_integer()) return false;
  value = it->get<int64_t>();
  return true;
}

int64_t Int(const ojson& o, const char* name, int64_t fallback) {
  int64_t v = 0;
  return HasInt(o, name, v) ? v : fallback;
}

bool Occupied(const ojson& o) {
  auto it = o.find("hasActiveOrder");
  if (it == o.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && it->get<double>() != 0;
}

// Neither offered nor orderable from the web: hidden menus, and menus with a
// remaining quantity, which only the main terminal may sell.
bool Offered(const TMenuCatalogItem& m) { return !m.IsHidden && !m.TrackRemainingQty; }

void AddTaxMembers(ojson& catalog, const std::string& storeId) {
  TStoreTaxSettings settings;
  TStoreTaxSettingsRepository().Load(storeId, settings);
  std::vector<TTaxDefinition> definitions;
  TTaxDefinitionRepository().ListActiveForStore(storeId, std::string(), definitions);
  std::string name = "VAT";
  int32_t rate = settings.VatRateBp < 1 ? 1000 : settings.VatRateBp;
  std::string calcMode = "included";
  if (!definitions.empty()) {
    const TTaxDefinition& first = definitions.front();
    if (!TrimText(first.DisplayName).empty()) name = TrimText(first.DisplayName);
    if (first.RateBp > 0) rate = first.RateBp;
    calcMode = TaxCalcModeToText(first.CalcMode);
  }
  catalog["tax_mode"] = TaxModeToText(settings.TaxMode);
  catalog["tax_name"] = name;
  catalog["tax_rate_bp"] = rate;
  catalog["tax_calc_mode"] = calcMode;
}

ojson TableObject(const ojson& t) {
  ojson o{{"id", Member(t, "tableId")},
          {"name", Member(t, "tableName")},
          {"occupied", Occupied(t)},
          {"layout_id", Member(t, "layoutId")},
          {"layout_name", Member(t, "layoutName")},
          {"layout_grid_columns", Int(t, "layoutGridColumns", 0)},
          {"layout_grid_rows", Int(t, "layoutGridRows", 0)},
          {"grid_col_span", Int(t, "gridColSpan", 1)},
          {"grid_row_span", Int(t, "gridRowSpan", 1)}};
  int64_t col = 0, row = 0;
  if (HasInt(t, "gridCol", col) && HasInt(t, "gridRow", row) && col >= 0 && row >= 0) {
    o["grid_page"] = Int(t, "gridPage", 0);
    o["grid_col"] = col;
    o["grid_row"] = row;
  }
  return o;
}

ojson OrderObject(const TActiveTableOrderSnapshot& s) {
  ojson o = TLocalHubTableOrderService::TableOrderToJson(s);
  o["revision"] = std::to_string(s.LocalRevision);
  o.erase("totalAmount");
  o["total_amount_minor"] = std::to_string(s.TotalAmount);
  o["guest_count"] = s.GuestCount;
  o["order_id"] = s.OrderId;
  o["table_id"] = s.TableId;
  return o;
}

bool CurrentWorker(int generation) {
  return !TWebOrderConsumerService::Stopping() && generation == TWebOrderConsumerService::WorkerGeneration();
}

}  // namespace

// ---- catalog ---------------------------------------------------------------------

std::optional<ojson> TWebOrderSnapshotPublisher::BuildCatalogJson(int64_t& catalogCounter, std::string& errorText) {
  catalogCounter = 1;
  errorText.clear();
  const std::string storeId = TStoreContextService::GetStoreId();
  TMenuCatalogService service;
  std::vector<TMenuCategoryInfo> categories;
  std::vector<TMenuCatalogItem> menus;
  std::vector<TOptionGroupInfo> groups;
  std::vector<TMenuOptionGroupLinkInfo> links;
  service.ListActiveCategories(storeId, categories);
  service.ListSaleMenus(storeId, menus);
  service.ListOptionGroups(storeId, groups);
  service.ListOptionGroupLinks(storeId, links);

  ojson catalog;
  ojson categoryList = ojson::array();
  for (const auto& c : categories)
    if (c.IsActive) categoryList.push_back(ojson{{"id", c.CategoryId}, {"name", c.Name}, {"sort_order", c.SortOrder}});
  ojson menuList = ojson::array();
  for (const auto& m : menus) {
    if (!Offered(m)) continue;
    ojson menuGroups = ojson::array();
    for (const auto& l : links)
      if (SameTextAscii(l.MenuId, m.MenuId))
        menuGroups.push_back(
            ojson{{"group_id", l.OptionGroupId}, {"required", l.IsRequired}, {"sort_order", l.SortOrder}});
    menuList.push_back(ojson{{"id", m.MenuId},
                             {"name", m.Name},
                             {"category_id", m.CategoryId},
                             {"price_minor", std::to_string(m.BasePrice)},
                             {"sold_out", m.IsSoldOut},
                             {"open_price", m.IsOpenPrice},
                             {"sort_order", m.SortOrder},
                             {"option_groups", std::move(menuGroups)}});
    ++catalogCounter;
  }
  ojson groupList = ojson::array();
  for (const auto& g : groups) {
    if (!g.IsActive) continue;
    ojson items = ojson::array();
    for (const auto& i : g.Items)
      if (!i.IsHidden)
        items.push_back(ojson{{"id", i.OptionItemId},
                              {"name", i.Name},
                              {"price_delta_minor", std::to_string(i.PriceDelta)},
                              {"is_default", i.IsDefault}});
    groupList.push_back(ojson{{"id", g.OptionGroupId},
                              {"name", g.Name},
                              {"min_select", g.MinSelectCount},
                              {"max_select", g.MaxSelectCount},
                              {"items", std::move(items)}});
    ++catalogCounter;
  }
  catalog["categories"] = std::move(categoryList);
  catalog["menus"] = std::move(menuList);
  catalog["option_groups"] = std::move(groupList);
  catalog["features"] = ojson::array({"print_bill"});
  catalog["currency_code"] = TStoreContextService::GetCurrencyCode();
  catalog["currency_minor_unit"] = TStoreContextService::GetCurrencyMinorUnit();
  catalog["currency_display_decimals"] = TStoreContextService::GetCurrencyDisplayDecimals();
  AddTaxMembers(catalog, storeId);
  return catalog;
}

// ---- the phased build ------------------------------------------------------------

TWebOrderSnapshotBuild::TWebOrderSnapshotBuild(int workerGeneration, bool full)
    : WorkerGeneration(workerGeneration), Full(full) {}

void TWebOrderSnapshotBuild::ReleaseParts() {
  catalog_.reset();
  tables_ = ojson::array();
  orders_ = ojson::array();
  occupied_.clear();
  nextOccupied_ = 0;
}

void TWebOrderSnapshotBuild::Step() {
  if (PhaseDone) return;
  if (!CurrentWorker(WorkerGeneration)) {
    ReleaseParts();
    Error = "shutting_down";
    PhaseDone = true;
    return;
  }
  switch (Phase) {
    case 0: {
      ReleaseParts();
      SnapshotGeneration = TWebOrderSnapshotDirty::GetGeneration();
      Body.clear();
      Built = false;
      Error.clear();
      std::string error;
      catalog_ = TWebOrderSnapshotPublisher::BuildCatalogJson(catalogCounter_, error);
      if (!catalog_) {
        Error = error.empty() ? std::string("snapshot_catalog_failed") : error;
        PhaseDone = true;
        return;
      }
      if (!Full) {
        CatalogHash = Sha256Hex(Dump(*catalog_));
        CatalogOmitted = CatalogHash == TWebOrderSnapshotPublisher::LastPublishedCatalogHash();
        if (CatalogOmitted) catalog_.reset();
      }
      Phase = 1;
      return;
    }
    case 1: {
      const ojson list = TLocalHubTableOrderService::ListTablesJson();
      layoutCounter_ = 1;
      for (const auto& t : list) {
        if (!t.is_object()) continue;
        ++layoutCounter_;
        ojson table = TableObject(t);
        if (table["occupied"].get<bool>()) occupied_.emplace_back(table["id"].get<std::string>(), tables_.size());
        tables_.push_back(std::move(table));
      }
      nextOccupied_ = 0;
      Phase = occupied_.empty() ? 3 : 2;
      return;
    }
    case 2: {
      ++Phase2Steps;
      TTableOrderRepository repo;
      for (int n = 0; n < kOrdersPerStep && nextOccupied_ < occupied_.size(); ++n, ++nextOccupied_) {
        const auto& [tableId, index] = occupied_[nextOccupied_];
        TActiveTableOrderSnapshot s;
        repo.LoadActiveTableOrder(tableId, s);
        if (!s.Found) continue;
        ojson& table = tables_[index];
        table["order_id"] = s.OrderId;
        table["revision"] = std::to_string(s.LocalRevision);
        table["guest_count"] = s.GuestCount;
        table["total_amount_minor"] = std::to_string(s.TotalAmount);
        orders_.push_back(OrderObject(s));
      }
      if (nextOccupied_ >= occupied_.size()) Phase = 3;
      return;
    }
    case 3: {
      Snapshot = ojson::object();
      if (catalog_) Snapshot["catalog"] = *catalog_;
      if (!CatalogHash.empty()) Snapshot["catalog_hash"] = CatalogHash;
      Snapshot["tables"] = tables_;
      Snapshot["orders"] = orders_;
      Snapshot["catalog_revision"] = std::to_string(catalogCounter_);
      Snapshot["layout_revision"] = std::to_string(layoutCounter_);
      Body = Dump(Snapshot);
      ReleaseParts();
      Built = true;
      PhaseDone = true;
      return;
    }
    default:
      Error = "snapshot_phase_invalid";
      PhaseDone = true;
      return;
  }
}

std::optional<ojson> TWebOrderSnapshotPublisher::BuildHallSnapshot(std::string& errorText) {
  errorText.clear();
  TWebOrderSnapshotBuild build(TWebOrderConsumerService::WorkerGeneration(), true);
  while (!build.PhaseDone) build.Step();
  if (!build.Built) {
    errorText = build.Error;
    return std::nullopt;
  }
  return std::move(build.Snapshot);
}

// ---- publishing --------------------------------------------------------------------

bool TWebOrderSnapshotPublisher::PublishSnapshotNow(std::string& errorCode) {
  errorCode.clear();
  if (!TWebOrderConsumerService::IsConsumerEnabled()) {
    errorCode = "web_order_consumer_disabled";
    return false;
  }
  if (!TWebOrderConsumerService::TryAcquireWorkSlot(kWorkSlotWaitMs, errorCode)) return false;
  struct TSlot {
    ~TSlot() { TWebOrderConsumerService::ReleaseWorkSlot(); }
  } slot;

  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  std::string error;
  const std::optional<ojson> snapshot = BuildHallSnapshot(error);
  if (!snapshot) {
    errorCode = error.empty() ? std::string("snapshot_build_failed") : error;
    return false;
  }
  const TWebOrderCredentials creds = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::PutMainSnapshot(creds.BaseUrl, creds.AuthToken, r, Dump(*snapshot), creds.MainToken);
  if (r.Ok) {
    TWebOrderSnapshotDirty::ClearIfUnchanged(generation);
    TStoreContextService::SetWebOrderHallSnapshotPublished(true);
    return true;
  }
  errorCode = r.ErrorMessage.empty() ? std::string("snapshot_publish_failed") : r.ErrorMessage;
  if (SameTextAscii(errorCode, "main_credential_invalid")) TWebOrderConsumerService::HandleMainCredentialRejected(creds);
  return false;
}

void TWebOrderSnapshotPublisher::RunBackgroundPublish(TWebOrderPublishWork& work,
                                                      const std::function<bool()>& stopRequested) {
  auto stop = [&] { return stopRequested && stopRequested(); };
  if (!TWebOrderSnapshotDirty::IsDirty()) return;
  while (!work.Build.PhaseDone) {
    if (stop()) return;
    UiDispatcher().SendSync([&] { work.Build.Step(); });
  }
  if (!work.Build.Built) {
    if (!work.Build.Error.empty()) LogLine("WebOrder publish collect: " + work.Build.Error);
    return;
  }
  const uint64_t start = GetTickCount64();
  TWebOrderApiResult r;
  TWebOrderApiClient::PutMainSnapshot(work.Credentials.BaseUrl, work.Credentials.AuthToken, r, work.Build.Body,
                                      work.Credentials.MainToken);
  work.Uploaded = true;
  work.Published = r.Ok;
  if (!r.Ok) work.PublishError = r.ErrorMessage.empty() ? std::string("snapshot_publish_failed") : r.ErrorMessage;
  LogLine(FormatSafe("WebOrder publish: %s catalog=%s bytes=%d (%d ms)",
                     {work.Published ? "ok" : "failed", work.Build.CatalogOmitted ? "omitted" : "sent",
                      static_cast<int64_t>(work.Build.Body.size()), static_cast<int64_t>(GetTickCount64() - start)}));
  UiDispatcher().SendSync([&] { ApplyPublishResult(work); });
}

void TWebOrderSnapshotPublisher::ApplyPublishResult(TWebOrderPublishWork& work) {
  if (!CurrentWorker(work.Generation) || !work.Uploaded) return;
  if (!work.PublishError.empty()) {
    LogLine("WebOrder publish: " + work.PublishError);
    if (SameTextAscii(work.PublishError, "main_credential_invalid")) {
      work.CredentialRejected = true;
      TWebOrderConsumerService::HandleMainCredentialRejected(work.Credentials);
    }
  }
  if (work.Published) {
    g_lastPublishedCatalogHash = work.Build.CatalogHash;
    if (work.Build.SnapshotGeneration > 0) TWebOrderSnapshotDirty::ClearIfUnchanged(work.Build.SnapshotGeneration);
  } else {
    g_lastPublishedCatalogHash.clear();
    // The back office may not hold the catalog the hash stood for: send it next time.
    if (work.Build.CatalogOmitted) TWebOrderSnapshotDirty::MarkDirty();
  }
}

std::string TWebOrderSnapshotPublisher::LastPublishedCatalogHash() { return g_lastPublishedCatalogHash; }

void TWebOrderSnapshotPublisher::ForgetPublishedCatalog() { g_lastPublishedCatalogHash.clear(); }

}  // namespace varnel
