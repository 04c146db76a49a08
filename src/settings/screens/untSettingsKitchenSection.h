#pragma once
// Section 1 of the settings, the store's kitchen printers (main terminal
// only): one tab per printer, one printer edited at a time as a draft. The
// use flag and the character set of a stored printer save at once, its name
// with "Save name" or Enter; a new printer is stored only when its
// connection is saved.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QBoxLayout>

#include <vector>

#include "printing/PrinterTypes.h"
#include "settings/screens/SettingsSection.h"
#include "settings/screens/untPrinterConnectionCard.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"

namespace varnel {

class TfraSettingsKitchenSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT

 public:
  explicit TfraSettingsKitchenSection(QWidget* owner);
  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;

  // The dialog's save step; tests call it in place of the modal dialog.
  void HandleConnectionSaved(const TPrinterConnectionConfig& connection);
  bool IsNewDraft() const { return FNewDraft; }
  int SelectedIndex() const { return FSelectedIndex; }
  const std::vector<TPrinterProfile>& Printers() const { return FPrinters; }
  const TPrinterProfile& Draft() const { return FDraft; }
  void HandleAddKitchenClick();
  void HandleDeleteKitchenClick();

  TAppPanel* pnlPrinterTabs = nullptr;
  TAppPanel* pnlTabHost = nullptr;
  TAppBaseButton* btnAddKitchen = nullptr;
  TAppPanel* pnlBasicSettings = nullptr;
  QLabel* lblRowEnabled = nullptr;
  QCheckBox* chkKitchenEnabled = nullptr;
  QLabel* lblRowName = nullptr;
  QLineEdit* edtKitchenName = nullptr;
  TAppBaseButton* btnSaveKitchenName = nullptr;
  QLabel* lblEncoding = nullptr;
  QComboBox* cboKitchenPrinterEncoding = nullptr;
  QLabel* lblEncodingNote = nullptr;
  QLabel* pnlNameSaved = nullptr;
  QLabel* pnlEnabledSaved = nullptr;
  TfraPrinterConnectionCard* fraConnectionCard = nullptr;
  QLabel* lblRoutingPlaceholder = nullptr;
  TAppBaseButton* btnSaveKitchen = nullptr;
  TAppBaseButton* btnDeleteKitchen = nullptr;
  std::vector<TAppBaseButton*> TabButtons;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReloadPrinters();
  void SelectPrinter(int index, bool newDraft);
  void InitNewDraft();
  void LoadDraft(const TPrinterProfile& profile);
  void RefreshForm();
  void CaptureForm();
  bool ConfirmDiscard();
  void RebuildTabs();
  void FillEncodingCombo();
  void HandleNameChanged();
  void CommitInline(bool fromCheckBox);
  void HandleEncodingChange();
  void OpenConnectionDialog();
  // The card's box: the printer shown cannot report its status (or can).
  void HandleCannotReportStatusChange(bool cannot);
  void AcceptSavedProfile(const TPrinterProfile& profile);
  // "Saved" only after a store; a new printer's draft is told it is not saved yet.
  void ShowSavedBadge(QLabel* badge, QTimer* timer, bool stored);
  bool HasSelection() const { return FSelectedIndex >= 0 && FSelectedIndex < static_cast<int>(FPrinters.size()); }

  std::vector<TPrinterProfile> FPrinters;
  int FSelectedIndex = -1;
  bool FNewDraft = false;
  bool FDirty = false;
  bool FLoading = false;
  TPrinterProfile FDraft;
  TPrinterConnectionConfig FConnection;
  QTimer* FNameTimer = nullptr;
  QTimer* FEnabledTimer = nullptr;
  QHBoxLayout* FTabs = nullptr;
};

}  // namespace varnel
