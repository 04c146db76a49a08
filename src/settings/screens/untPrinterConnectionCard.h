#pragma once
// A clickable card that sums up one printer connection: a chip with the
// connection type, one or two detail lines and a "Printer Connection
// Settings" button. The whole card is one click target; the owning section
// opens its connection dialog on OnCardClick. After a save it can show a
// green saved mark for three seconds. Below a TCP or serial connection, a box
// marks a printer that cannot report its status, and while it is ticked a
// note says that its prints count as sent, not confirmed.
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "printing/PrinterTypes.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"

namespace varnel {

class TfraPrinterConnectionCard : public TAppPanel {
  Q_OBJECT
 public:
  static constexpr int kSavedMarkMs = 3000;

  explicit TfraPrinterConnectionCard(QWidget* owner);

  void SetConnection(const TPrinterConnectionConfig& config);
  // Ticks the box as stored, without OnCannotReportStatusChange.
  void SetCannotReportStatus(bool cannot);
  bool CannotReportStatus() const { return chkCannotReportStatus->isChecked(); }
  void ShowSavedMark();
  void HideSavedMark();
  void LayoutCard();

  std::function<void()> OnCardClick;
  // The user ticked or cleared the box; the owner stores it.
  std::function<void(bool cannot)> OnCannotReportStatusChange;

  TAppRoundPanel* pnlCard = nullptr;
  QLabel* lblDetailLine1 = nullptr;
  QLabel* lblDetailLine2 = nullptr;
  TAppPanel* pnlHeader = nullptr;
  TAppRoundPanel* pnlChip = nullptr;
  QLabel* lblChip = nullptr;
  TAppBaseButton* btnAction = nullptr;
  TAppRoundPanel* pnlSavedStatus = nullptr;
  QLabel* lblSavedStatus = nullptr;
  QTimer* tmrSavedStatus = nullptr;
  QCheckBox* chkCannotReportStatus = nullptr;
  QLabel* lblSentOnlyNote = nullptr;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pnlCardClick();
  void AdjustHeight();
  void UpdateStatusNote();

  bool FLayingOut = false;
  bool FStatusBoxShown = false;  // a TCP or serial connection is shown
  int FHeight = 88;
};

}  // namespace varnel
