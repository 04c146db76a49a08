#pragma once
// The QR desk terminal's queue beside its tables: every waiting guest order
// (accept, decline with a reason, open its table), the open staff calls, and
// accepting all at once. Docked at the right of the workspace; hidden when
// nothing waits.
#include <QLabel>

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

  // Rebuilds the rows from the queue and docks; hidden when both lists are empty.
  void Refresh();

  std::function<void(const TGuestApprovalItem& item)> OnAccept;
  std::function<void(const std::string& linkId, int reasonIndex)> OnDecline;
  std::function<void(const std::string& tableId)> OnOpenTable;
  std::function<void()> OnAcceptAll;

  struct TRow {
    QWidget* Box = nullptr;
    QLabel* Text = nullptr;
    TAppTileButton* Accept = nullptr;
    TAppTileButton* Decline = nullptr;
    TAppTileButton* Open = nullptr;
    TAppTileButton* Reasons[3] = {};
  };
  const std::vector<TRow>& ApprovalRows() const { return FApprovalRows; }
  const std::vector<QLabel*>& CallRows() const { return FCallRows; }
  TAppTileButton* AcceptAllButton() const { return FAcceptAll; }
  QLabel* TitleLabel() const { return FTitle; }

  static constexpr int kWidth = 320;

 private:
  void ClearRows();

  QLabel* FTitle = nullptr;
  TAppTileButton* FAcceptAll = nullptr;
  std::vector<TRow> FApprovalRows;
  std::vector<QLabel*> FCallRows;
};

}  // namespace varnel
