#include "channels/ChannelSalesSyncService.h"

#include <stdexcept>
#include <vector>

#include "channels/ChannelPayloadFields.h"
#include "channels/ChannelSalesRepository.h"
#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr int64_t kMaxQuantity = 100000;
constexpr size_t kMaxItemsPerOrder = 1000;

struct TOption {
  std::string Name;
  int64_t Quantity = 1, UnitPrice = 0;
};
struct TItem {
  std::string MenuName, OptionsText;
  int64_t Quantity = 1, UnitPrice = 0, TotalPrice = 0;
  std::vector<TOption> Options;
};
struct TOrder {
  std::string OrderNo, Timestamp, SaleDate, Status, PayType, CancelReason, ShopId, ShopName, Currency, Raw;
  int64_t MinorUnit = 0, Total = 0, Discount = 0, DeliveryFee = 0, MerchantFee = 0, Commission = 0, PaymentFee = 0,
          NetPayout = 0;
  std::vector<TItem> Items;
};
struct TDaily {
  std::string SaleDate, Raw;
  int64_t Gross = 0, NetPayout = 0, Orders = 0, Commission = 0, DeliveryFee = 0, PaymentFee = 0, Other = 0;
};

bool IsDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// "yyyy-mm-dd" or "yyyymmdd".
bool IsSaleDate(const std::string& d) {
  if (d.size() == 8) return IsDigits(d);
  return d.size() == 10 && d[4] == '-' && d[7] == '-' && IsDigits(d.substr(0, 4)) && IsDigits(d.substr(5, 2)) &&
         IsDigits(d.substr(8, 2));
}

std::string SaleDate(TPayloadFields& f, const char* what, std::string& error) {
  std::string d = f.RequiredText("sale_date");
  if (f.Ok() && !IsSaleDate(d)) error = std::string(what) + " sale_date is not a date";
  return d;
}

bool ReadItems(const nlohmann::json& order, TOrder& o, std::string& error) {
  const nlohmann::json* items = nullptr;
  if (!PayloadArray(order, "items", items, error)) return false;
  if (items->size() > kMaxItemsPerOrder) {
    error = "order " + o.OrderNo + " has too many items";
    return false;
  }
  for (const auto& item : *items) {
    TItem it;
    TPayloadFields f(item, "item", error);
    it.MenuName = f.RequiredText("menu_name");
    it.Quantity = f.Integer("quantity", 1, kMaxQuantity, 1);
    it.UnitPrice = f.Amount("unit_price");
    // Without a total the line's own product stands in, when it is in range.
    int64_t product = 0;
    const bool productFits = !__builtin_mul_overflow(it.UnitPrice, it.Quantity, &product) &&
                             product >= -kMaxPayloadAmount && product <= kMaxPayloadAmount;
    it.TotalPrice = f.Integer("total_price", -kMaxPayloadAmount, kMaxPayloadAmount, product);
    it.OptionsText = f.Text("options_text");
    if (!f.Ok()) return false;
    const auto total = item.find("total_price");
    if (!productFits && (total == item.end() || total->is_null())) {
      error = "item total_price is out of range";
      return false;
    }
    const nlohmann::json* options = nullptr;
    if (!PayloadArray(item, "options", options, error)) return false;
    if (options->size() > kMaxItemsPerOrder) {
      error = "order " + o.OrderNo + " has too many options";
      return false;
    }
    for (const auto& option : *options) {
      TOption op;
      TPayloadFields g(option, "option", error);
      op.Name = g.RequiredText("name");
      op.Quantity = g.Integer("quantity", 1, kMaxQuantity, 1);
      op.UnitPrice = g.Amount("unit_price");
      if (!g.Ok()) return false;
      it.Options.push_back(std::move(op));
    }
    o.Items.push_back(std::move(it));
  }
  return true;
}

bool ReadPayload(const std::string& channel, const std::string& payloadJson, std::vector<TOrder>& orders,
                 std::vector<TDaily>& daily, std::string& error) {
  nlohmann::json root;
  if (!ParseChannelPayload(payloadJson, "Collection payload", root, error)) return false;
  if (!CheckPayloadChannel(root, channel, "Collection payload channel mismatch", error)) return false;
  const nlohmann::json* list = nullptr;
  if (!PayloadArray(root, "orders", list, error)) return false;
  for (const auto& order : *list) {
    TOrder o;
    TPayloadFields f(order, "order", error);
    o.OrderNo = f.RequiredText("channel_order_no");
    o.SaleDate = SaleDate(f, "order", error);
    o.Timestamp = TrimText(f.Text("order_timestamp"));
    if (o.Timestamp.empty()) o.Timestamp = o.SaleDate;
    o.Status = UpperAscii(TrimText(f.Text("order_status")));
    if (o.Status.empty()) o.Status = "COMPLETED";
    o.PayType = f.Text("pay_type");
    o.Total = f.Amount("total_amount");
    o.Discount = f.Amount("discount_amount");
    o.DeliveryFee = f.Amount("delivery_fee");
    o.MerchantFee = f.Amount("merchant_delivery_fee");
    o.Commission = f.Amount("commission_fee");
    o.PaymentFee = f.Amount("payment_fee");
    o.NetPayout = f.Amount("net_payout");
    o.CancelReason = f.Text("cancel_reason");
    o.ShopId = f.Text("shop_id");
    o.ShopName = f.Text("shop_name");
    o.Currency = UpperAscii(TrimText(f.Text("currency_code")));
    if (o.Currency.empty()) o.Currency = "KRW";
    o.MinorUnit = f.Integer("currency_minor_unit", 0, 4, 0);
    if (!f.Ok() || !error.empty()) return false;
    if (!ReadItems(order, o, error)) return false;
    o.Raw = order.dump();
    orders.push_back(std::move(o));
  }
  if (!PayloadArray(root, "daily", list, error)) return false;
  for (const auto& day : *list) {
    TDaily d;
    TPayloadFields f(day, "daily", error);
    d.SaleDate = SaleDate(f, "daily", error);
    d.Gross = f.Amount("gross_sales");
    d.NetPayout = f.Amount("net_payout");
    d.Orders = f.Integer("order_count", 0, 10'000'000);
    d.Commission = f.Amount("commission_fee");
    d.DeliveryFee = f.Amount("delivery_fee");
    d.PaymentFee = f.Amount("payment_fee");
    d.Other = f.Amount("other_deductions");
    if (!f.Ok() || !error.empty()) return false;
    d.Raw = day.dump();
    daily.push_back(std::move(d));
  }
  return true;
}

// The stored order's id and whether it was collected exactly so before.
bool FindOrder(const std::string& channel, const TOrder& o, std::string& id, bool& same) {
  auto q = dmDatabase->NewQuery(
      "SELECT id, IFNULL(raw_json, '') AS raw FROM channel_orders WHERE channel_code = :code AND channel_order_no = "
      ":no");
  q->ParamByName("code").SetAsString(channel);
  q->ParamByName("no").SetAsString(o.OrderNo);
  q->Open();
  const bool found = !q->Eof();
  if (found) {
    id = FieldText(*q, "id");
    same = FieldText(*q, "raw") == o.Raw;
  }
  q->Close();
  return found;
}

void WriteItems(const std::string& orderId, const TOrder& o, const std::string& now) {
  auto clearOptions = dmDatabase->NewQuery(
      "DELETE FROM channel_order_item_options WHERE channel_order_item_id IN (SELECT id FROM channel_order_items "
      "WHERE channel_order_id = :id)");
  clearOptions->ParamByName("id").SetAsString(orderId);
  clearOptions->ExecSQL();
  auto clearItems = dmDatabase->NewQuery("DELETE FROM channel_order_items WHERE channel_order_id = :id");
  clearItems->ParamByName("id").SetAsString(orderId);
  clearItems->ExecSQL();
  auto item = dmDatabase->NewQuery(
      "INSERT INTO channel_order_items (id, channel_order_id, item_seq, menu_name, quantity, unit_price_minor, "
      "total_price_minor, options_text, created_at) VALUES (:id, :order_id, :seq, :name, :qty, :unit, :total, "
      ":options, :now)");
  auto option = dmDatabase->NewQuery(
      "INSERT INTO channel_order_item_options (id, channel_order_item_id, option_seq, option_name, quantity, "
      "unit_price_minor, created_at) VALUES (:id, :item_id, :seq, :name, :qty, :unit, :now)");
  int seq = 0;
  for (const TItem& it : o.Items) {
    const std::string itemId = TAppId::NewId();
    item->ParamByName("id").SetAsString(itemId);
    item->ParamByName("order_id").SetAsString(orderId);
    item->ParamByName("seq").SetAsInteger(++seq);
    item->ParamByName("name").SetAsString(it.MenuName);
    item->ParamByName("qty").SetAsLargeInt(it.Quantity);
    item->ParamByName("unit").SetAsLargeInt(it.UnitPrice);
    item->ParamByName("total").SetAsLargeInt(it.TotalPrice);
    item->ParamByName("options").SetAsString(it.OptionsText);
    item->ParamByName("now").SetAsString(now);
    item->ExecSQL();
    int optionSeq = 0;
    for (const TOption& op : it.Options) {
      option->ParamByName("id").SetAsString(TAppId::NewId());
      option->ParamByName("item_id").SetAsString(itemId);
      option->ParamByName("seq").SetAsInteger(++optionSeq);
      option->ParamByName("name").SetAsString(op.Name);
      option->ParamByName("qty").SetAsLargeInt(op.Quantity);
      option->ParamByName("unit").SetAsLargeInt(op.UnitPrice);
      option->ParamByName("now").SetAsString(now);
      option->ExecSQL();
    }
  }
}

void WriteOrder(const std::string& channel, const TOrder& o, const std::string& existingId, const std::string& now) {
  const bool update = !existingId.empty();
  const std::string id = update ? existingId : TAppId::NewId();
  auto q = dmDatabase->NewQuery(
      update ? "UPDATE channel_orders SET order_timestamp = :ts, sale_date = :sale_date, currency_code = :currency, "
               "currency_minor_unit = :minor, order_status = :status, pay_type = :pay, total_amount_minor = :total, "
               "discount_amount_minor = :discount, delivery_fee_minor = :delivery, merchant_delivery_fee_minor = "
               ":merchant, commission_fee_minor = :commission, payment_fee_minor = :payment_fee, net_payout_minor = "
               ":net, cancel_reason = :cancel, shop_id = :shop_id, shop_name = :shop_name, raw_json = :raw, "
               "sync_status = 'local_only', local_revision = local_revision + 1, updated_at = :now WHERE id = :id"
             : "INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, "
               "currency_code, currency_minor_unit, order_status, pay_type, total_amount_minor, "
               "discount_amount_minor, delivery_fee_minor, merchant_delivery_fee_minor, commission_fee_minor, "
               "payment_fee_minor, net_payout_minor, cancel_reason, shop_id, shop_name, sync_status, raw_json, "
               "created_at, updated_at) VALUES (:id, :code, :no, :ts, :sale_date, :currency, :minor, :status, :pay, "
               ":total, :discount, :delivery, :merchant, :commission, :payment_fee, :net, :cancel, :shop_id, "
               ":shop_name, 'local_only', :raw, :now, :now)");
  q->ParamByName("id").SetAsString(id);
  if (!update) {
    q->ParamByName("code").SetAsString(channel);
    q->ParamByName("no").SetAsString(o.OrderNo);
  }
  q->ParamByName("ts").SetAsString(o.Timestamp);
  q->ParamByName("sale_date").SetAsString(o.SaleDate);
  q->ParamByName("currency").SetAsString(o.Currency);
  q->ParamByName("minor").SetAsLargeInt(o.MinorUnit);
  q->ParamByName("status").SetAsString(o.Status);
  q->ParamByName("pay").SetAsString(o.PayType);
  q->ParamByName("total").SetAsLargeInt(o.Total);
  q->ParamByName("discount").SetAsLargeInt(o.Discount);
  q->ParamByName("delivery").SetAsLargeInt(o.DeliveryFee);
  q->ParamByName("merchant").SetAsLargeInt(o.MerchantFee);
  q->ParamByName("commission").SetAsLargeInt(o.Commission);
  q->ParamByName("payment_fee").SetAsLargeInt(o.PaymentFee);
  q->ParamByName("net").SetAsLargeInt(o.NetPayout);
  q->ParamByName("cancel").SetAsString(o.CancelReason);
  q->ParamByName("shop_id").SetAsString(o.ShopId);
  q->ParamByName("shop_name").SetAsString(o.ShopName);
  q->ParamByName("raw").SetAsString(o.Raw);
  q->ParamByName("now").SetAsString(now);
  q->ExecSQL();
  WriteItems(id, o, now);
}

void WriteDaily(const std::string& channel, const TDaily& d, const std::string& now) {
  auto q = dmDatabase->NewQuery(
      "INSERT INTO channel_sales_daily (id, channel_code, sale_date, gross_sales_minor, net_payout_minor, "
      "order_count, commission_fee_minor, delivery_fee_minor, payment_fee_minor, other_deductions_minor, "
      "raw_payload_json, created_at, updated_at) VALUES (:id, :code, :sale_date, :gross, :net, :orders, :commission, "
      ":delivery, :payment_fee, :other, :raw, :now, :now) ON CONFLICT(channel_code, sale_date) DO UPDATE SET "
      "gross_sales_minor = excluded.gross_sales_minor, net_payout_minor = excluded.net_payout_minor, order_count = "
      "excluded.order_count, commission_fee_minor = excluded.commission_fee_minor, delivery_fee_minor = "
      "excluded.delivery_fee_minor, payment_fee_minor = excluded.payment_fee_minor, other_deductions_minor = "
      "excluded.other_deductions_minor, raw_payload_json = excluded.raw_payload_json, updated_at = "
      "excluded.updated_at");
  q->ParamByName("id").SetAsString(TAppId::NewId());
  q->ParamByName("code").SetAsString(channel);
  q->ParamByName("sale_date").SetAsString(d.SaleDate);
  q->ParamByName("gross").SetAsLargeInt(d.Gross);
  q->ParamByName("net").SetAsLargeInt(d.NetPayout);
  q->ParamByName("orders").SetAsLargeInt(d.Orders);
  q->ParamByName("commission").SetAsLargeInt(d.Commission);
  q->ParamByName("delivery").SetAsLargeInt(d.DeliveryFee);
  q->ParamByName("payment_fee").SetAsLargeInt(d.PaymentFee);
  q->ParamByName("other").SetAsLargeInt(d.Other);
  q->ParamByName("raw").SetAsString(d.Raw);
  q->ParamByName("now").SetAsString(now);
  q->ExecSQL();
}

}  // namespace

TChannelSalesSyncService::TChannelSalesSyncService(TChannelSalesRepository* repository) : FRepository(repository) {
  if (!FRepository) throw std::invalid_argument("Channel sales repository is required");
}

bool TChannelSalesSyncService::ImportCollectionPayload(const std::string& expectedChannel,
                                                       const std::string& payloadJson,
                                                       TChannelSalesImportResult& result) {
  result = TChannelSalesImportResult();
  const std::string channel = UpperAscii(TrimText(expectedChannel));
  std::vector<TOrder> orders;
  std::vector<TDaily> daily;
  if (channel.empty()) {
    result.ErrorMessage = "Collection payload channel mismatch";
    return false;
  }
  if (!ReadPayload(channel, payloadJson, orders, daily, result.ErrorMessage)) return false;
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    for (const TOrder& o : orders) {
      std::string id;
      bool same = false;
      if (FindOrder(channel, o, id, same) && same) {
        ++result.OrdersUnchanged;
        continue;
      }
      WriteOrder(channel, o, id, now);
      ++result.OrdersImported;
    }
    for (const TDaily& d : daily) WriteDaily(channel, d, now);
    result.DailyRowsImported = static_cast<int>(daily.size());
  });
  return true;
}

}  // namespace varnel
