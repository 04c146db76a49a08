#pragma once
// Section 2 of the settings, this terminal's card terminal: the provider the
// store's currency (and, for Korea, the screen language) offers, its TID and
// connection fields, a connection test and, for Mercado Pago, a lookup of the
// account's terminals. Only Save writes this terminal's van_terminals row;
// every showing reads the row again and drops unsaved edits.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>

#include <string>
#include <vector>

#include "data/VanTypes.h"
#include "settings/screens/SettingsSection.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"

namespace varnel {

class TfraSettingsVanSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  explicit TfraSettingsVanSection(QWidget* owner);

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;

  // The provider's name in the screen language; an unknown id unchanged.
  static std::string ProviderLabel(const std::string& providerId);
  // The offered ids stay (lower case); any other id is "manual".
  static std::string NormaliseProviderId(const std::string& providerId);
  // The ids the store is offered, before the registry is asked.
  static std::vector<std::string> CandidateProviderIds();
  static bool IsSupportedStore();

  void cboProviderChange();
  void btnTestTerminalClick();
  void btnSaveVanClick();
  void HandleFetchTerminalsClick();

  // The selected id, "manual" when nothing is selected.
  std::string SelectedProviderId() const;
  const std::vector<std::string>& ProviderIds() const { return FProviderIds; }
  bool IsSupported() const { return FSupported; }
  // The configuration the form would save.
  TVanTerminalConfig BuildConfigFromForm() const;

  QScrollArea* scrollContent = nullptr;
  TAppPanel* pnlRoot = nullptr;
  QLabel* lblSectionTitle = nullptr;
  TAppPanel* pnlCard = nullptr;
  QLabel* lblProviderCaption = nullptr;
  QComboBox* cboProvider = nullptr;
  QLabel* lblTidCaption = nullptr;
  QLineEdit* edtTerminalTid = nullptr;
  QLabel* lblAgentHostCaption = nullptr;
  QLineEdit* edtAgentHost = nullptr;
  QLabel* lblAgentPortCaption = nullptr;
  QLineEdit* edtAgentPort = nullptr;
  QLabel* lblManualFallbackNote = nullptr;
  QLabel* lblHealthCaption = nullptr;
  QLabel* lblHealthValue = nullptr;
  TAppBaseButton* btnTestTerminal = nullptr;
  TAppBaseButton* btnFetchTerminals = nullptr;
  TAppBaseButton* btnSaveVan = nullptr;
  QLabel* lblUnsupportedNote = nullptr;  // made on the first unsupported load

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillProviderCombo();
  void SelectProvider(const std::string& providerId);
  void LoadTerminalConfig();
  void ApplyConfigToForm();
  void UpdateProviderFields();
  void ShowUnsupportedNote();
  void SetUnsupportedNoteText();
  void SetHealth(const std::string& text);

  TVanTerminalConfig FConfig;
  std::vector<std::string> FProviderIds;
  bool FSupported = false;
  bool FLoading = false;
  bool FLayingOut = false;
};

}  // namespace varnel
