#include "settings/screens/untSettingsPlaceholderSection.h"

#include <QResizeEvent>

#include <algorithm>

#include "i18n/UiText.h"
#include "settings/screens/SettingsControls.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TUiTextPair kTitlePair{"준비 중", "Coming soon"};
constexpr TUiTextPair kDescriptionPair{"이 설정은 다음 업데이트에서 제공됩니다.",
                                       "This setting comes with a later update."};
constexpr TUiTextPair kExamplePair{"설정 항목: %s", "Setting: %s"};

}  // namespace

// The two name pointers are kept as given and read again on every language change, so they must
// outlive the widget, as string literals do. The labels must exist before ApplyLanguageStrings,
// which writes to them unchecked.
TfraSettingsPlaceholderSection::TfraSettingsPlaceholderSection(QWidget* owner, const char* sectionKo,
                                                               const char* sectionEn)
    : TAppPanel(owner), FSectionKo(sectionKo), FSectionEn(sectionEn) {
  setObjectName("fraSettingsPlaceholderSection");
  SetColor(0xE8EEF5);
  pnlCard = NewNamedPanel(this, "pnlCard", 0xFFFFFF);
  lblPlaceholderTitle = NewSectionLabel(pnlCard, "lblPlaceholderTitle", 16, true, 0x1F2937);
  lblPlaceholderDescription = NewSectionLabel(pnlCard, "lblPlaceholderDescription", 11, false, 0x4B5563);
  lblPlaceholderExample = NewSectionLabel(pnlCard, "lblPlaceholderExample", 10, false, 0x6B7280);
  ApplyLanguageStrings();
}

void TfraSettingsPlaceholderSection::ApplyLanguageStrings() {
  lblPlaceholderTitle->setText(ToQ(UiText(kTitlePair)));
  lblPlaceholderDescription->setText(ToQ(UiText(kDescriptionPair)));
  lblPlaceholderExample->setText(ToQ(UiTextFormat(kExamplePair, {UiText(FSectionKo, FSectionEn)})));
  LayoutSection();
}

void TfraSettingsPlaceholderSection::LoadSection() { ++FLoadCount; }

void TfraSettingsPlaceholderSection::LayoutSection() {
  // The card grows with the panel up to 640 wide, and its labels keep 24 on both sides: a panel
  // 1000 wide gives 640 and 592, one 30 wide gives 30 and 0.
  const int width = std::max(std::min(this->width(), 640), 0);
  SetControlBounds(pnlCard, 0, 0, width, 180);
  const int inner = std::max(width - 48, 0);
  SetControlBounds(lblPlaceholderTitle, 24, 24, inner, 32);
  SetControlBounds(lblPlaceholderDescription, 24, 68, inner, 48);
  SetControlBounds(lblPlaceholderExample, 24, 124, inner, 32);
}

void TfraSettingsPlaceholderSection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

}  // namespace varnel
