#pragma once
// The floating card at the bottom right of the main window's workspace that
// shows one thing of the guest queue at a time: a guest order waiting for
// approval (accept, decline with a reason), else the next notice of an order
// received without approval, else an open staff call. The staff answer on
// the card; the answers go to the main window through the events, except
// that the card acknowledges a staff call itself.
#include <QLabel>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {

class TGuestOrderPanel : public TAppRoundPanel {
  Q_OBJECT
 public:
  TGuestOrderPanel(QWidget* owner, QWidget* parent);
  ~TGuestOrderPanel() override;

  // Shows the next thing from the queue, or hides the card.
  void RefreshFromQueue(bool revealHidden);
  // Clears the user's hide and refreshes.
  void Reveal();
  // 16 px from the parent's right and bottom edges, in front, when shown.
  void DockBottomRight();
  // The shown action buttons in the order 1, 2, 4, 3, side by side.
  void LayoutActionButtons();
  // The amount in the store currency with its suffix.
  static std::string FormatAmount(int64_t amount);

  std::function<void(TGuestOrderPanel* sender, const TGuestApprovalItem& approval)> OnAcceptApproval;
  // Reason index 0 sold out, 1 not now, 2 ask staff.
  std::function<void(TGuestOrderPanel* sender, const TGuestApprovalItem& approval, int reasonIndex)>
      OnDeclineApproval;
  std::function<void(TGuestOrderPanel* sender, const std::string& tableId)> OnShowTable;

  static constexpr int kWidth = 380;
  static constexpr int kHeight = 196;

  bool ShowingApproval() const { return FShowingApproval; }
  bool ShowingNotice() const { return FShowingNotice; }
  bool ShowingCall() const { return FShowingCall; }
  bool DeclineMode() const { return FDeclineMode; }
  bool HiddenByUser() const { return FHiddenByUser; }
  const TGuestApprovalItem& ShownApproval() const { return FApproval; }
  QLabel* TitleLabel() const { return lblTitle; }
  QLabel* CounterLabel() const { return lblCounter; }
  QLabel* TableLineLabel() const { return lblTableLine; }
  QLabel* SummaryLabel() const { return lblSummary; }
  QLabel* ItemsLabel() const { return lblItems; }
  TAppPanel* StatusStrip() const { return pnlStatus; }
  TAppTileButton* HideButton() const { return btnHide; }
  TAppTileButton* NextButton() const { return btnNext; }
  // Action buttons 1 to 4 (1 decline / close / show table, 3 the primary).
  TAppTileButton* ActionButton(int number) const { return FActions[number - 1]; }
  QTimer* NoticeTimer() const { return tmrNotice; }

 private:
  TAppTileButton* CreateActionButton(QWidget* parent, std::function<void()> onClick);
  static void StyleActionButton(TAppTileButton* button, bool primary);
  // Button 1 secondary and button 3 primary, the others hidden, laid out.
  void ShowTwoActions(const std::string& secondary, const std::string& primary);
  void ShowApproval(const TGuestApprovalItem& item, int count);
  void ShowNotice(const TGuestNoticeItem& notice);
  void ShowStaffCall(const TGuestCallItem& call, int count);
  void SetStrip(TColor color, const std::string& tableLine);
  void MakeVisible();
  bool GuardPassed() const;
  void HandleAction(int number);
  void HandleNext();
  void HandleHide();
  void HandleNoticeTimer();
  void Decline(int reasonIndex);

  TAppPanel* pnlHeader = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblCounter = nullptr;
  TAppTileButton* btnHide = nullptr;
  TAppPanel* pnlStatus = nullptr;
  QLabel* lblTableLine = nullptr;
  TAppTileButton* btnNext = nullptr;
  QLabel* lblSummary = nullptr;
  QLabel* lblItems = nullptr;
  TAppTileButton* FActions[4] = {};
  QTimer* tmrNotice = nullptr;

  TGuestApprovalItem FApproval;
  TGuestNoticeItem FNotice;
  TGuestCallItem FCall;
  bool FShowingApproval = false;
  bool FShowingNotice = false;
  bool FShowingCall = false;
  bool FDeclineMode = false;
  // Set by the next button: the approval or call shown next is a switch.
  bool FSwitching = false;
  int FIndex = 0;
  uint64_t FShownSince = 0;
  uint64_t FGuardStart = 0;
  uint64_t FGuardInterval = 0;
  bool FHiddenByUser = false;
};

// The decline button's caption: with the default's label when one is set.
std::string DeclineButtonCaption(const std::string& declineDefault);

}  // namespace varnel
