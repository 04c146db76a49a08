#pragma once
// The small menu of the sales screen's More button: up to six less frequent
// actions as large buttons, one under the other, opened next to the button.
// It returns the key of the action the cashier taps, or an empty key when
// the menu is closed. The sales screen is never embedded in another form,
// so the menu is always an owned top-level popup.
#include <QLabel>
#include <QPoint>

#include <string>
#include <vector>

#include "core/PlatformCompat.h"
#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmSalesMoreOptions : public TAppForm {
  Q_OBJECT
 public:
  explicit TfrmSalesMoreOptions(QWidget* owner = nullptr);

  // Modal, next to the anchor; true with the chosen key, false (empty key) when closed.
  static bool Execute(QWidget* owner, QWidget* anchor, bool showPrepayAndDutchPay, bool showOrderDetails,
                      bool showHold, bool showGuestQr, bool showCashDrawer, std::string& actionKey);
  // The top-left corner for a dialog of the size next to the anchor (screen
  // coordinates) inside the work area: right edges aligned, 6 px above the
  // anchor, or below it when there is no room above; 8 px inside the edges.
  static QPoint PlaceNextToAnchor(const TRect& anchor, int width, int height, const TRect& workArea);

  void SetShownActions(bool prepayAndDutchPay, bool orderDetails, bool hold, bool guestQr, bool cashDrawer);
  void ApplyLanguageStrings();
  void ApplyTheme();
  void LayoutDialog();
  void ActionClick(TAppTileButton* button);
  void CloseClick();

  const std::string& ActionKey() const { return FActionKey; }
  int ContainerSpacing() const { return FSpacing; }
  // The action buttons in layout order, shown or not.
  std::vector<TAppTileButton*> ActionButtons() const;
  std::vector<TAppTileButton*> VisibleActionButtons() const;
  static std::string KeyOf(const TAppTileButton* button);

  TAppPanel* pnlContainer = nullptr;
  TAppTileButton* btnPrePayment = nullptr;
  TAppTileButton* btnDutchPay = nullptr;
  TAppTileButton* btnClose = nullptr;
  TAppTileButton* btnOrderDetails = nullptr;
  TAppTileButton* btnHold = nullptr;
  TAppTileButton* btnGuestQr = nullptr;
  TAppTileButton* btnCashDrawer = nullptr;
  QLabel* lblHeader = nullptr;

 private:
  void FormCreate();
  TAppTileButton* NewActionButton(const char* name, const char* key, const QRect& bounds);
  void StyleActionButton(TAppTileButton* button);

  std::string FActionKey;
  int FSpacing = 1;
};

}  // namespace varnel
