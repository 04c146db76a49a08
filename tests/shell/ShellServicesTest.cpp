// The program's own services behind the main window: the header's hub,
// sub-terminal and guest-queue badges read the live services, the hub told
// the main's stop began refuses a sub's order on the live hub, and the
// interim-bill notice of a real remote request reaches the window's handler
// on the UI thread, never after the handler was cleared.
#include <gtest/gtest.h>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include <future>

#include "hub/LocalHubApiClient.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "printing/interim/InterimBillService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "shell/ShellServices.h"
#include "support/LoopbackSockets.h"
#include "support/TestUiDispatcher.h"
#include "tables/TableLayoutRepository.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "../screens/sales/SalesTestSupport.h"

namespace varnel::test {
namespace {

class ShellServicesTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    TLocalHubSubPresenceService::Clear();
    TGuestQrOrderService::ResetForTests();
    TInterimBillService::ResetForTests();
  }
  void TearDown() override {
    services_.SetOnInterimBillPrinted(nullptr);
    TLocalHubHttpServer::Stop();
    TLocalHubSubPresenceService::Clear();
    TGuestQrOrderService::ResetForTests();
    TInterimBillService::ResetForTests();
    SalesScreenTest::TearDown();
  }
  // An open table order of two americanos on table T1.
  std::string OpenTableOrder() {
    auto layouts = TTableLayoutRepository::Create();
    const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
    const std::string table = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
    TSalesFlowService flow;
    flow.Cart->AddItem("m-americano", "Americano", 4000, {}, 2, TTaxTreatment::ttTaxable, "");
    flow.SaveTableCart(TStoreContextService::GetStoreId(), table, 2);
    std::string id;
    flow.GetActiveTableOrderId(table, id);
    return id;
  }
  static TInterimBillResult Request(const std::string& tableOrderId, const std::string& requestId) {
    TInterimBillResult r;
    TInterimBillService::ProcessRemoteRequest(requestId, "hub", tableOrderId, "", "Bar POS", 10000, 0, false, false,
                                              r);
    return r;
  }

  TShellServices services_;
};

TEST_F(ShellServicesTest, TheHeaderBadgesReadTheLiveServices) {
  EXPECT_FALSE(services_.IsHubServerRunning());
  EXPECT_TRUE(services_.IsNoSubOnline());
  EXPECT_EQ(services_.SubPresenceStatusText(), TLocalHubSubPresenceService::StatusText());
  EXPECT_EQ(services_.GuestPendingApprovalCount(), 0);
  EXPECT_EQ(services_.GuestOpenStaffCallCount(), 0);

  // The hub on a free loopback port.
  TServerSessionService::SetAppSetting("multi_pos_hub_port", std::to_string(FreeLoopbackPort()));
  SetRole("main");
  std::string error;
  ASSERT_TRUE(TLocalHubHttpServer::Start(error)) << error;
  EXPECT_TRUE(services_.IsHubServerRunning());
  TLocalHubHttpServer::Stop();
  EXPECT_FALSE(services_.IsHubServerRunning());

  TLocalHubSubPresenceService::Touch("sub-1", "Bar POS", "127.0.0.1");
  EXPECT_FALSE(services_.IsNoSubOnline());
  EXPECT_EQ(services_.SubPresenceStatusText(), TLocalHubSubPresenceService::StatusText());
  EXPECT_FALSE(services_.SubPresenceStatusText().empty());

  TGuestApprovalItem approval;
  approval.RequestId = "req-1";
  approval.TableId = "t-1";
  approval.TableLabel = "T1";
  TGuestQrOrderService::AddPendingApproval(approval);
  approval.RequestId = "req-2";
  TGuestQrOrderService::AddPendingApproval(approval);
  TGuestCallItem call;
  call.CallId = "call-1";
  call.TableId = "t-1";
  call.Reason = "water";
  TGuestQrOrderService::SetStaffCalls({call});
  EXPECT_EQ(services_.GuestPendingApprovalCount(), 2);
  EXPECT_EQ(services_.GuestOpenStaffCallCount(), 1);
}

// The close's first step reaches the live hub: a sub's order sent after it
// is answered at once that the main is closing, and nothing is stored.
TEST_F(ShellServicesTest, TheHubStopTheCloseBeginsRefusesASubsOrderOnTheLiveHub) {
  const int port = FreeLoopbackPort();
  TServerSessionService::SetAppSetting("multi_pos_hub_port", std::to_string(port));
  SetRole("main");
  TMultiPosSettingsService::UpsertApprovedDevice("sub-1", "Bar POS", "tok-bar-pos-0123456789abcdef");
  std::string error;
  ASSERT_TRUE(TLocalHubHttpServer::Start(error)) << error;
  services_.BeginHubStop();
  auto sent = std::async(std::launch::async, [port] {
    int status = 0;
    std::string error, answer;
    TLocalHubApiClient::CreateTableOrder("http://127.0.0.1:" + std::to_string(port), "tok-bar-pos-0123456789abcdef",
                                         R"({"tableId":"t-1","items":[{"menuId":"m-americano","quantity":1}]})",
                                         error, status, answer);
    return std::to_string(status) + " " + answer;
  });
  // Not served by this thread: the answer needs no turn of the UI thread.
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(sent.get(), R"(503 {"ok":false,"err":"hub_stopping"})");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_orders;"), "0");
  EXPECT_FALSE(TLocalHubHttpServer::Start(error)) << "not started again while the main stops";
}

TEST_F(ShellServicesTest, TheInterimBillNoticeReachesTheHandlerOnTheUiThreadUntilItIsCleared) {
  const std::string tableOrderId = OpenTableOrder();
  ASSERT_FALSE(tableOrderId.empty());
  ASSERT_FALSE(TInterimBillService::IsPrinterConfigured());
  TTestUiDispatcher ui;
  std::vector<std::string> notices;
  const auto handler = [&notices](const TInterimBillNotice& notice, const std::string& requester) {
    notices.push_back(std::string(notice.Printed ? "printed" : "not printed") + "|" + notice.TableName + "|" +
                      requester);
  };
  services_.SetOnInterimBillPrinted(handler);
  EXPECT_EQ(Request(tableOrderId, "req-1").Code, "printer_not_configured");
  EXPECT_TRUE(notices.empty()) << "posted to the UI thread";
  ui.RunPending();
  EXPECT_EQ(notices, (std::vector<std::string>{"not printed|T1|Bar POS"}));

  // Cleared before the posted notice ran: the window never hears of it.
  Request(tableOrderId, "req-2");
  services_.SetOnInterimBillPrinted(nullptr);
  ui.RunPending();
  EXPECT_EQ(notices.size(), 1u);
  Request(tableOrderId, "req-3");
  ui.RunPending();
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace varnel::test
