#pragma once
// Section 7 of the settings, "Multi POS": what this terminal is in a store
// with several terminals (standalone, the main that runs the local hub, or an
// order sub), the sub's registration and waiting screen, the main's approval
// list, the hub's connection settings and, on a main, web orders and guest QR.
// The section keeps no data of its own: every value is read from and written
// through the multi-terminal and web-order services, and re-read after each
// change.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/LatestRequest.h"
#include "hub/types/MultiPosTypes.h"
#include "settings/screens/SettingsSection.h"
#include "ui/AppOptionItem.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"
#include "weborders/WebOrderApiClient.h"

namespace varnel {

// The error box text of a failed web-order switch, by the service's code
// (compared ignoring ASCII case).
std::string WebOrderEnableFailureText(const std::string& code);
std::string WebOrderDisableFailureText(const std::string& code);
// The device count, then per device its id, status, name and confirm code,
// with separators no such value holds.
std::string DeviceListFingerprint(const TMultiPosDeviceArray& devices);

class TfraSettingsMultiPosSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  static constexpr int kPresetCount = 7;
  static constexpr int kConnectAttempts = 8;
  static constexpr int kConnectRetryMs = 400;

  explicit TfraSettingsMultiPosSection(QWidget* owner, std::function<void()> serverLoginRequest = {});

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;
  void LeaveSection() override;

  void RefreshState();
  void SetBusy(bool busy);
  bool IsBusy() const { return FBusy; }
  bool RequireSignedIn();
  void RefreshQrDeskChecklist();
  bool IsSubWaitingOrBlocked() const;
  void SetNameEditing(bool editing);
  bool IsNameEditing() const { return FNameEditing; }
  void StopPendingTimers();
  // The device list is asked on a worker; when its answer comes (and the
  // section is not busy) it is stored and then tells whether the rows were
  // rebuilt. Until then the rows show the last list.
  void RefreshDeviceList(bool showError, std::function<void(bool rebuilt)> then = {});
  // A background request (device list, device status, web-order mode) is out.
  bool RequestsPending() const;
  int LayoutApprovalRows(int width);
  const TMultiPosDeviceArray& Devices() const { return FDevices; }
  bool IdentifyFlashOn() const { return FFlashOn; }

  // The timers' work, as their ticks run it.
  void StatusPollTick();
  void IdentifyFlashTick();
  void DeviceListTick();

  std::function<void()> OnServerLoginRequest;
  // The hub port "Set this PC as main" stores each time (tests pick a free one).
  int MainSetupPort = 12021;

  QScrollArea* scrollMultiPos = nullptr;
  TAppRoundPanel* pnlMultiPosCard = nullptr;
  QLabel* lblMultiPosTitle = nullptr;
  QLabel* lblMultiPosDescription = nullptr;
  QLabel* lblMultiPosSignIn = nullptr;
  TAppTileButton* btnMultiPosServerLogin = nullptr;
  QLabel* lblMultiPosRole = nullptr;
  QLabel* lblMultiPosStatus = nullptr;
  TAppTileButton* btnSetMain = nullptr;
  TAppTileButton* btnSetSub = nullptr;
  TAppTileButton* btnDisableMultiPos = nullptr;
  TAppTileButton* btnRetest = nullptr;

  // Waiting panel of a sub terminal.
  TAppPanel* pnlWaiting = nullptr;
  QLabel* lblConfirmCode = nullptr;
  QLineEdit* edtDeviceName = nullptr;
  TAppTileButton* btnEditName = nullptr;
  QLabel* lblNameHint = nullptr;
  std::array<TAppTileButton*, kPresetCount> btnPresets{};
  TAppTileButton* btnApplyName = nullptr;
  TAppTileButton* btnCancelName = nullptr;
  QLabel* lblWaitingExplanation = nullptr;
  TAppTileButton* btnCancelRequest = nullptr;
  TAppTileButton* btnRequestAgain = nullptr;
  TAppTileButton* btnWaitingDisable = nullptr;

  // Approval panel of a main terminal; its rows are children named
  // "pnlDeviceRow<index>" with buttons "btnDevice<Action><index>".
  TAppPanel* pnlApproval = nullptr;
  QLabel* lblWaitingHeading = nullptr;
  QLabel* lblApprovedHeading = nullptr;
  QLabel* lblApprovalEmpty = nullptr;

  // Web order and guest QR.
  QLabel* lblWebOrderHeading = nullptr;
  QLabel* lblWebOrderLine = nullptr;
  TAppTileButton* btnWebOrderToggle = nullptr;
  QLabel* lblGuestQrHeading = nullptr;
  TAppOptionItem* optGuestQr = nullptr;
  TAppOptionItem* optTableQr = nullptr;
  TAppOptionItem* optFirstApproval = nullptr;
  TAppOptionItem* optOrdersPaused = nullptr;
  TAppOptionItem* optRepeatSound = nullptr;
  QLabel* lblGuestQrHint = nullptr;
  QLabel* lblDeclineHeading = nullptr;
  std::array<TAppOptionItem*, 4> optDecline{};
  QLabel* lblPolicyHeading = nullptr;
  std::array<TAppOptionItem*, 3> optPolicy{};
  QLabel* lblPolicyHint = nullptr;
  TAppTileButton* btnMakeTableQr = nullptr;
  TAppTileButton* btnReplaceTableQr = nullptr;
  TAppTileButton* btnEnterMainToken = nullptr;
  TAppTileButton* btnResendHall = nullptr;
  TAppTileButton* btnWebOrderMode = nullptr;
  TAppTileButton* btnSubPosMode = nullptr;
  QLabel* lblQrSetupHeading = nullptr;
  QLabel* lblQrSetupChecklist = nullptr;

  // Advanced connection settings.
  QCheckBox* chkAdvanced = nullptr;
  QLabel* lblAdvancedHint = nullptr;
  QLabel* lblAdvertise = nullptr;
  QLineEdit* edtAdvertise = nullptr;
  QLabel* lblHubPort = nullptr;
  QLineEdit* edtHubPort = nullptr;
  TAppTileButton* btnDetectIp = nullptr;
  QCheckBox* chkManualMain = nullptr;
  QLabel* lblManualHost = nullptr;
  QLineEdit* edtManualHost = nullptr;
  QLabel* lblManualPort = nullptr;
  QLineEdit* edtManualPort = nullptr;
  TAppTileButton* btnFindMain = nullptr;
  QLabel* lblAddressLine = nullptr;
  TAppTileButton* btnTestConnection = nullptr;
  TAppTileButton* btnApplyAdvanced = nullptr;

  QTimer* tmrStatusPoll = nullptr;
  QTimer* tmrIdentifyFlash = nullptr;
  QTimer* tmrDeviceList = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One action handler's busy stretch: busy while it lives; when it ends,
  // also by an exception, the busy state clears and the section is read again.
  class TBusyRun {
   public:
    explicit TBusyRun(TfraSettingsMultiPosSection* s);
    ~TBusyRun();
    TBusyRun(const TBusyRun&) = delete;
    TBusyRun& operator=(const TBusyRun&) = delete;

   private:
    TfraSettingsMultiPosSection* FSection;
  };

  void CreateControls();
  void CreateWaitingPanel();
  void CreateApprovalPanel();
  void CreateWebOrderControls();
  void CreateAdvancedControls();
  QLabel* NewHeading(const char* name);
  QLabel* NewHint(const char* name);
  TAppOptionItem* NewOption(const char* name, TAppOptionMarkKind kind, int tag,
                            std::function<void(TAppBaseButton*)> onClick);
  TAppTileButton* NewButton(QWidget* parent, const char* name, bool accent,
                            std::function<void()> onClick);
  void SetStatus(const std::string& text);
  // A handler's result line; it outlives the handler's own closing
  // refresh, which would otherwise put the service's line back.
  void HoldStatus(const std::string& text);
  void PaintNow();
  int ContentWidth() const;
  void LayoutContent();
  int LayoutButtonRow(const std::vector<QWidget*>& controls, int x, int y, int height, int gap);
  int LayoutFlowRow(const std::vector<TAppOptionItem*>& items, int x, int y, int maxWidth, int height, int gap);
  int LayoutWaitingPanel(int y, int W);
  int LayoutWebOrderBlock(int y, int W);
  int LayoutAdvancedBlock(int y, int W);
  void SetConfirmLook(bool flash);
  // An answer that comes while a handler runs is dropped: the handler's own
  // refresh, or the next poll, asks again.
  bool TakesAnswers() const { return !FBusy && !FInRowAction; }
  void DropRequests();

  // Role and registration.
  void RefreshRoleButtons(bool signedIn, TMultiPosRole role);
  void RefreshWaitingPanel(TMultiPosRole role);
  bool PrepareMainLanAddresses(std::string& primary);
  // The set-up's own choice of the address the main publishes first, among
  // all of this PC's addresses or typed; false when the owner cancelled.
  // chosenByOwner: picked on the card now, or kept as the owner chose it
  // before (false for a found address kept while this PC still has it).
  bool ChooseMainAddress(std::string& primary, bool& chosenByOwner);
  bool ProbeMainHub(std::string& errorText);
  void ShowMainConnectFailed(const std::string& errorText);
  void ConnectApprovedSub();
  void RollBackMainRole(TMultiPosRole remembered);
  void HandleSetMainClick();
  void HandleSetSubClick();
  void HandleDisableClick();
  void HandleRetestClick();
  void HandleEditNameClick();
  void HandlePresetClick(int tag);
  void HandleCancelNameClick();
  void HandleApplyNameClick();
  void HandleCancelRequestClick();
  void HandleWaitingDisableClick();
  void HandleRequestAgainClick();
  struct TDeviceStatusAnswer {
    bool Ok = false;
    TMultiPosDeviceInfo Device;
    std::string Error;
  };
  void ApplyDeviceStatus(TMultiPosDeviceStatus status);

  // Approval list.
  struct TDeviceListAnswer {
    bool Ok = false;
    TMultiPosDeviceArray Devices;
    std::string Error;
  };
  bool ApplyDeviceList(const TDeviceListAnswer& answer, bool showError);
  void RebuildApprovalRows();
  bool DeviceForTag(intptr_t tag, TMultiPosDeviceInfo& device) const;
  std::string DuplicateApprovedTerminal(const TMultiPosDeviceInfo& device) const;
  void HandleApproveClick(intptr_t tag);
  void HandleRejectClick(intptr_t tag);
  void HandleRevokeClick(intptr_t tag);
  void HandleRenameDeviceClick(intptr_t tag);
  void HandleFindDeviceClick(intptr_t tag);
  void RestartDeviceListTimer();

  // Web order and guest QR.
  void RefreshWebOrderBlock(bool signedIn, TMultiPosRole role);
  void RequestWebOrderMode();
  void ShowWebOrderMode();
  void HandleWebOrderToggleClick();
  void HandleModeClick(const std::string& target);
  void HandleEnterMainTokenClick();
  void HandleResendHallClick();
  void HandleGuestQrClick();
  void HandleTableQrClick();
  void HandleFirstApprovalClick();
  void HandleOrdersPausedClick();
  void HandleRepeatSoundClick();
  void HandleDeclineClick(int tag);
  void HandlePolicyClick(int tag);
  void RunTableQrBatch(bool regenerate);

  // Advanced.
  void RefreshAdvancedBlock(TMultiPosRole role);
  void HandleDetectIpClick();
  void HandleFindMainClick();
  void HandleTestConnectionClick();
  void HandleApplyAdvancedClick();

  bool FBusy = false;
  bool FStatusHeld = false;
  // A row action is running (perhaps in a question box): the rows, and the
  // button that was tapped, must not be rebuilt under it.
  bool FInRowAction = false;
  bool FNameEditing = false;
  std::string FNameBeforeEditing;
  std::string FDetectedAdvertise;  // what [Detect IP] put in the address field: found, not chosen
  bool FFlashOn = false;
  bool FLaidOut = false;
  bool FWebOrderShown = false;
  TMultiPosDeviceArray FDevices;
  std::string FFingerprint;
  std::vector<QWidget*> FDeviceRows;
  TLatestRequest<TDeviceListAnswer> FDeviceListRequest{"SettingsMultiPos: device list"};
  TLatestRequest<TDeviceStatusAnswer> FDeviceStatusRequest{"SettingsMultiPos: device status"};
  TLatestRequest<TWebOrderApiResult> FModeRequest{"SettingsMultiPos: web-order mode"};
};

}  // namespace varnel
