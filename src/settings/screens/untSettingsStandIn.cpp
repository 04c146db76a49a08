/*
 * Builds the settings screen: a header bar, a column of section buttons and a host panel where one
 * section frame shows at a time. A click on a button hands its tag to ShowSection, which makes
 * that section current, gets its frame from GetSectionFrame, then loads it and lays it out.
 * FCurrentSection, FSectionButtons and FSectionFrames share one index range, and a slot without a
 * button or frame holds null, so the loops skip nulls. Resizing and new language texts run the
 * layout again.
 */
#include "settings/screens/untSettingsStandIn.h"

#include <algorithm>
#include <stdexcept>

#include "i18n/UiText.h"
#include "settings/screens/SettingsControls.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kBackground = 0xE8EEF5;
constexpr TUiTextPair kLanguageSectionPair{"번역 문구 설정", "Translation text"};
constexpr TUiTextPair kTitlePair{"환경 설정", "Settings"};

// Guards the later use of the number as an array index: 0 to 9 pass, -1 and 10 throw.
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
  // This call fills in lblTitle, btnBack and pnlHeader, so they can be given their object names
  // only after it.
  CreateDialogBar(this, this, ToQ(UiText(kTitlePair)), lblTitle, btnBack, pnlHeader, [this] { HandleBackClick(); });
  pnlHeader->setObjectName("pnlHeader");
  lblTitle->setObjectName("lblTitle");
  btnBack->setObjectName("btnBack");
  pnlContent = panel(this, "pnlContent");
  SetAlign(pnlContent, TAlign::Client);
  pnlSectionNav = panel(pnlContent, "pnlSectionNav");
  pnlSectionHost = panel(pnlContent, "pnlSectionHost");
  // Must come before ApplyLanguageStrings, which sets the button's caption through
  // FSectionButtons.
  BuildSectionButtons();
  ApplyLanguageStrings();
}

void TfrmSettings::BuildSectionButtons() {
  auto* button = NewNamedControl<TAppBaseButton>(pnlSectionNav, "btnSectionLanguage");
  button->SetTag(kLanguageSection);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(MakeUiFont(11, true));
  button->SetCornerRadius(12);
  button->OnClick = [this](TAppBaseButton* sender) { ShowSection(static_cast<int>(sender->Tag())); };
  FSectionButtons[kLanguageSection] = button;
  UpdateSectionButtonColors();
}

void TfrmSettings::UpdateSectionButtonColors() {
  for (int i = 0; i < kSectionCount; ++i) {
    TAppBaseButton* b = FSectionButtons[i];
    if (!b) continue;
    const bool current = i == FCurrentSection;
    b->SetBaseColor(current ? 0x3B82F6 : 0xFFFFFF);
    b->SetHoverColor(current ? 0x2578E9 : 0xF3F4F6);
    b->SetPressedColor(current ? 0x1261D2 : 0xE5E7EB);
    b->SetBorderColor(current ? 0x3B82F6 : 0xCBD5E1);
    b->SetTextColor(current ? 0xFFFFFF : 0x1F2937);
  }
}

QWidget* TfrmSettings::GetSectionFrame(int section) {
  CheckSection(section);
  if (FSectionFrames[section]) return FSectionFrames[section];
  if (section != kLanguageSection) return nullptr;
  auto* frame = new TfraSettingsLanguageSection(this);
  SetControlParent(frame, pnlSectionHost);
  SetAlign(frame, TAlign::Client);
  // Fetching a frame does not put it on screen; ShowSection does that.
  frame->hide();
  FSectionFrames[section] = frame;
  return frame;
}

TfraSettingsLanguageSection* TfrmSettings::LanguageSection() const {
  return static_cast<TfraSettingsLanguageSection*>(FSectionFrames[kLanguageSection]);
}

TAppBaseButton* TfrmSettings::SectionButton(int section) const {
  return section >= 0 && section < kSectionCount ? FSectionButtons[section] : nullptr;
}

void TfrmSettings::ShowSection(int section) {
  CheckSection(section);
  // Set before the frame is fetched, so a section without a frame still becomes current: the other
  // frames are hidden and the method ends at the null check.
  FCurrentSection = section;
  UpdateSectionButtonColors();
  for (QWidget* frame : FSectionFrames)
    if (frame) frame->hide();
  QWidget* frame = GetSectionFrame(section);
  if (!frame) return;
  frame->show();
  frame->raise();
  RealignControls(pnlSectionHost);
  if (auto* language = qobject_cast<TfraSettingsLanguageSection*>(frame)) language->LoadSection();
  LayoutActiveSection();
}

void TfrmSettings::LayoutActiveSection() {
  // An empty slot casts to null, so a resize before the first ShowSection lays out no section.
  if (auto* language = qobject_cast<TfraSettingsLanguageSection*>(FSectionFrames[FCurrentSection]))
    language->LayoutSection();
}

// Takes the widest visible button but at least 220, then applies the cap last, so a long caption
// cannot push it further. The cap grows with the screen density: 320 at 96 pixels per inch, 480 at
// 144.
int TfrmSettings::NavigationWidth() const {
  int width = 220;
  for (TAppBaseButton* b : FSectionButtons) {
    if (!b || IsHiddenOnPurpose(b)) continue;
    QFont f = b->font();
    width = std::max({width, b->MeasureWidth(0), MeasureTextWidth(&f, b->Caption()) + 36});
  }
  return std::min(width, 320 * ControlPixelsPerInch(const_cast<TfrmSettings*>(this)) / 96);
}

void TfrmSettings::LayoutNavigation() {
  RealignControls(this);
  const int W = pnlContent->contentsRect().width();
  const int H = pnlContent->contentsRect().height();
  const int N = NavigationWidth();
  const int height = std::max(H - 36, 0);
  TAppFlexLayout::PlaceChild(pnlSectionNav, pnlContent, 24, 12, N, height);
  // With a content width of 1000 and N at 220, the host starts at 256 and is 720 wide, which
  // leaves 24 at the right edge. A very narrow window gives width 0, not a negative one.
  SetControlBounds(pnlSectionHost, N + 36, 12, std::max(W - N - 60, 0), height);
  SetAnchors(pnlSectionHost, akAll);
  int top = 0;
  for (TAppBaseButton* b : FSectionButtons) {
    if (!b || IsHiddenOnPurpose(b)) continue;
    SetControlBounds(b, 0, top, pnlSectionNav->contentsRect().width(), 44);
    // Buttons are 44 high, so a step of 52 leaves a gap of 8. Skipped buttons take no room.
    top += 52;
  }
  RealignControls(pnlSectionHost);
}

void TfrmSettings::HandleSettingsResize() {
  LayoutDialogBar(pnlHeader, btnBack, lblTitle, {});
  LayoutNavigation();
  LayoutActiveSection();
}

void TfrmSettings::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  HandleSettingsResize();
}

void TfrmSettings::RefreshSectionAvailability() {
  HandleSettingsResize();
  ShowSection(FCurrentSection);
}

void TfrmSettings::RefreshIntegrationSection() {}

void TfrmSettings::RefreshDeliverySectionIfShown() {}

void TfrmSettings::HandleBackClick() {
  if (OnBack) OnBack();
}

void TfrmSettings::ApplyLanguageStrings() {
  lblTitle->setText(ToQ(UiText(kTitlePair)));
  LayoutDialogBar(pnlHeader, btnBack, lblTitle, {});
  FSectionButtons[kLanguageSection]->SetCaption(ToQ(UiText(kLanguageSectionPair)));
  if (TfraSettingsLanguageSection* language = LanguageSection()) language->ApplyLanguageStrings();
  LayoutNavigation();
}

}  // namespace varnel
