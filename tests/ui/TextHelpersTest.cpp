// Text helpers: measuring, wrapping, shortening in the middle and drawing
// with Windows-style flags, in the program's real font.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

// Checks the text helpers against the font's own measurements and against the pixels that end up
// on screen. Expected widths are taken from the same font at run time instead of being fixed, so
// the tests hold for whatever advances it has. Label tests show a label on a white surface, grab
// it, and pass the picture to InkBounds to see where text was really drawn.
class TextHelpersTest : public test::UiTest {};

// Columns that hold any dark pixel.
QRect InkBounds(const QImage& img) {
  // The bounds start crossed over, so the first dark pixel sets all four of them.
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  // r is still -1 when nothing dark was found, and the result is then a null rectangle. Otherwise
  // both corners are inclusive, so right() is the last column with ink.
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// A single-line caption that does not fit ends with "…" instead of being
// cut off mid-word; its text stays whole.
TEST_F(TextHelpersTest, SingleLineLabelsEndWithAnEllipsis) {
  const QString caption = QString::fromUtf8("영수증 미리보기 · Receipt preview");
  struct Case {
    int width;
    bool wrap;
    // The caption fits in 600 px and is cut at 200 and 40. With word wrap it goes on to further
    // lines, so the same 200 px bring no ellipsis.
    bool elided;
  } cases[] = {{600, false, false}, {200, false, true}, {40, false, true}, {200, true, false}};
  for (const auto& c : cases) {
    QWidget surface;
    surface.resize(640, 60);
    surface.setStyleSheet("background: white;");
    // Declared after its parent, the label is destroyed first and leaves the surface, which would
    // otherwise delete a stack object.
    QLabel label(caption, &surface);
    label.setFont(MakeUiFont(13, true));
    label.setWordWrap(c.wrap);
    label.setGeometry(0, 0, c.width, 30);
    SetLabelEndEllipsis(&label);
    SetLabelEndEllipsis(&label);  // once is enough
    surface.show();
    const QString shown = LabelShownText(&label);
    EXPECT_EQ(label.text(), caption);
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.elided) << c.width;
    if (!c.elided) continue;
    EXPECT_TRUE(caption.startsWith(shown.chopped(1))) << FromQ(shown);
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), c.width);
    // Nothing is drawn past the label's width.
    const QImage img = surface.grab().toImage();
    const QRect ink = InkBounds(img);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.right(), c.width) << c.width;
    if (c.width == 200) test::SaveImage(img, "label-end-ellipsis");
  }
}

// A right-aligned amount wider than its label is drawn made smaller, then
// ended with "…", never cut at its start; one that fits is drawn as it is.
// Its text stays whole.
TEST_F(TextHelpersTest, AFittedLabelKeepsTheStartOfItsAmount) {
  const QString amount = QString::fromUtf8("1,000,000,000,000,000");
  struct Case {
    int width;
    bool smaller;  // drawn below its own size
    // At 400 the amount fits, at 150 a smaller font is enough, and at 60 even the smaller font
    // needs the ellipsis.
    bool elided;
  } cases[] = {{400, false, false}, {150, true, false}, {60, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    QWidget surface;
    surface.resize(440, 40);
    surface.setStyleSheet("background: white;");
    QLabel label(amount, &surface);
    label.setFont(MakeUiFont(15, true));
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.setGeometry(0, 0, c.width, 30);
    SetLabelFitted(&label, 8);
    SetLabelFitted(&label, 8);  // once is enough
    surface.show();
    EXPECT_EQ(label.text(), amount);
    const QString shown = LabelShownText(&label);
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.elided) << FromQ(shown);
    // The ellipsis is taken off before the comparison; what is left has to be the amount from its
    // first digit on.
    EXPECT_TRUE(amount.startsWith(c.elided ? shown.chopped(1) : shown)) << FromQ(shown);
    const QImage img = surface.grab().toImage();
    const QRect ink = InkBounds(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.right(), c.width);
    EXPECT_GE(ink.left(), 0);
    // Drawn whole at its own size, the amount's ink would be as wide as its advance.
    const int whole = QFontMetrics(label.font()).horizontalAdvance(amount);
    if (c.smaller) EXPECT_LT(ink.width(), whole);
    else EXPECT_GE(ink.width(), whole - 4);
    if (c.width == 150) test::SaveImage(img, "label-fitted-amount");
  }
}

TEST_F(TextHelpersTest, MeasureAndButtonWidth) {
  QFont f = MakeUiFont(12, true);
  EXPECT_EQ(MeasureTextWidth(nullptr, "확인"), 0);
  EXPECT_EQ(MeasureTextWidth(&f, ""), 0);
  int w = MeasureTextWidth(&f, QString::fromUtf8("다시 시도"));
  EXPECT_GT(w, 40);
  struct Case {
    // The width is the text plus 28, raised to min and then capped at max if max is above zero.
    // With w = 80, for example, the plain result is 108, a minimum of 180 gives 180, a maximum of
    // 90 gives 90, and a maximum of -5 leaves 108.
    int min, max, expected;
  } cases[] = {
      {0, 0, w + 28},        // no cap without a maximum
      {w + 100, 0, w + 100},  // the minimum wins over a short caption
      {0, w + 10, w + 10},    // capped
      {0, w + 28, w + 28},    // a cap equal to the width changes nothing
      {0, -5, w + 28},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ButtonWidthForText(&f, QString::fromUtf8("다시 시도"), c.min, c.max), c.expected) << c.min << "/" << c.max;
}

TEST_F(TextHelpersTest, WrappedHeightGrowsWithLinesAndKeepsItsMinimum) {
  QFont f = MakeUiFont(12, false);
  const QString longText = QString::fromUtf8(
      "카드 단말기와 연결할 수 없습니다. 케이블과 전원을 확인한 뒤 다시 시도하세요. "
      "The card terminal does not answer; check its cable and power, then try again.");
  int one = MeasureWrappedTextHeight(&f, "OK", 344, 1);
  int many = MeasureWrappedTextHeight(&f, longText, 344, 1);
  EXPECT_GT(one, 10);
  EXPECT_GE(many, 3 * one);
  EXPECT_LT(MeasureWrappedTextHeight(&f, longText, 584, 1), many);
  // Blank text and a width of zero both give the minimum height, and a minimum above the measured
  // height wins too.
  EXPECT_EQ(MeasureWrappedTextHeight(&f, "   ", 344, 17), 17);
  EXPECT_EQ(MeasureWrappedTextHeight(&f, longText, 0, 17), 17);
  EXPECT_EQ(MeasureWrappedTextHeight(&f, "OK", 344, 500), 500);

  QLabel label(longText);
  label.setFont(f);
  label.setWordWrap(true);
  label.resize(344, 10);
  // A width of -1 stands for the label's own 344 px; a positive one, as in the next check,
  // replaces it.
  EXPECT_EQ(MeasureLabelHeight(&label, 1, -1), many);
  EXPECT_EQ(MeasureLabelHeight(&label, 1, 584), MeasureWrappedTextHeight(&f, longText, 584, 1));
  EXPECT_EQ(MeasureLabelHeight(nullptr, 9, 100), 9);
  QLabel single("OK");
  // Without word wrap the given width of 10 has no effect, and the label's size hint decides.
  EXPECT_EQ(MeasureLabelHeight(&single, 1, 10), single.sizeHint().height());
}

TEST_F(TextHelpersTest, EllipsizeKeepsBothEndsAroundTheEllipsis) {
  QFont f = MakeUiFont(11, false);
  const QString ten = "abcdefghij";
  // Five of the ten characters are kept, and the odd one goes to the front: three before the
  // ellipsis, two after it.
  const QString expected = QString("abc") + QChar(0x2026) + "ij";
  EXPECT_EQ(EllipsizeText(&f, ten, MeasureTextWidth(&f, expected)), expected);
  EXPECT_EQ(EllipsizeText(&f, ten, MeasureTextWidth(&f, ten)), ten);
  EXPECT_EQ(EllipsizeText(&f, ten, 0), "");
  // One pixel is too narrow even for the ellipsis, yet it is still returned; an empty result is
  // left to a width of zero.
  EXPECT_EQ(EllipsizeText(&f, ten, 1), QString(QChar(0x2026)));
  EXPECT_EQ(EllipsizeText(nullptr, ten, 5), ten);
  EXPECT_EQ(EllipsizeText(&f, "", 5), "");

  // Korean syllables and characters outside the basic plane stay whole.
  const QString menu = QString::fromUtf8("아이스 아메리카노 😀🍰 라지");
  QString shortened = EllipsizeText(&f, menu, MeasureTextWidth(&f, menu) / 2);
  EXPECT_LE(MeasureTextWidth(&f, shortened), MeasureTextWidth(&f, menu) / 2);
  EXPECT_TRUE(shortened.contains(QChar(0x2026)));
  // Each emoji takes two QChars. A high half must be followed by its low half, and the pair is
  // then skipped together, so a low half met on its own means that a character was split.
  for (int i = 0; i < shortened.size(); ++i) {
    if (shortened[i].isHighSurrogate()) {
      ASSERT_LT(i + 1, shortened.size());
      EXPECT_TRUE(shortened[i + 1].isLowSurrogate());
      ++i;
    } else {
      EXPECT_FALSE(shortened[i].isLowSurrogate()) << i;
    }
  }
}

TEST_F(TextHelpersTest, CanvasDrawTextMeasuresAndAligns) {
  QImage img(200, 60, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(MakeUiFont(12, true));
  p.setPen(Qt::black);

  // DT_CALCRECT writes the measured size back into the rectangle and keeps its left edge, so it
  // can start out empty.
  QRect calc(10, 5, 0, 0);
  CanvasDrawText(p, QString::fromUtf8("확인 OK"), calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.width(), MeasureTextWidth(&p.font(), QString::fromUtf8("확인 OK")));
  EXPECT_EQ(calc.left(), 10);
  EXPECT_GT(calc.height(), 10);

  // Here the width is an input, the limit for wrapping, and the height grows with the lines.
  QRect wrapped(0, 0, 60, 0);
  CanvasDrawText(p, QString::fromUtf8("다시 시도 다시 시도"), wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_LE(wrapped.width(), 60);
  EXPECT_GT(wrapped.height(), calc.height());

  QRect box(0, 0, 200, 60);
  CanvasDrawText(p, "W", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  p.end();
  QRect ink = InkBounds(img);
  // The centre of a 200 by 60 box is (100, 30). Ink left behind by the measuring calls above would
  // widen these bounds and shift their centre.
  ASSERT_FALSE(ink.isNull());
  EXPECT_NEAR(ink.center().x(), 100, 3);
  EXPECT_NEAR(ink.center().y(), 30, 4);

  // "&" is drawn, not taken as an accelerator.
  QImage a(100, 40, QImage::Format_RGB32), b(100, 40, QImage::Format_RGB32);
  a.fill(Qt::white);
  b.fill(Qt::white);
  for (auto [img2, text] : {std::pair{&a, QString("A&B")}, std::pair{&b, QString("AB")}}) {
    QPainter q(img2);
    q.setFont(MakeUiFont(12, false));
    q.setPen(Qt::black);
    QRect r(0, 0, 100, 40);
    CanvasDrawText(q, text, r, DT_SINGLELINE);
  }
  // Taken as an accelerator, the "&" would vanish and both texts would be equally wide.
  EXPECT_GT(InkBounds(a).width(), InkBounds(b).width());
}

TEST_F(TextHelpersTest, LabelsShowAmpersandsAndMarkupLiterally) {
  QWidget form;
  auto* amp = new QLabel("A&B", &form);
  auto* plain = new QLabel("AB", &form);
  auto* markup = new QLabel("<b>x</b>", &form);
  DisableAccelCharsRecursive(&form);
  EXPECT_EQ(amp->textFormat(), Qt::PlainText);
  EXPECT_GT(amp->sizeHint().width(), plain->sizeHint().width());
  QFont f = markup->font();
  // With the margins taken off, the label is as wide as all eight characters of the markup, tags
  // included; rendered as rich text it would show a single bold x.
  EXPECT_NEAR(markup->sizeHint().width() - markup->contentsMargins().left() - markup->contentsMargins().right(),
              QFontMetrics(f).horizontalAdvance("<b>x</b>"), 2);
}

}  // namespace
}  // namespace varnel
