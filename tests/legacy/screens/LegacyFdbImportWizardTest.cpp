// The legacy import wizard of this build: a card that says the import is not
// included, in the screen language, and imports nothing.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "legacy/screens/untLegacyFdbImportWizard.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"

namespace varnel::test {
namespace {

class LegacyFdbImportWizardTest : public UiDatabaseTest {};

TEST_F(LegacyFdbImportWizardTest, SaysTheImportIsNotInThisBuild) {
  TScriptedMessageDialogs boxes;
  boxes.InstallCardHook();
  const TAppLang languages[] = {TAppLang::Korean, TAppLang::English};
  const char* const expected[] = {"이 버전에 포함되어 있지 않습니다", "not included in this version"};
  for (int i = 0; i < 2; ++i) {
    SetAppLang(languages[i]);
    boxes.Shown.clear();
    TfrmLegacyFdbImportWizard::Execute(nullptr, "local-default-store");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find(expected[i]), std::string::npos) << boxes.Shown[0].Text;
  }
  SetAppLang(TAppLang::Korean);
  SetAppMessageBoxHook(nullptr);
}

}  // namespace
}  // namespace varnel::test
