#pragma once
// A clickable card that sums up one printer connection: a chip with the
// connection type, one or two detail lines and a "Printer Connection
// Settings" button. The whole card is one click target; the owning section
// opens its connection dialog on OnCardClick. After a save it can show a
// green saved mark for three seconds.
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
  void ShowSavedMark();
  void HideSavedMark();
  void LayoutCard();

  std::function<void()> OnCardClick;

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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pnlCardClick();
  void AdjustHeight();

  bool FLayingOut = false;
};

}  // namespace varnel
