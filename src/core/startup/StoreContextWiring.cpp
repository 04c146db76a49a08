/*
 * Supplies the store context with an adapter that forwards its requests to the order, table,
 * tender, web-order, terminal-role and back-office services. The adapter keeps no data of its own:
 * each call goes straight to a repository or static service. InstallStoreContextPeers registers
 * one shared adapter, which has to happen before the store context needs any of these services.
 */
#include "core/startup/StoreContextWiring.h"

#include "backoffice/ServerApiClient.h"
#include "core/StoreContextPeers.h"
#include "data/OrderRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "payments/ForeignTenderRepository.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableOrderRepository.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

class TStoreContextPeersImpl final : public IStoreContextPeers {
 public:
  void BackfillOrderNumbers(const std::string& storeProfileId, int cutoffHour) override {
    // The repository lives for this one call, so nothing carries over between calls.
    TOrderRepository repo;
    repo.BackfillOrderNumbers(storeProfileId, cutoffHour);
  }
  void RebuildDailyCounters(const std::string& storeProfileId, const std::string& businessDate) override {
    TOrderRepository repo;
    repo.RebuildDailyCounters(storeProfileId, businessDate);
  }
  void EnsureTableLayoutSchema() override { TTableLayoutRepository::Create()->EnsureSchema(); }
  void SeedDefaultHall(const std::string& storeProfileId) override {
    TTableLayoutRepository::Create()->SeedDefaultHall(storeProfileId);
  }
  int CountAllActiveTableOrders() override { return TTableOrderRepository::CountAllActiveTableOrders(); }
  void DeleteAllForeignTenders() override { TForeignTenderRepository::DeleteAll(); }
  void MarkWebOrderSnapshotDirty() override { TWebOrderSnapshotDirty::MarkDirty(); }
  // The role is asked for at each call and not stored here.
  bool IsSubTerminal() override { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }
  TStoreCurrencyUploadOutcome UploadStoreCurrency(const std::string& baseUrl, const std::string& authorization,
                                                  const std::string& body) override {
    TServerUploadResult r = TServerApiClient::UploadStoreCurrency(baseUrl, authorization, body);
    // Copies only success, HTTP status and error text, which keeps the client's result type out of
    // the peers interface.
    return TStoreCurrencyUploadOutcome{r.Success, r.HttpStatus, r.ErrorMessage};
  }
};

}  // namespace

IStoreContextPeers& DefaultStoreContextPeers() {
  // Created on first use and deliberately not deleted, so the pointer handed to
  // SetStoreContextPeers stays valid up to process exit, including while other static objects are
  // destroyed.
  static TStoreContextPeersImpl* peers = new TStoreContextPeersImpl();
  return *peers;
}

void InstallStoreContextPeers() { SetStoreContextPeers(&DefaultStoreContextPeers()); }

}  // namespace varnel
