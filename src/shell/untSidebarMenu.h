#pragma once
// The main window's slide-in side menu, 320 pixels wide: a header with the
// store's title and a one-line subtitle, the account block (avatar, name
// and status, and either the sign-in choices or the logout and web
// back-office buttons), a scrolling two-column grid of menu tiles, and a
// footer with the version, a hidden force-update button, remote help and
// the language choice.
//
// The frame decides nothing itself: every tile and button fires an event
// the main window binds. It owns its layout (a compact one at most 800
// pixels high), its texts in the UI language, the three looks, the avatar
// and the language choice.
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QString>

#include <array>
#include <functional>
#include <string>

#include "ui/AppPanel.h"
#include "ui/AppSidebarItem.h"
#include "ui/AppSocialButton.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfraSidebarMenu : public TAppPanel {
  Q_OBJECT
 public:
  static constexpr int kFrameWidth = 320;
  static constexpr int kTileCount = 9;
  // Tiles in layout order.
  enum TTile { tShiftOpen, tShiftClose, tHistory, tQuickReport, tMenu, tCoupons, tTableManagement, tAi, tSettings };

  explicit TfraSidebarMenu(QWidget* parent = nullptr);

  // Once, after the frame is parented.
  void Initialize();
  void SetHeaderTexts(const std::string& title, const std::string& subtitle);
  // Stored only; SetLoginState shows it.
  void SetUserInfo(const std::string& displayName, const std::string& statusText, const std::string& avatarPath,
                   const std::string& provider);
  void SetLastSignInMethod(const std::string& method);
  void SetLoginState(bool signedIn, const std::string& nameCaption, const std::string& statusCaption);
  // 0 clears; otherwise the tile whose active index it is (1 history ... 9 AI).
  void SetActiveItem(int index);
  void ApplyTexts();
  // Whether the remote-help button offers remote help or only the guide.
  void SetRemoteHelpSupported(bool supported);

  bool IsCompact() const;
  void Relayout();
  void LayoutMenuItems();
  void RefreshLoginUi();
  // Shows the text in the label, shortened with "…" to the width (at least 1).
  static void FitLabelText(QLabel* label, const QString& text, int maxWidth);
  // The language button's menu and picking one of its languages.
  void OpenLanguageMenu();
  void ChooseLanguage(int langIndex);
  // The version label's double click.
  void ToggleForceUpdateButton();

  // Events; each fires only when bound.
  std::function<void()> OnCloseClick, OnHistoryClick, OnQuickReportClick, OnShiftOpenClick, OnShiftCloseClick,
      OnMenuClick, OnCouponClick, OnTableManagementClick, OnSettingsClick, OnAiAssistantClick, OnLoginLogoutClick,
      OnWebAdminClick, OnUpdateClick, OnRemoteHelpClick, OnLanguageChanged;
  std::function<void(const std::string& provider)> OnSocialLoginClick;

  bool SignedIn() const { return FSignedIn; }
  const std::string& Provider() const { return FProvider; }
  const std::string& HeaderTitle() const { return FTitle; }
  const std::string& HeaderSubtitle() const { return FSubtitle; }
  TAppSidebarItem* Tile(TTile tile) const { return FTiles[tile]; }
  QScrollArea* MenuScrollBox() const { return FScrollBox; }
  QWidget* MenuScrollContent() const { return FScrollContent; }
  QMenu* LanguageMenu() const { return FLanguageMenu; }
  // What the avatar circle shows: 0 person glyph, 1 picture, 2 initial.
  int AvatarKind() const { return FAvatarKind; }

  TAppPanel* pnlRoot = nullptr;
  TAppPanel* pnlHeader = nullptr;
  QLabel* lblStoreName = nullptr;
  QLabel* lblMode = nullptr;
  TAppTileButton* btnClose = nullptr;
  TAppPanel* pnlHeaderDivider = nullptr;
  TAppPanel* pnlUserInfo = nullptr;
  TAppPaintBox* imgAvatar = nullptr;
  QLabel* lblAvatar = nullptr;
  QLabel* lblUserName = nullptr;
  QLabel* lblUserStatus = nullptr;
  QLabel* imgProviderBadge = nullptr;
  TAppTileButton* btnLoginLogout = nullptr;
  TAppSocialButton* btnKakao = nullptr;
  TAppSocialButton* btnGoogle = nullptr;
  TAppTileButton* btnWebAdmin = nullptr;
  TAppPanel* pnlUserDivider = nullptr;
  TAppPanel* pnlMenuList = nullptr;
  TAppPanel* pnlFooter = nullptr;
  TAppPanel* pnlFooterDivider = nullptr;
  QLabel* lblVersion = nullptr;
  TAppTileButton* btnForceUpdate = nullptr;
  TAppTileButton* btnRemoteHelp = nullptr;
  TAppTileButton* btnLanguage = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyThemeColors();
  void BuildAccountButtons();
  void BuildFooter();
  void BuildTiles();
  void ConfigureMenuItem(TAppSidebarItem* item, const QString& caption, const QString& description, int icon);
  void ConfigureTiles();
  void LayoutHeaderBlock();
  void LayoutAccount();
  void LayoutFooter();
  void UpdateProviderBadge();
  void UpdateAvatar();
  void PaintAvatar(QPainter& canvas);
  void StyleFooterButton(TAppTileButton* button, int points);
  void Fire(const std::function<void()>& event) const;

  std::array<TAppSidebarItem*, kTileCount> FTiles{};
  QScrollArea* FScrollBox = nullptr;
  QWidget* FScrollContent = nullptr;
  QMenu* FLanguageMenu = nullptr;
  bool FSignedIn = false;
  std::string FDisplayName, FStatusText, FProvider, FAvatarPath, FLastMethod;
  std::string FTitle, FSubtitle;
  bool FRelayoutRunning = false;
  bool FInitialized = false;
  bool FRemoteHelpSupported = false;
  int FActiveIndex = 0;
  int FAvatarKind = 0;
  QImage FAvatarImage;
};

}  // namespace varnel
