#pragma once
// The import of a collection's sales payload into channel_orders (with its
// items and their options) and channel_sales_daily, in one transaction.
//
// Collection payload (our own shape; amounts whole numbers in minor units):
//   {"channel_code",
//    "orders": [{"channel_order_no", "order_timestamp", "sale_date" ("yyyy-mm-dd"),
//      "order_status", "pay_type", "total_amount", "discount_amount", "delivery_fee",
//      "merchant_delivery_fee", "commission_fee", "payment_fee", "net_payout",
//      "cancel_reason", "shop_id", "shop_name", "currency_code", "currency_minor_unit",
//      "items": [{"menu_name", "quantity", "unit_price", "total_price", "options_text",
//                 "options": [{"name", "quantity", "unit_price"}]}]}],
//    "daily": [{"sale_date", "gross_sales", "net_payout", "order_count", "commission_fee",
//      "delivery_fee", "payment_fee", "other_deductions"}]}
#include <string>

namespace varnel {

class TChannelSalesRepository;

struct TChannelSalesImportResult {
  int OrdersImported = 0;   // new or changed orders
  int OrdersUnchanged = 0;  // already stored as collected
  int DailyRowsImported = 0;
  std::string ErrorMessage;
};

class TChannelSalesSyncService {
 public:
  // Raises "Channel sales repository is required" for none.
  explicit TChannelSalesSyncService(TChannelSalesRepository* repository);
  // False with the result's error when the payload is refused; nothing is
  // stored then. A changed order is stored again and uploaded again.
  bool ImportCollectionPayload(const std::string& expectedChannel, const std::string& payloadJson,
                               TChannelSalesImportResult& result);

 private:
  TChannelSalesRepository* FRepository;
};

}  // namespace varnel
