#pragma once
// Held sales for the tests of the held-sale service and of payment recovery:
// a held row written through the real store, the service of this terminal
// over the real ledger reader and guard, and the slot's row as text.
#include <memory>
#include <string>
#include <vector>

#include "core/StoreContextService.h"
#include "data/SuspendedSaleRepository.h"
#include "data/SuspendedSaleTransactionScope.h"
#include "hub/MultiPosSettingsService.h"
#include "sales/SuspendedSaleGuardService.h"
#include "sales/SuspendedSaleLedgerReader.h"
#include "sales/SuspendedSaleSnapshotCodec.h"
#include "sales/TaxService.h"
#include "sales/flow/SalesFlowService.h"
#include "sales/flow/SuspendedSaleService.h"
#include "support/TestDb.h"

namespace varnel::test {

// One line of a held cart.
inline TSuspendedSaleLine HeldLine(const std::string& lineId, const std::string& menuId, int64_t price,
                                   int32_t qty) {
  TSuspendedSaleLine l;
  l.LineId = lineId;
  l.MenuId = menuId;
  l.MenuName = menuId;
  l.UnitPrice = price;
  l.Quantity = qty;
  return l;
}

// A snapshot taken under the store's current currency and tax settings.
inline TSuspendedSaleSnapshot HeldSnapshot(std::vector<TSuspendedSaleLine> lines) {
  TSuspendedSaleSnapshot s;
  s.Lines = std::move(lines);
  s.CurrencyCode = TStoreContextService::GetCurrencyCode();
  s.CurrencyMinorUnit = TStoreContextService::GetCurrencyMinorUnit();
  s.CurrencyDisplayDecimals = TStoreContextService::GetCurrencyDisplayDecimals();
  TStoreTaxSettings settings;
  TTaxService().ReadStoreTaxSettings(TStoreContextService::GetStoreId(), settings);
  s.TaxSettingsFingerprint = BuildTaxSettingsFingerprint(settings);
  s.OrderType = "store";
  s.SalesChannel = "pos";
  for (const auto& l : s.Lines) s.TotalAmount += l.UnitPrice * l.Quantity;
  s.SubtotalAmount = s.TotalAmount;
  return s;
}

// Writes a held row (revision 1) of the store for a terminal.
inline void InsertHeldSale(const std::string& id, const TSuspendedSaleSnapshot& snapshot,
                           const std::string& terminalId = "term-origin") {
  TSuspendedSaleRecord r;
  r.SuspendedSaleId = id;
  r.StoreProfileId = TStoreContextService::GetStoreId();
  r.TerminalId = terminalId;
  r.SourceBusinessDate = "2025-06-02";
  r.CreatedAt = "2025-06-02T10:00:00";
  r.UpdatedAt = "2025-06-02T10:00:00";
  r.Status = "held";
  r.Payload.SnapshotJson = EncodeSuspendedSaleSnapshot(snapshot);
  r.Payload.CurrencyCode = snapshot.CurrencyCode;
  r.Payload.CurrencyMinorUnit = snapshot.CurrencyMinorUnit;
  r.Payload.LineCount = static_cast<int32_t>(snapshot.Lines.size());
  for (const auto& l : snapshot.Lines) r.Payload.QuantityTotal += l.Quantity;
  r.Payload.TotalAmountMinor = snapshot.TotalAmount;
  ISuspendedSaleTransactionScopeRef scope = TSuspendedSaleTransactionScope::Create();
  TSuspendedSaleRepository repository(scope);
  scope->BeginOwnedWrite();
  if (!repository.InsertHeld(r)) {
    scope->Rollback();
    throw std::runtime_error("held row not inserted");
  }
  scope->Commit();
}

// The held-sale service of one terminal over a sale flow, built as the sales
// screen builds it; the guard may be replaced.
struct THeldSales {
  THeldSales(TSalesFlowService& flow, const std::string& terminalId,
             ISuspendedSaleGuardServiceRef guardOverride = nullptr) {
    const std::string store = TStoreContextService::GetStoreId();
    scope = TSuspendedSaleTransactionScope::Create();
    repository = std::make_shared<TSuspendedSaleRepository>(scope);
    guard = guardOverride ? guardOverride
                          : std::make_shared<TSuspendedSaleGuardService>(
                                std::make_shared<TSuspendedSaleLedgerReader>(store));
    flow.TerminalId = terminalId;
    service = std::make_unique<TSuspendedSaleService>(scope, terminalId, store, &flow, guard, repository);
  }
  ISuspendedSaleTransactionScopeRef scope;
  ISuspendedSaleRepositoryRef repository;
  ISuspendedSaleGuardServiceRef guard;
  std::unique_ptr<TSuspendedSaleService> service;
};

// "status|terminal|restored order|revision" of a held row; "<none>" once it is gone.
inline std::string HeldRow(const std::string& id) {
  return Text(
      "SELECT status || '|' || terminal_id || '|' || IFNULL(restored_order_id, '') || '|' || local_revision "
      "FROM suspended_sales WHERE suspended_sale_id = :id",
      {{"id", id}});
}

}  // namespace varnel::test
