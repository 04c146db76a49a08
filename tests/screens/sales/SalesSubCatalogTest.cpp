// The sales screen of a sub terminal and its main terminal's catalog, offscreen
// against a real main (hub_main_double, its hub on loopback, a database of
// its own): the main raised a price, the order sent at the old one is
// refused, the screen takes the main's menus and prices, shows them and the
// cart at them with the program's sentence, and the order sent again is
// stored; a cart the sub's own catalog already shows changed is not sent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/client/SubTableOrderClientService.h"
#include "i18n/AppLanguage.h"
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
constexpr const char* kMenuChanged =
    "The menu information has changed. Check the order against the main POS's menus and prices, then send it again.";

class SalesSubCatalogTest : public SalesScreenTest {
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
    BecomeApprovedSubOf(port_, kSubId, "SubOne", kToken);
    // The sub sells what its main sells: its catalog is the one it took.
    ClearCatalog();
    ASSERT_EQ(Take(), TSubCatalogTakeResult::TOutcome::Taken);
  }
  void TearDown() override {
    CloseScreen();
    TSubMenuCatalogTake::ResetForTests();
    main_.reset();
    SetUiDispatcher(nullptr);
    TSubTableOrderClientService::ResetForTests();
    SalesScreenTest::TearDown();
  }
  // Serves the screen until pred holds; generous, so a loaded machine only waits longer.
  static bool ServeUntil(const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
  }
  // A take as the shell's timer starts one.
  TSubCatalogTakeResult::TOutcome Take() {
    bool done = false;
    TSubCatalogTakeResult result;
    TSubMenuCatalogTake::Start(false, [&](const TSubCatalogTakeResult& r) {
      result = r;
      done = true;
    });
    EXPECT_TRUE(ServeUntil([&] { return done; })) << "the take never ended";
    return result.Outcome;
  }
  // The table-order writes this terminal sent to its main.
  size_t Sends() const {
    const std::string log = ReadLog();
    const std::string write = "LocalHubApiClient: POST http://127.0.0.1:" + std::to_string(port_) + "/hub/v1/table-orders";
    size_t n = 0;
    for (size_t at = log.find(write); at != std::string::npos; at = log.find(write, at + 1)) ++n;
    return n;
  }
  TfrmSalesMain* OpenTable() {
    TfrmSalesMain* s = OpenScreen(1024, 768);
    s->OpenWithContext(TableEntry(kTable1, "1", 2));
    EXPECT_TRUE(s->TableEntryActive());
    return s;
  }

  TQtUiDispatcher ui_;
  TTempDir mainDir_;
  int port_ = 0;
  std::unique_ptr<THubMainProcess> main_;
};

TEST_F(SalesSubCatalogTest, AnOrderAtAPriceTheMainNoLongerHasShowsTheSentenceAndTheMainsPricesThenIsStored) {
  ASSERT_EQ(main_->Command("price m-coffee 4800"), "ok");
  TfrmSalesMain* s = OpenTable();
  ASSERT_NE(Card("Coffee"), nullptr);
  EXPECT_EQ(Card("Coffee")->Price(), 4000) << "the price this terminal took last";
  Tap(Card("Coffee"));
  EXPECT_EQ(CartText(), std::vector<std::string>{"Coffee x1 @4000"});

  s->CompleteOrder();
  ASSERT_TRUE(ServeUntil([s] { return !s->MainCatalogTakePending(); }));
  EXPECT_EQ(LastMessage(), std::string(kMenuChanged) + "\r\n\r\nNew prices: Coffee");
  EXPECT_EQ(CartText(), std::vector<std::string>{"Coffee x1 @4800"}) << "the cart keeps its line at the new price";
  EXPECT_EQ(Card("Coffee")->Price(), 4800) << "the screen shows the main's price";
  EXPECT_TRUE(s->TableEntryActive()) << "the cashier sees what changed before sending again";
  EXPECT_EQ(main_->Ask("orders"), "0") << "the main stored nothing";
  SaveScreenshot(s, "sales-sub-menu-changed-1024x768-en");

  s->CompleteOrder();
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_EQ(main_->Ask(std::string("prices ") + kTable1), "Coffee@4800:1");
  EXPECT_EQ(Sends(), 2u) << "the refused order and the one stored";
}

TEST_F(SalesSubCatalogTest, ACartTheCatalogTakenSinceShowsChangedIsNotSentAndNamesWhatChanged) {
  TfrmSalesMain* s = OpenTable();
  Tap(Card("Coffee"));
  Tap(Card("Cake"));
  ASSERT_EQ(CartText().size(), 2u);
  ASSERT_EQ(main_->Command("price m-coffee 4800"), "ok");
  ASSERT_EQ(main_->Command("hide m-cake"), "ok");
  // The main's catalog comes in while the cashier rings up.
  ASSERT_EQ(Take(), TSubCatalogTakeResult::TOutcome::Taken);
  s->LoadCatalog();
  EXPECT_EQ(Card("Cake"), nullptr);

  const size_t sent = Sends();
  s->CompleteOrder();
  EXPECT_EQ(LastMessage(), std::string(kMenuChanged) +
                               "\r\n\r\nNew prices: Coffee\r\n\r\nNo longer sold: Cake (take them out of the order)");
  EXPECT_EQ(Sends(), sent) << "nothing was asked of the main";
  EXPECT_EQ(CartText(), (std::vector<std::string>{"Coffee x1 @4800", "Cake x1 @5000"}));
  EXPECT_TRUE(s->TableEntryActive());
  EXPECT_EQ(main_->Ask("orders"), "0") << "nothing was sent";
}

}  // namespace
}  // namespace varnel::test
