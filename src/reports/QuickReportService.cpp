#include "reports/QuickReportService.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "ai/SalesAiAnalyticsService.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/DailyQuickReportData.h"

namespace varnel {

namespace {

bool Connected() { return dmDatabase && dmDatabase->Connection().Connected(); }

// Sale dates are stored with or without dashes; both compare as eight digits.
std::string ChannelWindowSql(const TAiPeriodRange& period) {
  std::string sql = period.StartDate == period.EndDate
                        ? " AND replace(co.sale_date, '-', '') = replace(:biz_date, '-', '') "
                        : " AND replace(co.sale_date, '-', '') >= replace(:biz_start, '-', '') "
                          " AND replace(co.sale_date, '-', '') <= replace(:biz_end, '-', '') ";
  return sql + " AND upper(co.order_status) NOT IN ('CANCELLED', 'REFUNDED') ";
}

void BindChannelWindow(TSqlQuery& q, const TAiPeriodRange& period) {
  if (period.StartDate == period.EndDate) {
    q.ParamByName("biz_date").SetAsString(period.StartDate);
  } else {
    q.ParamByName("biz_start").SetAsString(period.StartDate);
    q.ParamByName("biz_end").SetAsString(period.EndDate);
  }
}

template <typename Rows>
void AddRow(Rows& rows, int64_t& total, const std::string& key, int32_t count, int64_t amount) {
  total += amount;
  for (auto& row : rows) {
    if constexpr (requires { row.PaymentMethod; }) {
      if (SameTextAscii(row.PaymentMethod, key)) {
        row.OrderCount += count;
        row.TotalAmount += amount;
        return;
      }
    } else {
      if (SameTextAscii(row.OrderType, key)) {
        row.OrderCount += count;
        row.TotalAmount += amount;
        return;
      }
    }
  }
  typename Rows::value_type row;
  if constexpr (requires { row.PaymentMethod; })
    row.PaymentMethod = key;
  else
    row.OrderType = key;
  row.OrderCount = count;
  row.TotalAmount = amount;
  rows.push_back(std::move(row));
}

bool IsSpecialPaymentRow(const std::string& key) {
  return SameTextAscii(key, "unidentified") || SameTextAscii(key, "payment_difference");
}

void AddChannelFigures(TDailyQuickReportData& r) {
  if (!Connected()) return;
  const std::string window = ChannelWindowSql(r.Period);
  auto q = dmDatabase->NewQuery(
      "SELECT COUNT(*) AS order_count, COALESCE(SUM(co.total_amount_minor), 0) AS total_amount, "
      "COALESCE(SUM(co.discount_amount_minor), 0) AS discount_amount FROM channel_orders co WHERE 1=1 " +
      window);
  BindChannelWindow(*q, r.Period);
  q->Open();
  const int32_t count = q->Eof() ? 0 : int32_t(FieldInt(*q, "order_count"));
  const int64_t total = q->Eof() ? 0 : FieldInt(*q, "total_amount");
  const int64_t discount = q->Eof() ? 0 : FieldInt(*q, "discount_amount");
  q->Close();
  r.Summary.OrderCount += count;
  r.Summary.TotalAmount += total;
  r.Summary.SubtotalAmount += total;
  r.Summary.DiscountAmount += discount;
  if (count <= 0) return;

  AddRow(r.OrderTypes.Rows, r.OrderTypes.TotalAmount, "delivery", count, total);
  auto c = dmDatabase->NewQuery(
      "SELECT upper(co.channel_code) AS channel_code, "
      "lower(COALESCE(NULLIF(trim(co.pay_type), ''), 'online')) AS pay_type, COUNT(*) AS order_count, "
      "COALESCE(SUM(co.total_amount_minor), 0) AS total_amount FROM channel_orders co WHERE 1=1 " +
      window +
      "GROUP BY upper(co.channel_code), lower(COALESCE(NULLIF(trim(co.pay_type), ''), 'online')) "
      "ORDER BY total_amount DESC");
  BindChannelWindow(*c, r.Period);
  for (c->Open(); !c->Eof(); c->Next()) {
    std::string key = LowerAscii(TrimText(FieldText(*c, "channel_code")));
    if (key.empty()) key = TrimText(FieldText(*c, "pay_type"));
    if (key.empty()) key = "online";
    AddRow(r.Payments.Rows, r.Payments.TotalAmount, key, int32_t(FieldInt(*c, "order_count")),
           FieldInt(*c, "total_amount"));
  }
  c->Close();
}

void MoveSpecialPaymentRowsLast(TDailyQuickReportData& r) {
  std::stable_partition(r.Payments.Rows.begin(), r.Payments.Rows.end(),
                        [](const TAiPaymentMethodRow& row) { return !IsSpecialPaymentRow(row.PaymentMethod); });
}

// The POS menus come uncut, so a menu that only enters the top rows with its
// channel sales carries its counter sales too.
void MergeChannelTopMenus(TDailyQuickReportData& r, const std::string& sortKey, int limit) {
  std::vector<TAiTopMenuRow> entries;
  std::map<std::string, size_t> byName;
  auto add = [&](const std::string& name, const std::string& shownName, int64_t qty, int64_t amount) {
    if (name.empty()) return;
    auto [it, fresh] = byName.emplace(name, entries.size());
    if (fresh) entries.push_back({0, shownName, 0, 0});
    entries[it->second].TotalQty += int32_t(qty);
    entries[it->second].TotalAmount += amount;
  };
  for (const auto& row : r.TopMenus.Rows) add(TrimText(row.MenuName), row.MenuName, row.TotalQty, row.TotalAmount);
  if (Connected()) {
    auto q = dmDatabase->NewQuery(
        "SELECT i.menu_name AS menu_name, COALESCE(SUM(i.quantity), 0) AS total_qty, "
        "COALESCE(SUM(i.total_price_minor), 0) AS total_amount FROM channel_order_items i "
        "INNER JOIN channel_orders co ON co.id = i.channel_order_id WHERE 1=1 " +
        ChannelWindowSql(r.Period) + "GROUP BY i.menu_name");
    BindChannelWindow(*q, r.Period);
    for (q->Open(); !q->Eof(); q->Next()) {
      const std::string name = TrimText(FieldText(*q, "menu_name"));
      add(name, name, FieldInt(*q, "total_qty"), FieldInt(*q, "total_amount"));
    }
    q->Close();
  }
  const bool byAmount = sortKey == "amount";
  std::stable_sort(entries.begin(), entries.end(), [byAmount](const TAiTopMenuRow& a, const TAiTopMenuRow& b) {
    if (byAmount) return a.TotalAmount != b.TotalAmount ? a.TotalAmount > b.TotalAmount : a.TotalQty > b.TotalQty;
    return a.TotalQty != b.TotalQty ? a.TotalQty > b.TotalQty : a.TotalAmount > b.TotalAmount;
  });
  if (entries.size() > size_t(limit)) entries.resize(size_t(limit));
  for (size_t i = 0; i < entries.size(); ++i) entries[i].Rank = int32_t(i + 1);
  r.TopMenus.Rows = std::move(entries);
  r.TopMenus.Limit = limit;
  r.TopMenus.SortKey = sortKey;
}

std::string FormatBusinessDate(const std::string& key) {
  if (key.size() != 8) return key;
  return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
}

void AppendForeignTenderLines(const TAiPeriodRange& period, std::vector<std::string>& lines) {
  if (!Connected()) return;
  try {
    auto q = dmDatabase->NewQuery(
        "SELECT upper(trim(p.tender_currency_code)) AS tender_code, "
        "COALESCE(MAX(p.tender_minor_unit), 2) AS tender_minor, COUNT(DISTINCT p.order_id) AS order_cnt, "
        "COALESCE(SUM(p.tender_amount), 0) AS tender_sum, COALESCE(SUM(p.amount), 0) AS store_sum "
        "FROM orders o JOIN order_payments p ON p.order_id = o.order_id "
        "WHERE o.store_profile_id = :store_profile_id "
        "AND o.business_date >= :biz_start AND o.business_date <= :biz_end "
        "AND upper(o.order_status) NOT IN ('CANCELLED', 'REFUNDED') AND lower(o.payment_status) = 'paid' "
        "AND COALESCE(trim(p.tender_currency_code), '') <> '' AND COALESCE(p.tender_amount, 0) > 0 "
        "GROUP BY upper(trim(p.tender_currency_code)) ORDER BY store_sum DESC");
    q->ParamByName("store_profile_id").SetAsString(TStoreContextService::GetStoreId());
    q->ParamByName("biz_start").SetAsString(period.StartDate);
    q->ParamByName("biz_end").SetAsString(period.EndDate);
    for (q->Open(); !q->Eof(); q->Next()) {
      const std::string code = TrimText(FieldText(*q, "tender_code"));
      if (code.empty()) continue;
      const int minor = int(FieldInt(*q, "tender_minor", 2));
      lines.push_back(FormatSafe("  · %s (%s): %s %s (≈ %s, %d)",
                                 {UiText("외화 현금", "Foreign Cash / Efectivo Divisa"), code,
                                  FormatMinorUnits(minor, minor, FieldInt(*q, "tender_sum")), code,
                                  FormatMoneyWithSuffix(FieldInt(*q, "store_sum")), FieldInt(*q, "order_cnt")}));
    }
    q->Close();
  } catch (const std::exception&) {
    // The summary goes out without the foreign-cash lines.
  }
  dmDatabase->ResetToIdle();
}

}  // namespace

TDailyQuickReportData TDailyQuickReportService::LoadReport(const std::string& periodKey, const std::string& sortKey,
                                                           const std::string& customStart,
                                                           const std::string& customEnd, int limit) {
  TDailyQuickReportData r;
  r.Period = TSalesAiToolCatalog::ResolvePeriod(periodKey, customStart, customEnd);
  if (limit < 1) limit = 10;
  if (limit > 20) limit = 20;
  std::string sort = TrimText(LowerAscii(sortKey));
  if (sort != "amount") sort = "quantity";

  r.Summary = TSalesAiAnalyticsService::SalesSummary(r.Period);
  r.Payments = TSalesAiAnalyticsService::PaymentBreakdown(r.Period);
  r.OrderTypes = TSalesAiAnalyticsService::OrderTypeBreakdown(r.Period);
  if (Connected() && TStoreContextService::IsEmployeeFeatureEnabled())
    r.Employees = TSalesAiAnalyticsService::EmployeeBreakdown(r.Period);
  r.TopMenus = TSalesAiAnalyticsService::TopMenus(r.Period, 0, sort);
  if (r.Summary.Status == 1 || r.Summary.Status == 2) {
    r.Status = r.Summary.Status;
    r.ErrorMessage = r.Summary.ErrorMessage;
    if (r.TopMenus.Rows.size() > size_t(limit)) r.TopMenus.Rows.resize(size_t(limit));
    return r;
  }
  try {
    AddChannelFigures(r);
    MoveSpecialPaymentRowsLast(r);
    MergeChannelTopMenus(r, sort, limit);
    r.Summary.Basis = UiText("완료·결제 주문 + 배달앱 채널 (business_date/sale_date 기준)",
                             "Paid/completed orders + delivery channels (by business_date/sale_date)");
  } catch (const std::exception& e) {
    r.Status = 2;
    r.ErrorMessage = e.what();
    if (r.TopMenus.Rows.size() > size_t(limit)) r.TopMenus.Rows.resize(size_t(limit));
    return r;
  }
  if (r.Summary.OrderCount >= 1) r.AverageTicket = r.Summary.TotalAmount / r.Summary.OrderCount;
  return r;
}

bool TDailyQuickReportService::PrintReport(const TPrintBytes& bytes, std::string& error) {
  error.clear();
  TPrinterProfile profile;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  if (TrimText(profile.PrinterId).empty() || !profile.IsEnabled || TrimText(profile.ConnectionValue1).empty()) {
    error = UiText("영수증 프린터가 설정되지 않았습니다.", "Receipt printer is not configured.");
    return false;
  }
  TPrintPoolService::EnqueueReceipt(profile, bytes, "quick-report", 1);
  return true;
}

std::string TDailyQuickReportService::ShareMethodLabel(const std::string& key) {
  const std::string k = TrimText(key);
  if (SameTextAscii(k, "cash")) return UiText("현금", "Cash / Efectivo");
  if (SameTextAscii(k, "card")) return UiText("카드", "Card / Tarjeta");
  if (SameTextAscii(k, "points")) return UiText("포인트", "Points / Puntos");
  return PaymentChannelLabel(key);
}

std::string TDailyQuickReportService::ShareLink(const std::string& text) {
  return "https://wa.me/?text=" + PercentEncode(text);
}

std::string TDailyQuickReportService::BuildShareText(const TDailyQuickReportData& data) {
  std::vector<std::string> lines;
  lines.push_back("[Varnel AI] 📊 " + UiText("영업 속보 / 마감 요약", "Sales & Closing Summary (Corte de Caja)"));
  std::string store = Connected() ? TrimText(TStoreContextService::GetStoreInfo().StoreName) : "";
  if (store.empty()) store = "Local Store";
  lines.push_back(UiText("매장", "Store / Tienda") + ": " + store);
  std::string period = FormatBusinessDate(data.Period.StartDate);
  if (data.Period.EndDate != data.Period.StartDate) period += " ~ " + FormatBusinessDate(data.Period.EndDate);
  const std::string label = TrimText(data.Period.Label);
  if (!label.empty()) period += " (" + label + ")";
  lines.push_back(UiText("기간", "Period / Periodo") + ": " + period);
  lines.push_back("────────────────────");
  lines.push_back("• " + UiText("순매출", "Net Sales / Ventas Netas") + ": " +
                  FormatMoneyWithSuffix(data.Summary.TotalAmount));
  lines.push_back("• " + UiText("주문 건수", "Total Orders / Pedidos") + ": " +
                  FormatSafe(UiText("%d건", "%d"), {data.Summary.OrderCount}));
  lines.push_back("• " + UiText("평균 결제액", "Avg. Ticket / Ticket Promedio") + ": " +
                  FormatMoneyWithSuffix(data.AverageTicket));
  if (data.Summary.DiscountAmount > 0)
    lines.push_back("• " + UiText("할인 합계", "Discounts / Descuentos") + ": -" +
                    FormatMoneyWithSuffix(data.Summary.DiscountAmount));
  const TAiRefundSummaryResult refunds = TSalesAiAnalyticsService::RefundSummary(data.Period);
  if (refunds.Status == 0 && refunds.RefundCount > 0)
    lines.push_back("• " + UiText("취소/환불", "Cancel & Refund / Cancelaciones y Reembolsos") + ": " +
                    FormatSafe(UiText("%d건 (%s)", "%d (%s)"),
                               {refunds.RefundCount, FormatMoneyWithSuffix(refunds.RefundAmount)}));
  lines.push_back("[" + UiText("결제수단별 내역", "Payment Breakdown / Desglose de Pagos") + "]");
  if (data.Payments.Rows.empty()) lines.push_back("• " + UiText("내역 없음", "No data / Sin datos"));
  for (const auto& row : data.Payments.Rows) {
    if (SameTextAscii(TrimText(row.PaymentMethod), "payment_difference"))
      lines.push_back(FormatSafe("• %s: %s", {ShareMethodLabel(row.PaymentMethod), FormatMoneyWithSuffix(row.TotalAmount)}));
    else
      lines.push_back(FormatSafe("• %s: %s (%d)", {ShareMethodLabel(row.PaymentMethod),
                                                   FormatMoneyWithSuffix(row.TotalAmount), row.OrderCount}));
  }
  if (!data.Payments.Rows.empty()) AppendForeignTenderLines(data.Period, lines);
  if (!data.TopMenus.Rows.empty()) {
    lines.push_back("[" + UiText("인기 메뉴 TOP 3", "Top 3 Items / Más Vendidos") + "]");
    for (size_t i = 0; i < std::min<size_t>(3, data.TopMenus.Rows.size()); ++i) {
      const auto& row = data.TopMenus.Rows[i];
      lines.push_back(FormatSafe("%d. %s x%d (%s)", {int64_t(i + 1), row.MenuName, row.TotalQty,
                                                     FormatMoneyWithSuffix(row.TotalAmount)}));
    }
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return TrimText(text);
}

}  // namespace varnel
