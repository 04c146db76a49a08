// The board's row cards drawn on an image: what the view shows, the accent
// bar and chips of each look, cancelled rows, the card cache, and code point
// counting of the summary. Screenshots of rows in every look.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "i18n/AppLanguage.h"
#include "support/UiTestSupport.h"
#include "tables/screens/OrderListRowRenderer.h"

namespace varnel::test {
namespace {

constexpr int kRowHeight = 82;

class OrderListRowRendererTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ResetOrderListRowTheme();
  }
  void TearDown() override {
    ResetOrderListRowTheme();
    UiDatabaseTest::TearDown();
  }

  static TOrderListRowSource Source(const std::string& status, const std::string& type = "TAKEOUT",
                                    const std::string& channel = "pos") {
    TOrderListRowSource s;
    s.DisplayId = "20261227-01-0007";
    s.OrderTime = "2026-12-27T12:34:56";
    s.TotalAmount = 3'000'000'000LL;
    s.ItemSummary = "Americano, Cafe Latte";
    s.OrderStatus = status;
    s.OrderType = type;
    s.SalesChannel = channel;
    return s;
  }
  static QImage Draw(const TOrderListRowView& view, bool selected, int width = 420) {
    QImage image(width, kRowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter p(&image);
    DrawOrderListRow(p, QRect(0, 0, width, kRowHeight), selected, view);
    return image;
  }
  static TColor At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
  static bool Near(TColor a, TColor b, int tolerance = 24) {
    return std::abs(RedOf(a) - RedOf(b)) <= tolerance && std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
           std::abs(BlueOf(a) - BlueOf(b)) <= tolerance;
  }
  // The longest horizontal run of a colour inside the band.
  static int LongestRun(const QImage& image, TColor colour, int left, int top, int right, int bottom) {
    int best = 0;
    for (int y = top; y < bottom; ++y) {
      int run = 0;
      for (int x = left; x < right; ++x) {
        run = Near(At(image, x, y), colour, 40) ? run + 1 : 0;
        best = std::max(best, run);
      }
    }
    return best;
  }
  static int CountColour(const QImage& image, TColor colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += Near(At(image, x, y), colour, 30) ? 1 : 0;
    return n;
  }
};

TEST_F(OrderListRowRendererTest, TheViewCarriesTheLabelsOfTheRow) {
  SetAppLang(TAppLang::English);
  const TOrderListRowView v = BuildOrderListRowView(Source("PICKED_UP", "DELIVERY", "kiosk"));
  EXPECT_EQ(v.StatusText, "Delivering");
  EXPECT_EQ(v.StatusColour, 0x3B82F6u);
  EXPECT_EQ(v.ChannelText, "Kiosk");
  EXPECT_EQ(v.OrderNoText, "#01-0007");
  EXPECT_EQ(v.TimeText, "12:34");
  EXPECT_EQ(v.AmountText, "3,000,000,000");  // beyond 32 bits
  EXPECT_EQ(v.SummaryText, "Americano, Cafe Latte");
  EXPECT_FALSE(v.Cancelled);
  EXPECT_TRUE(BuildOrderListRowView(Source(" cancelled")).Cancelled);
}

TEST_F(OrderListRowRendererTest, TruncationCountsCodePoints) {
  const std::string hangul = "아메리카노";  // 5 code points, 15 bytes
  const std::string emoji = "\xF0\x9F\x8D\xB5";  // one code point, 4 bytes
  std::string of52, of60;
  for (int i = 0; i < 10; ++i) of52 += hangul;  // 50
  of52 += emoji + "X";                          // 52
  of60 = of52 + "abcdefgh";                     // 60
  struct TCase {
    std::string Text;
    int Max;
    std::string Expected;
  };
  std::string first51;
  for (int i = 0; i < 10; ++i) first51 += hangul;
  first51 += emoji;
  const TCase cases[] = {
      {of52, 52, of52},
      {of60, 52, first51 + "\xE2\x80\xA6"},
      {emoji + emoji + emoji + emoji + emoji, 4, emoji + emoji + emoji + "\xE2\x80\xA6"},
      {"abcdef", 3, "abc"},  // too short for an ellipsis
      {"", 52, ""},
      {"abc", 0, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(TruncateText(c.Text, c.Max), c.Expected) << c.Text << " / " << c.Max;
  // The view cuts the summary to 52.
  TOrderListRowSource s = Source("READY");
  s.ItemSummary = of60;
  EXPECT_EQ(BuildOrderListRowView(s).SummaryText, first51 + "\xE2\x80\xA6");
}

TEST_F(OrderListRowRendererTest, AccentBarAndChipsFollowTheLook) {
  // Classic: a served order has a grey accent bar and a grey filled chip.
  const TOrderListRowView served = BuildOrderListRowView(Source("SERVED", "TABLE"));
  QImage classic = Draw(served, false);
  EXPECT_EQ(At(classic, 3, 40), 0x6B7280u);
  EXPECT_TRUE(Near(At(classic, 22, 23), 0x6B7280)) << std::hex << At(classic, 22, 23);
  EXPECT_EQ(At(classic, 200, 76), 0xE8EEF5u);  // the gap below the card
  // Selected: the accent takes the selected colour and is wider.
  QImage selected = Draw(served, true);
  EXPECT_EQ(At(selected, 7, 40), 0x3B82F6u);
  EXPECT_EQ(At(selected, 200, 60), 0xC1E2F9u);

  // Scoreboard: no accent bar, so the chips start 12 inside the border;
  // the grey status chip is an outline.
  SetOrderListRowTheme(ScoreboardOrderListRowTheme());
  QImage board = Draw(served, false);
  EXPECT_EQ(At(board, 4, 40), 0x464CC4u);
  EXPECT_EQ(At(board, 16, 23), 0x464CC4u);
  bool outlined = false;
  for (int x = 12; x <= 15; ++x) outlined = outlined || Near(At(board, x, 23), 0xD4D6F6, 60);
  EXPECT_TRUE(outlined) << std::hex << At(board, 13, 23) << " " << At(board, 14, 23);
  // A red status is a mapped filled chip.
  QImage pending = Draw(BuildOrderListRowView(Source("PENDING")), false);
  EXPECT_TRUE(Near(At(pending, 16, 23), 0xD63A30)) << std::hex << At(pending, 16, 23);

  TColor fill, text, border;
  MapChipColours(0x2F6B55, true, fill, text, border);
  EXPECT_EQ(fill, 0x7ED321u);
  EXPECT_EQ(text, 0x23287Fu);
  EXPECT_EQ(border, clNone);
  MapChipColours(0x123456, true, fill, text, border);
  EXPECT_EQ(fill, 0x123456u);
  EXPECT_EQ(text, clWhite);
  MapChipColours(0x6B7280, false, fill, text, border);
  EXPECT_EQ(fill, 0x6B7280u);
  EXPECT_EQ(border, clNone);
}

TEST_F(OrderListRowRendererTest, ACancelledRowIsStruckThroughInTheCancelledColour) {
  const QImage live = Draw(BuildOrderListRowView(Source("READY")), false);
  const QImage cancelled = Draw(BuildOrderListRowView(Source("CANCELLED")), false);
  const int w = live.width();
  // Order number and amount in the cancelled colour.
  EXPECT_EQ(CountColour(live, 0xDD7777, 120, 12, w - 14, 34), 0);
  EXPECT_GT(CountColour(cancelled, 0xDD7777, 120, 12, w - 150, 34), 10);
  EXPECT_GT(CountColour(cancelled, 0xDD7777, w - 102, 12, w - 14, 34), 10);
  // The summary and the amount carry a strike line; the live row none.
  EXPECT_GT(LongestRun(cancelled, 0xDD7777, 18, 44, w - 14, 72), 60);
  EXPECT_GT(LongestRun(cancelled, 0xDD7777, w - 102, 12, w - 14, 34), 30);
  EXPECT_LT(LongestRun(live, 0x48505C, 18, 44, w - 14, 72), 20);
}

TEST_F(OrderListRowRendererTest, AWiderStatusChipPushesTheNumberRight) {
  SetAppLang(TAppLang::English);
  TOrderListRowView shortChip = BuildOrderListRowView(Source("READY"));
  TOrderListRowView longChip = shortChip;
  longChip.StatusText = "Awaiting send to the kitchen";
  const QImage a = Draw(shortChip, false);
  const QImage b = Draw(longChip, false);
  auto firstNumberPixel = [](const QImage& img) {
    for (int x = 60; x < img.width(); ++x)
      for (int y = 14; y < 32; ++y)
        if (Near(img.pixel(x, y) & 0xFFFFFF, 0x1F2937, 40)) return x;
    return -1;
  };
  EXPECT_GT(firstNumberPixel(b), firstNumberPixel(a) + 60);
  // The number is cut before the time column: nothing dark right of it.
  EXPECT_EQ(CountColour(b, 0x1F2937, b.width() - 150, 12, b.width() - 106, 34), 0);
}

TEST_F(OrderListRowRendererTest, TheCardCacheHoldsAtMost32AndEmptiesWhole) {
  ClearOrderListRowCache();
  const TOrderListRowView v = BuildOrderListRowView(Source("COOKING"));
  for (int i = 0; i < 32; ++i) Draw(v, false, 300 + i);
  EXPECT_EQ(OrderListRowCacheCount(), 32);
  Draw(v, false, 300);  // the same size again: found, nothing added
  EXPECT_EQ(OrderListRowCacheCount(), 32);
  Draw(v, false, 400);  // the 33rd size empties the cache first
  EXPECT_EQ(OrderListRowCacheCount(), 1);
  Draw(v, true, 400);  // selected is another card
  EXPECT_EQ(OrderListRowCacheCount(), 2);

  SetOrderListRowTheme(StorybookOrderListRowTheme());
  EXPECT_EQ(OrderListRowCacheCount(), 0);
  const QImage story = Draw(v, false, 400);
  EXPECT_EQ(OrderListRowCacheCount(), 1);
  EXPECT_EQ(At(story, 200, 78), 0xF7F4EBu);
  EXPECT_EQ(GetOrderListRowTheme().BorderWidth, 2);

  // Bypassed, nothing is cached and the picture is the same.
  ClearOrderListRowCache();
  SetOrderListRowCacheBypassed(true);
  const QImage bypassed = Draw(v, false, 400);
  SetOrderListRowCacheBypassed(false);
  EXPECT_EQ(OrderListRowCacheCount(), 0);
  EXPECT_EQ(bypassed, story);
}

TEST_F(OrderListRowRendererTest, RowsInEveryLookShowTheirLabelsOnTheirCards) {
  struct TLook {
    const char* Name;
    std::function<void()> Install;
  };
  const TLook looks[] = {
      {"classic", [] { ResetOrderListRowTheme(); }},
      {"scoreboard", [] { SetOrderListRowTheme(ScoreboardOrderListRowTheme()); }},
      {"storybook", [] { SetOrderListRowTheme(StorybookOrderListRowTheme()); }},
  };
  struct TRow {
    TOrderListRowSource Source;
    bool Selected;
    const char* Status[2];   // Korean forms (either spacing), English
    const char* Channel[2];  // Korean, English; nullptr: not checked
  };
  const std::vector<TRow> rows = {
      {Source("PENDING", "TAKEOUT", "kiosk"), true, {"접수", "Pending"}, {"키오스크", "Kiosk"}},
      {Source("COOKING", "TABLE", "table_order"), false, {"조리", "Cooking"}, {"테이블", "Table"}},
      {Source("PICKED_UP", "DELIVERY", "online"), false, {"배송", "Delivering"}, {"온라인", "Online"}},
      {Source("SERVED", "TABLE", "qr"), false, {"서빙", "Served"}, {"QR오더", "QR Order"}},
      {Source("CANCELLED"), false, {nullptr, nullptr}, {nullptr, nullptr}},
  };
  // The most common colour of a rectangle of the image: a card's fill.
  auto commonest = [](const QImage& image, const QRect& r) {
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFFu];
    QRgb best = 0;
    int n = -1;
    for (const auto& [rgb, c] : counts)
      if (c > n) best = rgb, n = c;
    return static_cast<TColor>(best);
  };
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    const int l = lang == TAppLang::Korean ? 0 : 1;
    for (const TLook& look : looks) {
      look.Install();
      const TOrderListRowTheme theme = GetOrderListRowTheme();
      QImage sheet(440, kRowHeight * static_cast<int>(rows.size()), QImage::Format_ARGB32_Premultiplied);
      QPainter p(&sheet);
      for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(std::string(look.Name) + " row " + std::to_string(i));
        const TOrderListRowView view = BuildOrderListRowView(rows[i].Source);
        if (rows[i].Status[l]) EXPECT_EQ(view.StatusText.rfind(rows[i].Status[l], 0), 0u) << view.StatusText;
        if (rows[i].Channel[l]) EXPECT_EQ(view.ChannelText, rows[i].Channel[l]);
        EXPECT_EQ(view.OrderNoText, "#01-0007");
        EXPECT_EQ(view.AmountText, "3,000,000,000");
        EXPECT_EQ(view.SummaryText, "Americano, Cafe Latte");
        EXPECT_EQ(view.Cancelled, i + 1 == rows.size());
        DrawOrderListRow(p, QRect(0, kRowHeight * static_cast<int>(i), 440, kRowHeight), rows[i].Selected, view);
      }
      p.end();
      for (size_t i = 0; i < rows.size(); ++i) {
        // Each card shows its own fill, the selected one the selected fill,
        // on the list's background between them.
        const QRect card(40, kRowHeight * static_cast<int>(i) + 8, 360, kRowHeight - 16);
        EXPECT_EQ(commonest(sheet, card), rows[i].Selected ? theme.SelectedCardFill : theme.CardFill)
            << look.Name << " row " << i;
      }
      EXPECT_EQ(At(sheet, 200, kRowHeight - 2), theme.ListBackground);
      SaveImage(sheet, std::string("orders_rows_") + look.Name + (lang == TAppLang::Korean ? "_ko" : "_en"));
    }
  }
}

}  // namespace
}  // namespace varnel::test
