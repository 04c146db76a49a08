#pragma once
// Fixture of the tests of paying a table in parts and of the More menu: a
// main terminal with table T1 in the hall, the screen with a scripted
// payment popup (cash, or cards through the manual card provider), a
// scripted receipt preview and guest QR slips, the kitchen recorder, and
// the receipt printer on the TCP printer double with receipts printed at
// once in English.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "payments/VanBootstrap.h"
#include "payments/VanPaymentService.h"
#include "payments/VanProviderRegistry.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/interim/InterimBillService.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "support/PrinterDoubles.h"
#include "support/ScriptedPaymentPopup.h"
#include "support/ScriptedSalesPrint.h"
#include "support/ScriptedSubTableOrderClient.h"
#include "support/TestDb.h"
#include "support/WaitUntil.h"
#include "tables/TableLayoutRepository.h"
#include "SalesTestSupport.h"

namespace varnel::test {

class SalesPaymentTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
    TLocalHubEditLockService::ClearAll();
    TLocalHubSubTableGuard::ClearAll();
    DiagIncidentBus::ResetForTests();
    TAppPrinterManager::ResetForTests();
    TInterimBillService::ResetForTests();
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    SetRole("main");
    auto layouts = TTableLayoutRepository::Create();
    const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
    table_ = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
    kitchen_ = std::make_shared<TRecordingTableKitchen>();
    popup_ = std::make_shared<TScriptedPaymentPopup>();
    preview_ = std::make_shared<TScriptedReceiptPreview>();
    guestQr_ = std::make_shared<TScriptedGuestQr>();
    hub_ = std::make_shared<TScriptedSubTableOrderClient>();
    UseTcpReceiptPrinter(printer_.Port());
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Auto);
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
  }
  void TearDown() override {
    CloseScreen();
    TLocalHubEditLockService::ClearAll();
    TLocalHubSubTableGuard::ClearAll();
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    TVanPaymentGate::Leave();
    DiagIncidentBus::ResetForTests();
    TAppPrinterManager::ResetForTests();
    SalesScreenTest::TearDown();
  }


  TfrmSalesMain* Open(int width = 1024, int height = 768) {
    TfrmSalesMain* s = OpenScreen(width, height);
    s->SetTableKitchenService(kitchen_);
    s->SetPaymentPopup(popup_);
    s->SetReceiptPreview(preview_);
    s->SetGuestQrSlipService(guestQr_);
    s->SetSubTableOrderClient(hub_);
    s->FOnTableEntryClosed = [this](TfrmSalesMain*) { ++left_; };
    return s;
  }
  TSalesEntryContext TableContext(int32_t guests = 0) const { return TableEntry(table_, "T1", guests); }
  // Americano x2 and Cappuccino: 12,000 with its VAT, saved to T1 and opened again.
  void OpenSavedTable(int32_t guests = 3) {
    screen_->OpenWithContext(TableContext(guests));
    Tap(Card("Americano"));
    Tap(Card("Americano"));
    Tap(Card("Cappuccino"));
    screen_->CompleteOrder();
    screen_->OpenWithContext(TableContext());
    left_ = 0;
  }
  std::string TableOrderId() const {
    return Text("SELECT table_order_id FROM table_orders WHERE table_id = :t ORDER BY created_at DESC LIMIT 1",
                {{"t", table_}});
  }
  bool Shown(const std::string& text) const {
    for (const auto& d : boxes_->Shown)
      if (d.Text.find(text) != std::string::npos) return true;
    return false;
  }
  // The printer's jobs once there are n of them (or at the wait's deadline), each read back as printed.
  std::vector<std::string> Receipts(size_t n) {
    WaitUntil([&] { return printer_.JobCount() >= n; });
    std::vector<std::string> out;
    for (const TPrinterSession& s : printer_.Sessions())
      if (s.IsJob()) out.push_back(PrintedText(s.Bytes));
    return out;
  }
  // What the paid parts of the table order sum to, as the sqlite3 shell reads the file.
  std::string PaidParts(const std::string& tableOrderId) const {
    return Shell("SELECT COUNT(*) || '|' || SUM(o.total_amount) || '|' || (SELECT SUM(p.amount) FROM order_payments "
                 "p JOIN table_order_settlements x ON x.order_id = p.order_id WHERE x.table_order_id = '" +
                 tableOrderId +
                 "') FROM table_order_settlements s JOIN orders o ON o.order_id = s.order_id WHERE "
                 "s.table_order_id = '" +
                 tableOrderId + "' AND o.payment_status = 'paid';");
  }
  std::string TableOrderTotal(const std::string& tableOrderId) const {
    return Shell("SELECT total_amount || '|' || status FROM table_orders WHERE table_order_id = '" + tableOrderId +
                 "';");
  }
  static std::vector<std::string> IncidentCodes() {
    std::vector<std::string> codes;
    for (const TDiagIncident& i : DiagIncidentBus::PendingIncidents()) codes.push_back(i.ErrorCode);
    return codes;
  }

  std::string table_;
  std::shared_ptr<TRecordingTableKitchen> kitchen_;
  std::shared_ptr<TScriptedPaymentPopup> popup_;
  std::shared_ptr<TScriptedReceiptPreview> preview_;
  std::shared_ptr<TScriptedGuestQr> guestQr_;
  std::shared_ptr<TScriptedSubTableOrderClient> hub_;
  TTcpPrinterDouble printer_;
  int left_ = 0;
};

}  // namespace varnel::test
