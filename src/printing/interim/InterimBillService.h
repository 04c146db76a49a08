#pragma once
// Interim bills: the bill of an open table order before it is paid, with
// what earlier part payments took and what is still due. Loaded here for the
// sales screen and for the hub (as JSON for a sub terminal), printed on this
// terminal's receipt printer, and printed on request of another terminal or
// a guest. A remote request is recorded under its request id, so a repeat is
// answered from its record and never prints twice, and the same revision is
// not printed again within 10 seconds.
//
// The database work runs on the UI thread, over the program's one
// connection: a caller on another thread is served there through the UI
// dispatcher, and a request that meets a write already open is answered
// "main_busy" without waiting and without writing. A remote bill prints on
// the requester's own thread between those steps, so a printer that does not
// answer never holds up the screen; while it prints, its request row says
// "printing" and another request for the same bill is answered "main_busy".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/SalesTypes.h"
#include "printing/PrinterEncoding.h"

namespace varnel {

struct TInterimBillLedger {
  bool Found = false;
  std::string TableOrderId;
  std::string TableId;
  std::string OrderId;
  int64_t Revision = 0;
  TOrderDraft Draft;
  std::vector<TTablePriorPaymentEntry> PriorPayments;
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

// Told after every remote print attempt (and a request that found no printer).
using TInterimBillNoticeHandler = std::function<void(const TInterimBillResult& result, const std::string& requester)>;

class TInterimBillService {
 public:
  static constexpr int kRepeatWindowSec = 10;
  static constexpr int kSweepKeepDays = 7;

  static bool IsPrinterConfigured();
  // False for a blank id, a table order that is not its table's active one,
  // or one without lines; database errors are raised.
  static bool LoadBillSummary(const std::string& tableOrderId, TInterimBillLedger& ledger, TCartLineList& lines);
  // status "printed", "print_failed" or "printer_not_configured" (nothing printed).
  static bool PrintLocal(const TPrintBytes& bytes, std::string& status);
  // The audit row of a bill print; never raises.
  static void RecordBillPrint(const std::string& tableOrderId, bool success, const std::string& comment);
  static bool IsTableOrderActive(const std::string& tableOrderId);
  // True when a table order with this id is found on a table; false for a
  // blank id.
  static bool ResolveTableId(const std::string& tableOrderId);
  static std::optional<nlohmann::ordered_json> SummaryToJson(const std::string& tableOrderId);
  static nlohmann::ordered_json ResultToJson(const TInterimBillResult& result);
  // A peer's "priorPayments": objects only, members read as text, a bad
  // amount 0, a bad time 0. Null or a non-array gives no entries.
  static void ParsePriorPaymentsJson(const nlohmann::json* array, std::vector<TTablePriorPaymentEntry>& entries);
  // expectedOrderId blank: not checked; ageLimitMs 0 or less: no limit.
  static void ProcessRemoteRequest(const std::string& requestId, const std::string& source,
                                   const std::string& tableOrderId, const std::string& expectedOrderId,
                                   const std::string& requester, int64_t ageLimitMs, int64_t ageMs,
                                   bool localAttemptFailed, bool force, TInterimBillResult& result);

  // The main window's, set on create and cleared (nullptr) on destroy.
  static void SetNoticeHandler(TInterimBillNoticeHandler handler);
  // The next remote request runs the start-up sweep again.
  static void ResetForTests();
};

}  // namespace varnel
