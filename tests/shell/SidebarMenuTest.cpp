// The side menu offscreen: its tiles by role and switch, the grid that
// gives room before it scrolls, the compact layout of a short window, the
// account block signed in and out, fitted texts, the language choice, and
// screenshots in the three looks.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/OrderPrintSettingsService.h"
#include "shell/untSidebarMenu.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// Builds the side menu at a chosen height, feeds it state through its setters, and reads back
// geometry, captions and visibility. The role, the quick-report switch and the language live
// outside the menu in settings and services, so tests set them before they build it, except where
// a change on a living menu is the point. One menu exists per fixture, and building another
// destroys the one before. Screenshots are saved along the way for viewing, while the checks use
// exact numbers and single pixels.
class SidebarMenuTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
  }
  // The menu goes first, while the dialogs, the shared assets and the database it may use still
  // exist.
  void TearDown() override {
    menu_.reset();
    dialogs_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // Replaces the fixture's menu, so a reference from an earlier call dangles afterwards; copy any
  // value needed for a comparison before calling again.
  TfraSidebarMenu& Make(int height) {
    menu_ = std::make_unique<TfraSidebarMenu>();
    menu_->resize(TfraSidebarMenu::kFrameWidth, height);
    menu_->Initialize();
    menu_->show();
    Pump();
    // Laid out once more after the show and its pending events, so that the tests read positions
    // for the final size.
    menu_->Relayout();
    return *menu_;
  }
  // Signed in with a social account or the store id.
  void SignIn(TfraSidebarMenu& m, const std::string& name, const std::string& status, const std::string& avatar,
              const std::string& provider) {
    m.SetUserInfo(name, status, avatar, provider);
    m.SetLoginState(true, "0001", "AI");
    m.SetHeaderTexts("Cafe One", "Logged In");
    Pump();
  }
  // Gives the tiles in enum order, which the tests use as grid order: 0 and 1 form the first row,
  // 2 and 3 the second. isHidden asks about the tile's own flag, so a tile scrolled out of sight
  // still counts.
  std::vector<TAppSidebarItem*> ShownTiles(TfraSidebarMenu& m) {
    std::vector<TAppSidebarItem*> out;
    for (int i = 0; i < TfraSidebarMenu::kTileCount; ++i) {
      auto* t = m.Tile(static_cast<TfraSidebarMenu::TTile>(i));
      if (!t->isHidden()) out.push_back(t);
    }
    return out;
  }

  // Declared before the menu, so that even without TearDown the menu would be destroyed first.
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TfraSidebarMenu> menu_;
};

TEST_F(SidebarMenuTest, ASubTerminalWithoutTheQuickReportGetsFiveTilesTheLastAloneAcrossBothColumns) {
  // Both settings are stored before Make, so the menu is built with them.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TOrderPrintSettingsService::SetQuickReportEnabled(false);
  TfraSidebarMenu& m = Make(900);
  const auto tiles = ShownTiles(m);
  // Of the nine tiles, the quick report is gone by its switch; shift open, shift close and coupons
  // are the others missing on a sub-terminal.
  ASSERT_EQ(tiles.size(), 5u);
  using T = TfraSidebarMenu;
  EXPECT_EQ(tiles[0], m.Tile(T::tHistory));
  EXPECT_EQ(tiles[1], m.Tile(T::tMenu));
  EXPECT_EQ(tiles[2], m.Tile(T::tTableManagement));
  EXPECT_EQ(tiles[3], m.Tile(T::tAi));
  EXPECT_EQ(tiles[4], m.Tile(T::tSettings));
  // Two columns: row 1 history and menu, row 2 tables and AI, settings alone.
  EXPECT_EQ(tiles[0]->y(), tiles[1]->y());
  EXPECT_LT(tiles[0]->x(), tiles[1]->x());
  EXPECT_EQ(tiles[2]->y(), tiles[3]->y());
  EXPECT_GT(tiles[2]->y(), tiles[0]->y());
  EXPECT_GT(tiles[4]->y(), tiles[2]->y());
  // The lone tile starts at the left edge of the first column and ends at the right edge of the
  // second.
  EXPECT_EQ(tiles[4]->x(), tiles[0]->x());
  EXPECT_EQ(tiles[4]->geometry().right(), tiles[1]->geometry().right()) << "full width";
  SaveScreenshot(&m, "sidebar-sub-five-tiles");
}

TEST_F(SidebarMenuTest, ShortOfRoomTheGridGivesUpGapsThenTileHeightBeforeItScrolls) {
  TOrderPrintSettingsService::SetQuickReportEnabled(true);
  TfraSidebarMenu& tall = Make(1000);
  ASSERT_EQ(ShownTiles(tall).size(), 9u);
  // Copied now because the next Make destroys this menu.
  const int normalHeight = ShownTiles(tall)[0]->height();
  // bottom() is the last pixel inside the tile, hence the extra 1: a tile at y 0 that is 60 high
  // has bottom 59, and a next row at 68 gives 68 - 59 - 1 = 8. Tile 2 is the first of the second
  // row.
  const int normalGap = ShownTiles(tall)[2]->y() - ShownTiles(tall)[0]->geometry().bottom() - 1;
  EXPECT_EQ(normalGap, 8);
  EXPECT_EQ(tall.MenuScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  // 600 high: compact constants, and the five rows are squeezed.
  TfraSidebarMenu& m = Make(600);
  const auto tiles = ShownTiles(m);
  const int available = m.MenuScrollBox()->height();
  const int gap = tiles[2]->y() - tiles[0]->geometry().bottom() - 1;
  // The gap shrinks from 8 to between 2 and 4, and the tiles lose height as well but keep at least
  // 52.
  EXPECT_LE(gap, 4);
  EXPECT_GE(gap, 2);
  EXPECT_GE(tiles[0]->height(), 52) << "never below 52";
  EXPECT_LT(tiles[0]->height(), normalHeight);
  // The height the rows take up, counted from the top of the scrolled content.
  const int needed = tiles.back()->geometry().bottom() + 1;
  // Whether the rows fit here is left open; only the scroll bar has to agree with the result. One
  // pixel over is tolerated: with 300 available, 301 needed keeps the bar off and 302 turns it on.
  if (needed > available + 1)
    EXPECT_EQ(m.MenuScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  else
    EXPECT_EQ(m.MenuScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  SaveScreenshot(&m, "sidebar-600-high");

  // Much less room: the tiles stay 52 high and the box scrolls.
  TfraSidebarMenu& small = Make(480);
  // Nine tiles make five rows, which at 52 each need 260 before any gap, more than this menu has
  // left for them.
  EXPECT_EQ(ShownTiles(small)[0]->height(), 52);
  EXPECT_EQ(small.MenuScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_GT(small.MenuScrollContent()->height(), small.MenuScrollBox()->height());
}

TEST_F(SidebarMenuTest, AtMost800HighItIsCompactUntilTheForceUpdateButtonShows) {
  TfraSidebarMenu& m = Make(768);
  EXPECT_TRUE(m.IsCompact());
  EXPECT_EQ(m.pnlHeader->height(), 72);
  // The button shrinks from 40 to 36 but keeps its right edge: 260 + 36 and 256 + 40 both give
  // 296, where the wide buttons below end too.
  EXPECT_EQ(m.btnClose->geometry(), QRect(260, 14, 36, 36));
  EXPECT_EQ(m.btnKakao->geometry(), QRect(24, 64, 272, 34));
  EXPECT_EQ(m.btnGoogle->geometry(), QRect(24, 104, 272, 34));
  EXPECT_EQ(m.pnlFooter->height(), 68);
  // The two halves and their gap fill the full button width: 132 + 8 + 132 = 272.
  EXPECT_EQ(m.btnRemoteHelp->geometry(), QRect(24, 28, 132, 30));
  EXPECT_EQ(m.btnLanguage->geometry(), QRect(164, 28, 132, 30)) << "side by side";
  EXPECT_EQ(m.btnLanguage->Caption().toStdString(), "한국어");
  EXPECT_TRUE(m.btnForceUpdate->isHidden());
  SaveScreenshot(&m, "sidebar-compact-signed-out");

  // A double click on the version shows the force-update button: normal footer.
  QTest::mouseDClick(m.lblVersion, Qt::LeftButton);
  Pump();
  EXPECT_FALSE(m.btnForceUpdate->isHidden());
  EXPECT_EQ(m.btnForceUpdate->Caption().toStdString(), "강제 업데이트");
  // The footer is now stacked although the menu is still 768 high: 34 + 32 + 8 = 74 for the help
  // button, 74 + 32 + 16 = 122 for the language button, and 122 + 36 + 14 = 172 for the footer.
  EXPECT_EQ(m.btnForceUpdate->geometry(), QRect(24, 34, 272, 32));
  EXPECT_EQ(m.btnRemoteHelp->geometry(), QRect(24, 74, 272, 32));
  EXPECT_EQ(m.btnLanguage->geometry(), QRect(24, 122, 272, 36));
  EXPECT_EQ(m.pnlFooter->height(), 172);
  // At full width the caption has room for the word before the language name, which the half-width
  // button leaves out.
  EXPECT_EQ(m.btnLanguage->Caption().toStdString(), "언어 (Language): 한국어");

  TfraSidebarMenu& tall = Make(900);
  EXPECT_FALSE(tall.IsCompact());
  EXPECT_EQ(tall.pnlHeader->height(), 97);
  EXPECT_EQ(tall.btnClose->geometry(), QRect(256, 20, 40, 40));
  EXPECT_EQ(tall.btnKakao->geometry(), QRect(24, 76, 272, 40));
  // Forty less than the 172 above, which is the force-update row of 32 and its gap of 8.
  EXPECT_EQ(tall.pnlFooter->height(), 132);
  EXPECT_EQ(tall.btnRemoteHelp->Caption().toStdString(), "도움말 (원격 안내)");
  tall.SetRemoteHelpSupported(true);
  EXPECT_EQ(tall.btnRemoteHelp->Caption().toStdString(), "원격 도움 받기");
  SaveScreenshot(&tall, "sidebar-normal-signed-out");
}

TEST_F(SidebarMenuTest, FittedTextsEndInAnEllipsisAndKeepTheWholeTextAsHint) {
  QLabel label;
  label.setFont(MakeUiFont(10, false));
  // Measured with the label's own font, so the widths below are exact for the text it shows.
  const QFontMetrics fm(label.font());
  struct TCase {
    QString Text;
    int Width;
    bool Whole;
  };
  const QString longName = QString::fromUtf8("아주 아주 긴 이름의 매장 본점 카페");
  // The limit is tested from both sides: a width equal to the text keeps it whole, one pixel less
  // cuts it. At width 1 no letter fits and the ellipsis stands alone.
  const TCase cases[] = {
      {"Cafe", 200, true},
      {longName, fm.horizontalAdvance(longName), true},
      {longName, fm.horizontalAdvance(longName) - 1, false},
      {longName, 40, false},
      {longName, 1, false},
  };
  for (const TCase& c : cases) {
    label.setToolTip(QString());
    // An invalid QVariant removes the dynamic property, so no case inherits a hint from the one
    // before.
    label.setProperty("varnelBaseHint", QVariant());
    TfraSidebarMenu::FitLabelText(&label, c.Text, c.Width);
    if (c.Whole) {
      EXPECT_EQ(label.text(), c.Text);
      EXPECT_TRUE(label.toolTip().isEmpty());
    } else {
      EXPECT_TRUE(label.text().endsWith(QString::fromUtf8("…"))) << label.text().toStdString();
      // The lone ellipsis is exempt from the width check, since it can be wider than the room
      // given.
      EXPECT_TRUE(label.text() == QString::fromUtf8("…") || fm.horizontalAdvance(label.text()) <= c.Width);
      // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
      // the whole one.
      EXPECT_TRUE(c.Text.startsWith(label.text().chopped(1)));
      EXPECT_EQ(label.toolTip(), c.Text);
    }
  }
  // A store name too wide for the header.
  TfraSidebarMenu& m = Make(900);
  m.SetHeaderTexts("The Extraordinarily Long Named Coffee Roastery Downtown", "Logged In");
  const QString shown = m.lblStoreName->text();
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…")));
  // At least 8 pixels stay free before the close button.
  EXPECT_LE(m.lblStoreName->geometry().right(), m.btnClose->x() - 8);
  EXPECT_EQ(m.lblStoreName->toolTip().toStdString(), "The Extraordinarily Long Named Coffee Roastery Downtown");
  m.SetHeaderTexts("Cafe", "Logged In");
  EXPECT_EQ(m.lblStoreName->text().toStdString(), "Cafe");
  EXPECT_TRUE(m.lblStoreName->toolTip().isEmpty()) << "no stale hint of the former name";
}

TEST_F(SidebarMenuTest, SignedOutTheRecentMarkFollowsTheLastSignInMethod) {
  SetAppLang(TAppLang::English);
  TfraSidebarMenu& m = Make(900);
  struct TCase {
    const char* Method;
    const char* StoreIdCaption;
    bool KakaoRecent, GoogleRecent;
  };
  // The store-ID method is marked inside the button's caption, the two social ones by a badge on
  // their button. An empty method marks none.
  const TCase cases[] = {
      {"store_id", "Sign in with Store ID (recent) ›", false, false},
      {"kakao", "Sign in with Store ID ›", true, false},
      {"google", "Sign in with Store ID ›", false, true},
      {"", "Sign in with Store ID ›", false, false},
  };
  for (const TCase& c : cases) {
    // The same menu serves all cases, so a mark left over from the former method would fail the
    // next one.
    m.SetLastSignInMethod(c.Method);
    m.SetLoginState(false, "Guest", "AI");
    EXPECT_EQ(m.btnLoginLogout->Caption().toStdString(), c.StoreIdCaption) << c.Method;
    EXPECT_EQ(m.btnKakao->BadgeText().toStdString(), c.KakaoRecent ? "Recent" : "") << c.Method;
    EXPECT_EQ(m.btnGoogle->BadgeText().toStdString(), c.GoogleRecent ? "Recent" : "") << c.Method;
  }
  EXPECT_EQ(m.lblUserName->text().toStdString(), "Guest");
  EXPECT_EQ(m.lblUserStatus->text().toStdString(), "Start quickly with a social account");
  EXPECT_EQ(m.AvatarKind(), 0) << "the person glyph";
  EXPECT_TRUE(m.btnWebAdmin->isHidden());
  // The store-ID button sits right-aligned under the Google button.
  EXPECT_EQ(m.btnLoginLogout->geometry().right(), 295);
  // One past the inclusive bottom is the first free pixel, and 4 more are the gap. The panel below
  // ends 10 pixels under this button in the same way.
  EXPECT_EQ(m.btnLoginLogout->y(), m.btnGoogle->geometry().bottom() + 1 + 4);
  EXPECT_EQ(m.pnlUserInfo->height(), m.btnLoginLogout->geometry().bottom() + 1 + 10);
}

TEST_F(SidebarMenuTest, SignedInItShowsTheAccountWithItsInitialOrPictureAndTheProviderBadge) {
  SetAppLang(TAppLang::English);
  TfraSidebarMenu& m = Make(900);
  struct TCase {
    const char* Name;
    const char* Initial;
  };
  // A lower-case name gives a capital, an empty one falls back to Admin and its A, and a Korean
  // one gives its whole first syllable, which is several bytes in UTF-8.
  for (const TCase& c : {TCase{"jamie", "J"}, TCase{"", "A"}, TCase{"김철수", "김"}}) {
    SignIn(m, c.Name, "store-1", "", "");
    EXPECT_EQ(m.AvatarKind(), 2);
    EXPECT_EQ(m.lblAvatar->text().toStdString(), c.Initial);
    EXPECT_FALSE(m.lblAvatar->isHidden());
    EXPECT_EQ(m.lblUserName->text().toStdString(), *c.Name ? c.Name : "Admin");
  }
  EXPECT_EQ(m.btnLoginLogout->Caption().toStdString(), "Logout");
  EXPECT_FALSE(m.btnWebAdmin->isHidden());
  EXPECT_TRUE(m.btnKakao->isHidden());
  // The web admin button takes the place the Kakao button has when signed out, and the panel ends
  // 10 below it: 76 + 40 + 10 = 126.
  EXPECT_EQ(m.btnWebAdmin->geometry(), QRect(24, 76, 272, 40));
  EXPECT_EQ(m.pnlUserInfo->height(), 126);
  EXPECT_TRUE(m.imgProviderBadge->isHidden());
  SaveScreenshot(&m, "sidebar-normal-signed-in-initial");

  // A Google account with its picture: the picture fills the circle, the
  // badge stands before the status.
  const std::string picture = DataDir() + "/avatar-test.png";
  // Wider than high, so the picture has to be fitted to the circle; in one plain colour, so that
  // scaling cannot change the pixel compared later.
  QImage image(64, 40, QImage::Format_ARGB32);
  image.fill(QColor(0x10, 0xA0, 0x30));
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  // The blanks and the capital are deliberate: the provider must come out trimmed and in lower
  // case, as the next check shows.
  SignIn(m, "Jamie Lee", "store-1", picture, " Google ");
  EXPECT_EQ(m.Provider(), "google");
  EXPECT_EQ(m.AvatarKind(), 1);
  EXPECT_TRUE(m.lblAvatar->isHidden());
  EXPECT_FALSE(m.imgProviderBadge->isHidden());
  EXPECT_EQ(m.imgProviderBadge->x(), m.lblUserName->x());
  // The status text moves right to make room: it starts 6 pixels after the badge.
  EXPECT_EQ(m.lblUserStatus->x(), m.imgProviderBadge->geometry().right() + 1 + 6);
  EXPECT_GE(m.imgProviderBadge->y(), m.lblUserStatus->y());
  EXPECT_EQ(m.imgProviderBadge->toolTip().toStdString(), "Google account");
  EXPECT_EQ(m.lblUserStatus->toolTip().toStdString(), "google · store-1");
  const QImage shot = m.imgAvatar->grab().toImage();
  EXPECT_EQ(shot.pixelColor(24, 24), QColor(0x10, 0xA0, 0x30));
  SaveScreenshot(&m, "sidebar-normal-signed-in-google");

  // A picture that does not load counts as missing.
  WriteFileBytes(picture, "not a picture");
  // The path is the same as before and only the bytes differ, so the earlier picture must not be
  // shown again; the avatar falls back to the initial.
  SignIn(m, "jamie", "store-1", picture, "kakao");
  EXPECT_EQ(m.AvatarKind(), 2);
  EXPECT_EQ(m.imgProviderBadge->toolTip().toStdString(), "Kakao account");
}

TEST_F(SidebarMenuTest, EveryTileAndButtonFiresItsEventAndTheActiveTileFollowsTheScreen) {
  TfraSidebarMenu& m = Make(900);
  std::vector<std::string> fired;
  // Each handler appends its name to one shared list, so the order of events is checked as well as
  // their number.
  auto note = [&fired](const char* name) { return [&fired, name] { fired.push_back(name); }; };
  m.OnShiftOpenClick = note("shift-open");
  m.OnShiftCloseClick = note("shift-close");
  m.OnHistoryClick = note("history");
  m.OnQuickReportClick = note("quick-report");
  m.OnMenuClick = note("menu");
  m.OnCouponClick = note("coupons");
  m.OnTableManagementClick = note("tables");
  m.OnAiAssistantClick = note("ai");
  m.OnSettingsClick = note("settings");
  m.OnCloseClick = note("close");
  m.OnLoginLogoutClick = note("login");
  m.OnRemoteHelpClick = note("remote-help");
  m.OnSocialLoginClick = [&fired](const std::string& p) { fired.push_back("social:" + p); };
  // Tiles are tapped in enum order, the order of the first nine names expected; a tile that was
  // hidden would be missing from the list.
  for (int i = 0; i < TfraSidebarMenu::kTileCount; ++i) {
    auto* t = m.Tile(static_cast<TfraSidebarMenu::TTile>(i));
    if (!t->isHidden()) Tap(t);
  }
  Tap(m.btnClose);
  Tap(m.btnLoginLogout);
  Tap(m.btnKakao);
  Tap(m.btnGoogle);
  Tap(m.btnRemoteHelp);
  // The force-update button is hidden until the version is double-clicked, so the help button is
  // tapped again and its name ends the list twice.
  Tap(m.btnForceUpdate->isHidden() ? m.btnRemoteHelp : m.btnForceUpdate);
  Pump();
  const std::vector<std::string> expected = {"shift-open", "shift-close", "history", "quick-report", "menu",
                                             "coupons",    "tables",      "ai",      "settings",     "close",
                                             "login",      "social:kakao", "social:google", "remote-help",
                                             "remote-help"};
  EXPECT_EQ(fired, expected);

  // The number is not a tile index: history is number 1 here though it stands third among the
  // tiles, 9 is the AI tile, and 0 leaves no tile active.
  m.SetActiveItem(1);
  EXPECT_TRUE(m.Tile(TfraSidebarMenu::tHistory)->Active());
  m.SetActiveItem(9);
  EXPECT_TRUE(m.Tile(TfraSidebarMenu::tAi)->Active());
  EXPECT_FALSE(m.Tile(TfraSidebarMenu::tHistory)->Active());
  m.SetActiveItem(0);
  for (int i = 0; i < TfraSidebarMenu::kTileCount; ++i)
    EXPECT_FALSE(m.Tile(static_cast<TfraSidebarMenu::TTile>(i))->Active());
}

TEST_F(SidebarMenuTest, TheLanguageChoiceSavesAndRetitlesAndASaveFailureChangesNothing) {
  TfraSidebarMenu& m = Make(900);
  int changed = 0;
  m.OnLanguageChanged = [&changed] { ++changed; };
  m.OpenLanguageMenu();
  const auto actions = m.LanguageMenu()->actions();
  // The menu has one action per language, in the same order as the index ChooseLanguage takes.
  ASSERT_EQ(actions.size(), AppLangCount());
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_EQ(actions[1]->text().toStdString(), AppLangNativeName(TAppLang::English));
  m.LanguageMenu()->hide();

  // The language already in use: nothing.
  m.ChooseLanguage(0);
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(dialogs_->Shown.empty());

  // Goes through the menu action itself, which must save the choice, retitle this same menu
  // without building it anew, and report the change once.
  actions[1]->trigger();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(GetAppLang(), TAppLang::English);
  EXPECT_EQ(TServerSessionService::GetAppSetting("app_language"), "en");
  EXPECT_EQ(m.Tile(TfraSidebarMenu::tHistory)->Caption().toStdString(), "Sales History");
  EXPECT_EQ(m.btnKakao->Caption().toStdString(), "Continue with Kakao");
  EXPECT_EQ(m.btnLanguage->Caption().toStdString(), "Language: English");

  // The database refuses the write: the language stays and the user is told.
  ExecSql("CREATE TRIGGER no_language BEFORE INSERT ON app_settings WHEN NEW.setting_key = 'app_language' "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // Index 2 differs from the language in use, so a save is tried, and the trigger aborts it. The
  // language and the change count stay as they were, which holds only if nothing is applied before
  // the save succeeds.
  m.ChooseLanguage(2);
  EXPECT_EQ(GetAppLang(), TAppLang::English);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  // Only the start is compared, as the database's own error text follows it.
  EXPECT_TRUE(StartsWith(dialogs_->Shown[0].Text, "Could not save language: ")) << dialogs_->Shown[0].Text;
}

TEST_F(SidebarMenuTest, TheThreeLooksSignedInAndOut) {
  struct TLook {
    TAppUiTheme Theme;
    const char* Name;
    QColor Root;
    QColor Account;
  };
  const TLook looks[] = {
      {TAppUiTheme::Classic, "classic", QColor(0xFF, 0xFF, 0xFF), QColor(0xF9, 0xFA, 0xFB)},
      {TAppUiTheme::Scoreboard, "scoreboard", QColor(0x36, 0x3C, 0xB0), QColor(0x2A, 0x2F, 0x9A)},
      {TAppUiTheme::Storybook, "storybook", QColor(0xF7, 0xF4, 0xEB), QColor(0xED, 0xE6, 0xD8)},
  };
  for (const TLook& look : looks) {
    // The look is set before Make, so each menu is built in it.
    SetUiTheme(look.Theme, false);
    // One height on each side of the 800 limit, for the compact and the normal layout.
    for (int height : {768, 900}) {
      TfraSidebarMenu& m = Make(height);
      m.SetLastSignInMethod("kakao");
      m.SetLoginState(false, "", "");
      const std::string size = height <= 800 ? "compact" : "normal";
      // Grabbed before the sign-in below, so the colours are checked in the signed-out state and
      // the signed-in one is only saved as a picture.
      QImage shot = m.grab().toImage();
      // This point lies in the header, above and to the left of the close button in both layouts,
      // so it shows the bare background.
      EXPECT_EQ(shot.pixelColor(250, 5), look.Root) << look.Name;
      // Five pixels inside the account panel's corner, left of its contents, which start at 24.
      EXPECT_EQ(shot.pixelColor(5, m.pnlUserInfo->y() + 5), look.Account) << look.Name;
      SaveScreenshot(&m, std::string("sidebar-") + look.Name + "-" + size + "-signed-out");
      SignIn(m, "Jamie", "store-1", "", "kakao");
      m.SetActiveItem(1);
      SaveScreenshot(&m, std::string("sidebar-") + look.Name + "-" + size + "-signed-in");
    }
  }
}

}  // namespace
}  // namespace varnel::test
