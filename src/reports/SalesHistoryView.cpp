/*
 * Turns stored sales rows, stamps and codes into the text and numbers the sales history screen
 * shows. The functions keep no state between calls: each works from its arguments, and fixed
 * wording goes through the UI text helpers. A stamp passes through the date and time parts into
 * one grid cell, while a summary row is first reduced to a status and then to that status's label.
 * The filter functions go the other way, from a combo index to a filter code. The business date
 * functions take eight-character keys, not stamps.
 */
#include "reports/SalesHistoryView.h"

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>

#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

using namespace std::chrono;

bool OneOf(const std::string& code, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (code == n) return true;
  return false;
}

// The digits at [pos, pos + n) as a number, -1 when any is not a digit.
int DigitsAt(const std::string& s, size_t pos, size_t n) {
  if (pos + n > s.size()) return -1;
  int value = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

}  // namespace

std::string SalesHistoryTimePart(const std::string& placedAt) {
  const std::string text = TrimText(placedAt);
  size_t sep = text.find('T');
  if (sep == std::string::npos) sep = text.find(' ');
  if (sep != std::string::npos) return text.substr(sep + 1, 5);
  // Covers a stamp of fixed width with some other separator: "2025-06-02_14:30" is 16 long and
  // gives "14:30".
  if (text.size() >= 16) return text.substr(11, 5);
  return text;
}

std::string SalesHistoryDatePart(const std::string& placedAt) {
  const std::string text = TrimText(placedAt);
  if (text.size() <= 9) return "";
  // Only the digit positions are read, so "2025/06/02" passes as "2025-06-02" does. A non-digit
  // comes back as -1 and fails the range test below.
  const int y = DigitsAt(text, 0, 4), m = DigitsAt(text, 5, 2), d = DigitsAt(text, 8, 2);
  if (y < 2001 || m < 1 || m > 12 || d < 1 || d > 31) return "";
  const year_month_day date{year{y}, month{unsigned(m)}, day{unsigned(d)}};
  // A day within 1 to 31 that its month does not have, such as 2/30, has no weekday to look up, so
  // it is shown as "2/30" alone.
  if (!date.ok()) return std::to_string(m) + "/" + std::to_string(d);
  // Sunday must stay first, because c_encoding() counts Sunday as 0: 2025-06-02 encodes as 1 and
  // gives "6/2(Mon)".
  static const TUiTextPair names[] = {{"일", "Sun"}, {"월", "Mon"}, {"화", "Tue"}, {"수", "Wed"},
                                      {"목", "Thu"}, {"금", "Fri"}, {"토", "Sat"}};
  return std::to_string(m) + "/" + std::to_string(d) + "(" + UiText(names[weekday{sys_days{date}}.c_encoding()]) + ")";
}

std::string SalesHistoryTimeCell(const std::string& placedAt) {
  const std::string date = SalesHistoryDatePart(placedAt);
  const std::string time = SalesHistoryTimePart(placedAt);
  return date.empty() ? time : date + "\n" + time;
}

std::string SalesChannelDisplayName(const std::string& code) {
  const std::string c = UpperAscii(TrimText(code));
  if (c.empty()) return UiText("채널", "Channel");
  if (OneOf(c, {"BAEMIN", "BAEMIN_DELIVERY"})) return UiText("배달의민족", "Baemin");
  if (OneOf(c, {"BAEMIN1", "BAEMIN_ONE", "BAEMIN_1"})) return UiText("배민1", "Baemin1");
  if (OneOf(c, {"COUPANG", "COUPANG_EATS", "COUPANGEATS"})) return UiText("쿠팡이츠", "Coupang Eats");
  if (OneOf(c, {"YOGIYO", "YOGIYO_EXPRESS"})) return UiText("요기요", "Yogiyo");
  if (OneOf(c, {"DDANGYO", "DDANGYO_APP"})) return UiText("땡겨요", "Ddangyo");
  if (OneOf(c, {"NAVER", "NAVER_PAY"})) return UiText("네이버", "Naver");
  // An unknown code is returned in its own letter case; the upper-case copy serves only the
  // comparisons.
  return TrimText(code);
}

bool IsRefundPendingStatus(const std::string& refundStatus) {
  const std::string s = TrimText(refundStatus);
  return SameTextAscii(s, "pending") || SameTextAscii(s, "void_done") || SameTextAscii(s, "failed");
}

// The order of the tests decides a row that fits several. Cancelled wins over everything, and an
// owed amount wins over a refund: a REFUNDED row that still owes 500 is Unpaid. A status text that
// matches nothing ends as Completed.
TSalesHistoryStatus SalesHistoryStatusOf(const TSaleHistorySummary& row) {
  const std::string status = TrimText(row.OrderStatus);
  if (SameTextAscii(status, "CANCELLED")) return TSalesHistoryStatus::Cancelled;
  if (row.OwedAmount > 0) return TSalesHistoryStatus::Unpaid;
  if (SameTextAscii(status, "REFUNDED")) return TSalesHistoryStatus::Refunded;
  if (IsRefundPendingStatus(row.RefundStatus)) return TSalesHistoryStatus::RefundPending;
  return TSalesHistoryStatus::Completed;
}

std::string SalesHistoryStatusText(TSalesHistoryStatus status) {
  switch (status) {
    case TSalesHistoryStatus::Cancelled: return UiText("취소", "Cancelled");
    case TSalesHistoryStatus::Refunded: return UiText("환불", "Refunded");
    case TSalesHistoryStatus::RefundPending: return UiText("환불 미완료", "Refund Pending");
    case TSalesHistoryStatus::Unpaid: return UiText("미결제", "Unpaid");
    default: return UiText("완료", "Completed");
  }
}

std::string SalesHistoryStatusText(const TSaleHistorySummary& row) {
  return SalesHistoryStatusText(SalesHistoryStatusOf(row));
}

std::string SalesHistoryAmountText(const TStoreCurrencyProfile& currency, int64_t amount) {
  return FormatMinorUnits(currency.MinorUnit, currency.DisplayDecimals, amount) +
         CurrencySuffixText(currency.CurrencyCode);
}

std::string SalesHistoryBusinessDate(const std::string& key) {
  if (key.size() != 8) return key;
  return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
}

std::string ShiftBusinessDateKey(const std::string& key, int days) {
  const int y = DigitsAt(key, 0, 4), m = DigitsAt(key, 4, 2), d = DigitsAt(key, 6, 2);
  // A part that is not a number arrives as -1 and is turned into 0, which is no valid month or
  // day, so ok() rejects it. Converting -1 straight to unsigned would give month and day a value
  // out of their range.
  const year_month_day date{year{y}, month{unsigned(m < 0 ? 0 : m)}, day{unsigned(d < 0 ? 0 : d)}};
  // The year needs its own test, since a year of -1 is valid to the calendar. The length test
  // stops longer keys whose first eight characters happen to form a date.
  if (key.size() != 8 || y < 0 || !date.ok()) throw std::runtime_error("Invalid business date: " + key);
  // Adding on sys_days carries over months and leap days: "20240228" moved by 2 gives "20240301".
  // The type is written in full because the parameter "days" hides its name.
  const year_month_day moved{sys_days{date} + std::chrono::days{days}};
  char out[9];
  std::snprintf(out, sizeof out, "%04d%02u%02u", int(moved.year()), unsigned(moved.month()), unsigned(moved.day()));
  return out;
}

std::string SalesHistoryRangeHint(bool customMode, const std::string& start, const std::string& end) {
  // The dates are named only when both ends are given; a half-filled custom range gets the general
  // hint.
  if (customMode && !start.empty() && !end.empty())
    return UiText("영업일 기준 · ", "Business date · ") + SalesHistoryBusinessDate(start) + " ~ " +
           SalesHistoryBusinessDate(end);
  return UiText("영업일 기준", "Filtered by business date");
}

std::string SalesHistoryStatusFilter(int index) {
  // Index 0, a negative index and an index past the list mean no restriction, here and in the
  // channel filter below.
  if (index == 1) return "completed";
  if (index == 2) return "refunded";
  return "all";
}

std::string SalesHistoryChannelFilter(int index) {
  if (index == 1) return "POS";
  if (index == 2) return "BAEMIN";
  if (index == 3) return "COUPANG_EATS";
  return "ALL";
}

std::string SalesHistoryPaymentText(const std::vector<TOrderPaymentEntry>& payments, const std::string& orderMethod,
                                    const std::string& paymentStatus) {
  std::string text;
  if (payments.empty()) {
    // A sale cancelled before it was paid names no method, whatever method it was started with.
    const std::string status = TrimText(paymentStatus);
    if (SameTextAscii(status, "paid") || SameTextAscii(status, "refunded")) text = PaymentMethodLabel(orderMethod);
  } else {
    for (const TOrderPaymentEntry& p : payments) {
      std::string part = PaymentMethodLabel(p.PaymentMethod);
      const std::string approval = TrimText(p.ApprovalNo);
      // With a label the approval follows in brackets; without one the approval number stands
      // alone behind its own word, so the payment still shows.
      if (!approval.empty())
        part = part.empty() ? UiText("승인번호 ", "Approval ") + approval : part + " (" + approval + ")";
      // The tender is added only to a part that already has text, so a payment with neither label
      // nor approval is skipped below, foreign tender or not.
      if (!part.empty() && !TrimText(p.TenderCurrency).empty())
        part += " (" + TrimText(p.TenderCurrency) + " " +
                FormatMinorUnits(p.TenderMinorUnit, p.TenderMinorUnit, p.TenderAmount) + ")";
      if (part.empty()) continue;
      // The separator is written before a later part rather than after each one, so skipped
      // payments leave no stray " + ".
      if (!text.empty()) text += " + ";
      text += part;
    }
  }
  return TrimText(text).empty() ? "-" : text;
}

std::string SalesHistorySettlementText(const TSaleHistorySummary& row) {
  return UiTextFormat("수수료 %s / 배달비 %s / 정산예정 %s", "Commission %s / Delivery %s / Payout %s",
                      {FormatMoneyWithSuffix(row.CommissionFee), FormatMoneyWithSuffix(row.MerchantDeliveryFee),
                       FormatMoneyWithSuffix(row.NetPayout)});
}

int64_t CashReceiptVatAmount(const TOrderDraft& order) {
  // One eleventh is the tax inside a price that includes 10% VAT: 11000 gives 1000. Integer
  // division drops the rest, so 10000 gives 909.
  if (order.TaxLines.empty()) return order.Totals.Total / 11;
  int64_t vat = 0;
  for (const TOrderTaxLine& line : order.TaxLines) vat += line.TaxAmount;
  return vat;
}

std::string UnvoidedApprovalsMessage(const std::vector<std::string>& approvals) {
  std::string list;
  for (const std::string& a : approvals) list += (list.empty() ? "" : ", ") + a;
  return UiTextFormat("다음 카드 승인은 POS에서 취소되지 않았습니다. 카드 단말기에서 직접 취소하세요: %s",
                      "These card approvals were not voided by the POS. Cancel them on the card terminal: %s", {list});
}

std::string ManualCardRefundMessage() {
  return UiText("환불은 POS에 기록되었습니다. 카드 결제는 단말기 연동 없이(수동 모드) 처리되어 POS가 취소하지 "
                "않았으니 카드 단말기에서 직접 취소하세요.",
                "The refund is recorded here. The card payment went without a linked terminal (manual mode), so the "
                "POS did not cancel it: cancel it on the card terminal itself.");
}

}  // namespace varnel
