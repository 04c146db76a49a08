// The QR desk's queue panel offscreen over the real guest queue, tapped as
// the staff would: calls and approvals as cards with their heights, accept
// all, the collapsed counter, a failed approval's growing error, the reason
// strip moving between rows, a row button tapped twice, the ages on the fake
// clock and a call acknowledged at the back-office double.
#include "weborders/screens/GuestPanelsTestSupport.h"

namespace varnel::test {
namespace {

// Checks the queue panel's layout to the pixel and its behaviour when tapped, over the static
// guest queue and a fake clock. Queue changes reach the panel when Refresh rebuilds its rows. A
// tap on a row button calls a handler, which the fixture records, and the rebuild that follows is
// queued for the event loop, so buttons are replaced once events are pumped. Row pointers must
// therefore be fetched again after a tap or a refresh. The panel sits on the base fixture's host
// and has to be destroyed before it.
class QrDeskQueuePanelTest : public GuestPanelsTest {
 protected:
  void SetUp() override {
    GuestPanelsTest::SetUp();
    panel_ = std::make_unique<TQrDeskQueuePanel>(nullptr, host_.get());
    panel_->OnAcceptApproval = [this](TQrDeskQueuePanel*, const TGuestApprovalItem& a) {
      accepted_.push_back(a.RequestId);
    };
    panel_->OnDeclineApproval = [this](TQrDeskQueuePanel*, const TGuestApprovalItem& a, int reason) {
      declined_.push_back({a.RequestId, reason});
    };
    panel_->OnShowTable = [this](TQrDeskQueuePanel*, const std::string& table) { shownTables_.push_back(table); };
    panel_->OnAcceptAll = [this](TQrDeskQueuePanel*) { ++acceptAll_; };
  }
  void TearDown() override {
    // The panel goes before the base class destroys the host it was built on and empties the queue
    // it reads.
    panel_.reset();
    GuestPanelsTest::TearDown();
  }
  TQrDeskQueuePanel& P() { return *panel_; }
  // Two approvals queued now and one call.
  void QueueMixed() {
    TGuestApprovalItem a = Approval("r1", "T3", 9000);
    // Stamped with the current tick the order has age zero, which the card shows as "Just now".
    a.QueuedAt = GetTickCount64();
    G::AddPendingApproval(a);
    TGuestApprovalItem b = Approval("r2", "T5", 4500);
    b.QueuedAt = GetTickCount64();
    G::AddPendingApproval(b);
    G::SetStaffCalls({Call("c1", "T2", "water")});
  }

  std::unique_ptr<TQrDeskQueuePanel> panel_;
  std::vector<std::string> accepted_;
  std::vector<std::pair<std::string, int>> declined_;
  std::vector<std::string> shownTables_;
  int acceptAll_ = 0;
};

// Follows the panel from empty to mixed and back to empty, with the exact geometry of the expanded
// state in between.
TEST_F(QrDeskQueuePanelTest, CallsAndApprovalsShowAsCardsBesideAcceptAll) {
  P().Refresh();
  EXPECT_TRUE(P().isHidden()) << "nothing waits";
  QueueMixed();
  P().Refresh();
  ASSERT_FALSE(P().isHidden());
  EXPECT_EQ(P().geometry(), QRect(1024 - 384, 0, 384, 700)) << "at the right edge";
  // The title counts calls and approvals, 1 + 2 = 3, while the accept-all button counts just the 2
  // approvals it can accept.
  EXPECT_EQ(Text(P().TitleLabel()), "QR queue (3)");
  EXPECT_EQ(Caption(P().ToggleButton()), "Hide");
  EXPECT_EQ(P().ToggleButton()->geometry(), QRect(384 - 6 - 56, 6, 56, 36));
  ASSERT_FALSE(P().AcceptAllStrip()->isHidden());
  EXPECT_EQ(Caption(P().AcceptAllButton()), "Accept all (2)");
  EXPECT_EQ(P().AcceptAllButton()->geometry(), QRect(10, 4, 384 - 20, 52 - 12));

  ASSERT_EQ(P().CallRows().size(), 1u);
  // This refers into the panel's own row list, so it is last used before the refresh below that
  // drops the call's row.
  const auto& call = P().CallRows()[0];
  EXPECT_EQ(call.Card->height(), 78);
  std::string water;
  G::StaffCallReasonLabel("water", water);
  EXPECT_EQ(Text(call.Text), "T2 · " + water);
  EXPECT_EQ(call.Table->geometry(), QRect(0, 0, 100, 34));
  EXPECT_EQ(call.Ok->geometry(), QRect(108, 0, 340 - 108, 34));

  ASSERT_EQ(P().ApprovalRows().size(), 2u);
  for (const auto& row : P().ApprovalRows()) {
    EXPECT_EQ(row.Card->height(), 130);
    // The strip ends at 88 + 34 = 122 and 8 px of margin complete the card's 130.
    EXPECT_EQ(row.ButtonStrip->geometry(), QRect(14, 88, 340, 34));
    EXPECT_EQ(row.Accent->Color(), 0xF59E0Bu) << "an empty table";
    EXPECT_EQ(row.Accent->width(), 5);
    EXPECT_EQ(row.Decline->geometry().left(), 0);
    EXPECT_GE(row.Decline->width(), 120);
    // Accept takes what Decline leaves of the 340 px after a gap of 8. With Decline at its minimum
    // of 120, Accept starts at 128 and is 212 wide.
    EXPECT_EQ(row.Accept->geometry(), QRect(row.Decline->width() + 8, 0, 340 - row.Decline->width() - 8, 34));
    EXPECT_EQ(row.ReasonStrip, nullptr);
  }
  EXPECT_EQ(Text(P().ApprovalRows()[0].Line1), "T3 · [Empty] · Just now");
  EXPECT_EQ(Text(P().ApprovalRows()[0].Line2), "2 items · about " + TGuestOrderPanel::FormatAmount(9000));
  EXPECT_EQ(Text(P().ApprovalRows()[0].Items), "Latte x2");
  // Calls first, then the orders, stacked from the top.
  EXPECT_LT(call.Card->mapTo(P().List(), QPoint(0, 0)).y(),
            P().ApprovalRows()[0].Card->mapTo(P().List(), QPoint(0, 0)).y());
  EXPECT_LT(P().ApprovalRows()[0].Card->y(), P().ApprovalRows()[1].Card->y());
  SaveScreenshot(host_.get(), "qr-desk-queue-expanded");

  Tap(P().AcceptAllButton());
  EXPECT_EQ(acceptAll_, 1);
  Tap(call.Table);
  EXPECT_EQ(shownTables_, std::vector<std::string>{"t-T2"});

  // One approval and no call: no accept-all strip.
  G::SetStaffCalls({});
  G::RemovePendingApproval("r2");
  P().Refresh();
  EXPECT_TRUE(P().AcceptAllStrip()->isHidden());
  EXPECT_EQ(Text(P().TitleLabel()), "QR queue (1)");
  EXPECT_TRUE(P().CallRows().empty());
  G::RemovePendingApproval("r1");
  P().Refresh();
  EXPECT_TRUE(P().isHidden()) << "empty again";
}

// One button does both directions: it collapses the panel to 54 px, where it carries the total of
// waiting entries, and a second tap restores the full width, caption and colour.
TEST_F(QrDeskQueuePanelTest, CollapsedItIsANarrowCounter) {
  QueueMixed();
  P().Refresh();
  Tap(P().ToggleButton());
  ASSERT_TRUE(P().Collapsed());
  EXPECT_EQ(P().geometry(), QRect(1024 - 54, 0, 54, 700));
  EXPECT_TRUE(P().TitleLabel()->isHidden());
  EXPECT_EQ(Caption(P().ToggleButton()), "3");
  EXPECT_EQ(P().ToggleButton()->geometry(), QRect(0, 0, 54, 48)) << "it fills the header";
  EXPECT_EQ(P().ToggleButton()->BaseColor(), 0xF59E0Bu);
  EXPECT_EQ(P().ToggleButton()->TextColor(), 0xFFFFFFu);
  EXPECT_TRUE(P().AcceptAllStrip()->isHidden());
  EXPECT_TRUE(P().List()->isHidden());
  SaveScreenshot(host_.get(), "qr-desk-queue-collapsed");

  P().Refresh();
  EXPECT_TRUE(P().Collapsed()) << "survives a refresh";
  Tap(P().ToggleButton());
  EXPECT_FALSE(P().Collapsed());
  EXPECT_EQ(P().width(), 384);
  EXPECT_FALSE(P().List()->isHidden());
  EXPECT_EQ(Caption(P().ToggleButton()), "Hide");
  EXPECT_EQ(P().ToggleButton()->BaseColor(), 0xFAFAFAu);
}

// The error text sits between the order's lines and its buttons, so its wrapped height pushes
// everything below it down.
TEST_F(QrDeskQueuePanelTest, AFailedApprovalsErrorGrowsTheCardAndMovesItsButtons) {
  // The longest refusal text the cashier can get.
  QueueFailedApproval(Approval("r1", "T3", 9000), 409, R"({"ok":false,"err":"guest_fixed_code_unreadable"})");
  P().Refresh();
  ASSERT_EQ(P().ApprovalRows().size(), 1u);
  const auto& row = P().ApprovalRows()[0];
  ASSERT_NE(row.Error, nullptr);
  EXPECT_EQ(row.Error->geometry().topLeft(), QPoint(14, 86));
  EXPECT_EQ(row.Error->width(), 340);
  const int lineHeight = QFontMetrics(row.Error->font()).lineSpacing();
  EXPECT_GE(row.Error->height(), 3 * lineHeight) << Text(row.Error);
  EXPECT_EQ(row.Error->height(), MeasureWrappedTextHeight(&row.Error->font(), row.Error->text(), 340, 18));
  // An error 60 px high would put the buttons at 86 + 60 + 6 = 152 and make the card 152 + 42 =
  // 194 high, where 42 is the strip's 34 plus the margin of 8.
  EXPECT_EQ(row.ButtonStrip->geometry(), QRect(14, 86 + row.Error->height() + 6, 340, 34));
  EXPECT_EQ(row.Card->height(), row.ButtonStrip->y() + 42);
  EXPECT_GT(row.Card->height(), 130);
  EXPECT_EQ(row.Accent->Color(), 0xEF4444u);
  EXPECT_EQ(LabelColor(row.Line1), 0xEF4444u);
  SaveScreenshot(host_.get(), "qr-desk-queue-failed");
}

// The panel remembers one request id as the open choice, so opening the reasons on one row closes
// them on another.
TEST_F(QrDeskQueuePanelTest, TheReasonStripMovesToAnotherRowAndClosesOnASecondTap) {
  QueueMixed();
  P().Refresh();
  // The lambda returns a copy of the current rows at each call, so the checks after a tap see the
  // rebuilt buttons and not the destroyed ones.
  auto rows = [this] { return P().ApprovalRows(); };
  EXPECT_EQ(Caption(rows()[0].Decline), "Decline");
  Tap(rows()[0].Decline);  // the rebuild is queued: Tap pumps it
  EXPECT_EQ(P().DeclineChoiceId(), "r1");
  ASSERT_NE(rows()[0].ReasonStrip, nullptr);
  // The reasons start 6 px below the buttons, at 88 + 34 + 6 = 128, and with 32 of height and 8 of
  // margin the card grows to 168.
  EXPECT_EQ(rows()[0].ReasonStrip->geometry(), QRect(14, 88 + 40, 340, 32));
  EXPECT_EQ(rows()[0].Card->height(), 168);
  EXPECT_EQ(rows()[0].Reasons[0]->geometry(), QRect(0, 0, 104, 32));
  EXPECT_EQ(rows()[0].Reasons[1]->geometry(), QRect(110, 0, 104, 32));
  // The last reason is wider so that the three fill the strip: 104 + 6 + 104 + 6 + 120 = 340.
  EXPECT_EQ(rows()[0].Reasons[2]->geometry(), QRect(220, 0, 120, 32));
  EXPECT_EQ(rows()[1].ReasonStrip, nullptr);
  SaveScreenshot(host_.get(), "qr-desk-queue-reasons");

  Tap(rows()[1].Decline);
  EXPECT_EQ(P().DeclineChoiceId(), "r2");
  EXPECT_EQ(rows()[0].ReasonStrip, nullptr);
  EXPECT_EQ(rows()[0].Card->height(), 130);
  ASSERT_NE(rows()[1].ReasonStrip, nullptr);
  EXPECT_EQ(rows()[1].Card->height(), 168);

  Tap(rows()[1].Decline);
  EXPECT_EQ(P().DeclineChoiceId(), "");
  EXPECT_EQ(rows()[1].ReasonStrip, nullptr);
  EXPECT_TRUE(declined_.empty());

  // Each reason sends its index for its row and closes the strip.
  for (int reason = 0; reason < 3; ++reason) {
    declined_.clear();
    // The previous reason closed the strip, so it has to be opened again before the next one can
    // be tapped.
    Tap(rows()[1].Decline);
    Tap(rows()[1].Reasons[reason]);
    EXPECT_EQ(declined_, (std::vector<std::pair<std::string, int>>{{"r2", reason}})) << reason;
    EXPECT_EQ(P().DeclineChoiceId(), "");
  }
}

// With a default reason set there is no choice to make: one tap sends index 1, the place of
// "not_now", and no reason strip opens.
TEST_F(QrDeskQueuePanelTest, WithADefaultDeclineSendsItsReasonAtOnce) {
  G::SetDeclineDefault("not_now");
  QueueMixed();
  P().Refresh();
  const auto& row = P().ApprovalRows()[1];
  EXPECT_EQ(Caption(row.Decline), "Decline (Not now)");
  // The longer caption may widen the button, but just between 120 and 340 - 110 = 230, which
  // leaves Accept at least 230 to 340 less the gap, 102 px.
  EXPECT_EQ(row.Decline->width(), std::max(120, std::min(row.Decline->PreferredWidth(0, 24), 340 - 110)));
  Tap(row.Decline);
  EXPECT_EQ(declined_, (std::vector<std::pair<std::string, int>>{{"r2", 1}}));
  EXPECT_EQ(P().DeclineChoiceId(), "");
  EXPECT_EQ(P().ApprovalRows()[1].ReasonStrip, nullptr);
}

TEST_F(QrDeskQueuePanelTest, ARowButtonTappedTwiceActsOnce) {
  QueueMixed();
  P().Refresh();
  TAppTileButton* accept = P().ApprovalRows()[0].Accept;
  // Press and Release are called directly because Tap pumps events. That would run the queued
  // rebuild and destroy this button before the second press.
  Press(accept);
  Release(accept);
  Press(accept);
  Release(accept);
  Pump();
  EXPECT_EQ(accepted_, std::vector<std::string>{"r1"});
  ASSERT_EQ(P().ApprovalRows().size(), 2u) << "rebuilt after the handler";
  EXPECT_TRUE(P().ApprovalRows()[0].Accept->isEnabled()) << "a new button";
}

// Click runs the handler without pumping, so the rebuild is still pending when the panel is
// destroyed. The recorded answer survives because the vector belongs to the fixture.
TEST_F(QrDeskQueuePanelTest, ARefreshQueuedByARowButtonIsDroppedWithThePanel) {
  QueueMixed();
  P().Refresh();
  P().ApprovalRows()[0].Accept->Click();  // the handler queues the rebuild
  panel_.reset();
  Pump();  // nothing may run on the destroyed panel
  EXPECT_EQ(accepted_, std::vector<std::string>{"r1"});
}

// Tick 0 and a tick in the future both read as new, so the unsigned difference must not be taken
// blindly. Otherwise minutes round down: 479000 ms is 7 minutes, and from 480000 ms, 8 minutes,
// the text adds the expiry warning. The clock must itself stand at 480000 or more for the oldest
// case not to wrap.
TEST_F(QrDeskQueuePanelTest, TheAgeTextCountsWholeMinutes) {
  const uint64_t now = GetTickCount64();
  const struct {
    uint64_t Tick;
    const char* Text;
  } cases[] = {
      {0, "Just now"},
      {now + 5000, "Just now"},
      {now - 59000, "Just now"},
      {now - 60000, "1m ago"},
      {now - 7 * 60000 - 59000, "7m ago"},
      {now - 8 * 60000, "8m ago · expiring"},
  };
  for (const auto& c : cases) EXPECT_EQ(TQrDeskQueuePanel::AgeText(c.Tick), c.Text) << c.Text;

  TGuestApprovalItem a = Approval("r1", "T3", 9000);
  a.QueuedAt = now;
  G::AddPendingApproval(a);
  // Moving the fake clock ages the queued order without waiting, and the refresh is what brings
  // the new age into the label.
  clock_.AdvanceMs(8 * 60000);
  P().Refresh();
  EXPECT_EQ(Text(P().ApprovalRows()[0].Line1), "T3 · [Empty] · 8m ago · expiring");
}

TEST_F(QrDeskQueuePanelTest, OkOnACallAcknowledgesItAtTheBackOffice) {
  SignIn();
  G::SetStaffCalls({Call("c1", "T2", "water")});
  P().Refresh();
  ASSERT_EQ(P().CallRows().size(), 1u);
  // Taken before the tap, so that the changes caused by the tap and by the answer can both be
  // counted from it.
  const int version = G::GetQueueVersion();
  Tap(P().CallRows()[0].Ok);
  EXPECT_TRUE(P().isHidden()) << "hidden while it is sent";
  // One version step is not enough to end the wait: starting from 5, it goes on until the version
  // reaches 7. The answer arrives on another thread, so events are served meanwhile.
  ASSERT_TRUE(WaitFor([&] { return G::GetQueueVersion() > version + 1; }));
  EXPECT_EQ(office_->Store(kStore)->WebOrders.AckedCalls, std::vector<std::string>{"c1"});
  EXPECT_EQ(G::CountOpenStaffCalls(), 0);
}

}  // namespace
}  // namespace varnel::test
