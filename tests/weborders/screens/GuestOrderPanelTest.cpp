// The floating guest order card offscreen over the real guest queue, tapped
// as the staff would, on the fake clock: an approval with its counter and
// next button, the guards against taps meant for the previous item, a failed
// approval, declining with and without a default reason, a notice and a
// staff call acknowledged at the back-office double.
#include "weborders/screens/GuestPanelsTestSupport.h"

namespace varnel::test {
namespace {

// Drives the card through its own buttons and reads back labels, colours and bounds. The queue
// behind it is static: a test changes it through G, and the card follows when RefreshFromQueue
// runs or one of its buttons is tapped. The three callbacks record what the card asks for, and
// only the accept one also changes the queue. Tap guards are measured on clock_, so a test can
// stop one millisecond short of a limit and then step onto it.
class GuestOrderPanelTest : public GuestPanelsTest {
 protected:
  void SetUp() override {
    GuestPanelsTest::SetUp();
    panel_ = std::make_unique<TGuestOrderPanel>(nullptr, host_.get());
    // As the main window's accept does, the order stops waiting.
    panel_->OnAcceptApproval = [this](TGuestOrderPanel*, const TGuestApprovalItem& a) {
      accepted_.push_back(a.RequestId);
      G::RemovePendingApproval(a.RequestId);
    };
    // Only records the call and leaves the approval in the queue, so one test can decline the same
    // approval several times.
    panel_->OnDeclineApproval = [this](TGuestOrderPanel*, const TGuestApprovalItem& a, int reason) {
      declined_.push_back({a.RequestId, reason});
    };
    panel_->OnShowTable = [this](TGuestOrderPanel*, const std::string& table) { shownTables_.push_back(table); };
  }
  void TearDown() override {
    // The panel goes before the base fixture is torn down: it was built on host_, and a Qt parent
    // deletes its children, which would leave this pointer to delete the panel a second time.
    panel_.reset();
    GuestPanelsTest::TearDown();
  }
  TGuestOrderPanel& P() { return *panel_; }
  TAppTileButton* Action(int number) { return P().ActionButton(number); }
  // The action buttons shown, in the order they stand, as their bounds.
  std::vector<QRect> ShownActions() {
    std::vector<QRect> r;
    for (int n = 1; n <= 4; ++n)
      if (!Action(n)->isHidden()) r.push_back(Action(n)->geometry());
    // Button numbers do not follow the screen order, as 4 stands left of 3. The buttons share one
    // row, so the left edge is enough to sort by.
    std::sort(r.begin(), r.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    return r;
  }

  std::unique_ptr<TGuestOrderPanel> panel_;
  std::vector<std::string> accepted_;
  std::vector<std::pair<std::string, int>> declined_;
  std::vector<std::string> shownTables_;
};

TEST_F(GuestOrderPanelTest, AnApprovalShowsOnTheDockedCardAndTheNextButtonGoesRound) {
  P().RefreshFromQueue(false);
  EXPECT_TRUE(P().isHidden()) << "nothing waits";

  G::AddPendingApproval(Approval("r1", "T3", 9000));
  G::AddPendingApproval(Approval("r2", "T5", 4500));
  P().RefreshFromQueue(false);
  ASSERT_FALSE(P().isHidden());
  // Docked 16 pixels from the right and bottom edges of a 1024 by 700 host, which puts the card's
  // corner at 628, 488.
  EXPECT_EQ(P().geometry(), QRect(1024 - 16 - 380, 700 - 16 - 196, 380, 196));
  EXPECT_EQ(Text(P().TitleLabel()), "New QR order");
  EXPECT_EQ(Text(P().CounterLabel()), "1 / 2");
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T3 · confirm first order");
  EXPECT_EQ(Text(P().SummaryLabel()), "2 items · about " + TGuestOrderPanel::FormatAmount(9000) + " (pay later)");
  EXPECT_EQ(Text(P().ItemsLabel()), "Latte x2");
  EXPECT_EQ(P().StatusStrip()->Color(), 0xF59E0Bu);
  EXPECT_FALSE(P().NextButton()->isHidden());
  EXPECT_EQ(Caption(Action(1)), "Decline");
  EXPECT_EQ(Caption(Action(3)), "Accept");
  // Two buttons share the 380 pixel card with 14 at each side and 8 between them: (380 - 28 - 8) /
  // 2 = 172, and the second starts at 14 + 172 + 8 = 194.
  EXPECT_EQ(ShownActions(), (std::vector<QRect>{QRect(14, 144, 172, 40), QRect(194, 144, 172, 40)}));
  EXPECT_EQ(Action(3)->BaseColor(), 0x3B82F6u) << "Accept is primary";
  EXPECT_EQ(Action(1)->BaseColor(), 0xFFFFFFu);
  SaveScreenshot(host_.get(), "guest-order-panel-approval");

  Tap(P().NextButton());
  EXPECT_EQ(Text(P().CounterLabel()), "2 / 2");
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T5 · confirm first order");
  // From the last approval the button wraps to the first instead of stopping.
  Tap(P().NextButton());
  EXPECT_EQ(Text(P().CounterLabel()), "1 / 2");

  // The layout takes the shown buttons in the order 1, 2, 4, 3.
  Action(1)->hide();
  P().LayoutActionButtons();
  // A button left alone takes the whole row, 380 - 28 = 352.
  EXPECT_EQ(Action(3)->geometry(), QRect(14, 144, 352, 40)) << "one button";
}

TEST_F(GuestOrderPanelTest, AcceptIgnoresTapsUntilTheGuardHasPassed) {
  G::AddPendingApproval(Approval("r1", "T3", 9000));
  G::AddPendingApproval(Approval("r2", "T5", 4500));
  P().RefreshFromQueue(false);
  // The refresh that brought up the approval started a guard of 1200 ms. The clock moves only when
  // told to, so 1199 is exactly one short.
  clock_.AdvanceMs(1199);
  Tap(Action(3));
  EXPECT_TRUE(accepted_.empty()) << "1199 ms after a new approval appeared";

  Tap(P().NextButton());  // switching: the shorter guard
  // By now 1199 + 449 = 1648 ms have passed since the card appeared, so the first guard has run
  // out and only the one started by switching can refuse this tap.
  clock_.AdvanceMs(449);
  Tap(Action(3));
  EXPECT_TRUE(accepted_.empty()) << "449 ms after switching";
  clock_.AdvanceMs(1);
  Tap(Action(3));
  EXPECT_EQ(accepted_, std::vector<std::string>{"r2"});
  // The accept callback took r2 out of the queue, and the card moved to r1 with no refresh from
  // the test.
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T3 · confirm first order") << "the other one waits";

  // The one left shows anew after the accept: the full guard again.
  clock_.AdvanceMs(1199);
  Tap(Action(3));
  // Still one: r1 was on the card earlier, but that does not shorten its guard now.
  EXPECT_EQ(accepted_.size(), 1u);
  clock_.AdvanceMs(1);
  Tap(Action(3));
  EXPECT_EQ(accepted_, (std::vector<std::string>{"r2", "r1"}));
  EXPECT_TRUE(P().isHidden()) << "nothing left";
}

TEST_F(GuestOrderPanelTest, AFailedApprovalShowsTheRedStripAndItsError) {
  QueueFailedApproval(Approval("r1", "T3", 9000), 500, {});
  const std::string error = TrimText(Failed("r1").LastError);
  // Makes sure the recorded error is the 500 set up above, so the summary check below cannot pass
  // on an empty or unrelated text.
  ASSERT_NE(error.find("500"), std::string::npos) << error;
  P().RefreshFromQueue(false);
  EXPECT_EQ(P().StatusStrip()->Color(), 0xEF4444u);
  // The next button takes the colour of the strip even while it is hidden.
  EXPECT_EQ(P().NextButton()->BaseColor(), 0xEF4444u);
  EXPECT_TRUE(P().NextButton()->isHidden()) << "one approval";
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T3 · accept failed (retry)");
  EXPECT_EQ(Text(P().SummaryLabel()), error) << "instead of the amount";
  EXPECT_EQ(Text(P().CounterLabel()), "");
  SaveScreenshot(host_.get(), "guest-order-panel-failed");
}

TEST_F(GuestOrderPanelTest, WithoutADefaultDeclineOpensTheReasonsAndCancelReturns) {
  G::AddPendingApproval(Approval("r1", "T3", 9000));
  P().RefreshFromQueue(false);
  // No clock step is needed here: without a default this tap only opens the reasons and sends
  // nothing.
  Tap(Action(1));
  ASSERT_TRUE(P().DeclineMode());
  EXPECT_EQ(Text(P().SummaryLabel()), "Choose why. The guest sees it.");
  // Four buttons in the same row: (352 - 3 * 8) / 4 = 82 wide, each starting 90 after the one
  // before.
  EXPECT_EQ(ShownActions(), (std::vector<QRect>{QRect(14, 144, 82, 40), QRect(104, 144, 82, 40),
                                               QRect(194, 144, 82, 40), QRect(284, 144, 82, 40)}));
  // Listed as they stand on screen, 1, 2, 4, 3, so Cancel takes the far right place that Accept
  // had.
  EXPECT_EQ((std::vector<std::string>{Caption(Action(1)), Caption(Action(2)), Caption(Action(4)), Caption(Action(3))}),
            (std::vector<std::string>{"Sold out", "Not now", "Ask staff", "Cancel"}));
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Action(n)->BaseColor(), 0xFFFFFFu) << n;
  SaveScreenshot(host_.get(), "guest-order-panel-decline");

  clock_.AdvanceMs(1200);  // Cancel is the primary button and keeps its guard
  Tap(Action(3));
  EXPECT_FALSE(P().DeclineMode());
  EXPECT_EQ(Caption(Action(3)), "Accept");
  EXPECT_EQ(ShownActions().size(), 2u);
  EXPECT_TRUE(declined_.empty());

  // Each reason button sends its index and the card moves on.
  const struct {
    int Button;
    int Reason;
  } reasons[] = {{1, 0}, {2, 1}, {4, 2}};
  // Button 3 is Cancel, so button 4 sends reason 2. The clock stands still through the loop:
  // neither opening the reasons nor choosing one waits for a guard.
  for (const auto& r : reasons) {
    declined_.clear();
    Tap(Action(1));
    Tap(Action(r.Button));
    EXPECT_EQ(declined_, (std::vector<std::pair<std::string, int>>{{"r1", r.Reason}})) << r.Button;
    EXPECT_FALSE(P().DeclineMode());
  }
}

TEST_F(GuestOrderPanelTest, WithTheDefaultNotNowDeclineSendsReasonOneAtOnce) {
  G::SetDeclineDefault("not_now");
  G::AddPendingApproval(Approval("r1", "T3", 9000));
  P().RefreshFromQueue(false);
  EXPECT_EQ(Caption(Action(1)), "Decline (Not now)");
  // With a default the same button sends the decline at once, so it is held back by the full
  // guard, unlike the tap that merely opens the reasons.
  clock_.AdvanceMs(1199);
  Tap(Action(1));
  EXPECT_TRUE(declined_.empty()) << "within 1200 ms of the approval appearing";
  clock_.AdvanceMs(1);
  Tap(Action(1));
  EXPECT_EQ(declined_, (std::vector<std::pair<std::string, int>>{{"r1", 1}}));
  EXPECT_FALSE(P().DeclineMode()) << "no reasons to choose";
}

TEST_F(GuestOrderPanelTest, AnApprovalBeingAcceptedElsewhereGivesWayToTheFirstPending) {
  SignIn();
  // Keeps the approve request unanswered, so r2 stays in the middle of being accepted while the
  // card is checked.
  office_->SetFault("POST", "/api/pos/web-orders/main/guest-links/link-r2/approve", TRouteFault::Silent());
  G::AddPendingApproval(Approval("r1", "T3", 9000));
  G::AddPendingApproval(Approval("r2", "T5", 4500));
  P().RefreshFromQueue(false);
  Tap(P().NextButton());
  ASSERT_EQ(Text(P().CounterLabel()), "2 / 2");
  TGuestApprovalItem r2;
  ASSERT_TRUE(G::GetPendingApprovalAt(1, r2));
  G::AcceptApprovalAsync(r2);  // another screen accepts it
  ASSERT_TRUE(WaitFor([&] { return office_->Held() == 1; }));
  // An approval being accepted has already left the pending list, before any answer came. The card
  // still stands on it at index 1, which no longer exists, and the refresh must fall back to the
  // first one pending.
  ASSERT_EQ(G::IndexOfPendingApproval("r2"), -1);
  P().RefreshFromQueue(false);
  EXPECT_EQ(P().ShownApproval().RequestId, "r1");
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T3 · confirm first order");
  EXPECT_EQ(Text(P().CounterLabel()), "") << "one pending";
  // The accept is answered only now, so the shutdown has nothing to wait for.
  office_->ReleaseHeld();
  ASSERT_TRUE(WaitFor([&] { return office_->InFlight() == 0; }));
  EXPECT_EQ(office_->Store(kStore)->WebOrders.ApprovedLinks, std::vector<std::string>{"link-r2"});
}

TEST_F(GuestOrderPanelTest, ANoticeWaitsForTheApprovalsShowsEvenHiddenAndClosesAfterTenSeconds) {
  G::AddPendingApproval(Approval("r1", "T3", 9000));
  G::AddNotice(Notice("n1", "T8", 12000));
  P().RefreshFromQueue(false);
  EXPECT_TRUE(P().ShowingApproval()) << "the approval comes first";
  Tap(P().HideButton());
  EXPECT_TRUE(P().isHidden());
  EXPECT_TRUE(P().HiddenByUser());
  // Putting the card away lasts across refreshes as long as the approval is what it would show.
  P().RefreshFromQueue(false);
  EXPECT_TRUE(P().isHidden()) << "put away";

  G::RemovePendingApproval("r1");
  P().RefreshFromQueue(false);
  ASSERT_FALSE(P().isHidden()) << "a notice shows although the card was put away";
  EXPECT_TRUE(P().ShowingNotice());
  EXPECT_EQ(Text(P().TitleLabel()), "QR order added");
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T8 · QR order");
  EXPECT_EQ(Text(P().SummaryLabel()), "3 items · about " + TGuestOrderPanel::FormatAmount(12000));
  EXPECT_EQ(P().StatusStrip()->Color(), 0x2F6B55u);
  EXPECT_TRUE(P().NextButton()->isHidden());
  EXPECT_EQ(Caption(Action(1)), "Close");
  EXPECT_EQ(Caption(Action(3)), "Show table");
  EXPECT_TRUE(P().NoticeTimer()->isActive());
  EXPECT_EQ(P().NoticeTimer()->interval(), 10000);
  SaveScreenshot(host_.get(), "guest-order-panel-notice");

  // A queue refresh keeps it; its timer closes it.
  P().RefreshFromQueue(false);
  EXPECT_FALSE(P().isHidden());
  // The timer runs on real time, not on the fake clock, so its signal is fired by hand instead of
  // waiting ten seconds.
  ASSERT_TRUE(QMetaObject::invokeMethod(P().NoticeTimer(), "timeout"));
  EXPECT_TRUE(P().isHidden());
  EXPECT_FALSE(P().NoticeTimer()->isActive());

  // Show table closes the next one and opens its table, after the guard.
  G::AddNotice(Notice("n2", "T9", 500));
  P().RefreshFromQueue(false);
  // A new notice starts a guard too, as Show table stands where Accept does on an approval.
  Tap(Action(3));
  EXPECT_TRUE(shownTables_.empty()) << "within the guard";
  clock_.AdvanceMs(1200);
  Tap(Action(3));
  EXPECT_EQ(shownTables_, std::vector<std::string>{"t-T9"});
  EXPECT_TRUE(P().isHidden());
}

TEST_F(GuestOrderPanelTest, AStaffCallComesBackWhenHiddenAndOkAcknowledgesItAtTheBackOffice) {
  // The acknowledgements below go to the back office, which needs the session.
  SignIn();
  G::SetStaffCalls({Call("c1", "T2", "water"), Call("c2", "T4", "bill")});
  P().RefreshFromQueue(false);
  ASSERT_TRUE(P().ShowingCall());
  EXPECT_EQ(Text(P().TitleLabel()), "Staff call");
  // Calls show just how many are open, not a position such as "1 / 2".
  EXPECT_EQ(Text(P().CounterLabel()), "2");
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T2 · call");
  std::string water;
  G::StaffCallReasonLabel("water", water);
  EXPECT_EQ(Text(P().SummaryLabel()), water);
  EXPECT_EQ(Text(P().ItemsLabel()), "A guest called staff from the QR page.");
  EXPECT_EQ(P().StatusStrip()->Color(), 0x0B9EF5u);
  EXPECT_FALSE(P().NextButton()->isHidden());
  EXPECT_EQ(Caption(Action(1)), "Show table");
  EXPECT_EQ(Caption(Action(3)), "OK");
  SaveScreenshot(host_.get(), "guest-order-panel-call");

  Tap(P().HideButton());
  EXPECT_FALSE(P().isHidden()) << "a call cannot be put away";
  EXPECT_FALSE(P().HiddenByUser());
  // Here Show table is button 1, which works at once, while OK on button 3 has to wait for the
  // guard.
  Tap(Action(1));
  EXPECT_EQ(shownTables_, std::vector<std::string>{"t-T2"});

  // The first acknowledgement fails with a 500: the call shows again.
  office_->SetFault("POST", "/api/pos/web-orders/main/guest-calls/c1/ack", TRouteFault::Answer(500).Limit(1));
  clock_.AdvanceMs(1200);
  int version = G::GetQueueVersion();
  Tap(Action(3));
  EXPECT_EQ(Text(P().TableLineLabel()), "Table T4 · call") << "the acknowledged call is hidden meanwhile";
  // Waits for at least two changes of the version, say from 5 to 7, so that a single one made by
  // the tap itself does not end the wait before the answer is in.
  ASSERT_TRUE(WaitFor([&] { return G::GetQueueVersion() > version + 1; }));
  EXPECT_EQ(G::CountOpenStaffCalls(), 2);
  P().RefreshFromQueue(false);
  ASSERT_EQ(Text(P().TableLineLabel()), "Table T2 · call");

  // The call came back in place of the other one, and 450 ms is enough before OK works again.
  clock_.AdvanceMs(450);
  version = G::GetQueueVersion();
  Tap(Action(3));
  ASSERT_TRUE(WaitFor([&] { return G::GetQueueVersion() > version + 1; }));
  EXPECT_EQ(G::CountOpenStaffCalls(), 1);
  // Listed once: the attempt answered with 500 left no acknowledgement behind, and c2 is the call
  // still open.
  EXPECT_EQ(office_->Store(kStore)->WebOrders.AckedCalls, std::vector<std::string>{"c1"});
}

}  // namespace
}  // namespace varnel::test
