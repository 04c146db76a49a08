/*
 * Turns calls about menu stock into SQL on the shared dmDatabase connection and copies the rows
 * back into plain structs and strings. A read resets its output parameters, binds, opens the
 * query, copies the fields and closes it, so a miss leaves nothing of an earlier call behind. A
 * write wraps one statement in WriteOne. Balances are not checked here: the caller has to read the
 * state, compute the new count and store count, event and outbox row inside one DbWrite, as
 * ApplyEvent in the service does.
 */
#include "data/MenuRemainingQtyRepository.h"

#include <memory>
#include <utility>

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

std::unique_ptr<TSqlQuery> Query(const std::string& sql) { return dmDatabase->NewQuery(sql); }

// For text that some callers leave empty, such as order_id on a manual adjustment. The other text
// columns are bound with SetAsString directly.
void TextOrNull(TSqlQuery& q, const std::string& name, const std::string& text) {
  TAppDbUtils::SetParamTextOrNull(q.ParamByName(name), text);
}

// Sale decrements are stored as negative deltas, while callers reckon in units sold: -3 becomes 3.
// The sign is dropped in 64 bits before the value is narrowed.
int32_t AbsQty(int64_t delta) { return static_cast<int32_t>(delta < 0 ? -delta : delta); }

// One write statement: joins the caller's write or commits on its own.
template <typename F>
void WriteOne(F&& body) {
  DbWrite(std::forward<F>(body));
}

}  // namespace

namespace {

// Ends right after "WHERE menu_id " so that the single read can add "= :menu_id" and the bulk read
// "IN (...)". Both then select the same columns, which ReadMenuState looks up by name; a column
// dropped here breaks both reads.
constexpr const char* kMenuStateColumns =
    "SELECT menu_id, name, track_remaining_qty, remaining_qty,        remaining_qty_revision, "
    "remaining_qty_updated_at FROM menus WHERE menu_id ";

void ReadMenuState(TSqlQuery& q, TMenuRemainingQtyState& state) {
  state.MenuId = q.FieldByName("menu_id").AsString();
  state.Name = q.FieldByName("name").AsString();
  state.Tracked = q.FieldByName("track_remaining_qty").AsLargeInt() != 0;
  // NULL in remaining_qty means that no count was set yet, which is not the same as a count of 0.
  // Configured carries that difference, and RemainingQty is 0 in both cases, so code that cares
  // must test Configured first.
  TSqlField qty = q.FieldByName("remaining_qty");
  state.Configured = !qty.IsNull();
  state.RemainingQty = state.Configured ? qty.AsInteger() : 0;
  state.Revision = q.FieldByName("remaining_qty_revision").AsInteger();
  state.UpdatedAt = q.FieldByName("remaining_qty_updated_at").AsString();
}

}  // namespace

bool TMenuRemainingQtyRepository::TryGetMenuState(const std::string& menuId, TMenuRemainingQtyState& state) {
  // The reset comes before the blank test so that a reused state object never keeps the values of
  // the menu read before it.
  state = TMenuRemainingQtyState();
  // Trimming serves this test alone; the query below binds the id as given, spaces included.
  if (TrimText(menuId).empty()) return false;
  auto q = Query(std::string(kMenuStateColumns) + "= :menu_id");
  q->ParamByName("menu_id").SetAsString(menuId);
  q->Open();
  bool found = !q->Eof();
  if (found) ReadMenuState(*q, state);
  q->Close();
  return found;
}

void TMenuRemainingQtyRepository::GetMenuStates(const std::vector<std::string>& menuIds,
                                                std::map<std::string, TMenuRemainingQtyState>& states) {
  states.clear();
  // Holds pointers into menuIds instead of copies, which works because the caller's vector is not
  // changed before the ids are bound below.
  std::vector<const std::string*> ids;
  for (const std::string& id : menuIds)
    if (!TrimText(id).empty()) ids.push_back(&id);
  // Without this return the statement would end in an empty "IN ()", with nothing to look up.
  if (ids.empty()) return;
  std::string list;
  // Builds one placeholder for each kept id: three ids give ":m0, :m1, :m2". The numbers count the
  // kept ids, not the positions in menuIds, and the binding loop below must run over the same list
  // to hit the same names.
  for (size_t i = 0; i < ids.size(); ++i) list += (i ? ", :m" : ":m") + std::to_string(i);
  auto q = Query(std::string(kMenuStateColumns) + "IN (" + list + ")");
  for (size_t i = 0; i < ids.size(); ++i) q->ParamByName("m" + std::to_string(i)).SetAsString(*ids[i]);
  for (q->Open(); !q->Eof(); q->Next()) {
    TMenuRemainingQtyState state;
    ReadMenuState(*q, state);
    // The id is copied before the state is moved into the map, since key and value are handed over
    // in the same call. An id asked for twice still matches its row once, so it ends up as one
    // entry.
    std::string key = state.MenuId;
    states.emplace(std::move(key), std::move(state));
  }
  q->Close();
}

// ApplyEvent asks this before it writes, inside the same DbWrite, to turn a repeated request into
// a no-op instead of a constraint error.
bool TMenuRemainingQtyRepository::HasIdempotencyKey(const std::string& key) {
  auto q = Query("SELECT COUNT(*) AS cnt FROM menu_remaining_qty_events WHERE idempotency_key = :k");
  q->ParamByName("k").SetAsString(key);
  q->Open();
  // COUNT yields one row even when nothing matches, so the answer lies in the value and not in the
  // presence of a row.
  bool found = !q->Eof() && q->FieldByName("cnt").AsLargeInt() > 0;
  q->Close();
  return found;
}

// Units already given back for one menu of one settlement. RestoreOne subtracts this from the
// first decrement to find what may still be returned. Restores are written with positive deltas,
// so returns of 1 and 2 add up to 3; SUM over no rows is NULL, which COALESCE turns into 0.
int32_t TMenuRemainingQtyRepository::SumRestored(const std::string& settlementKey, const std::string& menuId) {
  auto q = Query(
      "SELECT COALESCE(SUM(qty_delta), 0) AS s FROM menu_remaining_qty_events WHERE settlement_key = :sk AND "
      "menu_id = :mid AND event_type = 'sale_restore'");
  q->ParamByName("sk").SetAsString(settlementKey);
  q->ParamByName("mid").SetAsString(menuId);
  q->Open();
  int32_t sum = q->Eof() ? 0 : q->FieldByName("s").AsInteger();
  q->Close();
  return sum;
}

// RestoreOne takes the result as the upper limit of what can be given back for this settlement and
// menu, and reads 0 as "nothing was taken".
int32_t TMenuRemainingQtyRepository::FirstDecrementQty(const std::string& settlementKey, const std::string& menuId) {
  auto q = Query(
      "SELECT qty_delta FROM menu_remaining_qty_events WHERE settlement_key = :sk AND menu_id = :mid AND "
      "event_type = 'sale_decrement' ORDER BY created_at LIMIT 1");
  q->ParamByName("sk").SetAsString(settlementKey);
  q->ParamByName("mid").SetAsString(menuId);
  q->Open();
  int32_t qty = q->Eof() ? 0 : AbsQty(q->FieldByName("qty_delta").AsLargeInt());
  q->Close();
  return qty;
}

// Finds the decrements of an order across its settlements, so one order can yield several refs for
// the same menu under different settlement keys. Quantities come back as positive units, oldest
// event first.
void TMenuRemainingQtyRepository::ListDecrementsForOrder(const std::string& orderId,
                                                         std::vector<TMenuRemainingDecrementRef>& refs) {
  refs.clear();
  if (TrimText(orderId).empty()) return;
  auto q = Query(
      "SELECT settlement_key, menu_id, qty_delta FROM menu_remaining_qty_events WHERE order_id = :oid AND "
      "event_type = 'sale_decrement' ORDER BY created_at");
  q->ParamByName("oid").SetAsString(orderId);
  for (q->Open(); !q->Eof(); q->Next())
    refs.push_back({q->FieldByName("settlement_key").AsString(), q->FieldByName("menu_id").AsString(),
                    AbsQty(q->FieldByName("qty_delta").AsLargeInt())});
  q->Close();
}

// A row counts as pending while sent_at is NULL or blank. It stays in the list on later calls
// until MarkOutboxSent gives it a time, so reading alone takes nothing off the queue.
void TMenuRemainingQtyRepository::ListPendingOutbox(int limit, std::vector<TMenuRemainingOutboxRow>& rows) {
  rows.clear();
  if (limit < 1) limit = 50;
  // The limit is a whole number of ours, not outside text.
  auto q = Query(
      "SELECT outbox_id, payload_json, created_at FROM menu_remaining_qty_outbox WHERE sent_at IS NULL OR "
      "TRIM(sent_at) = '' ORDER BY created_at LIMIT " +
      std::to_string(limit));
  for (q->Open(); !q->Eof(); q->Next())
    rows.push_back({q->FieldByName("outbox_id").AsString(), q->FieldByName("payload_json").AsString(),
                    q->FieldByName("created_at").AsString()});
  q->Close();
}

// The three outputs are emptied before the lookup, so they are empty when this returns false.
// requirements_json is passed on unparsed; LoadPaymentGuard in the service does the parsing.
bool TMenuRemainingQtyRepository::TryGetPaymentGuard(const std::string& paymentAttemptId, std::string& settlementKey,
                                                     std::string& tableOrderId, std::string& requirementsJson) {
  settlementKey.clear();
  tableOrderId.clear();
  requirementsJson.clear();
  auto q = Query(
      "SELECT settlement_key, table_order_id, requirements_json FROM menu_remaining_qty_payment_guards WHERE "
      "payment_attempt_id = :id");
  q->ParamByName("id").SetAsString(paymentAttemptId);
  q->Open();
  bool found = !q->Eof();
  if (found) {
    settlementKey = q->FieldByName("settlement_key").AsString();
    tableOrderId = q->FieldByName("table_order_id").AsString();
    requirementsJson = q->FieldByName("requirements_json").AsString();
  }
  q->Close();
  return found;
}

// Stores absolute values and does not compare them with the old row, so the caller must have read
// the state in the same write; otherwise a change made in between is overwritten. The number of
// rows hit is not reported either, which is why ApplyEvent first makes sure that the menu exists.
void TMenuRemainingQtyRepository::UpdateMenuRemaining(const std::string& menuId, int32_t remainingQty,
                                                      int32_t revision, const std::string& updatedAt) {
  WriteOne([&] {
    auto q = Query(
        "UPDATE menus SET remaining_qty = :remaining_qty,   remaining_qty_revision = :revision,   "
        "remaining_qty_updated_at = :updated_at WHERE menu_id = :menu_id");
    q->ParamByName("remaining_qty").SetAsInteger(remainingQty);
    q->ParamByName("revision").SetAsInteger(revision);
    q->ParamByName("updated_at").SetAsString(updatedAt);
    q->ParamByName("menu_id").SetAsString(menuId);
    q->ExecSQL();
  });
}

// Adds one ledger row. The sums and limits used for restores are computed from these rows, so
// event_type, settlement_key, menu_id and the sign of qty_delta must follow the pattern that
// SumRestored and FirstDecrementQty query. Many neighbouring parameters are strings, so the
// compiler will not notice two that are swapped.
void TMenuRemainingQtyRepository::InsertEvent(const std::string& eventId, const std::string& menuId,
                                              const std::string& eventType, int32_t qtyDelta, int32_t balanceAfter,
                                              int32_t revisionAfter, const std::string& orderId,
                                              const std::string& tableOrderId, const std::string& settlementKey,
                                              const std::string& lineMenuKey, const std::string& adjustmentId,
                                              const std::string& idempotencyKey, const std::string& restorePolicy,
                                              const std::string& reasonCode, const std::string& note,
                                              const std::string& source, const std::string& actor,
                                              const std::string& createdAt) {
  WriteOne([&] {
    auto q = Query(
        "INSERT INTO menu_remaining_qty_events (event_id, menu_id, event_type, qty_delta, balance_after, "
        "revision_after, order_id, table_order_id, settlement_key, line_menu_key, adjustment_id, idempotency_key, "
        "restore_policy, reason_code, note, source, actor, created_at) VALUES (:event_id, :menu_id, :event_type, "
        ":qty_delta, :balance_after, :revision_after, :order_id, :table_order_id, :settlement_key, "
        ":line_menu_key, :adjustment_id, :idempotency_key, :restore_policy, :reason_code, :note, :source, :actor, "
        ":created_at)");
    q->ParamByName("event_id").SetAsString(eventId);
    q->ParamByName("menu_id").SetAsString(menuId);
    q->ParamByName("event_type").SetAsString(eventType);
    q->ParamByName("qty_delta").SetAsInteger(qtyDelta);
    q->ParamByName("balance_after").SetAsInteger(balanceAfter);
    q->ParamByName("revision_after").SetAsInteger(revisionAfter);
    TextOrNull(*q, "order_id", orderId);
    TextOrNull(*q, "table_order_id", tableOrderId);
    TextOrNull(*q, "settlement_key", settlementKey);
    TextOrNull(*q, "line_menu_key", lineMenuKey);
    TextOrNull(*q, "adjustment_id", adjustmentId);
    // Bound as plain text and not through TextOrNull: a UNIQUE column accepts several NULLs, so a
    // NULL key would not stop a repeated event.
    q->ParamByName("idempotency_key").SetAsString(idempotencyKey);
    TextOrNull(*q, "restore_policy", restorePolicy);
    TextOrNull(*q, "reason_code", reasonCode);
    TextOrNull(*q, "note", note);
    q->ParamByName("source").SetAsString(source);
    TextOrNull(*q, "actor", actor);
    q->ParamByName("created_at").SetAsString(createdAt);
    q->ExecSQL();
  });
}

// The insert names no sent_at; MarkOutboxSent fills that column later. Call it in the same write
// as the count it reports, so that neither is stored without the other.
void TMenuRemainingQtyRepository::InsertOutbox(const std::string& outboxId, const std::string& payloadJson,
                                               const std::string& createdAt) {
  WriteOne([&] {
    auto q = Query(
        "INSERT INTO menu_remaining_qty_outbox (outbox_id, payload_json, created_at) VALUES (:id, :payload, "
        ":created_at)");
    q->ParamByName("id").SetAsString(outboxId);
    q->ParamByName("payload").SetAsString(payloadJson);
    q->ParamByName("created_at").SetAsString(createdAt);
    q->ExecSQL();
  });
}

// sentAt must not be blank, because ListPendingOutbox treats a blank time as unsent and would
// return the row again.
void TMenuRemainingQtyRepository::MarkOutboxSent(const std::string& outboxId, const std::string& sentAt) {
  WriteOne([&] {
    auto q = Query("UPDATE menu_remaining_qty_outbox SET sent_at = :sent WHERE outbox_id = :id");
    q->ParamByName("sent").SetAsString(sentAt);
    q->ParamByName("id").SetAsString(outboxId);
    q->ExecSQL();
  });
}

void TMenuRemainingQtyRepository::UpsertPaymentGuard(const std::string& guardId, const std::string& paymentAttemptId,
                                                     const std::string& settlementKey,
                                                     const std::string& tableOrderId,
                                                     const std::string& requirementsJson,
                                                     const std::string& createdAt) {
  WriteOne([&] {
    // The conflict target needs a unique index on payment_attempt_id. "excluded" is the row that
    // could not be inserted: if an attempt is registered again with other requirements, the one
    // row now holds the later ones, and the guardId of the second call is dropped.
    auto q = Query(
        "INSERT INTO menu_remaining_qty_payment_guards (guard_id, payment_attempt_id, settlement_key, "
        "table_order_id, requirements_json, created_at) VALUES (:guard_id, :payment_attempt_id, :settlement_key, "
        ":table_order_id, :requirements_json, :created_at) ON CONFLICT(payment_attempt_id) DO UPDATE SET "
        "settlement_key = excluded.settlement_key, table_order_id = excluded.table_order_id, requirements_json = "
        "excluded.requirements_json");
    q->ParamByName("guard_id").SetAsString(guardId);
    q->ParamByName("payment_attempt_id").SetAsString(paymentAttemptId);
    q->ParamByName("settlement_key").SetAsString(settlementKey);
    TextOrNull(*q, "table_order_id", tableOrderId);
    q->ParamByName("requirements_json").SetAsString(requirementsJson);
    q->ParamByName("created_at").SetAsString(createdAt);
    q->ExecSQL();
  });
}

// Gives back the status and result text saved by UpsertAdjustmentClaim. Both are emptied first, so
// they hold nothing when no claim is found.
bool TMenuRemainingQtyRepository::TryGetAdjustmentClaim(const std::string& adjustmentId, std::string& status,
                                                        std::string& resultJson) {
  status.clear();
  resultJson.clear();
  auto q = Query(
      "SELECT status, result_json FROM menu_remaining_qty_adjustment_claims WHERE adjustment_id = :adjustment_id");
  q->ParamByName("adjustment_id").SetAsString(adjustmentId);
  q->Open();
  const bool found = !q->Eof();
  if (found) {
    status = q->FieldByName("status").AsString();
    resultJson = q->FieldByName("result_json").AsString();
  }
  q->Close();
  return found;
}

void TMenuRemainingQtyRepository::UpsertAdjustmentClaim(const std::string& adjustmentId, const std::string& status,
                                                        const std::string& resultJson,
                                                        const std::string& appliedEventId,
                                                        const std::string& claimedAt,
                                                        const std::string& completedAt) {
  WriteOne([&] {
    // On a repeat, the status, result, event id and completion time are all replaced by the values
    // of this call, even where these are empty. A caller that wants to keep an earlier value has
    // to pass it again.
    auto q = Query(
        "INSERT INTO menu_remaining_qty_adjustment_claims (adjustment_id, status, result_json, applied_event_id, "
        "claimed_at, completed_at) VALUES (:adjustment_id, :status, :result_json, :applied_event_id, "
        ":claimed_at, :completed_at) ON CONFLICT(adjustment_id) DO UPDATE SET status = excluded.status, "
        "result_json = excluded.result_json, applied_event_id = excluded.applied_event_id, completed_at = "
        "excluded.completed_at");
    q->ParamByName("adjustment_id").SetAsString(adjustmentId);
    q->ParamByName("status").SetAsString(status);
    TextOrNull(*q, "result_json", resultJson);
    TextOrNull(*q, "applied_event_id", appliedEventId);
    q->ParamByName("claimed_at").SetAsString(claimedAt);
    TextOrNull(*q, "completed_at", completedAt);
    q->ExecSQL();
  });
}

}  // namespace varnel
