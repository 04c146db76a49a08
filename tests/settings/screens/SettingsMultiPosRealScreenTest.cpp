// The multi-terminal section on a real X server without a window manager:
// a sub terminal waiting for approval, the English section of a main with
// its hub and subs, and the card of the main's address, captured from the
// screen itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untMainAddressDialog.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsMultiPosSection.h"
#include "settings/screens/UnnamedSubCall.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeLanAddresses.h"
#include "support/LoopbackSockets.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/RealScreenChecks.h"
#include "support/UiTestSupport.h"
#include "tables/TableLayoutRepository.h"
#include "ui/QtUiDispatcher.h"

namespace varnel {
namespace {

class SettingsMultiPosRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
    SetAppLang(TAppLang::English);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
  }
  void TearDown() override {
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
};

TEST_F(SettingsMultiPosRealScreenTest, AWaitingSubShowsItsConfirmCodeInBlueOnWhite) {
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TServerSessionService::SetAppSetting("multi_pos_device_status", "pending");
  TServerSessionService::SetAppSetting("multi_pos_device_confirm_code", "417");
  TServerSessionService::SetAppSetting("multi_pos_device_name", "Hall order POS");
  TfrmSettings host(nullptr);
  host.setGeometry(0, 0, 1024, 768);
  host.show();
  host.ShowSection(TfrmSettings::kMultiPosSection);
  ASSERT_TRUE(test::WaitUntilShown(&host));
  auto* section =
      qobject_cast<TfraSettingsMultiPosSection*>(host.CreatedSectionFrame(TfrmSettings::kMultiPosSection));
  ASSERT_NE(section, nullptr);
  ASSERT_TRUE(section->pnlWaiting->isVisible());
  test::SettleScreen();

  const QImage shot = test::SaveScreenCapture("real-settings-multipos-waiting", QRect(0, 0, 1024, 768));
  int desktop = 0;
  for (int y = 0; y < 768; y += 16)
    for (int x = 0; x < 1024; x += 16) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // The code's strokes are blue, the panel around them white.
  const QRect code(section->lblConfirmCode->mapTo(&host, QPoint(0, 0)), section->lblConfirmCode->size());
  int blue = 0, white = 0;
  for (int y = code.top(); y < code.bottom(); ++y)
    for (int x = code.left(); x < code.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      blue += test::ColorNear(c, QColor(0x3B, 0x82, 0xF6), 12) ? 1 : 0;
      white += test::ColorNear(c, Qt::white) ? 1 : 0;
    }
  EXPECT_GT(blue, 300);
  EXPECT_GT(white, code.width() * code.height() / 2);
}

// The section in English on a main terminal signed in to the back-office
// double, its hub running on loopback: one sub online, one last seen
// minutes ago, one waiting, the advanced rows open. Nothing the screen
// shows is Korean, and the status line and the rows' details are drawn;
// nor once a sub without a name of its own is the one online and this PC
// has no address left to publish.
TEST_F(SettingsMultiPosRealScreenTest, TheEnglishMainShowsNoKorean) {
  test::TBackOfficeDouble office;
  test::TFakeLanAddresses lan;
  lan.SetRows({"192.168.0.10"});
  TQtUiDispatcher ui;
  SetUiDispatcher(&ui);
  ::setenv("VARNEL_SERVER_BASE_URL", office.BaseUrl().c_str(), 1);
  office.AddStore("store-1", "tok-office");
  TServerSessionService::EnsureDefaults();
  TMultiPosSettingsService::EnsureDefaults();
  TServerSessionService::SetAppSetting("multi_pos_instance_terminal_id", "terminal-this");
  DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
  TServerSessionService::SaveSession("tok-office", "store-1", "Cafe One", "0001");
  const auto add = [&](const std::string& terminal, const std::string& name, const std::string& status,
                       const std::string& lastSeen) {
    office.EditMultiPos("store-1", [&](test::TMultiPosStoreState& m) {
      test::TMultiPosDeviceState& d = m.Devices[m.NextDeviceId];
      d.Id = m.NextDeviceId++;
      d.TerminalId = terminal;
      d.DeviceName = name;
      d.Status = status;
      d.DeviceToken = status == "approved" ? "tok-" + terminal : "";
      d.ConfirmCode = "417";
      d.HostName = "HALL-PC";
      d.LanIpv4 = "192.168.0.31";
      d.LastSeenAt = lastSeen;
    });
  };
  {
    TfrmSettings host(nullptr);
    host.setGeometry(0, 0, 1024, 768);
    host.show();
    host.ShowSection(TfrmSettings::kMultiPosSection);
    ASSERT_TRUE(test::WaitUntilShown(&host));
    auto* section =
        qobject_cast<TfraSettingsMultiPosSection*>(host.CreatedSectionFrame(TfrmSettings::kMultiPosSection));
    ASSERT_NE(section, nullptr);
    const auto settle = [&] {
      QElapsedTimer t;
      t.start();
      while ((section->RequestsPending() || section->tmrDeviceList->isActive()) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      ASSERT_FALSE(section->RequestsPending()) << "the back office did not answer";
    };
    section->MainSetupPort = test::FreeLoopbackPort();
    // The owner takes the address the main's card offers.
    test::WhenModalShows<TfrmMainAddressDialog>([](TfrmMainAddressDialog* d) { test::Tap(d->OkButton()); });
    test::Tap(section->btnSetMain);
    settle();
    ASSERT_TRUE(TLocalHubHttpServer::IsRunning());
    add("sub-bar", "Bar", "approved", "");
    add("sub-patio", "Patio", "approved", FormatDateTime("yyyy-mm-dd hh:nn:ss", NowLocal() - 5.0 / 1440));
    add("sub-new", "Counter", "pending", "");
    TLocalHubSubPresenceService::Touch("sub-bar", "Bar", "192.168.0.31");
    test::Tap(section->chkAdvanced);
    section->DeviceListTick();
    settle();
    section->StatusPollTick();
    settle();
    std::string shown = test::ShownTexts(&host);
    for (QLineEdit* e : host.findChildren<QLineEdit*>())
      if (e->isVisible()) shown += FromQ(e->text()) + "\n";
    const QString all = ToQ(shown);
    EXPECT_FALSE(std::any_of(all.begin(), all.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }))
        << shown;
    EXPECT_NE(shown.find("sub connected (Bar · just now)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Last seen 5m ago · 192.168.0.31"), std::string::npos) << shown;

    // Captured at the top (the status line), then scrolled to the end (the rows).
    const QRect window = test::OnScreen(&host);
    int drawn = 0;
    for (const bool end : {false, true}) {
      QScrollBar* bar = section->scrollMultiPos->verticalScrollBar();
      bar->setValue(end ? bar->maximum() : 0);
      test::SettleScreen();
      const QImage shot = test::SaveScreenCapture(end ? "real-settings-multipos-main-english-rows"
                                                      : "real-settings-multipos-main-english",
                                                  QRect(0, 0, 1024, 768));
      ASSERT_FALSE(shot.isNull());
      for (QLabel* label : host.findChildren<QLabel*>())
        if (label->isVisible() && window.contains(test::OnScreen(label)) &&
            (label == section->lblMultiPosStatus || label->objectName().startsWith("lblDeviceDetail"))) {
          test::ExpectInk(shot, test::OnScreen(label), FromQ(label->objectName()).c_str());
          ++drawn;
        }
    }
    EXPECT_GE(drawn, 4) << "the status line or the rows' details were off the window";

    // A sub without a name of its own asks the hub, with its role's Korean
    // default as its name, and this PC's address is gone: the sub is named
    // in English, and the advanced block says there is nothing to publish.
    TLocalHubSubPresenceService::Clear();
    ASSERT_EQ(test::AskHubAsUnnamedSub("sub-anon", "tok-anon"), 200);
    lan.SetRows({});
    TMultiPosSettingsService::SetAdvertiseIpv4("192.168.0.10");
    section->LoadSection();
    settle();
    const std::string status = FromQ(section->lblMultiPosStatus->text());
    EXPECT_NE(status.find(" · sub connected (Order sub · just now)"), std::string::npos) << status;
    EXPECT_EQ(FromQ(section->lblAddressLine->text()),
              "Published IPs: none: no LAN IPv4 address on this PC. Type one above and tap Apply advanced.\r\n"
              "Allow inbound TCP for the Hub port (default 12021) in Windows Firewall.");
    std::string unnamed = test::ShownTexts(&host);
    const QString unnamedAll = ToQ(unnamed);
    EXPECT_FALSE(std::any_of(unnamedAll.begin(), unnamedAll.end(),
                             [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }))
        << unnamed;
    for (QLabel* label : {section->lblMultiPosStatus, section->lblAddressLine}) {
      section->scrollMultiPos->ensureWidgetVisible(label);
      test::SettleScreen();
      const QImage shot = test::SaveScreenCapture(label == section->lblMultiPosStatus
                                                      ? "real-settings-multipos-main-unnamed-sub"
                                                      : "real-settings-multipos-main-nothing-to-publish",
                                                  QRect(0, 0, 1024, 768));
      ASSERT_FALSE(shot.isNull());
      ASSERT_TRUE(label->isVisible());
      ASSERT_TRUE(window.contains(test::OnScreen(label))) << FromQ(label->objectName());
      test::ExpectInk(shot, test::OnScreen(label), FromQ(label->objectName()).c_str());
    }
  }
  SetUiDispatcher(nullptr);
  TMultiPosCoordinator::ResetForTests();
  TLocalHubHttpServer::Stop();
  TLocalHubSubPresenceService::Clear();
  ::unsetenv("VARNEL_SERVER_BASE_URL");
  TServerSessionService::ResetForTests();
}


class MainAddressRealScreenTest : public test::RealScreenDialogTest {};

// The owner taps the one address outside the private ranges: its row shows
// chosen, the warning shows under the pad, and OK takes that address.
TEST_F(MainAddressRealScreenTest, TheChosenAddressAndItsWarningShowOnTheCard) {
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmMainAddressDialog>(
      "real-settings-multipos-main-address", c,
      [](TfrmMainAddressDialog* d, test::TDialogCapture& c) {
        ASSERT_EQ(d->Choices().size(), 2u);
        test::TouchTap(d->Choices()[1]);
        EXPECT_TRUE(d->Choices()[1]->Checked());
        EXPECT_FALSE(d->Choices()[0]->Checked());
        ASSERT_TRUE(d->WarningLabel()->isVisible());
        c.Fill(d, QPoint(d->width() / 2, 6), ToQColor(TAppCardDialog::BackgroundColor()), "the card's body");
        TAppOptionItem* chosen = d->Choices()[1];
        c.Fill(chosen, QPoint(chosen->width() - 6, chosen->height() / 2), ToQColor(chosen->Style().CheckedColor),
               "the chosen row");
        c.ButtonFill(d->OkButton(), d->OkButton()->Color(), "the OK button");
        c.Text(d->TitleLabel(), "the title");
        c.Text(d->Choices()[0], "the private address");
        c.Text(chosen, "the chosen address and its note");
        c.Text(d->WarningLabel(), "the warning");
        c.Text(d->Keypad()->DigitKey(7), "a key of the pad");
        c.Text(d->CancelButton(), "the Cancel caption");
      },
      [](TfrmMainAddressDialog* d) { test::TouchTap(d->OkButton()); });
  std::string chosen;
  EXPECT_TRUE(TfrmMainAddressDialog::Execute({"192.168.0.10", "192.0.2.2"}, "192.168.0.10", chosen));
  EXPECT_EQ(chosen, "192.0.2.2");
  ExpectHosted(c);
  // The warning is drawn in its amber.
  const QRect warning = c.Texts[3].Area;
  EXPECT_GT(test::CountNear(c.Shot, warning, QColor(0xB4, 0x53, 0x09), 1, 60), 20) << "the warning's amber ink";
}

}  // namespace
}  // namespace varnel
