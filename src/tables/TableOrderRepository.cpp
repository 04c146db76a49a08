/*
 * Keeps the running orders of restaurant tables in the database: the order row, its item lines
 * with their options, and the settlements that pay for parts of it. An editor loads the active
 * order of a table, changes the cart and saves it back with the revision it loaded; payments then
 * raise paid quantities and add settlement rows, and refunds undo that. Each UPDATE of
 * table_orders here raises local_revision, which is how a save or cancel notices that another
 * editor came first. Loaded carts hold just the unpaid units, so saving adds the paid ones back.
 * Saving, closing, reopening, cancelling and settling also mark the web order snapshot dirty.
 */
#include "tables/TableOrderRepository.h"

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

namespace {

using TBind = TAppDbUtils::TBind;

std::string Fmt(const char* pattern, const std::string& arg) { return FormatSafe(pattern, {arg}); }

// The items the where fragment (of this file) picks, as ordered: every unit
// in Quantity beside the paid ones, the line's own discounts, and its
// options when asked for.
void LoadOrderedLines(const std::string& where, const TBind& bind, std::vector<TTableOrderLineSnapshot>& lines,
                      bool withOptions = true) {
  auto q = dmDatabase->NewQuery();
  // Lines written by one save share their created_at, so rowid decides among them and gives back
  // the order in which the cart was written. The where fragment is pasted into the statement, so
  // it may hold only fixed text; values come in through bind.
  q->SetSql("SELECT * FROM table_order_items WHERE " + where + " ORDER BY created_at, rowid");
  bind(*q);
  for (q->Open(); !q->Eof(); q->Next()) {
    TTableOrderLineSnapshot l;
    l.TableOrderItemId = q->FieldByName("table_order_item_id").AsString();
    l.MenuId = q->FieldByName("menu_id").AsString();
    l.MenuName = q->FieldByName("menu_name_snapshot").AsString();
    l.UnitPrice = q->FieldByName("price_snapshot").AsLargeInt();
    l.PaidQuantity = q->FieldByName("paid_quantity").AsInteger();
    l.Quantity = q->FieldByName("quantity").AsInteger();
    // The source is not stored with the discount; it follows from which group of columns the
    // values came from. Manual discounts have no minimum quantity column, so that field is filled
    // for the automatic one alone.
    l.AutoDiscount.Source = dsAutoMenuRule;
    l.AutoDiscount.Kind = TextToDiscountKind(q->FieldByName("auto_discount_kind").AsString());
    l.AutoDiscount.Value = q->FieldByName("auto_discount_value").AsLargeInt();
    l.AutoDiscount.MinQuantity = q->FieldByName("auto_discount_min_quantity").AsInteger();
    l.AutoDiscount.Reason = q->FieldByName("auto_discount_reason").AsString();
    l.ManualDiscount.Source = dsManual;
    l.ManualDiscount.Kind = TextToDiscountKind(q->FieldByName("manual_discount_kind").AsString());
    l.ManualDiscount.Value = q->FieldByName("manual_discount_value").AsLargeInt();
    l.ManualDiscount.Reason = q->FieldByName("manual_discount_reason").AsString();
    // A row without a stored treatment counts as taxable, and the text parser is not asked about
    // blank text.
    const std::string treatment = TrimText(q->FieldByName("tax_treatment_snapshot").AsString());
    l.TaxTreatment = treatment.empty() ? TTaxTreatment::ttTaxable : TaxTreatmentFromText(treatment);
    l.TaxDefinitionCode = q->FieldByName("tax_definition_code_snapshot").AsString();
    l.TaxDefinitionId = q->FieldByName("tax_definition_id_snapshot").AsString();
    // A missing rate is kept apart from a rate of 0: HasTaxRate is false for NULL, while a stored
    // 0 gives HasTaxRate true with TaxRateBp 0. Code that reads TaxRateBp alone cannot tell the
    // two apart.
    const auto rate = q->FieldByName("tax_rate_bp_snapshot");
    l.HasTaxRate = !rate.IsNull();
    l.TaxRateBp = l.HasTaxRate ? rate.AsInteger() : 0;
    // The column is looked up first, so a result without is_takeaway reads as not takeaway instead
    // of asking for a field that is not there.
    l.IsTakeaway = q->HasField("is_takeaway") && q->FieldByName("is_takeaway").AsLargeInt() != 0;
    lines.push_back(std::move(l));
  }
  q->Close();
  if (!withOptions || lines.empty()) return;
  // The options of every line picked, in one query: a large order is read in
  // two statements, not one a line.
  std::map<std::string, size_t> byId;
  // Positions are stored rather than copies, so the option loop below can append straight to the
  // line in the vector. The vector must not be reordered or shrunk between here and the end of
  // that loop.
  for (size_t i = 0; i < lines.size(); ++i) byId.emplace(lines[i].TableOrderItemId, i);
  // The same where fragment picks the lines again inside the subquery, so it must use plain
  // columns of table_order_items. Sorting by display_sort_order gives each line its options in the
  // order they were saved; the option id only settles ties.
  q->SetSql("SELECT * FROM table_order_item_options WHERE table_order_item_id IN (SELECT table_order_item_id FROM "
            "table_order_items WHERE " + where + ") ORDER BY table_order_item_id, display_sort_order, "
            "table_order_item_option_id");
  // SetSql put a new statement in q, so the parameters named in the where fragment have to be
  // bound a second time.
  bind(*q);
  for (q->Open(); !q->Eof(); q->Next()) {
    const auto line = byId.find(q->FieldByName("table_order_item_id").AsString());
    // The two statements run one after the other, so an option may belong to a line that the first
    // one did not return; it is skipped.
    if (line == byId.end()) continue;
    TTableOrderLineOptionSnapshot o;
    o.OptionGroupId = q->FieldByName("option_group_id").AsString();
    o.OptionItemId = q->FieldByName("option_item_id").AsString();
    o.OptionGroupName = q->FieldByName("option_group_name_snapshot").AsString();
    o.OptionItemName = q->FieldByName("option_item_name_snapshot").AsString();
    o.PriceDelta = q->FieldByName("price_delta_snapshot").AsLargeInt();
    o.Quantity = q->FieldByName("quantity").AsInteger();
    lines[line->second].Options.push_back(std::move(o));
  }
  q->Close();
}

// The unpaid lines of a table order, each at its unpaid rest: the units
// after the paid ones, with their share of the line's discounts.
void LoadLines(const std::string& tableOrderId, std::vector<TTableOrderLineSnapshot>& lines) {
  // The filter drops lines that are paid in full. A caller that must know about those, as
  // CancelActiveTableOrder does, has to ask table_order_items itself.
  LoadOrderedLines("table_order_id = :id AND paid_quantity < quantity",
                   [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableOrderId); }, lines);
  for (auto& l : lines) {
    const int32_t ordered = l.Quantity;
    // From here Quantity means the units still to pay. With 5 ordered and 2 paid it becomes 3, and
    // SaveActiveTableOrder later relies on this when it adds the paid 2 back.
    l.Quantity = ordered - l.PaidQuantity;
    // With nothing paid the rest is the whole line, so its discounts already fit and no cut is
    // needed.
    if (l.PaidQuantity <= 0) continue;
    TTableOrderLineSnapshot whole = l;
    // The copy was taken after Quantity had been reduced, so the ordered count goes back in before
    // the cut. For 5 ordered and 2 paid, the whole line of 5 is cut after the first 2 units for a
    // length of 3; cutting a line of 3 there would share out the discounts over the wrong count.
    whole.Quantity = ordered;
    TCartLine rest;
    if (CutCartLine(CartLineOf(whole), l.PaidQuantity, l.Quantity, rest)) {
      l.AutoDiscount = rest.AutoDiscount;
      l.ManualDiscount = rest.ManualDiscount;
    } else {
      // Only a payment this program refuses leaves such a rest.
      LogLine("TableOrderRepository: the unpaid rest of item " + l.TableOrderItemId +
              " cannot carry its discounts; shown with the line's own");
    }
  }
}

}  // namespace

// Reads one item as it was ordered: Quantity covers paid and unpaid units together, unlike the
// lines in an active order's snapshot, and Options stays empty. The item must belong to the named
// order. On false the line is left in its default state, because it is reset before the first
// check.
bool TTableOrderRepository::LoadOrderedLine(const std::string& tableOrderId, const std::string& tableOrderItemId,
                                            TTableOrderLineSnapshot& line) {
  line = TTableOrderLineSnapshot{};
  if (IsBlank(tableOrderId) || IsBlank(tableOrderItemId)) return false;
  std::vector<TTableOrderLineSnapshot> found;
  LoadOrderedLines("table_order_id = :order AND table_order_item_id = :id",
                   [&](TSqlQuery& q) {
                     q.ParamByName("order").SetAsString(tableOrderId);
                     q.ParamByName("id").SetAsString(tableOrderItemId);
                   },
                   found, false);
  // Exactly one row is accepted; an unknown item, or one that belongs to another order, finds none
  // and ends here.
  if (found.size() != 1) return false;
  line = std::move(found[0]);
  return true;
}

namespace {

// Closes the chosen active rows; "where" is a fixed fragment of this file.
int64_t CloseRows(const std::string& where, const std::string& now, const TBind& bind) {
  // The status test sits in the shared statement, so closing twice changes nothing the second time
  // and the returned count covers only rows that were still active. The fragment follows an AND,
  // so a fragment with a top-level OR needs its own parentheses. The parameter now is bound here
  // and the caller's bind adds the rest.
  return TAppDbUtils::ExecBound("UPDATE table_orders SET status = 'closed', closed_at = :now, updated_at = :now, "
                   "local_revision = COALESCE(local_revision, 1) + 1 WHERE status = 'active' AND " + where,
                   [&](TSqlQuery& q) {
                     q.ParamByName("now").SetAsString(now);
                     bind(q);
                   });
}

}  // namespace

// Quantity is taken as it stands, so the result covers the ordered units for a line from
// LoadOrderedLine but only the unpaid rest for a line from LoadLines. PaidQuantity is not carried
// over; a caller that needs it must keep the snapshot.
TCartLine CartLineOf(const TTableOrderLineSnapshot& line) {
  TCartLine cart;
  cart.LineId = line.TableOrderItemId;
  cart.MenuId = line.MenuId;
  cart.MenuName = line.MenuName;
  cart.UnitPrice = line.UnitPrice;
  cart.Quantity = line.Quantity;
  cart.AutoDiscount = line.AutoDiscount;
  cart.ManualDiscount = line.ManualDiscount;
  cart.TaxTreatment = line.TaxTreatment;
  cart.TaxDefinitionId = line.TaxDefinitionId;
  cart.TaxDefinitionCode = line.TaxDefinitionCode;
  cart.IsTakeaway = line.IsTakeaway;
  for (const TTableOrderLineOptionSnapshot& o : line.Options)
    cart.Options.push_back(
        {o.OptionGroupId, o.OptionItemId, o.OptionGroupName, o.OptionItemName, o.PriceDelta, o.Quantity});
  return cart;
}

// More than one is treated as an error by the load and save methods, so this count serves both as
// an existence test and as their check for duplicates.
int32_t TTableOrderRepository::CountActiveTableOrders(const std::string& tableId) {
  return static_cast<int32_t>(TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_orders WHERE table_id = :id AND status = 'active'",
                                        [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableId); }));
}

bool TTableOrderRepository::HasActiveTableOrder(const std::string& tableId) {
  return CountActiveTableOrders(tableId) > 0;
}

// Counts orders, not tables: a table with two active rows adds two.
int TTableOrderRepository::CountAllActiveTableOrders() {
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT COUNT(*) AS cnt FROM table_orders WHERE status = 'active'");
  q->Open();
  int count = q->Eof() ? 0 : static_cast<int>(q->FieldByName("cnt").AsLargeInt());
  q->Close();
  return count;
}

// Lines are read only when an order was found. The head has been reset by then, so a table without
// an active order leaves an empty snapshot with Found false. It throws when the table has several
// active orders.
void TTableOrderRepository::LoadActiveTableOrder(const std::string& tableId, TActiveTableOrderSnapshot& snapshot) {
  LoadActiveTableOrderHead(tableId, snapshot);
  if (snapshot.Found) LoadLines(snapshot.TableOrderId, snapshot.Lines);
}

// Fills the order row without its lines, which is enough for a save, since that reads the paid
// quantities on its own.
void TTableOrderRepository::LoadActiveTableOrderHead(const std::string& tableId,
                                                     TActiveTableOrderSnapshot& snapshot) {
  snapshot = TActiveTableOrderSnapshot{};
  const int32_t count = CountActiveTableOrders(tableId);
  // Choosing one of several active orders could hide the items or payments of the others, so
  // loading stops until the duplicates are resolved.
  if (count > 1)
    throw std::runtime_error(Fmt("Multiple active table orders were found for table %s. Resolve duplicate active "
                                 "sessions before continuing.",
                                 tableId));
  if (count == 0) return;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT * FROM table_orders WHERE table_id = :id AND status = 'active' "
      "ORDER BY updated_at DESC, created_at DESC, table_order_id DESC LIMIT 1");
  q->ParamByName("id").SetAsString(tableId);
  q->Open();
  // The row counted above may be gone by the time this query runs; the snapshot then stays at its
  // reset state, the same answer as for no order.
  if (q->Eof()) return;
  snapshot.Found = true;
  snapshot.TableOrderId = q->FieldByName("table_order_id").AsString();
  snapshot.TableId = q->FieldByName("table_id").AsString();
  snapshot.OrderId = q->FieldByName("order_id").AsString();
  snapshot.GuestCount = q->FieldByName("guest_count").AsInteger();
  snapshot.TotalAmount = q->FieldByName("total_amount").AsLargeInt();
  snapshot.Status = q->FieldByName("status").AsString();
  const auto rev = q->FieldByName("local_revision");
  // A row without a revision counts as revision 1. The updates use COALESCE(local_revision, 1) for
  // the same reason, so the value handed out here matches the one a later save compares with.
  snapshot.LocalRevision = rev.IsNull() ? 1 : rev.AsLargeInt();
  snapshot.UpdatedAt = q->FieldByName("updated_at").AsString();
  snapshot.OrderDiscount.Kind = TextToDiscountKind(q->FieldByName("order_discount_kind").AsString());
  snapshot.OrderDiscount.Value = q->FieldByName("order_discount_value").AsLargeInt();
  snapshot.OrderDiscount.Reason = q->FieldByName("order_discount_reason").AsString();
  q->Close();
}

// Finds the table of the order first and then loads whatever is active on that table, so the
// duplicate check applies here too. An order that is closed, cancelled or unknown leaves an empty
// snapshot.
void TTableOrderRepository::LoadActiveSnapshotOfTableOrder(const std::string& tableOrderId,
                                                           TActiveTableOrderSnapshot& snapshot) {
  snapshot = TActiveTableOrderSnapshot{};
  if (TrimText(tableOrderId).empty()) return;
  std::string tableId;
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT table_id FROM table_orders WHERE table_order_id = :id");
    q->ParamByName("id").SetAsString(tableOrderId);
    q->Open();
    if (q->Eof()) return;
    tableId = q->Field(0).AsString();
    q->Close();
  }
  LoadActiveTableOrder(tableId, snapshot);
  // The table may have moved on to another order. If A is closed and B is now active on the same
  // table, asking for A loads B, and this test throws B away instead of returning it under the
  // wrong id.
  if (snapshot.TableOrderId != tableOrderId) snapshot = TActiveTableOrderSnapshot{};
}

// Writes the cart as the active order of the table, creating the order if there is none. A
// negative expectedRevision turns the revision check off; 0 stands for an editor that saw no order
// and conflicts with an existing one at revision 1 or higher; a larger value must equal the stored
// revision. On a conflict it returns false with newRevision 0 and writes nothing. Lines without an
// id get one, and the caller's cart keeps it.
bool TTableOrderRepository::SaveActiveTableOrder(const std::string& storeProfileId, const std::string& tableId,
                                                 const std::string& orderId, int32_t guestCount, int64_t totalAmount,
                                                 const TOrderDiscountState& orderDiscount, TCartLineList& lines,
                                                 int64_t expectedRevision, int64_t& newRevision) {
  newRevision = 0;
  // One timestamp serves the order, its lines and their options. Lines written in one save
  // therefore tie on created_at, which LoadOrderedLines counts on when it falls back to rowid.
  const std::string now = TAppClock::NowIso();
  // LoadActiveTableOrderHead makes the same check; testing here first gives the user the message
  // about saving.
  if (CountActiveTableOrders(tableId) > 1)
    throw std::runtime_error(Fmt("Multiple active table orders were found for table %s. Resolve duplicate active "
                                 "sessions before saving.",
                                 tableId));
  TActiveTableOrderSnapshot current;
  LoadActiveTableOrderHead(tableId, current);
  // An editor holding a revision saw an order; when that order has since been
  // paid, cancelled or moved, its save must not open a new one.
  if (!current.Found && expectedRevision >= 1) return false;
  // With revision 4 loaded and 5 now stored, the save is refused before anything is written. An
  // editor that expected no order passes 0 and is refused in the same way.
  if (current.Found && expectedRevision >= 0 && expectedRevision != current.LocalRevision) return false;
  // The id is kept across saves, because settlements, items and part orders point at it.
  const std::string tableOrderId = current.Found ? current.TableOrderId : TAppId::NewId();

  // Sets only the parameters that the INSERT and both forms of the UPDATE have in common. The
  // table, store and expected revision are bound where their statement names them.
  auto bindHeader = [&](TSqlQuery& q) {
    q.ParamByName("id").SetAsString(tableOrderId);
    q.ParamByName("order_id").SetAsString(orderId);
    q.ParamByName("guest_count").SetAsInteger(guestCount);
    q.ParamByName("total_amount").SetAsLargeInt(totalAmount);
    q.ParamByName("kind").SetAsString(DiscountKindToText(orderDiscount.Kind));
    q.ParamByName("value").SetAsLargeInt(orderDiscount.Value);
    TAppDbUtils::SetParamTextOrNull(q.ParamByName("reason"), orderDiscount.Reason);
    q.ParamByName("now").SetAsString(now);
  };
  if (!current.Found) {
    // A new order starts at revision 1, the value that newRevision reports below and that a NULL
    // revision is read as.
    TAppDbUtils::ExecBound(
        "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, guest_count, status, note, "
        "total_amount, order_discount_kind, order_discount_value, order_discount_reason, synced_at, created_at, "
        "updated_at, closed_at, local_revision) VALUES (:id, :table_id, :store, :order_id, :guest_count, 'active', "
        "NULL, :total_amount, :kind, :value, :reason, NULL, :now, :now, NULL, 1)",
        [&](TSqlQuery& q) {
          bindHeader(q);
          q.ParamByName("table_id").SetAsString(tableId);
          q.ParamByName("store").SetAsString(storeProfileId);
        });
  } else {
    // Status, table, store and created_at are left out, so a save cannot reopen an order or move
    // it to another table.
    const std::string update =
        "UPDATE table_orders SET order_id = :order_id, guest_count = :guest_count, total_amount = :total_amount, "
        "order_discount_kind = :kind, order_discount_value = :value, order_discount_reason = :reason, "
        "updated_at = :now, local_revision = COALESCE(local_revision, 1) + 1 WHERE table_order_id = :id";
    if (expectedRevision < 0) {
      TAppDbUtils::ExecBound(update, bindHeader);
    } else {
      // The revision is tested again inside the UPDATE, so a change made after the head was loaded
      // is noticed as well. No row changed means another writer came first, and the method leaves
      // before the lines are touched.
      const int64_t changed = TAppDbUtils::ExecBound(update + " AND COALESCE(local_revision, 1) = :expected", [&](TSqlQuery& q) {
        bindHeader(q);
        q.ParamByName("expected").SetAsLargeInt(expectedRevision);
      });
      if (changed == 0) return false;
    }
  }
  // Repeats the arithmetic of the UPDATE: a loaded revision of 4 becomes 5. The caller passes this
  // value as the expected revision of its next save.
  newRevision = current.Found ? current.LocalRevision + 1 : 1;

  // The paid quantities have to be read before the deletes below, since the rows that hold them
  // are removed and written again. Without them a save would turn paid units back into unpaid
  // ones.
  std::map<std::string, int64_t> paidById;
  if (current.Found) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT table_order_item_id, paid_quantity FROM table_order_items WHERE table_order_id = :id");
    q->ParamByName("id").SetAsString(tableOrderId);
    for (q->Open(); !q->Eof(); q->Next()) paidById[q->Field(0).AsString()] = q->Field(1).AsLargeInt();
    q->Close();
  }
  // Ids are given out before savedIds is built, so new lines are in the set too and never enter it
  // as blank text. The id goes into the caller's cart, so the next save recognises the same line.
  for (auto& line : lines)
    if (TrimText(line->LineId).empty()) line->LineId = TAppId::NewId();
  std::set<std::string> savedIds;
  for (const auto& line : lines) savedIds.insert(line->LineId);
  // Lines left out of the cart that carry a paid part stay, reduced to that
  // part, so refunds and remaining amounts keep seeing what was paid; every
  // other line is written again from the cart. The unpaid ones go in one
  // statement (their options with them), so a large order is not deleted
  // line by line.
  if (current.Found)
    TAppDbUtils::ExecBound("DELETE FROM table_order_items WHERE table_order_id = :order AND paid_quantity <= 0",
                           [&](TSqlQuery& q) { q.ParamByName("order").SetAsString(tableOrderId); });
  for (const auto& [id, paid] : paidById) {
    // Rows with nothing paid are already gone through the single DELETE above.
    if (paid <= 0) continue;
    // A paid line that is still in the cart is deleted here and inserted again below under the
    // same id with its paid quantity. One that left the cart shrinks instead: 5 ordered with 2
    // paid becomes 2 of 2, which LoadLines no longer lists as unpaid.
    if (savedIds.count(id))
      TAppDbUtils::ExecBound("DELETE FROM table_order_items WHERE table_order_item_id = :id",
                             [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(id); });
    else
      TAppDbUtils::ExecBound("UPDATE table_order_items SET quantity = paid_quantity, updated_at = :now "
                             "WHERE table_order_item_id = :id AND quantity <> paid_quantity",
                             [&](TSqlQuery& q) {
                               q.ParamByName("id").SetAsString(id);
                               q.ParamByName("now").SetAsString(now);
                             });
  }

  // Both statements are built once and run again for each line or option, so a parameter that is
  // not set in a round could still hold the value of the round before.
  auto items = dmDatabase->NewQuery(
      "INSERT INTO table_order_items (table_order_item_id, table_order_id, menu_id, menu_name_snapshot, quantity, "
      "paid_quantity, price_snapshot, auto_discount_kind, auto_discount_value, auto_discount_min_quantity, "
      "auto_discount_reason, manual_discount_kind, manual_discount_value, manual_discount_reason, "
      "tax_treatment_snapshot, tax_definition_code_snapshot, tax_definition_id_snapshot, tax_rate_bp_snapshot, "
      "order_discount_allocated_amount, service_charge_allocated_amount, is_takeaway, note, created_at, updated_at) "
      "VALUES (:id, :order, :menu_id, :menu_name, :quantity, :paid, :price, :auto_kind, :auto_value, :auto_min, "
      ":auto_reason, :manual_kind, :manual_value, :manual_reason, :treatment, :tax_code, :tax_id, :tax_rate, "
      ":order_alloc, :service_alloc, :takeaway, NULL, :now, :now)");
  auto options = dmDatabase->NewQuery(
      "INSERT INTO table_order_item_options (table_order_item_option_id, table_order_item_id, option_group_id, "
      "option_item_id, option_group_name_snapshot, option_item_name_snapshot, price_delta_snapshot, quantity, "
      "display_sort_order, created_at, updated_at) VALUES (:id, :item, :group_id, :item_id, :group_name, "
      ":item_name, :delta, :quantity, :sort, :now, :now)");
  for (const auto& line : lines) {
    const auto found = paidById.find(line->LineId);
    // The paid count comes from the database and not from the cart, so a cart cannot change what
    // was paid. A line that is new to the order starts at 0.
    const int64_t paid = found == paidById.end() ? 0 : found->second;
    TSqlQuery& q = *items;
    q.ParamByName("id").SetAsString(line->LineId);
    q.ParamByName("order").SetAsString(tableOrderId);
    q.ParamByName("menu_id").SetAsString(line->MenuId);
    q.ParamByName("menu_name").SetAsString(line->MenuName);
    // The cart holds unpaid units while the column holds the ordered ones. A line loaded as 3
    // unpaid with 2 paid is stored as 5; if the user raised it to 4, it is stored as 6 with 2
    // paid.
    q.ParamByName("quantity").SetAsLargeInt(line->Quantity + paid);
    q.ParamByName("paid").SetAsLargeInt(paid);
    q.ParamByName("price").SetAsLargeInt(line->UnitPrice);
    q.ParamByName("auto_kind").SetAsString(DiscountKindToText(line->AutoDiscount.Kind));
    q.ParamByName("auto_value").SetAsLargeInt(line->AutoDiscount.Value);
    q.ParamByName("auto_min").SetAsInteger(line->AutoDiscount.MinQuantity);
    TAppDbUtils::SetParamTextOrNull(q.ParamByName("auto_reason"), line->AutoDiscount.Reason);
    q.ParamByName("manual_kind").SetAsString(DiscountKindToText(line->ManualDiscount.Kind));
    q.ParamByName("manual_value").SetAsLargeInt(line->ManualDiscount.Value);
    TAppDbUtils::SetParamTextOrNull(q.ParamByName("manual_reason"), line->ManualDiscount.Reason);
    q.ParamByName("treatment").SetAsString(TaxTreatmentToText(line->TaxTreatment));
    TAppDbUtils::SetParamTextOrNull(q.ParamByName("tax_code"), line->TaxDefinitionCode);
    TAppDbUtils::SetParamTextOrNull(q.ParamByName("tax_id"), line->TaxDefinitionId);
    // An unknown rate is written as NULL and not as 0, so LoadOrderedLines can tell them apart
    // again. Clear is needed because the statement is reused and the previous line may have set a
    // rate.
    if (line->HasTaxRateBp)
      q.ParamByName("tax_rate").SetAsInteger(line->TaxRateBp);
    else
      q.ParamByName("tax_rate").Clear();
    q.ParamByName("order_alloc").SetAsLargeInt(line->OrderDiscountAllocated);
    q.ParamByName("service_alloc").SetAsLargeInt(line->ServiceChargeAllocated);
    q.ParamByName("takeaway").SetAsInteger(line->IsTakeaway ? 1 : 0);
    q.ParamByName("now").SetAsString(now);
    q.ExecSQL();
    // Counting starts again for each line, so an option's sort value is its place within its own
    // line.
    int sort = 0;
    for (const auto& o : line->Options) {
      TSqlQuery& p = *options;
      // Options get a new id on each save, unlike lines, so an option row's id must not be kept as
      // a lasting reference.
      p.ParamByName("id").SetAsString(TAppId::NewId());
      p.ParamByName("item").SetAsString(line->LineId);
      TAppDbUtils::SetParamTextOrNull(p.ParamByName("group_id"), o.OptionGroupId);
      TAppDbUtils::SetParamTextOrNull(p.ParamByName("item_id"), o.OptionItemId);
      TAppDbUtils::SetParamTextOrNull(p.ParamByName("group_name"), o.OptionGroupName);
      // An option without a name takes the name of its menu item, so the stored name is blank only
      // if the menu name is blank too.
      p.ParamByName("item_name").SetAsString(TrimText(o.OptionItemName).empty() ? line->MenuName : o.OptionItemName);
      p.ParamByName("delta").SetAsLargeInt(o.PriceDelta);
      p.ParamByName("quantity").SetAsInteger(o.Quantity);
      p.ParamByName("sort").SetAsInteger(sort++);
      p.ParamByName("now").SetAsString(now);
      p.ExecSQL();
    }
  }
  TWebOrderSnapshotDirty::MarkDirty();
  return true;
}

// Saves with revision -1, so the cart replaces the stored lines whatever revision they have.
// Several active orders on the table still raise the error from SaveActiveTableOrder. The new
// revision is not handed back.
void TTableOrderRepository::SaveActiveTableOrderOrRaise(const std::string& storeProfileId, const std::string& tableId,
                                                        const std::string& orderId, int32_t guestCount,
                                                        int64_t totalAmount, const TOrderDiscountState& orderDiscount,
                                                        TCartLineList& lines) {
  int64_t revision = 0;
  if (!SaveActiveTableOrder(storeProfileId, tableId, orderId, guestCount, totalAmount, orderDiscount, lines, -1,
                            revision))
    throw ETableOrderRevisionConflict(
        Fmt("Failed to save active table order for table %s (revision conflict).", tableId));
}

// Lists order rows of one store in any status, so a reader also learns of orders that were closed
// or cancelled. Lines and the order discount are not filled in.
void TTableOrderRepository::ListTableOrdersUpdatedSince(const std::string& storeProfileId,
                                                        const std::string& sinceUpdatedAt,
                                                        std::vector<TActiveTableOrderSnapshot>& rows) {
  rows.clear();
  auto q = dmDatabase->NewQuery();
  // The bound is inclusive: a reader that passes the last UpdatedAt it saw gets that row again,
  // but does not miss another row with the same timestamp. It must therefore accept repeats. The
  // order id keeps rows with equal times in a fixed order.
  q->SetSql(
      "SELECT table_order_id, table_id, order_id, guest_count, total_amount, status, local_revision, updated_at "
      "FROM table_orders WHERE store_profile_id = :store AND updated_at >= :since "
      "ORDER BY updated_at, table_order_id");
  q->ParamByName("store").SetAsString(storeProfileId);
  q->ParamByName("since").SetAsString(TrimText(sinceUpdatedAt));
  for (q->Open(); !q->Eof(); q->Next()) {
    TActiveTableOrderSnapshot s;
    s.Found = true;
    s.TableOrderId = q->FieldByName("table_order_id").AsString();
    s.TableId = q->FieldByName("table_id").AsString();
    s.OrderId = q->FieldByName("order_id").AsString();
    s.GuestCount = q->FieldByName("guest_count").AsInteger();
    s.TotalAmount = q->FieldByName("total_amount").AsLargeInt();
    s.Status = q->FieldByName("status").AsString();
    const auto rev = q->FieldByName("local_revision");
    s.LocalRevision = rev.IsNull() ? 1 : rev.AsLargeInt();
    s.UpdatedAt = q->FieldByName("updated_at").AsString();
    rows.push_back(std::move(s));
  }
  q->Close();
}

// Closes the active orders of a table after payment. With order A named, rows linked to A and rows
// without an order id are closed, while a row linked to B stays active. With a blank order id,
// each active row of the table is closed.
void TTableOrderRepository::CloseActiveTableOrder(const std::string& tableId, const std::string& orderId) {
  const std::string now = TAppClock::NowIso();
  const std::string paidOrder = TrimText(orderId);
  int64_t changed = 0;
  // With a paid order named, another guest's unpaid order on the table stays open.
  if (!paidOrder.empty())
    changed = CloseRows("table_id = :table AND (order_id = :order OR order_id IS NULL OR order_id = '')", now,
                        [&](TSqlQuery& q) {
                          q.ParamByName("table").SetAsString(tableId);
                          q.ParamByName("order").SetAsString(paidOrder);
                        });
  else
    changed = CloseRows("table_id = :table", now, [&](TSqlQuery& q) { q.ParamByName("table").SetAsString(tableId); });
  // Marks the snapshot only when a row really changed, so a repeated close does not cause it.
  if (changed > 0) TWebOrderSnapshotDirty::MarkDirty();
}

// Clears out active rows that have no sales order, and those whose sales order is already paid or
// completed. It goes by order id and status alone, not by age, so a table order still in use
// without an order id is closed as well.
int32_t TTableOrderRepository::CloseStaleActiveTableOrders() {
  const std::string now = TAppClock::NowIso();
  const TBind none = [](TSqlQuery&) {};
  int64_t changed = CloseRows("(order_id IS NULL OR order_id = '')", now, none);
  // Rows closed by the first call are no longer active, so the two counts cannot overlap and their
  // sum is the number of orders closed.
  changed += CloseRows(
      "EXISTS (SELECT 1 FROM orders o WHERE o.order_id = table_orders.order_id AND "
      "(lower(COALESCE(o.payment_status, '')) = 'paid' OR lower(COALESCE(o.order_status, '')) IN ('completed', "
      "'paid')))",
      now, none);
  if (changed > 0) TWebOrderSnapshotDirty::MarkDirty();
  return static_cast<int32_t>(changed);
}

namespace {

// A settlement stays open until its refund is complete.
constexpr const char* kOpen = "lower(trim(refund_status)) <> 'completed'";
// How every reader here recognises a paid sales order.
constexpr const char* kOrderPaid = "lower(trim(COALESCE(o.payment_status, ''))) = 'paid'";

// Holds its own copy of the id, so the returned binder does not depend on the caller's string. It
// fits statements whose only parameter is :id, even where they name it several times.
TBind BindId(const std::string& id) {
  return [id](TSqlQuery& q) { q.ParamByName("id").SetAsString(id); };
}

// Another editor's view of the order is out of date once its lines change.
void BumpRevisionOfItem(const std::string& itemId) {
  // The order is found through the item, so callers need only the item id. An editor that loaded
  // the order before the payment then gets a revision conflict instead of saving over it.
  TAppDbUtils::ExecBound("UPDATE table_orders SET local_revision = COALESCE(local_revision, 1) + 1, updated_at = :now "
            "WHERE table_order_id = (SELECT table_order_id FROM table_order_items WHERE table_order_item_id = :id)",
            [&](TSqlQuery& q) {
              q.ParamByName("id").SetAsString(itemId);
              q.ParamByName("now").SetAsString(TAppClock::NowIso());
            });
}

}  // namespace

// Records one payment against a table order. It does not touch paid quantities; those change
// through AddPaidQuantity.
void TTableOrderRepository::InsertSettlement(const std::string& tableOrderId, const std::string& orderId,
                                             const std::string& settlementKind, int32_t guestCount,
                                             int32_t shareCount, int64_t quotedAmount,
                                             const std::string& paymentAttemptId, const std::string& metaJson) {
  // refund_status is left to the column's default. The tests for open settlements compare it
  // without COALESCE, so a row counts as open only if that default is a text other than completed.
  TAppDbUtils::ExecBound(
      "INSERT INTO table_order_settlements (settlement_id, table_order_id, order_id, payment_attempt_id, "
      "settlement_kind, guest_count, share_count, quoted_amount, meta_json, created_at) VALUES (:sid, :table_order, "
      ":order_id, :attempt, :kind, :guests, :shares, :quoted, :meta, :now)",
      [&](TSqlQuery& q) {
        q.ParamByName("sid").SetAsString(TAppId::NewId());
        q.ParamByName("table_order").SetAsString(tableOrderId);
        q.ParamByName("order_id").SetAsString(orderId);
        TAppDbUtils::SetParamTextOrNull(q.ParamByName("attempt"), paymentAttemptId);
        q.ParamByName("kind").SetAsString(settlementKind);
        q.ParamByName("guests").SetAsInteger(guestCount);
        q.ParamByName("shares").SetAsInteger(shareCount);
        q.ParamByName("quoted").SetAsLargeInt(quotedAmount);
        TAppDbUtils::SetParamTextOrNull(q.ParamByName("meta"), metaJson);
        q.ParamByName("now").SetAsString(TAppClock::NowIso());
      });
  TWebOrderSnapshotDirty::MarkDirty();
}

// Lists the settlements of a table order from oldest to newest, refunded ones included.
void TTableOrderRepository::ListSettlements(const std::string& tableOrderId, std::vector<TTableSettlementRow>& rows) {
  rows.clear();
  if (IsBlank(tableOrderId)) return;
  auto q = dmDatabase->NewQuery();
  // The LEFT JOIN keeps a settlement whose sales order cannot be found. Its payment status is then
  // NULL, which COALESCE turns into blank text, so the row is reported as unpaid.
  q->SetSql(std::string("SELECT s.order_id, s.settlement_kind, s.meta_json, CASE WHEN ") + kOrderPaid +
            " THEN 1 ELSE 0 END AS is_paid FROM table_order_settlements s LEFT JOIN orders o ON o.order_id = "
            "s.order_id WHERE s.table_order_id = :id ORDER BY s.created_at, s.rowid");
  q->ParamByName("id").SetAsString(tableOrderId);
  for (q->Open(); !q->Eof(); q->Next()) {
    TTableSettlementRow r;
    r.OrderId = q->FieldByName("order_id").AsString();
    r.SettlementKind = q->FieldByName("settlement_kind").AsString();
    r.MetaJson = q->FieldByName("meta_json").AsString();
    r.IsPaid = q->FieldByName("is_paid").AsLargeInt() != 0;
    rows.push_back(std::move(r));
  }
  q->Close();
}

// Returns true only for a settlement whose refund is not complete. The outputs are cleared first
// and filled as soon as a row is found, so false with a settlementId means already refunded, while
// false without one means there is no such settlement.
bool TTableOrderRepository::FindSettlementByOrderId(const std::string& orderId, std::string& settlementId,
                                                    std::string& settlementKind, std::string& tableOrderId,
                                                    std::string& refundStatus, std::string& metaJson) {
  settlementId.clear();
  settlementKind.clear();
  tableOrderId.clear();
  refundStatus.clear();
  metaJson.clear();
  if (IsBlank(orderId)) return false;
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT settlement_id, settlement_kind, table_order_id, refund_status, meta_json "
            "FROM table_order_settlements WHERE order_id = :id LIMIT 1");
  q->ParamByName("id").SetAsString(orderId);
  q->Open();
  if (q->Eof()) return false;
  settlementId = q->FieldByName("settlement_id").AsString();
  settlementKind = q->FieldByName("settlement_kind").AsString();
  tableOrderId = q->FieldByName("table_order_id").AsString();
  refundStatus = q->FieldByName("refund_status").AsString();
  metaJson = q->FieldByName("meta_json").AsString();
  q->Close();
  return !SameTextAscii(TrimText(refundStatus), "completed");
}

// Gives the newest settlement that is still open, or blank text if there is none. The rowid
// decides between settlements made at the same time, so the later insert wins.
void TTableOrderRepository::GetLatestOpenSettlementOrderId(const std::string& tableOrderId, std::string& orderId) {
  orderId.clear();
  if (IsBlank(tableOrderId)) return;
  auto q = dmDatabase->NewQuery();
  q->SetSql(std::string("SELECT order_id FROM table_order_settlements WHERE table_order_id = :id AND ") + kOpen +
            " ORDER BY created_at DESC, rowid DESC LIMIT 1");
  q->ParamByName("id").SetAsString(tableOrderId);
  q->Open();
  if (!q->Eof()) orderId = q->Field(0).AsString();
  q->Close();
}

// Stores the status text as given. The text completed, in upper or lower case, takes the
// settlement out of the open ones; refunded_at is left alone, which MarkSettlementRefunded sets
// together with the status.
void TTableOrderRepository::SetSettlementRefundStatus(const std::string& settlementId,
                                                      const std::string& refundStatus) {
  if (IsBlank(settlementId)) return;
  TAppDbUtils::ExecBound("UPDATE table_order_settlements SET refund_status = :status WHERE settlement_id = :id",
            [&](TSqlQuery& q) {
              q.ParamByName("status").SetAsString(refundStatus);
              q.ParamByName("id").SetAsString(settlementId);
            });
}

// From here on the settlement no longer counts in the tests for open splits and prepayments or in
// the share count, and GetPaidPartsAmount leaves its order out, so the remaining amount of the
// table order goes up again.
void TTableOrderRepository::MarkSettlementRefunded(const std::string& settlementId, const std::string& refundedAt) {
  if (IsBlank(settlementId)) return;
  TAppDbUtils::ExecBound("UPDATE table_order_settlements SET refund_status = 'completed', refunded_at = :at "
            "WHERE settlement_id = :id",
            [&](TSqlQuery& q) {
              q.ParamByName("at").SetAsString(refundedAt);
              q.ParamByName("id").SetAsString(settlementId);
            });
}

// Records only the time of the refusal. The refund status stays as it is, so this alone does not
// change whether the settlement counts as open.
void TTableOrderRepository::MarkSettlementReopenRefused(const std::string& settlementId, const std::string& at) {
  if (IsBlank(settlementId)) return;
  TAppDbUtils::ExecBound("UPDATE table_order_settlements SET reopen_refused_at = :at WHERE settlement_id = :id",
                         [&](TSqlQuery& q) {
                           q.ParamByName("at").SetAsString(at);
                           q.ParamByName("id").SetAsString(settlementId);
                         });
}

// Looks for the three split kinds and leaves out prepayments, which HasOpenPrePayment covers. Both
// go by the settlement row alone and do not ask whether its sales order is paid.
bool TTableOrderRepository::HasOpenSplitSettlement(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return false;
  return TAppDbUtils::ScalarInt(std::string("SELECT COUNT(*) FROM table_order_settlements WHERE table_order_id = :id AND "
                               "settlement_kind IN ('amount_split', 'equal_split', 'item_split') AND ") +
                       kOpen,
                   BindId(tableOrderId)) > 0;
}

bool TTableOrderRepository::HasOpenPrePayment(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return false;
  return TAppDbUtils::ScalarInt(std::string("SELECT COUNT(*) FROM table_order_settlements WHERE table_order_id = :id AND "
                               "settlement_kind = 'pre_payment' AND ") +
                       kOpen,
                   BindId(tableOrderId)) > 0;
}

// The plain JOIN drops settlements whose sales order is missing, and the paid test drops those
// still waiting for payment. The refund status of the settlement is not tested, so the order's own
// payment status decides.
void TTableOrderRepository::ListPaidPrePaymentOrderIds(const std::string& tableOrderId,
                                                       std::vector<std::string>& orderIds) {
  orderIds.clear();
  if (IsBlank(tableOrderId)) return;
  orderIds = TAppDbUtils::ColumnTexts(
      std::string("SELECT s.order_id FROM table_order_settlements s JOIN orders o ON o.order_id = s.order_id "
                  "WHERE s.table_order_id = :id AND s.settlement_kind = 'pre_payment' AND ") +
          kOrderPaid + " ORDER BY s.created_at, s.order_id",
      [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(tableOrderId); });
}

// Adds up the shares of open settlements. Rows with 2 and 1 shares give 3; once the refund of the
// first completes, 1 is left. COALESCE turns the NULL sum of an empty set into 0.
int32_t TTableOrderRepository::GetPaidShareCount(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return 0;
  return static_cast<int32_t>(
      TAppDbUtils::ScalarInt(std::string("SELECT COALESCE(SUM(share_count), 0) FROM table_order_settlements WHERE "
                            "table_order_id = :id AND share_count > 0 AND ") +
                    kOpen,
                BindId(tableOrderId)));
}

// The newest equal split decides into how many parts the bill is divided. Refunded splits are not
// filtered out, so the guest count stays known after a refund.
int32_t TTableOrderRepository::GetEqualSplitGuestCount(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return 0;
  return static_cast<int32_t>(
      TAppDbUtils::ScalarInt("SELECT guest_count FROM table_order_settlements WHERE table_order_id = :id AND "
                "settlement_kind = 'equal_split' ORDER BY created_at DESC, rowid DESC LIMIT 1",
                BindId(tableOrderId)));
}

// Sums the paid sales orders that name this table order as their parent. With besideItemsOnly,
// orders settled by item are left out: an amount split of 10000 and an item split of 6000 give
// 16000 without the flag and 10000 with it. A paid order with no settlement row counts either way,
// because both exclusions need a matching row.
int64_t TTableOrderRepository::GetPaidPartsAmount(const std::string& tableOrderId, bool besideItemsOnly) {
  if (IsBlank(tableOrderId)) return 0;
  // A part whose refund completed no longer counts as paid.
  return TAppDbUtils::ScalarInt(
      std::string("SELECT COALESCE(SUM(o.total_amount), 0) FROM orders o WHERE o.parent_table_order_id = :id AND ") +
          kOrderPaid +
          " AND NOT EXISTS (SELECT 1 FROM table_order_settlements s WHERE s.order_id = o.order_id AND "
          "s.table_order_id = :id AND lower(trim(s.refund_status)) = 'completed')" +
          (besideItemsOnly ? " AND NOT EXISTS (SELECT 1 FROM table_order_settlements s WHERE s.order_id = o.order_id "
                             "AND s.table_order_id = :id AND s.settlement_kind = 'item_split')"
                           : ""),
      BindId(tableOrderId));
}

// Total less paid parts, never below zero: 30000 with 12000 paid leaves 18000, and 30000 with
// 32000 paid leaves 0. The status of the table order plays no part here.
int64_t TTableOrderRepository::GetRemainingAmount(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return 0;
  const int64_t total =
      TAppDbUtils::ScalarInt("SELECT total_amount FROM table_orders WHERE table_order_id = :id", BindId(tableOrderId));
  const int64_t paid = GetPaidPartsAmount(tableOrderId);
  return total > paid ? total - paid : 0;
}

// Answers only for orders with status closed. An active, cancelled or unknown order gives 0, so 0
// does not prove that nothing is left to pay.
int64_t TTableOrderRepository::GetOwedByClosedTableOrder(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId) ||
      TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_orders WHERE table_order_id = :id AND status = 'closed'",
                             BindId(tableOrderId)) == 0)
    return 0;
  return GetRemainingAmount(tableOrderId);
}

// Gives blank text when the order is unknown or its table row no longer exists, since the join
// then finds nothing.
std::string TTableOrderRepository::GetTableNameOfTableOrder(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return std::string();
  const std::vector<std::string> names = TAppDbUtils::ColumnTexts(
      "SELECT t.name FROM table_orders s JOIN restaurant_tables t ON t.table_id = s.table_id "
      "WHERE s.table_order_id = :id LIMIT 1",
      BindId(tableOrderId));
  return names.empty() ? std::string() : TrimText(names.front());
}

// Works from the table's active order and gives 0 when there is none. Like the other loads by
// table, it throws if the table has several active orders.
int64_t TTableOrderRepository::GetRemainingAmountForTable(const std::string& tableId) {
  if (IsBlank(tableId)) return 0;
  TActiveTableOrderSnapshot s;
  LoadActiveTableOrder(tableId, s);
  return s.Found ? GetRemainingAmount(s.TableOrderId) : 0;
}

// Derives the settled part from what remains: a total of 30000 with 18000 remaining gives 12000.
// Because the remaining amount stops at zero, an overpaid order reports its total and not the
// larger sum received.
int64_t TTableOrderRepository::GetSettledAmountForTable(const std::string& tableId) {
  if (IsBlank(tableId)) return 0;
  TActiveTableOrderSnapshot s;
  LoadActiveTableOrder(tableId, s);
  if (!s.Found) return 0;
  const int64_t settled = s.TotalAmount - GetRemainingAmount(s.TableOrderId);
  return settled > 0 ? settled : 0;
}

// Moves units of one item from unpaid to paid. A delta of zero or less and a blank id do nothing;
// an unknown item or too many units raises an error.
void TTableOrderRepository::AddPaidQuantity(const std::string& tableOrderItemId, int32_t delta) {
  if (delta <= 0 || IsBlank(tableOrderItemId)) return;
  // The limit is tested in the same statement that adds, so two payments cannot both pass on an
  // old count. With 5 ordered and 2 paid, a delta of 3 reaches 5 and is accepted; a delta of 4
  // would reach 6, changes no row and raises the error below.
  const int64_t changed = TAppDbUtils::ExecBound(
      "UPDATE table_order_items SET paid_quantity = paid_quantity + :delta, updated_at = :now "
      "WHERE table_order_item_id = :id AND paid_quantity + :delta <= quantity",
      [&](TSqlQuery& q) {
        q.ParamByName("delta").SetAsInteger(delta);
        q.ParamByName("now").SetAsString(TAppClock::NowIso());
        q.ParamByName("id").SetAsString(tableOrderItemId);
      });
  if (changed != 1) throw std::runtime_error("선택 수량이 남은 품목 수량을 초과합니다.");
  BumpRevisionOfItem(tableOrderItemId);
}

// The reverse of AddPaidQuantity for refunds, with the lower limit tested in the UPDATE: with 2
// units paid, a delta of 2 goes down to 0, while 3 changes no row and raises the error.
void TTableOrderRepository::SubtractPaidQuantity(const std::string& tableOrderItemId, int32_t delta) {
  if (delta <= 0 || IsBlank(tableOrderItemId)) return;
  const int64_t changed = TAppDbUtils::ExecBound(
      "UPDATE table_order_items SET paid_quantity = paid_quantity - :delta, updated_at = :now "
      "WHERE table_order_item_id = :id AND paid_quantity >= :delta",
      [&](TSqlQuery& q) {
        q.ParamByName("delta").SetAsInteger(delta);
        q.ParamByName("now").SetAsString(TAppClock::NowIso());
        q.ParamByName("id").SetAsString(tableOrderItemId);
      });
  if (changed != 1) throw std::runtime_error("환불 수량이 기결제 품목 수량을 초과합니다.");
  BumpRevisionOfItem(tableOrderItemId);
}

// Returns -1 for a blank or unknown id, so that 0 can mean the item exists and is fully paid.
int32_t TTableOrderRepository::GetUnpaidItemQuantity(const std::string& tableOrderItemId) {
  if (IsBlank(tableOrderItemId)) return -1;
  auto q = dmDatabase->NewQuery();
  // MAX with two arguments works on each row and is not the aggregate, so an unknown item gives no
  // row at all and the Eof test below can tell it from a paid one.
  q->SetSql("SELECT MAX(quantity - paid_quantity, 0) FROM table_order_items WHERE table_order_item_id = :id");
  q->ParamByName("id").SetAsString(tableOrderItemId);
  q->Open();
  const int32_t v = q->Eof() ? -1 : q->Field(0).AsInteger();
  q->Close();
  return v;
}

// Needs both ids to match one row, so an item of another table order is refused even though the
// item itself exists.
bool TTableOrderRepository::IsItemOfTableOrder(const std::string& tableOrderId, const std::string& tableOrderItemId) {
  if (IsBlank(tableOrderId) || IsBlank(tableOrderItemId)) return false;
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_order_items WHERE table_order_id = :id AND "
                                "table_order_item_id = :item",
                                [&](TSqlQuery& q) {
                                  q.ParamByName("id").SetAsString(tableOrderId);
                                  q.ParamByName("item").SetAsString(tableOrderItemId);
                                }) > 0;
}

// Returns -1 for a blank or unknown order. The same value turns the revision check off in
// SaveActiveTableOrder and CancelActiveTableOrder, so a caller has to sort it out before passing
// the result on.
int64_t TTableOrderRepository::GetLocalRevision(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return -1;
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT COALESCE(local_revision, 1) FROM table_orders WHERE table_order_id = :id");
  q->ParamByName("id").SetAsString(tableOrderId);
  q->Open();
  const int64_t revision = q->Eof() ? -1 : q->Field(0).AsLargeInt();
  q->Close();
  return revision;
}

// Goes by item quantities only. Amount splits and prepayments leave paid_quantity alone, so an
// order can have received money while this returns false.
bool TTableOrderRepository::HasPaidItems(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return false;
  return TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_order_items WHERE table_order_id = :id AND paid_quantity > 0",
                   BindId(tableOrderId)) > 0;
}

// Makes a closed order active again. On false, reason is active_order_exists when another order is
// active on the table, and not_found for an id that is blank, unknown or not in status closed,
// which includes cancelled orders.
bool TTableOrderRepository::ReopenTableOrder(const std::string& tableOrderId, std::string& reason) {
  reason.clear();
  if (IsBlank(tableOrderId)) {
    reason = "not_found";
    return false;
  }
  // A table holds one active order: a refund must not bring back a second one.
  if (TAppDbUtils::ScalarInt("SELECT COUNT(*) FROM table_orders a JOIN table_orders c ON c.table_id = a.table_id "
                "WHERE c.table_order_id = :id AND a.status = 'active' AND a.table_order_id <> c.table_order_id",
                BindId(tableOrderId)) > 0) {
    reason = "active_order_exists";
    return false;
  }
  // Only the status closed is accepted, so a cancelled order cannot come back this way. The
  // revision goes up, so an editor that still holds the order from before it was closed must load
  // it again.
  const int64_t changed =
      TAppDbUtils::ExecBound("UPDATE table_orders SET status = 'active', closed_at = NULL, updated_at = :now, "
                "local_revision = COALESCE(local_revision, 1) + 1 WHERE table_order_id = :id AND status = 'closed'",
                [&](TSqlQuery& q) {
                  q.ParamByName("now").SetAsString(TAppClock::NowIso());
                  q.ParamByName("id").SetAsString(tableOrderId);
                });
  if (changed == 0) {
    reason = "not_found";
    return false;
  }
  TWebOrderSnapshotDirty::MarkDirty();
  return true;
}

// Cancels the active order of a table together with its linked sales order, but only while nothing
// has been paid. The checks run in a fixed order, so reason names the first that fails: not_found,
// revision_conflict, then has_payment. A negative expectedRevision skips the revision check.
bool TTableOrderRepository::CancelActiveTableOrder(const std::string& tableId, int64_t expectedRevision,
                                                   std::string& reason) {
  reason.clear();
  TActiveTableOrderSnapshot s;
  if (!IsBlank(tableId)) LoadActiveTableOrder(tableId, s);
  if (!s.Found) {
    reason = "not_found";
    return false;
  }
  if (expectedRevision >= 0 && expectedRevision != s.LocalRevision) {
    reason = "revision_conflict";
    return false;
  }
  // An open prepayment blocks the cancel even if its sales order is not paid yet, because only the
  // settlement row is looked at. The settled amount covers paid part orders whose refund is not
  // complete.
  bool paid = HasOpenPrePayment(s.TableOrderId) || GetSettledAmountForTable(tableId) > 0;
  for (const auto& l : s.Lines) paid = paid || l.PaidQuantity > 0;
  // The snapshot leaves out lines that are paid in full: an item with 2 of 2 paid is not in
  // s.Lines. The sum over the table finds it.
  paid = paid || TAppDbUtils::ScalarInt("SELECT COALESCE(SUM(paid_quantity), 0) FROM table_order_items WHERE table_order_id = :id",
                           BindId(s.TableOrderId)) > 0;
  if (paid) {
    reason = "has_payment";
    return false;
  }
  const std::string now = TAppClock::NowIso();
  // Status and revision are tested again in the UPDATE, in case the order was changed after it was
  // loaded. A change in between leaves no matching row and is reported as a revision conflict,
  // before the sales order is touched.
  const int64_t changed = TAppDbUtils::ExecBound(
      "UPDATE table_orders SET status = 'cancelled', closed_at = :now, updated_at = :now, "
      "local_revision = COALESCE(local_revision, 1) + 1 WHERE table_order_id = :id AND status = 'active' AND "
      "(:expected < 0 OR COALESCE(local_revision, 1) = :expected)",
      [&](TSqlQuery& q) {
        q.ParamByName("now").SetAsString(now);
        q.ParamByName("id").SetAsString(s.TableOrderId);
        q.ParamByName("expected").SetAsLargeInt(expectedRevision);
      });
  if (changed == 0) {
    reason = "revision_conflict";
    return false;
  }
  // A table order without a sales order has nothing further to cancel and goes straight to marking
  // the snapshot.
  if (!IsBlank(s.OrderId)) {
    std::string fromStatus;
    {
      // The old status must be read before the UPDATE below overwrites it; read afterwards, the
      // log would say CANCELLED on both sides.
      auto q = dmDatabase->NewQuery();
      q->SetSql("SELECT order_status FROM orders WHERE order_id = :id");
      q->ParamByName("id").SetAsString(s.OrderId);
      q->Open();
      if (!q->Eof()) fromStatus = q->Field(0).AsString();
      q->Close();
    }
    TAppDbUtils::ExecBound("UPDATE orders SET order_status = 'CANCELLED', cancelled_at = :now, updated_at = :now, "
              "local_revision = COALESCE(local_revision, 0) + 1 WHERE order_id = :id",
              [&](TSqlQuery& q) {
                q.ParamByName("now").SetAsString(now);
                q.ParamByName("id").SetAsString(s.OrderId);
              });
    // The log entry carries the same time as the two cancelled rows, so they can be matched. A
    // previous status that is blank or was not found is stored as NULL.
    TAppDbUtils::ExecBound(
        "INSERT INTO order_status_logs (order_status_log_id, order_id, from_status, to_status, "
        "changed_by_terminal_id, remark, changed_at, sync_status, created_at, updated_at) VALUES (:log_id, :id, "
        ":from_status, 'CANCELLED', :terminal, 'table_cancel', :now, 'local_only', :now, :now)",
        [&](TSqlQuery& q) {
          q.ParamByName("log_id").SetAsString(TAppId::NewId());
          q.ParamByName("id").SetAsString(s.OrderId);
          TAppDbUtils::SetParamTextOrNull(q.ParamByName("from_status"), fromStatus);
          q.ParamByName("terminal").SetAsString(TStoreContextService::GetTerminalId());
          q.ParamByName("now").SetAsString(now);
        });
  }
  TWebOrderSnapshotDirty::MarkDirty();
  return true;
}

}  // namespace varnel
