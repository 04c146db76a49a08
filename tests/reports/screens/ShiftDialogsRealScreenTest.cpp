// The shift dialogs on a real X server without a window manager, in its
// popup host over a main window, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "core/MessageBoxCompat.h"
#include "i18n/AppLanguage.h"
#include "reports/screens/untShiftCloseDialog.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "tables/TableLayoutRepository.h"
#include "support/TestDb.h"
#include "ui/AppMessageDialog.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using ShiftDialogsRealScreenTest = test::RealScreenMainWindowTest;

// Execute blocks until the dialog closes, so the callback does the tapping, measuring and
// capturing while the host is up and copies what the checks need into locals. Leaving through the
// close button makes Execute return false.
TEST_F(ShiftDialogsRealScreenTest, TheOpenDialogShowsCentredOverTheMainWindow) {
  SetAppLang(TAppLang::English);
  QImage shot;
  QRect host, confirm;
  // The callback has to be armed before Execute is called, because Execute does not return until
  // something closes the dialog.
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    auto* d = h->findChild<TfrmShiftOpenDialog*>();
    ASSERT_NE(d, nullptr);
    test::Tap(d->Keypad()->DigitKey(4));
    test::SettleScreen();
    host = h->geometry();
    confirm = QRect(d->ConfirmButton()->mapToGlobal(QPoint(0, 0)), d->ConfirmButton()->size());
    // The capture starts at the screen's origin, so global coordinates can be used directly as
    // pixel positions in the shot, as the check of the button's colour does.
    shot = test::SaveScreenCapture("real-shift-open-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->CloseButton());
  });
  EXPECT_FALSE(TfrmShiftOpenDialog::Execute(main_.get()));
  ASSERT_FALSE(shot.isNull());
  const QRect mainRect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  // QRect::center() rounds to whole pixels, so sizes of different parity may differ by one. A main
  // window 1080 wide at x 0 has its centre at 539, and a host 501 wide at x 290 has its centre at
  // 540.
  EXPECT_LE(std::abs(host.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(host.center().y() - mainRect.center().y()), 1);
  // Six pixels in from the left edge at half height, the sample is meant to meet the button's
  // fill, clear of the caption.
  const QPoint blue(confirm.left() + 6, confirm.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6))
      << test::ColorText(shot.pixelColor(blue));
}

// The close dialog as its entry point shows it once the password is given.
TEST_F(ShiftDialogsRealScreenTest, TheCloseDialogShowsTheDifferenceInRed) {
  SetAppLang(TAppLang::English);
  TShiftCloseSummary summary;
  summary.BusinessDate = "20261228";
  summary.ExpectedCash = 35000;
  summary.TotalSales = 15000;
  summary.OrderCount = 1;
  // The dialog lives on the test's stack, so its label can still be read after ShowInPopupHost has
  // returned. The summary filled in by hand stands for the day's sales.
  TfrmShiftCloseDialog dialog(main_.get(), "20261228", summary);
  QImage shot;
  QRect difference;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    // With no edit entered first, the digit goes to the first count, the 50,000 note: 3 x 50,000 =
    // 150,000 counted, less 35,000 expected, gives +115,000.
    test::Tap(dialog.Keypad()->DigitKey(3));
    test::SettleScreen();
    difference = QRect(dialog.DifferenceLabel()->mapToGlobal(QPoint(0, 0)), dialog.DifferenceLabel()->size());
    shot = test::SaveScreenCapture("real-shift-close-dialog", QRect(0, 0, 1080, 740));
    test::Tap(dialog.CloseButton());
  });
  EXPECT_EQ(ShowInPopupHost(&dialog), mrCancel);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(dialog.DifferenceLabel()->text().toStdString(), "Difference: +115,000 KRW");
  int red = 0;
  // QRect's bottom and right are inclusive, hence the <=. The wide colour tolerance also takes in
  // blended pixels at the edges of the glyphs, and one match is enough.
  for (int y = difference.top(); y <= difference.bottom(); ++y)
    for (int x = difference.left(); x <= difference.right(); ++x)
      red += test::ColorNear(shot.pixelColor(x, y), QColor(0xEF, 0x44, 0x44), 40) ? 1 : 0;
  EXPECT_GT(red, 0) << "the difference is not drawn in red";
}

// Over a table still open, the close asks on the screen with the table
// named as its card names it ("Table 1" for a table stored as "1").
TEST_F(ShiftDialogsRealScreenTest, TheCloseQuestionNamesAnOpenTableAsItsCardDoes) {
  SetAppLang(TAppLang::English);
  DbWrite([] { TTableLayoutRepository::Create()->EnsureSchema(); });
  test::Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
             "('local-default-store', 'Store', 't', 't') ON CONFLICT(store_profile_id) DO NOTHING");
  test::Exec("INSERT INTO table_layouts (layout_id, store_profile_id, name, sort_order, created_at, updated_at) "
             "VALUES ('hall', 'local-default-store', 'Hall', 1, 't', 't')");
  test::Exec("INSERT INTO restaurant_tables (table_id, layout_id, name, sort_order, created_at, updated_at) VALUES "
             "('t1', 'hall', '1', 1, 't', 't')");
  test::Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, "
             "created_at, updated_at) VALUES ('to-1', 't1', 'local-default-store', 'active', 5500, 't', 't')");
  // The question has to come up as a TfrmAppMessageDialog for the capture below to find it. The
  // matching uninstall after the dialog keeps this choice from reaching later tests.
  InstallCardMessageBox();
  TShiftCloseSummary summary;
  TShiftCloseService::BuildCloseSummary("20261228", summary);
  TfrmShiftCloseDialog dialog(main_.get(), "20261228", summary);
  test::TDialogCapture box;
  std::string shown;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    // This is armed before Confirm is tapped, since the tap opens the question and comes back only
    // when it is answered. The close button is then tapped on the shift dialog, which No has left
    // open.
    test::WhenDialogCaptured<TfrmAppMessageDialog>(
        "real-shift-close-open-tables", box,
        [&](TfrmAppMessageDialog* m, test::TDialogCapture& c) {
          shown = FromQ(m->MessageLabel()->text());
          c.Text(m->MessageLabel(), "the question");
        },
        [](TfrmAppMessageDialog* m) {
          // The button is picked by its English caption, so the language set at the start of the
          // test matters here as well.
          for (TAppTileButton* b : m->Buttons())
            if (FromQ(b->Caption()) == "No") test::Tap(b);
        });
    test::Tap(dialog.ConfirmButton());
    test::Tap(dialog.CloseButton());
  });
  EXPECT_EQ(ShowInPopupHost(&dialog), mrCancel);
  UninstallCardMessageBox();
  test::ExpectCapture(box);
  EXPECT_TRUE(test::OnScreen(main_.get()).contains(box.Frame));
  EXPECT_NE(shown.find("· Table 1: 5,500 KRW"), std::string::npos) << shown;
  EXPECT_EQ(test::Count("SELECT count(*) FROM daily_closings"), 0) << "No keeps the day open";
}

}  // namespace
}  // namespace varnel
