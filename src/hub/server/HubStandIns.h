#pragma once
// STAND-INS, to be deleted when kitchen printing and interim bills land in
// printing: the kitchen delta and the remote interim bill the hub calls.
// Each keeps the name and the argument order of the real one and does the
// least the hub relies on; nothing else in the program may grow on them.
//
// - TKitchenPrintService works out the delta (VOID quantities, then added
//   ones, by line key) and hands each batch to a replaceable ticket sink
//   instead of the print pool; the default sink only logs.
// - TKitchenPrintRepository.HasSnapshots reads kitchen_route_snapshots.
// - TInterimBillService answers remote requests with the refusals (invalid,
//   repeated, expired, not active, no printer) and, having no bill template
//   yet, "print_failed" instead of printing; its summary has no prior
//   payments. ParsePriorPaymentsJson reads them on a sub terminal.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/SalesTypes.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

// One kitchen ticket batch as the stand-in hands it on.
struct TKitchenTicketLine {
  std::string LineKey;
  std::string MenuId;
  std::string MenuName;
  int32_t Quantity = 0;
};

struct TKitchenTicketBatch {
  std::string OrderId;
  std::string TableId;
  std::string TableName;
  bool IsVoid = false;
  bool ThroughPool = false;
  std::vector<TKitchenTicketLine> Lines;
};

class TKitchenPrintService {
 public:
  // Order; previous state; out error; current lines (nullptr: none).
  static bool PrintDeltaNow(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                            const TCartLineList* currentLines);
  static bool EnqueueDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                           const TCartLineList* currentLines);
  // Menu id, "#", the unit price, then "|", option item id, ":" and quantity per option.
  static std::string LineKey(const std::string& menuId, int64_t unitPrice, const std::vector<std::string>& optionItemIds,
                             const std::vector<int32_t>& optionQuantities);

  // The stand-in's print pool: false, with the error, refuses the batch.
  using TTicketSink = std::function<bool(const TKitchenTicketBatch& batch, std::string& error)>;
  // nullptr restores the logging sink.
  static void SetTicketSinkForStandIn(TTicketSink sink);
};

class TKitchenPrintRepository {
 public:
  // Kitchen tickets were printed for the order before.
  bool HasSnapshots(const std::string& orderId);
};

struct TInterimBillResult {
  std::string Code;
  bool Printed = false;
  std::string TableOrderId;
  std::string OrderId;
  int64_t Revision = 0;
  std::string TableName;
  int32_t PrintedAgoSec = 0;
};

class TInterimBillService {
 public:
  // Request id; source; table-order id; expected order id (blank: no check);
  // requester; age limit in ms (0 or less: none); age in ms; local attempt
  // failed; force; out result. UI thread.
  static void ProcessRemoteRequest(const std::string& requestId, const std::string& source,
                                   const std::string& tableOrderId, const std::string& expectedOrderId,
                                   const std::string& requester, int64_t ageLimitMs, int64_t ageMs,
                                   bool localAttemptFailed, bool force, TInterimBillResult& result);
  static nlohmann::ordered_json ResultToJson(const TInterimBillResult& result);
  // None for a blank id, no active table order of that id, or no lines.
  static std::optional<nlohmann::ordered_json> SummaryToJson(const std::string& tableOrderId);
  // The summary's "priorPayments" items in order (objects only; nullptr or
  // no array: none). Members are read as text; an amount that is no integer
  // reads 0, a time that does not parse 0.
  static void ParsePriorPaymentsJson(const nlohmann::json* items, std::vector<TTablePriorPaymentEntry>& entries);
  static void ResetForStandIn();
};

}  // namespace varnel
