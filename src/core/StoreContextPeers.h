#pragma once
// Work of other subsystems that the store context sets off: order-number
// repair, the table layout schema, foreign-tender rates, the web-order
// snapshot flag, the terminal role and the currency upload. The core cannot
// link those libraries, so start-up installs an implementation
// (InstallStoreContextPeers in core/StoreContextWiring.h) and tests may put
// their own in its place.
#include <string>

namespace varnel {

// What the currency push needs of an upload answer.
struct TStoreCurrencyUploadOutcome {
  bool Success = false;
  int HttpStatus = 0;
  std::string ErrorMessage;
};

class IStoreContextPeers {
 public:
  virtual ~IStoreContextPeers() = default;
  virtual void BackfillOrderNumbers(const std::string& storeProfileId, int cutoffHour) = 0;
  virtual void RebuildDailyCounters(const std::string& storeProfileId, const std::string& businessDate) = 0;
  virtual void EnsureTableLayoutSchema() = 0;
  virtual void SeedDefaultHall(const std::string& storeProfileId) = 0;
  virtual int CountAllActiveTableOrders() = 0;
  virtual void DeleteAllForeignTenders() = 0;
  virtual void MarkWebOrderSnapshotDirty() = 0;
  virtual bool IsSubTerminal() = 0;
  // Runs on the push worker's thread; must not touch the database.
  virtual TStoreCurrencyUploadOutcome UploadStoreCurrency(const std::string& baseUrl,
                                                          const std::string& authorization,
                                                          const std::string& body) = 0;
};

// nullptr removes the installed peers. The object must outlive its use.
void SetStoreContextPeers(IStoreContextPeers* peers);
// Raises std::logic_error when none are installed.
IStoreContextPeers& StoreContextPeers();
bool HasStoreContextPeers();

}  // namespace varnel
