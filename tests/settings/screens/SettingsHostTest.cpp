// The settings screen's host, offscreen: the navigation column by terminal
// role, switching sections by tapping their buttons, the timing lines of a
// language change and the width of the navigation column. Screenshots of
// the host go to build/screenshots/.
#include <gtest/gtest.h>

#include <string>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppTranslations.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsMultiPosSection.h"
#include "settings/screens/untSettingsStoreSection.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;
using test::Tap;

// Stores the role, then resets the service, in that order, so a test can change the role midway,
// as the sub terminal test does twice.
void SetRole(const char* role) {
  TServerSessionService::SetAppSetting("multi_pos_role", role);
  TMultiPosSettingsService::ResetForTests();
}

// Counts matches that don't overlap, as each search resumes after the whole match: "aa" occurs
// twice in "aaaa". The part must not be empty, or the search would never move forward.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Owns the host under test. Texts, translations, language and role live outside the host, so they
// are set back around each test.
class SettingsHostTest : public test::UiDatabaseTest {
 protected:
  // The base comes first, since the role and the terminal row are written to its database. The
  // standalone role gives the first test all ten buttons.
  void SetUp() override {
    test::UiDatabaseTest::SetUp();
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    SetRole("standalone");
    // The program's own terminal row, which the card terminal section's row refers to.
    ExecSql("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES ('" +
            TStoreContextService::GetTerminalId() + "', '01', 't', 't')");
  }
  // The host goes before the base class takes down what it set up. Korean is set again because a
  // test may leave English behind.
  void TearDown() override {
    delete host_;
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    SetAppLang(TAppLang::Korean);
    test::UiDatabaseTest::TearDown();
  }
  // Makes a host without a parent, so the fixture must delete it. The pointer is overwritten
  // without a delete: a test that opens twice deletes the first host itself. Pump handles pending
  // events before a test reads positions.
  void Open(int width = 1024, int height = 768) {
    host_ = new TfrmSettings(nullptr);
    host_->resize(width, height);
    host_->show();
    host_->RefreshSectionAvailability();
    Pump();
  }

  TfrmSettings* host_ = nullptr;
};

TEST_F(SettingsHostTest, OpeningShowsTheReceiptSectionAndTheTenButtonsInOrder) {
  Open();
  EXPECT_EQ(host_->CurrentSection(), TfrmSettings::kReceiptSection);
  ASSERT_NE(host_->CreatedSectionFrame(0), nullptr);
  // CreatedSectionFrame only looks a frame up and gives null for one not yet made, so asking here
  // makes none.
  for (int i = 1; i < TfrmSettings::kSectionCount; ++i)
    EXPECT_EQ(host_->CreatedSectionFrame(i), nullptr) << "section " << i << " made before its first use";
  const char* captions[] = {"영수증 프린터 (이 POS)", "주방 프린터 (메인)", "카드 단말", "매장·POS", "주문·인쇄",
                            "AI 연동",                "배달앱 연동",        "멀티 POS", "번역 문구 설정", "보안"};
  for (int i = 0; i < TfrmSettings::kSectionCount; ++i) {
    TAppBaseButton* b = host_->SectionButton(i);
    EXPECT_EQ(FromQ(b->Caption()), captions[i]);
    EXPECT_TRUE(b->isVisible());
    // Each button is 44 high with a gap of 8, a step of 52: button 3 stands at 156.
    EXPECT_EQ(b->y(), 52 * i);
    EXPECT_EQ(b->height(), 44);
    EXPECT_EQ(b->BaseColor(), i == 0 ? TColor(0x3B82F6) : TColor(0xFFFFFF));
  }
  // Tapping a button shows its section and recolours the buttons.
  Tap(host_->SectionButton(TfrmSettings::kLanguageSection));
  EXPECT_EQ(host_->CurrentSection(), TfrmSettings::kLanguageSection);
  ASSERT_NE(host_->LanguageSection(), nullptr);
  EXPECT_TRUE(host_->LanguageSection()->isVisible());
  // The frame left behind is hidden, not deleted, so it can still be asked for its visibility.
  EXPECT_FALSE(host_->CreatedSectionFrame(0)->isVisible());
  EXPECT_EQ(host_->SectionButton(8)->BaseColor(), TColor(0x3B82F6));
  EXPECT_EQ(host_->SectionButton(0)->BaseColor(), TColor(0xFFFFFF));
  // Valid indexes run from 0 to 9; 10 equals kSectionCount and is the first one past the end.
  EXPECT_THROW(host_->ShowSection(10), std::out_of_range);
  EXPECT_THROW(host_->GetSectionFrame(-1), std::out_of_range);
}

TEST_F(SettingsHostTest, ASubTerminalHasNoKitchenButtonAndIsSentToTheReceiptSection) {
  Open();
  Tap(host_->SectionButton(TfrmSettings::kKitchenSection));
  ASSERT_EQ(host_->CurrentSection(), TfrmSettings::kKitchenSection);
  // This pointer is used again after the role changes, so the frame must outlive the loss of its
  // button.
  QWidget* kitchen = host_->CreatedSectionFrame(TfrmSettings::kKitchenSection);
  ASSERT_NE(kitchen, nullptr);
  EXPECT_TRUE(kitchen->isVisible());

  // The role changes to sub while the kitchen section is current.
  SetRole("sub");
  host_->RefreshSectionAvailability();
  EXPECT_EQ(host_->CurrentSection(), TfrmSettings::kReceiptSection);
  EXPECT_FALSE(kitchen->isVisible());
  EXPECT_FALSE(host_->SectionButton(TfrmSettings::kKitchenSection)->isVisible());
  EXPECT_EQ(host_->SectionButton(0)->y(), 0);
  // The hidden button 1 leaves no gap: button 2 goes from 104 to 52 and button 9 from 468 to 416.
  for (int i = 2; i < TfrmSettings::kSectionCount; ++i)
    EXPECT_EQ(host_->SectionButton(i)->y(), 52 * (i - 1)) << "button " << i << " moves up by 52";
  // A valid section that the role does not offer leads to the receipt section; it does not throw
  // as an index out of range does.
  host_->ShowSection(TfrmSettings::kKitchenSection);
  EXPECT_EQ(host_->CurrentSection(), TfrmSettings::kReceiptSection);
  EXPECT_FALSE(kitchen->isVisible());
  SaveScreenshot(host_, "settings-host-sub-terminal");

  SetRole("main");
  host_->RefreshSectionAvailability();
  EXPECT_TRUE(host_->SectionButton(TfrmSettings::kKitchenSection)->isVisible());
  EXPECT_EQ(host_->SectionButton(2)->y(), 104);
}

TEST_F(SettingsHostTest, LeavingTheMultiTerminalSectionStopsItsTimersAndBusyState) {
  Open();
  Tap(host_->SectionButton(TfrmSettings::kMultiPosSection));
  auto* multiPos =
      qobject_cast<TfraSettingsMultiPosSection*>(host_->CreatedSectionFrame(TfrmSettings::kMultiPosSection));
  ASSERT_NE(multiPos, nullptr);
  // Taps the section that is already current. The timers and the busy state are set after this, so
  // the checks below measure only the leaving.
  Tap(host_->SectionButton(TfrmSettings::kMultiPosSection));
  // Started by hand, so that the inactive timers seen later must have been stopped by the switch
  // and were not merely idle.
  multiPos->tmrStatusPoll->start();
  multiPos->tmrIdentifyFlash->start();
  multiPos->SetBusy(true);
  Tap(host_->SectionButton(TfrmSettings::kVanSection));
  EXPECT_FALSE(multiPos->tmrStatusPoll->isActive());
  EXPECT_FALSE(multiPos->tmrIdentifyFlash->isActive());
  EXPECT_FALSE(multiPos->IsBusy());
  // The busy state must also be undone on the controls: the button has to be usable when the user
  // returns.
  EXPECT_TRUE(multiPos->btnRetest->isEnabled());
  EXPECT_FALSE(multiPos->isVisible());
}

TEST_F(SettingsHostTest, ALanguageChangeWritesTheNineTimingLinesWithNoSectionMade) {
  // Open is not used here, since it would make the receipt section and the loop below expects no
  // frame at all.
  host_ = new TfrmSettings(nullptr);
  // The log's length so far, so that lines written before the language change are cut off and not
  // counted.
  const size_t before = ReadLog().size();
  SetAppLang(TAppLang::English);
  host_->ApplyLanguageStrings();
  const std::string lines = ReadLog().substr(before);
  // Nine names for ten sections: the security section is not among them. The " (" after the name
  // keeps it from matching a longer name with the same start.
  for (const char* name : {"language", "order-print", "ai", "delivery", "multipos", "receipt", "kitchen", "van", "store"})
    EXPECT_EQ(Occurrences(lines, std::string("[i18n] settings.section ") + name + " ("), 1) << name;
  // In the order the sections are refreshed.
  EXPECT_LT(lines.find("settings.section language"), lines.find("settings.section order-print"));
  EXPECT_LT(lines.find("settings.section van"), lines.find("settings.section store"));
  for (int i = 0; i < TfrmSettings::kSectionCount; ++i) EXPECT_EQ(host_->CreatedSectionFrame(i), nullptr);
  EXPECT_EQ(FromQ(host_->lblTitle->text()), "Settings");
  EXPECT_EQ(FromQ(host_->SectionButton(TfrmSettings::kDeliverySection)->Caption()), "Delivery App Integration");
}

TEST_F(SettingsHostTest, LongCaptionsWidenTheNavigationUpToItsCap) {
  Open();
  EXPECT_EQ(host_->NavigationWidth(), 220);
  EXPECT_EQ(host_->pnlSectionNav->width(), 220);
  EXPECT_EQ(host_->pnlSectionHost->x(), 256);
  // A caption wider than 184 pixels widens the column by what it lacks.
  const std::string wide(22, 'W');
  // The override is found by the Korean and English pair, and reaches the button only with the
  // ApplyLanguageStrings call that follows.
  SetTextOverride("보안", "Security", wide);
  host_->ApplyLanguageStrings();
  QFont f = host_->SectionButton(TfrmSettings::kSecuritySection)->font();
  // The caption is measured in the button's own font, plus 36 for the space around it. A text of
  // 200 needs 236; one of 300 needs 336 and is held at 320.
  const int needed = MeasureTextWidth(&f, ToQ(wide)) + 36;
  // Without this check a narrow font could leave the column at its normal 220, and no widening
  // would be tested.
  ASSERT_GT(needed, 220);
  EXPECT_EQ(host_->NavigationWidth(), std::min(needed, 320));
  // Far wider: 320 at 96 dpi, 400 at 120.
  SetTextOverride("보안", "Security", std::string(80, 'W'));
  host_->ApplyLanguageStrings();
  EXPECT_EQ(host_->NavigationWidth(), 320);
  EXPECT_EQ(host_->pnlSectionNav->width(), 320);
  // Rescaling alone must renew the width, as ApplyLanguageStrings is not called again: 320 * 120 /
  // 96 = 400.
  SetFormPixelsPerInch(host_, 120);
  EXPECT_EQ(host_->NavigationWidth(), 400);
}

TEST_F(SettingsHostTest, ANarrowContentPanelLeavesTheSectionHostNoWidth) {
  // Even a content panel of the full 260 would give 260 - 220 - 60 = -20, so the width has to stop
  // at 0.
  Open(260, 400);
  EXPECT_EQ(host_->pnlSectionHost->width(), 0);
  host_->resize(1024, 768);
  Pump();
  EXPECT_EQ(host_->pnlSectionHost->width(), host_->pnlContent->width() - 220 - 60);
}

TEST_F(SettingsHostTest, ScreenshotsInBothLanguagesAndSizes) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
      // Open overwrites the pointer, so the previous host is deleted first. On the first pass it
      // is null and nothing happens; TearDown deletes the last one.
      delete host_;
      Open(size.width(), size.height());
      host_->ShowSection(TfrmSettings::kStoreSection);
      auto* store = qobject_cast<TfraSettingsStoreSection*>(host_->CreatedSectionFrame(TfrmSettings::kStoreSection));
      // Null if the frame is missing or of another type; the test stops here because the next
      // lines use it.
      ASSERT_NE(store, nullptr);
      EXPECT_EQ(FromQ(store->lblSectionTitle->text()), lang == TAppLang::Korean ? "매장·POS" : "Store and POS");
      EXPECT_EQ(store->parentWidget(), host_->pnlSectionHost);
      EXPECT_EQ(store->width(), host_->pnlSectionHost->width());
      // Language and size are both in the name, as in settings-host-ko-1024x768, so the four
      // pictures don't overwrite each other.
      SaveScreenshot(host_, std::string("settings-host-") + (lang == TAppLang::Korean ? "ko-" : "en-") +
                                std::to_string(size.width()) + "x" + std::to_string(size.height()));
    }
  }
}

}  // namespace
}  // namespace varnel
