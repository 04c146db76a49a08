#pragma once
// A stand-in for the settings screen until its own sections land: the host
// panel with its header bar (back button and title), the navigation column
// and the one section built so far, "Translation text" (section 8). It
// offers the host routines that section relies on and those the main window
// calls; the full settings screen replaces it.
#include <QLabel>
#include <QResizeEvent>
#include <QWidget>

#include <array>
#include <functional>

#include "settings/screens/untSettingsLanguageSection.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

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
  // The main window shows the screen: the current section is shown (and
  // loaded) again. Every section is allowed in this stand-in.
  void RefreshSectionAvailability();
  // The AI integration and delivery sections are not here yet: nothing to refresh.
  void RefreshIntegrationSection();
  void RefreshDeliverySectionIfShown();
  // The back button.
  void HandleBackClick();

  // Set by the main window.
  std::function<void()> OnBack;
  std::function<void()> OnSessionChanged;
  std::function<void()> OnServerLoginRequest;

  int CurrentSection() const { return FCurrentSection; }
  TfraSettingsLanguageSection* LanguageSection() const;
  TAppBaseButton* SectionButton(int section) const;

  TAppPanel* pnlHeader = nullptr;
  QLabel* lblTitle = nullptr;
  TAppTileButton* btnBack = nullptr;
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
