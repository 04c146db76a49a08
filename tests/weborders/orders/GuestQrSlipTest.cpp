// Table QR slips on the main terminal: when one may be issued, the guest
// link asked of the back-office double for the table's order, the slip
// printed on the TCP printer double, and the cashier's text for every
// failure.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "support/LoopbackSockets.h"
#include "support/PrinterDoubles.h"
#include "support/WaitUntil.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "WebOrderTestSupport.h"

namespace varnel::test {
namespace {

class GuestQrSlipTest : public WebOrderTest {
 protected:
  void SetUp() override {
    WebOrderTest::SetUp();
    // Guest QR is turned on for each test here; the first test switches it off as one of its
    // cases.
    TServerSessionService::SetAppSetting("web_order_guest_qr_enabled", "1");
  }
  // Copies the request bodies out inside the edit callback, so the caller works on its own list
  // and not on the double's state.
  std::vector<std::string> LinkBodies() {
    std::vector<std::string> bodies;
    office_->EditWebOrders(kServerStore, [&](TWebOrderStoreState& w) { bodies = w.GuestLinkBodies; });
    return bodies;
  }
  // The answer stays in force until it is set again, so each case has to set its own.
  void AnswerLinks(int status, const std::string& body) {
    office_->EditWebOrders(kServerStore, [&](TWebOrderStoreState& w) {
      w.GuestLinkStatus = status;
      w.GuestLinkAnswer = body;
    });
  }
  // A new double for each test, so the job count starts at zero.
  TTcpPrinterDouble printer_;
};

TEST_F(GuestQrSlipTest, ASlipMayBeIssuedOnlyOnASignedInMainTerminalWithGuestQrAndWebOrdersOn) {
  struct TCase {
    const char* Name;
    std::function<void()> Change;
  };
  // Each case breaks one condition and leaves the others met, so a false answer can be put down to
  // that condition alone.
  const TCase cases[] = {
      {"guest QR off", [] { TServerSessionService::SetAppSetting("web_order_guest_qr_enabled", "0"); }},
      {"a sub terminal", [] { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); }},
      {"web orders off", [] { TServerSessionService::SetAppSetting("web_order_cached_active_mode", "pos_only"); }},
      {"a change of mode pending",
       [] { TServerSessionService::SetAppSetting("web_order_cached_target_mode", "hybrid"); }},
      {"no main token", [] { TWebOrderSettingsService::SetMainToken(""); }},
      {"signed out", [] { TServerSessionService::ClearSession(); }},
  };
  EXPECT_TRUE(TGuestQrOrderService::CanIssueGuestQr());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All settings are put back before each case, since the case before has spoiled one of them.
    TServerSessionService::SaveSession(kAuth, kServerStore, "Cafe One", "0001");
    TServerSessionService::SetAppSetting("web_order_guest_qr_enabled", "1");
    TServerSessionService::SetAppSetting("multi_pos_role", "main");
    TServerSessionService::SetAppSetting("web_order_cached_active_mode", "web_order");
    // An empty target means that no change of mode is pending. A target of "hybrid" blocks the
    // slip even though the active mode is still "web_order".
    TServerSessionService::SetAppSetting("web_order_cached_target_mode", "");
    TWebOrderSettingsService::SetMainToken(kMainToken);
    // The multi-POS service is reset after the role is written, and again after the case's change,
    // so that nothing it held from before reaches the check.
    TMultiPosSettingsService::ResetForTests();
    ASSERT_TRUE(TGuestQrOrderService::CanIssueGuestQr());
    c.Change();
    TMultiPosSettingsService::ResetForTests();
    EXPECT_FALSE(TGuestQrOrderService::CanIssueGuestQr());
  }
}

TEST_F(GuestQrSlipTest, TheTablesLinkIsPrintedWithItsExpiry) {
  UseTcpReceiptPrinter(printer_.Port());
  // The slip is asked for by table alone; the order id in the request body must come from this
  // stored order.
  const nlohmann::json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  TGuestQrSlip slip;
  std::string error;
  ASSERT_TRUE(TGuestQrOrderService::IssueTableQrSlip(kTable1, "T1", error, slip)) << error;
  const std::vector<std::string> bodies = LinkBodies();
  ASSERT_EQ(bodies.size(), 1u);
  const nlohmann::json body = nlohmann::json::parse(bodies[0]);
  EXPECT_EQ(body["table_id"], kTable1);
  EXPECT_EQ(body["order_id"], order["orderId"]);
  EXPECT_EQ(slip.Url, "https://order.example/g/t1-abc");
  EXPECT_EQ(slip.ExpiresAt, "14:30");
  // The printer is chosen when the slip is issued and travels in it. Printing later uses that
  // profile, so a slip issued before a printer is set up does not pick one up.
  EXPECT_TRUE(slip.HasPrinter);
  EXPECT_EQ(slip.Printer.PrinterId, "p-receipt");
  EXPECT_NE(slip.PreviewText.find("T1"), std::string::npos) << slip.PreviewText;
  ASSERT_TRUE(TGuestQrOrderService::PrintTableQrSlip(slip, error)) << error;
  // Waits for the first job to arrive; the exact count after it would show a slip that was printed
  // twice.
  ASSERT_TRUE(WaitUntil([&] { return printer_.JobCount() >= 1; }));
  ASSERT_EQ(printer_.JobCount(), 1u);
  std::string printed;
  // A connection to the printer need not carry a print job, so only job sessions are searched for
  // the text.
  for (const TPrinterSession& session : printer_.Sessions())
    if (session.IsJob()) printed = PrintedText(session.Bytes);
  EXPECT_NE(printed.find("14:30"), std::string::npos) << printed;

  // A table without an order asks for a link all the same, with no order id.
  ASSERT_TRUE(TGuestQrOrderService::IssueTableQrSlip(kTable2, "T2", error, slip)) << error;
  // The field is sent as an empty string and not left out. back() is the second request, since the
  // first was for the other table.
  EXPECT_EQ(nlohmann::json::parse(LinkBodies().back())["order_id"], "");
}

// The slip waits for the printer on a worker while the screen is served, and
// counts as printed only once the printer confirmed it.
TEST_F(GuestQrSlipTest, TheSlipWaitsForThePrinterOffTheUiThreadAndCountsOnceConfirmed) {
  UseTcpReceiptPrinter(printer_.Port());
  CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  TGuestQrSlip slip;
  std::string error;
  ASSERT_TRUE(TGuestQrOrderService::IssueTableQrSlip(kTable1, "T1", error, slip)) << error;
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    bool Printed;
  } cases[] = {
      {TUiWaitPrinter::Confirms, true}, {TUiWaitPrinter::NeverAnswers, false}, {TUiWaitPrinter::UserCancels, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Printed ? "confirmed" : "not confirmed");
    TUiWaitPrinter printer(c.Answer);
    // One issued slip serves all three cases; only its printer is replaced, and that is the one
    // printing uses.
    slip.Printer = printer.Profile();
    EXPECT_EQ(TGuestQrOrderService::PrintTableQrSlip(slip, error), c.Printed) << error;
    EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
    // The error must be empty after a confirmed print. Otherwise it tells how many copies were
    // sent, here 0 of 1, so the cashier can check the paper before printing again.
    EXPECT_EQ(error, c.Printed ? ""
                               : "Receipt copies: 1 requested, 0 sent; stopped at copy 1. Check the printed receipts "
                                 "before reprinting only the copies needed.");
  }
}

TEST_F(GuestQrSlipTest, FailuresAreTheCashiersTexts) {
  struct TCase {
    const char* Name;
    int Status;
    std::string Answer;
    std::string Error;
  };
  // Codes with a known cause get a text that says what to do; the others get a general text with
  // code and status, or the status alone. A 404 needs no code to be read as an older server, and a
  // 200 with a blank url is still a failure, reported as empty_url.
  const TCase cases[] = {
      {"web orders off on the server", 409, R"({"ok":false,"err":"web_order_mode_inactive"})",
       "Web order is off, so the QR order slip cannot be made. Turn on web order in Settings."},
      {"not the main any more", 403, R"({"ok":false,"err":"main_credential_required"})",
       "This POS is not registered as the web order main. Turn on web order again in Settings."},
      {"an older server", 404, R"({"ok":false})",
       "The server does not support guest QR ordering yet. Contact us via https://varnel.ai/contact."},
      {"a failure with its code", 400, R"({"ok":false,"err":"invalid_order"})",
       "The server could not process the request. (invalid_order 400)"},
      {"a failure without a code", 500, R"({"ok":false})", "The server could not process the request. (500)"},
      {"no url", 200, R"({"ok":true,"data":{"url":"  "}})",
       "The server could not process the request. (empty_url 200)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    AnswerLinks(c.Status, c.Answer);
    TGuestQrSlip slip;
    std::string error;
    EXPECT_FALSE(TGuestQrOrderService::IssueTableQrSlip(kTable1, "T1", error, slip));
    EXPECT_EQ(error, c.Error);
    // After a failure the slip holds no url, so there is nothing left in it to print.
    EXPECT_TRUE(slip.Url.empty());
  }
  TGuestQrSlip slip;
  std::string error;
  // A table id of blanks counts as no table chosen.
  EXPECT_FALSE(TGuestQrOrderService::IssueTableQrSlip("  ", "T1", error, slip));
  EXPECT_EQ(error, "Select a table first.");
  // Status 0 without a code stands for no answer at all, so the text speaks of the connection and
  // not of the server's reply.
  EXPECT_EQ(TGuestQrOrderService::GuestQrErrorText("", 0),
            "Could not reach the server. Check the internet connection and try again.");

  // Without a printer nothing prints; a printer that does not answer gives its message.
  EXPECT_FALSE(TGuestQrOrderService::PrintTableQrSlip(slip, error));
  // This slip was never issued, so it carries no printer and printing stops there.
  EXPECT_EQ(error, "Set up a receipt printer.");
  // The printer has to be set before the slip is issued, because the slip takes its printer then.
  // The port refuses connections.
  UseTcpReceiptPrinter(RefusingLoopbackPort());
  AnswerLinks(200, R"({"ok":true,"data":{"url":"https://order.example/g/x"}})");
  ASSERT_TRUE(TGuestQrOrderService::IssueTableQrSlip(kTable1, "T1", error, slip)) << error;
  // An expiry time is optional: an answer without one leaves the field empty and the slip is still
  // issued.
  EXPECT_EQ(slip.ExpiresAt, "");
  EXPECT_FALSE(TGuestQrOrderService::PrintTableQrSlip(slip, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace varnel::test
