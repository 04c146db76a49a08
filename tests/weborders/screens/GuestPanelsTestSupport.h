#pragma once
// Fixture of the guest panels' offscreen tests: a fresh database, the real
// guest queue emptied, English texts, the fake clock, a shown host panel the
// panels sit on, and on request this terminal signed in with a main token
// against the back-office double (for the answers the panels send).
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/UiTestSupport.h"
#include "ui/AppPanel.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/screens/untGuestOrderPanel.h"
#include "weborders/screens/untQrDeskQueuePanel.h"

namespace varnel::test {

using G = TGuestQrOrderService;

inline TGuestApprovalItem Approval(const std::string& id, const std::string& table, int64_t amount) {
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

inline TGuestNoticeItem Notice(const std::string& id, const std::string& table, int64_t amount) {
  TGuestNoticeItem n;
  n.RequestId = id;
  n.TableId = "t-" + table;
  n.TableLabel = table;
  n.ItemsSummary = "Cake x3";
  n.ItemCount = 3;
  n.TotalAmount = amount;
  return n;
}

inline TGuestCallItem Call(const std::string& id, const std::string& table, const std::string& reason) {
  TGuestCallItem c;
  c.CallId = id;
  c.TableId = "t-" + table;
  c.TableLabel = table;
  c.Reason = reason;
  c.CreatedAt = "2026-12-28T05:00:00";
  return c;
}

inline std::string Text(const QLabel* l) { return FromQ(l->text()); }
inline std::string Caption(const TAppBaseButton* b) { return FromQ(b->Caption()); }

class GuestPanelsTest : public UiDatabaseTest {
 protected:
  static constexpr const char* kStore = "store-1";
  static constexpr const char* kAuth = "session-token-1";
  static constexpr const char* kMainToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    G::ResetForTests();
    SetAppLang(TAppLang::English);
    host_ = std::make_unique<TAppPanel>();
    host_->SetColor(0xF1F5F9);
    host_->resize(1024, 700);
    host_->show();
  }
  void TearDown() override {
    host_.reset();
    G::Shutdown();
    G::ResetForTests();
    if (office_) {
      office_.reset();
      ::unsetenv("VARNEL_SERVER_BASE_URL");
      TServerSessionService::ResetForTests();
    }
    SetAppLang(TAppLang::Korean);
    SetAppClockSource(nullptr);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // Signed in as the main terminal with a valid main token, against the double.
  void SignIn() {
    office_ = std::make_unique<TBackOfficeDouble>();
    office_->AddStore(kStore, kAuth);
    office_->EditWebOrders(kStore, [](TWebOrderStoreState& w) { w.MainToken = kMainToken; });
    ::setenv("VARNEL_SERVER_BASE_URL", office_->BaseUrl().c_str(), 1);
    TServerSessionService::ResetForTests();
    TServerSessionService::SaveSession(kAuth, kStore, "Cafe One", "0001");
    TWebOrderSettingsService::SetMainToken(kMainToken);
  }
  // The approval, queued, as the back office refused it: a failed accept
  // with the cashier's text for the answer.
  void QueueFailedApproval(const TGuestApprovalItem& item, int status, const std::string& body) {
    if (!office_) SignIn();
    office_->SetFault("POST", "/api/pos/web-orders/main/guest-links/" + item.LinkId + "/approve",
                      TRouteFault::Answer(status, {}, body));
    G::AddPendingApproval(item);
    TGuestApprovalItem queued;
    ASSERT_TRUE(G::GetPendingApprovalAt(G::CountPendingApprovals() - 1, queued));
    G::AcceptApprovalAsync(queued);
    ASSERT_TRUE(WaitFor([&] { return Failed(item.RequestId).State == TGuestApprovalState::AcceptFailed; }));
  }
  static TGuestApprovalItem Failed(const std::string& requestId) {
    std::vector<TGuestApprovalItem> items;
    G::SnapshotPendingApprovals(items);
    for (const auto& a : items)
      if (a.RequestId == requestId) return a;
    return {};
  }
  // Serves the UI thread until the answers' thread made the condition true.
  static bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    return true;
  }

  TFakeClock clock_;
  std::unique_ptr<TAppPanel> host_;
  std::unique_ptr<TBackOfficeDouble> office_;
};

}  // namespace varnel::test
