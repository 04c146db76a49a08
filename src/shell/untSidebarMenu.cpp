/*
 * Builds a side menu from a header, an account block, a two-column tile list and a footer. The
 * constructor makes the fixed parts; Initialize adds the remaining buttons, the footer and the
 * tiles, and must run before the menu is used. Setters store texts and account data,
 * RefreshLoginUi turns the account data into labels, badge and avatar, and Relayout sizes the
 * blocks from top to bottom. Clicks leave through std::function events. FInitialized holds back
 * work on controls that do not exist yet, and FRelayoutRunning stops a layout pass from starting
 * another.
 */
#include "shell/untSidebarMenu.h"

#include <QActionGroup>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <exception>

#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "printing/OrderPrintSettingsService.h"
#include "shell/ShellLabels.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

constexpr int kLeft = 24;
constexpr int kRight = 296;
constexpr int kAccountWidth = kRight - kLeft;
constexpr int kNameLeft = 84;
constexpr int kNameTop = 20;
constexpr int kStatusTop = 42;
constexpr int kAvatarSize = 48;
// The lowest height LayoutMenuItems squeezes a tile to; if the rows still do not fit, the list
// scrolls instead.
constexpr int kMinTileHeight = 52;

// Where the labels keep the hint they show when their whole text fits.
constexpr const char* kBaseHintProperty = "varnelBaseHint";

const TUiTextPair kMainMenu{"기본 메뉴", "Main Menu"};
const TUiTextPair kSignInHint{"로그인하고 더 많은 기능 사용해 보세요", "Sign in to unlock more features"};
const TUiTextPair kGuest{"게스트", "Guest"};
const TUiTextPair kAdmin{"관리자", "Admin"};
const TUiTextPair kLoggedIn{"로그인됨", "Logged In"};

const char kPersonSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
    "<circle cx=\"12\" cy=\"8.2\" r=\"4.2\" fill=\"#FFFFFF\"/>"
    "<path d=\"M3.8 20.4c0-4.1 3.7-6.9 8.2-6.9s8.2 2.8 8.2 6.9c0 .6-.4 1-1 1H4.8c-.6 0-1-.4-1-1z\" "
    "fill=\"#FFFFFF\"/></svg>";

// Tiles in layout order: icon of the primary set and the index SetActiveItem marks.
struct TTileDef {
  TUiTextPair Caption;
  TUiTextPair Description;
  int Icon;
  // This number is separate from the position in the table: Shift Open is at position 0 but is
  // marked by 3. No tile uses 0, because SetActiveItem takes it as no tile at all.
  int ActiveIndex;
};
// The order is shared with kEvents and kNames in BuildTiles and with the tile constants tested in
// ConfigureTiles. A row moved here alone would get another tile's handler and object name.
const TTileDef kTileDefs[TfraSidebarMenu::kTileCount] = {
    {{"개점", "Shift Open"}, {"준비금 입력 · 돈통 열기", "Enter opening cash and open drawer"}, 7, 3},
    {{"마감", "Shift Close"}, {"시재 실사 · 일일 마감 정산", "Count cash and close shift"}, 8, 4},
    {{"판매 내역", "Sales History"}, {"리포트", "Reports"}, 9, 1},
    {{"영업속보", "Quick Report"}, {"당일 총매출·결제·인기 메뉴를 빠르게 확인", "Same-day sales, payments, and top menus"}, 10, 2},
    {{"메뉴 관리", "Menu Management"}, {"판매상품 관리", "Manage Products"}, 4, 5},
    {{"쿠폰", "Coupons"}, {"종이 쿠폰 발급·조회·재인쇄", "Issue, list, and reprint paper coupons"}, 11, 6},
    {{"테이블 관리", "Table Management"}, {"그룹·테이블 배치", "Manage table layout"}, 3, 7},
    {{"AI 비서", "AI Assistant"}, {"자연어로 매출 요약 및 사용법 질문", "Ask questions about sales and POS in natural language"}, 12, 9},
    {{"환경 설정", "Settings"}, {"설정", "Settings"}, 6, 8},
};

QFont PixelFont(int pixels, bool bold) {
  QFont f(kUiFontFamily);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFont(font);
  DisableLabelAccelChar(label);
  return label;
}

TAppPanel* NewPanel(QWidget* parent, const char* name, TColor color) { return NewNamedPanel(parent, name, color); }

TColor AccountPanelColor() { return ByTheme<TColor>(0xF9FAFB, 0x2A2F9A, 0xEDE6D8); }
TColor DividerColor() { return ByTheme<TColor>(0xCBD5E1, 0x2A2F9A, 0x97897B); }

// The hint is kept in a property as well as in the tooltip, because FitLabelText may overwrite the
// tooltip with the full text of a shortened label and needs the original to put back later.
void SetBaseHint(QLabel* label, const QString& hint) {
  label->setProperty(kBaseHintProperty, hint);
  label->setToolTip(hint);
}

}  // namespace

// Makes the parts that exist from the start, with Korean texts as first content. The web admin and
// social buttons, the footer and the tiles stay null until Initialize, which is why other methods
// test for them.
TfraSidebarMenu::TfraSidebarMenu(QWidget* parent) : TAppPanel(parent) {
  setObjectName("fraSidebarMenu");
  SetColor(0xF8FAFC);
  setFont(PixelFont(12, false));
  resize(kFrameWidth, 695);

  pnlRoot = NewPanel(this, "pnlRoot", 0xFFFFFF);
  SetAlign(pnlRoot, TAlign::Client);
  pnlHeader = NewPanel(pnlRoot, "pnlHeader", 0xFFFFFF);
  pnlHeader->resize(kFrameWidth, 97);
  SetAlign(pnlHeader, TAlign::Top);
  lblStoreName = NewLabel(pnlHeader, "lblStoreName", PixelFont(21, true));
  lblStoreName->setText(ToQ(kMainMenu.Korean));
  lblStoreName->move(24, 18);
  SetShellLabelColor(lblStoreName, 0x3B82F6);
  lblMode = NewLabel(pnlHeader, "lblMode", PixelFont(13, false));
  lblMode->setText(ToQ(kSignInHint.Korean));
  lblMode->move(24, 56);
  SetShellLabelColor(lblMode, 0x6B7380);
  btnClose = new TAppTileButton(pnlHeader);
  btnClose->setObjectName("btnClose");
  btnClose->setGeometry(256, 20, 40, 40);
  btnClose->setCursor(Qt::PointingHandCursor);
  btnClose->SetCornerRadius(16);
  // The handler reads OnCloseClick at the moment of the click, so the event may be assigned or
  // changed after construction.
  btnClose->OnClick = [this](TAppBaseButton*) { Fire(OnCloseClick); };
  pnlHeaderDivider = NewPanel(pnlHeader, "pnlHeaderDivider", 0xCBD5E1);
  pnlHeaderDivider->resize(kFrameWidth, 1);
  SetAlign(pnlHeaderDivider, TAlign::Bottom);

  pnlUserInfo = NewPanel(pnlRoot, "pnlUserInfo", 0xF9FAFB);
  pnlUserInfo->resize(kFrameWidth, 132);
  SetAlign(pnlUserInfo, TAlign::Top);
  imgAvatar = new TAppPaintBox(pnlUserInfo);
  imgAvatar->setObjectName("imgAvatar");
  imgAvatar->setGeometry(24, 16, kAvatarSize, kAvatarSize);
  imgAvatar->OnPaint = [this](QPainter& canvas, TAppPaintBox*) { PaintAvatar(canvas); };
  lblAvatar = NewLabel(pnlUserInfo, "lblAvatar", PixelFont(13, true));
  lblAvatar->setText("G");
  lblAvatar->setAlignment(Qt::AlignCenter);
  lblAvatar->setGeometry(24, 16, kAvatarSize, kAvatarSize);
  // The letter covers the whole avatar box, so mouse events are let through to the paint box
  // beneath it.
  lblAvatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetShellLabelColor(lblAvatar, 0xFFFFFF);
  lblUserName = NewLabel(pnlUserInfo, "lblUserName", PixelFont(15, true));
  lblUserName->setText(ToQ(kGuest.Korean));
  lblUserName->move(kNameLeft, kNameTop);
  SetShellLabelColor(lblUserName, 0x1F3137);
  lblUserStatus = NewLabel(pnlUserInfo, "lblUserStatus", PixelFont(13, false));
  lblUserStatus->setText(ToQ("로그인 필요"));
  lblUserStatus->move(kNameLeft, kStatusTop);
  SetShellLabelColor(lblUserStatus, 0x6B7380);
  imgProviderBadge = new QLabel(pnlUserInfo);
  imgProviderBadge->setObjectName("imgProviderBadge");
  imgProviderBadge->hide();
  btnLoginLogout = new TAppTileButton(pnlUserInfo);
  btnLoginLogout->setObjectName("btnLoginLogout");
  btnLoginLogout->setGeometry(24, 76, 272, 40);
  btnLoginLogout->SetCaption(ToQ("로그인"));
  btnLoginLogout->setFont(PixelFont(13, true));
  btnLoginLogout->SetCornerRadius(8);
  btnLoginLogout->OnClick = [this](TAppBaseButton*) { Fire(OnLoginLogoutClick); };
  pnlUserDivider = NewPanel(pnlUserInfo, "pnlUserDivider", 0xCBD5E1);
  pnlUserDivider->resize(kFrameWidth, 1);
  SetAlign(pnlUserDivider, TAlign::Bottom);

  pnlMenuList = NewPanel(pnlRoot, "pnlMenuList", 0xFFFFFF);
  SetAlign(pnlMenuList, TAlign::Client);
}

// An event that nobody has assigned is skipped; calling an empty std::function would throw.
void TfraSidebarMenu::Fire(const std::function<void()>& event) const {
  if (event) event();
}

// ---- building ----

void TfraSidebarMenu::Initialize() {
  ApplyThemeColors();
  btnClose->SetCaption(QString());
  btnClose->SetImages(UiAssets().DarkIcons);
  btnClose->SetImageIndex(kIconClose);
  btnClose->SetIconSpacing(0);
  btnClose->SetBaseColor(0xFAFAFA);
  btnClose->SetHoverColor(0xF3F4F6);
  btnClose->SetPressedColor(0xE5E7EB);
  btnClose->SetBorderColor(0xCBD5E1);
  btnClose->SetTextColor(0x1F2937);
  btnClose->SetCornerRadius(12);
  btnClose->SetHint(ToQ(UiText("닫기", "Close")));
  SetAnchors(btnClose, akTop | akRight);
  // The theme style comes after the plain colours, so whatever it sets takes precedence over them.
  if (IsScoreboardTheme())
    ApplyScoreboardPrimaryStyle(btnClose);
  else if (IsStorybookTheme())
    ApplyStorybookNormalStyle(btnClose);

  // Background and border take the colour of the account panel, so at rest the button shows as
  // mere text on it and gets a visible shape when hovered or pressed.
  const TColor account = AccountPanelColor();
  btnLoginLogout->SetBaseColor(account);
  btnLoginLogout->SetBorderColor(account);
  btnLoginLogout->SetHoverColor(ByTheme<TColor>(0xF3F4F6, 0x363CB0, 0xE2D9C8));
  btnLoginLogout->SetPressedColor(ByTheme<TColor>(0xE5E7EB, 0x464CC4, 0xFFFDF8));
  btnLoginLogout->SetTextColor(ByTheme<TColor>(0x6B7280, 0xD4D6F6, 0x5E554D));
  btnLoginLogout->setFont(MakeUiFont(10, false));
  btnLoginLogout->SetCornerRadius(6);
  btnLoginLogout->SetImages(nullptr);

  // Each group is built on the first call and reused afterwards, so calling Initialize again does
  // not create a second set of controls.
  if (!btnWebAdmin) BuildAccountButtons();
  if (!pnlFooter) BuildFooter();
  if (!FScrollBox) BuildTiles();
  // Initialize starts in the signed-out state, so SetLoginState has to be called after it to show
  // an account.
  FSignedIn = false;
  FTitle = FromQ(lblStoreName->text());
  FSubtitle = FromQ(lblMode->text());
  pnlRoot->installEventFilter(this);
  // Must be set before the calls below: ApplyTexts, RefreshLoginUi and Relayout all return at once
  // while it is false.
  FInitialized = true;
  ApplyTexts();
  RefreshLoginUi();
  Relayout();
  SetActiveItem(0);
}

void TfraSidebarMenu::ApplyThemeColors() {
  const TColor root = ByTheme<TColor>(0xFFFFFF, 0x363CB0, 0xF7F4EB);
  pnlRoot->SetColor(root);
  pnlHeader->SetColor(root);
  pnlMenuList->SetColor(root);
  pnlUserInfo->SetColor(AccountPanelColor());
  pnlHeaderDivider->SetColor(DividerColor());
  pnlUserDivider->SetColor(DividerColor());
  // In the plain theme this block is skipped and the labels keep the colours given to them in the
  // constructor.
  if (IsStyledTheme()) {
    const TColor name = ByTheme<TColor>(0, 0xFFFFFF, 0x1C1714);
    const TColor status = ByTheme<TColor>(0, 0xD4D6F6, 0x5E554D);
    SetShellLabelColor(lblStoreName, name);
    SetShellLabelColor(lblUserName, name);
    SetShellLabelColor(lblMode, status);
    SetShellLabelColor(lblUserStatus, status);
  }
}

// Creates the web admin button and the two social buttons without positions. LayoutAccount places
// them and shows either the first or the other two, depending on FSignedIn.
void TfraSidebarMenu::BuildAccountButtons() {
  btnWebAdmin = new TAppTileButton(pnlUserInfo);
  btnWebAdmin->setObjectName("btnWebAdmin");
  btnWebAdmin->SetImages(UiAssets().PrimaryIcons);
  btnWebAdmin->SetImageIndex(2);
  btnWebAdmin->SetIconSpacing(8);
  btnWebAdmin->setFont(MakeUiFont(10, true));
  btnWebAdmin->SetCornerRadius(8);
  btnWebAdmin->SetBaseColor(0xEFF6FF);
  btnWebAdmin->SetBorderColor(0xEFF6FF);
  btnWebAdmin->SetHoverColor(0xDCEEFC);
  btnWebAdmin->SetPressedColor(0xC1E2F9);
  btnWebAdmin->SetTextColor(0x3B82F6);
  btnWebAdmin->setCursor(Qt::PointingHandCursor);
  if (IsScoreboardTheme())
    ApplyScoreboardPrimaryStyle(btnWebAdmin);
  else if (IsStorybookTheme())
    ApplyStorybookNormalStyle(btnWebAdmin);
  btnWebAdmin->OnClick = [this](TAppBaseButton*) { Fire(OnWebAdminClick); };

  auto social = [this](const char* name, uint8_t provider, const char* code) {
    auto* b = new TAppSocialButton(pnlUserInfo);
    b->setObjectName(name);
    b->SetProvider(provider);
    b->setFont(MakeUiFont(10, true));
    b->setCursor(Qt::PointingHandCursor);
    // The handler outlives this call, so it holds its own copy of the code and not the pointer.
    const std::string providerCode = code;
    b->OnClick = [this, providerCode](TAppBaseButton*) {
      if (OnSocialLoginClick) OnSocialLoginClick(providerCode);
    };
    return b;
  };
  btnKakao = social("btnKakao", TAppSocialButton::kProviderKakao, "kakao");
  btnKakao->SetBaseColor(0xFEE500);
  btnKakao->SetBorderColor(0xFEE500);
  btnKakao->SetHoverColor(0xF5DC00);
  btnKakao->SetPressedColor(0xF5DC00);
  btnKakao->SetTextColor(0x000000);
  btnGoogle = social("btnGoogle", TAppSocialButton::kProviderGoogle, "google");
  btnGoogle->SetBaseColor(0xFFFFFF);
  btnGoogle->SetBorderColor(0x747775);
  btnGoogle->SetHoverColor(0xF3F4F6);
  btnGoogle->SetPressedColor(0xF3F4F6);
  btnGoogle->SetTextColor(0x1F1F1F);
}

void TfraSidebarMenu::StyleFooterButton(TAppTileButton* button, int points) {
  button->setFont(MakeUiFont(points, false));
  button->SetBaseColor(0xFFFFFF);
  button->SetHoverColor(0xF3F4F6);
  button->SetPressedColor(0xE5E7EB);
  button->SetBorderColor(0xCBD5E1);
  button->SetTextColor(0x1F2937);
  button->SetCornerRadius(8);
  button->setCursor(Qt::PointingHandCursor);
  if (IsScoreboardTheme())
    ApplyScoreboardPrimaryStyle(button);
  else if (IsStorybookTheme())
    ApplyStorybookNormalStyle(button);
}

void TfraSidebarMenu::BuildFooter() {
  pnlFooter = NewPanel(pnlRoot, "pnlFooter", ByTheme<TColor>(0xFFFFFF, 0x363CB0, 0xF7F4EB));
  pnlFooter->resize(kFrameWidth, 132);
  SetAlign(pnlFooter, TAlign::Bottom);
  pnlFooterDivider = NewPanel(pnlFooter, "pnlFooterDivider", DividerColor());
  pnlFooterDivider->resize(kFrameWidth, 1);
  SetAlign(pnlFooterDivider, TAlign::Top);
  lblVersion = NewLabel(pnlFooter, "lblVersion", MakeUiFont(8, false));
  lblVersion->setText(ToQ(GetAppVersion()));
  lblVersion->setCursor(Qt::PointingHandCursor);
  SetShellLabelColor(lblVersion, ByTheme<TColor>(0x6B7280, 0xD4D6F6, 0x5E554D));
  // A label has no click event of its own here; eventFilter watches it for the double click that
  // shows or hides the update button.
  lblVersion->installEventFilter(this);
  btnForceUpdate = new TAppTileButton(pnlFooter);
  btnForceUpdate->setObjectName("btnForceUpdate");
  StyleFooterButton(btnForceUpdate, 9);
  btnForceUpdate->OnClick = [this](TAppBaseButton*) { Fire(OnUpdateClick); };
  // Starts hidden until ToggleForceUpdateButton shows it. LayoutFooter reads this state to choose
  // the footer's height.
  btnForceUpdate->hide();
  btnRemoteHelp = new TAppTileButton(pnlFooter);
  btnRemoteHelp->setObjectName("btnRemoteHelp");
  StyleFooterButton(btnRemoteHelp, 9);
  btnRemoteHelp->OnClick = [this](TAppBaseButton*) { Fire(OnRemoteHelpClick); };
  btnLanguage = new TAppTileButton(pnlFooter);
  btnLanguage->setObjectName("btnLanguage");
  StyleFooterButton(btnLanguage, 10);
  btnLanguage->OnClick = [this](TAppBaseButton*) { OpenLanguageMenu(); };
  // One menu object serves for the life of the frame; OpenLanguageMenu empties and refills it each
  // time.
  FLanguageMenu = new QMenu(this);
  FLanguageMenu->setObjectName("mnuLanguage");
}

void TfraSidebarMenu::BuildTiles() {
  FScrollBox = new QScrollArea(pnlMenuList);
  FScrollBox->setObjectName("sbxMenu");
  FScrollBox->setFrameShape(QFrame::NoFrame);
  FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // LayoutMenuItems sizes the content itself, since it decides whether the tiles fill the view or
  // run past it. An automatic resize would work against that.
  FScrollBox->setWidgetResizable(false);
  SetAlign(FScrollBox, TAlign::Client);
  // Created without a parent because setWidget below hands the panel over to the scroll area,
  // which then owns it.
  FScrollContent = NewPanel(nullptr, "pnlMenuTiles", ByTheme<TColor>(0xFFFFFF, 0x363CB0, 0xF7F4EB));
  FScrollBox->setWidget(FScrollContent);
  FScrollBox->viewport()->setAutoFillBackground(true);
  QPalette pal = FScrollBox->viewport()->palette();
  pal.setColor(QPalette::Window, ToQColor(ByTheme<TColor>(0xFFFFFF, 0x363CB0, 0xF7F4EB)));
  FScrollBox->viewport()->setPalette(pal);
  // The viewport can change size without the root panel doing so, and the tiles must then be
  // placed again.
  FScrollBox->viewport()->installEventFilter(this);
  using TEvent = std::function<void()> TfraSidebarMenu::*;
  // Holds pointers to the event members, not the events themselves. Each tile looks its member up
  // when clicked, so handlers assigned after BuildTiles still run. The entries follow the row
  // order of kTileDefs.
  static const TEvent kEvents[kTileCount] = {
      &TfraSidebarMenu::OnShiftOpenClick, &TfraSidebarMenu::OnShiftCloseClick, &TfraSidebarMenu::OnHistoryClick,
      &TfraSidebarMenu::OnQuickReportClick, &TfraSidebarMenu::OnMenuClick, &TfraSidebarMenu::OnCouponClick,
      &TfraSidebarMenu::OnTableManagementClick, &TfraSidebarMenu::OnAiAssistantClick,
      &TfraSidebarMenu::OnSettingsClick};
  static const char* const kNames[kTileCount] = {"tileShiftOpen", "tileShiftClose", "tileHistory",
                                                 "tileQuickReport", "tileMenu", "tileCoupons",
                                                 "tileTableManagement", "tileAiAssistant", "tileSettings"};
  for (int i = 0; i < kTileCount; ++i) {
    auto* tile = new TAppSidebarItem(FScrollContent);
    tile->setObjectName(kNames[i]);
    const TEvent event = kEvents[i];
    tile->OnClick = [this, event](TAppBaseButton*) { Fire(this->*event); };
    FTiles[static_cast<size_t>(i)] = tile;
  }
}

// Gives a tile its texts, icon and theme colours. The description also serves as the hint. It is
// run again on each language change, so it must not depend on the tile being new.
void TfraSidebarMenu::ConfigureMenuItem(TAppSidebarItem* item, const QString& caption, const QString& description,
                                        int icon) {
  item->SetCaption(caption);
  item->SetDescription(description);
  item->SetHint(description);
  item->SetCompactTile(true);
  item->SetImageIndex(icon);
  item->SetNormalColor(ByTheme<TColor>(0xF9FAFB, 0x464CC4, 0xEDE6D8));
  item->SetActiveColor(ByTheme<TColor>(0xEFF6FF, 0x16808C, 0xFFE58F));
  item->SetActiveTextColor(ByTheme<TColor>(0x3B82F6, 0xFFFFFF, 0x1C1714));
  item->SetHoverFillColor(ByTheme<TColor>(0xF3F4F6, 0x464CC4, 0xE2D9C8));
  item->SetAccentColor(ByTheme<TColor>(0x3B82F6, 0x2BB3C0, 0x2E2620));
  item->SetTextColor(ByTheme<TColor>(0x1F2937, 0xFFFFFF, 0x1C1714));
  item->SetDescriptionColor(ByTheme<TColor>(0x6B7280, 0xD4D6F6, 0x5E554D));
  item->SetBorderColor(ByTheme<TColor>(0xCBD5E1, 0x464CC4, 0x97897B));
  // In this theme the icon set itself shows the active state, so it has to agree with
  // item->Active(). SetActiveItem makes the same choice whenever the mark moves.
  if (IsScoreboardTheme())
    item->SetImages(item->Active() ? UiAssets().GetPrimaryIconsWhite() : UiAssets().GetPrimaryIconsDisabled());
  else
    item->SetImages(UiAssets().PrimaryIcons);
}

void TfraSidebarMenu::ConfigureTiles() {
  if (!FScrollBox) return;
  // On a terminal with the Sub role the shift open, shift close and coupon tiles are hidden. Quick
  // report follows its own setting. A Sub terminal with quick report off therefore shows 9 - 3 - 1
  // = 5 tiles.
  const bool sub = TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub;
  const bool quickReport = TOrderPrintSettingsService::GetQuickReportEnabled();
  for (int i = 0; i < kTileCount; ++i) {
    const TTileDef& def = kTileDefs[i];
    TAppSidebarItem* tile = FTiles[static_cast<size_t>(i)];
    ConfigureMenuItem(tile, ToQ(UiText(def.Caption)), ToQ(UiText(def.Description)), def.Icon);
    bool shown = true;
    if (i == tShiftOpen || i == tShiftClose || i == tCoupons) shown = !sub;
    if (i == tQuickReport) shown = quickReport;
    // Only the visibility changes here. The gap a hidden tile leaves is closed by the next
    // LayoutMenuItems, which numbers the shown tiles afresh.
    tile->setVisible(shown);
  }
}

// ---- texts and account ----

void TfraSidebarMenu::ApplyTexts() {
  // The buttons captioned below are created by Initialize, so an earlier call has to do nothing.
  // The header title and subtitle are not translated here: they stay as SetHeaderTexts last gave
  // them, and the owner can renew them on OnLanguageChanged.
  if (!FInitialized) return;
  btnClose->SetHint(ToQ(UiText("닫기", "Close")));
  btnKakao->SetCaption(ToQ(UiText("카카오로 시작하기", "Continue with Kakao")));
  btnGoogle->SetCaption(ToQ(UiText("Google로 시작하기", "Continue with Google")));
  btnWebAdmin->SetCaption(ToQ(UiText("웹 백오피스", "Web back office")));
  btnForceUpdate->SetCaption(ToQ(UiText("강제 업데이트", "Force update")));
  lblVersion->setText(ToQ(GetAppVersion()));
  ConfigureTiles();
  // ConfigureTiles has just set the icons and colours again, so the stored mark is applied once
  // more on top.
  SetActiveItem(FActiveIndex);
  RefreshLoginUi();
  Relayout();
}

void TfraSidebarMenu::SetRemoteHelpSupported(bool supported) {
  FRemoteHelpSupported = supported;
  if (FInitialized) Relayout();
}

void TfraSidebarMenu::SetHeaderTexts(const std::string& title, const std::string& subtitle) {
  // The full texts are kept apart from the labels, because a label may hold a version cut to the
  // width. Each layout fits the text again from these members.
  FTitle = title;
  FSubtitle = subtitle;
  if (FInitialized) LayoutHeaderBlock();
}

// Stores the account data without touching the screen. It shows at the next RefreshLoginUi, so
// call this before SetLoginState when signing in.
void TfraSidebarMenu::SetUserInfo(const std::string& displayName, const std::string& statusText,
                                  const std::string& avatarPath, const std::string& provider) {
  FDisplayName = displayName;
  FStatusText = statusText;
  FAvatarPath = avatarPath;
  // Trimmed and lowered, since UpdateProviderBadge compares exactly: " Kakao " is stored as
  // "kakao" and gets its badge.
  FProvider = LowerAscii(TrimText(provider));
}

// Stored as given and shown at the next RefreshLoginUi. Later comparisons are exact, with
// "store_id", "kakao" and "google" as the values that change something.
void TfraSidebarMenu::SetLastSignInMethod(const std::string& method) { FLastMethod = method; }

void TfraSidebarMenu::SetLoginState(bool signedIn, const std::string& nameCaption, const std::string& statusCaption) {
  FSignedIn = signedIn;
  if (!nameCaption.empty()) lblUserName->setText(ToQ(nameCaption));
  if (!statusCaption.empty()) lblUserStatus->setText(ToQ(statusCaption));
  RefreshLoginUi();
}

// The order of steps matters. The full texts are set first, because UpdateProviderBadge builds its
// hint from the status label before LayoutAccount may shorten it. The badge also moves the status
// label, which changes the width left for its text. The tiles come last, since the account block's
// new height changes the room they have.
void TfraSidebarMenu::RefreshLoginUi() {
  if (!FInitialized) return;
  if (FSignedIn) {
    lblUserName->setText(ToQ(FDisplayName.empty() ? UiText(kAdmin) : FDisplayName));
    lblUserStatus->setText(ToQ(FStatusText.empty() ? UiText(kLoggedIn) : FStatusText));
    btnLoginLogout->SetCaption(ToQ(UiText("로그아웃", "Logout")));
  } else {
    lblUserName->setText(ToQ(UiText(kGuest)));
    lblUserStatus->setText(ToQ(UiText("소셜 계정으로 간편하게 시작하세요", "Start quickly with a social account")));
    btnLoginLogout->SetCaption(ToQ(FLastMethod == "store_id"
                                       ? UiText("매장 ID로 로그인 (최근) ›", "Sign in with Store ID (recent) ›")
                                       : UiText("매장 ID로 로그인 ›", "Sign in with Store ID ›")));
  }
  UpdateProviderBadge();
  LayoutAccount();
  UpdateAvatar();
  LayoutMenuItems();
}

void TfraSidebarMenu::UpdateProviderBadge() {
  const bool kakao = FProvider == "kakao", google = FProvider == "google";
  // Without a signed-in Kakao or Google account there is no badge, so the status label moves back
  // under the name and loses the provider hint an earlier account may have left.
  if (!FSignedIn || (!kakao && !google)) {
    imgProviderBadge->hide();
    lblUserStatus->move(lblUserName->x(), lblUserStatus->y());
    SetBaseHint(lblUserStatus, QString());
    return;
  }
  const int size = IsScoreboardTheme() ? 18 : 16;
  const QImage logo = IsScoreboardTheme() ? SocialLogoBadge(google, size, AccountPanelColor())
                                          : SocialLogoBitmap(google, size, AccountPanelColor());
  imgProviderBadge->setPixmap(QPixmap::fromImage(logo));
  imgProviderBadge->setToolTip(ToQ(google ? UiText("Google 계정", "Google account")
                                          : UiText("카카오 계정", "Kakao account")));
  const int statusHeight = QFontMetrics(lblUserStatus->font()).height();
  // Centres the badge on the status line without letting it rise above kStatusTop. A text height
  // of 22 and a size of 16 give 42 + 3 = 45; a height of 12 and a size of 18 would give 39 and
  // stay at 42.
  const int top = std::max(kStatusTop, kStatusTop + (statusHeight - size) / 2);
  imgProviderBadge->setGeometry(lblUserName->x(), top, size, size);
  imgProviderBadge->show();
  // The status text starts after the badge and a gap of 6, so with the name at 84 and a badge of
  // 16 it starts at 106.
  lblUserStatus->move(lblUserName->x() + size + 6, lblUserStatus->y());
  SetBaseHint(lblUserStatus, ToQ(FProvider + " · ") + lblUserStatus->text());
}

// Shows the text whole if it fits, otherwise the longest beginning that fits with an ellipsis.
// Callers should pass the full text, because a shortened one cannot be widened again. A cut text
// appears in full as the tooltip unless the label has a base hint, which then takes precedence.
void TfraSidebarMenu::FitLabelText(QLabel* label, const QString& text, int maxWidth) {
  maxWidth = std::max(maxWidth, 1);
  const QFontMetrics fm(label->font());
  const QString baseHint = label->property(kBaseHintProperty).toString();
  auto show = [&](const QString& shown) {
    label->setText(shown);
    label->resize(fm.horizontalAdvance(shown) + 1, fm.height());
  };
  if (fm.horizontalAdvance(text) <= maxWidth) {
    show(text);
    label->setToolTip(baseHint);
    return;
  }
  // Cutting works on whole code points. Cutting the UTF-16 string could split a surrogate pair and
  // leave half a character before the ellipsis.
  const QList<uint> chars = text.toUcs4();
  // The result when not even one character fits: the bare ellipsis is shown, even if it is wider
  // than maxWidth.
  QString fitted = QString::fromUtf8("…");
  for (qsizetype n = chars.size(); n >= 1; --n) {
    const QString candidate = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), n) +
                              QString::fromUtf8("…");
    if (fm.horizontalAdvance(candidate) <= maxWidth) {
      fitted = candidate;
      break;
    }
  }
  show(fitted);
  label->setToolTip(baseHint.isEmpty() ? text : baseHint);
}

// ---- layout ----

bool TfraSidebarMenu::IsCompact() const {
  // A height of 800 is still compact and 801 is not. A height of 0, as before the panel has a
  // size, counts as not compact.
  const int h = pnlRoot ? pnlRoot->contentsRect().height() : 0;
  return h > 0 && h <= 800;
}

void TfraSidebarMenu::Relayout() {
  // Resizing the panels can send resize events back through eventFilter. The flag makes such a
  // nested call return, so a pass does not restart itself.
  if (FRelayoutRunning || !FInitialized) return;
  FRelayoutRunning = true;
  try {
    LayoutHeaderBlock();
    LayoutAccount();
    LayoutFooter();
    // Must come after the three blocks have their heights and before the tiles: the tile list gets
    // the space that is left over, and LayoutMenuItems measures it.
    RealignControls(pnlRoot);
    LayoutMenuItems();
  } catch (...) {
    // If the flag stayed set after an exception, each later Relayout would return at its first
    // line and the menu would stop following its size.
    FRelayoutRunning = false;
    throw;
  }
  FRelayoutRunning = false;
}

void TfraSidebarMenu::LayoutHeaderBlock() {
  const bool compact = IsCompact();
  pnlHeader->resize(pnlHeader->width(), compact ? 72 : 97);
  // Uses the frame's own width as long as the root panel has none. The close button is placed from
  // w before the title is fitted, because the title ends 8 pixels short of it: with w at 320 the
  // button starts at 256 and the title gets 256 - 24 - 8 = 224.
  const int w = pnlRoot->contentsRect().width() > 0 ? pnlRoot->contentsRect().width() : kFrameWidth;
  lblStoreName->setFont(PixelFont(compact ? 18 : 21, true));
  lblStoreName->move(24, compact ? 12 : 18);
  lblMode->move(24, compact ? 42 : 56);
  if (compact)
    btnClose->setGeometry(w - 60, 14, 36, 36);
  else
    btnClose->setGeometry(w - 64, 20, 40, 40);
  // The close button always shows beside the title.
  FitLabelText(lblStoreName, ToQ(FTitle), std::max(btnClose->x() - lblStoreName->x() - 8, 1));
  FitLabelText(lblMode, ToQ(FSubtitle), w - lblMode->x() - 24);
}

// Places the account block for the current sign-in state and sets its height from the last row. It
// runs inside Relayout and also alone from RefreshLoginUi.
void TfraSidebarMenu::LayoutAccount() {
  if (!btnWebAdmin) return;
  const bool compact = IsCompact();
  const int firstRow = compact ? 64 : 76, buttonH = compact ? 34 : 40, gap = compact ? 6 : 8,
            smallH = compact ? 24 : 28, bottomPad = compact ? 6 : 10;
  btnWebAdmin->setVisible(FSignedIn);
  btnKakao->setVisible(!FSignedIn);
  btnGoogle->setVisible(!FSignedIn);
  const int nameHeight = QFontMetrics(lblUserName->font()).height();
  if (FSignedIn) {
    // Signed in, the button shrinks to its caption and sits at the right on the name's line. A
    // width of 60 puts it at 236, which leaves the name 236 - 84 - 8 = 144 pixels.
    const int w = btnLoginLogout->PreferredWidth(0, 8);
    const int left = kRight - w;
    const int top = lblUserName->y() + (nameHeight - smallH) / 2;
    btnLoginLogout->setGeometry(left, top, w, smallH);
    btnLoginLogout->raise();
    // Fitted from the stored values and not from the label, whose text may already have been cut
    // by an earlier pass.
    FitLabelText(lblUserName, ToQ(FDisplayName.empty() ? UiText(kAdmin) : FDisplayName),
                 left - lblUserName->x() - 8);
    FitLabelText(lblUserStatus, ToQ(FStatusText.empty() ? UiText(kLoggedIn) : FStatusText),
                 left - lblUserStatus->x() - 8);
    btnWebAdmin->setGeometry(kLeft, firstRow, kAccountWidth, buttonH);
    // Gives 76 + 40 + 10 = 126 pixels, or 64 + 34 + 6 = 104 when compact.
    pnlUserInfo->resize(pnlUserInfo->width(), firstRow + buttonH + bottomPad);
  } else {
    FitLabelText(lblUserName, ToQ(UiText(kGuest)), kRight - lblUserName->x());
    FitLabelText(lblUserStatus, lblUserStatus->text(), kRight - lblUserStatus->x());
    btnKakao->setGeometry(kLeft, firstRow, kAccountWidth, buttonH);
    btnGoogle->setGeometry(kLeft, firstRow + buttonH + gap, kAccountWidth, buttonH);
    const QString recent = ToQ(UiText("최근", "Recent"));
    btnKakao->SetBadgeText(FLastMethod == "kakao" ? recent : QString());
    btnGoogle->SetBadgeText(FLastMethod == "google" ? recent : QString());
    const int w = btnLoginLogout->PreferredWidth(60, 20);
    // The store-ID button goes below both social buttons. Normally Google is at 76 + 40 + 8 = 124,
    // this button at 168 and the panel 206 high; when compact the values are 104, 142 and 172.
    const int top = btnGoogle->y() + buttonH + 4;
    btnLoginLogout->setGeometry(kRight - w, top, w, smallH);
    pnlUserInfo->resize(pnlUserInfo->width(), top + smallH + bottomPad);
  }
  // When called alone, the changed height has to be passed on to the neighbouring panels here.
  // Inside Relayout this is left out, since that method realigns once after the footer is sized.
  if (!FRelayoutRunning) {
    RealignControls(pnlRoot);
  }
}

void TfraSidebarMenu::LayoutFooter() {
  if (!pnlFooter) return;
  // isHidden reports the button's own state. isVisible would also be false while a parent is not
  // shown, and the layout would then drop a button that is meant to appear.
  const bool forceShown = !btnForceUpdate->isHidden();
  // The compact footer has one row of buttons and no room for the update button, so showing that
  // button brings back the tall form even in a low window.
  const bool compactFooter = IsCompact() && !forceShown;
  const TAppLang lang = GetAppLang();
  const std::string native = AppLangNativeName(lang);
  if (FRemoteHelpSupported)
    btnRemoteHelp->SetCaption(
        ToQ(compactFooter ? UiText("원격 도움", "Remote Help") : UiText("원격 도움 받기", "Get Remote Help")));
  else
    btnRemoteHelp->SetCaption(
        ToQ(compactFooter ? UiText("도움말", "Help") : UiText("도움말 (원격 안내)", "Help (Remote Guide)")));
  btnLanguage->SetCaption(ToQ(compactFooter ? native : UiText("언어 (Language)", "Language") + ": " + native));
  if (compactFooter) {
    lblVersion->setGeometry(24, 8, 272, 16);
    btnRemoteHelp->setGeometry(24, 28, 132, 30);
    btnLanguage->setGeometry(164, 28, 132, 30);
    btnForceUpdate->setGeometry(24, 28, 272, 30);
    pnlFooter->resize(pnlFooter->width(), 68);
    return;
  }
  lblVersion->setGeometry(24, 12, 272, 17);
  // y runs down the rows. Without the update button, help is at 34, language at 82 and the footer
  // is 132 high. With it, help moves to 74, language to 122 and the height becomes 172.
  int y = 34;
  if (forceShown) {
    btnForceUpdate->setGeometry(24, 34, 272, 32);
    y = 74;
  }
  btnRemoteHelp->setGeometry(24, y, 272, 32);
  y += 32;
  btnLanguage->setGeometry(24, y + 16, 272, 36);
  pnlFooter->resize(pnlFooter->width(), y + 66);
}

// Arranges the shown tiles in two columns and makes them fit the height by shrinking gaps, then
// margins, then tiles, before it allows scrolling.
void TfraSidebarMenu::LayoutMenuItems() {
  if (!FScrollBox) return;
  std::vector<TAppSidebarItem*> tiles;
  for (TAppSidebarItem* t : FTiles)
    if (!t->isHidden()) tiles.push_back(t);
  // Nothing to place; the return also keeps rows above zero for the division further down.
  if (tiles.empty()) return;
  const bool compact = IsCompact();
  const int hMargin = compact ? 10 : 12;
  int vMargin = compact ? 6 : 10;
  const int colGap = compact ? 6 : 8;
  int rowGap = compact ? 4 : 8;
  const int baseHeight = compact ? 56 : 64;
  const int width = std::max(FScrollBox->width(), 240);
  // At a width of 320 the normal layout gives (320 - 24 - 8) / 2 = 144 per column. The lower
  // bounds keep sizes positive while the box has no real width yet.
  const int colWidth = std::max((width - 2 * hMargin - colGap) / 2, 96);
  const int count = static_cast<int>(tiles.size());
  // Rounds up, so 9 tiles take 5 rows and 7 take 4.
  const int rows = (count + 1) / 2;
  const int available = std::max(FScrollBox->height(), 1);
  int tileHeight = baseHeight;
  // All tiles share the height of the one that needs most at this column width, so the rows stay
  // even.
  for (TAppSidebarItem* t : tiles) tileHeight = std::max(tileHeight, t->CompactTileHeight(colWidth));
  // Reads the current gap, margin and tile height on each call, so the loops below see their own
  // progress. Five rows of 64 need 320 + 20 + 32 = 372. With 340 available the gap falls to 2,
  // giving 348, and the margin to 6, giving exactly 340.
  auto needed = [&] { return rows * tileHeight + 2 * vMargin + std::max(rows - 1, 0) * rowGap; };
  while (needed() > available && rowGap > 2) --rowGap;
  while (needed() > available && vMargin > 4) --vMargin;
  // The last resort, after gap and margin have reached 2 and 4. With 300 available, five rows get
  // (300 - 8 - 8) / 5 = 56 each. With 250 the result would be 46, so 52 is used, the total is 276
  // and the list scrolls. The min keeps tiles from growing here.
  if (needed() > available)
    tileHeight = std::min(tileHeight, std::max((available - 2 * vMargin - std::max(rows - 1, 0) * rowGap) / rows,
                                               kMinTileHeight));
  for (int i = 0; i < count; ++i) {
    const int col = i % 2, row = i / 2;
    const int left = col * (colWidth + colGap) + hMargin;
    const int top = row * (tileHeight + rowGap) + vMargin;
    // With an odd count the last tile has no neighbour and spans both columns, for example 2 * 144
    // + 8 = 296 wide.
    const bool alone = i == count - 1 && col == 0;
    tiles[static_cast<size_t>(i)]->setGeometry(left, top, alone ? 2 * colWidth + colGap : colWidth, tileHeight);
  }
  const int total = needed();
  // One pixel of overflow is tolerated: with 250 available, a total of 251 does not scroll and 252
  // does.
  const bool scroll = available + 1 < total;
  FScrollBox->setVerticalScrollBarPolicy(scroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Without scrolling the panel fills the whole height, so its colour also covers the area below
  // the tiles.
  FScrollContent->resize(width, scroll ? total : available);
  // A position left from an earlier, longer list would otherwise keep the top tiles out of view.
  if (!scroll) FScrollBox->verticalScrollBar()->setValue(0);
}

// ---- avatar ----

void TfraSidebarMenu::UpdateAvatar() {
  // Chooses what PaintAvatar draws: kind 0 is the figure for a signed-out user, 1 the picture and
  // 2 a coloured disc with a letter. Clearing the old picture first keeps one account's image from
  // remaining for the next.
  FAvatarImage = QImage();
  if (FSignedIn && !FAvatarPath.empty() && QFileInfo::exists(ToQ(FAvatarPath))) {
    QImage image(ToQ(FAvatarPath));
    // A file that exists but cannot be decoded gives a null image, and the avatar falls back to
    // the letter.
    if (!image.isNull()) FAvatarImage = image;
  }
  if (!FSignedIn) {
    FAvatarKind = 0;
    lblAvatar->hide();
  } else if (!FAvatarImage.isNull()) {
    FAvatarKind = 1;
    lblAvatar->hide();
  } else {
    FAvatarKind = 2;
    // Takes the first whole code point, so a character outside the basic plane is not halved. An
    // empty name gives "A".
    const QList<uint> chars = ToQ(FDisplayName).toUcs4();
    const QString initial =
        chars.isEmpty() ? QString("A") : QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 1).toUpper();
    lblAvatar->setText(initial);
    lblAvatar->show();
    lblAvatar->raise();
  }
  // Requests a repaint, because the kind and the picture are read by PaintAvatar and changing them
  // alone redraws nothing.
  imgAvatar->update();
}

void TfraSidebarMenu::PaintAvatar(QPainter& canvas) {
  const int w = imgAvatar->width(), h = imgAvatar->height();
  canvas.fillRect(0, 0, w, h, ToQColor(AccountPanelColor()));
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Half a pixel less than the box allows, 23.5 for a box of 48, so the smoothed edge of the
  // circle is not cut off at the border.
  const double radius = std::min(w, h) / 2.0 - 0.5;
  const QPointF centre(w / 2.0, h / 2.0);
  QPainterPath circle;
  circle.addEllipse(centre, radius, radius);
  if (FAvatarKind == 1) {
    // Cuts the largest centred square, so the picture is not distorted by scaling: 300 by 200 is
    // cut to 200 by 200 starting at x = 50.
    const int side = std::min(FAvatarImage.width(), FAvatarImage.height());
    const QImage square = FAvatarImage.copy((FAvatarImage.width() - side) / 2, (FAvatarImage.height() - side) / 2,
                                            side, side);
    const QImage scaled = BoxResample(square.convertToFormat(QImage::Format_ARGB32_Premultiplied), w, h);
    // The clip makes the square picture round; the corners keep the panel colour filled in above.
    canvas.setClipPath(circle);
    canvas.drawImage(0, 0, scaled);
    canvas.setClipping(false);
    return;
  }
  const TColor fill = FAvatarKind == 0 ? ByTheme<TColor>(0x94A3B8, 0x5A60CA, 0x94A3B8)
                                       : ByTheme<TColor>(0x3B82F6, 0x16808C, 0x3B82F6);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(ToQColor(fill));
  canvas.drawPath(circle);
  if (FAvatarKind == 0) {
    // The figure takes 11/20 of the box: 48 gives 26, drawn at an offset of 11. For kind 2 just
    // the disc is painted here, and lblAvatar above it supplies the letter.
    const int glyph = std::min(w, h) * 11 / 20;
    const QImage person = RenderSvgText(QByteArray(kPersonSvg), glyph, clNone);
    canvas.drawImage((w - glyph) / 2, (h - glyph) / 2, person);
  }
}

// ---- active tile, language, footer ----

void TfraSidebarMenu::SetActiveItem(int index) {
  // Remembered even when there are no tiles yet, because ApplyTexts passes it back in after the
  // tiles have been configured again.
  FActiveIndex = index;
  if (!FScrollBox) return;
  for (int i = 0; i < kTileCount; ++i) {
    TAppSidebarItem* tile = FTiles[static_cast<size_t>(i)];
    // Compares with the table's ActiveIndex, not the loop position: an index of 3 marks Shift
    // Open. An index of 0 or one found in no row clears all marks.
    const bool active = index != 0 && kTileDefs[i].ActiveIndex == index;
    tile->SetActive(active);
    if (IsScoreboardTheme())
      tile->SetImages(active ? UiAssets().GetPrimaryIconsWhite() : UiAssets().GetPrimaryIconsDisabled());
  }
}

void TfraSidebarMenu::OpenLanguageMenu() {
  // Refilled on each opening, so the tick always matches the language in force at that moment.
  FLanguageMenu->clear();
  auto* group = new QActionGroup(FLanguageMenu);
  group->setExclusive(true);
  const TAppLang current = GetAppLang();
  for (int i = 0; i < AppLangCount(); ++i) {
    const TAppLang lang = ClampAppLang(i);
    QAction* action = FLanguageMenu->addAction(ToQ(AppLangNativeName(lang)));
    action->setCheckable(true);
    action->setChecked(lang == current);
    action->setData(i);
    group->addAction(action);
    // Carries the index by value, since the loop variable is gone by the time an entry is chosen.
    // popup returns without waiting, and the choice arrives later through this connection.
    connect(action, &QAction::triggered, this, [this, i] { ChooseLanguage(i); });
  }
  FLanguageMenu->popup(btnLanguage->mapToGlobal(QPoint(0, btnLanguage->height())));
}

void TfraSidebarMenu::ChooseLanguage(int langIndex) {
  const TAppLang chosen = ClampAppLang(langIndex);
  const TAppLang previous = GetAppLang();
  // Choosing the current language ends here, so nothing is saved and OnLanguageChanged is not
  // raised.
  if (chosen == previous) return;
  SetAppLang(chosen);
  try {
    SaveAppLangToDb();
  } catch (const std::exception& e) {
    // Goes back to the old language before the message is built. The menu's texts have not changed
    // yet, as ApplyTexts runs only after a successful save, so screen and setting still agree.
    SetAppLang(previous);
    AppShowMessage(UiText("언어 설정을 저장하지 못했습니다: ", "Could not save language: ") + UserErrorText(e));
    return;
  }
  // This menu is translated first, so a handler of OnLanguageChanged finds it already in the new
  // language.
  ApplyTexts();
  Fire(OnLanguageChanged);
}

void TfraSidebarMenu::ToggleForceUpdateButton() {
  btnForceUpdate->setVisible(btnForceUpdate->isHidden());
  // The footer's height depends on this button, and the tile list gets what is left, so all blocks
  // are laid out again.
  Relayout();
}

bool TfraSidebarMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlRoot && event->type() == QEvent::Resize) {
    Relayout();
  } else if (FScrollBox && watched == FScrollBox->viewport() && event->type() == QEvent::Resize) {
    // During a Relayout the resize needs no answer, because that pass ends with LayoutMenuItems
    // itself.
    if (!FRelayoutRunning) LayoutMenuItems();
  } else if (watched == lblVersion && event->type() == QEvent::MouseButtonDblClick) {
    ToggleForceUpdateButton();
    // Ends the double click here. The resize events above are not consumed and go on to the base
    // class, so the watched widgets still handle them.
    return true;
  }
  return TAppPanel::eventFilter(watched, event);
}

}  // namespace varnel
