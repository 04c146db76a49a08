#pragma once
// STAND-IN, to be deleted when interim bills land in printing: the remote
// interim bill the hub calls. It keeps the name and the argument order of
// the real one and does the least the hub relies on; nothing else in the
// program may grow on it.
//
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
