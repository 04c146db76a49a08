// The AI integration settings section in its host, offscreen: what loads from
// the stored keys, the radios changing the fields without storing, Save
// (read back with the sqlite3 shell, the API key sealed), the sign-in
// question of server mode and the host's events, the policy's models and a
// failing save. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsIntegrationSection.h"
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

// The tests search the settings table, the log and an error message for this text, so it must be
// distinctive enough not to turn up there by chance.
constexpr const char* kKey = "up_9f8e7d6c5b4a39281706";

// Plays the part of the program around the host: it counts the two host events and, on request,
// signs in the way a user would.
class IntegrationSectionTest : public test::SettingsSectionTest {
 protected:
  // The handlers capture the fixture, so the host must not raise events after the fixture is gone.
  // ASSERT_NE works only in a function returning void, hence the section is handed over through
  // s_.
  void Open(int width = 1024, int height = 768) {
    s_ = OpenSection<TfraSettingsIntegrationSection>(
        TfrmSettings::kIntegrationSection, width, height, [this](TfrmSettings* host) {
          host->OnSessionChanged = [this] { ++sessionChanges_; };
          // With signInOnRequest_ false the request is counted but no session appears, as if the
          // user had given up. With true the session exists before the handler returns.
          host->OnServerLoginRequest = [this] {
            ++loginRequests_;
            if (signInOnRequest_) TServerSessionService::SaveSession("token-1", "store-7", "Cafe Lumen", "owner");
          };
        });
    ASSERT_NE(s_, nullptr);
  }
  // Puts a policy in the cache setting. It is called before Open, so the section finds the policy
  // when it loads.
  static void UsePolicy(const std::string& routing, const std::string& summary) {
    using json = nlohmann::json;
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, so
    // "profiles" is an object with two members and not an array.
    const json policy = {{"schemaVersion", 1},
                         {"policyVersion", "p-9"},
                         {"cacheTtlSeconds", 3600},
                         {"profiles",
                          {{"routing", {{"model", routing}, {"maxTokens", 256}, {"reasoningEffort", "low"}}},
                           {"summary", {{"model", summary}, {"maxTokens", 4096}, {"reasoningEffort", "high"}}}}}};
    TServerSessionService::SetAppSetting("ai_policy_cache_json", policy.dump());
  }
  std::string Status() const { return FromQ(s_->lblAiStatus->text()); }

  TfraSettingsIntegrationSection* s_ = nullptr;
  int sessionChanges_ = 0;
  int loginRequests_ = 0;
  // Off by default, so a test has to choose the successful sign-in.
  bool signInOnRequest_ = false;
};

TEST_F(IntegrationSectionTest, DirectModeSavesTheSealedKeyAndTheDefaults) {
  Open();
  EXPECT_FALSE(s_->chkAiEnabled->isChecked()) << "an unset switch reads as off";
  EXPECT_TRUE(s_->rbAiDirect->isChecked());
  EXPECT_TRUE(s_->edtApiKey->isVisible());
  EXPECT_EQ(s_->edtApiKey->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Status(), "Enter your Upstage API key.");
  EXPECT_FALSE(s_->btnServerLogin->isVisible());
  // The model combos are hidden and disabled in this state, yet they hold the values that Save
  // writes below.
  EXPECT_FALSE(s_->cboRoutingModel->isVisible());
  EXPECT_FALSE(s_->cboRoutingModel->isEnabled());
  EXPECT_EQ(FromQ(s_->cboRoutingModel->currentText()), "solar-pro4");
  EXPECT_EQ(Stored("upstage_ai_enabled"), "") << "loading stores no switch";

  s_->edtApiKey->setFocus();
  QTest::keyClicks(s_->edtApiKey, QString(" ") + kKey + " ");
  // The edit keeps the typed blanks: 23 characters of key and 2 spaces show 25 asterisks. Trimming
  // happens later, on the way to the store.
  EXPECT_EQ(s_->edtApiKey->displayText(), QString(static_cast<int>(std::string(kKey).size()) + 2, '*'));
  Tap(s_->btnSaveAiSettings);
  EXPECT_EQ(LastMessage(), "Saved.");
  EXPECT_EQ(sessionChanges_, 1);
  EXPECT_EQ(loginRequests_, 0);
  // Save writes the untouched switch too, so an unset value becomes an explicit "false".
  EXPECT_EQ(Stored("upstage_ai_enabled"), "false");
  EXPECT_EQ(Stored("upstage_ai_connection_mode"), "direct");
  EXPECT_EQ(Stored("upstage_ai_routing_model"), "solar-pro4");
  EXPECT_EQ(Stored("upstage_ai_summary_model"), "solar-pro4");
  // The key is sealed at rest and opens for the program, trimmed; the log never has it.
  const std::string sealed = Stored("upstage_api_key");
  EXPECT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find(kKey), std::string::npos) << sealed;
  // LIKE takes the underscore in the key as any one character, so the search is slightly wider
  // than the key itself and a count of 0 still rules the key out.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM app_settings WHERE setting_value LIKE '%" + std::string(kKey) + "%'"), "0");
  // With the cache emptied, the key has to be read from the table and opened again; otherwise the
  // value remembered from Save could answer.
  TServerSessionService::ClearSettingsCache();
  EXPECT_EQ(TServerSessionService::GetAppSetting("upstage_api_key"), kKey);
  EXPECT_EQ(ReadLog().find(kKey), std::string::npos);

  // Shown again: the stored values, the key unchanged in its masked edit.
  s_->chkAiEnabled->click();
  Tap(s_->btnSaveAiSettings);
  EXPECT_EQ(Stored("upstage_ai_enabled"), "true");
  // Leaving and coming back keeps the same frame, so s_ stays valid.
  host_->ShowSection(TfrmSettings::kSecuritySection);
  host_->ShowSection(TfrmSettings::kIntegrationSection);
  EXPECT_TRUE(s_->chkAiEnabled->isChecked());
  // The edit holds the real key behind its mask. If it held asterisks, the next Save would store
  // those.
  EXPECT_EQ(FromQ(s_->edtApiKey->text()), kKey);
}

TEST_F(IntegrationSectionTest, TheRadiosChangeTheFieldsAndStoreNothing) {
  Open();
  // All settings as one text, compared after both radio clicks, so that a write to any key would
  // show.
  const std::string before = AllSettings();
  const int directSave = s_->btnSaveAiSettings->y();
  // Clicks 8 pixels from the left edge, at mid height. A radio button reacts only on its indicator
  // and label, which the centre of a wide control can miss.
  QTest::mouseClick(s_->rbAiServer, Qt::LeftButton, {}, QPoint(8, s_->rbAiServer->height() / 2));
  EXPECT_TRUE(s_->rbAiServer->isChecked());
  EXPECT_FALSE(s_->rbAiDirect->isChecked());
  EXPECT_FALSE(s_->edtApiKey->isVisible());
  EXPECT_FALSE(s_->lblApiKeyCaption->isVisible());
  EXPECT_TRUE(s_->btnServerLogin->isVisible());
  EXPECT_EQ(Status(), "Sign in to connect to the server.");
  EXPECT_EQ(s_->rbAiServer->y(), s_->rbAiDirect->y() + 28) << "the server radio takes the key row's place";
  // The key row takes 54 with it and the login row brings 44, so the save button rises by 10: from
  // 400 it would go to 390.
  EXPECT_EQ(s_->btnSaveAiSettings->y(), directSave - 54 + 44) << "the login button adds its row";
  QTest::mouseClick(s_->rbAiDirect, Qt::LeftButton, {}, QPoint(8, s_->rbAiDirect->height() / 2));
  EXPECT_TRUE(s_->edtApiKey->isVisible());
  EXPECT_FALSE(s_->btnServerLogin->isVisible());
  EXPECT_EQ(AllSettings(), before);
  // The login button asks the host; the section shows the new state at once.
  QTest::mouseClick(s_->rbAiServer, Qt::LeftButton, {}, QPoint(8, s_->rbAiServer->height() / 2));
  // Set only now, so the tap on the login button is the one that signs in.
  signInOnRequest_ = true;
  Tap(s_->btnServerLogin);
  EXPECT_EQ(loginRequests_, 1);
  EXPECT_EQ(Status(), "Signed in: Cafe Lumen");
  EXPECT_FALSE(s_->btnServerLogin->isVisible());
}

TEST_F(IntegrationSectionTest, ServerModeSavedSignedOutAsksToSignIn) {
  // The blanks and the capital letter are deliberate: the mode must be recognised in spite of
  // both.
  TServerSessionService::SetAppSetting("upstage_ai_connection_mode", " Server ");
  TServerSessionService::SetAppSetting("upstage_api_key", "old-key");
  Open();
  ASSERT_TRUE(s_->rbAiServer->isChecked()) << "\"Server\" in any case is server mode";
  EXPECT_FALSE(s_->edtApiKey->isVisible());
  // The key is loaded even though its edit is hidden; otherwise a Save in server mode would
  // replace it with an empty one.
  EXPECT_EQ(FromQ(s_->edtApiKey->text()), "old-key");
  s_->edtApiKey->setText("new-key ");  // hidden, still saved

  // The answer is queued before the tap, because the question is asked and answered while Save is
  // still running.
  dialogs_->Answers.push_back(mrNo);
  Tap(s_->btnSaveAiSettings);
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Text,
            "AI integration settings saved.\r\nServer proxy mode requires login for free-form AI questions.\r\nSign "
            "in now?");
  EXPECT_EQ(dialogs_->Shown[0].DialogType, mtConfirmation);
  // Whatever spelling was loaded, Save writes its own: " Server " comes back as "server_proxy".
  EXPECT_EQ(Stored("upstage_ai_connection_mode"), "server_proxy");
  EXPECT_EQ(Stored("upstage_ai_enabled"), "false");
  EXPECT_EQ(TServerSessionService::GetAppSetting("upstage_api_key"), "new-key");
  EXPECT_EQ(loginRequests_, 0);
  // The event follows the save and not the answer, so it is raised even after No.
  EXPECT_EQ(sessionChanges_, 1);
  EXPECT_TRUE(s_->btnServerLogin->isVisible());

  // Yes hands over to the host's sign-in; signed in, Save just says so.
  signInOnRequest_ = true;
  dialogs_->Answers.push_back(mrYes);
  Tap(s_->btnSaveAiSettings);
  EXPECT_EQ(loginRequests_, 1);
  EXPECT_EQ(Status(), "Signed in: Cafe Lumen");
  EXPECT_FALSE(s_->btnServerLogin->isVisible());
  // No answer is queued for this tap: once signed in, Save must not ask.
  Tap(s_->btnSaveAiSettings);
  EXPECT_EQ(LastMessage(), "Saved.");
  EXPECT_EQ(loginRequests_, 1);
  // Three saves, three events. The sign-in through the host adds none of its own.
  EXPECT_EQ(sessionChanges_, 3);
}

TEST_F(IntegrationSectionTest, ThePolicyModelsAreShownAndStored) {
  UsePolicy("solar-pro5-preview", "solar-mini4");
  Open();
  EXPECT_EQ(FromQ(s_->cboRoutingModel->itemText(0)), "solar-pro5-preview") << "an unknown model goes first";
  // The list has four models of its own. The unknown routing model makes five, while solar-mini4
  // is already among them, so the summary list stays at four.
  EXPECT_EQ(s_->cboRoutingModel->count(), 5);
  EXPECT_EQ(FromQ(s_->cboRoutingModel->currentText()), "solar-pro5-preview");
  EXPECT_EQ(s_->cboSummaryModel->count(), 4);
  EXPECT_EQ(FromQ(s_->cboSummaryModel->currentText()), "solar-mini4");
  Tap(s_->btnModelInfo);
  EXPECT_EQ(LastMessage(),
            "Active AI Model Information:\r\n\r\n• Routing Model (Tool Selection): solar-pro5-preview\r\n• Summary "
            "Model (Answer Generation): solar-mini4\r\n\r\n* Model and reasoning settings are synced with Varnel "
            "server policy.");
  Tap(s_->btnSaveAiSettings);
  EXPECT_EQ(Stored("upstage_ai_routing_model"), "solar-pro5-preview");
  EXPECT_EQ(Stored("upstage_ai_summary_model"), "solar-mini4");
  // An empty combo text saves the default model.
  s_->cboSummaryModel->setEditText("  ");
  Tap(s_->btnSaveAiSettings);
  EXPECT_EQ(Stored("upstage_ai_summary_model"), "solar-pro4");

  SetAppLang(TAppLang::Korean);
  host_->ApplyLanguageStrings();
  Tap(s_->btnModelInfo);
  // The summary model stored just above is solar-pro4, yet the message names solar-mini4: it
  // reports the policy's models, not the saved ones.
  EXPECT_EQ(LastMessage(),
            "사용 중인 AI 모델\r\n\r\n도구 선택: solar-pro5-preview\r\n답변 생성: solar-mini4\r\n\r\n모델은 자동 "
            "설정됩니다. 오프라인에서는 마지막 설정 또는 앱 기본값을 사용합니다.");
  EXPECT_EQ(FromQ(s_->btnSaveAiSettings->Caption()), "설정 저장");
  EXPECT_EQ(FromQ(s_->lblAiDescription->text()),
            "AI 비서는 아래 연결 방식 중 하나를 선택해 사용합니다.\n퀵 버튼·로컬 분석은 API 호출 없이 동작합니다.");
}

TEST_F(IntegrationSectionTest, AFailingSaveNamesTheCauseAndKeepsTheControls) {
  Open();
  s_->chkAiEnabled->click();
  s_->edtApiKey->setText(kKey);
  // The table is dropped after Open, so loading still works and the first thing to fail is the
  // write in Save.
  ExecSql("DROP TABLE app_settings");
  Tap(s_->btnSaveAiSettings);
  EXPECT_TRUE(StartsWith(LastMessage(), "Error saving settings: ")) << LastMessage();
  EXPECT_EQ(LastMessage().find(kKey), std::string::npos);
  // Listeners must not hear of a change that was not stored.
  EXPECT_EQ(sessionChanges_, 0);
  // The entries stay as they were, so the user can try again without typing the key a second time.
  EXPECT_TRUE(s_->chkAiEnabled->isChecked());
  EXPECT_EQ(FromQ(s_->edtApiKey->text()), kKey);
}

TEST_F(IntegrationSectionTest, Screenshots) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
      for (const char* mode : {"direct", "server"}) {
        // Both settings are written before Open, so each new section loads its mode from the
        // store; no radio is clicked. "server" is accepted here as well as the "server_proxy" that
        // Save writes.
        TServerSessionService::SetAppSetting("upstage_ai_connection_mode", mode);
        TServerSessionService::SetAppSetting("upstage_api_key", kKey);
        Open(size.width(), size.height());
        EXPECT_EQ(s_->rbAiServer->isChecked(), std::string(mode) == "server");
        // The card holds every control, the save button last.
        EXPECT_LE(s_->btnSaveAiSettings->geometry().bottom() + 20, s_->pnlAiCard->height());
        // Measured against the viewport, since a vertical scroll bar takes its width from there: a
        // viewport of 800 gives a card of 752.
        EXPECT_EQ(s_->pnlAiCard->width(), s_->scrollAiSettings->viewport()->width() - 48);
        SaveScreenshot(host_, std::string("settings-ai-") + (lang == TAppLang::Korean ? "ko-" : "en-") + mode + "-" +
                                  std::to_string(size.width()) + "x" + std::to_string(size.height()));
      }
    }
  }
}

}  // namespace
}  // namespace varnel
