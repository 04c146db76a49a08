#include "sales/flow/SuspendedSaleService.h"

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UserErrorText.h"
#include "sales/CartService.h"
#include "sales/SuspendedSaleLedgerReader.h"
#include "sales/SuspendedSaleSnapshotCodec.h"
#include "sales/flow/SalesFlowService.h"

namespace varnel {

namespace {

bool IsCanonical(const std::string& value) { return !value.empty() && TrimText(value) == value; }

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// One owned write: committed when the body returns, rolled back and raised again otherwise.
void OwnedWrite(ISuspendedSaleTransactionScope& scope, const std::function<void()>& body) {
  scope.BeginOwnedWrite();
  try {
    body();
    scope.Commit();
  } catch (...) {
    scope.Rollback();
    throw;
  }
}

}  // namespace

TSuspendedSaleService::TSuspendedSaleService(ISuspendedSaleTransactionScopeRef scope, const std::string& terminalId,
                                             const std::string& storeProfileId, TSalesFlowService* salesFlow,
                                             ISuspendedSaleGuardServiceRef guard,
                                             ISuspendedSaleRepositoryRef repository)
    : Scope(std::move(scope)),
      Repository(std::move(repository)),
      Guard(std::move(guard)),
      SalesFlow(salesFlow),
      StoreProfileId(storeProfileId),
      TerminalId(terminalId) {
  if (!Scope || !Repository || !Guard || !SalesFlow)
    throw std::invalid_argument("Suspended-sale dependencies are required");
  if (!IsCanonical(StoreProfileId)) throw std::invalid_argument("Store profile id is required");
  if (!IsCanonical(TerminalId)) throw std::invalid_argument("Terminal id is required");
}

void TSuspendedSaleService::RestoreHeldSale(const std::string& suspendedSaleId, TRestoreSaleResult& result) {
  result = TRestoreSaleResult();
  result.SuspendedSaleId = TrimText(suspendedSaleId);
  if (result.SuspendedSaleId.empty()) {
    result.Code = SuspendedSaleCode::kNotFound;
    return;
  }
  const std::string& id = result.SuspendedSaleId;
  const int32_t cartLines = static_cast<int32_t>(SalesFlow->Cart->Lines.size());
  if (cartLines > 0) {
    result.Code = SuspendedSaleCode::kCartNotEmpty;
    return;
  }
  bool codeSet = false;
  try {
    TSuspendedSaleRecord record;
    if (!Repository->FindHeld(StoreProfileId, id, record)) {
      result.Code = SuspendedSaleCode::kNotFound;
      result.Message = "Held sale not found";
      return;
    }
    if (record.Status != "held") {
      result.Code = SuspendedSaleCode::kNotFound;
      result.Message = "Sale is not held";
      return;
    }
    TSuspendedSaleSnapshot snapshot = DecodeSuspendedSaleSnapshot(record.Payload.SnapshotJson);

    TSuspendedSaleEligibilityResult eligibility;
    Guard->CheckRestore(cartLines, TerminalId, eligibility, snapshot);
    result.Notices = eligibility.Notices;
    if (!eligibility.Allowed) {
      result.Code = eligibility.Code;
      return;
    }
    for (const TSuspendedSaleNotice& notice : result.Notices)
      if (notice.Kind == kSuspendedSaleNoticeCouponUnusable) {
        snapshot.Coupon = TSuspendedSaleCoupon();
        snapshot.OrderDiscount = TOrderDiscountState();
      }

    SalesFlow->ResetSale();
    const std::string restoredOrderId = SalesFlow->OrderId;
    const std::string restoredAt = TAppClock::NowUtcIso();
    OwnedWrite(*Scope, [&] {
      if (!Repository->MarkRestored(StoreProfileId, id, restoredAt, restoredOrderId, TerminalId,
                                    record.LocalRevision))
        throw ESuspendedSalePersistence("Held sale could not be marked restored (revision conflict)");
    });

    try {
      SalesFlow->ApplyHeldSaleSnapshot(snapshot, restoredOrderId);
    } catch (...) {
      const std::string applyMessage = ErrorText(std::current_exception());
      const std::string shown = UserErrorText(std::current_exception());
      OwnedWrite(*Scope, [&] {
        if (!Repository->ReclaimToHeld(StoreProfileId, TerminalId, record.Payload, TAppClock::NowUtcIso(),
                                       record.LocalRevision + 1, id))
          throw ESuspendedSalePersistence("Apply failed and held recovery also failed: " + applyMessage);
      });
      SalesFlow->ResetSale();
      result.Code = SuspendedSaleCode::kNotFound;
      LogLine("SuspendedSaleService: restored sale " + id + " not applied: " + applyMessage);
      result.Message = shown;
      codeSet = true;
      return;
    }

    CurrentRestoredSaleId = id;
    result.Success = true;
    result.Code = SuspendedSaleCode::kAllowed;
    result.RestoredOrderId = restoredOrderId;
  } catch (...) {
    result.Success = false;
    if (!codeSet) result.Code = SuspendedSaleCode::kNotFound;
    result.Message = UserErrorText(std::current_exception());
    LogLine("SuspendedSaleService: restore of " + id + " failed: " + ErrorText(std::current_exception()));
  }
}

void TSuspendedSaleService::ReclaimAfterRestart(TRestartReclaimResult& result) {
  result = TRestartReclaimResult();
  result.Success = true;
  result.Code = SuspendedSalePayment::kNothingPaid;
  try {
    TSuspendedSaleRecord record;
    if (!Repository->FindRestoredForTerminal(StoreProfileId, TerminalId, record)) {
      CurrentRestoredSaleId.clear();
      return;
    }
    result.SuspendedSaleId = record.SuspendedSaleId;
    result.RestoredOrderId = record.RestoredOrderId;
    result.Code = Guard->ClassifyPayment(record.RestoredOrderId);
    if (result.Code == SuspendedSalePayment::kNothingPaid) {
      OwnedWrite(*Scope, [&] {
        if (!Repository->ReclaimToHeld(StoreProfileId, TerminalId, record.Payload, TAppClock::NowUtcIso(),
                                       record.LocalRevision, record.SuspendedSaleId))
          throw ESuspendedSalePersistence("Restart reclaim to held failed (revision conflict)");
      });
      CurrentRestoredSaleId.clear();
    } else if (result.Code == SuspendedSalePayment::kPaid) {
      OwnedWrite(*Scope, [&] {
        if (!Repository->DeleteRestoredByOrder(StoreProfileId, TerminalId, record.RestoredOrderId))
          throw ESuspendedSalePersistence("Restart paid cleanup deleted no restored row");
      });
      CurrentRestoredSaleId.clear();
    } else {
      result.Message = "Restored sale needs payment confirmation";
    }
  } catch (...) {
    result.Success = false;
    result.Code = SuspendedSalePayment::kUndecided;
    result.Message = UserErrorText(std::current_exception());
    LogLine("SuspendedSaleService: reclaim after restart failed: " + ErrorText(std::current_exception()));
  }
}

void TSuspendedSaleService::RecoverAfterRestart(TRestartReclaimResult& result) {
  result = TRestartReclaimResult();
  result.Success = true;
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub) return;
  const std::string storeId = TStoreContextService::GetStoreId();
  const std::string terminalId = TMultiPosSettingsService::GetTerminalId();
  if (IsBlank(storeId) || IsBlank(terminalId)) return;

  ISuspendedSaleTransactionScopeRef scope = TSuspendedSaleTransactionScope::Create();
  auto repository = std::make_shared<TSuspendedSaleRepository>(scope);
  auto reader = std::make_shared<TSuspendedSaleLedgerReader>(storeId);
  auto guard = std::make_shared<TSuspendedSaleGuardService>(reader);
  TSalesFlowService flow;
  flow.TerminalId = terminalId;
  TSuspendedSaleService service(scope, terminalId, storeId, &flow, guard, repository);
  service.ReclaimAfterRestart(result);
}

void TSuspendedSaleService::ResolveAfterPayment(const std::string& suspendedSaleId, uint8_t outcome,
                                                THoldSaleResult& result, int64_t expectedRevision) {
  result = THoldSaleResult();
  result.SuspendedSaleId = TrimText(suspendedSaleId);
  if (result.SuspendedSaleId.empty()) {
    result.Code = SuspendedSaleCode::kNotFound;
    return;
  }
  if (outcome == HeldSaleOutcome::kUnresolved) {
    result.Success = true;
    result.Code = SuspendedSaleCode::kAllowed;
    result.Message = "Left unresolved";
    return;
  }
  const std::string& id = result.SuspendedSaleId;
  try {
    Scope->JoinExistingWrite();
    TSuspendedSaleRecord record;
    if (!Repository->FindRestoredForTerminal(StoreProfileId, TerminalId, record))
      throw ESuspendedSalePersistence("No restored sale for terminal");
    if (record.SuspendedSaleId != id) throw ESuspendedSalePersistence("Restored sale id does not match terminal slot");
    if (record.LocalRevision != expectedRevision)
      throw ESuspendedSalePersistence("Restored sale revision changed before confirmation");
    if (outcome == HeldSaleOutcome::kPaid) {
      if (!Repository->DeleteByRevision(StoreProfileId, id, TerminalId, record.LocalRevision, "restored"))
        throw ESuspendedSalePersistence("Paid-confirmed delete failed");
    } else {
      if (!Repository->ReclaimToHeld(StoreProfileId, TerminalId, record.Payload, TAppClock::NowUtcIso(),
                                     record.LocalRevision, id))
        throw ESuspendedSalePersistence("Unpaid-confirmed reclaim failed");
    }
    Scope->LeaveJoinedWrite();
  } catch (...) {
    Scope->Rollback();
    result.Success = false;
    result.Code = SuspendedSaleCode::kNotFound;
    result.Message = UserErrorText(std::current_exception());
    LogLine("SuspendedSaleService: resolve after payment failed: " + ErrorText(std::current_exception()));
    return;
  }
  CurrentRestoredSaleId.clear();
  result.Success = true;
  result.Code = SuspendedSaleCode::kAllowed;
}

}  // namespace varnel
