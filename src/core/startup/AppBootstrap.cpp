#include "core/startup/AppBootstrap.h"

#include <atomic>
#include <functional>

#include "backoffice/AccountAvatarCache.h"
#include "backoffice/BackgroundServices.h"
#include "backoffice/PosLaunchTelemetryService.h"
#include "backoffice/RuntimePolicyService.h"
#include "backoffice/ServerApiClient.h"
#include "backoffice/SalesSyncService.h"
#include "backoffice/sync/MenuCatalogSyncService.h"
#include "backoffice/sync/MenuRemainingQtySyncService.h"
#include "backoffice/sync/SalesRestoreSyncService.h"
#include "channels/ChannelAutoCollect.h"
#include "channels/ChannelReviewReplyService.h"
#include "channels/ChannelScraperService.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/StoreContextService.h"
#include "core/startup/StoreContextWiring.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "coupons/CouponSyncService.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "diagnostics/DiagLogUploadService.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/server/LocalHubHttpServer.h"
#include "payments/CashReceiptRepository.h"
#include "payments/VanBootstrap.h"
#include "sales/CopurchaseBatchService.h"
#include "sales/TaxService.h"
#include "weborders/WebOrderServices.h"

namespace varnel {

namespace {
std::atomic<bool> g_shutdownRegistered{false};
std::atomic<bool> g_shutdownDone{false};

void Recover(const char* prefix, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    LogLine(std::string(prefix) + e.what());
  }
}
}  // namespace

bool IsDatabaseLockedError(const std::exception& e) {
  const std::string msg = LowerAscii(e.what());
  return ContainsText(msg, "database is locked") || ContainsText(msg, "database schema is locked");
}

bool TAppBootstrap::TryInitialize(std::string& errorText) {
  errorText.clear();
  try {
    LogLine("Bootstrap step 1: TdmDatabase.Initialize");
    TdmDatabase::Initialize();
    LogLine("Bootstrap step 2: TLocalMigrationRunner.Run");
    TLocalMigrationRunner::Run();
    LogLine("Bootstrap step 3: TVanBootstrap.RegisterAllProviders");
    TVanBootstrap::RegisterAllProviders();
    LogLine("Bootstrap step 4: TStoreContextService.EnsureDefaultContext");
    InstallStoreContextPeers();
    TStoreContextService::EnsureDefaultContext();
    // The standard VAT is ensured here once, so that computing tax never writes.
    TTaxService().EnsureStoreTaxDefaults(TStoreContextService::GetStoreId());
    LogLine("Bootstrap step 5: LogStoragePaths");
    TLocalSchemaManager::RunReadyCrossCheck();
  } catch (const std::exception& e) {
    LogLine(std::string("AppBootstrap.TryInitialize failed: ") + e.what());
    if (IsDatabaseLockedError(e)) {
      std::string path;
      try {
        path = TLocalSchemaManager::GetDatabasePath();
      } catch (...) {
      }
      errorText =
          "The local database is currently locked by another process.\r\n\r\nClose the other Varnel AI instance or "
          "any tool using the database, then try again.\r\n\r\nDatabase: " +
          path;
    } else {
      errorText = std::string("Application startup failed while initializing the local database.\r\n\r\n") + e.what();
    }
    Database::FinalizeInstance();
    return false;
  }
  Recover("[ChannelReviewReply] recover: ", [] { TChannelReviewReplyService::RecoverSendingJobs(); });
  Recover("[DiagLogUpload] cleanup stale dirs: ", [] { TDiagLogUploadService::CleanupStaleFolders(); });
  InstallServerDiagLogUploadApi();
  Recover("[CashReceipt] recover: ", [] {
    TCashReceiptRepository::MarkInterruptedAsCheckRequired(TCashReceiptRepository::kRestartMessage);
  });
  return true;
}

void FinalizeAppDatabase() {
  const uint64_t begin = GetTickCount64();
  LogLine("FinalizeAppDatabase: begin");
  // A sub's write that reaches the hub from here on is refused, not stored
  // while the program's services go (the main window, when there was one,
  // told the hub already).
  TLocalHubHttpServer::BeginStop();
  auto pump = [] { UiDispatcher().ProcessPending(); };
  struct TStep {
    const char* label;
    std::function<void()> run;
  };
  const TStep steps[] = {
      {"ReviewsAutoCollect.Stop", [] { TChannelReviewsAutoCollectService::Stop(); }},
      {"SalesAutoCollect.Stop", [] { TChannelSalesAutoCollectService::Stop(); }},
      {"ChannelScraper.Shutdown", [] { TChannelScraperService::Shutdown(); }},
      {"ChannelReviewReply.Shutdown", [&] { TChannelReviewReplyService::Shutdown(pump); }},
      {"UpdateDownload.Shutdown", [] { TAppUpdateDownloadService::Shutdown(); }},
      {"UpdateCheck.Shutdown", [] { TAppUpdateCheckService::Shutdown(); }},
      {"WebOrderRealtime.Shutdown", [] { WebOrderRealtimeShutdown(); }},
      {"WebOrder.Shutdown", [&] { TWebOrderConsumerService::Shutdown(pump); }},
      {"LaunchTelemetry.Shutdown", [] { TPosLaunchTelemetryService::Shutdown(); }},
      {"AccountAvatar.Shutdown", [] { TAccountAvatarCache::Shutdown(); }},
      {"AiPolicy.Shutdown", [] { TAiPolicyService::Shutdown(); }},
      {"RuntimePolicy.Shutdown", [] { RuntimePolicy::Shutdown(); }},
      {"SalesSync.Shutdown", [] { TSalesSyncService::Shutdown(); }},
      {"MenuCatalogSync.Shutdown", [] { TMenuCatalogSyncService::Shutdown(); }},
      {"HubMenuCatalogTake.Shutdown", [] { TSubMenuCatalogTake::Shutdown(); }},
      {"MenuRemainingQtySync.Shutdown", [] { TMenuRemainingQtySyncService::Shutdown(); }},
      {"SalesRestoreSync.Shutdown", [] { TSalesRestoreSyncService::Shutdown(); }},
      {"CouponSync.Shutdown", [] { TCouponSyncService::Shutdown(); }},
      {"DiagIncidentUpload.Shutdown", [] { TDiagIncidentUploadService::Shutdown(); }},
      {"DiagLogUpload.Shutdown", [] { TDiagLogUploadService::Shutdown(); }},
      {"DiagIncidentShutdown", [] { DiagIncidentBus::Shutdown(); }},
      {"MultiPosCoordinator.Shutdown", [&] { TMultiPosCoordinator::Shutdown(pump); }},
      {"CopurchaseBatch.Stop", [] { ResetCopurchaseBatch(); }},
      {"Database.FinalizeInstance", [] { Database::FinalizeInstance(); }},
  };
  for (const auto& step : steps) {
    const uint64_t t = GetTickCount64();
    step.run();
    LogElapsed(std::string("FinalizeAppDatabase: ") + step.label, t);
  }
  LogElapsed("FinalizeAppDatabase: done", begin);
}

void RegisterFinalizeAppDatabase() { g_shutdownRegistered = true; }

void RunRegisteredShutdown() {
  if (!g_shutdownRegistered) return;
  if (g_shutdownDone.exchange(true)) return;
  FinalizeAppDatabase();
}

}  // namespace varnel
