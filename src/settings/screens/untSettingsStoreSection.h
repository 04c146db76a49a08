#pragma once
// Section 3 of the settings, "Store and POS": one scrolling page with two
// white panels. The store panel (store details, currency and foreign cash,
// custom payments, terminal options, diagnostics, customer display, total
// rounding) is stored by "Save Store Settings"; the tax panel (price and tax
// mode, its taxes or tax groups, receipt tax options) by "Save Tax
// Settings". Custom payments, their QR images and the diagnostics buttons act
// at once.
//
// Sources: untSettingsStoreSection.cpp (controls, texts, layout),
// untSettingsStorePanel.cpp (store panel behaviour), untSettingsTaxPanel.cpp
// (tax panel and its two row classes).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/screens/SettingsSection.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"

namespace varnel {

class TfraSettingsStoreSection;

// One added tax of the international mode.
class TIntlTaxEditRow {
 public:
  TIntlTaxEditRow(TfraSettingsStoreSection* frame, std::function<void(TAppBaseButton*)> onDelete, QWidget* parent);
  ~TIntlTaxEditRow();
  TIntlTaxEditRow(const TIntlTaxEditRow&) = delete;
  TIntlTaxEditRow& operator=(const TIntlTaxEditRow&) = delete;
  void ApplyLanguageStrings();
  void Layout(int top, int width);

  TAppPanel* Panel = nullptr;
  QLineEdit* NameEdit = nullptr;
  QLineEdit* RateEdit = nullptr;
  TAppBaseButton* DeleteButton = nullptr;
  std::string TaxCode;
};

// One tax group of the item-exclusive mode.
class TItemTaxGroupEditRow {
 public:
  TItemTaxGroupEditRow(TfraSettingsStoreSection* frame, std::function<void(TAppBaseButton*)> onDelete,
                       QWidget* parent);
  ~TItemTaxGroupEditRow();
  TItemTaxGroupEditRow(const TItemTaxGroupEditRow&) = delete;
  TItemTaxGroupEditRow& operator=(const TItemTaxGroupEditRow&) = delete;
  void ApplyLanguageStrings();
  void Layout(int top, int width);
  // "standard", "reduced", "zero_rated" or "exempt".
  std::string GetClassification() const;
  void SetClassification(const std::string& text);

  TAppPanel* Panel = nullptr;
  QLineEdit* CodeEdit = nullptr;
  QLineEdit* NameEdit = nullptr;
  QLineEdit* RateEdit = nullptr;
  QComboBox* ClassCombo = nullptr;
  TAppBaseButton* DeleteButton = nullptr;
};

// The currency label the store currency combo shows (the bare code when unknown).
std::string StoreCurrencyLabel(const std::string& code);
// A percentage typed by the cashier ("," taken as "."): false when it is not
// a number; the value otherwise (range checks are the caller's).
bool TryParsePercentText(const std::string& text, double& value);

class TfraSettingsStoreSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  explicit TfraSettingsStoreSection(QWidget* owner);
  ~TfraSettingsStoreSection() override;

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;

  // Assigned by the host: shows the receipt printer section.
  std::function<void(QObject* sender)> OnOpenReceiptTextSettings;

  // ---- store panel ----
  void LoadStoreSettings();
  void SaveStoreSettings();
  void FillCustomerDisplayMonitors();
  void HandleThemeChange();
  void HandleOpenReceiptText();
  void OpenAdImageFolder();
  void OpenLegacyImport();
  // Currency and foreign cash.
  void FillCurrencyLists();
  void HandleCurrencyChange();
  void RefillDisplayDecimals();
  std::string GetSelectedCurrencyCode() const;
  int GetSelectedDisplayDecimals() const;
  bool ConfirmCurrencyChange();
  void LoadForeignCashRows();
  std::string GetForeignRowCode(int row) const;  // row 1..3
  // Custom payments.
  void ReloadCustomPayments();
  bool GetSelectedCustomPaymentId(std::string& id);
  void AddCustomPayment();
  void ToggleCustomPayment();
  void ChoosePaymentQrImage();
  void ClearPaymentQrImage();
  // Diagnostics.
  void SendDiagnosticLog();
  void HandleDiagUploadProgress(int stage, int percent);
  void HandleDiagUploadDone(bool success, const std::string& reference, int code, const std::string& detail);
  void OpenLogFolder();

  // ---- tax panel ----
  void LoadTaxSettings();
  void SaveTaxSettings();
  void HandleTaxModeChange();
  void ApplyTaxModeVisibility();
  bool ConfirmNonKoreanTaxMode();
  void HandleAddTaxItem();
  void HandleAddTaxGroup();
  void HandleTaxItemDelete(TAppBaseButton* sender);
  void HandleTaxGroupDelete(TAppBaseButton* sender);
  void AddTaxItemRow(const std::string& name, const std::string& rateText, const std::string& code);
  void RemoveTaxItemRow(TIntlTaxEditRow* row);
  void ClearTaxItemRows();
  void LayoutTaxItemRows();
  void UpdateAddTaxItemEnabled();
  void AddTaxGroupRow(const std::string& name, const std::string& rateText, const std::string& classification,
                      const std::string& code);
  void RemoveTaxGroupRow(TItemTaxGroupEditRow* row);
  void ClearTaxGroupRows();
  void LayoutTaxGroupRows();
  void UpdateAddTaxGroupEnabled();
  static int TaxModeToComboIndex(uint8_t storeTaxMode);

  const std::vector<std::unique_ptr<TIntlTaxEditRow>>& TaxItemRows() const { return FTaxItemRows; }
  const std::vector<std::unique_ptr<TItemTaxGroupEditRow>>& TaxGroupRows() const { return FTaxGroupRows; }
  const std::vector<std::string>& CustomPaymentIds() const { return FCustomPaymentIds; }
  const std::vector<std::string>& ForeignCandidateCodes() const { return FForeignCandidateCodes; }
  const std::string& LoadedCurrencyCode() const { return FLoadedCurrencyCode; }
  int PrevTaxModeIndex() const { return FPrevTaxModeIndex; }
  // The wheel over any combo of the page scrolls the page.
  void InstallComboWheel(QComboBox* combo);

  QScrollArea* scrollContent = nullptr;
  TAppPanel* pnlRoot = nullptr;
  QLabel* lblSectionTitle = nullptr;
  TAppPanel* pnlStoreSettings = nullptr;
  TAppPanel* pnlTaxSettings = nullptr;

  // Store panel.
  QLabel* lblStoreInfoTitle = nullptr;
  QLabel* lblLocalTime = nullptr;
  QLabel* lblStoreName = nullptr;
  QLineEdit* edtStoreName = nullptr;
  QLabel* lblBizNo = nullptr;
  QLineEdit* edtBizNo = nullptr;
  QLabel* lblOwnerName = nullptr;
  QLineEdit* edtOwnerName = nullptr;
  QLabel* lblStorePhone = nullptr;
  QLineEdit* edtStorePhone = nullptr;
  QLabel* lblAddress = nullptr;
  QPlainTextEdit* memAddress = nullptr;
  QLabel* lblAddressHint = nullptr;
  QLabel* lblReceiptText = nullptr;
  QLabel* lblReceiptTextHint = nullptr;
  TAppBaseButton* btnReceiptTextSettings = nullptr;
  QLabel* lblCurrency = nullptr;
  QComboBox* cboCurrency = nullptr;
  QLabel* lblDisplayDecimals = nullptr;
  QComboBox* cboDisplayDecimals = nullptr;
  QLabel* lblCurrencyHint = nullptr;
  QLabel* lblForeignCash = nullptr;
  QComboBox* cboForeignCurrency[3] = {};
  QLineEdit* edtForeignRate[3] = {};
  QLabel* lblForeignCashHint = nullptr;
  QLabel* lblCustomPayments = nullptr;
  QListWidget* lstCustomPayments = nullptr;
  QLineEdit* edtCustomPaymentName = nullptr;
  TAppBaseButton* btnAddCustomPayment = nullptr;
  TAppBaseButton* btnToggleCustomPayment = nullptr;
  TAppBaseButton* btnSetPaymentQr = nullptr;
  TAppBaseButton* btnRemovePaymentQr = nullptr;
  QLabel* lblCustomPaymentsHint = nullptr;
  QCheckBox* chkSalesMenuImages = nullptr;
  QCheckBox* chkSalesKeypad = nullptr;
  QCheckBox* chkPointAccrual = nullptr;
  QCheckBox* chkDiagAutoUpload = nullptr;
  TAppBaseButton* btnSendDiagLog = nullptr;
  TAppBaseButton* btnOpenLogFolder = nullptr;
  QLabel* lblDisplayMode = nullptr;
  QComboBox* cboDisplayMode = nullptr;
  QLabel* lblDisplayModeHint = nullptr;
  QLabel* lblStartScreen = nullptr;
  QComboBox* cboStartScreen = nullptr;
  QLabel* lblStartScreenHint = nullptr;
  QLabel* lblScreenMode = nullptr;
  QComboBox* cboScreenMode = nullptr;
  QLabel* lblScreenModeHint = nullptr;
  QLabel* lblTheme = nullptr;
  QComboBox* cboTheme = nullptr;
  QLabel* lblThemeHint = nullptr;
  QLabel* lblMenuButtonColor = nullptr;
  QComboBox* cboMenuButtonColor = nullptr;
  QLabel* lblMenuButtonColorHint = nullptr;
  QLabel* lblPointRate = nullptr;
  QLineEdit* edtPointRate = nullptr;
  QLabel* lblPointRateHint = nullptr;
  QLabel* lblServiceCharge = nullptr;
  QLineEdit* edtServiceCharge = nullptr;
  QLabel* lblServiceChargeHint = nullptr;
  QCheckBox* chkReceiptTaxBranch = nullptr;
  QCheckBox* chkGuestCountPrompt = nullptr;
  QCheckBox* chkGuestCountRequired = nullptr;
  QLabel* lblCustomerDisplay = nullptr;
  QComboBox* cboCustomerDisplay = nullptr;
  QLabel* lblCustomerDisplayHint = nullptr;
  TAppBaseButton* btnOpenAdFolder = nullptr;
  QLabel* lblAdFolderHint = nullptr;
  QLabel* lblTotalRounding = nullptr;
  QComboBox* cboTotalRounding = nullptr;
  TAppBaseButton* btnSaveStoreSettings = nullptr;
  TAppBaseButton* btnLegacyImport = nullptr;

  // Tax panel.
  QLabel* lblTaxTitle = nullptr;
  QLabel* lblTaxModeHint = nullptr;
  QLabel* lblDefaultTaxTreatment = nullptr;
  QComboBox* cboDefaultTaxTreatment = nullptr;
  QLabel* lblVatRate = nullptr;
  QLineEdit* edtVatRate = nullptr;
  QLabel* lblTaxItems = nullptr;
  QLabel* lblTaxItemLabelHeader = nullptr;
  QLabel* lblTaxItemRateHeader = nullptr;
  TAppPanel* pnlTaxItems = nullptr;
  TAppBaseButton* btnAddTaxItem = nullptr;
  QLabel* lblTaxGroups = nullptr;
  QLabel* lblTaxGroupCodeHeader = nullptr;
  QLabel* lblTaxGroupLabelHeader = nullptr;
  QLabel* lblTaxGroupRateHeader = nullptr;
  QLabel* lblTaxGroupTypeHeader = nullptr;
  TAppPanel* pnlTaxGroups = nullptr;
  TAppBaseButton* btnAddTaxGroup = nullptr;
  QCheckBox* chkReceiptShowSupply = nullptr;
  QCheckBox* chkReceiptShowTaxDetail = nullptr;
  QLabel* lblTaxMode = nullptr;
  QComboBox* cboTaxMode = nullptr;
  TAppBaseButton* btnSaveTaxSettings = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildStorePanel();
  void BuildTaxPanel();
  void RefillCombos();
  void SetLocalTimeText();
  bool IsSubTerminal() const;
  int LayoutStorePanel(int width);
  int LayoutTaxPanel(int width);
  void RestoreCustomPaymentIndex(int index);

  std::vector<std::unique_ptr<TIntlTaxEditRow>> FTaxItemRows;
  std::vector<std::unique_ptr<TItemTaxGroupEditRow>> FTaxGroupRows;
  std::string FLoadedCurrencyCode = "KRW";
  bool FCurrencyLoading = false;
  std::vector<std::string> FForeignCandidateCodes;
  std::vector<std::string> FCustomPaymentIds;
  int FPrevTaxModeIndex = 0;
  bool FTaxModeReverting = false;
  bool FLayingOut = false;
};

// The section as the host makes it, with its receipt-text link wired.
TfraSettingsStoreSection* NewStoreSection(QWidget* owner, std::function<void(QObject* sender)> onOpenReceiptText);

}  // namespace varnel
