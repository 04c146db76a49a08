// The table moves of the table order store: checks and writes behind moving
// a table's order to an empty table, merging two tables' orders and
// splitting lines onto an empty table. Callers run each write inside their
// own transaction and roll it back when a write answers false.
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "data/OrderRepository.h"
#include "tables/TableOrderRepository.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

using TBind = TAppDbUtils::TBind;

// Raises the revision of a changed table order in the statement that changes it.
constexpr const char* kNextRevision = "local_revision = COALESCE(local_revision, 1) + 1";

// Outer spaces and letter case do not count, so " ab12" and "AB12" are one id. Two blank ids would
// match as well, which is why the checks below test for blank ids before they compare.
bool SameId(const std::string& a, const std::string& b) { return SameTextAscii(TrimText(a), TrimText(b)); }

// The item columns a copy takes as stored (all but those it sets itself),
// read from the schema, so that a copy keeps every column an upgrade added.
std::string CopiedItemColumns() {
  // Has to agree with the columns that the INSERTs in RekeyTableOrderItems and
  // CopyItemToTableOrder name by hand. A column named there but not here would be listed twice;
  // one named here but not there would be left out of the copy and get its default.
  static const std::set<std::string> kOwn = {"table_order_item_id",
                                             "table_order_id",
                                             "quantity",
                                             "paid_quantity",
                                             "manual_discount_value",
                                             "order_discount_allocated_amount",
                                             "service_charge_allocated_amount",
                                             "created_at",
                                             "updated_at"};
  std::string columns;
  auto q = dmDatabase->NewQuery("PRAGMA table_info(table_order_items)");
  for (q->Open(); !q->Eof(); q->Next()) {
    const std::string name = q->FieldByName("name").AsString();
    if (kOwn.count(name)) continue;
    // The leading comma lets the result follow the hand-written column list directly, and an empty
    // result still leaves valid SQL. The same text serves the INSERT list and the SELECT list, so
    // the columns line up in both.
    columns += ", \"" + name + "\"";
  }
  q->Close();
  return columns;
}

// The moved part's share of a whole-line amount: value x moved / quantity,
// rounded down. Used in the copy and, subtracted, on the line that stays.
std::string ShareOf(const std::string& column) {
  // Multiplying comes before dividing so that the fraction is lost only once: 100 with 1 of 3
  // moved gives 100 * 1 / 3 = 33, and the staying line keeps 100 - 33 = 67. The CASE keeps a
  // stored quantity of zero or less from becoming the divisor. The statement around it must bind
  // :moved.
  return "(" + column + " * :moved / CASE WHEN quantity > 0 THEN quantity ELSE 1 END)";
}

// The discounts one part of a split line carries, as SplitCartLine divided them.
void BindPartDiscounts(TSqlQuery& q, const TCartLine& part) {
  q.ParamByName("auto_kind").SetAsString(DiscountKindToText(part.AutoDiscount.Kind));
  q.ParamByName("auto_value").SetAsLargeInt(part.AutoDiscount.Value);
  q.ParamByName("manual_kind").SetAsString(DiscountKindToText(part.ManualDiscount.Kind));
  q.ParamByName("manual_value").SetAsLargeInt(part.ManualDiscount.Value);
}
// The four parameters here are those BindPartDiscounts sets, so the two change together.
constexpr const char* kPartDiscounts =
    "auto_discount_kind = :auto_kind, auto_discount_value = :auto_value, manual_discount_kind = :manual_kind, "
    "manual_discount_value = :manual_value";

// The pointer is borrowed from the list and holds only as long as the list does. Empty entries are
// skipped, and null means that no line has this id.
const TCartLine* FindLine(const TCartLineList& lines, const std::string& lineId) {
  for (const auto& line : lines)
    if (line && SameId(line->LineId, lineId)) return line.get();
  return nullptr;
}

// With a stamp, both times of the copied options become that stamp; with null they keep their own,
// since the cleared parameter is NULL and COALESCE falls through to the stored column. The source
// line's options stay as they are.
void CopyOptions(const std::string& fromItemId, const std::string& toItemId, const std::string* stamp) {
  // The ids are collected first because every copy needs its own new id, so the options are
  // inserted one by one. Reading them in display order also inserts them in that order.
  const std::vector<std::string> optionIds = TAppDbUtils::ColumnTexts(
      "SELECT table_order_item_option_id FROM table_order_item_options WHERE table_order_item_id = :id "
      "ORDER BY display_sort_order, table_order_item_option_id",
      [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(fromItemId); });
  for (const std::string& optionId : optionIds)
    TAppDbUtils::ExecBound(
        "INSERT INTO table_order_item_options (table_order_item_option_id, table_order_item_id, option_group_id, "
        "option_item_id, option_group_name_snapshot, option_item_name_snapshot, price_delta_snapshot, quantity, "
        "display_sort_order, created_at, updated_at) SELECT :new_id, :item, "
        "CASE WHEN trim(option_group_id) = '' THEN NULL ELSE option_group_id END, "
        "CASE WHEN trim(option_item_id) = '' THEN NULL ELSE option_item_id END, "
        "CASE WHEN trim(option_group_name_snapshot) = '' THEN NULL ELSE option_group_name_snapshot END, "
        "option_item_name_snapshot, price_delta_snapshot, quantity, display_sort_order, COALESCE(:stamp, created_at), "
        "COALESCE(:stamp, updated_at) FROM table_order_item_options WHERE table_order_item_option_id = :id",
        [&](TSqlQuery& q) {
          q.ParamByName("new_id").SetAsString(TAppId::NewId());
          q.ParamByName("item").SetAsString(toItemId);
          q.ParamByName("id").SetAsString(optionId);
          if (stamp)
            q.ParamByName("stamp").SetAsString(*stamp);
          else
            q.ParamByName("stamp").Clear();
        });
}

}  // namespace

// ---- checks ----

bool TTableOrderRepository::TableExists(const std::string& tableId) {
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM restaurant_tables WHERE table_id = :id",
                                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableId); }) > 0;
}

// Answers 0 when the order may move, otherwise the code of the first test that fails. tableOrderId
// is filled just before the 0, so after a refusal it is empty.
uint8_t TTableOrderRepository::ValidateTableTransfer(const std::string& fromTableId, const std::string& toTableId,
                                                     std::string& tableOrderId) {
  tableOrderId.clear();
  if (IsBlank(fromTableId)) return 1;
  if (IsBlank(toTableId)) return 2;
  if (SameId(fromTableId, toTableId)) return 3;
  // A destination that names no table cannot take the order either.
  if (!TableExists(toTableId)) return 2;
  // Several active orders are refused like none at all, because the move needs exactly one order
  // to take.
  if (CountActiveTableOrders(fromTableId) != 1) return 4;
  if (HasActiveTableOrder(toTableId)) return 5;
  TActiveTableOrderSnapshot s;
  LoadActiveTableOrder(fromTableId, s);
  if (!s.Found) return 6;
  tableOrderId = s.TableOrderId;
  return 0;
}

// Tests run from cheap to costly: the ids themselves, then the counts, then the loaded orders. The
// ids are handed out only with the answer 0, while a snapshot may stay filled after a refusal, for
// instance with code 7 or 8.
uint8_t TTableOrderRepository::ValidateTableMerge(const std::string& primaryTableId,
                                                  const std::string& secondaryTableId, std::string& primaryTableOrderId,
                                                  std::string& secondaryTableOrderId,
                                                  TActiveTableOrderSnapshot& primarySnapshot,
                                                  TActiveTableOrderSnapshot& secondarySnapshot) {
  // RunTableMove calls this twice with the same variables, so what the first run left has to be
  // cleared before the second run fills them again.
  primaryTableOrderId.clear();
  secondaryTableOrderId.clear();
  primarySnapshot = TActiveTableOrderSnapshot{};
  secondarySnapshot = TActiveTableOrderSnapshot{};
  if (IsBlank(primaryTableId)) return 1;
  if (IsBlank(secondaryTableId)) return 2;
  if (SameId(primaryTableId, secondaryTableId)) return 3;
  if (CountActiveTableOrders(primaryTableId) != 1) return 4;
  if (CountActiveTableOrders(secondaryTableId) != 1) return 5;
  LoadActiveTableOrder(primaryTableId, primarySnapshot);
  if (!primarySnapshot.Found) return 6;
  LoadActiveTableOrder(secondaryTableId, secondarySnapshot);
  if (!secondarySnapshot.Found) return 6;
  // MergeTableOrders writes guests and total but no discount columns, so an order discount of the
  // secondary would stay behind on its closed order. One on either side is enough to refuse.
  if (primarySnapshot.OrderDiscount.Kind != dkNone || secondarySnapshot.OrderDiscount.Kind != dkNone) return 7;
  const std::string& p = primarySnapshot.TableOrderId;
  const std::string& s = secondarySnapshot.TableOrderId;
  // Both orders are tested, since a paid line or an open split on either one blocks the merge.
  if (HasPaidItems(p) || HasPaidItems(s) || HasOpenSplitSettlement(p) || HasOpenSplitSettlement(s)) return 8;
  primaryTableOrderId = p;
  secondaryTableOrderId = s;
  return 0;
}

// Answers 0 when the split may go ahead, with the order id, snapshot and store profile filled for
// SplitTableOrder. Those outputs are set along the way, so after a later refusal they may hold
// values and the code alone decides.
uint8_t TTableOrderRepository::ValidateTableSplit(const std::string& fromTableId, const std::string& toTableId,
                                                  const std::vector<TSplitItemInput>& items, std::string& tableOrderId,
                                                  TActiveTableOrderSnapshot& snapshot, std::string& storeProfileId) {
  tableOrderId.clear();
  snapshot = TActiveTableOrderSnapshot{};
  storeProfileId.clear();
  if (IsBlank(fromTableId)) return 1;
  if (IsBlank(toTableId)) return 2;
  if (SameId(fromTableId, toTableId)) return 3;
  if (!TableExists(toTableId)) return 2;
  if (CountActiveTableOrders(fromTableId) != 1) return 4;
  if (HasActiveTableOrder(toTableId)) return 5;
  LoadActiveTableOrder(fromTableId, snapshot);
  if (!snapshot.Found) return 6;
  tableOrderId = snapshot.TableOrderId;
  // SplitTableOrder stores this profile on the new table order, so an order without one is refused
  // here, with the same code as an order that could not be loaded.
  GetStoreProfileIdOfTableOrder(tableOrderId, storeProfileId);
  if (IsBlank(storeProfileId)) return 6;
  if (snapshot.OrderDiscount.Kind != dkNone) return 7;
  if (HasOpenSplitSettlement(tableOrderId)) return 8;
  if (HasOpenPrePayment(tableOrderId)) return 9;
  if (HasPaidItems(tableOrderId) || GetSettledAmountForTable(fromTableId) >= 1) return 10;
  int64_t requested = 0;
  // Summed in 64 bits, so that large quantities do not overflow. An empty list or a single item of
  // 0 gives code 11; quantities 3 and 0 add up to 3, pass this test and are refused by the item
  // loop with code 12.
  for (const auto& item : items) requested += item.Quantity;
  if (items.empty() || requested < 1) return 11;
  std::vector<std::string> seen;
  std::vector<std::pair<const TTableOrderLineSnapshot*, int32_t>> parts;
  for (const auto& item : items) {
    if (IsBlank(item.TableOrderItemId) || item.Quantity < 1) return 12;
    // A line may be named once only. Two requests for 2 pieces of a line of 3 would each pass the
    // quantity test below, yet together ask for 4.
    for (const auto& earlier : seen)
      if (SameId(earlier, item.TableOrderItemId)) return 12;
    seen.push_back(item.TableOrderItemId);
    const TTableOrderLineSnapshot* line = nullptr;
    for (const auto& l : snapshot.Lines)
      if (SameId(l.TableOrderItemId, item.TableOrderItemId)) line = &l;
    if (!line || item.Quantity > line->Quantity) return 12;
    // Only part of a line needs its discounts divided; 3 of 3 moves the line as it is. The
    // pointers kept here lead into snapshot.Lines, which must not change until the loop below is
    // done.
    if (item.Quantity < line->Quantity) parts.emplace_back(line, item.Quantity);
  }
  for (const auto& [line, moved] : parts) {
    TCartLine movedPart, stayingPart;
    // A trial run whose parts are thrown away. It finds a line that cannot be divided before
    // anything is written; SplitTableOrder divides the lines again when it moves them.
    if (!SplitCartLine(CartLineOf(*line), moved, movedPart, stayingPart)) return 14;
  }
  return 0;
}

// ---- writes ----

bool TTableOrderRepository::MoveTableOrderToTable(const std::string& tableOrderId, const std::string& toTableId) {
  if (IsBlank(tableOrderId) || IsBlank(toTableId)) return false;
  // The status condition leaves a closed order where it is: no row changes, the count is 0 and the
  // answer is false. The lines hang on the table order's id, not on the table, so they need no
  // update.
  const int64_t changed =
      TAppDbUtils::ExecBound(std::string("UPDATE table_orders SET table_id = :table, updated_at = :now, ") +
                                 kNextRevision + " WHERE table_order_id = :id AND status = 'active'",
                             [&](TSqlQuery& q) {
                               q.ParamByName("table").SetAsString(toTableId);
                               q.ParamByName("now").SetAsString(TAppClock::NowIso());
                               q.ParamByName("id").SetAsString(tableOrderId);
                             });
  if (changed < 1) return false;
  TWebOrderSnapshotDirty::MarkDirty();
  return true;
}

// Gives every line of the order a new id while the rest of its content stays, paid quantity and
// times included. The order of the lines survives because the times are kept and the copies are
// inserted in reading order, which settles ties by rowid.
void TTableOrderRepository::RekeyTableOrderItems(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return;
  // In the order the lines are read back (rowid breaks a tie of one second),
  // so the copies keep it.
  const std::vector<std::string> itemIds = TAppDbUtils::ColumnTexts(
      "SELECT table_order_item_id FROM table_order_items WHERE table_order_id = :id "
      "ORDER BY created_at, rowid",
      [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableOrderId); });
  const std::string columns = CopiedItemColumns();
  for (const std::string& itemId : itemIds) {
    const std::string newId = TAppId::NewId();
    TAppDbUtils::ExecBound(
        "INSERT INTO table_order_items (table_order_item_id, table_order_id, quantity, paid_quantity, "
        "manual_discount_value, order_discount_allocated_amount, service_charge_allocated_amount, created_at, "
        "updated_at" +
            columns +
            ") SELECT :new_id, table_order_id, quantity, paid_quantity, manual_discount_value, "
            "order_discount_allocated_amount, service_charge_allocated_amount, created_at, updated_at" +
            columns + " FROM table_order_items WHERE table_order_item_id = :id",
        [&](TSqlQuery& q) {
          q.ParamByName("new_id").SetAsString(newId);
          q.ParamByName("id").SetAsString(itemId);
        });
    // Null keeps the options' own times, as the line above keeps its own.
    CopyOptions(itemId, newId, nullptr);
    // Deleted last, because the copy and its options are both read by the old id.
    TAppDbUtils::ExecBound("DELETE FROM table_order_items WHERE table_order_item_id = :id",
                           [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(itemId); });
  }
}

// Guests and total are written as given, not worked out from the lines, so the caller has to add
// them up. A false can come after lines have already moved, and then only the caller's rollback
// restores them.
bool TTableOrderRepository::MergeTableOrders(const std::string& primaryTableOrderId,
                                             const std::string& secondaryTableOrderId, int32_t guestCount,
                                             int64_t totalAmount) {
  if (IsBlank(primaryTableOrderId) || IsBlank(secondaryTableOrderId) ||
      SameId(primaryTableOrderId, secondaryTableOrderId))
    return false;
  const std::string now = TAppClock::NowIso();
  const TBind both = [&](TSqlQuery& q) {
    q.ParamByName("primary").SetAsString(primaryTableOrderId);
    q.ParamByName("secondary").SetAsString(secondaryTableOrderId);
  };
  // New line ids, so that the secondary's order row keeps its own lines
  // when the primary's order row is saved with the merged ones.
  RekeyTableOrderItems(secondaryTableOrderId);
  // Has to come after the new ids are given: it moves whatever lines the secondary holds, and from
  // here on they can no longer be told apart from the primary's by their table order.
  TAppDbUtils::ExecBound("UPDATE table_order_items SET table_order_id = :primary WHERE table_order_id = :secondary",
                         both);
  TAppDbUtils::ExecBound(
      "UPDATE table_order_settlements SET table_order_id = :primary WHERE table_order_id = :secondary", both);
  TAppDbUtils::ExecBound("UPDATE orders SET parent_table_order_id = :primary WHERE parent_table_order_id = :secondary",
                         both);
  // Exactly one row must change. If the primary is gone or no longer active the count is 0, and
  // the false makes the caller undo the moved lines.
  if (TAppDbUtils::ExecBound(std::string("UPDATE table_orders SET guest_count = :guests, total_amount = :total, "
                                         "updated_at = :now, ") +
                                 kNextRevision + " WHERE table_order_id = :primary AND status = 'active'",
                             [&](TSqlQuery& q) {
                               q.ParamByName("primary").SetAsString(primaryTableOrderId);
                               q.ParamByName("guests").SetAsInteger(guestCount);
                               q.ParamByName("total").SetAsLargeInt(totalAmount);
                               q.ParamByName("now").SetAsString(now);
                             }) != 1)
    return false;
  // The secondary's row stays as a closed record with the note 'merged'. Its guests, total and
  // order id are not touched, so they still show what it held before the merge.
  if (TAppDbUtils::ExecBound(std::string("UPDATE table_orders SET status = 'closed', closed_at = :now, updated_at = "
                                         ":now, note = 'merged', ") +
                                 kNextRevision + " WHERE table_order_id = :secondary AND status = 'active'",
                             [&](TSqlQuery& q) {
                               q.ParamByName("secondary").SetAsString(secondaryTableOrderId);
                               q.ParamByName("now").SetAsString(now);
                             }) != 1)
    return false;
  TWebOrderSnapshotDirty::MarkDirty();
  return true;
}

// Puts the given quantity of a line on another table order as a new, unpaid line. The source line
// is not reduced here; SplitTableOrder does that afterwards. newItemId may be null, and otherwise
// stays empty when the answer is false.
bool TTableOrderRepository::CopyItemToTableOrder(const std::string& itemId, const std::string& destTableOrderId,
                                                 int32_t quantity, std::string* newItemId) {
  if (newItemId) newItemId->clear();
  if (IsBlank(itemId) || IsBlank(destTableOrderId) || quantity < 1) return false;
  const std::string now = TAppClock::NowIso();
  const std::string newId = TAppId::NewId();
  const std::string columns = CopiedItemColumns();
  // The allocated amounts are shared out by quantity: of 90 on a line of 3, moving 1 takes 30 and
  // moving all 3 takes 90. The manual discount value is copied whole, so for part of a line
  // SplitTableOrder overwrites it. An unknown itemId selects nothing, and the count of 0 is
  // answered with false.
  const int64_t inserted = TAppDbUtils::ExecBound(
      "INSERT INTO table_order_items (table_order_item_id, table_order_id, quantity, paid_quantity, "
      "manual_discount_value, order_discount_allocated_amount, service_charge_allocated_amount, created_at, "
      "updated_at" +
          columns + ") SELECT :new_id, :dest, :moved, 0, manual_discount_value, " +
          ShareOf("order_discount_allocated_amount") + ", " + ShareOf("service_charge_allocated_amount") +
          ", :now, :now" + columns + " FROM table_order_items WHERE table_order_item_id = :id",
      [&](TSqlQuery& q) {
        q.ParamByName("new_id").SetAsString(newId);
        q.ParamByName("dest").SetAsString(destTableOrderId);
        q.ParamByName("moved").SetAsInteger(quantity);
        q.ParamByName("now").SetAsString(now);
        q.ParamByName("id").SetAsString(itemId);
      });
  if (inserted != 1) return false;
  // The copy is a new line, so its options take the same new time as the line, unlike in
  // RekeyTableOrderItems.
  CopyOptions(itemId, newId, &now);
  if (newItemId) *newItemId = newId;
  return true;
}

// Opens a new table order on the destination, moves the requested lines one by one, then stores
// both totals or closes the source if nothing is left on it. A false can come halfway through,
// with rows already written and newTableOrderId already set, so the id counts only when the answer
// is true.
bool TTableOrderRepository::SplitTableOrder(const std::string& sourceTableOrderId, const std::string& fromTableId,
                                            const std::string& toTableId, const std::string& storeProfileId,
                                            const std::vector<TSplitItemInput>& items, std::string& newTableOrderId) {
  newTableOrderId.clear();
  if (IsBlank(sourceTableOrderId) || IsBlank(fromTableId) || IsBlank(toTableId) || items.empty()) return false;
  const std::string now = TAppClock::NowIso();
  newTableOrderId = TAppId::NewId();
  // Starts with no guests, no order id, no discount and a total of 0. It has to be active already,
  // since SetTableOrderTotal further down changes active orders only.
  TAppDbUtils::ExecBound(
      "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, note, "
      "total_amount, order_discount_kind, order_discount_value, order_discount_reason, synced_at, created_at, "
      "updated_at, closed_at) VALUES (:id, :table, :store, NULL, 0, 'active', NULL, 0, 'none', 0, NULL, NULL, :now, "
      ":now, NULL)",
      [&](TSqlQuery& q) {
        q.ParamByName("id").SetAsString(newTableOrderId);
        q.ParamByName("table").SetAsString(toTableId);
        q.ParamByName("store").SetAsString(storeProfileId);
        q.ParamByName("now").SetAsString(now);
      });

  // The lines as the sale prices them, to divide their discounts.
  const TCartLineList sourceLines = TOrderRepository().LoadCartLines(sourceTableOrderId, true);
  for (const auto& item : items) {
    // The line as stored; the request may spell its id in another case.
    std::string itemId;
    // Read again from the table instead of relying on the earlier check. Both stay 0 and itemId
    // stays empty when the line is not on this order.
    int64_t quantity = 0, paid = 0;
    {
      auto q = dmDatabase->NewQuery(
          "SELECT table_order_item_id, quantity, paid_quantity FROM table_order_items WHERE table_order_id = :order "
          "AND table_order_item_id = :id COLLATE NOCASE LIMIT 1");
      q->ParamByName("order").SetAsString(sourceTableOrderId);
      q->ParamByName("id").SetAsString(TrimText(item.TableOrderItemId));
      q->Open();
      if (!q->Eof()) {
        itemId = q->Field(0).AsString();
        quantity = q->Field(1).AsLargeInt();
        paid = q->Field(2).AsLargeInt();
      }
      q->Close();
    }
    // A line with a paid part does not move at all, not even its unpaid pieces.
    if (itemId.empty() || paid > 0) return false;
    if (item.Quantity < 1 || item.Quantity > quantity - paid) return false;
    // Part of a line: both parts take their share of its discounts, so that
    // the two tables owe together what the one owed.
    TCartLine movedPart, stayingPart;
    // sourceLines was loaded before the loop wrote anything, so the line found here still has its
    // full quantity and undivided discounts.
    const TCartLine* line = FindLine(sourceLines, itemId);
    // A whole line skips the division, so it can move even when it is not found in sourceLines.
    // For part of a line, a missing line or a failed division ends the split.
    if (item.Quantity < quantity && (!line || !SplitCartLine(*line, item.Quantity, movedPart, stayingPart)))
      return false;
    std::string copyId;
    // Copied before the source line is reduced or deleted, because the copy reads its quantity and
    // amounts from that row.
    if (!CopyItemToTableOrder(itemId, newTableOrderId, item.Quantity, &copyId)) return false;
    if (item.Quantity < quantity) {
      // The copy came with the discounts of the undivided line; here it gets those of the moved
      // part.
      if (TAppDbUtils::ExecBound(
              std::string("UPDATE table_order_items SET ") + kPartDiscounts + " WHERE table_order_item_id = :id",
              [&](TSqlQuery& q) {
                BindPartDiscounts(q, movedPart);
                q.ParamByName("id").SetAsString(copyId);
              }) != 1)
        return false;
      // SQL reads the old row on the right of every assignment, so ShareOf still divides by the
      // quantity before the move. With 1 of 3 moved and 100 allocated, 100 - 33 = 67 stays,
      // matching the 33 on the copy; dividing by the new quantity 2 would take off 50 and lose 17.
      // The WHERE clause refuses to go below the paid quantity, which shows as a count of 0.
      const int64_t changed = TAppDbUtils::ExecBound(
          std::string("UPDATE table_order_items SET quantity = quantity - :moved, ") + kPartDiscounts +
              ", order_discount_allocated_amount = order_discount_allocated_amount - " +
              ShareOf("order_discount_allocated_amount") +
              ", service_charge_allocated_amount = service_charge_allocated_amount - " +
              ShareOf("service_charge_allocated_amount") +
              ", updated_at = :now WHERE table_order_item_id = :id AND quantity - :moved >= paid_quantity",
          [&](TSqlQuery& q) {
            BindPartDiscounts(q, stayingPart);
            q.ParamByName("moved").SetAsInteger(item.Quantity);
            q.ParamByName("now").SetAsString(now);
            q.ParamByName("id").SetAsString(itemId);
          });
      if (changed != 1) return false;
    } else {
      // The whole line went over with its discounts and full allocated amounts, so nothing is left
      // to keep here.
      TAppDbUtils::ExecBound("DELETE FROM table_order_items WHERE table_order_item_id = :id",
                             [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(itemId); });
    }
  }

  // Both totals are worked out after the loop because they are read from the stored lines, which
  // have to be in their final place by then.
  const int64_t sourceTotal = ComputeTableOrderTotal(sourceTableOrderId);
  const int64_t newTotal = ComputeTableOrderTotal(newTableOrderId);
  if (!SetTableOrderTotal(newTableOrderId, newTotal)) return false;
  // Rows are counted instead of testing sourceTotal for 0, since the lines that stay may add up to
  // 0 and the order must then remain open.
  const bool linesRemain =
      TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_order_items WHERE table_order_id = :id",
                             [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(sourceTableOrderId); }) > 0;
  if (linesRemain) {
    // With lines left the source stays active with its smaller total. Otherwise the branch below
    // closes it, so that it no longer counts as an active order of the table.
    if (!SetTableOrderTotal(sourceTableOrderId, sourceTotal)) return false;
  } else if (TAppDbUtils::ExecBound(std::string("UPDATE table_orders SET status = 'closed', total_amount = 0, "
                                                "closed_at = :now, updated_at = :now, note = 'split', ") +
                                        kNextRevision + " WHERE table_order_id = :id AND status = 'active'",
                                    [&](TSqlQuery& q) {
                                      q.ParamByName("now").SetAsString(now);
                                      q.ParamByName("id").SetAsString(sourceTableOrderId);
                                    }) != 1) {
    return false;
  }
  TWebOrderSnapshotDirty::MarkDirty();
  return true;
}

namespace {

// One column of an active table order, with a new revision; true when that
// order was changed.
bool UpdateActiveTableOrder(const std::string& tableOrderId, const char* column,
                            const std::function<void(TSqlParam&)>& bindValue) {
  // The column name is joined into the SQL text, so it must be a fixed name from the code, as in
  // the two callers below; the value itself is bound. An order that is closed or unknown changes
  // no row.
  const int64_t changed = TAppDbUtils::ExecBound(std::string("UPDATE table_orders SET ") + column +
                                                     " = :value, updated_at = :now, " + kNextRevision +
                                                     " WHERE table_order_id = :id AND status = 'active'",
                                                 [&](TSqlQuery& q) {
                                                   // The caller's function picks the type of the value,
                                                   // so one statement serves both the numeric total and
                                                   // the text id.
                                                   bindValue(q.ParamByName("value"));
                                                   q.ParamByName("now").SetAsString(TAppClock::NowIso());
                                                   q.ParamByName("id").SetAsString(tableOrderId);
                                                 });
  if (changed != 1) return false;
  TWebOrderSnapshotDirty::MarkDirty();
  return true;
}

}  // namespace

// The total is stored as given, 0 included; it is not compared with the lines. False means a blank
// id or an order that is not active.
bool TTableOrderRepository::SetTableOrderTotal(const std::string& tableOrderId, int64_t totalAmount) {
  if (IsBlank(tableOrderId)) return false;
  return UpdateActiveTableOrder(tableOrderId, "total_amount", [&](TSqlParam& p) { p.SetAsLargeInt(totalAmount); });
}

// A blank orderId is refused, so this can set or replace the link to an order but not remove it.
bool TTableOrderRepository::SetTableOrderOrderId(const std::string& tableOrderId, const std::string& orderId) {
  if (IsBlank(tableOrderId) || IsBlank(orderId)) return false;
  return UpdateActiveTableOrder(tableOrderId, "order_id", [&](TSqlParam& p) { p.SetAsString(orderId); });
}

// The output is empty for a blank id or an unknown table order. The status is not looked at, so a
// closed order still gives its profile.
void TTableOrderRepository::GetStoreProfileIdOfTableOrder(const std::string& tableOrderId,
                                                          std::string& storeProfileId) {
  storeProfileId.clear();
  if (IsBlank(tableOrderId)) return;
  auto q = dmDatabase->NewQuery("SELECT store_profile_id FROM table_orders WHERE table_order_id = :id");
  q->ParamByName("id").SetAsString(tableOrderId);
  q->Open();
  if (!q->Eof()) storeProfileId = FieldText(*q, "store_profile_id");
  q->Close();
}

int64_t TTableOrderRepository::ComputeTableOrderTotal(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return 0;
  // The full quantity, paid part included; order discount, service charge
  // and tax stay out.
  int64_t total = 0;
  // Lines with a quantity of 0 or less add nothing. Net amounts of 900 and 350 give 1250; an order
  // without lines gives 0.
  for (const auto& line : TOrderRepository().LoadCartLines(tableOrderId, true))
    if (line->Quantity > 0) total += line->NetLineAmount();
  return total;
}

}  // namespace varnel
