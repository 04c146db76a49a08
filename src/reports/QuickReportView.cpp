/*
 * Turns dates, figures and setting values into the sentences shown to the user, taking the Korean
 * or English wording from UiText at the moment of the call. Dates travel as eight-digit keys:
 * typed text is reduced to such a key, checked against the calendar by one shared helper, and
 * later spelled out again with its weekday. The functions keep nothing between calls, so they need
 * no order among themselves. Whether a failure, an empty period or normal figures are told is
 * decided from the record passed in.
 */
#include "reports/QuickReportView.h"

#include <algorithm>
#include <chrono>

#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

using namespace std::chrono;

// The digits are checked before std::stoi sees them, so the conversions cannot throw. ok() then
// refuses dates the calendar lacks: 20250230 parses as 30 February and gives false. d is
// overwritten in that case too, so read it only after true.
bool KeyToDate(const std::string& key, year_month_day& d) {
  if (key.size() != 8) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  d = year_month_day{year{std::stoi(key.substr(0, 4))}, month{unsigned(std::stoi(key.substr(4, 2)))},
                     day{unsigned(std::stoi(key.substr(6, 2)))}};
  return d.ok();
}

}  // namespace

// Separators are dropped, not interpreted: "2025-03-05" and "2025.03.05" both give 20250305, while
// "2025-3-5" leaves six digits and is refused. dateKey keeps its former value on failure.
bool TryNormalizeDateText(const std::string& text, std::string& dateKey) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  year_month_day d;
  if (!KeyToDate(digits, d)) return false;
  dateKey = digits;
  return true;
}

std::string CheckCustomRange(const std::string& startText, const std::string& endText, std::string& startKey,
                             std::string& endKey) {
  std::string s, e;
  if (!TryNormalizeDateText(startText, s))
    return UiText("시작일을 YYYY-MM-DD 형식으로 입력해 주세요.", "Enter the start date as YYYY-MM-DD.");
  if (!TryNormalizeDateText(endText, e))
    return UiText("종료일을 YYYY-MM-DD 형식으로 입력해 주세요.", "Enter the end date as YYYY-MM-DD.");
  // Keys of equal length with the year first sort as text just as they do as dates.
  if (s > e) return UiText("시작일이 종료일보다 늦을 수 없습니다.", "Start date cannot be after end date.");
  year_month_day a, b;
  KeyToDate(s, a);
  KeyToDate(e, b);
  // Both ends count, hence the + 1: 20250101 to 20260101 lie 365 days apart, count as 366 and
  // pass; an end one day later is refused.
  if ((sys_days{b} - sys_days{a}).count() + 1 > 366)
    return UiText("조회 기간은 최대 366일까지 가능합니다.", "The lookup range cannot exceed 366 days.");
  // Set after the last check, so a refused range leaves the caller's former keys in place.
  startKey = s;
  endKey = e;
  return "";
}

std::string FormatDateKeyWithWeekday(const std::string& key) {
  if (key.size() != 8) return key;
  year_month_day d;
  if (!KeyToDate(key, d)) d = floor<days>(system_clock::now());
  // c_encoding counts from Sunday as 0, so the names must stay in this order: 20250305 gives 3,
  // "Wed".
  static const std::pair<const char*, const char*> names[] = {{"일", "Sun"}, {"월", "Mon"}, {"화", "Tue"},
                                                              {"수", "Wed"}, {"목", "Thu"}, {"금", "Fri"},
                                                              {"토", "Sat"}};
  const auto& n = names[weekday{sys_days{d}}.c_encoding()];
  return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2) + "(" + UiText(n.first, n.second) + ")";
}

std::string QuickReportHeadline(const TDailyQuickReportData& data) {
  if (data.Status != 0) {
    std::string text = UiText("데이터를 불러오지 못했습니다.", "Failed to load data.");
    const std::string error = TrimText(data.ErrorMessage);
    if (!error.empty()) text += " — " + error;
    return text;
  }
  std::string text = UiText("판매기간", "Sale period") + ": " + data.Period.Label + " " +
                     FormatDateKeyWithWeekday(data.Period.StartDate);
  if (data.Period.StartDate != data.Period.EndDate) text += " ~ " + FormatDateKeyWithWeekday(data.Period.EndDate);
  return text;
}

std::string QuickReportInsight(const TDailyQuickReportData& data) {
  if (data.Summary.OrderCount <= 0)
    return UiText("이 기간에는 완료된 매출이 없습니다.", "No completed sales in this period.");
  // The first row is named as the top item without any comparison, so the order in which the rows
  // arrive decides it.
  if (!data.TopMenus.Rows.empty()) {
    const auto& top = data.TopMenus.Rows.front();
    return FormatSafe(UiText("최다 판매: %s (%d개 · %s)", "Top item: %s (%d · %s)"),
                      {top.MenuName, top.TotalQty, FormatMoney(top.TotalAmount)});
  }
  return FormatSafe(UiText("완료 %d건 · 평균 %s", "%d orders · Avg %s"),
                    {data.Summary.OrderCount, FormatMoney(data.AverageTicket)});
}

std::string SalesRefundsLine(int64_t salesBeforeRefunds, int64_t refundAmount, int32_t refundCount,
                             bool currencySuffix) {
  auto money = [currencySuffix](int64_t v) { return currencySuffix ? FormatMoneyWithSuffix(v) : FormatMoney(v); };
  // The minus is put on here: a refund of 5000 comes in positive and is shown with a leading
  // minus, while 0 stays without one.
  return UiTextFormat("환불 전 매출 %s · 환불 %s (%d건)", "Before refunds %s · Refunds %s (%d)",
                      {money(salesBeforeRefunds), (refundAmount > 0 ? "-" : "") + money(refundAmount), refundCount});
}

std::string QuickReportSalesBreakdown(const TDailyQuickReportData& data) {
  return SalesRefundsLine(data.SalesBeforeRefunds, data.RefundAmount, data.RefundCount, false);
}

std::string QuickReportPaymentRowName(const std::string& key) { return PaymentChannelLabel(key); }

std::string QuickReportRowCount(const std::string& key, int32_t count, bool isPayment) {
  if (isPayment && SameTextAscii(TrimText(key), "payment_difference")) return "";
  return FormatSafe(UiText("%d 건", "%d orders"), {count});
}

std::string QuickReportAskAiQuestion(const std::string& periodKey) {
  if (periodKey == "yesterday")
    return UiText("어제 매출과 인기 메뉴, 특이사항을 요약해서 설명해줘",
                  "Summarize yesterday's sales, top menus, and notable changes");
  if (periodKey == "last_7_days")
    return UiText("이번 주 매출과 인기 메뉴, 변화 흐름을 분석해줘", "Analyze this week's sales, top menus, and trends");
  return UiText("오늘 매출과 인기 메뉴, 특이사항을 요약해서 설명해줘",
                "Summarize today's sales, top menus, and notable changes");
}

std::string QuickReportDefaultPeriodKey(const std::string& setting) {
  const std::string s = TrimText(setting);
  if (SameTextAscii(s, "yesterday")) return "yesterday";
  // The stored word and the period key differ, so a setting cannot be passed on as a period key
  // unchanged.
  if (SameTextAscii(s, "this_week")) return "last_7_days";
  return "today";
}

std::string QuickReportPeriodHint(bool customMode, const std::string& start, const std::string& end) {
  if (customMode && !TrimText(start).empty() && !TrimText(end).empty())
    return UiText("영업일 기준 · ", "Business date · ") + FormatDateKeyWithWeekday(TrimText(start)) + " ~ " +
           FormatDateKeyWithWeekday(TrimText(end));
  return UiText("영업일 기준", "Filtered by business date");
}

std::vector<int> FitPeriodButtonWidths(const std::vector<int>& widths, int shiftCloseLeft, int margin) {
  // 248 is the least room at which the division below still yields 56: (248 - 24) / 4.
  const int room = std::max(248, shiftCloseLeft - margin - 8);
  int sum = 24;
  for (int w : widths) sum += w;
  if (sum <= room) return widths;
  // Every button gets the same width here. With shiftCloseLeft 400 and margin 24 the room is 368;
  // four widths of 100 make 424 with the fixed 24, so each becomes (368 - 24) / 4 = 86.
  std::vector<int> fitted(widths.size(), std::max(56, (room - 24) / 4));
  return fitted;
}

int QuickReportContentWidth(int clientWidth) { return std::max(300, clientWidth - 48); }

}  // namespace varnel
