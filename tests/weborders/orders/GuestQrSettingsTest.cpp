// Guest QR settings mirrored to the back office, and the fixed table QR codes
// made for every table in one run, against the back office double.
#include "weborders/orders/WebOrderTestSupport.h"

#include "core/StoreContextService.h"
#include "i18n/UiText.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using G = TGuestQrOrderService;
using P = TGuestFixedOrderPolicy;

class GuestQrSettingsTest : public WebOrderTest {
 protected:
  // Reads the raw stored text, so a test can tell what was written from what the service makes of
  // it.
  static std::string Setting(const std::string& key) { return TServerSessionService::GetAppSetting(key); }
  // Writes past the service's own setters, which lets a test store values they would have tidied
  // or refused.
  static void Set(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }
  // Every table of the store, in the run's order.
  static std::vector<TTableInfo> Tables() {
    // Goes layout by layout and then table by table. The fixed QR test picks tables by index and
    // expects a run to stop at exactly that one, so this order must stay the same as the run's.
    TTableLayoutRepository repo;
    std::vector<TTableInfo> all;
    for (const auto& layout : repo.ListLayouts(TStoreContextService::GetStoreId()))
      for (const auto& t : repo.ListTables(layout.LayoutId)) all.push_back(t);
    return all;
  }
};

TEST_F(GuestQrSettingsTest, StoredValuesReadWithTheirDefaults) {
  // Values are trimmed and read ignoring case. Unknown or empty text falls back to Approve, the
  // policy that asks the staff, so a damaged setting does not let orders straight in.
  const std::pair<const char*, P> policies[] = {
      {" OPEN_ONLY ", P::OpenOnly}, {"direct", P::Direct}, {"approve", P::Approve}, {"whatever", P::Approve}, {"", P::Approve}};
  for (const auto& [text, policy] : policies) {
    Set("web_order_guest_fixed_policy", text);
    EXPECT_EQ(G::GetFixedOrderPolicy(), policy) << text;
  }
  EXPECT_EQ(G::FixedOrderPolicyCode(P::OpenOnly), "open_only");
  EXPECT_EQ(G::FixedOrderPolicyLabel(P::Direct), UiText("바로 접수", "Receive at once"));

  // Reading tidies the stored text: " Sold_Out " gives "sold_out".
  Set("web_order_guest_decline_default", " Sold_Out ");
  EXPECT_EQ(G::GetDeclineDefault(), "sold_out");
  // A code outside the known reasons is stored as empty, which means no default, and a known one
  // is stored in lower case.
  G::SetDeclineDefault("later");
  EXPECT_EQ(Setting("web_order_guest_decline_default"), "");
  EXPECT_EQ(G::GetDeclineDefault(), "");
  G::SetDeclineDefault("NOT_NOW");
  EXPECT_EQ(Setting("web_order_guest_decline_default"), "not_now");
  EXPECT_EQ(G::DeclineReasonLabel("ask_STAFF"), UiText("직원 주문", "Ask staff"));
  EXPECT_EQ(G::DeclineReasonLabel(""), UiText("그때마다 고르기", "Choose each time"));

  // Blank counts as on here, while the pause setting below is on only for "1" after trimming. Each
  // one falls to its own side when nothing clear is stored.
  for (const char* v : {"", " ", "1"}) {
    Set("web_order_guest_repeat_sound", v);
    EXPECT_TRUE(G::IsRepeatSoundEnabled()) << "'" << v << "'";
  }
  G::SetRepeatSoundEnabled(false);
  EXPECT_FALSE(G::IsRepeatSoundEnabled());
  Set("web_order_guest_orders_paused", " 1 ");
  EXPECT_TRUE(G::AreGuestOrdersPaused());
  Set("web_order_guest_orders_paused", "yes");
  EXPECT_FALSE(G::AreGuestOrdersPaused());
}

TEST_F(GuestQrSettingsTest, SettingsGoToTheBackOfficeAndItsAnswerIsStored) {
  // These are the settings held by the back office. Turning guest QR on pulls them, and the policy
  // " Direct" is stored here as "direct".
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) {
    w.GuestSettings = R"({"first_order_approval":true,"fixed_qr_enabled":true,"orders_paused":false,"fixed_order_policy":" Direct"})";
  });
  std::string error;
  ASSERT_TRUE(G::SetGuestQrEnabled(true, error)) << error;
  EXPECT_TRUE(G::IsGuestQrEnabled());
  EXPECT_TRUE(G::IsFixedQrEnabled()) << "pulled";
  EXPECT_TRUE(G::IsFirstOrderApprovalEnabled());
  EXPECT_EQ(Setting("web_order_guest_fixed_policy"), "direct");

  ASSERT_TRUE(G::PushFixedOrderPolicy(P::OpenOnly, error)) << error;
  ASSERT_TRUE(G::PushOrdersPaused(true, error)) << error;
  // Each push sends only its own field, so it cannot overwrite another setting. The list has
  // exactly two entries because turning guest QR on posted nothing.
  EXPECT_EQ(Office().GuestSettingsPosts, (std::vector<std::string>{R"({"fixed_order_policy":"open_only"})",
                                                                   R"({"orders_paused":true})"}));
  EXPECT_EQ(G::GetFixedOrderPolicy(), P::OpenOnly);
  EXPECT_TRUE(G::AreGuestOrdersPaused());

  ASSERT_TRUE(G::SetFirstOrderApproval(false, error)) << error;
  EXPECT_FALSE(G::IsFirstOrderApprovalEnabled());

  // An answer that is no guest settings object stores nothing.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.GuestSettingsAnswer = R"({"orders_paused":false})"; });
  // The answer arrives but holds a single field, so it is handled like a missing route. The pause
  // stored earlier stays on, although the answer says false.
  EXPECT_FALSE(G::PushOrdersPaused(false, error));
  EXPECT_EQ(error, G::GuestQrErrorText("endpoint_not_found", 404));
  EXPECT_TRUE(G::AreGuestOrdersPaused());
  // Removes the canned answer so that the steps below get the double's normal ones.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.GuestSettingsAnswer.clear(); });

  // Off: the server's fixed QR off and links revoked, then stored, and the queue emptied.
  TGuestApprovalItem item;
  // One waiting approval is put in so that the emptied queue below shows an effect.
  item.RequestId = "r1";
  G::AddPendingApproval(item);
  ASSERT_TRUE(G::SetGuestQrEnabled(false, error)) << error;
  EXPECT_EQ(Office().Revokes, 1);
  EXPECT_EQ(Office().GuestSettingsPosts.back(), R"({"fixed_qr_enabled":false})");
  EXPECT_FALSE(G::IsGuestQrEnabled());
  EXPECT_EQ(G::CountPendingApprovals(), 0);

  // Signed out: stored and cleared without the server.
  Set("web_order_guest_qr_enabled", "1");
  // Without a session the server cannot be asked, yet turning off must still work. Revokes stays
  // at 1 because no second request went out.
  TServerSessionService::ClearSession();
  ASSERT_TRUE(G::SetGuestQrEnabled(false, error));
  EXPECT_FALSE(G::IsGuestQrEnabled());
  EXPECT_EQ(Office().Revokes, 1);
  // A push exists to change the server's setting, so signed out it fails instead of storing the
  // value here.
  EXPECT_FALSE(G::PushOrdersPaused(true, error));
  EXPECT_EQ(error, G::GuestQrErrorText("main_credential_required", 403));
}

TEST_F(GuestQrSettingsTest, AFixedRunStopsAtA403AndSaysHowFarItGot) {
  const std::vector<TTableInfo> tables = Tables();
  // The test sets faults on the first three tables by index.
  ASSERT_GE(tables.size(), 3u);
  std::string error;
  TGuestFixedQrBatch batch;
  // The run is refused while fixed QR is not enabled in the settings, before a table is tried.
  EXPECT_FALSE(G::IssueMissingFixedQr(batch, error));
  EXPECT_EQ(error, G::GuestQrErrorText("guest_fixed_qr_disabled", 403));
  Set("web_order_guest_fixed_enabled", "1");

  office_->EditWebOrders(kServerStore, [&](TWebOrderStoreState& w) {
    // The second table answers 403, so the run makes one code and then stops.
    w.FixedFaults[tables[1].TableId] = {403, "forbidden"};
  });
  // The run still returns true because one table was done; the reason for the stop is in StopNote,
  // not in the error.
  ASSERT_TRUE(G::IssueMissingFixedQr(batch, error)) << error;
  // Total counts the tables tried, including the one that stopped the run: 2 tried, 1 created. The
  // text below reports 1, the number done before the stop.
  EXPECT_EQ(batch.Total, 2);
  EXPECT_EQ(batch.Created, 1);
  EXPECT_EQ(batch.Unchanged, 0);
  EXPECT_EQ(batch.StopNote, G::GuestQrErrorText("forbidden", 403));
  EXPECT_EQ(Office().FixedBodies.size(), 2u) << "nothing after the stop";
  EXPECT_EQ(G::DescribeFixedQrBatch(batch, false),
            UiTextFormat("테이블 %d개의 QR을 만들었습니다.", "QR codes were made for %d tables.", {1}) + "\r\n" +
                UiTextFormat("테이블 %d개까지 하고 멈췄습니다. 나머지 테이블은 바뀌지 않았습니다. %s",
                             "It stopped after %d tables. The other tables are unchanged. %s", {1, batch.StopNote}) +
                "\r\n\r\n" +
                UiText("인쇄: 웹 백오피스 > 손님 QR 주문 설정 > 테이블 QR 인쇄에서 A4로 인쇄하세요.",
                       "Print: in the web backoffice, open Guest QR order settings > Print table QR and print on A4."));

  // The first table stopped the run: nothing done is a failure with the stop note.
  office_->EditWebOrders(kServerStore, [&](TWebOrderStoreState& w) {
    w.FixedFaults.clear();
    // A 401 stops the run as a 403 does. Here it hits the first table, so no table was done and
    // the call returns false.
    w.FixedFaults[tables[0].TableId] = {401, "main_credential_invalid"};
  });
  EXPECT_FALSE(G::RegenerateAllFixedQr(batch, error));
  EXPECT_EQ(error, G::GuestQrErrorText("main_credential_invalid", 401));

  // Every table's code unreadable: all unchanged and named; the rest kept.
  office_->EditWebOrders(kServerStore, [&](TWebOrderStoreState& w) {
    w.FixedFaults.clear();
    // An unreadable code is no reason to stop: each table counts as unchanged and goes into
    // UnreadableNames, so the staff can see which ones need a new code.
    for (const auto& t : tables) w.FixedFaults[t.TableId] = {409, "guest_fixed_code_unreadable"};
  });
  ASSERT_TRUE(G::IssueMissingFixedQr(batch, error)) << error;
  EXPECT_EQ(batch.Unchanged, static_cast<int>(tables.size()));
  EXPECT_EQ(batch.Created, 0);
  EXPECT_NE(batch.UnreadableNames.find(tables[0].TableName), std::string::npos);
  EXPECT_NE(G::DescribeFixedQrBatch(batch, false).find(batch.UnreadableNames), std::string::npos);

  // Another failure is counted and named, and the run goes on; a table with a code keeps it.
  office_->EditWebOrders(kServerStore, [&](TWebOrderStoreState& w) {
    w.FixedFaults.clear();
    // A 500 concerns one table and does not end the run, unlike 401 and 403.
    w.FixedFaults[tables[2].TableId] = {500, "boom"};
  });
  ASSERT_TRUE(G::IssueMissingFixedQr(batch, error)) << error;
  EXPECT_EQ(batch.Failed, 1);
  EXPECT_EQ(batch.FailedNames, tables[2].TableName);
  EXPECT_EQ(batch.Unchanged, 1) << "the first table kept its code";
  // With three tables the first keeps the code from the first run, the third fails, and the
  // second, refused earlier, gets its code now: 1 unchanged, 1 failed, 3 - 2 = 1 created.
  EXPECT_EQ(batch.Created, static_cast<int>(tables.size()) - 2);
  EXPECT_EQ(batch.Total, static_cast<int>(tables.size()));
}

}  // namespace
}  // namespace varnel::test
