#pragma once
// The quick report's figures for a period of business days: the sales
// queries completed by the delivery channels' orders, the printout's queueing
// and the plain-text closing summary.
#include <string>

#include "printing/PrinterEncoding.h"
#include "printing/receipts/DailyQuickReportData.h"

namespace varnel {

class TDailyQuickReportService {
 public:
  // Period key as the assistant's catalog reads it; sort "quantity" or
  // "amount"; the limit of top menus is kept within 1..20 (below 1: 10).
  static TDailyQuickReportData LoadReport(const std::string& periodKey, const std::string& sortKey,
                                          const std::string& customStart, const std::string& customEnd, int limit);
  // Queues a finished document on the receipt printer; False with the
  // message when no receipt printer is usable.
  static bool PrintReport(const TPrintBytes& bytes, std::string& error);
  // Lines joined by CR LF, no trailing break.
  static std::string BuildShareText(const TDailyQuickReportData& data);
  static std::string ShareMethodLabel(const std::string& key);
  // WhatsApp's web share address carrying the text.
  static std::string ShareLink(const std::string& text);
};

}  // namespace varnel
