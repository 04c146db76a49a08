// The print choice of the orders board in its popup host over the main
// window on a real X server without a window manager or compositing
// manager, captured from the screen itself: a table order's three choices.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "printing/screens/untPrintSelectionPopup.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"

namespace varnel {
namespace {

using PrintSelectionPopupRealScreenTest = test::RealScreenMainWindowTest;

TEST_F(PrintSelectionPopupRealScreenTest, ATableOrdersChoicesShowCentredOverTheMainWindow) {
  SetAppLang(TAppLang::English);
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmPrintSelectionPopup>(
      "real-print-selection-popup", c,
      [](TfrmPrintSelectionPopup* p, test::TDialogCapture& c) {
        EXPECT_FALSE(p->CustomerReceiptButton()->isVisible());
        c.Text(p->TitleLabel(), "the title");
        for (TAppTileButton* b : {p->InterimBillButton(), p->KitchenButton()}) {
          c.ButtonFill(b, b->Color(), FromQ(b->objectName()) + "'s fill");
          c.Text(b, FromQ(b->objectName()) + "'s caption");
        }
        c.Text(p->CloseButton(), "the Close caption");
      },
      [](TfrmPrintSelectionPopup* p) { p->CloseWithoutChoice(); });
  EXPECT_EQ(TfrmPrintSelectionPopup::Execute(main_.get(), true), TfrmPrintSelectionPopup::kNone);
  test::ExpectCapture(c);
  test::ExpectCentredOver(c.Frame, test::OnScreen(main_.get()));
}

}  // namespace
}  // namespace varnel
