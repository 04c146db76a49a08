// The More button of the sales screen, offscreen, as a cashier taps it: what
// the menu offers on a main and a sub terminal, the actions it runs, interim
// bills printed here (read back from the TCP printer double) or on the main
// terminal through the hub, and the guest QR order slip.
#include <gtest/gtest.h>

#include "printing/receipts/ReceiptTestSupport.h"
#include "screens/sales/untSalesMoreOptionsDialog.h"
#include "tables/screens/untDutchPaySectionFrame.h"
#include "support/LoopbackSockets.h"
#include "SalesPaymentTestSupport.h"

namespace varnel::test {
namespace {

class SalesMoreActionsTest : public SalesPaymentTest {
 protected:
  // Taps More and, when the menu shows, records its keys and taps the one asked for (none: Close).
  std::vector<std::string> TapMore(TfrmSalesMain* s, const std::string& key = std::string()) {
    std::vector<std::string> keys;
    WhenModalShows<TfrmSalesMoreOptions>([&keys, key](TfrmSalesMoreOptions* d) {
      for (TAppTileButton* b : d->VisibleActionButtons()) {
        keys.push_back(TfrmSalesMoreOptions::KeyOf(b));
        if (TfrmSalesMoreOptions::KeyOf(b) == key) {
          Tap(b);
          return;
        }
      }
      Tap(d->btnClose);
    });
    Tap(s->btnMore);
    return keys;
  }
  // A sub terminal holding the hub's T1 order (Americano x2, revision 5).
  TfrmSalesMain* OpenSubTable() {
    SetRole("sub");
    hub_->Lines = {{"hl-1", "m-americano", "Americano", 4000, 2}};
    TfrmSalesMain* s = Open();
    TSalesEntryContext c;
    InitSalesEntryContext(c);
    c.Kind = kSalesEntryTable;
    c.TableId = table_;
    c.TableName = "T1";
    c.HasExistingOrder = true;
    c.OrderId = hub_->TableOrderId;
    s->OpenWithContext(c);
    return s;
  }
  static void NoReceiptPrinter() { Exec("DELETE FROM printer_profiles"); }
  size_t Messages() const { return boxes_->Shown.size(); }
};

const char* const kPrinted = "The interim bill was sent to the main POS receipt printer. Collect it at the counter.";
const char* const kNoAnswer =
    "The main POS did not respond. The interim bill may have been printed. Check the main POS printer first.";

TEST_F(SalesMoreActionsTest, TheMenuOffersByTerminalAndMode) {
  TfrmSalesMain* s = Open();
  // Counter on the main terminal: interim bill and drawer.
  EXPECT_EQ(TapMore(s), (std::vector<std::string>{"order_details", "cash_drawer"}));
  // A table on the main terminal: prepayment, split, bill, QR slip, drawer; QR only while it can be issued.
  OpenSavedTable();
  EXPECT_EQ(TapMore(s), (std::vector<std::string>{"pre_payment", "dutch_pay", "order_details", "guest_qr",
                                                  "cash_drawer"}));
  guestQr_->CanIssue = false;
  EXPECT_EQ(TapMore(s), (std::vector<std::string>{"pre_payment", "dutch_pay", "order_details", "cash_drawer"}));
  SaveScreenshot(s, "sales_more_table");
  CloseScreen();

  // A sub terminal's table: the interim bill only.
  s = OpenSubTable();
  EXPECT_EQ(TapMore(s), (std::vector<std::string>{"order_details"}));
  // At the counter a sub terminal's More does nothing.
  TSalesEntryContext counter;
  InitSalesEntryContext(counter);
  s->OpenWithContext(counter);
  s->MoreButtonClick();
  Pump();
  EXPECT_TRUE(s->findChildren<TfrmSalesMoreOptions*>().empty());
  EXPECT_EQ(Messages(), 0u);
}

TEST_F(SalesMoreActionsTest, TheChosenKeyRunsItsAction) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  TapMore(s, "pre_payment");
  ASSERT_EQ(popup_->Calls.size(), 1u);
  EXPECT_TRUE(popup_->Calls[0].Options.IsPrePayment);
  EXPECT_EQ(popup_->Calls[0].Total, 12000);

  CloseScreen();
  s = Open();
  OpenSavedTable();
  TapMore(s, "dutch_pay");
  EXPECT_EQ(s->SubMode(), 2);
  ASSERT_NE(s->DutchPaySection(), nullptr);
  EXPECT_TRUE(s->DutchPaySection()->isVisible());
  Tap(s->DutchPaySection()->CancelButton());
  EXPECT_EQ(s->SubMode(), 0);

  // The drawer needs a receipt printer to pulse.
  NoReceiptPrinter();
  TapMore(s, "cash_drawer");
  ASSERT_EQ(Messages(), 1u);
  EXPECT_NE(LastMessage().find("receipt printer"), std::string::npos) << LastMessage();
}

TEST_F(SalesMoreActionsTest, AMainTerminalPrintsTheTablesBillHereAndRecordsIt) {
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  const std::string order = TableOrderId();
  TapMore(s, "order_details");
  ASSERT_EQ(preview_->Shown.size(), 1u);
  EXPECT_NE(preview_->Shown[0].Text.find("Interim bill"), std::string::npos) << preview_->Shown[0].Text;
  const std::vector<std::string> printed = Receipts(1);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("Interim bill"), std::string::npos) << printed[0];
  EXPECT_NE(printed[0].find("12,000"), std::string::npos) << printed[0];
  EXPECT_EQ(Messages(), 0u);
  EXPECT_EQ(Column("SELECT target_type || ':' || reprint_type || ':' || print_result || ':' || operator_comment FROM "
                   "order_reprints WHERE table_order_id = :t",
                   {{"t", order}}),
            "table_session:bill:success:sales screen");

  // Closing the preview prints nothing; unsaved lines are refused.
  preview_->PrintAnswers.push_back(false);
  s->InterimBillClick();
  EXPECT_EQ(Receipts(1).size(), 1u);
  Tap(Card("Green Tea"));
  s->InterimBillClick();
  EXPECT_EQ(LastMessage(),
            "The order has unsaved changes. Save it with [Complete Order], then print the interim bill.");
  EXPECT_EQ(preview_->Shown.size(), 2u);

  // Without a printer the failure is recorded and the cashier told how to set one up.
  CloseScreen();
  s = Open();
  OpenSavedTable();
  NoReceiptPrinter();
  s->InterimBillClick();
  EXPECT_EQ(LastMessage(), "Set up a receipt printer.\r\nSave the connection in Settings > Receipt Printer.");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_reprints WHERE print_result = 'failure' AND operator_comment = "
                  "'sales screen: printer_not_configured'"),
            1);
}

TEST_F(SalesMoreActionsTest, ACounterBillIsPreviewedAndPrintedWithoutATable) {
  TfrmSalesMain* s = Open();
  s->InterimBillClick();
  EXPECT_EQ(LastMessage(), "There are no items in the order.");
  Tap(Card("Americano"));
  s->InterimBillClick();
  ASSERT_EQ(preview_->Shown.size(), 1u);
  const std::vector<std::string> printed = Receipts(1);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("Americano"), std::string::npos) << printed[0];
  UseTcpReceiptPrinter(RefusingLoopbackPort());
  s->InterimBillClick();
  EXPECT_EQ(LastMessage(), "Receipt printing failed.\r\nCheck the printer connection and paper.");
}

// The bill printed here waits for the printer on a worker while the screen
// is served; only a bill the printer confirmed goes without a word.
TEST_F(SalesMoreActionsTest, ABillPrintedHereWaitsForThePrinterOffTheUiThread) {
  const char* failed = "Receipt printing failed.\r\nCheck the printer connection and paper.";
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    const char* Message;  // "" none
  } cases[] = {
      {TUiWaitPrinter::Confirms, ""},
      {TUiWaitPrinter::NeverAnswers, failed},
      {TUiWaitPrinter::UserCancels, failed},
  };
  TfrmSalesMain* s = Open();
  Tap(Card("Americano"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    boxes_->Shown.clear();
    TUiWaitPrinter printer(c.Answer);
    printer.UseAsReceiptPrinter();
    s->InterimBillClick();
    EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
    EXPECT_EQ(LastMessage(), c.Message);
    if (*c.Message == 0) {
      ASSERT_TRUE(printer.Printer.WaitForJobs(1));
      EXPECT_NE(PrintedText(printer.Printer.JobBytes()).find("Americano"), std::string::npos);
    }
  }
}

TEST_F(SalesMoreActionsTest, ASubTerminalAsksTheMainTerminalAndShowsItsAnswer) {
  struct TCase {
    const char* Code;
    const char* Text;
  };
  const TCase cases[] = {
      {"printed", kPrinted},
      {"print_failed",
       "The main POS did not print the interim bill. Check the power and paper of the main POS receipt printer."},
      {"printer_not_configured",
       "No receipt printer is set up on the main POS. Check [Settings > Receipt printer] on the main POS."},
      {"order_not_active", "There is no open order. Refresh the table screen."},
      {"expired",
       "The main POS did not respond in time, so the interim bill was not printed. Print it again in a moment."},
      {"main_busy",
       "The main POS is saving other work, so the interim bill was not printed. Print it again in a moment."},
      {"main_update_required", "The main POS does not support this function. Update the main POS."},
      {"outcome_unknown", "The print result is unknown. Check the main POS printer, then print again if needed."},
      {"http_502", kNoAnswer},
  };
  TfrmSalesMain* s = OpenSubTable();
  NoReceiptPrinter();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    boxes_->Shown.clear();
    boxes_->Answers = {mrYes};
    hub_->BillAnswers = {{c.Code, 0}};
    TapMore(s, "order_details");
    ASSERT_EQ(Messages(), 2u);
    EXPECT_EQ(boxes_->Shown[0].Text, "Print the interim bill of T1 on the main POS receipt printer?");
    EXPECT_EQ(boxes_->Shown[1].Text, c.Text);
    EXPECT_EQ(hub_->BillRequests.back().substr(hub_->BillRequests.back().find(' ')), " force=0 local=0");
  }
  EXPECT_EQ(printer_.JobCount(), 0u);

  // Declined: nothing is sent.
  const size_t sent = hub_->BillRequests.size();
  boxes_->Shown.clear();
  s->InterimBillClick();
  EXPECT_EQ(hub_->BillRequests.size(), sent);
  EXPECT_EQ(Messages(), 1u);
}

TEST_F(SalesMoreActionsTest, RetriesAndRepeatsOfARequestOnTheMain) {
  TfrmSalesMain* s = OpenSubTable();
  NoReceiptPrinter();
  // No answer twice: the same request id twice, then the no-answer text.
  boxes_->Answers = {mrYes};
  hub_->BillAnswers = {{"no_response", 0}, {"no_response", 0}};
  s->InterimBillClick();
  ASSERT_EQ(hub_->BillRequestIds.size(), 2u);
  EXPECT_EQ(hub_->BillRequestIds[0], hub_->BillRequestIds[1]);
  EXPECT_EQ(LastMessage(), kNoAnswer);

  // Printed moments ago, declined: nothing more is sent and nothing shown after the question.
  boxes_->Shown.clear();
  boxes_->Answers = {mrYes, mrNo};
  hub_->BillAnswers = {{"already_printed", 5}};
  s->InterimBillClick();
  EXPECT_EQ(hub_->BillRequestIds.size(), 3u);
  ASSERT_EQ(Messages(), 2u);
  EXPECT_EQ(LastMessage(),
            "The interim bill of this table was sent to the main POS printer 5 seconds ago. Print one more copy?");

  // Accepted: a new request, forced.
  boxes_->Answers = {mrYes, mrYes};
  hub_->BillAnswers = {{"already_printed", 3}, {"printed", 0}};
  s->InterimBillClick();
  ASSERT_EQ(hub_->BillRequestIds.size(), 5u);
  EXPECT_NE(hub_->BillRequestIds[4], hub_->BillRequestIds[3]);
  EXPECT_EQ(hub_->BillRequests[4].substr(hub_->BillRequests[4].find(' ')), " force=1 local=0");
  EXPECT_EQ(LastMessage(), kPrinted);
}

TEST_F(SalesMoreActionsTest, ASubTerminalWithItsOwnPrinterPrintsWhatTheMainConfirms) {
  TfrmSalesMain* s = OpenSubTable();
  // The main terminal's order moved on: refused, nothing printed.
  hub_->FetchAnswers.push_back({"", 6, "T1", table_, {}});
  s->InterimBillClick();
  EXPECT_EQ(LastMessage(),
            "This order was changed on another terminal. Open the table again, then print the interim bill.");
  EXPECT_TRUE(preview_->Shown.empty());
  // The main terminal unreachable.
  hub_->FetchAnswers.push_back({"no_response", -1, "", "", {}});
  s->InterimBillClick();
  EXPECT_EQ(LastMessage(), "The order could not be read from the main POS. The interim bill was not printed. Check "
                           "the connection to the main POS.");
  hub_->FetchAnswers.push_back({"order_not_active", -1, "", "", {}});
  s->InterimBillClick();
  EXPECT_EQ(LastMessage(), "There is no open order. Refresh the table screen.");
  EXPECT_EQ(printer_.JobCount(), 0u);

  // Same revision: printed here with the main terminal's earlier payments.
  TTablePriorPaymentEntry prior;
  prior.SettlementKind = "pre_payment";
  prior.PaymentMethod = "cash";
  prior.Amount = 3000;
  hub_->FetchAnswers.push_back({"", -1, "Terrace 1", table_, {prior}});
  s->InterimBillClick();
  const std::vector<std::string> printed = Receipts(1);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("Terrace 1"), std::string::npos) << printed[0];
  EXPECT_NE(printed[0].find("3,000"), std::string::npos) << printed[0];
  EXPECT_TRUE(hub_->BillRequests.empty());

  // The local printer fails: offered on the main terminal, sent as a failed local attempt.
  UseTcpReceiptPrinter(RefusingLoopbackPort());
  boxes_->Answers = {mrYes};
  s->InterimBillClick();
  ASSERT_GE(Messages(), 2u);
  EXPECT_EQ(boxes_->Shown[boxes_->Shown.size() - 2].Text,
            "This POS did not print the interim bill. Part of it may have been printed.\r\nPrint it on the main POS "
            "receipt printer?");
  ASSERT_EQ(hub_->BillRequests.size(), 1u);
  EXPECT_EQ(hub_->BillRequests[0].substr(hub_->BillRequests[0].find(' ')), " force=0 local=1");
  EXPECT_EQ(LastMessage(), kPrinted);
}

TEST_F(SalesMoreActionsTest, TheGuestQrSlipPrintsQuietlyOrShowsOnTheScreen) {
  struct TCase {
    const char* Name;
    bool Issues, HasPrinter, Prints;
    std::vector<std::string> Calls;
    std::string Message;  // an information box
    std::string Note;     // the on-screen slip's note (empty: no slip shown)
  };
  const TCase cases[] = {
      {"printed", true, true, true, {"issue", "print"}, "", ""},
      {"print failed", true, true, false, {"issue", "print"}, "",
       "Could not print the QR order slip. Check the printer power and paper. The guest can also scan the QR on "
       "this screen."},
      {"no printer", true, false, true, {"issue"}, "",
       "No receipt printer: scan this QR on the screen with the guest's phone."},
      {"not issued", false, true, true, {"issue"}, "The server could not process the request. (boom 500)", ""},
  };
  TfrmSalesMain* s = Open();
  OpenSavedTable();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    guestQr_->Calls.clear();
    guestQr_->Issues = c.Issues;
    guestQr_->HasPrinter = c.HasPrinter;
    guestQr_->Prints = c.Prints;
    boxes_->Shown.clear();
    preview_->Shown.clear();
    TapMore(s, "guest_qr");
    std::vector<std::string> calls;
    for (const std::string& call : guestQr_->Calls) calls.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(LastMessage(), c.Message);
    if (c.Note.empty()) {
      EXPECT_TRUE(preview_->Shown.empty());
    } else {
      ASSERT_EQ(preview_->Shown.size(), 1u);
      EXPECT_EQ(preview_->Shown[0].Note, c.Note);
      EXPECT_EQ(preview_->Shown[0].Title, "QR order slip · T1");
      EXPECT_EQ(preview_->Shown[0].PrintAllowed, c.HasPrinter);
    }
  }
  EXPECT_EQ(guestQr_->Calls.front(), "issue " + table_ + " T1");
  // Unsaved lines are refused before anything is issued.
  guestQr_->Calls.clear();
  Tap(Card("Green Tea"));
  s->PrintGuestQrSlip();
  EXPECT_TRUE(guestQr_->Calls.empty());
  EXPECT_EQ(LastMessage(),
            "The order has unsaved changes. Save it with [Complete Order], then make the QR order slip.");
}

}  // namespace
}  // namespace varnel::test
