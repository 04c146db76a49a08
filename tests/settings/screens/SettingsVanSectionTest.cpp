// The card terminal settings section in its host, offscreen: the providers a
// store is offered by currency and screen language, stored rows loading with
// their defaults, the connection test against the loopback Daou agent and the
// Mercado Pago double, the terminal lookup, and Save read back with the
// sqlite3 shell. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "payments/VanBootstrap.h"
#include "payments/VanProviderDaouVC.h"
#include "payments/VanProviderMercadoPagoPoint.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanTerminalRepository.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsVanSection.h"
#include "support/DaouAgentDouble.h"
#include "support/MercadoPagoDouble.h"
#include "ui/AppWaitDialog.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "SectionTestFixture.h"
#include "ui/ControlCompat.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;
using test::Tap;

// The Mercado Pago double is built with this token, so a lookup typed with another one fails. The
// save test also searches the stored row for it, to see that it is not kept in clear.
constexpr const char* kToken = "APP_USR-5512-settings-token-9087";

// Each test starts with a freshly filled provider registry, a Korean won store and its own Mercado
// Pago double. Tests set language and currency, call Open, then work the form through s_ and read
// the database back with Row.
class VanSectionTest : public test::SettingsSectionTest {
 protected:
  void SetUp() override {
    SettingsSectionTest::SetUp();
    // The registry is shared by the whole process, so it is emptied before the full set is
    // registered. The two registrations below must come after RegisterAllProviders, because a
    // later factory for the same id replaces the earlier one.
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    const std::string base = mp_.BaseUrl();
    // The factory keeps its own copy of the address. Each provider it makes talks to the loopback
    // double instead of the real service.
    TVanProviderRegistry::RegisterProvider(TVanProviderMercadoPagoPoint::kProviderId, [base] {
      auto p = std::make_shared<TVanProviderMercadoPagoPoint>();
      p->BaseUrl = base;
      return p;
    });
    // The agent's start-up wait passes on a counter, not the clock.
    TVanProviderRegistry::RegisterProvider(TVanProviderDaouVC::kProviderId, [] {
      TDaouTimings timings;
      timings.Agent.Sleep = [](int32_t) {};
      return std::make_shared<TVanProviderDaouVC>(timings);
    });
    AddOwnTerminal();
    UseCurrency("KRW");
  }
  // The path override and the registry outlive a test object, so they are reset here and not at
  // the end of a test body, which a failed ASSERT would skip.
  void TearDown() override {
    SetExePathOverrideForTests("");
    TVanProviderRegistry::Clear();
    SettingsSectionTest::TearDown();
  }
  // Returns void because ASSERT_NE can only stand in a void function. A second call points s_ at
  // the newly opened section, so control pointers taken from s_ before it must not be used
  // afterwards.
  void Open(int width = 1024, int height = 768) {
    s_ = OpenSection<TfraSettingsVanSection>(TfrmSettings::kVanSection, width, height);
    ASSERT_NE(s_, nullptr);
  }
  // Relies on ProviderIds and the combo rows having the same order: with manual, daou_vc and
  // kcp_cat offered, "kcp_cat" selects index 2. An id that is not offered leaves the selection
  // alone and fails the check at the end. Choosing the row already selected emits no change
  // signal.
  void Choose(const std::string& id) {
    const auto& ids = s_->ProviderIds();
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) s_->cboProvider->setCurrentIndex(static_cast<int>(i));
    ASSERT_EQ(s_->SelectedProviderId(), id);
  }
  // setText replaces the whole text and also works on a hidden edit, which the save test uses for
  // the port.
  static void Type(QLineEdit* edit, const std::string& text) { edit->setText(ToQ(text)); }
  // Writes this terminal's row through the repository, past the form. It has to run before Open,
  // since the section takes its values from the row when it loads.
  static void Store(const std::string& provider, const std::string& tid, const std::string& v1,
                    const std::string& v2) {
    TVanTerminalConfig c;
    c.TerminalId = TStoreContextService::GetTerminalId();
    c.ProviderId = provider;
    c.DisplayName = provider;
    c.TerminalTid = tid;
    // The same kind is stored for every provider, even the cloud ones, so the tests that use it
    // also show that loading goes by the provider id and not by this kind.
    c.ConnectionKind = TVanConnectionKind::vckTcpAgent;
    c.ConnectionValue1 = v1;
    c.ConnectionValue2 = v2;
    TVanTerminalRepository::Save(c);
  }
  // Reads with the sqlite3 shell, so a check does not lean on the repository that wrote the row.
  // The columns text goes into the SQL as it is, which lets callers pass expressions such as
  // COUNT(*) or joins with ||. The shell prints NULL as nothing, hence the IFNULL in some callers.
  std::string Row(const std::string& columns) {
    return TrimText(test::SqliteShell(DbPath(), "SELECT " + columns + " FROM van_terminals WHERE terminal_id = '" +
                                                   TStoreContextService::GetTerminalId() + "'"));
  }
  std::string Health() const { return FromQ(s_->lblHealthValue->text()); }

  // As a member it exists before SetUp asks for its address and is destroyed only after TearDown
  // has emptied the registry.
  test::TMercadoPagoDouble mp_{kToken};
  // Null until Open is called. The fixture only borrows the section and does not delete it.
  TfraSettingsVanSection* s_ = nullptr;
};

TEST_F(VanSectionTest, TheProvidersFollowTheStoreCurrencyAndTheScreenLanguage) {
  struct TCase {
    const char* Currency;
    TAppLang Lang;
    std::vector<std::string> Ids;  // empty: only the note
    std::vector<std::string> Labels;
  };
  // Won stores get the section only on a Korean screen, while the peso and real stores get it in
  // the language tried here. The lower case "mxn" shows that the currency code is matched without
  // regard to case. The manual entry is translated; the product names are not.
  const TCase cases[] = {
      {"KRW", TAppLang::Korean, {"manual", "daou_vc", "kcp_cat"}, {"수동 처리 (단말 연결 없음)", "DAOU (IC)", "KCP (CAT)"}},
      {"KRW", TAppLang::English, {}, {}},
      {"mxn", TAppLang::English,
       {"manual", "mx_mercadopago_point", "mx_clip_pinpad"},
       {"Manual (no terminal connection)", "Mercado Pago Point", "Clip PinPad (MX)"}},
      {"BRL", TAppLang::Korean, {"manual", "mx_mercadopago_point"}, {"수동 처리 (단말 연결 없음)", "Mercado Pago Point"}},
      {"USD", TAppLang::English, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Currency) + (c.Lang == TAppLang::Korean ? " ko" : " en"));
    // Language and currency are set before Open so that the section is built under them. A section
    // that is already open needs ApplyLanguageStrings and ShowSection instead, as the provider
    // switching test does.
    SetAppLang(c.Lang);
    UseCurrency(c.Currency);
    Open();
    const bool supported = !c.Ids.empty();
    EXPECT_EQ(s_->IsSupported(), supported);
    EXPECT_EQ(s_->pnlCard->isVisible(), supported);
    EXPECT_EQ(s_->btnSaveVan->isVisible(), supported);
    if (!supported) {
      ASSERT_NE(s_->lblUnsupportedNote, nullptr);
      EXPECT_TRUE(s_->lblUnsupportedNote->isVisible());
      EXPECT_EQ(FromQ(s_->lblUnsupportedNote->text()),
                c.Lang == TAppLang::Korean
                    ? "카드 단말 설정은 한국(KRW), 멕시코(MXN), 브라질(BRL) 매장에서만 사용할 수 있습니다."
                    : "Card terminal settings are only available for KRW, MXN and BRL stores.");
      // QRect::bottom() is the last row inside the rectangle, so the 1 steps to the first row
      // below the title and 20 is the gap. A title at y 10 with height 30 has bottom 39 and puts
      // the note at 60.
      EXPECT_EQ(s_->lblUnsupportedNote->y(), s_->lblSectionTitle->geometry().bottom() + 1 + 20);
      continue;
    }
    // In a supported store the note may not have been created at all, or may exist but be hidden;
    // both are accepted.
    if (s_->lblUnsupportedNote) EXPECT_FALSE(s_->lblUnsupportedNote->isVisible());
    EXPECT_EQ(s_->ProviderIds(), c.Ids);
    // Has to be an ASSERT: the loop below indexes Labels by the combo's count and would run past
    // its end if the combo held more rows.
    ASSERT_EQ(s_->cboProvider->count(), static_cast<int>(c.Labels.size()));
    for (int i = 0; i < s_->cboProvider->count(); ++i) EXPECT_EQ(FromQ(s_->cboProvider->itemText(i)), c.Labels[i]);
  }
  // A provider without a factory is not offered.
  TVanProviderRegistry::Clear();
  // Only manual is registered, so the two other peso providers drop out of the list. Its factory
  // returns a null reference and manual is still offered: the list needs a registered factory, not
  // a working provider.
  TVanProviderRegistry::RegisterProvider("manual", [] { return IVanProviderRef(); });
  SetAppLang(TAppLang::English);
  UseCurrency("MXN");
  Open();
  EXPECT_EQ(s_->ProviderIds(), std::vector<std::string>{"manual"});
}

TEST_F(VanSectionTest, StoredRowsLoadWithTheProviderDefaults) {
  struct TCase {
    const char* Name;
    const char* Currency;
    const char* Provider;
    const char* Tid;
    const char* V1;
    const char* V2;
    const char* Selected;
    const char* ShownTid;
    const char* Host;
    const char* Port;
  };
  // An id the store is not offered falls back to manual and its stored values are not shown.
  // Provider ids match without regard to case, so DAOU_VC selects daou_vc. A default fills only an
  // empty value: the KCP row keeps COM3 and gets 115200 as its port. For Mercado Pago the stored
  // PDV is the mode, not a port, so the port edit stays empty.
  const TCase cases[] = {
      {"unoffered id", "MXN", "kis_vc", "T-1", "10.0.0.9", "9000", "manual", "", "", ""},
      {"daou empty", "KRW", "DAOU_VC", "D-7", "", "", "daou_vc", "D-7", "127.0.0.1", "23738"},
      {"kcp empty port", "KRW", "kcp_cat", "K-2", "COM3", "", "kcp_cat", "K-2", "COM3", "115200"},
      {"mercado pago", "BRL", "mx_mercadopago_point", "PAX_1", kToken, "PDV", "mx_mercadopago_point", "PAX_1", kToken,
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetAppLang(std::string(c.Currency) == "KRW" ? TAppLang::Korean : TAppLang::English);
    UseCurrency(c.Currency);
    Store(c.Provider, c.Tid, c.V1, c.V2);
    Open();
    EXPECT_EQ(s_->SelectedProviderId(), c.Selected);
    EXPECT_EQ(FromQ(s_->edtTerminalTid->text()), c.ShownTid);
    EXPECT_EQ(FromQ(s_->edtAgentHost->text()), c.Host);
    EXPECT_EQ(FromQ(s_->edtAgentPort->text()), c.Port);
    // Loading a row must not start a connection test, so the status is still the dash.
    EXPECT_EQ(Health(), "-");
  }
  // The unoffered id saves as manual with empty values.
  SetAppLang(TAppLang::English);
  UseCurrency("MXN");
  Store("kis_vc", "T-1", "10.0.0.9", "9000");
  Open();
  // Saved without touching the form, so what is written comes from the fallback made while
  // loading.
  Tap(s_->btnSaveVan);
  // The row went in with a TCP agent kind and comes back as manual, so Save derives the connection
  // type from the selected provider and does not carry the old one over.
  EXPECT_EQ(Row("provider_id, connection_type, IFNULL(terminal_tid, 'NULL'), IFNULL(connection_value1, 'NULL'), "
                "IFNULL(connection_value2, 'NULL'), allow_manual_fallback"),
            "manual|manual|NULL|NULL|NULL|1");
}

// All providers share the same three edits. A switch changes captions, visibility and masking but
// leaves the texts, so a value typed for one provider is still there under the next.
TEST_F(VanSectionTest, SwitchingProvidersKeepsTheTextsAndTheMaskFollows) {
  UseCurrency("MXN");
  Open();
  ASSERT_EQ(s_->SelectedProviderId(), "manual");
  EXPECT_FALSE(s_->btnTestTerminal->isEnabled());
  EXPECT_TRUE(s_->lblManualFallbackNote->isVisible());
  EXPECT_FALSE(s_->edtTerminalTid->isVisible());
  EXPECT_FALSE(s_->edtAgentHost->isVisible());
  Tap(s_->btnTestTerminal);  // disabled: nothing happens
  EXPECT_EQ(Health(), "-");
  // Calls the handler directly, past the disabled button, to show that it has its own answer for
  // the manual provider.
  s_->btnTestTerminalClick();
  EXPECT_EQ(Health(), "No terminal connection");

  Choose("mx_mercadopago_point");
  // Choosing another provider takes back the last result, which would otherwise seem to belong to
  // the new one.
  EXPECT_EQ(Health(), "-");
  EXPECT_TRUE(s_->btnTestTerminal->isEnabled());
  EXPECT_FALSE(s_->lblManualFallbackNote->isVisible());
  EXPECT_TRUE(s_->btnFetchTerminals->isVisible());
  EXPECT_FALSE(s_->edtAgentPort->isVisible());
  EXPECT_EQ(FromQ(s_->lblTidCaption->text()), "Mercado Pago Terminal ID");
  EXPECT_EQ(FromQ(s_->lblAgentHostCaption->text()), "Access Token (Bearer)");
  EXPECT_EQ(s_->edtAgentHost->echoMode(), QLineEdit::Password);
  Type(s_->edtTerminalTid, "PAX_9");
  Type(s_->edtAgentHost, "secret-token");
  // The fetch button sits beside a narrower TID edit, ending where the host edit's column ends plus 140.
  EXPECT_EQ(s_->btnFetchTerminals->x(), s_->edtTerminalTid->geometry().right() + 1 + 24);
  // With the host edit's right edge at 463 the button must end at 463 + 140 + 24 = 627.
  EXPECT_EQ(s_->btnFetchTerminals->geometry().right(), s_->edtAgentHost->geometry().right() + 140 + 24);

  Choose("mx_clip_pinpad");
  EXPECT_EQ(FromQ(s_->lblTidCaption->text()), "Clip Terminal Serial Number");
  EXPECT_EQ(FromQ(s_->lblAgentHostCaption->text()), "Clip API Key (x-api-key)");
  EXPECT_FALSE(s_->btnFetchTerminals->isVisible());
  EXPECT_EQ(s_->edtAgentHost->echoMode(), QLineEdit::Password);
  EXPECT_EQ(FromQ(s_->edtTerminalTid->text()), "PAX_9");
  EXPECT_EQ(FromQ(s_->edtAgentHost->text()), "secret-token");

  SetAppLang(TAppLang::Korean);
  UseCurrency("KRW");
  // The section is already open, so its captions have to be translated and its provider list
  // rebuilt before kcp_cat can be chosen. Showing it also loads the row again, which is why COM4
  // is typed only afterwards.
  host_->ApplyLanguageStrings();
  host_->ShowSection(TfrmSettings::kVanSection);
  Type(s_->edtAgentHost, "COM4");
  Choose("kcp_cat");
  EXPECT_EQ(s_->edtAgentHost->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(FromQ(s_->lblAgentHostCaption->text()), "COM 번호 또는 LAN IP");
  EXPECT_EQ(FromQ(s_->lblAgentPortCaption->text()), "속도 또는 LAN 포트");
  EXPECT_TRUE(s_->edtAgentPort->isVisible());
  EXPECT_EQ(s_->edtAgentPort->x(), s_->edtAgentHost->geometry().right() + 1 + 24);
  Type(s_->edtAgentPort, "9600");
  Choose("daou_vc");
  EXPECT_EQ(FromQ(s_->edtAgentHost->text()), "COM4") << "defaults apply only when a row is loaded";
  EXPECT_EQ(FromQ(s_->edtAgentPort->text()), "9600");
  EXPECT_EQ(FromQ(s_->lblAgentHostCaption->text()), "연결 프로그램 주소");
  // Nothing of this was stored: the default row only.
  EXPECT_EQ(Row("provider_id"), "manual");
}

TEST_F(VanSectionTest, TheDaouTestAsksTheAgentOnItsPort) {
  SetAppLang(TAppLang::Korean);
  test::TDaouAgentDouble agent;
  Open();
  Choose("daou_vc");
  Type(s_->edtTerminalTid, "DA-1001");
  // The spaces are deliberate: the expected message names the address without them, so the form
  // trims the text before it is used.
  Type(s_->edtAgentHost, " 127.0.0.1 ");
  Type(s_->edtAgentPort, std::to_string(agent.Port()));
  Tap(s_->btnTestTerminal);
  EXPECT_EQ(Health(), "연결 성공: VAN agent is already running on 127.0.0.1:" + std::to_string(agent.Port()) + ".");
  // The message alone could be produced without any traffic; this shows that a connection really
  // reached the double.
  EXPECT_TRUE(agent.WaitForConnections(1));

  // A port on which the double is not listening, so the check cannot succeed through it.
  const uint16_t closed = test::TDaouAgentDouble::FreePort();
  Type(s_->edtAgentPort, std::to_string(closed));
  Tap(s_->btnTestTerminal);
  EXPECT_TRUE(StartsWith(Health(), "연결 실패: ")) << Health();
  // Which reason depends on whether some DaouVP runs on this machine (other
  // tests start theirs): the agent program could not be started, or it runs
  // and did not answer on the typed port. Both are told, neither waits.
  const bool launchFailed = Health().find("DaouVP") != std::string::npos;
  const bool portSilent = Health().find("127.0.0.1:" + std::to_string(closed)) != std::string::npos;
  EXPECT_TRUE(launchFailed || portSilent) << Health();
  EXPECT_EQ(Row("provider_id"), "manual") << "the test stores nothing";
}

// KCP CAT's check loads its library and asks no terminal: a loaded library
// is told as ready, never as a connection.
TEST_F(VanSectionTest, TheKcpTestSaysTheLibraryLoadedAndNoTerminalWasContacted) {
  SetAppLang(TAppLang::Korean);
  const std::string program = temp_->Path() + "/program";
  ForceDirectories(program);
  // The library is looked for beside the program, so this points the program at an empty folder of
  // the test's own. No file named varnel is created there; only its folder matters.
  SetExePathOverrideForTests(program + "/varnel");
  Open();
  Choose("kcp_cat");
  Type(s_->edtAgentHost, "COM3");
  Type(s_->edtAgentPort, "115200");
  Tap(s_->btnTestTerminal);
  EXPECT_TRUE(StartsWith(Health(), "연결 실패: libKCP.so not found.")) << Health();

  // Nothing is reopened between the two taps, so the library must be looked for again on each
  // check and an earlier failure must not be remembered.
  CopyFileBytes(VARNEL_FAKE_KCP, program + "/libKCP.so");
  Tap(s_->btnTestTerminal);
  EXPECT_EQ(Health(), "준비됨: 단말기 라이브러리를 불러왔습니다. 단말기와 통신하지는 않았습니다.");
  // No ApplyLanguageStrings here: the result is worded in the language in force when the button is
  // tapped.
  SetAppLang(TAppLang::English);
  Tap(s_->btnTestTerminal);
  EXPECT_EQ(Health(), "Ready: the terminal library loaded; no terminal was contacted.");
  EXPECT_EQ(Row("provider_id"), "manual") << "the test stores nothing";
}

TEST_F(VanSectionTest, TheMercadoPagoLookupFillsAnEmptyTidAndListsTheIds) {
  UseCurrency("MXN");
  // The order matters: the lookup lists the ids in this order and puts the first into an empty
  // TID, whatever its mode.
  mp_.AddTerminal("NEWLAND_N950__N950NCB8012", "STANDALONE");
  mp_.AddTerminal("PAX_A910__SMARTPOS1234", "PDV");
  Open();
  Choose("mx_mercadopago_point");
  // Without a token the provider's own message follows the prefix.
  Tap(s_->btnFetchTerminals);
  EXPECT_EQ(Health(), "Terminal lookup failed: Mercado Pago Access Token is required.");

  // The double would refuse a token with the spaces still on it, so a successful lookup shows that
  // the form trims it.
  Type(s_->edtAgentHost, std::string("  ") + kToken + " ");
  Tap(s_->btnFetchTerminals);
  EXPECT_EQ(Health(), "2 found: NEWLAND_N950__N950NCB8012, PAX_A910__SMARTPOS1234");
  EXPECT_EQ(FromQ(s_->edtTerminalTid->text()), "NEWLAND_N950__N950NCB8012");

  Type(s_->edtTerminalTid, "PAX_A910__SMARTPOS1234");
  Tap(s_->btnFetchTerminals);
  EXPECT_EQ(FromQ(s_->edtTerminalTid->text()), "PAX_A910__SMARTPOS1234") << "a typed TID stays";
  // The check picks out the typed terminal and reports that one's mode, PDV, and not the mode of
  // the first in the list.
  Tap(s_->btnTestTerminal);
  EXPECT_EQ(Health(), "Connection succeeded: Terminal PAX_A910__SMARTPOS1234 ready (PDV)");

  Type(s_->edtAgentHost, "APP_USR-wrong");
  Tap(s_->btnTestTerminal);
  EXPECT_TRUE(StartsWith(Health(), "Connection failed: ")) << Health();
  EXPECT_EQ(Row("provider_id"), "manual") << "the lookup and the test store nothing";

  // A second double with the same token but no terminals gives a lookup that succeeds with an
  // empty list, which must read differently from a refused one.
  test::TMercadoPagoDouble empty(kToken);
  // Replaces the fixture's factory while the form is open. This works because the section asks the
  // registry for a provider at the tap and does not hold on to an earlier one.
  TVanProviderRegistry::RegisterProvider(TVanProviderMercadoPagoPoint::kProviderId, [base = empty.BaseUrl()] {
    auto p = std::make_shared<TVanProviderMercadoPagoPoint>();
    p->BaseUrl = base;
    return p;
  });
  Type(s_->edtAgentHost, kToken);
  Tap(s_->btnFetchTerminals);
  EXPECT_EQ(Health(), "No terminals found in this Mercado Pago account.");
}

// The lookup and the test wait on a worker while a card says what they do;
// Cancel ends the wait at once, and the answer that comes later is dropped.
TEST_F(VanSectionTest, ALookupOrTestThatTakesLongShowsItsWaitAndCanBeCancelled) {
  UseCurrency("MXN");
  mp_.AddTerminal("PAX_A910__SMARTPOS1234", "PDV");
  Open();
  Choose("mx_mercadopago_point");
  Type(s_->edtAgentHost, kToken);
  struct TCase {
    TAppBaseButton* Button;
    const char* Route;
    const char* Caption;
    const char* Health;
  };
  // Both actions are held up on the same route, since the connection test also finds its terminal
  // through the list. The button pointers come from s_, so this table can only be built after
  // Open.
  const TCase cases[] = {
      {s_->btnFetchTerminals, test::TMercadoPagoDouble::kListRoute, "Looking up the terminals...",
       "The terminal lookup was cancelled."},
      {s_->btnTestTerminal, test::TMercadoPagoDouble::kListRoute, "Checking the terminal connection...",
       "The connection check was cancelled."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    mp_.Host().SetFault(c.Route, test::TRouteFault::Delay(5000));
    std::string caption;
    // Has to be set up before the tap: the tap does not return until the modal card has closed, so
    // only this callback can read the card and press Cancel.
    test::WhenModalShows<TAppWaitDialog>([&](TAppWaitDialog* d) {
      caption = FromQ(d->CaptionLabel()->text());
      test::SaveScreenshot(d, "settings-van-wait");
      EXPECT_FALSE(d->WorkEnded()) << "the processor has not answered yet";
      Tap(d->CancelButton());
    });
    Tap(c.Button);
    EXPECT_EQ(caption, c.Caption);
    EXPECT_EQ(Health(), c.Health);
    // A lookup that was allowed to finish would have put the one listed terminal into this empty
    // edit.
    EXPECT_TRUE(TrimText(FromQ(s_->edtTerminalTid->text())).empty()) << "nothing of the late answer is taken";
  }
  EXPECT_EQ(Row("provider_id"), "manual");
}

TEST_F(VanSectionTest, SaveStoresTheRowSealingTheToken) {
  UseCurrency("BRL");
  Open();
  Choose("mx_mercadopago_point");
  Type(s_->edtTerminalTid, " PAX_A910__SMARTPOS1234 ");
  Type(s_->edtAgentHost, std::string(" ") + kToken);
  // Typed into the hidden edit to show that Save ignores it: connection_value2 must come out as
  // PDV and not 9999.
  Type(s_->edtAgentPort, "9999");  // hidden for Mercado Pago
  // The terminal already has a row before the first save. Its id and creation time are kept to
  // show that Save updates that row and does not replace it with a new one.
  const std::string firstId = Row("van_terminal_id");
  const std::string created = Row("created_at");
  Tap(s_->btnSaveVan);
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Text, "VAN/terminal settings have been saved.");
  EXPECT_EQ(dialogs_->Shown[0].DialogType, mtInformation);
  // Joined with || into one value, so a NULL in any of these columns turns the whole result empty
  // and fails the comparison.
  EXPECT_EQ(Row("van_terminal_id || '|' || provider_id || '|' || display_name || '|' || terminal_tid || '|' || "
                "connection_type || '|' || connection_value2 || '|' || allow_manual_fallback || '|' || created_at"),
            firstId + "|mx_mercadopago_point|Mercado Pago Point|PAX_A910__SMARTPOS1234|cloud_api|PDV|1|" + created);
  const std::string sealed = Row("connection_value1");
  EXPECT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find(kToken), std::string::npos) << "the access token is not stored in clear";
  EXPECT_EQ(Row("COUNT(*)"), "1");
  TVanTerminalConfig back;
  // Reading through the repository opens the sealed value again, so the sealing must be
  // reversible. The result also lacks the leading space that was typed.
  ASSERT_TRUE(TVanTerminalRepository::TryGetByTerminal(TStoreContextService::GetTerminalId(), back));
  EXPECT_EQ(back.ConnectionValue1, kToken);

  // Shown again, the saved row comes back; a Daou row in a Korean store.
  SetAppLang(TAppLang::Korean);
  UseCurrency("KRW");
  host_->ApplyLanguageStrings();
  host_->ShowSection(TfrmSettings::kVanSection);
  Choose("daou_vc");
  Type(s_->edtAgentHost, "192.168.0.20 ");
  Type(s_->edtAgentPort, " 23740");
  Tap(s_->btnSaveVan);
  EXPECT_EQ(LastMessage(), "승인/단말 설정이 저장되었습니다.");
  // For the Daou agent the first value is an address, not a secret, and the shell reads it as
  // plain text. The row id is still the first one, even after a change of provider.
  EXPECT_EQ(Row("provider_id || '|' || display_name || '|' || connection_type || '|' || connection_value1 || '|' || "
                "connection_value2 || '|' || van_terminal_id"),
            "daou_vc|DAOU (IC)|tcp_agent|192.168.0.20|23740|" + firstId);

  // A failing save names the cause and keeps the form.
  ExecSql("DROP TABLE van_terminals");
  // The table is gone by now, so the save must fail. This text is typed after the last good save,
  // so finding it afterwards means the form was not loaded again.
  Type(s_->edtTerminalTid, "DA-77");
  Tap(s_->btnSaveVan);
  EXPECT_TRUE(StartsWith(LastMessage(), "저장 중 오류 발생: ")) << LastMessage();
  EXPECT_EQ(dialogs_->Shown.back().DialogType, mtError);
  EXPECT_EQ(FromQ(s_->edtTerminalTid->text()), "DA-77");
}

TEST_F(VanSectionTest, Screenshots) {
  struct TShot {
    TAppLang Lang;
    const char* Currency;
    const char* Provider;
    const char* Name;
  };
  const TShot shots[] = {
      {TAppLang::Korean, "KRW", "daou_vc", "ko-daou"},
      {TAppLang::English, "MXN", "mx_mercadopago_point", "en-mercadopago"},
      {TAppLang::English, "KRW", "", "en-unsupported"},
  };
  for (const TShot& shot : shots) {
    SetAppLang(shot.Lang);
    UseCurrency(shot.Currency);
    // Each shot is taken at both sizes with a newly opened section, which makes six pictures.
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
      Open(size.width(), size.height());
      if (*shot.Provider) {
        Choose(shot.Provider);
        Type(s_->edtTerminalTid, "PAX_A910__SMARTPOS1234");
        if (std::string(shot.Provider) == "mx_mercadopago_point") Type(s_->edtAgentHost, kToken);
        // The save button is the footer row of the page, below the card.
        EXPECT_GT(s_->btnSaveVan->y(), s_->pnlCard->geometry().bottom());
        // The button fills the row but for 48 pixels: a root 1000 wide needs a button 952 wide, at
        // either window size.
        EXPECT_EQ(s_->btnSaveVan->width(), s_->pnlRoot->width() - 48);
      }
      Pump();
      // Captures the whole settings host and not just the section. The size is part of the name so
      // the two pictures of a shot do not overwrite each other, as in
      // settings-van-ko-daou-1024x768.
      SaveScreenshot(host_, std::string("settings-van-") + shot.Name + "-" + std::to_string(size.width()) + "x" +
                                std::to_string(size.height()));
    }
  }
}

}  // namespace
}  // namespace varnel
