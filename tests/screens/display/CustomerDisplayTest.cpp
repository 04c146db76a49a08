// The customer display offscreen on one to three fake monitors: where the
// service shows it (never on the cashier's monitor), the customer closing
// it, the cart with its highlight and scrolling, the totals band, the advert
// slides (timers fired by hand, scaled slides cached), the amount due with a
// payment QR, "Payment Complete" and its five seconds, the image folders,
// and screenshots of the four screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/PathUtils.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/display/untCustomerDisplay.h"
#include "core/AppQrCode.h"
#include "support/EscPosTokens.h"
#include "support/FakeScreens.h"
#include "support/QrImage.h"
#include "support/TestDb.h"
#include "support/TestUiDispatcher.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"

namespace varnel::test {
namespace {

using S = TCustomerDisplayService;
namespace fs = std::filesystem;

// The menu id is derived from the line id, so "a" gives "m-a" and lines with different ids also
// differ in their menu item.
std::unique_ptr<TCartLine> Line(const std::string& id, const std::string& name, int64_t price, int32_t qty) {
  auto l = std::make_unique<TCartLine>();
  l->LineId = id;
  l->MenuId = "m-" + id;
  l->MenuName = name;
  l->UnitPrice = price;
  l->Quantity = qty;
  return l;
}

// Ids count from 1 while list indexes count from 0: lines[2] is "l3", and the last of 30 lines is
// "l30". Each line costs 1000 with quantity 1, so a test changes a single field to make one line
// stand out.
TCartLineList ManyLines(int count) {
  TCartLineList lines;
  for (int i = 1; i <= count; ++i) lines.push_back(Line("l" + std::to_string(i), "Item " + std::to_string(i), 1000, 1));
  return lines;
}

// Creates the parent folder first, because the advert and QR folders may not exist yet. The file
// name's extension picks the image format. A failed ASSERT leaves just this helper; the calling
// test runs on.
void WriteImage(const std::string& path, int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(image.save(ToQ(path)));
}

// Paints straight into an image of the given size, so pixel checks don't depend on the window or
// on paint events. QImage starts with uninitialised pixels, so a color read back is meaningful
// only where PaintDisplay has drawn. Painting can also change the display: it moves the slide
// index past a file that cannot be drawn.
QImage Render(TfrmCustomerDisplay* d, int width = 1920, int height = 1080) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  d->PaintDisplay(p, width, height);
  return image;
}

// Runs the display service against fake monitors, a hand-run dispatcher and a real main window.
// The service is called through static functions and its state outlives a single test, so TearDown
// has to put back whatever a test may have left there.
class CustomerDisplayTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // The tests compare English labels such as "Table 7" and "Total qty", and the language is
    // global, so it is set here and put back to Korean in TearDown.
    SetAppLang(TAppLang::English);
    // The store name is what the display falls back to when the cart is empty and no slide can be
    // drawn. REPLACE lets the insert work whether or not the row already exists.
    Exec(
        "INSERT OR REPLACE INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
        "('local-default-store', 'Cafe Varnel', 't', 't')");
    // The screens and the dispatcher must be in place before a window is shown or the service is
    // used, since both the monitor choice and the delayed release of the display go through them.
    screens_ = std::make_unique<TFakeScreens>();
    dispatcher_ = std::make_unique<TTestUiDispatcher>();
    main_ = std::make_unique<TAppForm>();
    main_->setGeometry(100, 100, 1024, 768);
    main_->show();
    SetApplicationMainForm(main_.get());
  }
  // Takes things down in the reverse order of SetUp: the display goes first, while the fake
  // screens and the dispatcher it relies on still exist, and the main form is unregistered before
  // it is destroyed so that no dangling pointer stays registered.
  void TearDown() override {
    S::ReleaseDisplay();
    // A pending payment is kept in the service, not in the display, so releasing the display is
    // not enough to keep it out of the next test.
    S::ClearPendingPaymentComplete();
    SetApplicationMainForm(nullptr);
    main_.reset();
    dispatcher_.reset();
    screens_.reset();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  // Monitors side by side, 1920 x 1080 each; the main window stays on the first.
  void Monitors(int count) {
    // Replaces the whole list, so a test can call this again to plug in or pull out a monitor.
    // Three monitors start at x = 0, 1920 and 3840. The change alone does not move the display;
    // the next cart or ApplyMonitorSetting acts on it.
    screens_->List.clear();
    for (int i = 0; i < count; ++i) screens_->Add(i * 1920, 0, 1920, 1080, 40, i == 0);
  }
  // Stores the 1-based monitor number, with 0 meaning no display. Nothing is shown or hidden until
  // the service next looks at the setting.
  static void Setting(int monitor) { TStoreContextService::SetCustomerDisplayMonitor(monitor); }
  // A display shown on the second of two monitors.
  TfrmCustomerDisplay* Shown() {
    // The monitors and the setting must both be ready before ApplyMonitorSetting, which decides
    // from them whether to create the display. EXPECT is used because a gtest ASSERT cannot stand
    // in a function that returns a value.
    Monitors(2);
    Setting(2);
    S::ApplyMonitorSetting();
    TfrmCustomerDisplay* d = S::Display();
    EXPECT_NE(d, nullptr);
    return d;
  }
  // Feeds the display directly instead of through the service, so no monitor check takes place,
  // then paints once so that row and scroll values read afterwards belong to a 1920 x 1080 layout.
  // The display receives a pointer to the caller's list, and some callers pass a temporary, so
  // that pointer must not be relied on after the call.
  static void Cart(TfrmCustomerDisplay* d, const TCartLineList& lines, const TCartTotals& totals = {},
                   const std::string& table = "") {
    d->UpdateCart(&lines, totals, table);
    Render(d);
  }

  std::unique_ptr<TFakeScreens> screens_;
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
  std::unique_ptr<TAppForm> main_;
};

// Runs a table of monitor layouts through both routes that can create the display. MainOn and
// ShownOn count from 0, whereas Setting counts from 1 as the stored value does.
TEST_F(CustomerDisplayTest, TheDisplayShowsOnlyOnAnotherMonitorThanTheCashiers) {
  struct TCase {
    int Monitors;
    int MainOn;  // 0-based monitor of the main window
    int Setting;
    int ShownOn;  // 0-based, -1 for none
  };
  // With {3, 1, 3, 2} the main window is on the middle monitor and setting 3 means index 2, so the
  // display sits at x = 3840. {3, 1, 2, -1} picks the cashier's own monitor, {2, 0, 3, -1} a
  // monitor that isn't there, and {2, 0, 0, -1} turns the display off; all three show nothing.
  const TCase cases[] = {
      {1, 0, 1, -1}, {1, 0, 2, -1}, {2, 0, 0, -1}, {2, 0, 1, -1}, {2, 0, 2, 1}, {2, 0, 3, -1},
      {3, 1, 2, -1}, {3, 1, 3, 2},  {3, 1, 1, 0},  {3, 0, 2, 1},  {2, 1, 1, 0}, {2, 1, 2, -1},
  };
  for (const TCase& c : cases) {
    for (bool throughCart : {false, true}) {
      // Starts from no display, so a window left by the previous case cannot pass for this one's
      // result.
      S::ReleaseDisplay();
      Monitors(c.Monitors);
      // The offset of 100 keeps the window well inside its monitor: for MainOn 1 it spans x = 2020
      // to 3044, within 1920 to 3840.
      main_->move(c.MainOn * 1920 + 100, 100);
      Setting(c.Setting);
      if (throughCart)
        S::UpdateCart(ManyLines(1), TCartTotals(), "");
      else
        S::ApplyMonitorSetting();
      SCOPED_TRACE(std::to_string(c.Monitors) + " monitors, main on " + std::to_string(c.MainOn) + ", setting " +
                   std::to_string(c.Setting) + (throughCart ? ", cart" : ", setting applied"));
      // IsPosMonitor takes the 1-based number, hence the + 1.
      EXPECT_EQ(S::IsPosMonitor(c.MainOn + 1), true);
      EXPECT_EQ(S::IsDisplayShown(), c.ShownOn >= 0);
      if (c.ShownOn >= 0) {
        TfrmCustomerDisplay* d = S::Display();
        EXPECT_EQ(d->geometry(), QRect(c.ShownOn * 1920, 0, 1920, 1080));
        EXPECT_TRUE(d->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(d->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_NE(QApplication::activeWindow(), d);
      } else {
        EXPECT_EQ(S::Display(), nullptr) << "released, not only hidden";
      }
    }
  }
  // Without a main window no monitor is the cashier's.
  SetApplicationMainForm(nullptr);
  Monitors(2);
  EXPECT_FALSE(S::IsPosMonitor(1));
}

// The service looks at the monitors again on each cart update here, without a separate call when a
// screen appears or goes away.
TEST_F(CustomerDisplayTest, ASecondMonitorBringsTheDisplayWithTheNextCartAndItsLossTakesItAway) {
  Monitors(1);
  Setting(2);
  const TCartLineList lines = ManyLines(2);
  S::UpdateCart(lines, TCartTotals(), "");
  EXPECT_EQ(S::Display(), nullptr);
  Monitors(2);
  // The spaces around the table number are trimmed before the label is built, so " 7 " gives
  // "Table 7". The update that creates the display also fills it: both rows are there at once.
  S::UpdateCart(lines, TCartTotals(), " 7 ");
  ASSERT_TRUE(S::IsDisplayShown());
  EXPECT_EQ(S::Display()->Rows().size(), 2u);
  EXPECT_EQ(S::Display()->OrderLabel(), "Table 7");
  Monitors(1);
  S::UpdateCart(lines, TCartTotals(), "");
  EXPECT_EQ(S::Display(), nullptr);
}

// Closing by hand writes 0 to the stored setting, which is why later carts don't bring the display
// back. Hiding happens at once, but freeing is posted to the dispatcher, because the window is
// still inside its own key or mouse handler.
TEST_F(CustomerDisplayTest, EscapeClosesTheDisplayForGoodUntilTheSettingChanges) {
  TfrmCustomerDisplay* d = Shown();
  ASSERT_TRUE(d->isVisible());
  // A double click below the header does nothing; Escape closes.
  Render(d);
  QTest::mouseDClick(d->PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(400, d->HeaderHeight() + 5));
  EXPECT_TRUE(d->isVisible());
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(TStoreContextService::GetCustomerDisplayMonitor(), 0);
  EXPECT_EQ(S::Display(), d) << "freed only after its own handler returned";
  // Exactly one posted call, the release, is waiting; until it runs, Display() still returns the
  // hidden window.
  EXPECT_EQ(dispatcher_->RunPending(), 1);
  EXPECT_EQ(S::Display(), nullptr);
  S::UpdateCart(ManyLines(3), TCartTotals(), "");
  EXPECT_EQ(S::Display(), nullptr);

  // Chosen again: back; a double click on the header closes it the same way.
  Setting(2);
  S::UpdateCart(ManyLines(3), TCartTotals(), "");
  d = S::Display();
  ASSERT_NE(d, nullptr);
  Render(d);
  // A click at y equal to HeaderHeight() still counts as the header, so the edge is inclusive; the
  // click 5 pixels lower, earlier in this test, did not count.
  QTest::mouseDClick(d->PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(400, d->HeaderHeight()));
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(TStoreContextService::GetCustomerDisplayMonitor(), 0);
  dispatcher_->RunPending();
  EXPECT_EQ(S::Display(), nullptr);
}

// The highlight goes to the line that changed, and the list scrolls to keep that line in view. For
// a first cart that is the last line, so 30 lines with 10 visible start at index 30 - 10 = 20, and
// the title counts the 20 rows hidden above.
TEST_F(CustomerDisplayTest, ThirtyLinesShowTheNewestTenAndFollowTheChangedLine) {
  TfrmCustomerDisplay* d = Shown();
  TCartLineList lines = ManyLines(30);
  Cart(d, lines);
  EXPECT_EQ(d->VisibleRowCount(), 10);
  EXPECT_EQ(d->FirstVisibleRow(), 20) << "lines 21 to 30";
  EXPECT_EQ(d->ItemTitle(), "Item   ▲ 20");
  EXPECT_EQ(d->HighlightedLineId(), "l30");

  // Index 2 is "l3", which lies above the visible rows 20 to 29. The list scrolls up until that
  // row is the first one shown, leaving two rows above it.
  lines[2]->Quantity = 2;
  Cart(d, lines);
  EXPECT_EQ(d->HighlightedLineId(), "l3");
  EXPECT_EQ(d->FirstVisibleRow(), 2);
  EXPECT_EQ(d->ItemTitle(), "Item   ▲ 2");
  SaveScreenshot(d->PaintBox(), "customer-display-cart-scrolled");

  // The same cart again keeps the highlight.
  Cart(d, lines);
  EXPECT_EQ(d->HighlightedLineId(), "l3");
  // The highlighted line gone: the last line; the cart emptied: none.
  lines.erase(lines.begin() + 2);
  Cart(d, lines);
  EXPECT_EQ(d->HighlightedLineId(), "l30");
  TCartLineList none;
  Cart(d, none);
  EXPECT_EQ(d->HighlightedLineId(), "");
  // With nothing hidden above, the title loses its arrow and count.
  EXPECT_EQ(d->ItemTitle(), "Item");
}

// Option quantities go into the price but not into the name: two extra shots appear once as "Extra
// shot". The unit price is 4500 + 2 * 500 + 1 * 300 = 5800, and the amount for two cups is 11600.
TEST_F(CustomerDisplayTest, RowsNameOptionsAndTakeawayAndCountOptionsInThePrice) {
  TfrmCustomerDisplay* d = Shown();
  TCartLineList lines;
  lines.push_back(Line("a", "Latte", 4500, 2));
  lines[0]->IsTakeaway = true;
  TCartLineOption shot;
  shot.OptionItemName = "Extra shot";
  shot.PriceDelta = 500;
  shot.Quantity = 2;
  TCartLineOption oat;
  oat.OptionItemName = "Oat milk";
  oat.PriceDelta = 300;
  oat.Quantity = 1;
  lines[0]->Options = {shot, oat};
  // A null entry in the cart is skipped and gets no row, hence the single row below.
  lines.push_back(nullptr);
  Cart(d, lines);
  ASSERT_EQ(d->Rows().size(), 1u);
  const TCustomerDisplayRow& row = d->Rows()[0];
  EXPECT_EQ(row.Name, "Latte (Extra shot, Oat milk) [Pack]");
  EXPECT_EQ(row.Quantity, 2);
  EXPECT_EQ(row.UnitPrice, 4500 + 1300);
  EXPECT_EQ(row.Amount, 2 * 5800);
}

// "Items" counts lines while "Total qty" adds up quantities: 1 + 4 + 1 = 6. Service charge and tax
// are listed once they have an amount, which takes the band from three pairs in two columns to
// five pairs in three.
TEST_F(CustomerDisplayTest, TheTotalsBandGrowsAColumnForServiceChargeAndTax) {
  TfrmCustomerDisplay* d = Shown();
  TCartLineList lines = ManyLines(3);
  lines[1]->Quantity = 4;
  TCartTotals totals;
  totals.Discount = 500;
  totals.Total = 5500;
  Cart(d, lines, totals);
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(d->TotalsPairs(), (TPairs{{"Items", "3"}, {"Total qty", "6"}, {"Discount", "500"}}));
  EXPECT_EQ(d->TotalsColumns(), 2);
  totals.ServiceAmount = 600;
  totals.Tax = 550;
  Cart(d, lines, totals);
  EXPECT_EQ(d->TotalsPairs().size(), 5u);
  EXPECT_EQ(d->TotalsPairs()[3], (std::pair<std::string, std::string>{"Service charge", "600"}));
  EXPECT_EQ(d->TotalsPairs()[4], (std::pair<std::string, std::string>{"Tax", "550"}));
  EXPECT_EQ(d->TotalsColumns(), 3);
}

// Without slides an empty cart still has the totals band at the bottom; a slide covers that band
// too. The same two heights are therefore read before and after the advert arrives.
TEST_F(CustomerDisplayTest, AnEmptyCartShowsTheStoreOrTheSlidesOverTheWholeBody) {
  TfrmCustomerDisplay* d = Shown();
  TCartLineList none;
  Cart(d, none);
  QImage shot = Render(d);
  const int body = d->HeaderHeight() + 20;
  EXPECT_EQ(shot.pixelColor(20, body), QColor(0x18, 0x24, 0x30)) << "the store-name panel at the left";
  EXPECT_EQ(shot.pixelColor(1900, 1079 - 20), QColor(0x22, 0x22, 0x22)) << "the totals band below";
  SaveImage(shot, "customer-display-empty");

  WriteImage(S::GetAdsDirectory() + "a.png", 1600, 900, QColor(200, 40, 40));
  // The tick reads the folder again, so an image added while the display is open is picked up
  // without a restart.
  d->SlideTimerTick();
  shot = Render(d);
  // Read in the middle column, because a 16:9 slide on a body lower than 1080 pixels is limited by
  // its height and leaves bars at the left and right.
  EXPECT_EQ(shot.pixelColor(960, 1079 - 20), QColor(200, 40, 40)) << "the slide over the whole body";
  EXPECT_EQ(shot.pixelColor(960, body), QColor(200, 40, 40));
}

// The slide is scaled to fit without distortion: 800 x 600 times 1.8 is 1440 x 1080, leaving (1920
// - 1440) / 2 = 240 pixels on either side. The columns 100 and 1820 fall inside those bars.
TEST_F(CustomerDisplayTest, AFourByThreeSlideIsCentredWithBarsOnASixteenByNineArea) {
  WriteImage(S::GetAdsDirectory() + "slide.jpg", 800, 600, QColor(30, 160, 60));
  TfrmCustomerDisplay* d = Shown();
  TCartLineList none;
  d->UpdateCart(&none, {}, "");
  const QImage shot = Render(d, 1920, 1186);  // a body of 1920 x 1080 under the header
  const int top = d->HeaderHeight();
  ASSERT_EQ(1186 - top, 1080);
  // The rectangle is relative to the body, so its top is 0 and not the header height.
  EXPECT_EQ(d->SlideImageRect(), QRect(240, 0, 1440, 1080));
  EXPECT_EQ(shot.pixelColor(100, top + 500), QColor(0x18, 0x24, 0x30));
  EXPECT_EQ(shot.pixelColor(1820, top + 500), QColor(0x18, 0x24, 0x30));
  // JPEG is lossy, so the color is compared with a tolerance of 4; the PNG slides in other tests
  // can be compared exactly.
  const QColor middle = shot.pixelColor(960, top + 500);
  EXPECT_NEAR(middle.green(), 160, 4);
  EXPECT_NEAR(middle.red(), 30, 4);
}

// Slide order is by file name and the folder is read again on a tick, so adding a file can shift
// the indexes of the others. Ticks are made by hand, long before the 8 second timer would fire.
TEST_F(CustomerDisplayTest, SlidesTurnEveryTickAreCachedAndSkipBrokenFiles) {
  const std::string ads = S::GetAdsDirectory();
  WriteImage(ads + "1.png", 160, 90, Qt::red);
  TfrmCustomerDisplay* d = Shown();
  EXPECT_EQ(d->SlideTimer()->interval(), 8000);
  EXPECT_TRUE(d->SlideTimer()->isActive());
  TCartLineList none;
  d->UpdateCart(&none, {}, "");
  Render(d);
  const int loads = d->ImageLoads();
  EXPECT_EQ(loads, 1);
  Render(d);
  Render(d);
  EXPECT_EQ(d->ImageLoads(), loads) << "an unchanged key neither reads nor scales again";

  // One image stays without a repaint; a second one makes the slides turn.
  const int repaints = d->RepaintCount();
  d->SlideTimerTick();
  EXPECT_EQ(d->RepaintCount(), repaints);
  EXPECT_EQ(d->SlideIndex(), 0);
  WriteImage(ads + "2.png", 160, 90, Qt::blue);
  // One tick does both jobs: it finds the new file and moves on from index 0 to 1. The following
  // tick wraps round to 0.
  d->SlideTimerTick();
  EXPECT_EQ(d->SlidePaths().size(), 2u);
  EXPECT_EQ(d->SlideIndex(), 1);
  EXPECT_EQ(Render(d).pixelColor(960, 600), QColor(Qt::blue));
  d->SlideTimerTick();
  EXPECT_EQ(d->SlideIndex(), 0);

  // A broken file is skipped; when none can be drawn the store shows and the
  // folder is read again at the next tick.
  WriteFileBytes(ads + "0.png", "not a picture");
  // "0.png" sorts first, so the red image is now at index 1 and the blue one at 2. The listing
  // goes by name; that the file is no picture comes out when it is painted.
  d->SlideTimerTick();
  EXPECT_EQ(d->SlidePaths().front(), ads + "0.png");
  while (d->SlideIndex() != 0) d->SlideTimerTick();
  // Painting at index 0 fails to load the broken file and steps on to "1.png", so the render
  // itself changes SlideIndex.
  EXPECT_EQ(Render(d).pixelColor(960, 600), QColor(Qt::red)) << "moved past the broken file";
  EXPECT_EQ(d->SlideIndex(), 1);
  fs::remove(ads + "1.png");
  fs::remove(ads + "2.png");
  // Just the broken file is left. Painting finds nothing to draw, shows the store panel and
  // empties the list; the next tick then fills it again from the folder and finds "3.png".
  d->SlideTimerTick();
  EXPECT_EQ(Render(d).pixelColor(960, 600), QColor(0x18, 0x24, 0x30));
  EXPECT_TRUE(d->SlidePaths().empty());
  WriteImage(ads + "3.png", 160, 90, Qt::green);
  d->SlideTimerTick();
  EXPECT_EQ(Render(d).pixelColor(960, 600), QColor(Qt::green));
}

// The QR image is looked up by payment method id, so "pix" leads to "pix.png" in the QR folder. An
// id without an image clears the one shown before, so a customer never sees the code of another
// tender.
TEST_F(CustomerDisplayTest, TheAmountDueShowsThePaymentQrAndRepaintsOnlyWhenItChanges) {
  const std::string qr = S::GetPaymentQrDirectory() + "pix.png";
  WriteImage(qr, 300, 300, Qt::black);
  TfrmCustomerDisplay* d = Shown();
  S::ShowPaymentQr("pix", "Pix", 25000);
  EXPECT_EQ(d->QrImagePath(), qr);
  const int repaints = d->RepaintCount();
  S::ShowPaymentQr("pix", "Pix", 25000);
  EXPECT_EQ(d->RepaintCount(), repaints) << "the same path, title and amount";
  const QImage shot = Render(d);
  SaveImage(shot, "customer-display-amount-due");
  const int top = d->HeaderHeight();
  // The code is a square with a margin of 32 pixels: its side is the smaller of half the width
  // less 64, which is 896, and the body height less 64. The pixel tested next is its center,
  // halfway down the body.
  const int q = std::min(1920 / 2 - 64, 1080 - top - 64);
  EXPECT_EQ(shot.pixelColor(32 + q / 2, top + (1080 - top) / 2), QColor(Qt::black));
  // Another tender without an image leaves the screen; hidden, nothing is shown.
  S::ShowPaymentQr("card", "Card", 25000);
  EXPECT_EQ(d->QrImagePath(), "");
  S::ShowPaymentQr("pix", "Pix", 25000);
  d->hide();
  S::HidePaymentQr();
  EXPECT_EQ(d->QrImagePath(), "") << "a hidden display is cleared too";
  S::ShowPaymentQr("pix", "Pix", 25000);
  EXPECT_EQ(d->QrImagePath(), "") << "nothing reaches a hidden display";
}

// A pending payment is used up by ShowPendingPaymentComplete even when the display is hidden;
// otherwise an old sale could appear once the display is back.
TEST_F(CustomerDisplayTest, PaymentCompleteStaysFiveSecondsFromItsLastCall) {
  TfrmCustomerDisplay* d = Shown();
  Cart(d, ManyLines(2));
  // Nothing pending, or a hidden display: nothing shows and nothing stays.
  S::ShowPendingPaymentComplete();
  EXPECT_FALSE(d->PaymentCompleteShown());
  d->hide();
  S::SetPendingPaymentComplete(30000, 4500);
  S::ShowPendingPaymentComplete();
  EXPECT_FALSE(S::HasPendingPaymentComplete());
  EXPECT_FALSE(d->PaymentCompleteShown());
  d->ShowOnMonitor(1);

  S::ClearPendingPaymentComplete();
  S::SetPendingPaymentComplete(30000, 4500);
  // The amounts belong together: 30000 less 4500 is the 25500 asked for here. The completion
  // screen has to take over from the amount due.
  S::ShowPaymentQr("none", "Cash", 25500);
  S::ShowPendingPaymentComplete();
  ASSERT_TRUE(d->PaymentCompleteShown());
  EXPECT_FALSE(S::HasPendingPaymentComplete());
  EXPECT_EQ(d->PaymentCompleteTimer()->interval(), 5000);
  EXPECT_TRUE(d->PaymentCompleteTimer()->isActive());
  SaveScreenshot(d->PaintBox(), "customer-display-payment-complete");
  QTest::qWait(1500);  // far beyond a coarse timer's slack and a slow repaint
  // After the wait about 3500 ms are left, so a restarted timer must show clearly more than that;
  // a call that left the timer running would show less.
  const int left = d->PaymentCompleteTimer()->remainingTime();
  d->ShowPaymentComplete(30000, 4500);
  EXPECT_GT(d->PaymentCompleteTimer()->remainingTime(), left) << "a second call restarts the five seconds";
  // A cart refresh meanwhile changes the rows, not the screen.
  Cart(d, ManyLines(3));
  EXPECT_EQ(d->Rows().size(), 3u);
  EXPECT_TRUE(d->PaymentCompleteShown());
  // Fires the end of the five seconds by hand; the tick must also stop the timer, or it would go
  // on firing.
  d->PaymentCompleteTimerTick();
  EXPECT_FALSE(d->PaymentCompleteShown());
  EXPECT_FALSE(d->PaymentCompleteTimer()->isActive());
}

// Twelve images are written and the last two by name, "k.png" and "l.png", are left out. Ignoring
// case matters for the order as well as for ".JPG": by plain byte values "B.png" would come before
// "a.png".
TEST_F(CustomerDisplayTest, TheAdvertFolderGivesTheFirstTenImagesByNameInAnyCase) {
  const std::string ads = S::GetAdsDirectory();
  EXPECT_EQ(ads, DataDir() + "/customer-display-ads/");
  std::vector<std::string> paths;
  S::ListAdImages(paths);
  EXPECT_TRUE(paths.empty()) << "no folder: no images";
  for (const char* name : {"a.png", "B.png", "c.JPG", "d.jpeg", "e.png", "f.png", "g.png", "h.png", "i.png", "j.png",
                           "k.png", "l.png"})
    WriteImage(ads + name, 4, 4, Qt::red);
  WriteFileBytes(ads + "0-notes.txt", "x");
  WriteFileBytes(ads + "0.gif", "x");
  // A folder with an image's name must not be listed. Like the text and GIF files it starts with
  // "0", so if it were accepted it would come first and push out a real image.
  fs::create_directories(ads + "0-folder.png");
  S::ListAdImages(paths);
  std::vector<std::string> names;
  for (const std::string& p : paths) names.push_back(ExtractFileName(p));
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "B.png", "c.JPG", "d.jpeg", "e.png", "f.png", "g.png", "h.png",
                                             "i.png", "j.png"}));
  EXPECT_EQ(paths.front(), ads + "a.png");
}

// The id is cleaned before it becomes a file name: "custom/pay 1" loses the slash and the space
// and is stored as "custompay1". Storing, finding and removing clean it the same way, so different
// spellings reach the same file.
TEST_F(CustomerDisplayTest, PaymentQrImagesAreStoredUnderTheCleanedIdAndReplacedSafely) {
  const std::string folder = S::GetPaymentQrDirectory();
  EXPECT_EQ(folder, DataDir() + "/customer-display-qr/");
  TTempDir source;
  WriteImage(source.File("qr.png"), 10, 10, Qt::black);
  WriteImage(source.File("qr.JPEG"), 10, 10, Qt::black);
  S::SetPaymentQrImage("custom/pay 1", source.File("qr.png"));
  EXPECT_TRUE(FileExists(folder + "custompay1.png"));
  EXPECT_EQ(S::FindPaymentQrImage("custom/pay 1"), folder + "custompay1.png");
  // A JPEG replaces the PNG as ".jpg".
  S::SetPaymentQrImage("custom/pay 1", source.File("qr.JPEG"));
  // An id keeps one image. The old PNG has to go when the JPEG arrives, or two files would compete
  // for the same id.
  EXPECT_TRUE(FileExists(folder + "custompay1.jpg"));
  EXPECT_FALSE(FileExists(folder + "custompay1.png"));
  EXPECT_EQ(S::FindPaymentQrImage("custompay1"), folder + "custompay1.jpg");

  struct TRefusal {
    const char* Id;
    std::string Source;
    const char* Message;
  };
  // The Korean id has no characters left after cleaning. "qr.gif" was never created, yet the
  // message is about the type, so the extension is checked before the file is read. "missing.png"
  // passes that check and fails in the copy.
  for (const TRefusal& r : {TRefusal{"페이", source.File("qr.png"), "Invalid payment method id."},
                            TRefusal{"custompay1", source.File("qr.gif"), "Use a PNG or JPG file."},
                            TRefusal{"custompay1", source.File("missing.png"), "Cannot copy the file."}}) {
    // This start value matches none of the expected messages, so a call that doesn't throw fails
    // the comparison.
    std::string message = "<no error>";
    try {
      S::SetPaymentQrImage(r.Id, r.Source);
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, r.Message) << r.Id;
  }
  EXPECT_EQ(S::FindPaymentQrImage("custompay1"), folder + "custompay1.jpg") << "a failed copy keeps the old image";
  // Finding and removing accept an id that cleans to nothing without an error; storing under it is
  // refused.
  EXPECT_EQ(S::FindPaymentQrImage("페이"), "");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"custompay1.jpg"}) << "no temporary file stays behind";

  S::RemovePaymentQrImage("custom pay1");
  EXPECT_EQ(S::FindPaymentQrImage("custompay1"), "");
  S::RemovePaymentQrImage("페이");
}

// Takes one sale through the display: slides, cart, amount due and completion. The images are
// written before the display is created, so they are there from the first paint.
TEST_F(CustomerDisplayTest, ScreenshotsOfTheFourScreens) {
  WriteImage(S::GetAdsDirectory() + "ad.png", 1280, 720, QColor(0xF5, 0x9E, 0x0B));
  TAppQrCode qr;
  ASSERT_TRUE(EncodeQrText("00020126360014br.gov.bcb.pix0114+5511999999999", qr, -1));
  const std::string pgm = RenderQrPgm(qr, 8);
  fs::create_directories(S::GetPaymentQrDirectory());
  // The encoder's output is a PGM picture in memory; it goes through QImage to become the PNG that
  // the service looks for under the id "pix".
  ASSERT_TRUE(QImage::fromData(reinterpret_cast<const uchar*>(pgm.data()), static_cast<int>(pgm.size()))
                  .save(ToQ(S::GetPaymentQrDirectory() + "pix.png")));
  TfrmCustomerDisplay* d = Shown();
  TCartLineList none;
  d->UpdateCart(&none, {}, "");
  SaveScreenshot(d->PaintBox(), "customer-display-slides");
  TCartLineList lines;
  lines.push_back(Line("a", "아메리카노", 4500, 2));
  lines.push_back(Line("b", "Croissant", 3500, 1));
  lines[1]->IsTakeaway = true;
  TCartTotals totals;
  // The figures add up: 2 * 4500 + 3500 = 12500, less 500 is 12000. The tax is already inside the
  // total and is not added to it.
  totals.Discount = 500;
  totals.Tax = 1136;
  totals.Total = 12000;
  d->UpdateCart(&lines, totals, "5");
  SaveScreenshot(d->PaintBox(), "customer-display-cart");
  S::ShowPaymentQr("pix", "Pix", 12000);
  SaveScreenshot(d->PaintBox(), "customer-display-qr");
  // What the customer's phone reads off the screen.
  TTempDir dir;
  // Must run while the QR screen is still up, before ShowPaymentComplete replaces it. The decoder
  // reads the grabbed widget and not the source file, so scaling and margins are tested as well.
  ASSERT_TRUE(d->PaintBox()->grab().toImage().convertToFormat(QImage::Format_Grayscale8).save(
      ToQ(dir.File("screen.pgm")), "PGM"));
  EXPECT_EQ(ZbarDecode(dir.File("screen.pgm")), "QR-Code:00020126360014br.gov.bcb.pix0114+5511999999999");
  // 20000 less 8000 matches the 12000 due.
  d->ShowPaymentComplete(20000, 8000);
  SaveScreenshot(d->PaintBox(), "customer-display-complete");
  EXPECT_EQ(d->PaintBox()->size(), QSize(1920, 1080));
}

}  // namespace
}  // namespace varnel::test
