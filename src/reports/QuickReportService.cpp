/*
 * Builds the sales report of a period by joining counter and table figures, kept per day, with
 * delivery channel figures summed from the orders on every load. PrepareLoad puts the period,
 * store, sort key and data source into a request, so ReadReport needs only that request and a read
 * session. FinishReport then adds the texts in the user's language, and StoreCountedDays writes
 * back the days that had to be counted afresh; LoadReport runs these steps in that order. Status
 * is 0 for a full report, 1 without a database and 2 when the channel part failed. A finished
 * report can be turned into share text, while printing takes bytes already laid out.
 */
#include "reports/QuickReportService.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "ai/SalesAiAnalyticsService.h"
#include "core/AmountMath.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/DailyQuickReportData.h"
#include "printing/receipts/ReceiptTemplates.h"

namespace varnel {

namespace {

// The null test comes first because dmDatabase may not exist yet.
bool Connected() { return dmDatabase && dmDatabase->Connection().Connected(); }

// The fixed text naming the counter orders the figures cover.
const char* const kPaidBasis = "완료·결제 주문 (business_date 기준)";

// Sale dates are stored with or without dashes; both compare as eight digits.
std::string ChannelWindowSql(const TAiPeriodRange& period) {
  // The text must follow a WHERE clause and needs channel_orders under the alias co. A single day
  // uses one parameter, biz_date, and a longer period uses biz_start and biz_end with both ends
  // included, so BindChannelWindow has to choose by the same test.
  std::string sql = period.StartDate == period.EndDate
                        ? " AND replace(co.sale_date, '-', '') = replace(:biz_date, '-', '') "
                        : " AND replace(co.sale_date, '-', '') >= replace(:biz_start, '-', '') "
                          " AND replace(co.sale_date, '-', '') <= replace(:biz_end, '-', '') ";
  // A NULL order_status also drops out here, since NOT IN on NULL is not true in SQL. The trailing
  // space lets callers append GROUP BY directly.
  return sql + " AND upper(co.order_status) NOT IN ('CANCELLED', 'REFUNDED') ";
}

// Sets just the parameters that ChannelWindowSql wrote for this period; a change to one function's
// branches must be made in the other too.
void BindChannelWindow(TSqlQuery& q, const TAiPeriodRange& period) {
  if (period.StartDate == period.EndDate) {
    q.ParamByName("biz_date").SetAsString(period.StartDate);
  } else {
    q.ParamByName("biz_start").SetAsString(period.StartDate);
    q.ParamByName("biz_end").SetAsString(period.EndDate);
  }
}

// Adds one figure to the row with the same key, ignoring ASCII case, or appends a new row. With a
// row "card" of 3 orders and 30000, adding "CARD" with 2 orders and 20000 leaves one "card" row of
// 5 orders and 50000. The running total grows in both cases, so it stays in step with the rows.
template <typename Rows>
void AddRow(Rows& rows, int64_t& total, const std::string& key, int32_t count, int64_t amount) {
  total += amount;
  for (auto& row : rows) {
    // Decided at compile time: rows that have a PaymentMethod field are matched by it, others by
    // OrderType. This lets one template serve both breakdowns.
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

// Keys of the payment rows that MoveSpecialPaymentRowsLast puts behind the others.
bool IsSpecialPaymentRow(const std::string& key) {
  return SameTextAscii(key, "unidentified") || SameTextAscii(key, "payment_difference");
}

// Adds the channel orders on top of the counter figures already in r, so it must run after those
// are filled in and just once per report. It reads the window from r.Period, which must be set by
// then.
void AddChannelFigures(TDbReadConnection& db, TDailyQuickReportData& r) {
  const std::string window = ChannelWindowSql(r.Period);
  auto q = db.NewQuery(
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
  // Without channel orders, no empty "delivery" row or payment row is added.
  if (count <= 0) return;

  // Channel orders count as a single order type, and join the counter's own "delivery" row if
  // there is one.
  AddRow(r.OrderTypes.Rows, r.OrderTypes.TotalAmount, "delivery", count, total);
  auto c = db.NewQuery(
      "SELECT upper(co.channel_code) AS channel_code, "
      "lower(COALESCE(NULLIF(trim(co.pay_type), ''), 'online')) AS pay_type, COUNT(*) AS order_count, "
      "COALESCE(SUM(co.total_amount_minor), 0) AS total_amount FROM channel_orders co WHERE 1=1 " +
      window +
      "GROUP BY upper(co.channel_code), lower(COALESCE(NULLIF(trim(co.pay_type), ''), 'online')) "
      "ORDER BY total_amount DESC");
  BindChannelWindow(*c, r.Period);
  for (c->Open(); !c->Eof(); c->Next()) {
    // The channel code names the payment row; the pay type stands in when the code is blank, and
    // "online" when both are. The query groups by code and pay type, so a channel may return
    // several rows, which AddRow folds together: 5 online and 2 cash orders of one channel become
    // one row of 7.
    std::string key = LowerAscii(TrimText(FieldText(*c, "channel_code")));
    if (key.empty()) key = TrimText(FieldText(*c, "pay_type"));
    if (key.empty()) key = "online";
    AddRow(r.Payments.Rows, r.Payments.TotalAmount, key, int32_t(FieldInt(*c, "order_count")),
           FieldInt(*c, "total_amount"));
  }
  c->Close();
}

// Must run after AddChannelFigures, because AddRow appends new channel rows at the end, behind the
// special ones. The stable partition keeps the order within both groups.
void MoveSpecialPaymentRowsLast(TDailyQuickReportData& r) {
  std::stable_partition(r.Payments.Rows.begin(), r.Payments.Rows.end(),
                        [](const TAiPaymentMethodRow& row) { return !IsSpecialPaymentRow(row.PaymentMethod); });
}

// The POS menus come uncut, so a menu that only enters the top rows with its
// channel sales carries its counter sales too.
void MergeChannelTopMenus(TDbReadConnection& db, TDailyQuickReportData& r, const std::string& sortKey, int limit) {
  std::vector<TAiTopMenuRow> entries;
  // Maps a trimmed menu name to its index in entries. An index stays valid while the vector grows,
  // where a pointer or reference might not.
  std::map<std::string, size_t> byName;
  // The first spelling seen is the one shown, and later rows of that name only add to it: 4 sold
  // at the counter for 40000 and 3 by channel for 30000 give 7 for 70000. Blank names are left
  // out. Names are matched exactly, so a difference in letter case makes two entries.
  auto add = [&](const std::string& name, const std::string& shownName, int64_t qty, int64_t amount) {
    if (name.empty()) return;
    auto [it, fresh] = byName.emplace(name, entries.size());
    if (fresh) entries.push_back({0, shownName, 0, 0});
    entries[it->second].TotalQty += int32_t(qty);
    entries[it->second].TotalAmount += amount;
  };
  for (const auto& row : r.TopMenus.Rows) add(TrimText(row.MenuName), row.MenuName, row.TotalQty, row.TotalAmount);
  {
    auto q = db.NewQuery(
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
  // The other figure breaks ties: by quantity, two menus with 7 sold are ordered by amount. If
  // both are equal, the stable sort keeps the order of adding, counter menus first.
  const bool byAmount = sortKey == "amount";
  std::stable_sort(entries.begin(), entries.end(), [byAmount](const TAiTopMenuRow& a, const TAiTopMenuRow& b) {
    if (byAmount) return a.TotalAmount != b.TotalAmount ? a.TotalAmount > b.TotalAmount : a.TotalQty > b.TotalQty;
    return a.TotalQty != b.TotalQty ? a.TotalQty > b.TotalQty : a.TotalAmount > b.TotalAmount;
  });
  // Cutting must wait until the counter and channel sales are summed and sorted. Ranks are then
  // numbered from 1 without gaps, so tied menus still get different ranks.
  if (entries.size() > size_t(limit)) entries.resize(size_t(limit));
  for (size_t i = 0; i < entries.size(); ++i) entries[i].Rank = int32_t(i + 1);
  r.TopMenus.Rows = std::move(entries);
  r.TopMenus.Limit = limit;
  r.TopMenus.SortKey = sortKey;
}

// Turns eight characters such as "20240131" into "2024-01-31". A key of another length, for
// instance one that already has dashes, is returned as it is.
std::string FormatBusinessDate(const std::string& key) {
  if (key.size() != 8) return key;
  return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
}

void AppendForeignTenderLines(const TDailyQuickReportData& data, std::vector<std::string>& lines) {
  for (const TQuickReportForeignTender& t : data.ForeignTenders) {
    const std::string code = TrimText(t.CurrencyCode);
    if (code.empty()) continue;
    lines.push_back(FormatSafe("  · %s (%s): %s %s (≈ %s, %d)",
                               {UiText("외화 현금", "Foreign Cash / Efectivo Divisa"), code,
                                FormatMinorUnits(t.MinorUnit, t.MinorUnit, t.TenderAmount), code,
                                FormatMoneyWithSuffix(t.StoreAmount), t.OrderCount}));
  }
}

}  // namespace

TQuickReportRequest TDailyQuickReportService::PrepareLoad(const std::string& periodKey, const std::string& sortKey,
                                                         const std::string& customStart, const std::string& customEnd,
                                                         int limit) {
  TQuickReportRequest request;
  request.Period = TSalesAiToolCatalog::ResolvePeriod(periodKey, customStart, customEnd);
  // A limit below 1 becomes 10 and one above 20 becomes 20, so 0 gives 10 and 50 gives 20.
  request.Limit = limit < 1 ? 10 : limit > 20 ? 20 : limit;
  // Anything other than "amount", ignoring case and outer spaces, becomes "quantity". Later code
  // can therefore compare the key exactly.
  request.SortKey = TrimText(LowerAscii(sortKey));
  if (request.SortKey != "amount") request.SortKey = "quantity";
  request.StoreId = TStoreContextService::GetStoreId();
  if (Connected()) request.EmployeeFeature = TStoreContextService::IsEmployeeFeatureEnabled();
  // A source with an empty path is what ReadReport takes as having no database.
  request.Source = TDbReadConnection::Source();
  return request;
}

// Errors while reading the counter figures leave this method as exceptions, since there is nothing
// to show without them. A failure in the channel part is instead reported in the result with
// Status 2.
TQuickReportResult TDailyQuickReportService::ReadReport(const TQuickReportRequest& request, TDbReadSession& session) {
  TQuickReportResult result;
  TDailyQuickReportData& r = result.Data;
  // Each record names the period it covers.
  auto heads = [&] {
    r.Period = request.Period;
    for (TAiResultHead* head : std::initializer_list<TAiResultHead*>{&r.Summary, &r.Payments, &r.OrderTypes,
                                                                     &r.TopMenus})
      head->Period = request.Period;
    if (request.EmployeeFeature) r.Employees.Period = request.Period;
    r.TopMenus.SortKey = request.SortKey;
  };
  if (request.Source.Path.empty()) {
    // Without a database the summary says so and nothing else is read.
    heads();
    r.Status = r.Summary.Status = r.Payments.Status = r.OrderTypes.Status = r.TopMenus.Status = 1;
    return result;
  }

  // The stored days and the marks of the changed ones in one short read,
  // then each changed day in a read of its own.
  TDbReadConnection& db = session.Connection();
  const std::string& start = request.Period.StartDate;
  const std::string& end = request.Period.EndDate;
  // The marks and the stored days are read before the same EndRead, and stored days exclude the
  // changed ones. A day therefore comes from one of the two sources and is not summed twice.
  const auto changed = TQuickReportDayTotals::ChangedDays(db, start, end);
  std::vector<TReportDay> days = TQuickReportDayTotals::ReadStoredDays(db, request.StoreId, start, end);
  db.EndRead();
  for (const auto& [date, version] : changed) {
    TReportDay day;
    // The returned flag isn't needed: if the day lost its mark in the meantime, its stored totals
    // are read and Version stays 0, which is tested below.
    TQuickReportDayTotals::CountDay(db, request.StoreId, date, day);
    db.EndRead();
    days.push_back(std::move(day));
  }
  TReportPosFigures pos = TQuickReportDayTotals::Merge(days, request.StoreId, request.SortKey);
  // Only days counted afresh are handed on for storing. This has to follow Merge, because the days
  // are moved out here.
  for (TReportDay& day : days)
    if (day.Version != 0) result.CountedDays.push_back(std::move(day));
  r.Summary = std::move(pos.Summary);
  r.Payments = std::move(pos.Payments);
  r.OrderTypes = std::move(pos.OrderTypes);
  if (request.EmployeeFeature) r.Employees = std::move(pos.Employees);
  r.TopMenus.Rows = std::move(pos.Menus);
  r.RefundCount = pos.RefundCount;
  r.RefundAmount = pos.RefundAmount;
  r.CancelRefundCount = pos.CancelRefundCount;
  r.CancelRefundAmount = pos.CancelRefundAmount;
  r.ForeignTenders = std::move(pos.Tenders);
  // Must come after the moves above, which replace whole records along with their Period, and
  // before the channel figures, which take their window from r.Period.
  heads();

  try {
    AddChannelFigures(db, r);
    MoveSpecialPaymentRowsLast(r);
    MergeChannelTopMenus(db, r, request.SortKey, request.Limit);
    db.EndRead();
  } catch (const std::exception& e) {
    db.EndRead();
    // A cancelled load is passed on to the caller rather than shown as a failed report.
    if (session.Cancelled()) throw;
    r.Status = 2;
    r.ErrorMessage = LoggedUserErrorText("QuickReport", e);
    // The counter menus arrive uncut but already sorted, so cutting them here gives the top rows
    // when the merge did not get that far.
    if (r.TopMenus.Rows.size() > size_t(request.Limit)) r.TopMenus.Rows.resize(size_t(request.Limit));
    return result;
  }
  // The total already includes the channel sales, while the refund amount comes from the counter
  // alone. Net sales of 90000 with 10000 refunded give 100000.
  r.SalesBeforeRefunds = CheckedAddAmount(r.Summary.TotalAmount, r.RefundAmount);
  // Integer division drops the fraction: 100000 over 3 orders gives 33333. The test also prevents
  // division by zero.
  if (r.Summary.OrderCount >= 1) r.AverageTicket = r.Summary.TotalAmount / r.Summary.OrderCount;
  return result;
}

// Fills in texts that depend on the language, so it belongs after ReadReport and before the report
// is shown or shared.
void TDailyQuickReportService::FinishReport(TDailyQuickReportData& data) {
  for (TAiResultHead* head : std::initializer_list<TAiResultHead*>{&data.Summary, &data.Payments, &data.OrderTypes,
                                                                   &data.TopMenus})
    head->Basis = kPaidBasis;
  // The employee period is set only when the employee feature is on, so an empty start date means
  // there is no such section.
  if (!data.Employees.Period.StartDate.empty())
    data.Employees.Basis = UiText("완료·결제 주문 사원 스냅샷 (business_date 기준)",
                                  "Paid/completed orders by employee snapshot (business_date)");
  for (TAiEmployeeSalesRow& row : data.Employees.Rows)
    if (row.EmployeeName.empty()) row.EmployeeName = UiText("미지정", "Unassigned");
  // Replaces the counter-only basis set above. With Status 2 or 1 the summary keeps that narrower
  // text, as the channel part is not complete.
  if (data.Status == 0)
    data.Summary.Basis = UiText("완료·결제 주문 + 배달앱 채널 (business_date/sale_date 기준)",
                                "Paid/completed orders + delivery channels (by business_date/sale_date)");
}

// Makes at most one write per call and moves next past the days written, so a caller can spread a
// long period over several calls. Returns true once no day is left, at once if none was counted.
// If the write raises, next is unchanged and the same days can be tried again.
bool TDailyQuickReportService::StoreCountedDays(const TQuickReportResult& result, size_t& next) {
  if (next < result.CountedDays.size()) next = TQuickReportDayTotals::StoreCountedDays(result.CountedDays, next);
  return next >= result.CountedDays.size();
}

TDailyQuickReportData TDailyQuickReportService::LoadReport(const std::string& periodKey, const std::string& sortKey,
                                                           const std::string& customStart,
                                                           const std::string& customEnd, int limit) {
  const TQuickReportRequest request = PrepareLoad(periodKey, sortKey, customStart, customEnd, limit);
  TDbReadSession session(request.Source);
  TQuickReportResult result = ReadReport(request, session);
  // The read session is closed before the writes below begin.
  session.Close();
  FinishReport(result.Data);
  // Storing only saves work for later loads, so a failure is logged and the report is still
  // returned. Days not written keep their change mark and are counted again next time.
  try {
    size_t next = 0;
    while (!StoreCountedDays(result, next)) {
    }
  } catch (const std::exception& e) {
    LogLine(std::string("QuickReport: the day totals were not stored: ") + e.what());
  }
  return result.Data;
}

// True means the job was queued, not that it was printed. On false, error holds a text for the
// user.
bool TDailyQuickReportService::PrintReport(const TPrintBytes& bytes, std::string& error) {
  error.clear();
  TPrinterProfile profile;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  // A printer counts as set up only with an id, the enabled flag and a first connection value; if
  // one is lacking, nothing is queued.
  if (TrimText(profile.PrinterId).empty() || !profile.IsEnabled || TrimText(profile.ConnectionValue1).empty()) {
    error = UiText("영수증 프린터가 설정되지 않았습니다.", "Receipt printer is not configured.");
    return false;
  }
  TPrintPoolService::EnqueueReceipt(profile, bytes, TPrintPoolService::kQuickReportRef, 1);
  return true;
}

// Names the three counter methods itself, in any letter case; other keys, channel codes among
// them, go to PaymentChannelLabel.
std::string TDailyQuickReportService::ShareMethodLabel(const std::string& key) {
  const std::string k = TrimText(key);
  if (SameTextAscii(k, "cash")) return UiText("현금", "Cash / Efectivo");
  if (SameTextAscii(k, "card")) return UiText("카드", "Card / Tarjeta");
  if (SameTextAscii(k, "points")) return UiText("포인트", "Points / Puntos");
  return PaymentChannelLabel(key);
}

// The text is sent as a query value, so its line breaks, spaces and characters such as "&" and "#"
// must be encoded or the message would be cut short.
std::string TDailyQuickReportService::ShareLink(const std::string& text) {
  return "https://wa.me/?text=" + PercentEncode(text);
}

// Expects a finished report, and uses the database only for the store name, so a report can still
// be shared without a connection.
std::string TDailyQuickReportService::BuildShareText(const TDailyQuickReportData& data) {
  std::vector<std::string> lines;
  lines.push_back("[Varnel AI] 📊 " + UiText("영업 속보 / 마감 요약", "Sales & Closing Summary (Corte de Caja)"));
  // The store as its receipts name it; a store without a name yet has no line.
  const std::string store = Connected() ? TReceiptTemplates::StoreName() : "";
  if (!store.empty()) lines.push_back(UiText("매장", "Store / Tienda") + ": " + store);
  std::string period = FormatBusinessDate(data.Period.StartDate);
  // A single day shows one date, a longer period both, as in "2024-01-01 ~ 2024-01-31".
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
  if (data.CancelRefundCount > 0)
    lines.push_back("• " + UiText("취소/환불", "Cancel & Refund / Cancelaciones y Reembolsos") + ": " +
                    FormatSafe(UiText("%d건 (%s)", "%d (%s)"),
                               {data.CancelRefundCount, FormatMoneyWithSuffix(data.CancelRefundAmount)}));
  lines.push_back("[" + UiText("결제수단별 내역", "Payment Breakdown / Desglose de Pagos") + "]");
  if (data.Payments.Rows.empty()) lines.push_back("• " + UiText("내역 없음", "No data / Sin datos"));
  for (const auto& row : data.Payments.Rows) {
    // The difference row shows its amount alone; the other rows add their order count.
    if (SameTextAscii(TrimText(row.PaymentMethod), "payment_difference"))
      lines.push_back(FormatSafe("• %s: %s", {ShareMethodLabel(row.PaymentMethod), FormatMoneyWithSuffix(row.TotalAmount)}));
    else
      lines.push_back(FormatSafe("• %s: %s (%d)", {ShareMethodLabel(row.PaymentMethod),
                                                   FormatMoneyWithSuffix(row.TotalAmount), row.OrderCount}));
  }
  // Foreign cash lines add detail to the payment rows, so they are left out when the section says
  // there is no data.
  if (!data.Payments.Rows.empty()) AppendForeignTenderLines(data, lines);
  if (!data.TopMenus.Rows.empty()) {
    lines.push_back("[" + UiText("인기 메뉴 TOP 3", "Top 3 Items / Más Vendidos") + "]");
    // The list may hold up to 20 menus, but the message shows three at most, or fewer if fewer
    // were sold.
    for (size_t i = 0; i < std::min<size_t>(3, data.TopMenus.Rows.size()); ++i) {
      const auto& row = data.TopMenus.Rows[i];
      lines.push_back(FormatSafe("%d. %s x%d (%s)", {int64_t(i + 1), row.MenuName, row.TotalQty,
                                                     FormatMoneyWithSuffix(row.TotalAmount)}));
    }
  }
  std::string text;
  // Breaks go between lines only, so none trails the last one.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return TrimText(text);
}

}  // namespace varnel
