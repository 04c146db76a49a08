// The receipt preview on a real X server without a window manager: the
// borderless window with its own frame over the main window, the white
// paper and the QR symbol on it, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "printing/screens/PrintingScreensTestSupport.h"
#include "printing/screens/untReceiptPreview.h"
#include "support/FakeClock.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using ReceiptPreviewRealScreenTest = test::PrintingRealScreenTest;

TEST_F(ReceiptPreviewRealScreenTest, ThePreviewShowsItsPaperOverTheMainWindow) {
  QImage shot;
  QRect window, paper;
  test::WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* form) {
    test::WaitUntilShown(form);
    window = QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
    paper = QRect(form->PaperArea()->mapToGlobal(QPoint(0, 0)), form->PaperArea()->size());
    shot = test::SaveScreenCapture("real-receipt-preview");
    form->SetModalResult(mrClose);
  });
  EXPECT_FALSE(TfrmReceiptPreview::ShowPreview(main_.get(), test::SampleReceipt(), {}));
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QRect(0, 0, 1024, 768).contains(window)) << window.x() << "," << window.y();
  EXPECT_NEAR(window.center().x(), 512, 2) << "centred on the main window";
  EXPECT_NEAR(window.center().y(), 384, 2);
  // The frame line in the classic look, no desktop inside the window.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(window.left(), window.center().y()), QColor(0xCB, 0xD5, 0xE1)))
      << test::ColorText(shot.pixelColor(window.left(), window.center().y()));
  int desktop = 0;
  for (int y = window.top(); y <= window.bottom(); y += 6)
    for (int x = window.left(); x <= window.right(); x += 6)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // White paper on the content colour, with dark QR modules and text on it.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(paper.left() + 3, paper.top() + 3), QColor(0xE8, 0xEE, 0xF5)));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(paper.center().x(), paper.top() + 14), Qt::white));
  int dark = 0;
  for (int y = paper.top(); y < paper.bottom(); ++y)
    for (int x = paper.left(); x < paper.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 60;
  EXPECT_GT(dark, 2000);
}

// On the screen, a receipt's lines of one width end at one x.
TEST_F(ReceiptPreviewRealScreenTest, TheColumnsOfEveryLineMeetOnTheScreen) {
  const std::vector<std::string> lines = test::FortyTwoColumnLines();
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  QImage shot;
  QRect paper;
  int lineHeight = 0, paperWidth = 0, contentWidth = 0;
  double cell = 0;
  test::WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* form) {
    test::WaitUntilShown(form);
    paper = QRect(form->PaperArea()->mapToGlobal(QPoint(0, 0)), form->PaperArea()->size());
    lineHeight = form->LineHeight();
    paperWidth = form->PaperWidth();
    contentWidth = form->ContentWidth();
    cell = form->CharWidth();
    shot = test::SaveScreenCapture("real-receipt-preview-columns");
    form->SetModalResult(mrClose);
  });
  TfrmReceiptPreview::ShowPreview(main_.get(), text, {});
  ASSERT_FALSE(shot.isNull());
  const QImage area = shot.copy(paper);
  const int left = std::max((paper.width() - paperWidth) / 2, 12) + 12;
  const std::vector<int> edges = test::RightInkEdges(area, 24, lineHeight, static_cast<int>(lines.size()));
  EXPECT_GT(edges[0], left + 41 * cell);
  EXPECT_LE(edges[0], left + contentWidth);
  for (size_t i = 1; i < edges.size(); ++i) EXPECT_NEAR(edges[i], edges[0], 1) << lines[i];
}

}  // namespace
}  // namespace varnel
