#include "settings/screens/untSettings.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "settings/screens/SettingsControls.h"
#include "settings/screens/untSettingsDeliverySection.h"
#include "settings/screens/untSettingsOrderPrintSection.h"
#include "settings/screens/untSettingsKitchenSection.h"
#include "settings/screens/untSettingsIntegrationSection.h"
#include "settings/screens/untSettingsMultiPosSection.h"
#include "settings/screens/untSettingsReceiptSection.h"
#include "settings/screens/untSettingsSecuritySection.h"
#include "settings/screens/untSettingsStoreSection.h"
#include "settings/screens/untSettingsVanSection.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kBackground = 0xE8EEF5;
constexpr TUiTextPair kTitlePair{"환경 설정", "Settings"};

// Navigation captions by section index.
constexpr std::array<TUiTextPair, TfrmSettings::kSectionCount> kSectionPairs{{
    {"영수증 프린터 (이 POS)", "Receipt printer (this POS)"},
    {"주방 프린터 (메인)", "Kitchen printer (main)"},
    {"카드 단말", "Card terminal"},
    {"매장·POS", "Store and POS"},
    {"주문·인쇄", "Orders and printing"},
    {"AI 연동", "AI integration"},
    {"배달앱 연동", "Delivery App Integration"},
    {"멀티 POS", "Multi POS"},
    {"번역 문구 설정", "Translation text"},
    {"보안", "Security"},
}};

constexpr std::array<const char*, TfrmSettings::kSectionCount> kButtonNames{
    "btnSectionPrinter",  "btnSectionKitchen",  "btnSectionVan",      "btnSectionStore",  "btnSectionOrderPrint",
    "btnSectionIntegration", "btnSectionDelivery", "btnSectionMultiPos", "btnSectionLanguage", "btnSectionSecurity"};

// The timed language refresh, in its order, with its log names.
struct TTimedSection {
  int Section;
  const char* LogName;
};
constexpr std::array<TTimedSection, 9> kTimedSections{{
    {TfrmSettings::kLanguageSection, "language"},
    {TfrmSettings::kOrderPrintSection, "order-print"},
    {TfrmSettings::kIntegrationSection, "ai"},
    {TfrmSettings::kDeliverySection, "delivery"},
    {TfrmSettings::kMultiPosSection, "multipos"},
    {TfrmSettings::kReceiptSection, "receipt"},
    {TfrmSettings::kKitchenSection, "kitchen"},
    {TfrmSettings::kVanSection, "van"},
    {TfrmSettings::kStoreSection, "store"},
}};

void CheckSection(int section) {
  if (section < 0 || section >= TfrmSettings::kSectionCount) throw std::out_of_range("Unsupported settings section.");
}

}  // namespace

TfrmSettings::TfrmSettings(QWidget* owner) : TAppPanel(owner) {
  setObjectName("frmSettings");
  SetColor(kBackground);
  auto panel = [](QWidget* parent, const char* name) {
    auto* p = NewNamedControl<TAppPanel>(parent, name);
    p->SetColor(kBackground);
    return p;
  };
  CreateDialogBar(this, this, ToQ(UiText(kTitlePair)), lblTitle, btnBack, pnlHeader, [this] { HandleBackClick(); });
  pnlHeader->setObjectName("pnlHeader");
  lblTitle->setObjectName("lblTitle");
  btnBack->setObjectName("btnBack");
  pnlContent = panel(this, "pnlContent");
  SetAlign(pnlContent, TAlign::Client);
  pnlSectionNav = panel(pnlContent, "pnlSectionNav");
  pnlSectionHost = panel(pnlContent, "pnlSectionHost");
  BuildSectionButtons();
  ApplyLanguageStrings();
}

void TfrmSettings::BuildSectionButtons() {
  for (int i = 0; i < kSectionCount; ++i) {
    auto* button = NewNamedControl<TAppBaseButton>(pnlSectionNav, kButtonNames[i]);
    button->SetTag(i);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(MakeUiFont(11, true));
    button->SetCornerRadius(12);
    button->OnClick = [this](TAppBaseButton* sender) { ShowSection(static_cast<int>(sender->Tag())); };
    FSectionButtons[i] = button;
  }
  UpdateSectionVisibility();
  UpdateSectionButtonColors();
}

bool TfrmSettings::IsSubPos() { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }

bool TfrmSettings::IsSectionAllowed(int section) { return section != kKitchenSection || !IsSubPos(); }

void TfrmSettings::UpdateSectionVisibility() {
  for (int i = 0; i < kSectionCount; ++i) FSectionButtons[i]->setVisible(IsSectionAllowed(i));
  if (QWidget* kitchen = FSectionFrames[kKitchenSection]; kitchen && !IsSectionAllowed(kKitchenSection))
    kitchen->hide();
}

void TfrmSettings::UpdateSectionButtonColors() {
  for (int i = 0; i < kSectionCount; ++i) {
    TAppBaseButton* b = FSectionButtons[i];
    const bool current = i == FCurrentSection;
    b->SetBaseColor(current ? 0x3B82F6 : 0xFFFFFF);
    b->SetHoverColor(current ? 0x2578E9 : 0xF3F4F6);
    b->SetPressedColor(current ? 0x1261D2 : 0xE5E7EB);
    b->SetBorderColor(current ? 0x3B82F6 : 0xCBD5E1);
    b->SetTextColor(current ? 0xFFFFFF : 0x1F2937);
  }
}

ISettingsSection* TfrmSettings::CreateSection(int section) {
  auto make = [this, section](auto* frame) -> ISettingsSection* {
    FSectionFrames[section] = frame;
    return frame;
  };
  switch (section) {
    case kReceiptSection: return make(new TfraSettingsReceiptSection(this));
    case kKitchenSection: return make(new TfraSettingsKitchenSection(this));
    case kStoreSection: return make(NewStoreSection(this, [this](QObject*) { ShowSection(kReceiptSection); }));
    case kVanSection: return make(new TfraSettingsVanSection(this));
    case kOrderPrintSection: return make(new TfraSettingsOrderPrintSection(this));
    case kIntegrationSection:
      return make(TfraSettingsIntegrationSection::CreateForHost(this, OnSessionChanged, OnServerLoginRequest));
    case kLanguageSection: return make(new TfraSettingsLanguageSection(this));
    case kSecuritySection: return make(new TfraSettingsSecuritySection(this));
    case kDeliverySection: return make(new TfraSettingsDeliverySection(this));
    case kMultiPosSection: return make(new TfraSettingsMultiPosSection(this, [this] { if (OnServerLoginRequest) OnServerLoginRequest(); }));
    default:
      break;
  }
  throw std::logic_error("no settings section " + std::to_string(section));
}

QWidget* TfrmSettings::GetSectionFrame(int section) {
  CheckSection(section);
  if (FSectionFrames[section]) return FSectionFrames[section];
  FSections[section] = CreateSection(section);
  QWidget* frame = FSectionFrames[section];
  SetControlParent(frame, pnlSectionHost);
  SetAlign(frame, TAlign::Client);
  frame->hide();
  return frame;
}

QWidget* TfrmSettings::CreatedSectionFrame(int section) const {
  return section >= 0 && section < kSectionCount ? FSectionFrames[section] : nullptr;
}

TfraSettingsLanguageSection* TfrmSettings::LanguageSection() const {
  return static_cast<TfraSettingsLanguageSection*>(FSectionFrames[kLanguageSection]);
}

TAppBaseButton* TfrmSettings::SectionButton(int section) const {
  return section >= 0 && section < kSectionCount ? FSectionButtons[section] : nullptr;
}

void TfrmSettings::ShowSection(int section) {
  CheckSection(section);
  if (!IsSectionAllowed(section)) section = kReceiptSection;
  if (FCurrentSection == kMultiPosSection && section != kMultiPosSection && FSections[kMultiPosSection])
    FSections[kMultiPosSection]->LeaveSection();
  FCurrentSection = section;
  UpdateSectionButtonColors();
  for (QWidget* frame : FSectionFrames)
    if (frame) frame->hide();
  QWidget* frame = GetSectionFrame(section);
  frame->show();
  frame->raise();
  RealignControls(pnlSectionHost);
  FSections[section]->LoadSection();
  LayoutActiveSection();
}

void TfrmSettings::LayoutActiveSection() {
  if (ISettingsSection* current = FSections[FCurrentSection]) current->LayoutSection();
}

int TfrmSettings::NavigationWidth() const {
  int width = 220;
  for (TAppBaseButton* b : FSectionButtons) {
    if (IsHiddenOnPurpose(b)) continue;
    QFont f = b->font();
    width = std::max({width, b->MeasureWidth(0), MeasureTextWidth(&f, b->Caption()) + 36});
  }
  return std::min(width, 320 * ControlPixelsPerInch(const_cast<TfrmSettings*>(this)) / 96);
}

void TfrmSettings::LayoutHeader() { LayoutDialogBar(pnlHeader, btnBack, lblTitle, {}); }

void TfrmSettings::LayoutNavigation() {
  RealignControls(this);
  const int W = pnlContent->contentsRect().width();
  const int H = pnlContent->contentsRect().height();
  const int N = NavigationWidth();
  const int height = std::max(H - 36, 0);
  TAppFlexLayout::PlaceChild(pnlSectionNav, pnlContent, 24, 12, N, height);
  SetControlBounds(pnlSectionHost, N + 36, 12, std::max(W - N - 60, 0), height);
  SetAnchors(pnlSectionHost, akAll);
  RealignControls(pnlSectionHost);
}

void TfrmSettings::LayoutSectionButtons() {
  int top = 0;
  for (TAppBaseButton* b : FSectionButtons) {
    if (IsHiddenOnPurpose(b)) continue;
    SetControlBounds(b, 0, top, pnlSectionNav->contentsRect().width(), 44);
    top += 52;
  }
}

void TfrmSettings::HandleSettingsResize() {
  LayoutHeader();
  LayoutNavigation();
  LayoutSectionButtons();
  LayoutActiveSection();
}

void TfrmSettings::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  HandleSettingsResize();
}

void TfrmSettings::RefreshSectionAvailability() {
  UpdateSectionVisibility();
  if (!IsSectionAllowed(FCurrentSection)) FCurrentSection = kReceiptSection;
  LayoutHeader();
  LayoutNavigation();
  LayoutSectionButtons();
  ShowSection(FCurrentSection);
}

void TfrmSettings::RefreshIntegrationSection() {
  if (auto* ai = static_cast<TfraSettingsIntegrationSection*>(FSectionFrames[kIntegrationSection])) ai->RefreshSignInState();
}

void TfrmSettings::RefreshDeliverySectionIfShown() {
  if (FCurrentSection == kDeliverySection && FSections[kDeliverySection])
    static_cast<TfraSettingsDeliverySection*>(FSectionFrames[kDeliverySection])->RefreshChannelCards();
}

void TfrmSettings::HandleBackClick() {
  if (OnBack) OnBack();
}

void TfrmSettings::ApplyLanguageStrings() {
  const TTranslateSample sample = BeginTranslateSample();
  lblTitle->setText(ToQ(UiText(kTitlePair)));
  LayoutHeader();
  for (int i = 0; i < kSectionCount; ++i) {
    FSectionButtons[i]->SetCaption(ToQ(UiText(kSectionPairs[i])));
    if (i == kVanSection) UpdateSectionVisibility();
  }
  if (FSections[kSecuritySection]) FSections[kSecuritySection]->ApplyLanguageStrings();
  for (const TTimedSection& timed : kTimedSections) {
    const uint64_t start = GetTickCount64();
    if (ISettingsSection* section = FSections[timed.Section]) section->ApplyLanguageStrings();
    LogElapsed(std::string("[i18n] settings.section ") + timed.LogName, start);
  }
  LayoutNavigation();
  LayoutSectionButtons();
  EndTranslateSample("Settings.ApplyLanguageStrings", sample);
}

}  // namespace varnel
