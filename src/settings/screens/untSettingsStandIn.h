#pragma once
// A stand-in for the settings screen until its own sections land: the host
// panel with the navigation column and the one section built so far,
// "Translation text" (section 8). It offers the host routines that section
// relies on; the full settings screen replaces it.
#include <QResizeEvent>
#include <QWidget>

#include <array>

#include "settings/screens/untSettingsLanguageSection.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"

namespace varnel {

class TfrmSettings : public TAppPanel {
  Q_OBJECT
 public:
  static constexpr int kSectionCount = 10;
  static constexpr int kLanguageSection = 8;

  explicit TfrmSettings(QWidget* owner);

  // The section's frame, created on first use and kept; nullptr for a
  // section this stand-in does not have yet. Raises "Unsupported settings
  // section." outside 0 to 9.
  QWidget* GetSectionFrame(int section);
  // Hides every created frame, shows the section's, loads and lays it out.
  void ShowSection(int section);
  // Lays out the navigation column and the current section.
  void HandleSettingsResize();
  // Section captions and every created section's texts in the screen language.
  void ApplyLanguageStrings();

  int CurrentSection() const { return FCurrentSection; }
  TfraSettingsLanguageSection* LanguageSection() const;
  TAppBaseButton* SectionButton(int section) const;

  TAppPanel* pnlContent = nullptr;
  TAppPanel* pnlSectionNav = nullptr;
  TAppPanel* pnlSectionHost = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildSectionButtons();
  void UpdateSectionButtonColors();
  int NavigationWidth() const;
  void LayoutNavigation();
  void LayoutActiveSection();

  std::array<TAppBaseButton*, kSectionCount> FSectionButtons{};
  std::array<QWidget*, kSectionCount> FSectionFrames{};
  int FCurrentSection = 0;
};

}  // namespace varnel
