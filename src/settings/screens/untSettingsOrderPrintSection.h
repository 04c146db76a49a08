#pragma once
// Section 4 of the settings, "Orders and printing": the print switches
// (receipt after payment, copies, kitchen slips, receipt details and header
// layout, the print languages, selling by barcode and the quick report).
// Every control stores its setting the moment it changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>

#include <functional>
#include <string>

#include "i18n/UiText.h"
#include "settings/screens/SettingsSection.h"
#include "ui/AppPanel.h"

namespace varnel {

// The language combos: entry 0 is the empty code (follow another
// language), entry i the code of UI language i - 1.
int LanguageComboIndexOfCode(const std::string& code);
std::string LanguageCodeOfComboIndex(int index);

class TfraSettingsOrderPrintSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  explicit TfraSettingsOrderPrintSection(QWidget* owner);

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;

  QScrollArea* scrollContent = nullptr;
  TAppPanel* pnlRoot = nullptr;
  QLabel* lblOrderPrintTitle = nullptr;
  QLabel* lblAutoPrintHeading = nullptr;
  QLabel* lblCustomerReceipt = nullptr;
  QRadioButton* rbReceiptPreview = nullptr;
  QRadioButton* rbReceiptAuto = nullptr;
  QRadioButton* rbReceiptOff = nullptr;
  QLabel* lblReceiptCopies = nullptr;
  QSpinBox* edtReceiptCopies = nullptr;
  QCheckBox* chkKitchenAutoPrint = nullptr;
  QLabel* lblReceiptDetailsHeading = nullptr;
  QCheckBox* chkReceiptBarcode = nullptr;
  QCheckBox* chkInterimBillHeader = nullptr;
  QLabel* lblReceiptLayout = nullptr;
  QComboBox* cboReceiptLayout = nullptr;
  QLabel* lblPrintLanguageHeading = nullptr;
  QLabel* lblReceiptLanguage = nullptr;
  QComboBox* cboReceiptLanguage = nullptr;
  QLabel* lblGuestQrLanguage = nullptr;
  QComboBox* cboGuestQrLanguage = nullptr;
  QLabel* lblKitchenLanguage = nullptr;
  QComboBox* cboKitchenLanguage = nullptr;
  QLabel* lblPrintLanguageNote = nullptr;
  QLabel* lblProductBarcodeHeading = nullptr;
  QCheckBox* chkProductBarcodeSale = nullptr;
  QLabel* lblProductBarcodeNote = nullptr;
  QLabel* lblQuickReportHeading = nullptr;
  QCheckBox* chkQuickReportEnabled = nullptr;
  QCheckBox* chkQuickReportClosingQr = nullptr;
  QLabel* lblQuickReportPeriod = nullptr;
  QComboBox* cboQuickReportPeriod = nullptr;
  QLabel* lblQuickReportLanguage = nullptr;
  QComboBox* cboQuickReportLanguage = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildOrderPrintControls();
  void LoadValues();
  void SelectStoredPeriod();
  // One change's writes; a failure restores the stored values and is shown.
  void Store(const std::string& action, const std::function<void()>& write);
  void ApplyRoleVisibility();
  void FillLanguageCombo(QComboBox* combo, const std::string& code, const TUiTextPair& first);
  void FillLanguageCombos();

  void HandleReceiptModeClick();
  void HandleReceiptCopiesChange();
  void HandleReceiptBarcodeClick();
  void HandleOrderPrintCheckClick(QCheckBox* sender);
  void HandleReceiptLayoutChange();
  void HandlePrintLanguageChange(QComboBox* sender);
  void HandleQuickReportPeriodChange();

  bool FLoading = false;
  bool FLastReceiptBarcode = false;
  bool FLayingOut = false;
};

}  // namespace varnel
