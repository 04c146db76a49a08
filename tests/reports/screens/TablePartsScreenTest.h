#pragma once
// Fixture of the report screens' tests over tables paid in parts through the
// sale flow: the partial-settlement fixture with the screens' state reset,
// English texts and no printer jobs left from another test.
#include <QApplication>

#include "printing/AppPrinterManager.h"
#include "sales/flow/TablePartsTestSupport.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel::test {

class TablePartsScreenTest : public TablePartsTest {
 protected:
  void SetUp() override {
    TablePartsTest::SetUp();
    TAppPrinterManager::ResetForTests();
    ResetUiState();
    SetAppLang(TAppLang::English);
  }
  // A test's own screens and dialogs go first, then this.
  void TearDown() override {
    HideWindows();
    FreeUiAssets();
    ResetUiState();
    SetAppLang(TAppLang::Korean);
    TAppPrinterManager::ResetForTests();
    TablePartsTest::TearDown();
  }
  static void HideWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    Pump();
  }
};

}  // namespace varnel::test
