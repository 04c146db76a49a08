#pragma once
// The payment popup's window: a dialog of 900 x 650 (smaller inside a small
// host) with a header, the left half (summary, receipt choice, payment
// history, tender buttons) and the right half (method chip and currency
// chips, the typed amount with its keypad, cash suggestions, the card status
// line, the completion page and Confirm), in the classic, scoreboard and
// storybook looks. Everything it shows comes from TPaymentPopupModel; every
// tap goes to it. It also carries the model's customer-display calls to the
// customer display service.
//
// Sources: untPaymentPopup.cpp (construction, entry point, refreshing the
// controls from the model, the host side) and untPaymentPopupLook.cpp (size,
// layout, captions, fonts and the three looks).
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sales/payment/PaymentPopupModel.h"
#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmPaymentPopup : public TAppForm, public IPaymentPopupHost {
  Q_OBJECT
 public:
  static constexpr int kDesignWidth = 900;
  static constexpr int kDesignHeight = 650;
  static constexpr int kLeftWidth = 450;

  TfrmPaymentPopup(QWidget* owner, int64_t total, const TDutchPayContext& dutchPay,
                   const TPaymentPopupOptions& options, const TPaymentPopupCallbacks& callbacks);
  ~TfrmPaymentPopup() override;

  // Modal. True when the cashier confirmed the completion page, or once the
  // caller's store callback stored the sale, however the popup closed; then
  // method and payments are the popup's, otherwise both are empty.
  static bool Execute(QWidget* owner, int64_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
                      const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
                      const TPaymentPopupCallbacks& callbacks);

  // ---- the host side of the model ----
  void ShowPaymentQr(const std::string& paymentMethodId, const std::string& title, int64_t amount) override;
  void HidePaymentQr() override;
  bool QueryText(const std::string& title, const std::string& prompt, std::string& text) override;
  void PopupChanged() override;
  void ClosePopup(bool ok) override;

  bool CloseQuery() override;

  // ---- size, layout and looks ----
  // The client size for a host's client size (empty: no host).
  static QSize TargetClientSize(const QSize& hostClient);
  void ApplyPopupSize();
  void LayoutAll();
  void LayoutHeader();
  void LayoutLeftPanel();
  void LayoutMethodButtons();
  void LayoutReceiptButtons();
  void LayoutWorkArea();
  void LayoutCompletePage();
  void LayoutInputPanel();
  void LayoutKeypad(QWidget* page);
  void MoveKeypadTo(QWidget* page);
  void ApplyLanguage();
  void ApplyTheme();
  void RefreshAll();

  TPaymentPopupModel& Model() const { return *FModel; }

  // Controls (tests read and tap them).
  TAppPanel* FHeaderPanel = nullptr;
  TAppPanel* pnlHeaderDivider = nullptr;
  QLabel* FTitleLabel = nullptr;
  TAppTileButton* FCloseButton = nullptr;
  TAppPanel* FLeftPanel = nullptr;
  TAppPanel* FSummaryPanel = nullptr;
  TAppPanel* pnlSummaryDivider = nullptr;
  std::array<QLabel*, 4> FSummaryTitleLabels{};
  std::array<QLabel*, 4> FSummaryValueLabels{};
  TAppTileButton* FBtnReceiptIssue = nullptr;
  TAppTileButton* FBtnReceiptOmit = nullptr;
  QLabel* FHistoryTitleLabel = nullptr;
  QTableWidget* FHistoryGrid = nullptr;
  QLabel* FHistoryEmptyLabel = nullptr;
  TAppPanel* FBottomPanel = nullptr;
  TAppPanel* pnlBottomDivider = nullptr;
  TAppTileButton* FCashButton = nullptr;
  TAppTileButton* FCardButton = nullptr;
  TAppTileButton* FPointsButton = nullptr;
  std::vector<TAppTileButton*> FCustomTenderButtons;
  TAppPanel* FPanelDivider = nullptr;
  TAppPanel* FRightPanel = nullptr;
  TAppPanel* FWorkHeaderPanel = nullptr;
  TAppRoundPanel* FPaymentMethodChipPanel = nullptr;
  QLabel* FPaymentMethodChipLabel = nullptr;
  std::vector<TAppTileButton*> FCurrencyChips;
  TAppTileButton* FAddUsdButton = nullptr;
  TAppPanel* FCashWorkPanel = nullptr;
  TAppRoundPanel* FInputPanel = nullptr;
  QLabel* FInputAmountLabel = nullptr;
  QLabel* FInputWonLabel = nullptr;
  QLabel* FRateLabel = nullptr;
  std::array<TAppTileButton*, 12> FKeypadButtons{};
  std::array<TAppTileButton*, 6> FSmartCashButtons{};
  TAppPanel* FCardWorkPanel = nullptr;
  QLabel* FCardStatusLabel = nullptr;
  TAppPanel* FCompleteWorkPanel = nullptr;
  QLabel* FCompleteTitleLabel = nullptr;
  QLabel* FCompleteMessageLabel = nullptr;
  std::array<QLabel*, 4> FCompleteRowTitles{};
  std::array<QLabel*, 4> FCompleteRowValues{};
  TAppTileButton* FCompleteConfirmButton = nullptr;
  TAppTileButton* FWorkActionButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildCustomTenderButtons();
  void RebuildCurrencyChips();
  void RefreshSummary();
  void RefreshHistory();
  void RefreshCompletePage();
  void RefreshMethodPage();
  void RefreshInput();
  void RefreshEnabledStates();
  void StyleTenderButtons();
  void StyleCurrencyChips();
  void StyleMethodChip();
  void StyleActionButtons();
  void StyleReceiptButtons();
  void StyleSummaryValues();
  // The status line in the warning colour while a refused store waits.
  void StyleStatusLine();
  // Runs a handler; an exception goes to the application's handler.
  template <typename F>
  void Guarded(F&& f);

  std::unique_ptr<TPaymentPopupModel> FModel;
  QWidget* FOwner = nullptr;
  QWidget* FKeypadPage = nullptr;
  bool FBuilt = false;
  bool FInLayout = false;
  // Takes in a terminal answer while one is awaited, whichever dispatcher runs.
  QTimer* FCardPollTimer = nullptr;
};

}  // namespace varnel
