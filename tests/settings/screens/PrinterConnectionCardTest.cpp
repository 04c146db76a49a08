// The printer connection card, offscreen: what it shows for each connection
// type, how it grows for a long printer name, where the saved mark goes and
// that a tap anywhere on it hides the mark and reaches the owner.
// Screenshots go to build/screenshots/.
#include <gtest/gtest.h>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "i18n/AppLanguage.h"
#include "settings/screens/untPrinterConnectionCard.h"
#include "support/UiTestSupport.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;
using test::Tap;

// Builds a fresh English card of 520 by 97 pixels for each test, feeds it connections through
// SetConnection and reads the result from its labels, geometry and visibility. Line1, Line2 and
// Chip read the labels at the moment of the call, so a test may change the connection and ask
// again. Tests that measure a new layout pump events first, while those about hiding check
// straight after the call. The card has to be shown in SetUp, because isVisible is false for the
// children of a hidden parent.
class PrinterCardTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    SetAppLang(TAppLang::English);
    card_ = std::make_unique<TfraPrinterConnectionCard>(nullptr);
    card_->resize(520, 97);
    card_->show();
    Pump();
  }
  void TearDown() override {
    // The card is destroyed before the language changes back and before the base fixture is torn
    // down, so no widget outlives what the test was built on.
    card_.reset();
    SetAppLang(TAppLang::Korean);
    test::UiTest::TearDown();
  }
  std::string Line1() const { return FromQ(card_->lblDetailLine1->text()); }
  std::string Line2() const { return FromQ(card_->lblDetailLine2->text()); }
  std::string Chip() const { return FromQ(card_->lblChip->text()); }

  std::unique_ptr<TfraPrinterConnectionCard> card_;
};

TEST_F(PrinterCardTest, EachConnectionTypeShowsItsLines) {
  struct TCase {
    TPrinterConnectionConfig Config;
    std::string Chip, Line1, Line2;
  };
  // The rows hold the edge cases too: blanks around an address are dropped, the type is matched
  // whatever its case, and a TCP address without a port counts as not set at all.
  const TCase cases[] = {
      {{"tcp", " 192.168.0.50 ", "9100"}, "TCP/IP", "Address   192.168.0.50", "Port   9100"},
      {{"win", "Counter", ""}, "System printer", "Printer   Counter", ""},
      {{"com", "/dev/ttyUSB0", "19200"}, "COM Port", "Port   /dev/ttyUSB0", "Speed   19200 bps"},
      {{"TCP", "10.0.0.9", "9100"}, "TCP/IP", "Address   10.0.0.9", "Port   9100"},
      {{"tcp", "192.168.0.50", ""}, "Not Set", "Set up the connection.", ""},
      {{"", "", ""}, "Not Set", "Set up the connection.", ""},
  };
  for (const TCase& c : cases) {
    card_->SetConnection(c.Config);
    Pump();
    SCOPED_TRACE(c.Line1);
    EXPECT_EQ(Chip(), c.Chip);
    EXPECT_EQ(Line1(), c.Line1);
    EXPECT_EQ(Line2(), c.Line2);
    EXPECT_EQ(card_->lblDetailLine2->isVisible(), !c.Line2.empty());
    // The line heights depend on the font, so the expected card height is worked out from the
    // measured labels. With two lines of 17 pixels and the box, 17 + 17 + 64 + 32 gives 130. A
    // single line of 17 without the box gives 77, which the minimum raises to 88.
    const int h1 = card_->lblDetailLine1->height();
    const bool configured = c.Chip != "Not Set";
    // A TCP or serial printer's card has the status box below its lines.
    const bool box = configured && c.Chip != "System printer";
    EXPECT_EQ(card_->chkCannotReportStatus->isVisible(), box);
    EXPECT_FALSE(card_->lblSentOnlyNote->isVisible());
    const int boxRow = box ? 8 + 24 : 0;
    if (c.Line2.empty())
      EXPECT_EQ(card_->height(), std::max(h1 + 60 + boxRow, 88));
    else
      EXPECT_EQ(card_->height(), std::max(h1 + card_->lblDetailLine2->height() + 64 + boxRow, 96));
    EXPECT_EQ(card_->lblDetailLine1->y(), 48);
    EXPECT_EQ(card_->btnAction->BaseColor(), configured ? TColor(0xFFFFFF) : TColor(0xEFF6FF));
    EXPECT_EQ(FromQ(card_->btnAction->Caption()), "Printer Connection Settings");
  }
  card_->SetConnection({"tcp", "192.168.0.50", "9100"});
  SaveScreenshot(card_.get(), "printer-card-tcp");
}

// The height is compared without the minimum, and the check against 88 then proves that the text
// set it: the label must be taller than 28 pixels. The tooltip has to carry the whole line, its
// prefix included.
TEST_F(PrinterCardTest, ALongPrinterNameWrapsAndTheCardGrows) {
  const std::string name =
      "Kitchen thermal printer on the second floor next to the grill station, shared with the bar counter";
  card_->SetConnection({"win", name, ""});
  Pump();
  EXPECT_GT(card_->lblDetailLine1->height(), 17);
  EXPECT_EQ(card_->height(), card_->lblDetailLine1->height() + 60);
  EXPECT_GT(card_->height(), 88);
  EXPECT_EQ(FromQ(card_->lblDetailLine1->toolTip()), "Printer   " + name);
  SaveScreenshot(card_.get(), "printer-card-long-name");
}

TEST_F(PrinterCardTest, TheSavedMarkSitsInTheHeaderOrMovesDownWhenNarrow) {
  card_->resize(800, 97);
  card_->SetConnection({"tcp", "192.168.0.50", "9100"});
  card_->ShowSavedMark();
  Pump();
  EXPECT_TRUE(card_->pnlSavedStatus->isVisible());
  EXPECT_EQ(FromQ(card_->lblSavedStatus->text()), "✓ Saved");
  // The test does not wait for the mark to go by itself; it checks only that the timer runs and is
  // set to three seconds.
  EXPECT_TRUE(card_->tmrSavedStatus->isActive());
  EXPECT_EQ(card_->tmrSavedStatus->interval(), 3000);
  EXPECT_EQ(card_->pnlSavedStatus->y(), 14) << "in the header row";
  // Ties the mark to the button and not to the card's edge: with the button at x 600 the mark
  // starts at 480.
  EXPECT_EQ(card_->pnlSavedStatus->x() + 140, 20 + card_->btnAction->x());
  // Kept for the comparison after the resize, where the mark takes room from the detail line.
  const int wide = card_->lblDetailLine1->width();
  SaveScreenshot(card_.get(), "printer-card-saved");

  // Narrower than the button, the chip and 148 pixels: down to the first detail row.
  card_->resize(520, 97);
  Pump();
  EXPECT_EQ(card_->pnlSavedStatus->y(), 48) << "on the first detail row";
  // The mark starts at 368 and the line beside it is cut to 340, so both fit on one row.
  EXPECT_EQ(card_->pnlSavedStatus->x(), 520 - 152);
  EXPECT_EQ(card_->lblDetailLine1->width(), 520 - 40 - 140);
  EXPECT_LT(card_->lblDetailLine1->width(), wide);

  // A new connection hides the mark.
  card_->SetConnection({"win", "Counter", ""});
  // No events are pumped after SetConnection, so the mark must be hidden within the call itself.
  // The timer must stop as well, or its late timeout would act on a mark shown afterwards.
  EXPECT_FALSE(card_->pnlSavedStatus->isVisible());
  EXPECT_FALSE(card_->tmrSavedStatus->isActive());
}

TEST_F(PrinterCardTest, ATapAnywhereHidesTheMarkAndReachesTheOwner) {
  int clicks = 0;
  // The count catches lost taps and doubled ones: one from the first tap, then one each from the
  // button, the chip and the bare panel, four in all. A tap reported by both a child and the panel
  // would raise it further.
  card_->OnCardClick = [&] { ++clicks; };
  card_->SetConnection({"tcp", "192.168.0.50", "9100"});
  card_->ShowSavedMark();
  Tap(card_->lblDetailLine2);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(card_->pnlSavedStatus->isVisible());
  Tap(card_->btnAction);
  Tap(card_->lblChip);
  Tap(card_->pnlCard);
  EXPECT_EQ(clicks, 4);
}

// The box marks a printer that cannot report its status: ticking it is no
// tap on the card (no dialog opens) but tells the owner, and while it is
// ticked a note says what that means for its prints.
TEST_F(PrinterCardTest, TheStatusBoxMarksAPrinterThatCannotReportItsStatusAndSaysItsPrintsCountAsSent) {
  int clicks = 0;
  std::vector<bool> changes;
  card_->OnCardClick = [&] { ++clicks; };
  // Each report is kept in order, so the test can tell a silent setter from a click and see the
  // value that each click sent.
  card_->OnCannotReportStatusChange = [&](bool cannot) { changes.push_back(cannot); };
  card_->SetConnection({"tcp", "192.168.0.50", "9100"});
  Pump();
  EXPECT_EQ(FromQ(card_->chkCannotReportStatus->text()), "This printer cannot report its status");
  EXPECT_FALSE(card_->CannotReportStatus()) << "off by default";
  // The height with the box but without the note, which the card must return to when the tick is
  // removed.
  const int plain = card_->height();

  card_->SetCannotReportStatus(true);
  Pump();
  EXPECT_TRUE(changes.empty()) << "showing what is stored changes nothing";
  EXPECT_TRUE(card_->chkCannotReportStatus->isChecked());
  ASSERT_TRUE(card_->lblSentOnlyNote->isVisible());
  EXPECT_EQ(FromQ(card_->lblSentOnlyNote->text()),
            "Prints to this printer count as sent, never as confirmed: check that they came out.");
  // The note adds its own height and a gap of 2 pixels. Its height is measured, since it depends
  // on how the text wraps.
  EXPECT_EQ(card_->height(), plain + 2 + card_->lblSentOnlyNote->height());
  EXPECT_GE(card_->lblSentOnlyNote->y(), card_->chkCannotReportStatus->geometry().bottom());
  EXPECT_LE(card_->lblSentOnlyNote->geometry().bottom(), card_->height());
  SaveScreenshot(card_.get(), "printer-card-cannot-report-status");

  card_->ShowSavedMark();
  // Clicked 8 pixels from the left edge, on the check mark, because a point further right may lie
  // past the caption, where the box takes no click. The box was ticked by the setter, so this
  // click unticks it.
  QTest::mouseClick(card_->chkCannotReportStatus, Qt::LeftButton, {}, QPoint(8, card_->chkCannotReportStatus->height() / 2));
  Pump();
  EXPECT_EQ(changes, std::vector<bool>{false});
  EXPECT_EQ(clicks, 0) << "the box opens no dialog";
  EXPECT_FALSE(card_->lblSentOnlyNote->isVisible());
  EXPECT_EQ(card_->height(), plain);
  QTest::mouseClick(card_->chkCannotReportStatus, Qt::LeftButton, {}, QPoint(8, card_->chkCannotReportStatus->height() / 2));
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));

  // A serial printer has the box too; a system printer's queue reports its jobs itself.
  card_->SetConnection({"com", "/dev/ttyUSB0", "19200"});
  // The tick left by the second click outlives the change of connection, so the note is back
  // without another call to SetCannotReportStatus.
  EXPECT_TRUE(card_->chkCannotReportStatus->isVisible());
  EXPECT_TRUE(card_->lblSentOnlyNote->isVisible());
  card_->SetConnection({"win", "Counter", ""});
  EXPECT_FALSE(card_->chkCannotReportStatus->isVisible());
  EXPECT_FALSE(card_->lblSentOnlyNote->isVisible());
  card_->SetConnection({});
  EXPECT_FALSE(card_->chkCannotReportStatus->isVisible());

  // The tick has also outlasted the system printer and the empty connection, both of which only
  // hid the box.
  SetAppLang(TAppLang::Korean);
  card_->SetConnection({"tcp", "192.168.0.50", "9100"});
  EXPECT_EQ(FromQ(card_->chkCannotReportStatus->text()), "이 프린터는 상태를 알려 줄 수 없음");
  EXPECT_EQ(FromQ(card_->lblSentOnlyNote->text()),
            "이 프린터의 인쇄는 보낸 것으로만 기록되고 확인되지 않습니다. 나왔는지 직접 확인하세요.");
}

TEST_F(PrinterCardTest, KoreanTexts) {
  // The fixture built the card in English, so the Korean texts must arrive with the next
  // SetConnection. They are read without pumping events.
  SetAppLang(TAppLang::Korean);
  card_->SetConnection({"com", "/dev/ttyS0", "9600"});
  EXPECT_EQ(Line1(), "포트   /dev/ttyS0");
  EXPECT_EQ(Line2(), "속도   9600 bps");
  EXPECT_EQ(FromQ(card_->btnAction->Caption()), "프린터 연결 설정");
  card_->SetConnection({});
  EXPECT_EQ(Chip(), "미설정");
  EXPECT_EQ(Line1(), "연결을 설정하세요.");
  SaveScreenshot(card_.get(), "printer-card-not-set-ko");
}

}  // namespace
}  // namespace varnel
