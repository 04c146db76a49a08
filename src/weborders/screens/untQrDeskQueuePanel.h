#pragma once
// The QR order desk's queue at the right edge of the workspace: every open
// staff call and every guest order waiting for approval as a card with its
// own buttons, "Accept all" when more than one order waits, and a narrow
// counter when collapsed. Answers go to the main window through the events,
// except that the panel acknowledges staff calls itself.
#include <QLabel>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {

class TQrDeskQueuePanel : public TAppPanel {
  Q_OBJECT
 public:
  TQrDeskQueuePanel(QWidget* owner, QWidget* parent);
  // Drops the queued refresh first.
  ~TQrDeskQueuePanel() override;

  // Rebuilds the panel from the queue; hidden when nothing waits.
  void Refresh();
  // "Just now" under a minute (or for no tick, or one in the future), else
  // the minutes, with "expiring" from 8 on.
  static std::string AgeText(uint64_t queuedTick);

  std::function<void(TQrDeskQueuePanel* sender, const TGuestApprovalItem& approval)> OnAcceptApproval;
  // Reason index 0 sold out, 1 not now, 2 ask staff.
  std::function<void(TQrDeskQueuePanel* sender, const TGuestApprovalItem& approval, int reasonIndex)>
      OnDeclineApproval;
  std::function<void(TQrDeskQueuePanel* sender, const std::string& tableId)> OnShowTable;
  std::function<void(TQrDeskQueuePanel* sender)> OnAcceptAll;

  static constexpr int kWidth = 384;
  static constexpr int kCollapsedWidth = 54;

  // What one refresh built, for the tests to look at.
  struct TCallRow {
    TAppPanel* Card = nullptr;
    QLabel* Text = nullptr;
    TAppTileButton* Table = nullptr;
    TAppTileButton* Ok = nullptr;
  };
  struct TApprovalRow {
    TAppPanel* Card = nullptr;
    TAppPanel* Accent = nullptr;
    QLabel* Line1 = nullptr;
    QLabel* Line2 = nullptr;
    QLabel* Items = nullptr;
    QLabel* Error = nullptr;  // only for a failed approval with a text
    QWidget* ButtonStrip = nullptr;
    TAppTileButton* Decline = nullptr;
    TAppTileButton* Accept = nullptr;
    QWidget* ReasonStrip = nullptr;  // only while this row's reasons are open
    TAppTileButton* Reasons[3] = {};
  };
  const std::vector<TCallRow>& CallRows() const { return FCallRows; }
  const std::vector<TApprovalRow>& ApprovalRows() const { return FApprovalRows; }
  bool Collapsed() const { return FCollapsed; }
  const std::string& DeclineChoiceId() const { return FDeclineChoiceId; }
  QLabel* TitleLabel() const { return lblTitle; }
  TAppTileButton* ToggleButton() const { return btnToggle; }
  TAppPanel* AcceptAllStrip() const { return pnlAcceptAll; }
  TAppTileButton* AcceptAllButton() const { return btnAcceptAll; }
  QScrollArea* List() const { return sbxList; }

 private:
  TAppTileButton* CreateRowButton(QWidget* parent, const std::string& caption, std::function<void(TAppBaseButton*)> onClick,
                                  intptr_t tag, bool primary);
  TAppPanel* CreateRowCard(TColor accent, TAppPanel** accentBar);
  QLabel* AddSectionLabel(const std::string& text, TColor color);
  void BuildRows();
  void ClearRows();
  void QueueRefresh();
  // The snapshot's approval for a button's row, or nullptr.
  const TGuestApprovalItem* ApprovalOf(intptr_t row) const;
  void HandleAccept(TAppBaseButton* button);
  void HandleDecline(TAppBaseButton* button);
  void HandleReason(TAppBaseButton* button);
  void HandleCallTable(TAppBaseButton* button);
  void HandleCallOk(TAppBaseButton* button);

  TAppPanel* pnlHeader = nullptr;
  QLabel* lblTitle = nullptr;
  TAppTileButton* btnToggle = nullptr;
  TAppPanel* pnlAcceptAll = nullptr;
  TAppTileButton* btnAcceptAll = nullptr;
  QScrollArea* sbxList = nullptr;
  TAppPanel* pnlRows = nullptr;

  std::vector<TGuestApprovalItem> FApprovals;
  std::vector<TGuestCallItem> FCalls;
  std::string FDeclineChoiceId;
  bool FCollapsed = false;
  bool FRefreshQueued = false;
  std::vector<TCallRow> FCallRows;
  std::vector<TApprovalRow> FApprovalRows;
};

}  // namespace varnel
