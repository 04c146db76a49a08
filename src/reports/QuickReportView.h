#pragma once
// What the quick report screen writes, as plain text and numbers: dates,
// the headline and insight, row names, the custom-range check, the
// assistant's question and the header's period-button widths.
#include <string>
#include <vector>

#include "printing/receipts/DailyQuickReportData.h"

namespace varnel {

// Only the digits count; true when eight remain and form a real date.
bool TryNormalizeDateText(const std::string& text, std::string& dateKey);
// Empty when the range is usable (then both keys are set), else the message.
std::string CheckCustomRange(const std::string& startText, const std::string& endText, std::string& startKey,
                             std::string& endKey);
// "yyyymmdd" as "yyyy-mm-dd(Wed)"; any other length unchanged.
std::string FormatDateKeyWithWeekday(const std::string& key);
std::string QuickReportHeadline(const TDailyQuickReportData& data);
std::string QuickReportInsight(const TDailyQuickReportData& data);
// The sales before refunds and the refunds that a net total leaves out, in
// the words the quick report and the shift close share (amounts with the
// currency suffix when asked).
std::string SalesRefundsLine(int64_t salesBeforeRefunds, int64_t refundAmount, int32_t refundCount,
                             bool currencySuffix);
std::string QuickReportSalesBreakdown(const TDailyQuickReportData& data);
std::string QuickReportPaymentRowName(const std::string& key);
// "%d orders" with the count; the payment difference has none.
std::string QuickReportRowCount(const std::string& key, int32_t count, bool isPayment);
std::string QuickReportAskAiQuestion(const std::string& periodKey);
// The stored default period ("yesterday", "this_week", else today) as a period key.
std::string QuickReportDefaultPeriodKey(const std::string& setting);
std::string QuickReportPeriodHint(bool customMode, const std::string& start, const std::string& end);
// Four period buttons' widths shrunk to the room left of the action buttons.
std::vector<int> FitPeriodButtonWidths(const std::vector<int>& widths, int shiftCloseLeft, int margin);
// Content width of a panel: its client width less both margins, at least 300.
int QuickReportContentWidth(int clientWidth);

}  // namespace varnel
