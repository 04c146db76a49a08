/*
 * Builds one scrolling card of AI settings and moves values between its controls and the stored
 * app settings. LoadSection fills the controls from the settings and the AI policy, and
 * HandleSaveAiClick writes them back. In between, the server radio button is the working state:
 * UpdateModeFields derives the visible fields and the status text from it and from the sign-in
 * state. LayoutSection then stacks the controls and closes the gaps of hidden ones, so it has to
 * follow every UpdateModeFields call. Signing in goes out through a callback, after which the same
 * pair of calls runs again.
 */
#include "settings/screens/untSettingsIntegrationSection.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "backoffice/AiPolicyService.h"
#include "backoffice/ServerAuthService.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "settings/screens/SettingsControls.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTextColor = 0x1F2937;
constexpr TColor kGrey = 0x6B7280;
// Stands in for a blank combo when saving; it is also the first entry of kModels.
constexpr const char* kDefaultModel = "solar-pro4";
constexpr const char* kModels[] = {"solar-pro4", "solar-mini-4-5", "solar-mini-4-5-preview", "solar-mini4"};

// A label shows a line break where the text has one (CR LF or LF).
QString LabelText(const std::string& text) {
  QString q = ToQ(text);
  q.replace("\r\n", "\n");
  return q;
}

// Primary gives a bold white caption on blue; otherwise the tile is white with a grey border and
// dark text.
TAppTileButton* NewTile(QWidget* parent, const char* name, int pointSize, int radius, bool primary) {
  auto* b = NewNamedControl<TAppTileButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(pointSize, primary));
  b->SetCornerRadius(radius);
  b->SetBaseColor(primary ? 0x3B82F6 : 0xFFFFFF);
  b->SetHoverColor(primary ? 0x2578E9 : 0xF3F4F6);
  b->SetPressedColor(primary ? 0x1261D2 : 0xE5E7EB);
  b->SetBorderColor(primary ? 0x3B82F6 : 0xCBD5E1);
  b->SetTextColor(primary ? 0xFFFFFF : kTextColor);
  return b;
}

// Reads the text rather than the index because the combos are editable. Surrounding spaces go, so
// " solar-mini4 " gives "solar-mini4", and a blank text gives kDefaultModel.
std::string ComboModel(const QComboBox* combo) {
  const std::string text = TrimText(FromQ(combo->currentText()));
  return text.empty() ? kDefaultModel : text;
}

}  // namespace

// BuildControls has to come first: ApplyLanguageStrings writes to the controls without null
// checks. Stored values are not read here but in LoadSection.
TfraSettingsIntegrationSection::TfraSettingsIntegrationSection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsIntegrationSection");
  SetColor(kWhite);
  BuildControls();
  ApplyLanguageStrings();
}

// The lambdas hold references to the two std::function arguments, so pass long-lived members, not
// temporaries. Because OnServerLoginRequest is then set even when the host's function is empty,
// RequestServerLogin still refreshes the sign-in state in that case.
TfraSettingsIntegrationSection* TfraSettingsIntegrationSection::CreateForHost(
    QWidget* owner, const std::function<void()>& sessionChanged, const std::function<void()>& serverLoginRequest) {
  auto* frame = new TfraSettingsIntegrationSection(owner);
  frame->OnSessionChanged = [&sessionChanged](QObject*) {
    if (sessionChanged) sessionChanged();
  };
  frame->OnServerLoginRequest = [&serverLoginRequest](QObject*) {
    if (serverLoginRequest) serverLoginRequest();
  };
  return frame;
}

void TfraSettingsIntegrationSection::BuildControls() {
  QWidget* page = NewSectionScroll(this, scrollAiSettings);
  scrollAiSettings->setObjectName("scrollAiSettings");
  // The viewport can change width without the panel being resized, for instance when a vertical
  // scroll bar appears, so resizeEvent alone would miss it.
  RelayoutOnViewportResize(scrollAiSettings, [this] { LayoutSection(); });
  pnlAiCard = NewNamedControl<TAppRoundPanel>(page, "pnlAiCard");
  pnlAiCard->SetColor(kWhite);
  pnlAiCard->SetBorderColor(0xCBD5E1);
  pnlAiCard->SetBorderWidth(1);
  pnlAiCard->SetCornerRadius(12);
  pnlAiCard->SetShadow(false);
  QWidget* card = pnlAiCard;

  lblAiTitle = NewSectionLabel(card, "lblAiTitle", 14, true, kTextColor);
  lblAiDescription = NewSectionLabel(card, "lblAiDescription", 10, false, kTextColor);
  chkAiEnabled = NewNamedControl<QCheckBox>(card, "chkAiEnabled");
  chkAiEnabled->setFont(MakeUiFont(10, true));
  SetTextColorOf(chkAiEnabled, kTextColor);
  lblAiModeCaption = NewSectionLabel(card, "lblAiModeCaption", 9, false, kGrey);
  rbAiDirect = NewNamedControl<QRadioButton>(card, "rbAiDirect");
  lblApiKeyCaption = NewSectionLabel(card, "lblApiKeyCaption", 9, false, kGrey);
  edtApiKey = NewNamedControl<QLineEdit>(card, "edtApiKey");
  edtApiKey->setFont(MakeUiFont(10, false));
  SetPasswordChar(edtApiKey, true);
  rbAiServer = NewNamedControl<QRadioButton>(card, "rbAiServer");
  for (QRadioButton* r : {rbAiDirect, rbAiServer}) {
    r->setFont(MakeUiFont(10, false));
    SetTextColorOf(r, kTextColor);
    // Uses clicked, which setChecked does not emit, so LoadSection can set the buttons without
    // running the mode handler.
    connect(r, &QRadioButton::clicked, this, [this, r] { HandleAiModeClick(r); });
  }
  lblRoutingModelCaption = NewSectionLabel(card, "lblRoutingModelCaption", 9, false, kGrey);
  cboRoutingModel = NewNamedControl<QComboBox>(card, "cboRoutingModel");
  lblSummaryModelCaption = NewSectionLabel(card, "lblSummaryModelCaption", 9, false, kGrey);
  cboSummaryModel = NewNamedControl<QComboBox>(card, "cboSummaryModel");
  for (QComboBox* c : {cboRoutingModel, cboSummaryModel}) {
    c->setEditable(true);
    c->setFont(MakeUiFont(10, false));
    InstallWheelForwarding(c, scrollAiSettings);
  }
  // The model rows start hidden and LayoutSection gives them no space, yet the combos still hold
  // the model names that saving writes.
  for (QWidget* w : std::initializer_list<QWidget*>{lblRoutingModelCaption, cboRoutingModel, lblSummaryModelCaption,
                                                    cboSummaryModel})
    w->hide();
  lblModelNote = NewSectionLabel(card, "lblModelNote", 9, false, kGrey);
  btnModelInfo = NewTile(card, "btnModelInfo", 9, 6, false);
  btnModelInfo->OnClick = [this](TAppBaseButton*) { HandleModelInfoClick(); };
  lblAiStatus = NewSectionLabel(card, "lblAiStatus", 9, false, kTextColor);
  btnServerLogin = NewTile(card, "btnServerLogin", 10, 8, false);
  btnServerLogin->setFont(MakeUiFont(10, false));
  btnServerLogin->OnClick = [this](TAppBaseButton*) { HandleServerLoginClick(); };
  btnServerLogin->hide();
  btnSaveAiSettings = NewTile(card, "btnSaveAiSettings", 10, 8, true);
  btnSaveAiSettings->OnClick = [this](TAppBaseButton*) { HandleSaveAiClick(); };
  FillModelCombos();
  rbAiDirect->setChecked(true);
}

void TfraSettingsIntegrationSection::ApplyLanguageStrings() {
  lblAiTitle->setText(ToQ(UiText("AI 연동", "AI integration")));
  lblAiDescription->setText(LabelText(UiText(
      "AI 비서는 아래 연결 방식 중 하나를 선택해 사용합니다.\r\n퀵 버튼·로컬 분석은 API 호출 없이 동작합니다.",
      "Choose one connection mode for the AI store assistant.\r\nQuick buttons and local analytics work without API "
      "calls.")));
  chkAiEnabled->setText(ToQ(UiText("AI 비서 사용", "Use AI assistant")));
  lblAiModeCaption->setText(ToQ(UiText("AI 연결 방식", "AI connection mode")));
  rbAiDirect->setText(ToQ(UiText("Upstage 직접 연결", "Connect to Upstage")));
  lblApiKeyCaption->setText(ToQ(UiText("Upstage API 키", "Upstage API Key")));
  rbAiServer->setText(ToQ(UiText("Varnel 서버 (로그인 필요)", "Varnel server (sign-in required)")));
  lblRoutingModelCaption->setText(ToQ(UiText("도구 선택 모델", "Routing model (tool selection)")));
  lblSummaryModelCaption->setText(ToQ(UiText("답변 생성 모델", "Summary model (answer generation)")));
  lblModelNote->setText(ToQ(UiText("AI 모델은 자동으로 설정됩니다.", "AI models are set automatically.")));
  btnModelInfo->SetCaption(ToQ(UiText("? 모델 정보", "? Model Info")));
  btnServerLogin->SetCaption(ToQ(UiText("Varnel 서버 로그인", "Varnel Server Login")));
  btnSaveAiSettings->SetCaption(ToQ(UiText("설정 저장", "Save Settings")));
  // The status line is worded in UpdateModeFields, so it must run again for a new language; the
  // layout follows because caption lengths change.
  UpdateModeFields();
  LayoutSection();
}

// Clearing first drops names that SelectModel inserted earlier, so repeated loads do not pile up
// entries.
void TfraSettingsIntegrationSection::FillModelCombos() {
  for (QComboBox* c : {cboRoutingModel, cboSummaryModel}) {
    c->clear();
    for (const char* model : kModels) c->addItem(model);
  }
}

// Selects a model by name. The default findText match is exact and case-sensitive, so a name
// outside kModels, or one in different case, is inserted at the top and selected. A blank name
// leaves the current choice, which after FillModelCombos is the first entry.
void TfraSettingsIntegrationSection::SelectModel(QComboBox* combo, const std::string& model) {
  const std::string name = TrimText(model);
  if (name.empty()) return;
  int index = combo->findText(ToQ(name));
  if (index < 0) {
    combo->insertItem(0, ToQ(name));
    index = 0;
  }
  combo->setCurrentIndex(index);
}

void TfraSettingsIntegrationSection::LoadSection() {
  TServerSessionService::EnsureDefaults();
  // The comparison ignores ASCII case, so "TRUE" also switches it on; an empty or other value
  // means off.
  chkAiEnabled->setChecked(LowerAscii(TServerSessionService::GetAppSetting("upstage_ai_enabled")) == "true");
  const bool server = TServerSessionService::IsAiServerProxyMode();
  // Both calls are needed. Qt ignores setChecked(false) on the checked button of an exclusive
  // group, so going back to direct mode only takes effect when rbAiDirect is checked.
  rbAiServer->setChecked(server);
  rbAiDirect->setChecked(!server);
  edtApiKey->setText(ToQ(TServerSessionService::GetAppSetting("upstage_api_key")));
  const TAiRuntimePolicy policy = TAiPolicyService::GetPolicy();
  FillModelCombos();
  SelectModel(cboRoutingModel, policy.Routing.Model);
  SelectModel(cboSummaryModel, policy.Summary.Model);
  UpdateModeFields();
  LayoutSection();
}

// Leaves the other controls alone instead of calling LoadSection, so unsaved edits survive a
// sign-in or sign-out.
void TfraSettingsIntegrationSection::RefreshSignInState() {
  UpdateModeFields();
  LayoutSection();
}

// Follows the radio button, not the stored mode, so a click shows its effect before saving. In
// server mode the key field is only hidden: it keeps its text, and saving still writes it.
void TfraSettingsIntegrationSection::UpdateModeFields() {
  const bool direct = !rbAiServer->isChecked();
  cboRoutingModel->setEnabled(false);
  cboSummaryModel->setEnabled(false);
  lblApiKeyCaption->setVisible(direct);
  edtApiKey->setVisible(direct);
  if (direct) {
    lblAiStatus->setText(ToQ(UiText("본인 Upstage API 키를 입력하세요.", "Enter your Upstage API key.")));
    edtApiKey->setEnabled(true);
  } else if (TServerAuthService::IsLoggedIn()) {
    lblAiStatus->setText(ToQ(UiText("로그인됨: ", "Signed in: ") + TServerSessionService::GetServerStoreName()));
  } else {
    lblAiStatus->setText(ToQ(UiText("서버를 연결하려면 로그인하세요.", "Sign in to connect to the server.")));
  }
  UpdateLoginButton();
}

// Showing or hiding the button changes the rows below it, so callers run LayoutSection afterwards.
void TfraSettingsIntegrationSection::UpdateLoginButton() {
  btnServerLogin->setVisible(rbAiServer->isChecked() && !TServerAuthService::IsLoggedIn());
}

void TfraSettingsIntegrationSection::HandleAiModeClick(QRadioButton* sender) {
  // Already true after a real click; it matters when this public method is called directly.
  sender->setChecked(true);
  UpdateModeFields();
  LayoutSection();
}

void TfraSettingsIntegrationSection::HandleServerLoginClick() { RequestServerLogin(); }

// The sign-in runs inside the request; what it changed shows at once.
void TfraSettingsIntegrationSection::RequestServerLogin() {
  if (!OnServerLoginRequest) return;
  OnServerLoginRequest(this);
  RefreshSignInState();
}

void TfraSettingsIntegrationSection::HandleModelInfoClick() {
  // Reads the policy afresh, so the message shows the policy's models even if the combos were
  // filled earlier.
  const TAiRuntimePolicy policy = TAiPolicyService::GetPolicy();
  const std::string& routing = policy.Routing.Model;
  const std::string& summary = policy.Summary.Model;
  CompatShowMessage(UiText(
      "사용 중인 AI 모델\r\n\r\n도구 선택: " + routing + "\r\n" + "답변 생성: " + summary + "\r\n\r\n" +
          "모델은 자동 설정됩니다. 오프라인에서는 마지막 설정 또는 앱 기본값을 사용합니다.",
      "Active AI Model Information:\r\n\r\n• Routing Model (Tool Selection): " + routing + "\r\n" +
          "• Summary Model (Answer Generation): " + summary + "\r\n\r\n" +
          "* Model and reasoning settings are synced with Varnel server policy."));
}

// Stores the settings, refreshes the fields, tells the host, then confirms or offers a sign-in. An
// exception from any of these steps ends in the failure message; if the write throws, the host is
// not notified.
void TfraSettingsIntegrationSection::HandleSaveAiClick() {
  try {
    const std::string enabled = chkAiEnabled->isChecked() ? "true" : "false";
    const bool server = rbAiServer->isChecked();
    DbWrite([&] {
      // Names and values are matched by position, so both lists must keep the same length and
      // order.
      SetAppSettings({"upstage_ai_enabled", "upstage_api_key", "upstage_ai_routing_model", "upstage_ai_summary_model"},
                     {enabled, TrimText(FromQ(edtApiKey->text())), ComboModel(cboRoutingModel),
                      ComboModel(cboSummaryModel)});
      TServerSessionService::SetAiConnectionMode(server ? 1 : 0);
    });
    UpdateModeFields();
    LayoutSection();
    // Comes after the write, so a listener that reads the settings finds the new ones.
    if (OnSessionChanged) OnSessionChanged(this);
    // Direct mode, or server mode while signed in, just confirms. Server mode without a sign-in
    // asks instead; answering no keeps the saved mode.
    if (!server || TServerAuthService::IsLoggedIn()) {
      CompatShowMessage(UiText("저장되었습니다.", "Saved."));
    } else if (CompatMessageDlg(UiText("AI 연동 설정이 저장되었습니다.\r\n서버 프록시 모드는 로그인 후 자유 질문 AI를 "
                                       "사용할 수 있습니다.\r\n지금 로그인할까요?",
                                       "AI integration settings saved.\r\nServer proxy mode requires login for "
                                       "free-form AI questions.\r\nSign in now?"),
                                mtConfirmation, mbYesNo, 0) == mrYes) {
      RequestServerLogin();
    }
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsIntegration.Save", UiText("저장 중 오류 발생: ", "Error saving settings: "), e);
  }
}

void TfraSettingsIntegrationSection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

void TfraSettingsIntegrationSection::LayoutSection() {
  // The save button is created last, so once it exists all the controls do. The flag stops
  // re-entry, since resizing the page below can change the viewport and call this method again.
  if (!btnSaveAiSettings || FLayingOut) return;
  FLayingOut = true;
  QWidget* page = scrollAiSettings->widget();
  const int clientWidth = scrollAiSettings->viewport()->width();
  const int cardWidth = std::max(clientWidth - 48, 0);
  page->resize(clientWidth, std::max(page->height(), 1));
  // Text keeps 20 pixels on each side of the card: a 700-pixel viewport gives a card of 652 and a
  // width of 612. Cards under 240 keep a fixed 200.
  const int w = cardWidth < 240 ? 200 : cardWidth - 40;
  constexpr int x = 20;

  SetControlBounds(lblAiTitle, x, 20, w, 24);
  // The description's height shifts everything below it. At the minimum of 36, the checkbox sits
  // at 92, the mode caption at 124 and the direct button at 144.
  const int c = std::max(MeasureLabelHeight(lblAiDescription, 36, w), 36);
  SetControlBounds(lblAiDescription, x, 48, w, c);
  SetControlBounds(chkAiEnabled, x, c + 56, w, 24);
  SetControlBounds(lblAiModeCaption, x, c + 88, w, 18);
  SetControlBounds(rbAiDirect, x, c + 108, w, 24);
  int serverTop = c + 136;
  // With the key row shown the server button moves down 54 pixels, from 172 to 226 when c is 36.
  if (!IsHiddenOnPurpose(edtApiKey)) {
    SetControlBounds(lblApiKeyCaption, x, c + 136, w, 18);
    SetControlBounds(edtApiKey, x, c + 156, std::min(w, 400), 28);
    serverTop = c + 190;
  }
  SetControlBounds(rbAiServer, x, serverTop, w, 24);
  int y = serverTop + 36;
  for (auto [caption, combo] : {std::pair{lblRoutingModelCaption, cboRoutingModel},
                                std::pair{lblSummaryModelCaption, cboSummaryModel}}) {
    // A hidden combo takes its caption with it and adds nothing to y; a shown pair uses 54 pixels,
    // 6 of them as the gap below.
    if (IsHiddenOnPurpose(combo)) continue;
    SetControlBounds(caption, x, y, w, 18);
    SetControlBounds(combo, x, y + 20, std::min(w, 320), 28);
    y += 54;
  }
  const int infoWidth = std::max(btnModelInfo->MeasureWidth(100), 100);
  int noteWidth = w - infoWidth - 10;
  // At w = 200 and a 100-pixel button only 90 would remain, so the note is raised to 100 and ends
  // exactly where the button starts, at 120.
  if (noteWidth < 100) noteWidth = 100;
  const int noteHeight = std::max(MeasureLabelHeight(lblModelNote, 36, noteWidth), 36);
  SetControlBounds(lblModelNote, x, y, noteWidth, noteHeight);
  // The added 20 is the left margin, which puts the button's right edge level with that of the
  // text.
  SetControlBounds(btnModelInfo, w - infoWidth + 20, y, infoWidth, 28);
  y += noteHeight + 12;
  const int statusHeight = std::max(MeasureLabelHeight(lblAiStatus, 18, w), 18);
  SetControlBounds(lblAiStatus, x, y, w, statusHeight);
  y += statusHeight + 8;
  if (!IsHiddenOnPurpose(btnServerLogin)) {
    SetControlBounds(btnServerLogin, x, y, std::max(btnServerLogin->MeasureWidth(140), 140), 36);
    y += 44;
  }
  SetControlBounds(btnSaveAiSettings, x, y, std::max(btnSaveAiSettings->MeasureWidth(120), 120), 36);
  const int cardHeight = y + 36 + 20;
  SetControlBounds(pnlAiCard, TAppPanelContentLayout::kSideMargin, 12, cardWidth, cardHeight);
  // The height is known only now; this replaces the provisional size set at the top and gives the
  // scroll area its range.
  page->resize(clientWidth, 12 + cardHeight + 12);
  FLayingOut = false;
}

}  // namespace varnel
