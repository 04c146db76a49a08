// The board's labels as tables of cases: every status with each order type
// in both languages, channels, table names, next steps, order numbers and
// times.
#include <gtest/gtest.h>

#include <string>

#include "i18n/AppLanguage.h"
#include "tables/OrderStatusLabels.h"

namespace varnel::test {
namespace {

// Tables of literal cases drive the label, normalising, next-step, channel, table-name,
// order-number and time functions, and each row's result is compared with the text, code or colour
// expected. The text functions take no language argument: they read the application-wide language,
// so tests of translated text call SetAppLang before each group of lookups. That setting outlives
// a test, so the fixture saves it before each body and puts it back afterwards, even when an
// assertion fails. Cases within a table are independent, and their order carries no meaning.
class OrderStatusLabelsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetAppLang(); }
  void TearDown() override { SetAppLang(saved_); }
  TAppLang saved_ = TAppLang::Korean;
};

// One row covers both the plain list label and the badge. Colour is shared, because the badge's
// text must match the list's colour; only the fill is separate. Korean needs its own badge text
// since most badges add a space (접수대기 becomes 접수 대기), while in English the badge repeats ListEn,
// so there is no fourth text field.
struct TStatusCase {
  const char* Status;
  const char* OrderType;
  const char* ListKo;
  const char* ListEn;
  TColor Colour;
  const char* BadgeKo;
  TColor BadgeFill;
};

TEST_F(OrderStatusLabelsTest, StatusLabelsAndBadgesFollowTheStatusAndTheOrderType) {
  // The status is trimmed and compared without regard to case. A blank status counts as not yet
  // sent, which is distinct from an unrecognised code such as REFUNDED, although both use the same
  // grey. The order type matters for PICKED_UP: with "delivery" the order is still on its way
  // (배송중), while TAKEOUT, TABLE and the untrimmed " DELIVERY" all read as picked up.
  const TStatusCase cases[] = {
      {"", "TAKEOUT", "주문대기", "Awaiting send", 0x6B7280, "주문대기", 0xFAFAFA},
      {"   ", "TABLE", "주문대기", "Awaiting send", 0x6B7280, "주문대기", 0xFAFAFA},
      {"placed", "TAKEOUT", "접수대기", "Pending", 0xEF4444, "접수 대기", 0xFEF2F2},
      {"  PLACED \t", "TABLE", "접수대기", "Pending", 0xEF4444, "접수 대기", 0xFEF2F2},
      {"Pending", "DELIVERY", "접수대기", "Pending", 0xEF4444, "접수 대기", 0xFEF2F2},
      {"CONFIRMED", "TAKEOUT", "주문확정", "Confirmed", 0xF59E0B, "주문 확정", 0xFEF3C7},
      {"cooking", "TABLE", "조리중", "Cooking", 0x3B82F6, "조리 중", 0xEFF6FF},
      {"READY", "DELIVERY", "조리완료", "Ready", 0x2F6B55, "조리 완료", 0xE8F4EB},
      {"SERVED", "TABLE", "서빙완료", "Served", 0x6B7280, "서빙 완료", 0xFAFAFA},
      {"PICKED_UP", "delivery", "배송중", "Delivering", 0x3B82F6, "배송 중", 0xEFF6FF},
      {"PICKED_UP", "TAKEOUT", "픽업완료", "Picked Up", 0x6B7280, "픽업 완료", 0xFAFAFA},
      {"picked_up", "TABLE", "픽업완료", "Picked Up", 0x6B7280, "픽업 완료", 0xFAFAFA},
      // Order types compare untrimmed.
      {"PICKED_UP", " DELIVERY", "픽업완료", "Picked Up", 0x6B7280, "픽업 완료", 0xFAFAFA},
      {"DISPATCHED", "DELIVERY", "배차완료", "Dispatched", 0xF59E0B, "배차 완료", 0xFEF3C7},
      {"DELIVERED", "DELIVERY", "배달완료", "Delivered", 0x2F6B55, "배달 완료", 0xE8F4EB},
      {"COMPLETED", "TAKEOUT", "결제완료", "Paid", 0x2F6B55, "결제완료", 0xE8F4EB},
      {"CANCELLED", "TAKEOUT", "취소", "Cancelled", 0xEF4444, "취소", 0xFEF2F2},
      {" cancelled ", "TABLE", "취소", "Cancelled", 0xEF4444, "취소", 0xFEF2F2},
      {"REFUNDED", "TAKEOUT", "상태미정", "Unknown", 0x6B7280, "상태미정", 0xFAFAFA},
      {"SETTLED", "TABLE", "상태미정", "Unknown", 0x6B7280, "상태미정", 0xFAFAFA},
  };
  for (const TStatusCase& c : cases) {
    // The quotes keep the empty status and the one made of three spaces apart in a failure
    // message.
    SCOPED_TRACE(std::string("status '") + c.Status + "' type '" + c.OrderType + "'");
    SetAppLang(TAppLang::Korean);
    const TOrderStatusLabel ko = OrderStatusText(c.Status, c.OrderType);
    EXPECT_EQ(ko.Text, c.ListKo);
    EXPECT_EQ(ko.Colour, c.Colour);
    const TOrderStatusBadge badge = OrderStatusBadge(c.Status, c.OrderType);
    EXPECT_EQ(badge.Text, c.BadgeKo);
    EXPECT_EQ(badge.TextColour, c.Colour);
    EXPECT_EQ(badge.FillColour, c.BadgeFill);
    SetAppLang(TAppLang::English);
    EXPECT_EQ(OrderStatusText(c.Status, c.OrderType).Text, c.ListEn);
    EXPECT_EQ(OrderStatusBadge(c.Status, c.OrderType).Text, c.ListEn);
  }
}

TEST_F(OrderStatusLabelsTest, NormalisingTrimsUpperCasesAndReadsPlacedAsPending) {
  // Normalising cleans a code but does not validate it: REFUNDED passes through although it has no
  // label of its own. The PLACED alias needs the whole word, so "placedx" merely becomes PLACEDX,
  // and upper-casing must leave the bytes of Korean text untouched.
  const std::pair<const char*, const char*> cases[] = {
      {"placed", "PENDING"},   {" PLACED\r\n", "PENDING"}, {"Pending", "PENDING"}, {"", ""},
      {" \t ", ""},            {"picked_up", "PICKED_UP"}, {"ready ", "READY"},    {"REFUNDED", "REFUNDED"},
      {"placedx", "PLACEDX"},  {"서빙", "서빙"},
  };
  for (const auto& [raw, code] : cases) EXPECT_EQ(NormalizeOrderStatus(raw), code) << raw;
  EXPECT_TRUE(IsCancelledOrderStatus(" cancelled "));
  // The match is on the exact code after normalising, so the spelling with one L is a different,
  // unrecognised status.
  EXPECT_FALSE(IsCancelledOrderStatus("CANCELED"));
}

// A row without a next step has nullptr in both Ko and En and an empty Writes. The loop turns the
// null pointers into an empty label.
struct TNextCase {
  const char* Status;
  const char* OrderType;
  const char* Ko;  // nullptr: no next step
  const char* En;
  const char* Writes;
  bool Working;
};

TEST_F(OrderStatusLabelsTest, NextStepsLabelAndWriteTheSameTransition) {
  // READY branches on the order type: takeout goes to PICKED_UP, DELIVERY to DISPATCHED, and other
  // types, KIOSK included, to SERVED. PICKED_UP therefore ends a takeout order but is a middle
  // step for delivery, which runs READY, DISPATCHED, PICKED_UP, DELIVERED. A blank status offers
  // no step.
  const TNextCase cases[] = {
      {"PENDING", "TAKEOUT", "주문 확정", "Confirm Order", "CONFIRMED", true},
      {"placed", "TABLE", "주문 확정", "Confirm Order", "CONFIRMED", true},
      {"CONFIRMED", "DELIVERY", "조리 시작", "Start Cooking", "COOKING", true},
      {"COOKING", "TABLE", "조리 완료", "Finish Cooking", "READY", true},
      {"READY", "takeout", "픽업 완료", "Pickup Complete", "PICKED_UP", true},
      {"READY", "DELIVERY", "배차 등록", "Dispatch", "DISPATCHED", true},
      {"READY", "TABLE", "서빙 완료", "Serve Complete", "SERVED", true},
      {"READY", "KIOSK", "서빙 완료", "Serve Complete", "SERVED", true},
      {"DISPATCHED", "DELIVERY", "픽업 완료", "Pickup Complete", "PICKED_UP", true},
      {"PICKED_UP", "delivery", "배달 완료", "Delivery Complete", "DELIVERED", true},
      {"PICKED_UP", "TAKEOUT", nullptr, nullptr, "", false},
      {"", "TAKEOUT", nullptr, nullptr, "", false},
      {"SERVED", "TABLE", nullptr, nullptr, "", false},
      {"DELIVERED", "DELIVERY", nullptr, nullptr, "", false},
      {"COMPLETED", "TAKEOUT", nullptr, nullptr, "", false},
      {"CANCELLED", "TAKEOUT", nullptr, nullptr, "", false},
      {"REFUNDED", "TAKEOUT", nullptr, nullptr, "", false},
  };
  for (const TNextCase& c : cases) {
    SCOPED_TRACE(std::string(c.Status) + " / " + c.OrderType);
    // The old text shows that the output argument is cleared when there is no next step, so a
    // caller reusing one string cannot keep the previous order's button label.
    std::string label = "stale";
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(NextStatusActionText(c.Status, c.OrderType, label), c.Ko != nullptr);
    EXPECT_EQ(label, c.Ko ? c.Ko : "");
    SetAppLang(TAppLang::English);
    // Where a step exists, label still holds the Korean text here, so a match with En proves that
    // the call replaced it.
    NextStatusActionText(c.Status, c.OrderType, label);
    EXPECT_EQ(label, c.En ? c.En : "");
    EXPECT_EQ(NextOrderStatus(c.Status, c.OrderType), c.Writes);
    // In this table an order counts as working exactly when it has a next step; a new transition
    // has to keep the label, the written code and this flag in agreement.
    EXPECT_EQ(IsWorkingOrderStatus(c.Status, c.OrderType), c.Working);
  }
}

TEST_F(OrderStatusLabelsTest, ChannelsAndTableNames) {
  struct TChannelCase {
    const char* Channel;
    const char* Ko;
    const char* En;
    TColor Colour;
  };
  // Channels are compared whole and untrimmed: " kiosk" with its leading space and "pos_table",
  // which merely contains "table", both fall back to a grey POS, as do unknown and empty channels.
  const TChannelCase channels[] = {
      {"table_order", "테이블", "Table", 0xF59E0B}, {"KIOSK", "키오스크", "Kiosk", 0x3B82F6},
      {"QR", "QR오더", "QR Order", 0xEF4444},       {"online", "온라인", "Online", 0x2F6B55},
      {" kiosk", "POS", "POS", 0x6B7280},           {"baemin", "POS", "POS", 0x6B7280},
      {"", "POS", "POS", 0x6B7280},                 {"pos_table", "POS", "POS", 0x6B7280},
  };
  for (const TChannelCase& c : channels) {
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(SalesChannelText(c.Channel).Text, c.Ko) << c.Channel;
    EXPECT_EQ(SalesChannelText(c.Channel).Colour, c.Colour) << c.Channel;
    SetAppLang(TAppLang::English);
    EXPECT_EQ(SalesChannelText(c.Channel).Text, c.En) << c.Channel;
  }
  // Only the reserved words for takeout and table are translated, after trimming and ignoring
  // case. Any other name belongs to the shop and comes back byte for byte, so "Window 2  " keeps
  // its trailing spaces.
  const std::tuple<const char*, const char*, const char*> names[] = {
      {"  takeout ", "포장", "Takeout"}, {"Takeout", "포장", "Takeout"}, {"TABLE", "테이블", "Table"},
      {"5", "5", "5"},                   {"Window 2  ", "Window 2  ", "Window 2  "},
      {"", "", ""},                      {"배민", "배민", "배민"},
  };
  for (const auto& [name, ko, en] : names) {
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(TableNameText(name), ko) << name;
    SetAppLang(TAppLang::English);
    EXPECT_EQ(TableNameText(name), en) << name;
  }
}

TEST_F(OrderStatusLabelsTest, OrderNumbersAndTimes) {
  // A number that starts with an eight-digit date loses the date and keeps the next two parts, so
  // the "-2" of 20261227-P1-0007-2 disappears and an empty middle part leaves "#-0007". Other
  // numbers are shown whole if short enough and as "#-" if not: a single token passes at 12 bytes
  // and fails at 13, while a hyphenated one passes at 15 and fails at 17.
  const std::pair<const char*, const char*> numbers[] = {
      {"20261227-P1-0007", "#P1-0007"},
      {"  20261227-01-0042  ", "#01-0042"},
      {"20261227-P1-0007-2", "#P1-0007"},
      {"2026122A-P1-0007", "#-"},  // 16 bytes, three parts, not a date
      {"20261227--0007", "#-0007"},
      {"T5-12", "#T5-12"},
      {"ABCDEFGH-123456", "#ABCDEFGH-123456"},  // two parts, 15 bytes
      {"ABCDEFGHI-1234567", "#-"},              // two parts, 17 bytes
      {"ABCDEFGHIJKLM", "#-"},                  // one 13-byte token
      {"ABCDEFGHIJKL", "#ABCDEFGHIJKL"},
      {"42", "#42"},
      {"", "#-"},
      {"   ", "#-"},
  };
  for (const auto& [raw, shown] : numbers) EXPECT_EQ(FormatBoardOrderNo(raw), shown) << "'" << raw << "'";
  // The raw form trims and adds the "#" but keeps the date; blank input gives the same "#-"
  // placeholder as the board form.
  EXPECT_EQ(FormatRawOrderNo(" 20261227-P1-0007 "), "#20261227-P1-0007");
  EXPECT_EQ(FormatRawOrderNo(" "), "#-");

  // A full stamp is cut after its date and separator, either "T" or a space, and then to hours and
  // minutes: 2026-12-27T09:05:33 gives 09:05. Text without both a date and a time is returned
  // unchanged.
  const std::pair<const char*, const char*> times[] = {
      {"2026-12-27T09:05:33", "09:05"}, {"2026-12-27 18:40:00", "18:40"}, {"2026-12-27T23:59", "23:59"},
      {"12:30", "12:30"},               {"2026-12-27", "2026-12-27"},     {"", ""},
  };
  for (const auto& [stamp, shown] : times) EXPECT_EQ(OrderTimeText(stamp), shown) << stamp;
}

}  // namespace
}  // namespace varnel::test
