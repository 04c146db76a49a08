#pragma once
// The main terminal's side of shared table orders: the table list, the
// changelog and the table-order JSON every hub client sees; writing and
// appending a sub terminal's lines under the revision check, the sub-access
// guard, the edit locks, the rule that saved lines are never reduced and the
// rule that what a sub adds is sold here, at the main's prices; and
// after a write, the deferred kitchen delta and the tables-changed notice.
//
// Sources by theme: LocalHubTableOrderService.cpp (JSON, reads, writes,
// appends) and LocalHubKitchenQueue.cpp (kitchen queue, notices).
//
// UI thread, except ReadWriteBody, PrepareKitchenRecord, StoreWrite,
// RetryAfter, FinishStore, FinishAnswer and NotifyTablesChanged (any thread). No lock of its own: revisions, not
// locks, keep concurrent writers apart. Every write keeps the order within
// the order rule (data/OrderRule.h), so every sub terminal can read it.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/SalesTypes.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

// What a write or an append hands back: the answer (none: the caller answers
// {"ok": false, "err": Err}), the status, the table order before the write
// (for the kitchen delta) and whether a kitchen delta is due.
struct TLocalHubWriteResult {
  bool HasAnswer = false;
  nlohmann::ordered_json Answer;
  int Status = 400;
  std::string Err;
  TActiveTableOrderSnapshot Previous;
  bool KitchenPrintWanted = false;
};

// One line of the table-order JSON: an item of a write body or of an answer.
struct TLocalHubLineJson {
  std::string LineId;
  std::string MenuId;
  std::string MenuName;
  std::string TaxDefinitionId;
  TTaxTreatment TaxTreatment = TTaxTreatment::ttTaxable;
  int64_t UnitPrice = 0;
  int32_t Quantity = 1;
  TLineDiscountState AutoDiscount;
  TLineDiscountState ManualDiscount;
  std::vector<TCartLineOption> Options;
};

// A write or append body, read and judged before the UI thread takes it up
// (any thread, no database): its line objects read, and whether its members
// are within what the hub takes and its own lines within the order rule.
struct TLocalHubWriteBody {
  nlohmann::json Json = nlohmann::json::object();
  bool IsObject = false;
  bool WithinBounds = false;
  std::vector<TLocalHubLineJson> Lines;
  // The digest of the body as judged (its members in one order, its key
  // left out): a key stands for this one body.
  std::string Digest;
};

class TCartService;
class TSalesFlowService;

// A write or an append taken up in steps, so that the largest order the
// rule allows never holds the UI thread for long: PrepareWrite or
// PrepareAppend (UI thread) reads and checks everything and builds the
// order; PrepareKitchenRecord (any thread) makes the order before the write
// into its kitchen record's text; BeginStore (UI thread) checks again what
// may have changed; StoreWrite, inside a write on any thread (the hub's runs
// on a worker's own connection), builds the order's draft and stores it
// under the revision it was built on (a change in between is a revision
// conflict, as when two terminals save at once) and reads it back, and
// FinishStore ends it once that write committed; a taken display number is
// skipped by RetryAfter and the store begun again;
// FinishAnswer (any thread) makes the stored order into the answer's JSON.
// One thread at a time holds the write's sale flow.
class TLocalHubPendingWrite {
 public:
  TLocalHubPendingWrite();
  ~TLocalHubPendingWrite();
  TLocalHubPendingWrite(const TLocalHubPendingWrite&) = delete;
  TLocalHubPendingWrite& operator=(const TLocalHubPendingWrite&) = delete;
  // The store is due; otherwise Result is final (after FinishAnswer).
  bool SaveDue() const { return saveDue_; }
  TLocalHubWriteResult Result;

 private:
  friend class TLocalHubTableOrderService;
  std::unique_ptr<TSalesFlowService> flow_;
  std::unique_ptr<TActiveTableOrderSnapshot> answerOrder_;
  std::string tableId_, terminalId_, previousText_, storeId_;
  std::string requestId_;  // the sub's key of this send; empty without one
  std::string sendDigest_;  // what the key stands for: the route, the path's order id and the body
  const char* what_ = "";
  int32_t guestCount_ = 0;
  int64_t expected_ = -1;
  int successStatus_ = 200;
  int numberRetries_ = 0;
  bool create_ = false, bypass_ = false, checkWebOrderMode_ = true, saveDue_ = false, skipNumber_ = false;
  uint64_t start_ = 0;
};

// The JSON of one line, from a stored line or a cart line (their members
// share the names): the hub's answers and a sub terminal's bodies.
template <typename TLine>
nlohmann::ordered_json HubLineToJson(const std::string& lineId, const TLine& line) {
  nlohmann::ordered_json options = nlohmann::ordered_json::array();
  for (const auto& o : line.Options)
    options.push_back(nlohmann::ordered_json{{"optionGroupId", o.OptionGroupId},
                                             {"optionItemId", o.OptionItemId},
                                             {"optionGroupName", o.OptionGroupName},
                                             {"optionName", o.OptionItemName},
                                             {"priceDelta", o.PriceDelta},
                                             {"quantity", o.Quantity}});
  return nlohmann::ordered_json{{"tableOrderItemId", lineId},
                                {"menuId", line.MenuId},
                                {"menuName", line.MenuName},
                                {"unitPrice", line.UnitPrice},
                                {"quantity", line.Quantity},
                                {"taxTreatment", TaxTreatmentToText(line.TaxTreatment)},
                                {"taxDefinitionId", line.TaxDefinitionId},
                                {"autoDiscountKind", DiscountKindToText(line.AutoDiscount.Kind)},
                                {"autoDiscountValue", line.AutoDiscount.Value},
                                {"autoDiscountReason", line.AutoDiscount.Reason},
                                {"autoDiscountMinQuantity", line.AutoDiscount.MinQuantity},
                                {"manualDiscountKind", DiscountKindToText(line.ManualDiscount.Kind)},
                                {"manualDiscountValue", line.ManualDiscount.Value},
                                {"manualDiscountReason", line.ManualDiscount.Reason},
                                {"options", std::move(options)}};
}

// The members of a table order's head, before its list of lines: the
// hub's answers (in this order) and the kitchen queue's snapshot.
template <typename TJson>
TJson TableOrderHeadToJson(const TActiveTableOrderSnapshot& s) {
  return TJson{{"found", s.Found},
               {"tableOrderId", s.TableOrderId},
               {"tableId", s.TableId},
               {"orderId", s.OrderId},
               {"guestCount", s.GuestCount},
               {"totalAmount", s.TotalAmount},
               {"status", s.Status},
               {"revision", s.LocalRevision},
               {"updatedAt", s.UpdatedAt},
               {"orderDiscountKind", DiscountKindToText(s.OrderDiscount.Kind)},
               {"orderDiscountValue", s.OrderDiscount.Value},
               {"orderDiscountReason", s.OrderDiscount.Reason}};
}

class TLocalHubTableOrderService {
 public:
  // ---- one line of the JSON ----
  // Amounts are read whole (64 bits). An element of "options" that is no
  // object gives an empty option, or none with optionObjectsOnly.
  static TLocalHubLineJson ReadLineJson(const nlohmann::json& item, bool optionObjectsOnly);
  // The first text member of a line (or of one of its options) beyond what
  // the hub takes (HubJsonTextOutOfRange), or nullptr: the same bounds for a
  // sub terminal's bodies and for the orders it reads back.
  static const char* LineTextOutOfRange(const nlohmann::json& item);
  // Appends the line as stored (never merged); its id is kept.
  static void AppendLineToCart(TCartService& cart, const TLocalHubLineJson& line);

  // ---- JSON and reads ----
  static nlohmann::ordered_json TableOrderToJson(const TActiveTableOrderSnapshot& snapshot);
  static nlohmann::ordered_json ListTablesJson();
  static nlohmann::ordered_json ChangelogJson(const std::string& since);
  static nlohmann::ordered_json GetTableOrderJson(const std::string& tableOrderId, int& status);

  // ---- writes ----
  // A body as the writes take it; any thread.
  static TLocalHubWriteBody ReadWriteBody(nlohmann::json body);
  // body: the write JSON (nullptr: "body_required"). bypassHubChecks is the
  // web-order loop's: no web-order-mode refusal and no edit-lock check. An
  // order the write would leave outside the order rule is refused (400
  // "invalid_request") with nothing stored.
  static TLocalHubWriteResult WriteTableOrder(const nlohmann::json* body, bool create, bool bypassHubChecks);
  static TLocalHubWriteResult WriteTableOrder(const TLocalHubWriteBody& body, bool create, bool bypassHubChecks);
  // A sub's send carries its key ("requestId", a JSON string holding a
  // record id; a number or another kind is refused 400 "invalid_request"),
  // the same on every retry of that send. The main stores the key with the
  // write, in its transaction, beside the digest of the send (its route, the
  // order id of an append's path and the body as judged), and a key of this
  // terminal it already stored is answered, for the same send, with what
  // that write produced (the order, or its id and revision once it moved on)
  // and nothing is written again; for another send it is refused
  // kKeyReusedStatus "request_key_reused" with nothing written. The last
  // kRepeatKeysPerDevice keys of each terminal are kept.
  static constexpr int kRepeatKeysPerDevice = 100;
  static constexpr int kKeyReusedStatus = 422;
  // Adds the body's lines to the table's active order; a line whose id the
  // order already holds is not added again, so a retried append applies once.
  // The order with its new lines meets the order rule, or nothing is added.
  static TLocalHubWriteResult AppendTableOrder(const std::string& tableOrderId, const nlohmann::json* body);
  static TLocalHubWriteResult AppendTableOrder(const std::string& tableOrderId, const TLocalHubWriteBody& body);
  // The same in its turns (TLocalHubPendingWrite); the two above run them at once.
  static std::unique_ptr<TLocalHubPendingWrite> PrepareWrite(const TLocalHubWriteBody& body, bool create,
                                                             bool bypassHubChecks);
  static std::unique_ptr<TLocalHubPendingWrite> PrepareAppend(const std::string& tableOrderId,
                                                              const TLocalHubWriteBody& body);
  static void PrepareKitchenRecord(TLocalHubPendingWrite& write);
  // BeginStore, StoreWrite in a write of its own and RetryAfter, at once.
  static void SaveWrite(TLocalHubPendingWrite& write);
  // False when the store is no longer due: the result is final.
  static bool BeginStore(TLocalHubPendingWrite& write);
  // Inside the caller's write; a failure raises, and ends the store unless
  // RetryAfter tells it to begin again (its display number was taken). The
  // caller reports a failure it gives up on, on the UI thread.
  static void StoreWrite(TLocalHubPendingWrite& write);
  static bool RetryAfter(TLocalHubPendingWrite& write, const std::exception& failure);
  // After the write that ran StoreWrite committed: the sale flow goes and the result is logged.
  static void FinishStore(TLocalHubPendingWrite& write);
  // Tests: runs inside the store's write, once the order is written.
  static void SetStoreHookForTests(std::function<void()> hook);
  static void FinishAnswer(TLocalHubPendingWrite& write);
  // A table order is cancelled on the main terminal only: always 403.
  static TLocalHubWriteResult CancelTableOrder(const std::string& tableOrderId, const nlohmann::json* body);

  static bool MenuTracksRemainingQty(const std::string& menuId);
  static bool SavedLineUnchanged(const TTableOrderLineSnapshot& saved, const TCartLine& line);

  // ---- kitchen and notices (LocalHubKitchenQueue.cpp) ----
  static constexpr size_t kKitchenQueueLimit = 50;
  using TTablesChangedHandler = std::function<void()>;
  using TKitchenPrintFailedHandler = std::function<void(const std::string& tableName, const std::string& error)>;
  static void SetOnTablesChanged(TTablesChangedHandler handler);
  static void SetOnKitchenPrintFailed(TKitchenPrintFailedHandler handler);
  static bool HasTablesChangedHandler();
  static bool HasKitchenPrintFailedHandler();
  // Posts the handler to the UI thread (runs it at once without one). Any thread.
  static void NotifyTablesChanged();
  // Queues the table's kitchen delta against previous; the drain runs on the
  // UI thread later. One job per table: a table already queued keeps its
  // job, whose previous state is the older one.
  static void EnqueueKitchenPrint(const TActiveTableOrderSnapshot& previous, const std::string& tableId);
  // The durable twin of a queued job, written in the write that saves the
  // table order (joins it); a table's record already there is kept.
  static void RecordDeferredKitchenJob(const std::string& tableId, const TActiveTableOrderSnapshot& previous);
  // The record's text of the order before the write (any thread), and the
  // record written from it.
  static std::string DeferredKitchenJobText(const TActiveTableOrderSnapshot& previous);
  static void RecordDeferredKitchenJobText(const std::string& tableId, const std::string& previousText);
  // UI thread, at start, before the pool's RecoverUnprintedJobs: the jobs
  // an earlier run recorded and never queued build their delta tickets now,
  // into the pool's journal only, so that they become failed prints with
  // their bytes and are never printed by themselves. An empty delta leaves
  // nothing. The number of jobs found.
  static int RecoverDeferredKitchenJobs();
  static bool PrintKitchenForTable(const TActiveTableOrderSnapshot& previous, const std::string& tableId, bool queue,
                                   std::string& error);
  static bool QueueKitchenPrintForTable(const TActiveTableOrderSnapshot& previous, const std::string& tableId,
                                        std::string& error);
  // The draft of the table's active order; false without lines.
  static bool BuildTableOrderDraft(const std::string& tableId, TOrderDraft& draft);
  // Only for an order whose kitchen tickets were printed before.
  static bool PrintKitchenDelta(const TOrderDraft& draft, const TActiveTableOrderSnapshot& previous, bool queue,
                                std::string& error);
  static bool QueueKitchenDelta(const TOrderDraft& draft, const TActiveTableOrderSnapshot& previous,
                                std::string& error);
  static void ReportKitchenPrintFailure(const std::string& tableId, const std::string& error);
  // Runs every queued job now. The posted drain runs one job a turn, and
  // none while a worker's write is under way (it runs once that ended).
  static void DrainKitchenQueue();
  static size_t KitchenQueueCount();
  // Tests: empty queue, no handlers.
  static void ResetForTests();

 private:
  // A send whose key this terminal's earlier write stored: answered with what
  // that write produced, and true; nothing is written.
  // route and pathOrderId: what else makes the send (an append's order id).
  static bool AnswerRepeatedSend(TLocalHubPendingWrite& write, const TLocalHubWriteBody& body, const char* route,
                                 const std::string& pathOrderId);
  static void PrepareWriteInto(TLocalHubPendingWrite& write, const TLocalHubWriteBody& body, bool create,
                               bool bypassHubChecks);
  static void PrepareAppendInto(TLocalHubPendingWrite& write, const std::string& tableOrderId,
                                const TLocalHubWriteBody& body);
  // The order the write built, judged whole and given its order discount:
  // due for its save, or refused. judged: the lines a sub terminal adds or
  // raises, held to the main's catalog.
  static void MakeDueForSave(TLocalHubPendingWrite& write, const nlohmann::json& body, const std::string& tableId,
                             const std::string& terminalId, int32_t guestCount, int64_t expected, int successStatus,
                             const std::vector<const TLocalHubLineJson*>& judged = {});
};

}  // namespace varnel
