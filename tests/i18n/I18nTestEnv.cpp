/*
 * Resets the shared localisation state before and after each test, so nothing set by one test
 * reaches the next.
 */
#include "I18nTestEnv.h"

#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppTranslations.h"
#include "core/MessageBoxCompat.h"

namespace varnel::test {

void ResetI18nState() {
  SetAppLang(TAppLang::Korean);
  ResetTranslationsForTests();
  SetTranslationFillHookForTests(nullptr);
  ResetTextOverridesForTests();
  SetAppMessageBoxHook(nullptr);
  // Detaches dialogs that a fixture may own and is about to destroy.
  SetMessageDialogs(nullptr);
}

void I18nTest::SetUp() {
  DataDirTest::SetUp();
  ResetI18nState();
}

void I18nTest::TearDown() {
  ResetI18nState();
  DataDirTest::TearDown();
}

std::string I18nTest::OverridesPath() const { return DataDir() + "/translation_overrides.json"; }

int I18nTest::CountLogLines(const std::string& part) const {
  // Counts lines, not occurrences: a line holding the text twice adds one.
  int n = 0;
  for (const auto& line : SplitLines(ReadLog()))
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace varnel::test
