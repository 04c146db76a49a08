// The sales screen of a sub terminal sending its order to a real main
// (hub_main_double, its hub on loopback, a database of its own) through a
// proxy that loses the main's answer on its way back: the screen says the
// outcome is not known and keeps the order; the cashier's next tap sends it
// again, the main holds each line once, and the table reopened shows the
// stored order at the revision the send produced. A create that meets the
// order the lost send made reloads that order instead of refusing forever.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerSessionService.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/client/SubTableOrderClientService.h"
#include "i18n/AppLanguage.h"
#include "sales/flow/SalesFlowService.h"
#include "support/DroppingProxy.h"
#include "support/HubMainProcess.h"
#include "support/LoopbackSockets.h"
#include "support/TestDb.h"
#include "ui/QtUiDispatcher.h"
#include "SalesTestSupport.h"

namespace varnel::test {
namespace {

constexpr const char* kToken = "devtok-sub-one-0123456789";
constexpr const char* kSubId = "sub-terminal-1";
constexpr const char* kTable1 = "local-hall-table-1";
constexpr const char* kUnknown =
    "The main POS did not answer, so it is not known whether it got the order. The order is kept on this POS. "
    "Check the table on the main POS before sending it again.";

class SalesSubSendTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
    SetUiDispatcher(&ui_);
    TSubTableOrderClientService::ResetForTests();
    TSubMenuCatalogTake::ResetForTests();
    port_ = FreeLoopbackPort();
    main_ = std::make_unique<THubMainProcess>(mainDir_.Path(), port_, kToken, kSubId, "SubOne");
    SetRole("sub");
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"multi_pos_instance_terminal_id", kSubId},
             {"multi_pos_device_name", "SubOne"},
             {"multi_pos_device_status", "approved"},
             {"multi_pos_device_token", kToken},
             {"multi_pos_manual_main_host", "127.0.0.1"},
             {"multi_pos_manual_main_port", std::to_string(port_)}})
      TServerSessionService::SetAppSetting(key, value);
    ClearCatalog();
    bool taken = false;
    TSubMenuCatalogTake::Start(false, [&](const TSubCatalogTakeResult& r) {
      EXPECT_EQ(r.Outcome, TSubCatalogTakeResult::TOutcome::Taken);
      taken = true;
    });
    ASSERT_TRUE(ServeUntil([&] { return taken; })) << "the take never ended";
    // From here on the sub reaches its main through the proxy.
    proxy_ = std::make_unique<TDroppingProxy>(port_);
    TServerSessionService::SetAppSetting("multi_pos_manual_main_port", std::to_string(proxy_->Port()));
  }
  void TearDown() override {
    CloseScreen();
    TSubMenuCatalogTake::ResetForTests();
    proxy_.reset();
    main_.reset();
    SetUiDispatcher(nullptr);
    TSubTableOrderClientService::ResetForTests();
    SalesScreenTest::TearDown();
  }
  static bool ServeUntil(const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
  }
  // The table as the sub's tables board has it from the main.
  static TTableInfo HubTable(const std::string& tableId) {
    std::vector<TTableInfo> tables;
    std::string error;
    EXPECT_TRUE(TSubTableOrderClientService::LoadTables(tables, error, false)) << error;
    for (const TTableInfo& t : tables)
      if (t.TableId == tableId) return t;
    ADD_FAILURE() << "no table " << tableId;
    return TTableInfo{};
  }
  // The entry the tables board opens for the table.
  static TSalesEntryContext EntryOf(const TTableInfo& t) {
    TSalesEntryContext c;
    InitSalesEntryContext(c);
    c.Kind = kSalesEntryTable;
    c.TableId = t.TableId;
    c.TableName = t.TableName;
    c.HasExistingOrder = t.HasActiveOrder;
    c.OrderId = t.TableOrderId;
    c.GuestCount = t.HasActiveOrder ? t.GuestCount : 2;
    return c;
  }
  std::string MainLines() { return main_->Ask(std::string("lines ") + kTable1); }
  // Complete Order with the main's answer lost: the screen says the outcome is not known and keeps the order.
  void CompleteWithAnswerLost(TfrmSalesMain* s) {
    const std::vector<std::string> cart = CartText();
    const int dropped = proxy_->Dropped();
    proxy_->DropNextAnswers(1);
    s->CompleteOrder();
    EXPECT_EQ(proxy_->Dropped(), dropped + 1);
    EXPECT_EQ(LastMessage().rfind(kUnknown, 0), 0u) << LastMessage();
    EXPECT_TRUE(s->TableEntryActive());
    EXPECT_EQ(CartText(), cart) << "kept on the screen";
  }

  TQtUiDispatcher ui_;
  TTempDir mainDir_;
  int port_ = 0;
  std::unique_ptr<THubMainProcess> main_;
  std::unique_ptr<TDroppingProxy> proxy_;
};

TEST_F(SalesSubSendTest, AnOrderWhoseAnswerWasLostIsSentAgainAndTheMainHoldsItOnce) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  s->OpenWithContext(EntryOf(HubTable(kTable1)));
  ASSERT_TRUE(s->TableEntryActive());
  Tap(Card("Coffee"));
  CompleteWithAnswerLost(s);
  EXPECT_EQ(MainLines(), "Coffee:1") << "the main got it";

  s->CompleteOrder();
  EXPECT_FALSE(s->TableEntryActive()) << "sent: the screen left the table; " << LastMessage();
  EXPECT_EQ(MainLines(), "Coffee:1");
  EXPECT_EQ(main_->Ask("orders"), "1");

  // The table reopened: the stored order at the revision its send produced.
  TTableInfo table = HubTable(kTable1);
  ASSERT_TRUE(table.HasActiveOrder);
  EXPECT_EQ(table.Revision, 1);
  s->OpenWithContext(EntryOf(table));
  ASSERT_TRUE(s->TableEntryActive());
  EXPECT_EQ(CartText(), std::vector<std::string>{"Coffee x1 @4000"});
  EXPECT_EQ(s->SalesFlow().ExpectedTableOrderRevision, 1);

  Tap(Card("Cake"));
  CompleteWithAnswerLost(s);
  EXPECT_EQ(MainLines(), "Coffee:1;Cake:1");
  s->CompleteOrder();
  EXPECT_FALSE(s->TableEntryActive()) << LastMessage();
  EXPECT_EQ(MainLines(), "Coffee:1;Cake:1") << "each line once";

  table = HubTable(kTable1);
  EXPECT_EQ(table.Revision, 2);
  s->OpenWithContext(EntryOf(table));
  EXPECT_EQ(CartText(), (std::vector<std::string>{"Coffee x1 @4000", "Cake x1 @5000"}));
  EXPECT_EQ(s->SalesFlow().ExpectedTableOrderRevision, 2);
  SaveScreenshot(s, "sales-sub-sent-again-1024x768-en");
}

// The main's stop began (its close begins it) as the cashier completes the
// order: the main stores nothing, the screen says the main is closing and
// keeps the order on the table's screen.
TEST_F(SalesSubSendTest, AnOrderCompletedWhileTheMainClosesIsKeptAndTheScreenSaysSo) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  s->OpenWithContext(EntryOf(HubTable(kTable1)));
  ASSERT_TRUE(s->TableEntryActive());
  Tap(Card("Coffee"));
  ASSERT_EQ(main_->Command("closing"), "ok");
  s->CompleteOrder();
  EXPECT_EQ(LastMessage(),
            "The main POS is closing and did not take the order. The order is kept on this POS. Once the main POS "
            "is running again, tap [Complete Order] again.");
  EXPECT_TRUE(s->TableEntryActive());
  EXPECT_EQ(CartText(), std::vector<std::string>{"Coffee x1 @4000"}) << "kept on the screen";
  EXPECT_EQ(main_->Ask("orders"), "0");
  EXPECT_EQ(MainLines(), "");
  SaveScreenshot(s, "sales-sub-main-closing-1024x768-en");
}

// The cashier adds to a new table's order whose answer was lost: a send of
// its own, which meets the order the lost one made. The screen reloads that
// order from the main (its lines once) rather than sending a create the
// main refuses each time.
TEST_F(SalesSubSendTest, ACreateThatMeetsTheOrderItsLostSendMadeReloadsThatOrder) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  s->OpenWithContext(EntryOf(HubTable(kTable1)));
  Tap(Card("Coffee"));
  CompleteWithAnswerLost(s);
  Tap(Card("Cake"));
  s->CompleteOrder();
  EXPECT_EQ(LastMessage(), "Another terminal changed this table order.\r\n\r\nReloading the latest order.");
  EXPECT_TRUE(s->TableEntryActive());
  EXPECT_EQ(CartText(), std::vector<std::string>{"Coffee x1 @4000"}) << "the order as the main holds it";
  EXPECT_EQ(s->SalesFlow().ExpectedTableOrderRevision, 1);
  EXPECT_EQ(MainLines(), "Coffee:1");

  Tap(Card("Cake"));
  s->CompleteOrder();
  EXPECT_FALSE(s->TableEntryActive()) << LastMessage();
  EXPECT_EQ(MainLines(), "Coffee:1;Cake:1");
  EXPECT_EQ(main_->Ask("orders"), "1");
}

}  // namespace
}  // namespace varnel::test
