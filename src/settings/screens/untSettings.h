#pragma once
// The settings screen: a header bar (back button and title), a navigation
// column of ten section buttons and a host panel that shows one section at
// a time. Each section frame is made the first time it is shown and kept
// until the screen goes, so switching keeps its controls' state; its stored
// values are loaded again on every showing.
#include <QLabel>
#include <QResizeEvent>
#include <QWidget>

#include <array>
#include <functional>

#include "settings/screens/SettingsSection.h"
#include "settings/screens/untSettingsLanguageSection.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmSettings : public TAppPanel {
  Q_OBJECT
 public:
  static constexpr int kSectionCount = 10;
  static constexpr int kReceiptSection = 0;
  static constexpr int kKitchenSection = 1;
  static constexpr int kVanSection = 2;
  static constexpr int kStoreSection = 3;
  static constexpr int kOrderPrintSection = 4;
  static constexpr int kIntegrationSection = 5;
  static constexpr int kDeliverySection = 6;
  static constexpr int kMultiPosSection = 7;
  static constexpr int kLanguageSection = 8;
  static constexpr int kSecuritySection = 9;

  explicit TfrmSettings(QWidget* owner);

  // The section's frame, made on first use and kept. Raises "Unsupported
  // settings section." outside 0 to 9.
  QWidget* GetSectionFrame(int section);
  // A section not allowed here shows the receipt section instead; leaving
  // the multi-terminal section tells it so; the shown section is loaded.
  void ShowSection(int section);
  // Lays out the header, the navigation column and the current section.
  void HandleSettingsResize();
  // Section captions and every created section's texts in the screen language.
  void ApplyLanguageStrings();
  // The main window shows the screen: visibility by role, then the current
  // section is shown (and loaded) again.
  void RefreshSectionAvailability();
  // The AI integration and delivery sections refresh themselves once built.
  void RefreshIntegrationSection();
  void RefreshDeliverySectionIfShown();
  void HandleBackClick();

  // Set by the main window.
  std::function<void()> OnBack;
  std::function<void()> OnSessionChanged;
  std::function<void()> OnServerLoginRequest;

  int CurrentSection() const { return FCurrentSection; }
  TfraSettingsLanguageSection* LanguageSection() const;
  TAppBaseButton* SectionButton(int section) const;
  // The created section frame, or nullptr.
  QWidget* CreatedSectionFrame(int section) const;
  int NavigationWidth() const;

  TAppPanel* pnlHeader = nullptr;
  QLabel* lblTitle = nullptr;
  TAppTileButton* btnBack = nullptr;
  TAppPanel* pnlContent = nullptr;
  TAppPanel* pnlSectionNav = nullptr;
  TAppPanel* pnlSectionHost = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static bool IsSubPos();
  static bool IsSectionAllowed(int section);
  ISettingsSection* CreateSection(int section);
  void BuildSectionButtons();
  void UpdateSectionVisibility();
  void UpdateSectionButtonColors();
  void LayoutHeader();
  void LayoutNavigation();
  void LayoutSectionButtons();
  void LayoutActiveSection();

  std::array<TAppBaseButton*, kSectionCount> FSectionButtons{};
  std::array<QWidget*, kSectionCount> FSectionFrames{};
  std::array<ISettingsSection*, kSectionCount> FSections{};
  int FCurrentSection = 0;
};

}  // namespace varnel
