#pragma once
// Stands in for a settings section that is not built yet: a white card with
// a title, a short description and the section's name, so the navigation
// leads somewhere that says plainly the setting is not here yet.
#include <QLabel>
#include <QString>

#include "settings/screens/SettingsSection.h"
#include "ui/AppPanel.h"

namespace varnel {

class TfraSettingsPlaceholderSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  // sectionName: the navigation caption pair of the section it stands for.
  TfraSettingsPlaceholderSection(QWidget* owner, const char* sectionKo, const char* sectionEn);

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;
  void LeaveSection() override { ++FLeaveCount; }

  int LeaveCount() const { return FLeaveCount; }
  int LoadCount() const { return FLoadCount; }

  TAppPanel* pnlCard = nullptr;
  QLabel* lblPlaceholderTitle = nullptr;
  QLabel* lblPlaceholderDescription = nullptr;
  QLabel* lblPlaceholderExample = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  const char* FSectionKo;
  const char* FSectionEn;
  int FLeaveCount = 0;
  int FLoadCount = 0;
};

}  // namespace varnel
