#include "data/ItemSalesShares.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/AmountMath.h"
#include "core/SqlLayer.h"
#include "core/StrUtils.h"
#include "data/SalesTypes.h"

namespace varnel {

namespace {

// Each paid sale's total is shared over its items by what they are worth
// (their price less their own discounts). A part of a table paid by an
// amount, equal shares, a prepayment or the balance is one line of its own
// amount: it pays for the table's units that no part by items paid (for all
// of the table's items when none is left), by their worth, and the last
// such part of a table that was settled counts those units. A part by items
// pays for its own lines.

constexpr const char* kCounted =
    " upper(COALESCE(o.order_status, '')) NOT IN ('CANCELLED', 'REFUNDED') "
    "AND lower(COALESCE(o.payment_status, '')) = 'paid' ";

std::string Text(const TSqlQuery& q, int i) { return SqlValueAsString(q.FieldValue(i)); }
int64_t Int(const TSqlQuery& q, int i) { return SqlValueAsLargeInt(q.FieldValue(i), q.FieldNameAt(i)); }

// Sums overflow the way the database's SUM does: with an error, not a wrap.
void Add(int64_t& to, int64_t v) { to = CheckedAddAmount(to, v); }

struct TMenuSums {
  int64_t Quantity = 0;
  int64_t Amount = 0;
};
using TMenuKey = std::pair<std::string, std::string>;  // store, menu name

struct TWeightedLine {
  std::string Name;
  int64_t Quantity = 0;
  int64_t Worth = 0;
};

// The amounts from paidBefore to paidBefore + total shared over the lines by
// worth: of any amount, each line takes what the lines up to it take less
// what those before it take, so the shares add up to it; several payments
// for the same lines add up to what their sum would give. Lines worth
// nothing at all share alike.
void ShareOver(std::map<TMenuKey, TMenuSums>& menus, const std::string& store, int64_t total,
               const std::vector<TWeightedLine>& lines, bool countQuantity, int64_t paidBefore = 0) {
  if (lines.empty()) return;
  TWideAmount worthSum = 0;
  for (const TWeightedLine& l : lines) worthSum += l.Worth > 0 ? l.Worth : 0;
  const bool alike = worthSum <= 0;
  if (alike) worthSum = static_cast<TWideAmount>(lines.size());
  const TWideAmount before = paidBefore;
  const TWideAmount after = before + total;
  TWideAmount upTo = 0;
  TWideAmount givenBefore = 0, givenAfter = 0;
  for (const TWeightedLine& l : lines) {
    upTo += alike ? 1 : (l.Worth > 0 ? l.Worth : 0);
    const TWideAmount takenBefore = before * upTo / worthSum;
    const TWideAmount takenAfter = after * upTo / worthSum;
    TMenuSums& sums = menus[{store, l.Name}];
    Add(sums.Amount, NarrowAmount((takenAfter - givenAfter) - (takenBefore - givenBefore)));
    if (countQuantity) Add(sums.Quantity, l.Quantity);
    givenBefore = takenBefore;
    givenAfter = takenAfter;
  }
}

const std::string kCountedParts =
    std::string("SELECT o.order_id FROM orders o WHERE o.parent_table_order_id = :tid AND") + kCounted +
    "AND NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.order_id AND COALESCE(i.menu_id, '') <> "
    "'dutch_pay') ORDER BY o.placed_at DESC, o.order_id DESC LIMIT 1";

// A table's units as the parts by amount pay for them.
struct TTableUnits {
  std::vector<TWeightedLine> Unpaid;  // the units no part by items paid
  std::vector<TWeightedLine> All;     // every unit ordered
  std::string Counter;                // the part that counts the unpaid units, once the table is settled
  int64_t Shared = 0;                 // what the day's parts by amount shared over them so far
};

int64_t WorthOf(const TCartLine& line) {
  try {
    return std::max<int64_t>(line.NetLineAmount(), 0);
  } catch (const std::exception&) {
    return 0;  // a line beyond the amounts any sale holds is worth nothing here
  }
}

TTableUnits ReadTableUnits(const TItemSalesNewQuery& newQuery, const std::string& tableOrderId) {
  TTableUnits units;
  bool settled = false;
  {
    auto q = newQuery("SELECT status FROM table_orders WHERE table_order_id = :tid");
    q->ParamByName("tid").SetAsString(tableOrderId);
    q->Open();
    settled = !q->Eof() && SameTextAscii(TrimText(Text(*q, 0)), "closed");
    q->Close();
  }
  auto q = newQuery(
      "SELECT i.menu_name_snapshot, i.quantity, i.paid_quantity, i.price_snapshot, i.auto_discount_kind, "
      "i.auto_discount_value, i.auto_discount_min_quantity, i.manual_discount_kind, i.manual_discount_value, "
      "(SELECT COALESCE(SUM(p.price_delta_snapshot * p.quantity), 0) FROM table_order_item_options p WHERE "
      "p.table_order_item_id = i.table_order_item_id) FROM table_order_items i WHERE i.table_order_id = :tid "
      "ORDER BY i.created_at, i.rowid");
  q->ParamByName("tid").SetAsString(tableOrderId);
  for (q->Open(); !q->Eof(); q->Next()) {
    TCartLine line;
    line.MenuName = Text(*q, 0);
    line.Quantity = static_cast<int32_t>(std::clamp<int64_t>(Int(*q, 1), 0, INT32_MAX));
    const int32_t paid = static_cast<int32_t>(std::clamp<int64_t>(Int(*q, 2), 0, line.Quantity));
    line.UnitPrice = Int(*q, 3);
    line.AutoDiscount.Source = dsAutoMenuRule;
    line.AutoDiscount.Kind = TextToDiscountKind(Text(*q, 4));
    line.AutoDiscount.Value = Int(*q, 5);
    line.AutoDiscount.MinQuantity = static_cast<int32_t>(std::clamp<int64_t>(Int(*q, 6), 0, INT32_MAX));
    line.ManualDiscount.Kind = TextToDiscountKind(Text(*q, 7));
    line.ManualDiscount.Value = Int(*q, 8);
    if (const int64_t options = Int(*q, 9); options != 0) {
      TCartLineOption option;
      option.OptionItemName = "options";
      option.PriceDelta = options;
      option.Quantity = 1;
      line.AddOption(option);
    }
    if (line.Quantity <= 0) continue;
    units.All.push_back({line.MenuName, line.Quantity, WorthOf(line)});
    const int32_t unpaid = line.Quantity - paid;
    if (unpaid <= 0) continue;
    TCartLine rest;
    int64_t worth = 0;
    if (CutCartLine(line, paid, unpaid, rest))
      worth = WorthOf(rest);
    else if (line.Quantity > 0)
      worth = static_cast<int64_t>(static_cast<TWideAmount>(WorthOf(line)) * unpaid / line.Quantity);
    units.Unpaid.push_back({line.MenuName, unpaid, worth});
  }
  q->Close();
  if (settled) {
    auto last = newQuery(kCountedParts);
    last->ParamByName("tid").SetAsString(tableOrderId);
    last->Open();
    if (!last->Eof()) units.Counter = Text(*last, 0);
    last->Close();
  }
  return units;
}

struct TSale {
  std::string BusinessDate;
  std::string Store;
  std::string OrderId;
  std::string TableOrderId;
  int64_t Total = 0;
  std::vector<TWeightedLine> Lines;
};

std::vector<TSale> ReadSales(const TItemSalesNewQuery& newQuery, const std::string& start, const std::string& end,
                             const std::string& storeId) {
  std::vector<TSale> sales;
  auto q = newQuery(
      std::string("SELECT o.business_date, o.store_profile_id, o.order_id, COALESCE(o.parent_table_order_id, ''), "
                  "COALESCE(o.total_amount, 0), COALESCE(i.menu_id, ''), i.menu_name_snapshot, "
                  "COALESCE(i.quantity, 0), COALESCE(i.line_total_amount, 0), COALESCE(i.line_discount_amount, 0) "
                  "FROM orders o JOIN order_items i ON i.order_id = o.order_id WHERE o.business_date >= :start AND "
                  "o.business_date <= :end AND") +
      kCounted + (storeId.empty() ? "" : "AND o.store_profile_id = :store ") +
      "ORDER BY o.business_date, o.order_id, i.display_sort_order, i.rowid");
  q->ParamByName("start").SetAsString(start);
  q->ParamByName("end").SetAsString(end);
  if (!storeId.empty()) q->ParamByName("store").SetAsString(storeId);
  for (q->Open(); !q->Eof(); q->Next()) {
    const std::string orderId = Text(*q, 2);
    if (sales.empty() || sales.back().OrderId != orderId)
      sales.push_back({Text(*q, 0), Text(*q, 1), orderId, TrimText(Text(*q, 3)), Int(*q, 4), {}});
    if (SameTextAscii(TrimText(Text(*q, 5)), "dutch_pay")) continue;
    const int64_t gross = Int(*q, 8);
    const int64_t discount = Int(*q, 9);
    sales.back().Lines.push_back({Text(*q, 6), Int(*q, 7), gross > discount ? gross - discount : 0});
  }
  q->Close();
  return sales;
}

}  // namespace

std::vector<TItemSalesRow> TItemSalesShares::Count(const TItemSalesNewQuery& newQuery, const std::string& start,
                                                   const std::string& end, const std::string& storeId) {
  const std::vector<TSale> sales = ReadSales(newQuery, start, end, storeId);
  std::map<TMenuKey, TMenuSums> menus;
  // A table's parts of one day share its units from what that day's parts
  // paid before them, as the day's own count would.
  std::map<std::string, TTableUnits> tables;
  std::string day;
  std::optional<bool> haveTables;
  for (const TSale& sale : sales) {
    if (sale.BusinessDate != day) {
      tables.clear();
      day = sale.BusinessDate;
    }
    if (!sale.Lines.empty()) {
      ShareOver(menus, sale.Store, sale.Total, sale.Lines, true);
      continue;
    }
    if (sale.TableOrderId.empty()) continue;
    if (!haveTables) {
      // A file whose tables were never used has no table orders to read.
      auto q = newQuery(
          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('table_orders', "
          "'table_order_items', 'table_order_item_options')");
      q->Open();
      haveTables = !q->Eof() && Int(*q, 0) == 3;
      q->Close();
    }
    if (!*haveTables) continue;
    auto it = tables.find(sale.TableOrderId);
    if (it == tables.end()) it = tables.emplace(sale.TableOrderId, ReadTableUnits(newQuery, sale.TableOrderId)).first;
    TTableUnits& units = it->second;
    if (!units.Unpaid.empty())
      ShareOver(menus, sale.Store, sale.Total, units.Unpaid, SameTextAscii(units.Counter, sale.OrderId),
                units.Shared);
    else
      ShareOver(menus, sale.Store, sale.Total, units.All, false, units.Shared);
    units.Shared = CheckedAddAmount(units.Shared, sale.Total);
  }
  std::vector<TItemSalesRow> rows;
  rows.reserve(menus.size());
  for (const auto& [key, sums] : menus) rows.push_back({key.first, key.second, sums.Quantity, sums.Amount});
  return rows;
}

void TItemSalesShares::SortBest(std::vector<TItemSalesRow>& rows, const std::string& sortKey) {
  const bool byAmount = sortKey == "amount";
  std::sort(rows.begin(), rows.end(), [byAmount](const TItemSalesRow& a, const TItemSalesRow& b) {
    const auto ka = byAmount ? std::pair{a.Amount, a.Quantity} : std::pair{a.Quantity, a.Amount};
    const auto kb = byAmount ? std::pair{b.Amount, b.Quantity} : std::pair{b.Quantity, b.Amount};
    if (ka != kb) return ka > kb;
    return std::tie(a.MenuName, a.StoreId) < std::tie(b.MenuName, b.StoreId);
  });
}

}  // namespace varnel
