// The "Delivery App Integration" settings section in its host, offscreen,
// driven as a store owner would: saving accounts, sign-in and collection
// through a scripted channel adapter program, and the local test reply.
// Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "channels/ChannelCredentialRepository.h"
#include "channels/ChannelReviewReplyService.h"
#include "channels/ChannelScraperService.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsDeliverySection.h"
#include "support/ScriptedChannelAdapter.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;
using test::Tap;
using TSection = TfraSettingsDeliverySection;

// Drives the delivery section inside the settings host and checks each outcome in the message
// shown, the card's texts and the database rows. A tap on a card starts a background task whose
// result comes back through the section's poll timer, so the tests keep processing events until
// the cards are enabled again. Accounts must be stored before Open, which returns once the
// section's deferred load is over. The scraper and reply services keep their hooks in static
// state, which TearDown resets.
constexpr const char* kCollection = R"("success":true,"collection":{"channel_code":"BAEMIN","orders":[
  {"channel_order_no":"B-100","order_timestamp":"2026-12-27T12:00:00","sale_date":"2026-12-27","pay_type":"CARD",
   "total_amount":23000,"items":[{"menu_name":"Bibimbap","quantity":2,"unit_price":11500}]},
  {"channel_order_no":"B-101","sale_date":"2026-12-27","total_amount":8000}]},
  "reviews":{"channel_code":"BAEMIN","reviews":[{"channel_review_id":"rv-9","rating":5,"contents":"Tasty"}]})";

// Processes events between checks, because the section's timers fire only from the event loop and
// a plain sleep would stall the very thing awaited. The condition is tested before the deadline,
// and false means that the time ran out.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string Text(QLabel* l) { return FromQ(l->text()); }

// Types the answers into the next touch input dialogs, one each, in order.
void AnswerTouchInputs(std::shared_ptr<std::deque<std::string>> answers,
                       std::shared_ptr<std::vector<std::string>> prompts) {
  test::WhenModalShows<TfrmTouchInputDialog>([answers, prompts](TfrmTouchInputDialog* d) {
    // The watcher armed for the next prompt can meet the dialog just answered before it has
    // closed. The property tells them apart: such a watcher arms itself again and uses up no
    // answer.
    if (d->property("scripted").toBool()) {
      AnswerTouchInputs(answers, prompts);
      return;
    }
    if (answers->empty()) return;
    d->setProperty("scripted", true);
    prompts->push_back(FromQ(d->PromptLabel()->text()));
    d->Edit()->setText(ToQ(answers->front()));
    answers->pop_front();
    // Armed before the tap, because closing this dialog may lead straight into the next modal one.
    // With two answers, the first dialog leaves one and arms a watcher, and the second leaves none
    // and arms nothing. The lists are shared pointers as the watcher outlives this call.
    if (!answers->empty()) AnswerTouchInputs(answers, prompts);
    Tap(d->OkButton());
  });
}

class SettingsDeliverySectionTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    // Names no existing file, so a test that scripts no adapter meets the "not installed" case and
    // never an adapter from the machine.
    TChannelScraperService::SetAdapterPath(temp_->File("no-adapter-here"));
    scripted_ = std::make_unique<test::TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The host goes first, so no section is left polling while the service is shut down.
    host_.reset();
    // Must come before Shutdown: the task runner of the refusal test loops until this flag is set,
    // and waiting for its worker would otherwise never end.
    release_ = true;
    TChannelScraperService::Shutdown();
    TChannelScraperService::SetTaskRunner(nullptr);
    TChannelScraperService::SetAdapterPath("");
    TChannelReviewReplyService::SetReplyPoster(nullptr);
    // Takes a result that no section collected, so that it cannot turn up in the next test.
    TChannelScraperTaskResult left;
    TChannelScraperService::TryTakeResult(left);
    SetAppLang(TAppLang::Korean);
    scripted_.reset();
    UiDatabaseTest::TearDown();
  }
  static void StoreAccount(const char* channel, const char* account, const char* password, const char* status) {
    TChannelCredential c;
    c.channel_code = channel;
    c.account_id = account;
    c.password = password;
    c.auth_status = status;
    ASSERT_TRUE(TChannelCredentialRepository().Save(c));
  }
  // The outcome of the lookup is not returned. A channel without a row gives a default credential,
  // and an empty id is how the tests recognise it.
  static TChannelCredential Stored(const char* channel) {
    TChannelCredential c;
    TChannelCredentialRepository().GetByChannel(channel, c);
    return c;
  }
  // Returns null when the section was not created, so callers assert on the result before using
  // it. The checks here are EXPECTs because gtest's ASSERT cannot be used in a function that
  // returns a value.
  TSection* Open() {
    host_ = std::make_unique<TfrmSettings>(nullptr);
    host_->resize(1100, 800);
    host_->show();
    host_->ShowSection(TfrmSettings::kDeliverySection);
    auto* section = qobject_cast<TSection*>(host_->CreatedSectionFrame(TfrmSettings::kDeliverySection));
    EXPECT_NE(section, nullptr);
    if (section) {
      // Until this timer stops, the cards do not yet hold the stored accounts.
      EXPECT_TRUE(WaitFor([section] { return !section->tmrDeferredLoad->isActive(); }));
    }
    Pump();
    return section;
  }
  std::string LastMessage() const { return scripted_->Shown.empty() ? "" : scripted_->Shown.back().Text; }
  // One button of the Baemin card speaks for all cards, as the section locks and unlocks them
  // together.
  static bool CardsEnabled(TSection* s) { return s->Card(TSection::kBaeminCard).btnCollectNow->isEnabled(); }

  std::unique_ptr<test::TScriptedMessageDialogs> scripted_;
  std::unique_ptr<TfrmSettings> host_;
  // Atomic because the worker thread reads it while the test's thread sets it.
  std::atomic<bool> release_{false};
};

TEST_F(SettingsDeliverySectionTest, AnEmptyPasswordEditKeepsTheStoredPasswordAndANewOneIsSealed) {
  StoreAccount("BAEMIN", "owner01", "old-pass-1", "ACTIVE");
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  TDeliveryChannelCard& baemin = s->Card(TSection::kBaeminCard);
  EXPECT_EQ(FromQ(baemin.edtLoginId->text()), "owner01");
  EXPECT_TRUE(baemin.edtPassword->text().isEmpty());
  EXPECT_EQ(FromQ(baemin.edtPassword->placeholderText()), "Leave blank to keep the existing password.");
  EXPECT_EQ(baemin.edtPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Text(baemin.lblChannelStatus), "Connected");
  EXPECT_EQ(Text(baemin.lblChannelName), "배달의민족 · BAEMIN");

  // A changed login not yet saved is not used for a task.
  baemin.edtLoginId->setText("owner02");
  // The edit says owner02 while owner01 is stored, so the collection must be refused and not run
  // with either.
  Tap(baemin.btnCollectNow);
  Pump();
  EXPECT_EQ(LastMessage(), "Save the changed account settings first.");

  Tap(baemin.btnSaveAccount);
  Pump();
  EXPECT_EQ(LastMessage(), "배달의민족 account settings were saved.");
  const TChannelCredential saved = Stored("BAEMIN");
  // The new login is stored with the old password, but the status falls from ACTIVE to
  // AUTH_REQUIRED: the sign-in held for the former login only.
  EXPECT_EQ(saved.account_id, "owner02");
  EXPECT_EQ(saved.password, "old-pass-1");
  EXPECT_EQ(saved.auth_status, "AUTH_REQUIRED");
  EXPECT_EQ(Text(baemin.lblChannelStatus), "Authentication required");
  EXPECT_EQ(TServerSessionService::GetAppSetting("baemin_collect_mode"), "spa_rewrite");

  // No password at all: refused, nothing stored.
  TDeliveryChannelCard& yogiyo = s->Card(TSection::kYogiyoCard);
  // Yogiyo has no stored account, so a blank password cannot mean "keep the existing one" here.
  yogiyo.edtLoginId->setText("yy-owner");
  Tap(yogiyo.btnSaveAccount);
  Pump();
  EXPECT_EQ(LastMessage(), "Enter the password.");
  EXPECT_TRUE(Stored("YOGIYO").id.empty());

  // A typed password is stored sealed: the sqlite3 shell never shows it.
  TDeliveryChannelCard& coupang = s->Card(TSection::kCoupangCard);
  coupang.edtLoginId->setText("ce-owner");
  coupang.edtPassword->setText("N3w-Coupang-Pass");
  coupang.chkAutoCollect->setChecked(false);
  Tap(coupang.btnSaveAccount);
  Pump();
  // The edit is emptied after the save, so a second save without typing keeps the password.
  EXPECT_TRUE(coupang.edtPassword->text().isEmpty());
  // The repository gives the password back in plain form, which shows that sealing loses nothing.
  EXPECT_EQ(Stored("COUPANG_EATS").password, "N3w-Coupang-Pass");
  EXPECT_FALSE(Stored("COUPANG_EATS").auto_sync_enabled);
  const std::string dump = test::SqliteShell(DbPath(), "SELECT * FROM channel_credentials;");
  // Finding the login first proves that the dump really contains the row; without it, the two
  // searches that must find nothing would pass on an empty dump.
  EXPECT_NE(dump.find("ce-owner"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("N3w-Coupang-Pass"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("old-pass-1"), std::string::npos) << dump;
  SaveScreenshot(host_.get(), "settings-delivery-saved-en");

  // Delivery data changed elsewhere while shown: the host refreshes the cards.
  TChannelCredentialRepository().UpdateAuthStatus("COUPANG_EATS", "ERROR", "boom");
  host_->RefreshDeliverySectionIfShown();
  EXPECT_EQ(Text(coupang.lblChannelStatus), "Error");
  EXPECT_EQ(FromQ(coupang.lblLastCollection->toolTip()), "boom");
}

TEST_F(SettingsDeliverySectionTest, ATaskIsRefusedWhileAnotherDeliveryTaskRuns) {
  StoreAccount("BAEMIN", "owner01", "pw-1", "ACTIVE");
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  // Replaces the work itself with a wait, so the first task is surely still running when the card
  // is tapped. It ends only when TearDown sets release_.
  TChannelScraperService::SetTaskRunner([this](const TChannelScraperTaskRequest&, const TWorkerToken&) {
    while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return TChannelScraperTaskResult();
  });
  // Started through the service and not the section, so the section learns of the running task
  // only when it tries to start its own.
  ASSERT_TRUE(TChannelScraperService::StartListStores("BAEMIN", "owner01", "pw-1"));  // the menu screen's task
  Tap(s->Card(TSection::kBaeminCard).btnCollectNow);
  Pump();
  EXPECT_EQ(LastMessage(), "Another delivery channel task is already running.");
  // A refused start must leave the section as it was: cards usable, no polling and the status
  // untouched.
  EXPECT_TRUE(CardsEnabled(s));
  EXPECT_FALSE(s->tmrTaskPoll->isActive());
  EXPECT_EQ(Text(s->Card(TSection::kBaeminCard).lblChannelStatus), "Connected");
}

// Reviews the program could not store, refused as read or by the database,
// are told as a warning with the cause, and the collection is never told as
// complete; the sales stand.
TEST_F(SettingsDeliverySectionTest, AReviewImportThatFailsIsNeverToldAsACompleteCollection) {
  // Both cases share these sales. The text ends in a comma so that each case can append its own
  // reviews object.
  const std::string sales = R"("success":true,"collection":{"channel_code":"BAEMIN","orders":[
    {"channel_order_no":"B-100","sale_date":"2026-12-27","total_amount":23000}]},)";
  const struct {
    const char* Case;
    std::string Answer;
    bool RefusedByTheDatabase;
    std::string Cause;
  } cases[] = {
      {"reviews of another channel",
       sales + R"("reviews":{"channel_code":"YOGIYO","reviews":[{"channel_review_id":"rv-1","rating":5}]})", false,
       "Reviews payload channel mismatch"},
      {"the database refuses them",
       sales + R"("reviews":{"channel_code":"BAEMIN","reviews":[{"channel_review_id":"rv-1","rating":5}]})", true,
       "A database rule refused this change."},
  };
  StoreAccount("BAEMIN", "owner01", "pw-1", "ACTIVE");
  test::TScriptedChannelAdapter adapter(temp_->Path());
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The trigger aborts each insert into the reviews table but leaves the order tables alone, so
    // only the second half of the import can fail.
    if (c.RefusedByTheDatabase)
      ExecSql("CREATE TRIGGER refuse BEFORE INSERT ON channel_reviews BEGIN SELECT RAISE(ABORT, 'no'); END");
    // Cleared in each round, so that the count of one message below covers this collection alone.
    scripted_->Shown.clear();
    adapter.AnswerResult(c.Answer);
    Tap(s->Card(TSection::kBaeminCard).btnCollectNow);
    ASSERT_TRUE(WaitFor([&] { return CardsEnabled(s) && !s->tmrTaskPoll->isActive(); }));
    ASSERT_EQ(scripted_->Shown.size(), 1u) << "one message, and no success after it";
    EXPECT_EQ(scripted_->Shown[0].Text, "Sales saved, but review import failed: " + c.Cause);
    EXPECT_EQ(scripted_->Shown[0].DialogType, mtWarning);
    // Still one in the second round: order B-100 arrives again and must not be stored twice.
    EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_orders WHERE channel_code = 'BAEMIN'"), 1);
    EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_reviews"), 0);
    EXPECT_NE(ReadLog().find("SettingsDelivery: BAEMIN reviews not stored: " + c.Cause), std::string::npos);
    if (c.RefusedByTheDatabase) ExecSql("DROP TRIGGER refuse");
  }
}

TEST_F(SettingsDeliverySectionTest, AScriptedCollectionImportsItsOrdersAndReEnablesTheCards) {
  // Starts as AUTH_REQUIRED, so the ACTIVE found at the end can only come from the collection.
  StoreAccount("BAEMIN", "owner01", "pw-1", "AUTH_REQUIRED");
  test::TScriptedChannelAdapter adapter(temp_->Path());
  adapter.AnswerResult(kCollection);
  // Holds the adapter's answer back until Release, which gives the test time to look at the cards
  // in mid-task.
  adapter.Hold();
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  TDeliveryChannelCard& baemin = s->Card(TSection::kBaeminCard);
  Tap(baemin.btnCollectNow);
  Pump();
  // Nothing stored yet: the first collection covers 90 days.
  EXPECT_EQ(Text(baemin.lblChannelStatus).rfind("Collecting (", 0), 0u) << Text(baemin.lblChannelStatus);
  // The lock covers other channels' cards and the edits too, since one task at a time runs for all
  // of them.
  EXPECT_FALSE(CardsEnabled(s));
  EXPECT_FALSE(s->Card(TSection::kYogiyoCard).btnSaveAccount->isEnabled());
  EXPECT_FALSE(baemin.edtLoginId->isEnabled());
  // The text moves on from the day count to dots while the adapter is still held, so waiting for
  // it proves that the progress display is alive.
  EXPECT_TRUE(WaitFor([&] { return Text(baemin.lblChannelStatus).find("Collecting .") == 0; }));
  SaveScreenshot(host_.get(), "settings-delivery-collecting-en");
  adapter.Release();
  ASSERT_TRUE(WaitFor([&] { return CardsEnabled(s); }));
  EXPECT_FALSE(s->tmrTaskPoll->isActive());
  // Unlocking must not simply enable everything: Yogiyo's reply button stays off while Coupang's
  // comes back.
  EXPECT_TRUE(s->Card(TSection::kCoupangCard).btnReviewReply->isEnabled());
  EXPECT_FALSE(s->Card(TSection::kYogiyoCard).btnReviewReply->isEnabled());

  EXPECT_EQ(LastMessage(), "Channel sales and review collection completed.");
  // Of the two orders only B-100 lists an item, hence two orders, one item and one review.
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_orders WHERE channel_code = 'BAEMIN'"), 2);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_order_items"), 1);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_reviews"), 1);
  const nlohmann::json request = nlohmann::json::parse(adapter.Request());
  EXPECT_EQ(request["task"], "collect");
  EXPECT_EQ(request["lookback_days"], 90);
  EXPECT_EQ(request["review_lookback_days"], 90);
  EXPECT_EQ(request["password"], "pw-1");
  const TChannelCredential after = Stored("BAEMIN");
  EXPECT_EQ(after.auth_status, "ACTIVE");
  // This time decides the window of the next run: with it set, the second request below asks for 7
  // days and not 90.
  EXPECT_FALSE(after.last_sync_at.empty());
  EXPECT_EQ(Text(baemin.lblChannelStatus), "Connected");
  EXPECT_EQ(Text(s->Card(TSection::kYogiyoCard).lblChannelStatus), "Not Set") << "no progress dots left behind";
  EXPECT_EQ(Text(baemin.lblLastCollection).rfind("Last collection: 20", 0), 0u) << Text(baemin.lblLastCollection);
  EXPECT_EQ(FromQ(baemin.btnReviewReply->Caption()), "Review reply (1 unreplied)");
  SaveScreenshot(host_.get(), "settings-delivery-collected-en");

  // The next collection is a regular one: 7 days of sales, 30 of reviews.
  adapter.AnswerResult(R"("success":false,"error_code":"login_failed","message":"Password rejected")");
  Tap(baemin.btnCollectNow);
  ASSERT_TRUE(WaitFor([&] { return CardsEnabled(s) && !s->tmrTaskPoll->isActive(); }));
  const nlohmann::json second = nlohmann::json::parse(adapter.Request());
  EXPECT_EQ(second["lookback_days"], 7);
  EXPECT_EQ(second["review_lookback_days"], 30);
  EXPECT_EQ(LastMessage(), "Delivery channel task failed: Password rejected");
  // A rejected login takes the account from ACTIVE to NEEDS_LOGIN, which the card words the same
  // way as AUTH_REQUIRED.
  EXPECT_EQ(Stored("BAEMIN").auth_status, "NEEDS_LOGIN");
  EXPECT_EQ(Text(baemin.lblChannelStatus), "Authentication required");
}

TEST_F(SettingsDeliverySectionTest, APartialCoupangCollectionIsRedoneFromTheInitialWindow) {
  StoreAccount("COUPANG_EATS", "ce", "pw-3", "ACTIVE");
  // An order is already stored, so the 90 days asked for at the end can only follow from the empty
  // collection time and not from an empty order table.
  ExecSql("INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, order_status, "
          "pay_type, created_at, updated_at) VALUES ('o1', 'COUPANG_EATS', 'C-1', 't', '2026-12-20', 'COMPLETED', "
          "'CARD', 'n', 'n')");
  test::TScriptedChannelAdapter adapter(temp_->Path());
  adapter.AnswerResult(R"("success":false,"error_code":"collect_partial","message":"returned only 3 of 9 days")");
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  TDeliveryChannelCard& coupang = s->Card(TSection::kCoupangCard);
  Tap(coupang.btnCollectNow);
  ASSERT_TRUE(WaitFor([&] { return CardsEnabled(s) && !s->tmrTaskPoll->isActive(); }));
  EXPECT_EQ(LastMessage(), "Delivery channel task failed: returned only 3 of 9 days");
  TChannelCredential after = Stored("COUPANG_EATS");
  EXPECT_EQ(after.auth_status, "ACTIVE") << "a partial run keeps the account's status";
  // Were a time stored for the partial run, the next one would ask for only 7 days and the days
  // not returned could stay uncollected.
  EXPECT_TRUE(after.last_sync_at.empty());
  EXPECT_EQ(after.last_error_message, "returned only 3 of 9 days");

  // The next run clears the note and, with no collection time, covers 90 days again.
  adapter.AnswerResult(R"("success":true,"collection":{"orders":[]})");
  Tap(coupang.btnCollectNow);
  // Read before waiting for the result: the note is cleared when the run starts, not when it
  // succeeds.
  EXPECT_EQ(Stored("COUPANG_EATS").last_error_message, "");
  ASSERT_TRUE(WaitFor([&] { return CardsEnabled(s) && !s->tmrTaskPoll->isActive(); }));
  EXPECT_EQ(nlohmann::json::parse(adapter.Request())["lookback_days"], 90);
  // The answer has no reviews object, which is no failure but gets its own wording.
  EXPECT_EQ(LastMessage(), "Channel sales collection completed. (Reviews were not included in this run)");
}

TEST_F(SettingsDeliverySectionTest, AdapterNotInstalledLeavesTheStoredStatus) {
  StoreAccount("YOGIYO", "yy", "pw-2", "NEEDS_LOGIN");
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  TDeliveryChannelCard& yogiyo = s->Card(TSection::kYogiyoCard);
  Tap(yogiyo.btnChannelLogin);
  Pump();
  ASSERT_TRUE(WaitFor([&] { return CardsEnabled(s) && !s->tmrTaskPoll->isActive(); }));
  EXPECT_EQ(LastMessage(),
            "Scraper communication is ready. The channel browser adapter will be connected next.");
  // An adapter that is not there says nothing about the account, so the stored status must not
  // change.
  EXPECT_EQ(Stored("YOGIYO").auth_status, "NEEDS_LOGIN");
  EXPECT_EQ(Text(yogiyo.lblChannelStatus), "Authentication required");
  // Without a stored account nothing starts.
  Tap(s->Card(TSection::kCoupangCard).btnChannelLogin);
  Pump();
  EXPECT_EQ(LastMessage(), "Save the account settings first.");
  Tap(yogiyo.btnReviewReply);  // disabled: no message
  Pump();
  // Yogiyo's caption carries no count at all, unlike Baemin's, which states even that there are
  // none.
  EXPECT_EQ(FromQ(yogiyo.btnReviewReply->Caption()), "Review reply");
}

TEST_F(SettingsDeliverySectionTest, ATestReplyIsStoredAsADryRunAndNeverSent) {
  ExecSql("INSERT INTO channel_reviews (id, channel_code, channel_review_id, shop_id, contents, collected_at, "
          "created_at, updated_at) VALUES ('1', 'BAEMIN', 'rv-1', 'shop-1', 'Great', 'n', 'n', 'n')");
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  TDeliveryChannelCard& baemin = s->Card(TSection::kBaeminCard);
  EXPECT_EQ(FromQ(baemin.btnReviewReply->Caption()), "Review reply (1 unreplied)");
  // The id is typed with blanks around it and must be stored as rv-1, or the job would match no
  // review.
  auto answers = std::make_shared<std::deque<std::string>>(std::deque<std::string>{" rv-1 ", "Thank you!"});
  auto prompts = std::make_shared<std::vector<std::string>>();
  // Armed before the tap, because the tap does not return until the modal dialogs it opens are
  // closed.
  AnswerTouchInputs(answers, prompts);
  scripted_->Answers = {mrYes};
  Tap(baemin.btnReviewReply);
  Pump();
  ASSERT_GE(scripted_->Shown.size(), 2u);
  // The confirmation of the queued job is the last message, so the question is the one before it.
  const std::string question = scripted_->Shown[scripted_->Shown.size() - 2].Text;
  EXPECT_NE(question.find("Review replies are AI drafts only."), std::string::npos) << question;
  EXPECT_NE(question.find("(Local unreplied reviews: 1)"), std::string::npos) << question;
  EXPECT_NE(question.find("are not posted to the channel"), std::string::npos) << question;
  EXPECT_EQ(*prompts, (std::vector<std::string>{"Channel review id", "Reply contents"}));
  // The id is read only when exactly one job exists; otherwise it stays empty and the assertion
  // below ends the test.
  const std::string jobId = dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_review_reply_jobs") == 1
                                ? QueryText("SELECT job_id FROM channel_review_reply_jobs")
                                : "";
  ASSERT_FALSE(jobId.empty());
  EXPECT_EQ(LastMessage(), "Local reply test job queued (not posted).\r\n" + jobId);
  EXPECT_EQ(QueryText("SELECT dry_run || ':' || local_state || ':' || contents || ':' || channel_review_id FROM "
                      "channel_review_reply_jobs"),
            "1:PENDING:Thank you!:rv-1");

  // The reply pass, with a poster that would post, posts nothing of it.
  int posts = 0;
  // A poster that would report success and counts its calls: zero calls after the pass show that
  // the dry run was settled without it.
  TChannelReviewReplyService::SetReplyPoster([&](const TChannelReviewReplyJob&, std::string&) {
    ++posts;
    return true;
  });
  TChannelReviewReplyService::StartTick();
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(QueryText("SELECT local_state FROM channel_review_reply_jobs"), "DRY_RUN_OK");

  // Answering No opens no input.
  scripted_->Answers = {mrNo};
  const size_t shown = scripted_->Shown.size();
  Tap(baemin.btnReviewReply);
  Pump();
  // Only the question itself is added. No watcher for touch input is armed any more, so an input
  // opened here would find nobody to answer it.
  EXPECT_EQ(scripted_->Shown.size(), shown + 1);
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_review_reply_jobs"), 1);
}

TEST_F(SettingsDeliverySectionTest, KoreanCardsAndTheirLayout) {
  // Set before Open, so the cards are built in Korean from the start.
  SetAppLang(TAppLang::Korean);
  StoreAccount("COUPANG_EATS", "ce", "pw", "ERROR");
  TSection* s = Open();
  ASSERT_NE(s, nullptr);
  host_->ApplyLanguageStrings();
  EXPECT_EQ(Text(s->lblDeliveryTitle), "배달앱 연동");
  TDeliveryChannelCard& baemin = s->Card(TSection::kBaeminCard);
  EXPECT_EQ(Text(baemin.lblChannelBadge), "배민");
  // Only Coupang has an account in this test, so the Baemin card shows its texts for a channel
  // without one.
  EXPECT_EQ(Text(baemin.lblChannelStatus), "미설정");
  EXPECT_EQ(Text(baemin.lblLastCollection), "최근 수집: 없음");
  EXPECT_EQ(FromQ(baemin.btnReviewReply->Caption()), "리뷰 답글 (미답변 없음)");
  EXPECT_EQ(Text(s->Card(TSection::kCoupangCard).lblChannelStatus), "오류");
  EXPECT_EQ(FromQ(s->Card(TSection::kCoupangCard).edtPassword->placeholderText()),
            "비워두면 기존 비밀번호를 유지합니다.");
  // Cards from y 110, 12 apart; the Baemin card is taller by its fast-collect row.
  EXPECT_EQ(baemin.pnlChannelCard->geometry().top(), 110);
  EXPECT_EQ(baemin.pnlChannelCard->height(), 360);
  // The Baemin card ends at 110 + 360 = 470, and the gap of 12 puts the next one at 482.
  EXPECT_EQ(s->Card(TSection::kYogiyoCard).pnlChannelCard->geometry().top(), 482);
  EXPECT_EQ(s->Card(TSection::kYogiyoCard).pnlChannelCard->height(), 332);
  EXPECT_EQ(baemin.btnReviewReply->geometry().top(), 298);
  EXPECT_EQ(s->Card(TSection::kYogiyoCard).btnReviewReply->geometry().top(), 274);
  const int n = baemin.pnlChannelCard->width() - 40;
  // Three buttons share the inner width with two gaps of 8. For a card 700 wide, n is 660 and w is
  // 644 / 3 = 214, so the login button starts at 20 + 214 + 8 = 242.
  const int w = std::max((n - 16) / 3, 72);
  EXPECT_EQ(baemin.btnChannelLogin->geometry().left(), w + 28);
  // The last button must end at the margin whatever the division loses: in that example 3 * 214 +
  // 16 is 658, and it takes up the other 2 pixels. Qt's right() is one less than the true edge.
  EXPECT_EQ(baemin.btnCollectNow->geometry().right() + 1, 20 + n);
  EXPECT_EQ(s->pnlDeliveryContent->height(), 110 + 360 + 12 + 332 + 12 + 332 + 12);
  SaveScreenshot(host_.get(), "settings-delivery-ko");
}

}  // namespace
}  // namespace varnel
