#include "channels/ChannelSalesRepository.h"

#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr const char* kCancelled = "('CANCELLED', 'CANCELED', 'REFUNDED')";

constexpr const char* kSelect =
    "SELECT id, channel_code, channel_order_no, order_timestamp, REPLACE(sale_date, '-', '') AS sale_date, "
    "order_status, pay_type, total_amount_minor, IFNULL(commission_fee_minor, 0) AS commission, "
    "IFNULL(merchant_delivery_fee_minor, 0) AS merchant_fee, IFNULL(payment_fee_minor, 0) AS payment_fee, "
    "IFNULL(net_payout_minor, 0) AS net_payout, shop_name FROM channel_orders";

TSaleHistorySummary ReadRow(const TSqlQuery& q) {
  TSaleHistorySummary r;
  r.OrderId = FieldText(q, "id");
  r.DisplayOrderNo = FieldText(q, "channel_order_no");
  r.ChannelOrderNo = r.DisplayOrderNo;
  r.BusinessDate = FieldText(q, "sale_date");
  r.PlacedAt = FieldText(q, "order_timestamp");
  r.OrderType = "DELIVERY";
  r.OrderStatus = FieldText(q, "order_status");
  r.PaymentStatus = "paid";
  r.PaymentMethod = FieldText(q, "pay_type");
  r.TotalAmount = FieldInt(q, "total_amount_minor");
  r.SalesChannel = FieldText(q, "channel_code");
  r.ShopName = FieldText(q, "shop_name");
  r.CommissionFee = FieldInt(q, "commission");
  r.MerchantDeliveryFee = FieldInt(q, "merchant_fee");
  r.PaymentFee = FieldInt(q, "payment_fee");
  r.NetPayout = FieldInt(q, "net_payout");
  r.IsChannelOrder = true;
  return r;
}

}  // namespace

void TChannelSalesRepository::ListOrdersForHistory(const std::string& startDate, const std::string& endDate,
                                                   const std::string& keyword, const std::string& channelFilter,
                                                   const std::string& statusFilter,
                                                   std::vector<TSaleHistorySummary>& rows) {
  rows.clear();
  std::string sql = std::string(kSelect) + " WHERE 1 = 1";
  const std::string channel = UpperAscii(TrimText(channelFilter));
  const bool byChannel = !channel.empty() && channel != "ALL" && channel != "POS";
  if (!IsBlank(startDate)) sql += " AND REPLACE(sale_date, '-', '') >= :start_date";
  if (!IsBlank(endDate)) sql += " AND REPLACE(sale_date, '-', '') <= :end_date";
  if (byChannel) sql += " AND UPPER(channel_code) = :channel";
  if (!IsBlank(keyword)) sql += " AND (channel_order_no LIKE :kw OR shop_name LIKE :kw)";
  if (SameTextAscii(statusFilter, "completed")) sql += std::string(" AND UPPER(order_status) NOT IN ") + kCancelled;
  if (SameTextAscii(statusFilter, "refunded")) sql += std::string(" AND UPPER(order_status) IN ") + kCancelled;
  sql += " ORDER BY order_timestamp DESC, id DESC LIMIT :max_rows";

  auto q = dmDatabase->NewQuery(sql);
  if (!IsBlank(startDate)) q->ParamByName("start_date").SetAsString(TrimText(startDate));
  if (!IsBlank(endDate)) q->ParamByName("end_date").SetAsString(TrimText(endDate));
  if (byChannel) q->ParamByName("channel").SetAsString(channel);
  if (!IsBlank(keyword)) q->ParamByName("kw").SetAsString("%" + TrimText(keyword) + "%");
  q->ParamByName("max_rows").SetAsLargeInt(kHistoryLimit);
  for (q->Open(); !q->Eof(); q->Next()) {
    rows.push_back(ReadRow(*q));
  }
  q->Close();
}

void TChannelSalesRepository::ListOrders(const std::string& channelCode, const std::string& startDate,
                                         const std::string& endDate, std::vector<TSaleHistorySummary>& orders) {
  orders.clear();
  auto q = dmDatabase->NewQuery(std::string(kSelect) +
                                " WHERE UPPER(channel_code) = :channel AND REPLACE(sale_date, '-', '') >= :start_date "
                                "AND REPLACE(sale_date, '-', '') <= :end_date ORDER BY order_timestamp DESC, id DESC");
  q->ParamByName("channel").SetAsString(UpperAscii(TrimText(channelCode)));
  q->ParamByName("start_date").SetAsString(ReplaceAll(TrimText(startDate), "-", ""));
  q->ParamByName("end_date").SetAsString(ReplaceAll(TrimText(endDate), "-", ""));
  for (q->Open(); !q->Eof(); q->Next()) orders.push_back(ReadRow(*q));
  q->Close();
}

bool TChannelSalesRepository::GetOrderChannelRef(const std::string& orderId, TSaleHistorySummary& order) {
  auto q = dmDatabase->NewQuery(std::string(kSelect) + " WHERE id = :id");
  q->ParamByName("id").SetAsString(orderId);
  q->Open();
  const bool found = !q->Eof();
  if (found) order = ReadRow(*q);
  q->Close();
  return found;
}

TCartLineList TChannelSalesRepository::LoadOrderCartLines(const std::string& orderId) {
  TCartLineList lines;
  auto q = dmDatabase->NewQuery(
      "SELECT id, menu_name, quantity, unit_price_minor FROM channel_order_items WHERE channel_order_id = :id "
      "ORDER BY item_seq, id");
  q->ParamByName("id").SetAsString(orderId);
  for (q->Open(); !q->Eof(); q->Next()) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = FieldText(*q, "id");
    line->MenuName = FieldText(*q, "menu_name");
    line->Quantity = static_cast<int32_t>(FieldInt(*q, "quantity"));
    line->UnitPrice = FieldInt(*q, "unit_price_minor");
    lines.push_back(std::move(line));
  }
  q->Close();
  auto options = dmDatabase->NewQuery(
      "SELECT option_name, quantity, unit_price_minor FROM channel_order_item_options WHERE channel_order_item_id = "
      ":line_id ORDER BY option_seq, id");
  for (auto& line : lines) {
    options->ParamByName("line_id").SetAsString(line->LineId);
    for (options->Open(); !options->Eof(); options->Next()) {
      TCartLineOption option;
      option.OptionItemName = FieldText(*options, "option_name");
      option.Quantity = static_cast<int32_t>(FieldInt(*options, "quantity", 1));
      option.PriceDelta = FieldInt(*options, "unit_price_minor");
      line->Options.push_back(option);
    }
    options->Close();
  }
  return lines;
}

}  // namespace varnel
