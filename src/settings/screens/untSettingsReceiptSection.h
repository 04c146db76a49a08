/*
 * Declares a settings panel that is a widget and an ISettingsSection at once, so it can be driven
 * through ApplyLanguageStrings, LoadSection and LayoutSection, while Qt reaches it through
 * resizeEvent. The controls are public raw pointers that start out null, and the handlers that
 * take no part in that outside surface are private. Between calls the object keeps one printer
 * connection, handed out read-only by HeldConnection, and a set of flags that start false.
 */
#pragma once
// Section 0 of the settings, the receipt printer of this terminal: its
// connection, columns and character set (with a sample print), the status
// check, the cash drawer, the receipt texts and the Mexican factura and
// Brazilian Pix blocks. It stores nothing itself: every value goes through
// the printing and payment services.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>

#include "printing/PrinterTypes.h"
#include "settings/screens/SettingsSection.h"
#include "settings/screens/untPrinterConnectionCard.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"

namespace varnel {

// TAppPanel has to stay the first base: with Q_OBJECT and several bases, Qt's moc expects the
// QObject-derived class to be listed first.
class TfraSettingsReceiptSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  explicit TfraSettingsReceiptSection(QWidget* owner);

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;

  void HandleConnectionCardClick();
  // The card's box: the receipt printer cannot report its status (or can).
  void HandleCannotReportStatusChange(bool cannot);
  // Returns a reference to the member and not a copy, so the caller sees later changes to it and
  // must not keep the reference longer than this section lives.
  const TPrinterConnectionConfig& HeldConnection() const { return FConnection; }

  // The control pointers from here on are null until something creates the widgets, so code that
  // may run early, a layout caused by a resize for example, must not dereference them before that.
  QScrollArea* scrollContent = nullptr;
  TAppPanel* pnlRoot = nullptr;
  QLabel* lblPrinterTitle = nullptr;
  TfraPrinterConnectionCard* fraConnectionCard = nullptr;
  QLabel* lblReceiptColumns = nullptr;
  QSpinBox* edtReceiptColumns = nullptr;
  QLabel* lblReceiptPrinterEncoding = nullptr;
  QLabel* lblPrinterHint = nullptr;
  QComboBox* cboReceiptPrinterEncoding = nullptr;
  TAppBaseButton* btnPrintReceiptEncodingSample = nullptr;
  QCheckBox* chkPrinterStatusCheck = nullptr;
  QLabel* lblCashDrawerHeading = nullptr;
  QLabel* lblCashDrawerHint = nullptr;
  QCheckBox* chkCashDrawerAutoOpen = nullptr;
  QCheckBox* chkCashDrawerOpenOnCard = nullptr;
  TAppBaseButton* btnTestCashDrawer = nullptr;
  QLabel* lblReceiptContentHeading = nullptr;
  QCheckBox* chkReceiptTwoLineItems = nullptr;
  QLabel* lblReceiptHeader = nullptr;
  QLabel* lblReceiptHeaderHint = nullptr;
  QPlainTextEdit* memReceiptHeader = nullptr;
  QLabel* lblReceiptFooter = nullptr;
  QLabel* lblReceiptFooterHint = nullptr;
  QPlainTextEdit* memReceiptFooter = nullptr;
  TAppBaseButton* btnSaveReceiptContent = nullptr;
  QLabel* lblFacturaHeading = nullptr;
  QCheckBox* chkMxSuggestedTip = nullptr;
  QCheckBox* chkAutofacturaEnabled = nullptr;
  QLabel* lblAutofacturaPortalUrl = nullptr;
  QLineEdit* edtAutofacturaPortalUrl = nullptr;
  QLabel* lblAutofacturaWindowDays = nullptr;
  QSpinBox* edtAutofacturaWindowDays = nullptr;
  TAppBaseButton* btnSaveAutofactura = nullptr;
  QLabel* lblPixHeading = nullptr;
  QCheckBox* chkPixQrEnabled = nullptr;
  QLabel* lblPixHint = nullptr;
  QLabel* lblPixKey = nullptr;
  QLabel* lblPixKeyFeedback = nullptr;
  QLineEdit* edtPixKey = nullptr;
  QLabel* lblPixMerchantName = nullptr;
  QLineEdit* edtPixMerchantName = nullptr;
  QLabel* lblPixMerchantCity = nullptr;
  QLineEdit* edtPixMerchantCity = nullptr;
  TAppBaseButton* btnSavePix = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildReceiptControls();
  void LoadState();
  void FillEncodingCombo();
  void UpdatePixKeyFeedback();
  void UpdateTipCaption();

  void HandleColumnsChange();
  void HandleEncodingChange();
  void HandleSampleClick();
  void LoadSwitches();
  void HandleSwitchClick();
  void HandleTestDrawerClick();
  void HandleReceiptTextChange();
  void HandleSaveReceiptContentClick();
  void HandleCountryOptionChange();
  void HandleSavePixClick();
  void HandleSaveFacturaClick();

  TPrinterConnectionConfig FConnection;
  // One flag for each group of controls, so clearing one leaves the others as they are.
  bool FLoadingEncoding = false;
  bool FLoadingColumns = false;
  bool FLoadingSwitches = false;
  bool FLoadingTexts = false;
  bool FLoadingCountry = false;
  bool FLayingOut = false;
};

}  // namespace varnel
