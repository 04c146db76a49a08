// The receipt preview on a real X server without a window manager: the
// borderless window with its own frame over the main window, the white
// paper and the QR symbol on it, captured from the screen itself.
#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/screens/PrintingScreensTestSupport.h"
#include "printing/screens/untReceiptPreview.h"
#include "support/EscPosTokens.h"
#include "support/FakeClock.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"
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

// The preview shown modally over the owner, captured while it shows.
struct TPreviewShot {
  QImage Shot;
  QRect Paper;  // the paper area on the screen
  int LineHeight = 0, PaperWidth = 0, PaperHeight = 0, ContentWidth = 0;
  double Cell = 0;
  // The screen x of the paper's first column.
  int Left() const { return Paper.left() + std::max((Paper.width() - PaperWidth) / 2, 12) + 12; }
};

TPreviewShot ShowAndCapture(QWidget* owner, const std::string& text, const TPrintBytes& bytes, const std::string& name) {
  TPreviewShot out;
  test::WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* form) {
    test::WaitUntilShown(form);
    out.Paper = QRect(form->PaperArea()->mapToGlobal(QPoint(0, 0)), form->PaperArea()->size());
    out.LineHeight = form->LineHeight();
    out.PaperWidth = form->PaperWidth();
    out.PaperHeight = form->PaperHeight();
    out.ContentWidth = form->ContentWidth();
    out.Cell = form->CharWidth();
    out.Shot = test::SaveScreenCapture(name);
    form->SetModalResult(mrClose);
  });
  TfrmReceiptPreview::ShowPreview(owner, text, bytes);
  return out;
}

// On the screen, a receipt's lines of one width end at one x.
TEST_F(ReceiptPreviewRealScreenTest, TheColumnsOfEveryLineMeetOnTheScreen) {
  const std::vector<std::string> lines = test::FortyTwoColumnLines();
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  const TPreviewShot c = ShowAndCapture(main_.get(), text, {}, "real-receipt-preview-columns");
  const QImage& shot = c.Shot;
  const QRect& paper = c.Paper;
  const int lineHeight = c.LineHeight, paperWidth = c.PaperWidth, contentWidth = c.ContentWidth;
  const double cell = c.Cell;
  ASSERT_FALSE(shot.isNull());
  const QImage area = shot.copy(paper);
  const int left = std::max((paper.width() - paperWidth) / 2, 12) + 12;
  const std::vector<int> edges = test::RightInkEdges(area, 24, lineHeight, static_cast<int>(lines.size()));
  EXPECT_GT(edges[0], left + 41 * cell);
  EXPECT_LE(edges[0], left + contentWidth);
  for (size_t i = 1; i < edges.size(); ++i) EXPECT_NEAR(edges[i], edges[0], 1) << lines[i];
}

// The columns of the area's dark pixels; -1 without any.
std::pair<int, int> DarkColumns(const QImage& shot, const QRect& area) {
  int first = -1, last = -1;
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if (test::Brightness(shot.pixelColor(x, y)) < 110) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// The head of a reprint names a printer whose caption is wider than the
// room left beside the title: on the screen it is drawn whole, smaller,
// inside its label, from its first letter on.
TEST_F(ReceiptPreviewRealScreenTest, ALongPrinterCaptionIsDrawnWholeInTheHead) {
  test::SaveTcpPrinter("r1", "receipt", "Main Receipt Printer", 9100);
  QImage shot;
  QRect label;
  std::string text, shown;
  int wholeWidth = 0;
  QImage fitted;  // the caption drawn smaller, as it should show
  test::WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* form) {
    test::WaitUntilShown(form);
    const QLabel* printer = form->PrinterLabel();
    label = QRect(printer->mapToGlobal(QPoint(0, 0)), printer->size());
    text = FromQ(printer->text());
    shown = FromQ(LabelShownText(printer));
    wholeWidth = printer->fontMetrics().horizontalAdvance(printer->text());
    fitted = QImage(printer->size(), QImage::Format_RGB32);
    fitted.fill(Qt::white);
    QPainter p(&fitted);
    p.setPen(printer->palette().color(QPalette::Active, printer->foregroundRole()));
    DrawFittedLine(p, printer->contentsRect(), printer->text(), int(printer->alignment()), printer->font(), 7);
    shot = test::SaveScreenCapture("real-receipt-preview-long-printer");
    form->SetModalResult(mrClose);
  });
  TfrmReceiptPreview::ShowPreviewWithReprint(main_.get(), test::SampleReceipt(), nullptr, "receipt", "receipt",
                                             "table-order-9", "order-7", "table_session", {});
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(text, "Main Receipt Printer · 80mm");
  ASSERT_GT(wholeWidth, label.width()) << "the caption is wider than its room in the label's own font";
  EXPECT_EQ(shown, text);
  // The screen shows that smaller caption, dot for dot, not the start-cut one.
  int ink = 0, differ = 0;
  for (int y = 0; y < label.height(); ++y)
    for (int x = 0; x < label.width(); ++x) {
      const int want = test::Brightness(fitted.pixelColor(x, y));
      ink += want < 200;
      differ += std::abs(test::Brightness(shot.pixelColor(label.left() + x, label.top() + y)) - want) > 60;
    }
  ASSERT_GT(ink, 50) << "no caption to compare";
  EXPECT_LE(differ, ink / 50) << "of " << ink << " dots of the caption";
}

// A title printed centred in double width and height stands where the paper
// has it: centred, twice as wide, not left of the middle.
TEST_F(ReceiptPreviewRealScreenTest, ADoubleWidthTitleStandsWhereThePaperHasIt) {
  TAppEscPosBuilder b(42, "cp949");
  b.Initialize();
  b.SetAlign(1);
  b.SetBold(true);
  b.SetTextSize(true, true);
  b.WriteLine("중간 계산서");
  b.SetTextSize(false, false);
  b.SetBold(false);
  b.SetAlign(0);
  b.WriteLine("Table 7");
  b.WriteSeparator(0);
  b.FeedAndCut();
  const TPrintBytes bytes = b.GetBytes();
  const std::string text = b.GetPreviewText();
  // The paper: the title goes out centred, in double width and height.
  const std::string decoded = test::DescribeEscPos(test::TokenizeEscPos(bytes));
  ASSERT_NE(decoded.find("ESC a 1"), std::string::npos) << decoded;
  ASSERT_NE(decoded.find("GS ! 17"), std::string::npos) << decoded;

  const TPreviewShot c = ShowAndCapture(main_.get(), text, bytes, "real-receipt-preview-double-width");
  const QImage& shot = c.Shot;
  const int lineHeight = c.LineHeight, contentWidth = c.ContentWidth;
  const double cell = c.Cell;
  ASSERT_FALSE(shot.isNull());
  const int left = c.Left();
  const int top = c.Paper.top() + 12 + 12;
  EXPECT_GE(contentWidth, static_cast<int>(42 * cell) - 1) << "the paper keeps its 42 columns";
  const auto [first, last] = DarkColumns(shot, QRect(left, top, contentWidth, 2 * lineHeight));
  ASSERT_GE(first, 0) << "no title drawn";
  const double middle = left + contentWidth / 2.0;
  EXPECT_NEAR((first + last) / 2.0, middle, cell) << "the title is not centred on the paper";
  // "중간 계산서" is ten columns; in double width it takes twenty.
  EXPECT_GT(last - first, 18 * cell) << "the title is not drawn twice as wide";
  // The next line starts at the paper's left edge, under the double-height title.
  const auto [tableFirst, tableLast] = DarkColumns(shot, QRect(left, top + 2 * lineHeight, contentWidth, lineHeight));
  EXPECT_NEAR(tableFirst, left, cell);
  (void)tableLast;
}

// A receipt printed as one picture (raster mode) is previewed as that
// picture: as wide as the paper, its long lines wrapped where the paper
// wraps them.
TEST_F(ReceiptPreviewRealScreenTest, ARasterReceiptIsPreviewedAsThePicturePrinted) {
  TAppEscPosBuilder b(42, "raster");
  b.Initialize();
  b.SetAlign(1);
  b.SetTextSize(true, true);
  b.WriteLine("쿠 폰");
  b.SetTextSize(false, false);
  b.SetAlign(0);
  b.WriteLine("아메리카노 아이스 샷 추가 시럽 많이 얼음 적게 컵 홀더 두 개 빨대 따로 포장 부탁드립니다 감사합니다");
  b.WriteLeftRight("합계", "12,500");
  b.FeedAndCut();
  const TPrintBytes bytes = b.GetBytes();
  const test::TMonoPicture printed = test::StackRasterBands(test::TokenizeEscPos(bytes), false);
  ASSERT_GT(printed.Width, 0);
  ASSERT_GT(printed.Height, 0);

  const TPreviewShot c = ShowAndCapture(main_.get(), b.GetPreviewText(), bytes, "real-receipt-preview-raster");
  const QImage& shot = c.Shot;
  const QRect& paper = c.Paper;
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(c.PaperWidth, printed.Width + 24) << "the preview is as wide as the paper";
  EXPECT_EQ(c.PaperHeight, printed.Height + 24);
  // Dot for dot what the printer prints, where it shows on the screen.
  const int left = c.Left();
  const int top = paper.top() + 12 + 12;
  int compared = 0, differ = 0, black = 0;
  for (int y = 0; y < printed.Height && top + y < std::min(paper.bottom(), shot.height()); y += 2)
    for (int x = 0; x < printed.Width; x += 2) {
      const bool dark = test::Brightness(shot.pixelColor(left + x, top + y)) < 128;
      differ += dark != printed.Black(x, y);
      black += printed.Black(x, y);
      ++compared;
    }
  ASSERT_GT(compared, 1000);
  EXPECT_GT(black, 100);
  EXPECT_EQ(differ, 0) << "of " << compared << " dots compared";
  // Nothing runs past the paper's right edge.
  const auto [first, last] = DarkColumns(shot, QRect(left + printed.Width, top, 12, paper.bottom() - top));
  EXPECT_EQ(first, -1) << "ink past the paper at x " << last;
}

}  // namespace
}  // namespace varnel
