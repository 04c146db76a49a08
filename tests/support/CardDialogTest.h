#pragma once
// The fixture of a card dialog's offscreen test: the screens in English, the
// program's message boxes answered from a script on the card hook, and the
// look, language and image assets put back after.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/MessageBoxCompat.h"
#include "i18n/AppLanguage.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/UiAssets.h"

namespace varnel::test {

class CardDialogTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    boxes_->InstallCardHook();
  }
  void TearDown() override {
    SetAppMessageBoxHook(nullptr);
    boxes_.reset();
    SetUiTheme(TAppUiTheme::Classic, false);
    SetAppLang(TAppLang::Korean);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // The text of the last message box shown, "" when none was.
  std::string LastMessage() const { return boxes_->Shown.empty() ? "" : boxes_->Shown.back().Text; }
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
};

}  // namespace varnel::test
