// Option rows and check marks: colours of every state, the mark and caption
// layout beside a price, the check mark's own toggling and size rule, and
// the mark cache's limit, with state sheets of both.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

#include "support/RecordingPaintDevice.h"
#include "support/UiTestSupport.h"
#include "ui/AppOptionItem.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

struct TRowProbe : TAppOptionItem {
  using TAppOptionItem::GetBorderColor;
  using TAppOptionItem::GetFillColor;
  using TAppOptionItem::TAppOptionItem;
};

struct TMarkProbe : TAppCheckMark {
  using TAppCheckMark::GetBorderColor;
  using TAppCheckMark::GetFillColor;
  using TAppCheckMark::TAppCheckMark;
};

class OptionItemTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ClearOptionMarkCache();
  }
  void TearDown() override {
    ClearOptionMarkCache();
    FreeUiAssets();
    UiTest::TearDown();
  }
  static bool HasColour(const QImage& img, const QRect& r, QRgb colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == colour) return true;
    return false;
  }
};

TEST_F(OptionItemTest, ACheckedRowIsBlueWithABoldCaptionAndATickedBox) {
  QWidget host;
  auto* row = new TRowProbe(&host);
  row->setGeometry(0, 0, 320, 44);
  row->SetCaption(QString::fromUtf8("샷 추가"));
  row->SetPriceText("+500");
  EXPECT_EQ(row->GetFillColor(), 0xF7F8FAu);
  EXPECT_EQ(row->StrokeWidth(), 1);
  row->SetChecked(true);
  EXPECT_EQ(row->GetFillColor(), 0xEFF6FFu);
  EXPECT_EQ(row->GetBorderColor(), 0x3B82F6u);
  EXPECT_EQ(row->StrokeWidth(), 2);
  const QImage img = row->grab().toImage();
  // The mark: a filled blue box with a white tick, at (14, 12), 20 x 20.
  EXPECT_EQ(img.pixel(16, 22) & 0xFFFFFF, 0x3B82F6u);
  EXPECT_TRUE(HasColour(img, QRect(14, 12, 20, 20), 0xFFFFFF));
  EXPECT_EQ(img.pixel(50, 6) & 0xFFFFFF, 0xEFF6FFu);

  test::Hover(row, true);
  EXPECT_EQ(row->GetFillColor(), 0xF3F4F6u) << "the pointer wins over checked";
  test::Hover(row, false);

  TAppOptionItemStyle style;
  DefaultOptionItemStyle(style);
  style.StrokeWidth = 3;
  style.CheckedColor = 0x112233;
  row->ApplyStyle(style);
  EXPECT_EQ(row->StrokeWidth(), 3);
  EXPECT_EQ(row->GetFillColor(), 0x112233u);
}

TEST_F(OptionItemTest, ADisabledRowIsGreyThroughout) {
  QWidget host;
  auto* row = new TRowProbe(&host);
  row->setGeometry(0, 0, 320, 44);
  row->SetCaption("Oat milk");
  row->SetPriceText("+700");
  row->SetMarkKind(TAppOptionMarkKind::omkRadio);
  row->setEnabled(false);
  EXPECT_EQ(row->GetFillColor(), 0xF3F4F6u);
  const QImage img = row->grab().toImage();
  EXPECT_TRUE(HasColour(img, row->CaptionRect(), 0xBDC2C9));
  EXPECT_TRUE(HasColour(img, row->PriceRect(), 0xBDC2C9));
  EXPECT_TRUE(HasColour(img, QRect(14, 12, 20, 20), 0xBDC2C9));
  EXPECT_FALSE(HasColour(img, QRect(0, 0, 320, 44), 0x1F2937));
}

TEST_F(OptionItemTest, ALongCaptionStopsBeforeThePrice) {
  QWidget host;
  auto* row = new TAppOptionItem(&host);
  row->setGeometry(0, 0, 240, 44);
  row->SetCaption("Extra whipped cream with caramel drizzle and cinnamon");
  row->SetPriceText("+1,500");
  row->SetTextColor(0xFF0000);
  TAppOptionItemStyle style;
  DefaultOptionItemStyle(style);
  style.TextColor = 0xFF0000;
  style.PriceTextColor = 0x00AA00;
  row->ApplyStyle(style);
  const QImage img = row->grab().toImage();
  QFont f = row->font();
  const int pw = static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance("+1,500")));
  EXPECT_EQ(row->PriceRect(), QRect(240 - 14 - pw, 0, pw, 44));
  EXPECT_EQ(row->CaptionRect(), QRect(14 + 20 + 10, 0, 240 - 14 - (pw + 10) - 44, 44));
  // Nothing of the caption beyond its box; the price in its own.
  EXPECT_FALSE(HasColour(img, QRect(row->CaptionRect().right() + 1, 0, 240 - row->CaptionRect().right() - 1, 44), 0xFF0000));
  EXPECT_TRUE(HasColour(img, row->PriceRect(), 0x00AA00));
}

// An option of the largest price leaves room for its caption and keeps the
// price's first digits: made smaller, then ended with "…".
TEST_F(OptionItemTest, TheLargestPriceKeepsItsFirstDigitsAndLeavesTheCaptionRoom) {
  QWidget host;
  auto* row = new TAppOptionItem(&host);
  row->setGeometry(0, 0, 240, 44);
  row->SetCaption("Bar of gold");
  const QString price = QString::fromUtf8("+1,000,000,000,000,000원");
  row->SetPriceText(price);
  test::TRecordingPaintDevice device(row->size());
  row->render(&device);
  EXPECT_TRUE(test::KeepsAmountStart(device, row->PriceRect(), FromQ(price)));
  EXPECT_GE(row->CaptionRect().width(), (240 - 14 - 44) * 2 / 5 - 12) << "the caption keeps its share of the row";
}

// An option's price is shown whole in its own font, checked (bold) or not:
// the row gives it all of its width, fractions of a pixel too, so it is
// neither ended with "…" nor made smaller.
TEST_F(OptionItemTest, APriceIsShownWholeInTheRowsFont) {
  for (const char* price : {"+500", "+600", "+500원", "+600원", "+1,000", "-300원"})
    for (const bool checked : {false, true}) {
      SCOPED_TRACE(std::string(price) + (checked ? " checked" : ""));
      QWidget host;
      auto* row = new TAppOptionItem(&host);
      row->setGeometry(0, 0, 300, 44);
      row->SetCaption("Extra Shot");
      row->SetChecked(checked);
      row->SetPriceText(QString::fromUtf8(price));
      test::TRecordingPaintDevice device(row->size());
      row->render(&device);
      const std::vector<test::TPaintedText> painted = device.TextsIn(row->PriceRect());
      ASSERT_EQ(painted.size(), 1u);
      EXPECT_EQ(painted[0].Text.toStdString(), price);
      QFont f = row->font();
      f.setBold(checked);
      EXPECT_DOUBLE_EQ(painted[0].Width, QFontMetricsF(f).horizontalAdvance(QString::fromUtf8(price)))
          << "drawn in the row's own size";
      EXPECT_GE(painted[0].At.x(), row->PriceRect().left());
      EXPECT_LE(painted[0].At.x() + painted[0].Width, row->PriceRect().right() + 1.0);
    }
}

TEST_F(OptionItemTest, TheCheckMarkTogglesOnlyWhenEnabledAndShrinksToItsButton) {
  QWidget host;
  auto* mark = new TMarkProbe(&host);
  EXPECT_EQ(mark->size(), QSize(40, 40));
  EXPECT_EQ(mark->DrawnMarkSide(), 22);
  int clicks = 0;
  mark->OnClick = [&](TAppBaseButton*) { ++clicks; };
  test::Tap(mark);
  EXPECT_TRUE(mark->Checked());
  EXPECT_EQ(clicks, 1);
  test::Tap(mark);
  EXPECT_FALSE(mark->Checked());
  mark->setEnabled(false);
  test::Tap(mark);
  mark->Click();
  EXPECT_FALSE(mark->Checked()) << "a disabled mark does not toggle";
  EXPECT_EQ(mark->GetFillColor(), 0xFFFFFFu);
  EXPECT_EQ(mark->GetBorderColor(), mark->GetFillColor());
  mark->setEnabled(true);

  mark->resize(20, 40);
  EXPECT_EQ(mark->DrawnMarkSide(), 12);
  mark->resize(40, 16);
  EXPECT_EQ(mark->DrawnMarkSide(), 12);
  mark->resize(60, 60);
  mark->SetMarkSize(0);
  mark->SetMarkSize(-3);
  EXPECT_EQ(mark->MarkSize(), 22);
  mark->SetMarkSize(30);
  EXPECT_EQ(mark->DrawnMarkSide(), 30);
}

TEST_F(OptionItemTest, MarksAreCachedAndTheThirtyThirdEmptiesTheCache) {
  const QImage a = OptionMarkBitmap(TAppOptionMarkKind::omkCheck, true, 20, 0x3B82F6, 0xFFFFFF);
  EXPECT_EQ(OptionMarkCacheSize(), 1);
  const QImage again = OptionMarkBitmap(TAppOptionMarkKind::omkCheck, true, 20, 0x3B82F6, 0xFFFFFF);
  EXPECT_EQ(OptionMarkCacheSize(), 1);
  EXPECT_EQ(a.cacheKey(), again.cacheKey());
  for (int i = 1; i < 32; ++i) OptionMarkBitmap(TAppOptionMarkKind::omkRadio, false, 10 + i, 0x94A3B8, 0xFFFFFF);
  EXPECT_EQ(OptionMarkCacheSize(), 32);
  OptionMarkBitmap(TAppOptionMarkKind::omkRadio, true, 20, 0x94A3B8, 0xFFFFFF);
  EXPECT_EQ(OptionMarkCacheSize(), 1);

  // A screen full of rows of one style needs four bitmaps.
  ClearOptionMarkCache();
  QWidget host;
  for (int i = 0; i < 8; ++i) {
    auto* row = new TAppOptionItem(&host);
    row->setGeometry(0, i * 48, 300, 44);
    row->SetMarkKind(i % 2 ? TAppOptionMarkKind::omkRadio : TAppOptionMarkKind::omkCheck);
    row->SetChecked(i % 4 < 2);
  }
  host.resize(300, 400);
  host.grab();
  EXPECT_EQ(OptionMarkCacheSize(), 4);
}

TEST_F(OptionItemTest, OptionStateSheets) {
  auto row = [](const char* caption, const char* price, TAppOptionMarkKind kind, bool checked) {
    return [=](QWidget* parent) -> QWidget* {
      auto* r = new TAppOptionItem(parent);
      r->setGeometry(0, 0, 300, 44);
      r->SetCaption(QString::fromUtf8(caption));
      r->SetPriceText(QString::fromUtf8(price));
      r->SetMarkKind(kind);
      r->SetChecked(checked);
      return r;
    };
  };
  auto mark = [](bool checked) {
    return [=](QWidget* parent) -> QWidget* {
      auto* m = new TAppCheckMark(parent);
      m->SetChecked(checked);
      return m;
    };
  };
  const QColor surface(Qt::white);
  const test::TStateSheet sheet = test::SaveStateSheet({{row("샷 추가", "+500", TAppOptionMarkKind::omkCheck, false), surface},
                        {row("샷 추가", "+500", TAppOptionMarkKind::omkCheck, true), surface},
                        {row("Regular size", "", TAppOptionMarkKind::omkRadio, false), surface},
                        {row("Large size", "+1,000", TAppOptionMarkKind::omkRadio, true), surface},
                        {row("Extra whipped cream with caramel drizzle and cinnamon", "+1,500",
                             TAppOptionMarkKind::omkCheck, true),
                         surface},
                        {mark(false), surface},
                        {mark(true), surface}},
                       "option_item_states");
  using S = test::TStateSheet;
  ASSERT_EQ(sheet.RowCount(), 7u);
  for (size_t r = 0; r < 5; ++r) EXPECT_EQ(sheet.Sizes[r], QSize(300, 44)) << r << ": a long caption keeps the row";
  for (size_t r = 0; r < sheet.RowCount(); ++r)
    for (int state : {S::Normal, S::Hovered, S::Pressed, S::Disabled}) EXPECT_TRUE(sheet.Painted(r, state)) << r;
  EXPECT_FALSE(sheet.SameLook(0, S::Normal, 1, S::Normal)) << "a checked row shows it";
  EXPECT_FALSE(sheet.SameLook(5, S::Normal, 6, S::Normal)) << "a checked mark shows it";
  EXPECT_FALSE(sheet.SameLook(1, S::Normal, 1, S::Disabled)) << "a disabled row looks it";
}

}  // namespace
}  // namespace varnel
