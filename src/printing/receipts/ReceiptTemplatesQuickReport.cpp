// The daily quick report as a receipt-sized sales summary.
#include <cctype>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "i18n/OrderTypeNames.h"
#include "i18n/UiText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTemplates.h"

namespace varnel {

namespace {

// Alignment values for SetAlign: the report body prints at the left, the closing block in the
// centre.
constexpr int kLeft = 0;
constexpr int kCentre = 1;

// True only when the whole code equals one of the candidates; a prefix such as "baemin" in
// "baemin_delivery" does not match, so each spelling has to be listed.
bool IsOneOf(const std::string& code, std::initializer_list<const char*> codes) {
  for (const char* c : codes)
    if (SameTextAscii(code, c)) return true;
  return false;
}

// The runs of digits in the text, in order.
std::vector<std::string> DigitRuns(const std::string& text) {
  std::vector<std::string> runs;
  std::string run;
  for (char ch : text) {
    // Compared by character range, so the bytes of Korean UTF-8 text never count as digits. A
    // separator ends a run: "1,234" gives "1" and "234".
    if (ch >= '0' && ch <= '9') {
      run += ch;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  // A number at the very end of the text has no character after it to close its run, so it is
  // added here.
  if (!run.empty()) runs.push_back(run);
  return runs;
}

// "yyyymmdd" as "yyyy-mm-dd"; any other text as it is.
std::string FormatBusinessDateKey(const std::string& key) {
  // Only the length is checked; eight characters that are not digits would get the dashes too.
  if (key.size() != 8) return key;
  return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
}

}  // namespace

// Matches on the trimmed code but hands the untrimmed one to PaymentMethodLabel when nothing fits.
// The labels follow the thread's current language, so the caller sets that first.
std::string PaymentChannelLabel(const std::string& code) {
  const std::string c = TrimText(code);
  if (IsOneOf(c, {"baemin", "baemin_delivery"})) return UiText("배달의민족", "Baemin");
  if (IsOneOf(c, {"baemin1", "baemin_one", "baemin_1"})) return UiText("배민1", "Baemin1");
  if (IsOneOf(c, {"coupang", "coupang_eats", "coupangeats"})) return UiText("쿠팡이츠", "Coupang Eats");
  if (IsOneOf(c, {"yogiyo", "yogiyo_express"})) return UiText("요기요", "Yogiyo");
  if (IsOneOf(c, {"ddangyo", "ddangyo_app"})) return UiText("땡겨요", "Ddangyo");
  if (IsOneOf(c, {"naver", "naver_pay"})) return UiText("네이버", "Naver");
  if (IsOneOf(c, {"online"})) return UiText("온라인", "Online");
  if (IsOneOf(c, {"unidentified"})) return UiText("결제수단 미확인", "Payment method unknown");
  if (IsOneOf(c, {"payment_difference"})) return UiText("결제 내역 차이", "Payment record difference");
  return PaymentMethodLabel(code);
}

// Keeps the given message unless its digits contradict orderCount, and otherwise picks a default
// by the count. With 12 orders, "12 orders today" stays, while "12 of 15" (two runs) and "012"
// (compared as text) are dropped. A message without digits stays at any count, even 0.
std::string QuickReportClosingMessage(const std::string& closingMessage, int32_t orderCount) {
  std::string message = TrimText(closingMessage);
  const std::vector<std::string> runs = DigitRuns(message);
  // A number in the message must be the day's order count, or the message says something untrue.
  if (!runs.empty() && (orderCount < 1 || runs.size() > 1 || runs[0] != std::to_string(orderCount)))
    message.clear();
  // Empty here means either that the caller gave no text or that the check above dropped it; both
  // get a default.
  if (!message.empty()) return message;
  if (orderCount <= 0)
    return UiText("오늘도 준비하느라 수고 많으셨습니다. 내일은 더 좋은 하루가 될 거예요!",
                  "Great effort preparing today. Tomorrow will be even better!");
  if (orderCount == 1)
    return UiText("오늘 하루도 고생하셨습니다! 소중한 첫 주문과 함께 내일도 힘내세요.",
                  "Thank you for your hard work today! Keep it up tomorrow.");
  return UiTextFormat("오늘도 고생하셨습니다! 소중한 %d번의 인연이 쌓였습니다.",
                      "Great work today! You connected with %d customers.", {orderCount});
}

TPrintBytes TReceiptTemplates::BuildQuickReport(const TDailyQuickReportData& data, std::string& previewText,
                                                const std::string& closingMessage, bool includeClosing) {
  // Set before the first label is built and held until the function returns, so that all the texts
  // below come out in the quick report language.
  TThreadAppLangScope language(TOrderPrintSettingsService::GetQuickReportLanguage());
  auto builder = CreateReceiptBuilder();
  TAppEscPosBuilder& b = *builder;
  b.Initialize();
  WriteDocumentHead(b, UiText("영 업 속 보", "Quick Report"));
  b.FeedLines(1);
  // The document head leaves the alignment centred; without this the rows below would be centred
  // too.
  b.SetAlign(kLeft);

  std::string period = UiText("기간", "Period") + ": " + FormatBusinessDateKey(data.Period.StartDate);
  // A one-day period prints a single date instead of a range with equal ends.
  if (data.Period.EndDate != data.Period.StartDate) period += " ~ " + FormatBusinessDateKey(data.Period.EndDate);
  b.WriteLine(period);

  b.WriteSeparator(0);
  b.SetBold(true);
  b.WriteLeftRight(UiText("총매출", "Total Sales"), FormatMoney(data.Summary.TotalAmount));
  b.SetBold(false);
  // The refunds the total leaves out, so the paper agrees with the shift close.
  b.WriteLeftRight("  " + UiText("환불 전 매출", "Before refunds"), FormatMoney(data.SalesBeforeRefunds));
  // RefundAmount is expected as a positive figure, and the sign is added here: 2 refunds of 5000
  // in total print "(2)" and a "-" before the amount, while 0 prints without a sign.
  b.WriteLeftRight("  " + UiText("환불", "Refunds") + " (" + std::to_string(data.RefundCount) + ")",
                   (data.RefundAmount > 0 ? "-" : "") + FormatMoney(data.RefundAmount));
  b.FeedLines(1);

  b.WriteLine(UiText("[결제수단별 금액]", "[Sales by payment method]"));
  for (const auto& row : data.Payments.Rows)
    b.WriteLeftRight("  " + PaymentChannelLabel(row.PaymentMethod), FormatMoney(row.TotalAmount));
  // The heading is already printed, so an empty list gets a line of its own.
  if (data.Payments.Rows.empty()) b.WriteLine("  " + UiText("내역 없음", "No data"));
  b.FeedLines(1);
  // A second pass puts the explanations below the complete list of amounts, and each appears only
  // if its row does. The codes are trimmed as in PaymentChannelLabel, so label and note go
  // together.
  for (const auto& row : data.Payments.Rows) {
    if (SameTextAscii(TrimText(row.PaymentMethod), "unidentified"))
      b.WriteLine(UiText("결제수단 미확인: 결제수단이 기록되지 않은 결제 금액입니다.",
                         "Payment method unknown: payments recorded without a method."));
    else if (SameTextAscii(TrimText(row.PaymentMethod), "payment_difference"))
      b.WriteLine(UiText("결제 내역 차이: 결제 내역 합계가 주문 금액과 다른 주문의 차액입니다.",
                         "Payment record difference: order totals minus their recorded payments."));
  }

  b.WriteLeftRight(UiText("거래 건수", "Transactions"), std::to_string(data.Summary.OrderCount));
  for (const auto& row : data.OrderTypes.Rows)
    b.WriteLeftRight("  " + OrderTypeName(row.OrderType), std::to_string(row.OrderCount));
  // The average comes ready in the data; nothing is divided here, so a day without orders needs no
  // special case.
  b.WriteLeftRight(UiText("객단가", "Avg. Ticket"), FormatMoney(data.AverageTicket));
  b.FeedLines(1);

  // Unlike the payment block, this one disappears with its heading when there are no rows.
  if (TStoreContextService::IsEmployeeFeatureEnabled() && !data.Employees.Rows.empty()) {
    b.WriteLine(UiText("[사원별 매출]", "[Sales by employee]"));
    for (const auto& row : data.Employees.Rows)
      b.WriteLeftRight("  " + row.EmployeeName + " (" + std::to_string(row.OrderCount) + ")", FormatMoney(row.TotalAmount));
    b.FeedLines(1);
  }

  if (includeClosing) {
    b.WriteSeparator(0);
    b.FeedLines(1);
    // Stays centred to the end, since only feeds and the cut follow the block.
    b.SetAlign(kCentre);
    // Given the same count as the transactions line above, so a number in the message agrees with
    // the paper.
    b.WriteLine(QuickReportClosingMessage(closingMessage, data.Summary.OrderCount));
    b.FeedLines(1);
    b.SetBold(true);
    b.WriteLine(UiText("오늘의 마감 요약을 모바일 앱에서 확인해 보세요.", "See today's closing summary on the mobile app."));
    b.SetBold(false);
    b.WriteLine(UiText("앱/백오피스 로그인 후 확인 가능합니다.", "Sign in to the app or backoffice."));
    b.FeedLines(1);
    const std::string url = DailyClosingSummaryUrl();
    b.WriteQrCode(url, 3);
    // The address is also printed as text, for readers who cannot scan the code.
    b.WriteLine(url);
  }
  b.FeedLines(2);
  // The cut has to be in the builder before FinishDocument takes the bytes.
  b.FeedAndCut();
  return FinishDocument(b, previewText);
}

std::string TReceiptTemplates::DailyClosingSummaryUrl() {
  // Joined as plain text, so the base address must come without a trailing slash.
  return TServerSessionService::GetBackofficeWebUrl() + "/closing/daily";
}

}  // namespace varnel
