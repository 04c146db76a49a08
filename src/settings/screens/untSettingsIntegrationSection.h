#pragma once
// Section 5 of the settings, the AI assistant: on or off, and how it reaches
// the chat service — straight to Upstage with the store's own API key, or
// through the back office, which needs a server sign-in. The models come
// from the back office's AI policy and are only shown. Nothing is stored
// until Save; every showing reads the stored values again.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>

#include <functional>
#include <string>

#include "settings/screens/SettingsSection.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfraSettingsIntegrationSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  explicit TfraSettingsIntegrationSection(QWidget* owner);
  // The frame the settings host makes: its two events call the host's own,
  // read at the time they fire (the host outlives its sections).
  static TfraSettingsIntegrationSection* CreateForHost(QWidget* owner, const std::function<void()>& sessionChanged,
                                                      const std::function<void()>& serverLoginRequest);

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;
  // After a sign-in, a sign-out or a session change.
  void RefreshSignInState();

  void HandleAiModeClick(QRadioButton* sender);
  void HandleModelInfoClick();
  void HandleServerLoginClick();
  void HandleSaveAiClick();

  // Each may stay unassigned; the sender is the frame.
  std::function<void(QObject* sender)> OnSessionChanged;
  std::function<void(QObject* sender)> OnServerLoginRequest;

  QScrollArea* scrollAiSettings = nullptr;
  TAppRoundPanel* pnlAiCard = nullptr;
  QLabel* lblAiTitle = nullptr;
  QLabel* lblAiDescription = nullptr;
  QCheckBox* chkAiEnabled = nullptr;
  QLabel* lblAiModeCaption = nullptr;
  QRadioButton* rbAiDirect = nullptr;
  QLabel* lblApiKeyCaption = nullptr;
  QLineEdit* edtApiKey = nullptr;
  QRadioButton* rbAiServer = nullptr;
  QLabel* lblRoutingModelCaption = nullptr;
  QComboBox* cboRoutingModel = nullptr;
  QLabel* lblSummaryModelCaption = nullptr;
  QComboBox* cboSummaryModel = nullptr;
  QLabel* lblModelNote = nullptr;
  TAppTileButton* btnModelInfo = nullptr;
  QLabel* lblAiStatus = nullptr;
  TAppTileButton* btnServerLogin = nullptr;
  TAppTileButton* btnSaveAiSettings = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void FillModelCombos();
  static void SelectModel(QComboBox* combo, const std::string& model);
  void UpdateModeFields();
  void UpdateLoginButton();
  void RequestServerLogin();

  bool FLayingOut = false;
};

}  // namespace varnel
