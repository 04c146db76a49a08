#pragma once
// The import from the older product's database. This build has no importer:
// the wizard is a card that says so, so the store's button leads somewhere.
#include <QWidget>

#include <string>

namespace varnel {

class TfrmLegacyFdbImportWizard {
 public:
  // Modal; imports nothing into the store profile in this build.
  static void Execute(QWidget* owner, const std::string& storeProfileId);
  static std::string NotInThisBuildText();
};

}  // namespace varnel
