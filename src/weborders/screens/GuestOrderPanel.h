#pragma once
// The floating card at the bottom right of the main window that shows what
// guests ordering by QR wait for: the first waiting approval (accept,
// decline with a reason, open its table), else the next notice of an order
// received without approval, else the next open staff call. The user can put
// it away; it comes back when asked to reveal itself.
#include <QLabel>

#include <functional>
#include <string>

#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {

class TGuestOrderPanel : public TAppRoundPanel {
  Q_OBJECT
 public:
  enum class TShows { Nothing, Approval, Notice, StaffCall };

  TGuestOrderPanel(QWidget* owner, QWidget* parent);

  // Shows the current item, or hides when nothing is left; a panel the user
  // put away stays away unless revealHidden.
  void RefreshFromQueue(bool revealHidden);
  // Clears the put-away flag, refreshes and docks.
  void Reveal();
  // 16 px from the parent's right and bottom edges, in front.
  void DockBottomRight();

  std::function<void(const TGuestApprovalItem& item)> OnAccept;
  std::function<void(const std::string& linkId, int reasonIndex)> OnDecline;
  std::function<void(const std::string& tableId)> OnOpenTable;

  TShows Shows() const { return FShows; }
  bool HiddenByUser() const { return FHiddenByUser; }
  QLabel* TitleLabel() const { return FTitle; }
  QLabel* DetailLabel() const { return FDetail; }
  TAppTileButton* AcceptButton() const { return FAccept; }
  TAppTileButton* DeclineButton() const { return FDecline; }
  TAppTileButton* OpenTableButton() const { return FOpenTable; }
  TAppTileButton* CloseButton() const { return FClose; }
  // The three reasons shown after Decline: sold out, not now, ask staff.
  TAppTileButton* ReasonButton(int index) const { return FReasons[index]; }

  static constexpr int kWidth = 340;
  static constexpr int kHeight = 176;

 private:
  void ShowDeclineReasons(bool on);
  void ApplyTexts();

  TShows FShows = TShows::Nothing;
  bool FHiddenByUser = false;
  TGuestApprovalItem FApproval;
  std::string FTableId;
  QLabel* FTitle = nullptr;
  QLabel* FDetail = nullptr;
  TAppTileButton* FAccept = nullptr;
  TAppTileButton* FDecline = nullptr;
  TAppTileButton* FOpenTable = nullptr;
  TAppTileButton* FClose = nullptr;
  TAppTileButton* FReasons[3] = {};
};

// Shared by both panels: the button look and the approval's one-line text.
TAppTileButton* NewGuestPanelButton(QWidget* parent, const std::string& caption, bool primary);
std::string GuestApprovalText(const TGuestApprovalItem& item);
std::string DeclineReasonCaption(int index);

}  // namespace varnel
