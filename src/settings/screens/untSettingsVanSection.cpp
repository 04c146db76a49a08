/*
 * Builds the settings panel where a store picks its card-terminal provider, enters the connection
 * values, tries the connection and saves the result. A stored row travels from the repository into
 * FConfig, then into the edits, and comes back through BuildConfigFromForm, which feeds the
 * connection test, the terminal lookup and the save alike. The constructor only builds controls
 * and texts, so LoadSection has to run before the form shows stored values. The provider selected
 * in the combo decides which rows are visible, what their captions say and how the two connection
 * values are read. Network and library work runs in a worker that touches only its own shared
 * state, and the widgets are updated after the wait returns.
 */
#include "settings/screens/untSettingsVanSection.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "core/UserWait.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/VanProviderMercadoPagoPoint.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanTerminalRepository.h"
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

constexpr const char* kManual = "manual";
constexpr const char* kDaou = "daou_vc";
constexpr const char* kKcp = "kcp_cat";
constexpr const char* kMercadoPago = "mx_mercadopago_point";
constexpr const char* kClip = "mx_clip_pinpad";

// LayoutSection takes 64 off the card width for a two-column row: 20 pad, 24 gap and 20 pad.
// Changing kPad or kColumnGap means changing that 64 as well.
constexpr int kPad = 20;
constexpr int kColumnGap = 24;
constexpr int kSecondColumn = 140;
constexpr int kCaptionHeight = 17;
constexpr int kFieldHeight = 30;

struct TProviderName {
  const char* Id;
  TUiTextPair Label;
};

// Holds more ids than NormaliseProviderId accepts: the entries from daou_cat down only give
// ProviderLabel a readable name and are not offered in the combo. Ids must be lower case here,
// because ProviderLabel lowers its input and then compares exactly.
constexpr TProviderName kProviderNames[] = {
    {kManual, {"수동 처리 (단말 연결 없음)", "Manual (no terminal connection)"}},
    {kDaou, {"DAOU (IC)", "DAOU (IC)"}},
    {kKcp, {"KCP (CAT)", "KCP (CAT)"}},
    {kMercadoPago, {"Mercado Pago Point", "Mercado Pago Point"}},
    {kClip, {"Clip PinPad (MX)", "Clip PinPad (MX)"}},
    {"daou_cat", {"DAOU (CAT)", "DAOU (CAT)"}},
    {"koces_cat", {"KOCES (CAT)", "KOCES (CAT)"}},
    {"kis_vc", {"KIS (IC)", "KIS (IC)"}},
    {"kis_cat", {"KIS (CAT)", "KIS (CAT)"}},
    {"kicc_vc", {"KICC (IC)", "KICC (IC)"}},
    {"kovan_vc", {"KOVAN (IC)", "KOVAN (IC)"}},
    {"kg_inicis_cat", {"KG이니시스 (CAT)", "KG Inicis (CAT)"}},
    {"kg_inicis_vc", {"KG이니시스 (IC)", "KG Inicis (IC)"}},
};

constexpr TUiTextPair kTidPair{"단말 번호 (TID)", "Terminal TID"};
constexpr TUiTextPair kHostPair{"연결 프로그램 주소", "Agent Host"};
constexpr TUiTextPair kPortPair{"연결 프로그램 포트", "Agent Port"};
constexpr TUiTextPair kNoConnectionPair{"단말 연결 없음", "No terminal connection"};

bool Is(const std::string& id, const char* wanted) { return SameTextAscii(id, wanted); }
bool IsCloud(const std::string& id) { return Is(id, kMercadoPago) || Is(id, kClip); }
// Decides both whether the host edit is shown and whether BuildConfigFromForm keeps what was typed
// there, so a new provider with a host, token or key has to be added here to have its value saved.
bool HasHostRow(const std::string& id) { return Is(id, kDaou) || Is(id, kKcp) || IsCloud(id); }
bool HasPortRow(const std::string& id) { return Is(id, kDaou) || Is(id, kKcp); }

// Whether the provider's ready check talks to its peer: the Daou agent on
// its port, the cloud's API. KCP CAT's only loads its library.
bool CheckContactsPeer(const std::string& id) { return Is(id, kDaou) || IsCloud(id); }

bool IsStore(const char* code) { return SameTextAscii(TrimText(TStoreContextService::GetCurrencyCode()), code); }

std::string OrDefault(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

std::string Trimmed(const QLineEdit* edit) { return TrimText(FromQ(edit->text())); }

QLabel* NewCaption(QWidget* parent, const char* name) { return NewSectionLabel(parent, name, 10, false, kGrey); }

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = NewNamedControl<QLineEdit>(parent, name);
  edit->setFont(MakeUiFont(11, false));
  SetTextColorOf(edit, kTextColor);
  return edit;
}

// The Mercado Pago provider the registry makes (so that a build or a test can
// point it at another address), else one with its defaults.
std::shared_ptr<TVanProviderMercadoPagoPoint> NewMercadoPago() {
  if (TVanProviderRegistry::IsRegistered(kMercadoPago)) {
    // The cast gives null when the registered provider is of another class, and the default
    // instance below is used instead. The concrete type is needed because the caller uses
    // ListTerminals.
    auto made = std::dynamic_pointer_cast<TVanProviderMercadoPagoPoint>(
        TVanProviderRegistry::CreateProvider(kMercadoPago));
    if (made) return made;
  }
  return std::make_shared<TVanProviderMercadoPagoPoint>();
}

}  // namespace

// Controls are created in an order that matters: the viewport callback is registered early, and
// LayoutSection does nothing until btnSaveVan, the last control, exists.
TfraSettingsVanSection::TfraSettingsVanSection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsVanSection");
  SetColor(kWhite);
  pnlRoot = NewSectionScroll(this, scrollContent);
  RelayoutOnViewportResize(scrollContent, [this] { LayoutSection(); });
  lblSectionTitle = NewSectionLabel(pnlRoot, "lblSectionTitle", 16, true, kTextColor);
  pnlCard = NewNamedPanel(pnlRoot, "pnlCard", kWhite);

  lblProviderCaption = NewCaption(pnlCard, "lblProviderCaption");
  cboProvider = NewNamedControl<QComboBox>(pnlCard, "cboProvider");
  cboProvider->setEditable(false);
  cboProvider->setFont(MakeUiFont(11, false));
  InstallWheelForwarding(cboProvider, scrollContent);
  // Filling the combo or selecting in code also raises this signal. FLoading filters those out, so
  // only a choice made outside such a block reaches cboProviderChange and resets the health text.
  connect(cboProvider, &QComboBox::currentIndexChanged, this, [this] {
    if (!FLoading) cboProviderChange();
  });

  lblTidCaption = NewCaption(pnlCard, "lblTidCaption");
  edtTerminalTid = NewEdit(pnlCard, "edtTerminalTid");
  lblAgentHostCaption = NewCaption(pnlCard, "lblAgentHostCaption");
  edtAgentHost = NewEdit(pnlCard, "edtAgentHost");
  // This text and the port below are only starting values; ApplyConfigToForm overwrites both edits
  // once a configuration is loaded.
  edtAgentHost->setText("127.0.0.1");
  lblAgentPortCaption = NewCaption(pnlCard, "lblAgentPortCaption");
  edtAgentPort = NewEdit(pnlCard, "edtAgentPort");
  edtAgentPort->setText("23738");
  lblManualFallbackNote = NewCaption(pnlCard, "lblManualFallbackNote");
  lblHealthCaption = NewCaption(pnlCard, "lblHealthCaption");
  lblHealthCaption->setWordWrap(false);
  lblHealthValue = NewSectionLabel(pnlCard, "lblHealthValue", 10, false, kTextColor);
  lblHealthValue->setText("-");
  lblHealthValue->setTextInteractionFlags(Qt::TextSelectableByMouse);

  btnTestTerminal = NewPrinterSectionButton(pnlCard, "btnTestTerminal", false);
  btnTestTerminal->OnClick = [this](TAppBaseButton*) { btnTestTerminalClick(); };
  btnFetchTerminals = NewPrinterSectionButton(pnlCard, "btnFetchTerminals", false);
  btnFetchTerminals->OnClick = [this](TAppBaseButton*) { HandleFetchTerminalsClick(); };
  btnFetchTerminals->hide();
  btnSaveVan = NewPrinterSectionButton(pnlRoot, "btnSaveVan", true);
  btnSaveVan->OnClick = [this](TAppBaseButton*) { btnSaveVanClick(); };

  FillProviderCombo();
  ApplyLanguageStrings();
}

// Looks the id up trimmed and in lower case, so " KCP_CAT " gives "KCP (CAT)". An id not in the
// table comes back exactly as passed in.
std::string TfraSettingsVanSection::ProviderLabel(const std::string& providerId) {
  const std::string key = LowerAscii(TrimText(providerId));
  for (const TProviderName& name : kProviderNames)
    if (key == name.Id) return UiText(name.Label);
  return providerId;
}

// Reduces a stored id to one of the five offered here and turns everything else, including an
// empty id, into manual. For example "KCP_CAT" becomes "kcp_cat", while "kis_cat" becomes "manual"
// even though it has a label.
std::string TfraSettingsVanSection::NormaliseProviderId(const std::string& providerId) {
  const std::string key = LowerAscii(TrimText(providerId));
  for (const char* offered : {kManual, kDaou, kKcp, kMercadoPago, kClip})
    if (key == offered) return key;
  return kManual;
}

// A KRW store counts only while the app language is Korean; MXN and BRL stores count in whatever
// language is set.
bool TfraSettingsVanSection::IsSupportedStore() {
  return (GetAppLang() == TAppLang::Korean && IsStore("KRW")) || IsStore("MXN") || IsStore("BRL");
}

// The last list also serves stores that are not supported, because the constructor fills the combo
// before LoadSection has checked the store.
std::vector<std::string> TfraSettingsVanSection::CandidateProviderIds() {
  if (IsStore("BRL")) return {kManual, kMercadoPago};
  if (IsStore("MXN")) return {kManual, kMercadoPago, kClip};
  return {kManual, kDaou, kKcp};
}

void TfraSettingsVanSection::ApplyLanguageStrings() {
  lblSectionTitle->setText(ToQ(UiText("카드 단말", "Card terminal")));
  lblProviderCaption->setText(ToQ(UiText("VAN 업체", "VAN Provider")));
  lblTidCaption->setText(ToQ(UiText(kTidPair)));
  lblAgentHostCaption->setText(ToQ(UiText(kHostPair)));
  lblAgentPortCaption->setText(ToQ(UiText(kPortPair)));
  lblHealthCaption->setText(ToQ(UiText("연결 상태", "Connection Status")));
  btnTestTerminal->SetCaption(ToQ(UiText("연결 확인", "Test Terminal")));
  btnFetchTerminals->SetCaption(ToQ(UiText("단말기 조회", "Fetch Terminals")));
  btnSaveVan->SetCaption(ToQ(UiTextSave()));
  SetUnsupportedNoteText();
  // Read before the refill, which clears the combo and would lose the choice. The edits are not
  // rewritten here, so typed but unsaved values survive a language change.
  const std::string selected = SelectedProviderId();
  FillProviderCombo();
  SelectProvider(selected);
  UpdateProviderFields();
}

// Entry point for showing stored values. The support check is repeated on each call, so a change
// of currency or language can switch between the note and the card in either direction.
void TfraSettingsVanSection::LoadSection() {
  FSupported = IsSupportedStore();
  if (!FSupported) {
    ShowUnsupportedNote();
    return;
  }
  // Has to happen before LayoutSection, which lays out only the note and returns early for as long
  // as the note is not hidden.
  if (lblUnsupportedNote) lblUnsupportedNote->hide();
  pnlCard->show();
  btnSaveVan->show();
  FillProviderCombo();
  LoadTerminalConfig();
  LayoutSection();
}

void TfraSettingsVanSection::ShowUnsupportedNote() {
  pnlCard->hide();
  btnSaveVan->hide();
  // The note is created the first time it is needed and reused later, which is why the other
  // methods test the pointer before using it.
  if (!lblUnsupportedNote) {
    lblUnsupportedNote = NewSectionLabel(pnlRoot, "lblUnsupportedNote", 11, false, kGrey);
    lblUnsupportedNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  SetUnsupportedNoteText();
  lblUnsupportedNote->show();
  LayoutSection();
}

void TfraSettingsVanSection::SetUnsupportedNoteText() {
  if (!lblUnsupportedNote) return;
  lblUnsupportedNote->setText(
      ToQ(UiText("카드 단말 설정은 한국(KRW), 멕시코(MXN), 브라질(BRL) 매장에서만 사용할 수 있습니다.",
                 "Card terminal settings are only available for KRW, MXN and BRL stores.")));
}

// Rebuilds the combo and FProviderIds together so that a row number means the same provider in
// both. Unregistered ids are skipped in both: if daou_vc is not registered in a KRW store, kcp_cat
// sits at index 1. The earlier selection is lost, so callers select again afterwards.
void TfraSettingsVanSection::FillProviderCombo() {
  // The previous flag value is put back at the end rather than false, so a call made inside
  // another loading block does not switch signals on too early.
  const bool was = FLoading;
  FLoading = true;
  cboProvider->clear();
  FProviderIds.clear();
  for (const std::string& id : CandidateProviderIds()) {
    if (!TVanProviderRegistry::IsRegistered(id)) continue;
    cboProvider->addItem(ToQ(ProviderLabel(id)));
    FProviderIds.push_back(id);
  }
  FLoading = was;
}

void TfraSettingsVanSection::SelectProvider(const std::string& providerId) {
  const bool was = FLoading;
  FLoading = true;
  // An id missing from the list falls back to the first entry, and an empty list gives -1, which
  // SelectedProviderId reports as manual.
  int index = FProviderIds.empty() ? -1 : 0;
  for (size_t i = 0; i < FProviderIds.size(); ++i)
    if (SameTextAscii(FProviderIds[i], TrimText(providerId))) index = static_cast<int>(i);
  cboProvider->setCurrentIndex(index);
  FLoading = was;
}

std::string TfraSettingsVanSection::SelectedProviderId() const {
  const int index = cboProvider->currentIndex();
  if (index < 0 || index >= static_cast<int>(FProviderIds.size())) return kManual;
  return FProviderIds[index];
}

// Reads this terminal's row into FConfig, or builds a manual configuration when there is none, and
// then fills the form from it.
void TfraSettingsVanSection::LoadTerminalConfig() {
  const std::string terminalId = TStoreContextService::GetTerminalId();
  TVanTerminalRepository::EnsureTerminal(terminalId);
  if (!TVanTerminalRepository::TryGetByTerminal(terminalId, FConfig)) {
    FConfig = TVanTerminalConfig();
    FConfig.TerminalId = terminalId;
    FConfig.ProviderId = kManual;
    FConfig.ConnectionKind = TVanConnectionKind::vckManual;
  }
  FConfig.ProviderId = NormaliseProviderId(FConfig.ProviderId);
  // An id that NormaliseProviderId turned into manual can still carry the old provider's address
  // and TID. They are cleared so that they do not appear in the form or get copied on by
  // BuildConfigFromForm.
  if (FConfig.ProviderId == kManual) {
    FConfig.ConnectionKind = TVanConnectionKind::vckManual;
    FConfig.ConnectionValue1.clear();
    FConfig.ConnectionValue2.clear();
    FConfig.TerminalTid.clear();
  }
  ApplyConfigToForm();
  // Must follow ApplyConfigToForm, since UpdateProviderFields writes its own status text on the
  // way.
  SetHealth("-");
}

// ConnectionValue1 and ConnectionValue2 mean different things per provider: address and port for
// Daou, COM number or LAN IP with speed or LAN port for KCP, and a token or key in the first value
// for the cloud providers. Defaults fill only empty values, and KCP gets none for its host because
// that depends on the installation.
void TfraSettingsVanSection::ApplyConfigToForm() {
  SelectProvider(FConfig.ProviderId);
  edtTerminalTid->setText(ToQ(FConfig.TerminalTid));
  const std::string& id = FConfig.ProviderId;
  std::string host, port;
  if (id == kDaou) {
    host = OrDefault(FConfig.ConnectionValue1, "127.0.0.1");
    port = OrDefault(FConfig.ConnectionValue2, "23738");
  } else if (id == kKcp) {
    host = FConfig.ConnectionValue1;
    port = OrDefault(FConfig.ConnectionValue2, "115200");
  } else if (IsCloud(id)) {
    host = FConfig.ConnectionValue1;
  }
  edtAgentHost->setText(ToQ(host));
  edtAgentPort->setText(ToQ(port));
  UpdateProviderFields();
}

// Adapts visibility, captions and button states to the selected provider without changing any
// edit's text. It does not place controls, so LayoutSection has to run afterwards to close or open
// the rows.
void TfraSettingsVanSection::UpdateProviderFields() {
  const std::string id = SelectedProviderId();
  const bool manual = Is(id, kManual);
  const bool hostRow = HasHostRow(id);
  const bool portRow = HasPortRow(id);
  lblAgentHostCaption->setVisible(hostRow);
  edtAgentHost->setVisible(hostRow);
  lblAgentPortCaption->setVisible(portRow);
  edtAgentPort->setVisible(portRow);
  // For the cloud providers this edit holds an access token or API key, so its characters are
  // masked; for the others it is a plain address.
  SetPasswordChar(edtAgentHost, IsCloud(id));

  std::string tid = UiText(kTidPair), host = UiText(kHostPair), port = UiText(kPortPair);
  if (Is(id, kKcp)) {
    host = UiText("COM 번호 또는 LAN IP", "COM Port or LAN IP");
    port = UiText("속도 또는 LAN 포트", "Baud Rate or LAN Port");
  } else if (Is(id, kMercadoPago)) {
    tid = UiText("Mercado Pago 단말기 ID (Terminal ID)", "Mercado Pago Terminal ID");
    host = "Access Token (Bearer)";
  } else if (Is(id, kClip)) {
    tid = UiText("Clip 단말기 시리얼 번호 (Serial Number)", "Clip Terminal Serial Number");
    host = "Clip API Key (x-api-key)";
  }
  lblTidCaption->setText(ToQ(tid));
  lblAgentHostCaption->setText(ToQ(host));
  lblAgentPortCaption->setText(ToQ(port));

  lblTidCaption->setVisible(!manual);
  edtTerminalTid->setVisible(!manual);
  btnFetchTerminals->setVisible(Is(id, kMercadoPago));
  lblManualFallbackNote->setText(
      ToQ(UiText("카드 단말에 승인 요청을 보내지 않습니다. 결제는 POS에만 기록하며, 승인번호는 저장하지 않습니다.",
                 "No approval request is sent to a card terminal. Payments are recorded only in POS, without "
                 "approval numbers.")));
  lblManualFallbackNote->setVisible(manual);
  btnTestTerminal->setEnabled(!manual);
  SetHealth(manual ? UiText(kNoConnectionPair) : UiText("연결 미확인", "Connection not checked"));
}

void TfraSettingsVanSection::SetHealth(const std::string& text) { lblHealthValue->setText(ToQ(text)); }

void TfraSettingsVanSection::cboProviderChange() {
  UpdateProviderFields();
  // Replaces the text UpdateProviderFields has just set, so the order of these two calls decides
  // what the user sees.
  SetHealth("-");
  LayoutSection();
}

TVanTerminalConfig TfraSettingsVanSection::BuildConfigFromForm() const {
  // Starting from FConfig carries over the fields the form does not show. Everything the form does
  // control is overwritten below.
  TVanTerminalConfig config = FConfig;
  const std::string id = SelectedProviderId();
  config.ProviderId = id;
  config.DisplayName = ProviderLabel(id);
  config.TerminalTid = Trimmed(edtTerminalTid);
  if (HasHostRow(id)) {
    config.ConnectionKind = Is(id, kDaou)  ? TVanConnectionKind::vckTcpAgent
                            : IsCloud(id) ? TVanConnectionKind::vckCloudApi
                                          : TVanConnectionKind::vckComDll;
    config.ConnectionValue1 = Trimmed(edtAgentHost);
    // Neither cloud provider has a port row, so the port edit is ignored for them: Mercado Pago
    // stores the fixed text PDV and Clip an empty value. Daou and KCP store what was typed.
    config.ConnectionValue2 = Is(id, kMercadoPago) ? "PDV" : Is(id, kClip) ? "" : Trimmed(edtAgentPort);
  } else {
    config.ConnectionKind = Is(id, kManual) ? TVanConnectionKind::vckManual : TVanConnectionKind::vckComDll;
    config.ConnectionValue1.clear();
    config.ConnectionValue2.clear();
  }
  return config;
}

// Tests the values now in the form, saved or not, and reports the outcome only in the health
// label.
void TfraSettingsVanSection::btnTestTerminalClick() {
  const std::string id = SelectedProviderId();
  if (Is(id, kManual)) {
    SetHealth(UiText(kNoConnectionPair));
    return;
  }
  // The terminal or its cloud is asked on a worker while the wait card shows.
  struct TCheck {
    IVanProviderRef Provider;
    TVanTerminalConfig Config;
    bool Ok = false;
    std::string Message;
  };
  // The worker's lambda holds its own reference, so this state stays valid until both the lambda
  // and this method have let go of it.
  auto check = std::make_shared<TCheck>();
  try {
    // The form is read here, before the wait starts, because Qt widgets may only be used from the
    // GUI thread.
    check->Config = BuildConfigFromForm();
    check->Provider = TVanProviderRegistry::CreateProvider(check->Config.ProviderId);
  } catch (const std::exception& e) {
    check->Message = UserErrorText(e);
  }
  // Without a provider the wait is skipped and the failure text below shows the message caught
  // above. A false return from the wait is treated as a cancel, and the result is then not read.
  if (check->Provider &&
      !RunUserWait(UiText("단말기 연결을 확인하는 중...", "Checking the terminal connection..."),
                               {[check] {
                                  try {
                                    const TVanResult result = check->Provider->Initialize(check->Config);
                                    if (VanResultSucceeded(result))
                                      check->Ok = check->Provider->CheckReady(check->Message);
                                    else
                                      check->Message = result.Message;
                                  } catch (const std::exception& e) {
                                    check->Ok = false;
                                    check->Message = LoggedUserErrorText("SettingsVan.CheckConnection", e);
                                  }
                                },
                                {},
                                {}})) {
    SetHealth(UiText("연결 확인을 취소했습니다.", "The connection check was cancelled."));
    LayoutSection();
    return;
  }
  if (!check->Ok)
    SetHealth(UiText("연결 실패: ", "Connection failed: ") + check->Message);
  else if (CheckContactsPeer(id))
    SetHealth(UiText("연결 성공: ", "Connection succeeded: ") + check->Message);
  else if (Is(id, kKcp))
    // KCP CAT's check loads its library and stops there.
    SetHealth(UiText("준비됨: 단말기 라이브러리를 불러왔습니다. 단말기와 통신하지는 않았습니다.",
                     "Ready: the terminal library loaded; no terminal was contacted."));
  else
    SetHealth(UiText("준비됨: 단말기와 통신하지는 않았습니다.", "Ready: no terminal was contacted."));
  LayoutSection();
}

void TfraSettingsVanSection::HandleFetchTerminalsClick() {
  // The account's terminals are fetched on a worker while the wait card shows.
  struct TLookup {
    std::shared_ptr<TVanProviderMercadoPagoPoint> Provider;
    TVanTerminalConfig Config;
    std::vector<TMpTerminalInfo> Terminals;
    std::string Message;
    bool Ok = false;
  };
  auto lookup = std::make_shared<TLookup>();
  try {
    lookup->Provider = NewMercadoPago();
    lookup->Config = BuildConfigFromForm();
  } catch (const std::exception& e) {
    lookup->Message = UserErrorText(e);
  }
  if (lookup->Provider &&
      !RunUserWait(UiText("단말기를 조회하는 중...", "Looking up the terminals..."),
                               {[lookup] {
                                  try {
                                    lookup->Provider->Initialize(lookup->Config);
                                    lookup->Ok = lookup->Provider->ListTerminals(lookup->Terminals, lookup->Message);
                                  } catch (const std::exception& e) {
                                    lookup->Message = LoggedUserErrorText("SettingsVan.ListTerminals", e);
                                  }
                                },
                                {},
                                {}})) {
    SetHealth(UiText("단말기 조회를 취소했습니다.", "The terminal lookup was cancelled."));
    LayoutSection();
    return;
  }
  const std::vector<TMpTerminalInfo>& terminals = lookup->Terminals;
  const std::string& message = lookup->Message;
  const bool ok = lookup->Ok;
  if (!ok) {
    SetHealth(UiText("단말기 조회 실패: ", "Terminal lookup failed: ") + message);
  } else if (terminals.empty()) {
    SetHealth(UiText("등록된 단말기가 없습니다.", "No terminals found in this Mercado Pago account."));
  } else {
    // Only an empty TID is filled, with the first terminal returned, so an id already entered is
    // kept. The filled value stays in the form until Save is pressed.
    if (Trimmed(edtTerminalTid).empty()) edtTerminalTid->setText(ToQ(terminals.front().Id));
    std::string ids;
    for (const TMpTerminalInfo& t : terminals) ids += (ids.empty() ? "" : ", ") + t.Id;
    // Two terminals with the ids A1 and B2 give "2 found: A1, B2".
    SetHealth(UiTextFormat("%d대 조회됨: %s", "%d found: %s", {static_cast<int64_t>(terminals.size()), ids}));
  }
  LayoutSection();
}

// Saves the form under the current terminal id. FConfig takes the new values only after Save
// returns, so a failure leaves it as it was and the typed text stays in place for another try.
void TfraSettingsVanSection::btnSaveVanClick() {
  try {
    const std::string terminalId = TStoreContextService::GetTerminalId();
    TVanTerminalRepository::EnsureTerminal(terminalId);
    TVanTerminalConfig config = BuildConfigFromForm();
    config.TerminalId = terminalId;
    TVanTerminalConfig stored;
    // The row's key is read again just before saving, because FConfig may have been built without
    // a row and would then hold no key from the repository.
    if (TVanTerminalRepository::TryGetByTerminal(terminalId, stored)) config.VanTerminalId = stored.VanTerminalId;
    TVanTerminalRepository::Save(config);
    FConfig = config;
  } catch (const std::exception& e) {
    CompatMessageDlg(UiText("저장 중 오류 발생: ", "An error occurred while saving: ") + UserErrorText(e), mtError, mbOK, 0);
    return;
  }
  CompatMessageDlg(UiText("승인/단말 설정이 저장되었습니다.", "VAN/terminal settings have been saved."), mtInformation,
                   mbOK, 0);
}

void TfraSettingsVanSection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

void TfraSettingsVanSection::LayoutSection() {
  // Resizing pnlRoot below can change the viewport and lead back here. FLayingOut drops such
  // nested calls, and each way out after this point has to clear it again.
  if (!btnSaveVan || FLayingOut) return;
  FLayingOut = true;
  const int W = scrollContent->viewport()->width();
  const int viewportHeight = scrollContent->viewport()->height();
  pnlRoot->resize(W, std::max(pnlRoot->height(), 1));
  const int contentWidth = std::max(W - 48, 0);

  const int titleHeight = std::max(MeasureLabelHeight(lblSectionTitle, 28, contentWidth), 28);
  TAppPanelContentLayout::PlaceTopRow(lblSectionTitle, pnlRoot, 12, titleHeight);
  const int belowTitle = 12 + titleHeight;

  // IsHiddenOnPurpose is asked instead of Qt's isVisible(), which is also false while a parent is
  // hidden, for instance before the section is first shown.
  if (lblUnsupportedNote && !IsHiddenOnPurpose(lblUnsupportedNote)) {
    SetControlBounds(lblUnsupportedNote, 20, belowTitle + 20, std::max(W - 40, 0), 60);
    // The 100 is the 20 gap above the note, its 60 height and 20 below it.
    pnlRoot->resize(W, std::max(belowTitle + 100, viewportHeight));
    FLayingOut = false;
    return;
  }

  const int inner = std::max(contentWidth - 64, 0);
  // With a viewport 800 wide, contentWidth is 752, inner is 688 and the field is 688 - 140 = 548
  // wide. The port column then starts at 20 + 548 + 24 = 592 and ends at 732, 20 short of the
  // card's edge.
  const int fieldWidth = std::max(inner - kSecondColumn, std::max(inner / 2, 220));
  int y = kPad;
  // Both helpers capture y by reference, so a row is placed at the current y and nextRow then
  // moves on by 17 + 8 + 30 + 20 = 75. Hidden rows skip both calls and leave no gap.
  auto captionAndField = [&](QLabel* caption, QWidget* field, int left, int width) {
    SetControlBounds(caption, left, y, width, kCaptionHeight);
    SetControlBounds(field, left, y + kCaptionHeight + 8, width, kFieldHeight);
  };
  auto nextRow = [&] { y += kCaptionHeight + 8 + kFieldHeight + 20; };

  captionAndField(lblProviderCaption, cboProvider, kPad, fieldWidth);
  nextRow();
  if (!IsHiddenOnPurpose(edtTerminalTid)) {
    int tidWidth = fieldWidth;
    if (!IsHiddenOnPurpose(btnFetchTerminals)) {
      const int buttonWidth = std::max(btnFetchTerminals->MeasureWidth(140), 140);
      // A button wider than 140 takes the extra from the TID field, which keeps the right edge in
      // line with the port column. With fieldWidth 548 and a 180 button, the field shrinks to 508.
      tidWidth = fieldWidth + kSecondColumn - buttonWidth;
      SetControlBounds(btnFetchTerminals, kPad + tidWidth + kColumnGap, y + kCaptionHeight + 8, buttonWidth,
                       kFieldHeight);
    }
    captionAndField(lblTidCaption, edtTerminalTid, kPad, tidWidth);
    nextRow();
  }
  if (!IsHiddenOnPurpose(edtAgentHost)) {
    captionAndField(lblAgentHostCaption, edtAgentHost, kPad, fieldWidth);
    if (!IsHiddenOnPurpose(edtAgentPort))
      captionAndField(lblAgentPortCaption, edtAgentPort, kPad + fieldWidth + kColumnGap, kSecondColumn);
    nextRow();
  }
  if (!IsHiddenOnPurpose(lblManualFallbackNote)) {
    const int noteWidth = std::max(contentWidth - 40, 0);
    const int noteHeight = std::max(MeasureLabelHeight(lblManualFallbackNote, 40, noteWidth), 40);
    SetControlBounds(lblManualFallbackNote, kPad, y, noteWidth, noteHeight);
    y += noteHeight + 20;
  }
  // The caption widens for a language whose text needs more than 56 px.
  const QFont captionFont = lblHealthCaption->font();
  const int captionWidth = std::max(56, MeasureTextWidth(&captionFont, lblHealthCaption->text()) + 4);
  // Keeps a gap of 16 after the caption: a caption of 56 gives 72, and one of 100 gives 116.
  const int valueLeft = std::max(72, captionWidth + 16);
  SetControlBounds(lblHealthCaption, kPad, y, captionWidth, kCaptionHeight);
  const int valueWidth = std::max(contentWidth - kPad - valueLeft - kPad, 0);
  SetControlBounds(lblHealthValue, kPad + valueLeft, y, valueWidth,
                   std::max(MeasureLabelHeight(lblHealthValue, kCaptionHeight, valueWidth), kCaptionHeight));
  const int testHeight = 36;
  SetControlBounds(btnTestTerminal, kPad, y + 33, 140, testHeight);
  const int cardHeight = y + 33 + testHeight + kPad;
  const int cardTop = belowTitle + 12;
  SetControlBounds(pnlCard, TAppPanelContentLayout::kSideMargin, cardTop, contentWidth, cardHeight);

  const int saveHeight = 40;
  // The 45 is a gap of 24 between card and Save button plus 21 below the button. Where the
  // viewport is taller than the content, the root fills it and the button moves to the bottom: a
  // content height of 381 in a 600 viewport puts the button's top at 600 - 21 - 40 = 539.
  const int rootHeight = std::max(cardTop + cardHeight + saveHeight + 45, viewportHeight);
  pnlRoot->resize(W, rootHeight);
  SetControlBounds(btnSaveVan, TAppPanelContentLayout::kSideMargin, rootHeight - 21 - saveHeight, contentWidth,
                   saveHeight);
  FLayingOut = false;
}

}  // namespace varnel
