/*
 * Maps an order's raw status and type to display rows and to the next step through two constant
 * tables. Both lookups first pass the status through NormalizeOrderStatus, so letter case, outer
 * blanks and PLACED need no entries of their own. StatusRow picks one row for both the list label
 * and the badge, which keeps the two in agreement, and NextStep picks one step for both the status
 * to write and its action text. Rows hold Korean and English side by side, and UiText chooses at
 * call time.
 */
#include "tables/OrderStatusLabels.h"

#include <vector>

#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {
namespace {

struct TStatusRow {
  const char* Code;  // normalised status; nullptr for the rows chosen otherwise
  const char* ListKo;
  const char* ListEn;
  TColor ListColour;
  const char* BadgeKo;
  const char* BadgeEn;
  TColor BadgeText;
  TColor BadgeFill;
};

constexpr TStatusRow kAwaitingSend{"", "주문대기", "Awaiting send", kOrderStatusGrey, "주문대기", "Awaiting send",
                                   kOrderStatusGrey, 0xFAFAFA};
constexpr TStatusRow kDelivering{"PICKED_UP", "배송중", "Delivering", kOrderStatusBlue, "배송 중", "Delivering",
                                 kOrderStatusBlue, 0xEFF6FF};
constexpr TStatusRow kCancelled{nullptr, "취소", "Cancelled", kOrderStatusRed, "취소", "Cancelled",
                                kOrderStatusRed, 0xFEF2F2};
constexpr TStatusRow kUnknown{nullptr, "상태미정", "Unknown", kOrderStatusGrey, "상태미정", "Unknown",
                              kOrderStatusGrey, 0xFAFAFA};
// StatusRow compares each Code here with a std::string, so a row whose Code is nullptr must stay
// out of this array. Codes are in normalised form: a PLACED or lower-case entry would never match.
constexpr TStatusRow kStatusRows[] = {
    {"PENDING", "접수대기", "Pending", kOrderStatusRed, "접수 대기", "Pending", kOrderStatusRed, 0xFEF2F2},
    {"CONFIRMED", "주문확정", "Confirmed", kOrderStatusAmber, "주문 확정", "Confirmed", kOrderStatusAmber, 0xFEF3C7},
    {"COOKING", "조리중", "Cooking", kOrderStatusBlue, "조리 중", "Cooking", kOrderStatusBlue, 0xEFF6FF},
    {"READY", "조리완료", "Ready", kOrderStatusGreen, "조리 완료", "Ready", kOrderStatusGreen, 0xE8F4EB},
    {"SERVED", "서빙완료", "Served", kOrderStatusGrey, "서빙 완료", "Served", kOrderStatusGrey, 0xFAFAFA},
    {"PICKED_UP", "픽업완료", "Picked Up", kOrderStatusGrey, "픽업 완료", "Picked Up", kOrderStatusGrey, 0xFAFAFA},
    {"DISPATCHED", "배차완료", "Dispatched", kOrderStatusAmber, "배차 완료", "Dispatched", kOrderStatusAmber,
     0xFEF3C7},
    {"DELIVERED", "배달완료", "Delivered", kOrderStatusGreen, "배달 완료", "Delivered", kOrderStatusGreen, 0xE8F4EB},
    {"COMPLETED", "결제완료", "Paid", kOrderStatusGreen, "결제완료", "Paid", kOrderStatusGreen, 0xE8F4EB},
};

bool IsDeliveryType(const std::string& orderType) { return SameTextAscii(orderType, "DELIVERY"); }
bool IsTakeoutType(const std::string& orderType) { return SameTextAscii(orderType, "TAKEOUT"); }

// The order of the tests matters. A delivery's PICKED_UP must be caught before the loop, because
// the array's own PICKED_UP row means a finished pick-up: "picked_up" gives 배송중 for DELIVERY and
// 픽업완료 for TAKEOUT. Each result refers to a constant, so it outlives the call.
const TStatusRow& StatusRow(const std::string& status, const std::string& orderType) {
  const std::string code = NormalizeOrderStatus(status);
  if (code.empty()) return kAwaitingSend;
  if (IsCancelledOrderStatus(status)) return kCancelled;
  if (code == "PICKED_UP" && IsDeliveryType(orderType)) return kDelivering;
  for (const TStatusRow& row : kStatusRows)
    if (code == row.Code) return row;
  return kUnknown;
}

struct TNextStep {
  const char* From;
  int Type;  // 0 any order type, 1 takeout, 2 delivery
  const char* To;
  const char* Ko;
  const char* En;
};

// First match wins, so the typed rows of a status come before its catch-all.
constexpr TNextStep kNextSteps[] = {
    {"PENDING", 0, "CONFIRMED", "주문 확정", "Confirm Order"},
    {"CONFIRMED", 0, "COOKING", "조리 시작", "Start Cooking"},
    {"COOKING", 0, "READY", "조리 완료", "Finish Cooking"},
    {"READY", 1, "PICKED_UP", "픽업 완료", "Pickup Complete"},
    {"READY", 2, "DISPATCHED", "배차 등록", "Dispatch"},
    {"READY", 0, "SERVED", "서빙 완료", "Serve Complete"},
    {"DISPATCHED", 0, "PICKED_UP", "픽업 완료", "Pickup Complete"},
    {"PICKED_UP", 2, "DELIVERED", "배달 완료", "Delivery Complete"},
};

// With READY, a takeout order goes to PICKED_UP, a delivery to DISPATCHED and the rest to SERVED.
// PICKED_UP leads on to DELIVERED for a delivery only; for other types it is the end, and nullptr
// comes back.
const TNextStep* NextStep(const std::string& status, const std::string& orderType) {
  const std::string code = NormalizeOrderStatus(status);
  const int type = IsTakeoutType(orderType) ? 1 : IsDeliveryType(orderType) ? 2 : 0;
  for (const TNextStep& step : kNextSteps)
    if (code == step.From && (step.Type == 0 || step.Type == type)) return &step;
  return nullptr;
}

bool AllAsciiDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string NormalizeOrderStatus(const std::string& status) {
  const std::string code = UpperAscii(TrimText(status));
  return code == "PLACED" ? "PENDING" : code;
}

bool IsCancelledOrderStatus(const std::string& status) { return SameTextAscii(TrimText(status), "CANCELLED"); }

TOrderStatusLabel OrderStatusText(const std::string& status, const std::string& orderType) {
  const TStatusRow& row = StatusRow(status, orderType);
  return {UiText(row.ListKo, row.ListEn), row.ListColour};
}

TOrderStatusBadge OrderStatusBadge(const std::string& status, const std::string& orderType) {
  const TStatusRow& row = StatusRow(status, orderType);
  return {UiText(row.BadgeKo, row.BadgeEn), row.BadgeText, row.BadgeFill};
}

TOrderStatusLabel SalesChannelText(const std::string& salesChannel) {
  if (SameTextAscii(salesChannel, "table_order")) return {UiText("테이블", "Table"), kOrderStatusAmber};
  if (SameTextAscii(salesChannel, "kiosk")) return {UiText("키오스크", "Kiosk"), kOrderStatusBlue};
  if (SameTextAscii(salesChannel, "qr")) return {UiText("QR오더", "QR Order"), kOrderStatusRed};
  if (SameTextAscii(salesChannel, "online")) return {UiText("온라인", "Online"), kOrderStatusGreen};
  return {"POS", kOrderStatusGrey};
}

// A name other than the two words is returned as given, outer blanks included. BoardDetailTitle
// compares the result with what it passed in, so it depends on that.
std::string TableNameText(const std::string& tableName) {
  const std::string trimmed = TrimText(tableName);
  if (SameTextAscii(trimmed, "Takeout")) return UiText("포장", "Takeout");
  if (SameTextAscii(trimmed, "Table")) return UiText("테이블", "Table");
  return tableName;
}

// Cancelled, empty and unknown statuses have no row in kNextSteps, so they give an empty text too.
std::string NextOrderStatus(const std::string& status, const std::string& orderType) {
  const TNextStep* step = NextStep(status, orderType);
  return step ? step->To : std::string();
}

// The label is overwritten either way and is empty when the result is false.
bool NextStatusActionText(const std::string& status, const std::string& orderType, std::string& label) {
  const TNextStep* step = NextStep(status, orderType);
  label = step ? UiText(step->Ko, step->En) : std::string();
  return step != nullptr;
}

std::string FormatBoardOrderNo(const std::string& displayNo) {
  const std::string text = TrimText(displayNo);
  if (text.empty()) return "#-";
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '-')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  // The date part and whatever follows the third part are dropped: "12345678-01-0042" becomes
  // "#01-0042". The size test also keeps an empty part out, which AllAsciiDigits alone would
  // accept.
  if (parts.size() >= 3 && parts[0].size() == 8 && AllAsciiDigits(parts[0])) return "#" + parts[1] + "-" + parts[2];
  // Sizes are in bytes. "12345678-0042" has two parts and 13 bytes, so it is kept whole; 13 bytes
  // without a dash exceed the limit of 12 below and end as "#-".
  if (parts.size() == 2 && text.size() <= 16) return "#" + text;
  if (text.size() <= 12) return "#" + text;
  return "#-";
}

std::string FormatRawOrderNo(const std::string& displayNo) {
  const std::string text = TrimText(displayNo);
  return text.empty() ? "#-" : "#" + text;
}

std::string OrderTimeText(const std::string& orderTime) {
  // In YYYY-MM-DDTHH:MM the hour starts at index 11 and the minutes end at 16 characters, hence
  // the length test. The layout itself is not checked.
  if (orderTime.size() < 16) return orderTime;
  return orderTime.substr(11, 5);
}

// An empty status is not working, although StatusRow shows it as awaiting send. PICKED_UP counts
// for a delivery only, the same distinction that kDelivering makes.
bool IsWorkingOrderStatus(const std::string& status, const std::string& orderType) {
  const std::string code = NormalizeOrderStatus(status);
  if (code == "PENDING" || code == "CONFIRMED" || code == "COOKING" || code == "READY" || code == "DISPATCHED")
    return true;
  return code == "PICKED_UP" && IsDeliveryType(orderType);
}

}  // namespace varnel
