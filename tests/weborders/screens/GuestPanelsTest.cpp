// The guest QR panels offscreen over a scripted guest queue, tapped as the
// staff would: the floating card's approval, notice and staff call, decline
// reasons, putting it away and revealing it; the QR desk queue's rows, accept
// all and its docking. Screenshots for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "support/UiTestSupport.h"
#include "ui/AppPanel.h"
#include "ui/ControlCompat.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/screens/GuestOrderPanel.h"
#include "weborders/screens/QrDeskQueuePanel.h"

namespace varnel::test {
namespace {

using G = TGuestQrOrderService;

// Drives the two guest panels through real button taps, with the static guest queue as their
// single source of data. A test puts approvals, notices or calls into the queue, calls the panel's
// refresh, then reads labels, geometry and visibility back. Answers come out through the panel's
// callbacks, which here just record into local vectors and leave the queue as it was. An answered
// order therefore stays on show until the test removes it. The queue and the language are shared
// by the whole process, so the fixture resets both around a test.
TGuestApprovalItem Approval(const std::string& id, const std::string& table, int64_t amount) {
  TGuestApprovalItem a;
  a.RequestId = id;
  a.LinkId = "link-" + id;
  a.TableId = "t-" + table;
  a.TableLabel = table;
  a.ItemsSummary = "Latte x2";
  a.ItemCount = 2;
  a.TotalAmount = amount;
  return a;
}

std::string Text(QLabel* l) { return FromQ(l->text()); }

class GuestPanelsTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // The queue is static, so entries left by an earlier test would otherwise show up in this
    // one's panels.
    G::ResetForTests();
    SetAppLang(TAppLang::English);
    host_ = std::make_unique<TAppPanel>();
    host_->SetColor(0xF1F5F9);
    host_->resize(1024, 700);
    host_->show();
  }
  void TearDown() override {
    // The panels are locals of the test bodies and are already gone here, so the host is destroyed
    // with none of them left on it.
    host_.reset();
    G::ResetForTests();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  std::unique_ptr<TAppPanel> host_;
};

// Two approvals wait but the card shows one, the oldest, and reports the rest as a number. The
// answers must carry the data of the shown order, r1, throughout.
TEST_F(GuestPanelsTest, TheFloatingCardShowsTheFirstApprovalAndRoutesTheAnswers) {
  TGuestOrderPanel panel(nullptr, host_.get());
  panel.RefreshFromQueue(false);
  EXPECT_TRUE(panel.isHidden()) << "nothing waits";

  G::AddPendingApproval(Approval("r1", "T3", 9000));
  G::AddPendingApproval(Approval("r2", "T5", 4500));
  std::vector<TGuestApprovalItem> accepted;
  std::vector<std::pair<std::string, int>> declined;
  std::vector<std::string> opened;
  panel.OnAccept = [&](const TGuestApprovalItem& i) { accepted.push_back(i); };
  panel.OnDecline = [&](const std::string& link, int reason) { declined.push_back({link, reason}); };
  panel.OnOpenTable = [&](const std::string& t) { opened.push_back(t); };
  panel.RefreshFromQueue(false);
  ASSERT_FALSE(panel.isHidden());
  EXPECT_EQ(panel.Shows(), TGuestOrderPanel::TShows::Approval);
  // The number leaves out the order on show: two queued less one shown gives +1.
  EXPECT_EQ(Text(panel.TitleLabel()), "QR order (+1 more)");
  EXPECT_EQ(Text(panel.DetailLabel()), "Table T3 · Latte x2 · 9,000");
  // The card keeps 16 px from the host's right and bottom edges. At 380 x 196, the size the
  // real-screen test expects, its corner lies at x = 1024 - 16 - 380 = 628 and y = 700 - 16 - 196
  // = 488.
  EXPECT_EQ(panel.geometry(), QRect(1024 - 16 - TGuestOrderPanel::kWidth, 700 - 16 - TGuestOrderPanel::kHeight,
                                    TGuestOrderPanel::kWidth, TGuestOrderPanel::kHeight));
  SaveScreenshot(host_.get(), "guest-order-panel-approval-en");

  Tap(panel.AcceptButton());
  Pump();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].RequestId, "r1");
  // The accept handler removed nothing from the queue, so the card still shows r1 and this tap
  // reports its table.
  Tap(panel.OpenTableButton());
  Pump();
  EXPECT_EQ(opened, std::vector<std::string>{"t-T3"});

  // The first tap on Decline sends nothing. It swaps the Accept button for the reasons, and the
  // single entry in declined further down comes from the reason tap.
  Tap(panel.DeclineButton());
  Pump();
  EXPECT_TRUE(panel.AcceptButton()->isHidden());
  EXPECT_EQ(FromQ(panel.ReasonButton(0)->Caption()), "Sold out");
  EXPECT_EQ(FromQ(panel.ReasonButton(2)->Caption()), "Ask staff");
  SaveScreenshot(host_.get(), "guest-order-panel-decline-reasons-en");
  Tap(panel.ReasonButton(1));
  Pump();
  ASSERT_EQ(declined.size(), 1u);
  // A decline is addressed by the link id, not the request id, together with the index of the
  // tapped reason.
  EXPECT_EQ(declined[0], (std::pair<std::string, int>{"link-r1", 1}));
  EXPECT_FALSE(panel.AcceptButton()->isHidden()) << "the reasons fold away again";
}

// Covers two rules: a card the user closed ignores refreshes until Reveal, and the card falls back
// from approval to notice to staff call as the earlier kinds run out.
TEST_F(GuestPanelsTest, PutAwayStaysAwayUntilRevealedAndNoticesAndCallsFollowApprovals) {
  TGuestOrderPanel panel(nullptr, host_.get());
  G::AddPendingApproval(Approval("r1", "T3", 9000));
  panel.RefreshFromQueue(false);
  Tap(panel.CloseButton());
  Pump();
  EXPECT_TRUE(panel.isHidden());
  EXPECT_TRUE(panel.HiddenByUser());
  // r1 is still waiting here, so it is the user's choice and not an empty queue that keeps the
  // card hidden.
  panel.RefreshFromQueue(false);
  EXPECT_TRUE(panel.isHidden()) << "put away by the user";
  panel.Reveal();
  EXPECT_FALSE(panel.isHidden());
  EXPECT_FALSE(panel.HiddenByUser());

  // The approval has to go first, because the notice and the call get their turn once no approval
  // is left.
  G::RemovePendingApproval("r1");
  TGuestNoticeItem notice;
  notice.RequestId = "n1";
  notice.TableId = "t-T8";
  notice.TableLabel = "T8";
  notice.ItemsSummary = "Tea x1";
  notice.TotalAmount = 3800;
  G::AddNotice(notice);
  TGuestCallItem call;
  call.CallId = "c1";
  call.TableId = "t-T2";
  call.TableLabel = "T2";
  call.Reason = "water";
  G::SetStaffCalls({call});
  panel.RefreshFromQueue(false);
  EXPECT_EQ(panel.Shows(), TGuestOrderPanel::TShows::Notice);
  EXPECT_EQ(Text(panel.TitleLabel()), "QR order received");
  EXPECT_EQ(Text(panel.DetailLabel()), "Table T8 · Tea x1 · 3,800");
  EXPECT_TRUE(panel.AcceptButton()->isHidden());
  EXPECT_FALSE(panel.OpenTableButton()->isHidden());
  // Showing the notice used it up, so the same refresh repeated with nothing new queued moves on
  // to the call.
  panel.RefreshFromQueue(false);
  EXPECT_EQ(panel.Shows(), TGuestOrderPanel::TShows::StaffCall) << "the notice was shown once";
  EXPECT_EQ(Text(panel.TitleLabel()), "Staff call");
  EXPECT_TRUE(ContainsText(Text(panel.DetailLabel()), "Table T2")) << Text(panel.DetailLabel());
  SaveScreenshot(host_.get(), "guest-order-panel-staff-call-en");
  // With no approval, notice or call left the card hides by itself, without the user having put it
  // away.
  G::SetStaffCalls({});
  panel.RefreshFromQueue(false);
  EXPECT_TRUE(panel.isHidden());
  EXPECT_EQ(panel.Shows(), TGuestOrderPanel::TShows::Nothing);
}

// The queue panel lists all orders at once, so the answers must come from the tapped row: row 0
// stands for r1 and row 1 for r2.
TEST_F(GuestPanelsTest, TheQrDeskQueueListsEveryOrderAndOffersAcceptAll) {
  TQrDeskQueuePanel queue(nullptr, host_.get());
  queue.Refresh();
  EXPECT_TRUE(queue.isHidden());
  G::AddPendingApproval(Approval("r1", "T3", 9000));
  queue.Refresh();
  EXPECT_FALSE(queue.isHidden());
  EXPECT_TRUE(queue.AcceptAllButton()->isHidden()) << "one order: nothing to accept all at once";
  G::AddPendingApproval(Approval("r2", "T5", 4500));
  TGuestCallItem call;
  call.CallId = "c1";
  call.TableId = "t-T2";
  call.TableLabel = "T2";
  call.Reason = "bill";
  G::SetStaffCalls({call});
  int acceptAll = 0;
  std::vector<std::pair<std::string, int>> declined;
  std::vector<std::string> accepted, opened;
  queue.OnAcceptAll = [&] { ++acceptAll; };
  queue.OnDecline = [&](const std::string& link, int reason) { declined.push_back({link, reason}); };
  queue.OnAccept = [&](const TGuestApprovalItem& i) { accepted.push_back(i.RequestId); };
  queue.OnOpenTable = [&](const std::string& t) { opened.push_back(t); };
  queue.Refresh();
  Pump();
  // This title counts approvals alone: the staff call has its own row but does not raise the 2 to
  // 3.
  EXPECT_EQ(Text(queue.TitleLabel()), "QR orders waiting: 2");
  ASSERT_EQ(queue.ApprovalRows().size(), 2u);
  ASSERT_EQ(queue.CallRows().size(), 1u);
  EXPECT_EQ(Text(queue.ApprovalRows()[1].Text), "Table T5 · Latte x2 · 4,500");
  EXPECT_EQ(queue.geometry(), QRect(1024 - TQrDeskQueuePanel::kWidth, 0, TQrDeskQueuePanel::kWidth, 700));
  SaveScreenshot(host_.get(), "qr-desk-queue-panel-en");

  Tap(queue.AcceptAllButton());
  // The rows are asked for again at each tap, so no button pointer is kept from before a possible
  // rebuild.
  Tap(queue.ApprovalRows()[0].Accept);
  Tap(queue.ApprovalRows()[1].Open);
  Tap(queue.ApprovalRows()[1].Decline);
  Pump();
  EXPECT_FALSE(queue.ApprovalRows()[1].Reasons[0]->isHidden());
  Tap(queue.ApprovalRows()[1].Reasons[0]);
  Pump();
  EXPECT_EQ(acceptAll, 1);
  // Accept all has its own callback and does not also report the orders one by one, so the single
  // r1 here comes from the row's own button.
  EXPECT_EQ(accepted, std::vector<std::string>{"r1"});
  EXPECT_EQ(opened, std::vector<std::string>{"t-T5"});
  EXPECT_EQ(declined, (std::vector<std::pair<std::string, int>>{{"link-r2", 0}}));
}

}  // namespace
}  // namespace varnel::test
