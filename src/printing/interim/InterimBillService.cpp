/*
 * Loads the bill of an open table order, gives it out as JSON and prints it, for this terminal or
 * for a remote request. A remote request passes through three steps: PrepareRemoteRequest decides
 * on the UI thread and inserts a "printing" row, PrintRemoteBill sends the bytes on the caller's
 * thread, and CompleteRemoteRequest records the outcome back on the UI thread. TRemotePrint
 * carries the data between them. The request steps touch g_printing and g_sweepDone on the UI
 * thread and so need no lock; the notice handler has its own mutex. The row must go in before the
 * print, and a prepared job must be completed.
 */
#include "printing/interim/InterimBillService.h"

#include <charconv>
#include <mutex>
#include <set>
#include <utility>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "data/OrderRepository.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptTableContextService.h"
#include "printing/interim/InterimBillRequestRepository.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

// UI thread only, like every caller of the database.
bool g_sweepDone = false;

// Guards g_noticeHandler, which may be set or cleared while a request is finishing.
std::mutex g_handlerLock;
TInterimBillNoticeHandler g_noticeHandler;

// Fills printer whatever the answer, so callers go by the return value: the profile must have an
// id, be enabled and have a first connection value.
bool UsablePrinter(TPrinterProfile& printer) {
  TPrinterProfileRepository::GetReceiptPrinter(printer);
  return !IsBlank(printer.PrinterId) && printer.IsEnabled && !IsBlank(printer.ConnectionValue1);
}

int64_t SumAmounts(const std::vector<TTablePriorPaymentEntry>& entries) {
  int64_t sum = 0;
  for (const auto& e : entries) sum += e.Amount;
  return sum;
}

// Requests left "printing" by an earlier run can no longer be known to have
// printed; rows older than a week go. Only in a write of its own, so that a
// request arriving during someone's write does not tie the sweep to it: it
// is then tried again with the next request.
void SweepOnce() {
  // Without a database the flag stays false, so a later request still gets its sweep.
  if (g_sweepDone || !dmDatabase) return;
  // Set before the work, so a sweep that raises is logged and not tried again in this run; an open
  // write is the one case below that clears it.
  g_sweepDone = true;
  bool started = false;
  try {
    started = DbBeginWrite();
    if (!started) {
      g_sweepDone = false;
      return;
    }
    TInterimBillRequestRepository repo;
    // This takes in whatever row says "printing", a live one too, so the sweep has to run before
    // the current request inserts its own row.
    repo.FailAllPrinting("outcome_unknown");
    // 7 days are 7 * 86400000 = 604800000 ms. The int64_t factor keeps the product in 64 bits:
    // from 25 days on it would no longer fit in 32.
    const int64_t weekAgoMs = LocalToUnixMs(NowLocal()) - int64_t{TInterimBillService::kSweepKeepDays} * 86400000;
    repo.DeleteCreatedBefore(TAppClock::FormatIso(UnixMsToLocal(weekAgoMs)));
    DbCommitIfStarted(started);
  } catch (const std::exception& e) {
    // The rollback has its own try, so an error raised there neither leaves the sweep nor hides
    // the first error, which is logged after it.
    try {
      DbRollbackIfStarted(started);
    } catch (...) {
    }
    LogLine(std::string("InterimBillService: startup sweep failed: ") + e.what());
  }
}

void CallNoticeHandler(const TInterimBillResult& result, const std::string& requester) {
  TInterimBillNoticeHandler handler;
  {
    // The handler is copied under the lock and called after it is released. The mutex is not
    // recursive, so a handler that called SetNoticeHandler while the lock was held would deadlock.
    std::lock_guard<std::mutex> g(g_handlerLock);
    handler = g_noticeHandler;
  }
  if (!handler) return;
  try {
    handler(result, requester);
  } catch (const std::exception& e) {
    LogLine(std::string("InterimBillService: notice handler raised: ") + e.what());
  }
}

// A member as text: missing or null is empty, numbers and flags as written.
std::string MemberText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  if (it->is_number()) return it->dump();
  // Arrays and objects have no text form here and count as missing.
  return {};
}

// The whole trimmed text must be one integer within int64_t: "+1500" gives 1500 and "-300" gives
// -300, while "12.5", "1e3", an empty text or a number too large gives 0. The plus sign is skipped
// by hand because std::from_chars does not accept one.
int64_t IntegerOrZero(const std::string& text) {
  const std::string t = TrimText(text);
  int64_t value = 0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (!t.empty() && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (t.empty() || error != std::errc() || end != last) return 0;
  return value;
}

// A remote bill on its way to the printer: what the UI thread prepared for
// the requester's thread, and what it records afterwards.
struct TRemotePrint {
  // Set last in PrepareRemoteRequest, once the row is in. While it is false there is nothing to
  // print and nothing to complete.
  bool Due = false;
  TPrinterProfile Printer;
  TPrintBytes Bytes;
  std::string RequestId;
  std::string Source;
  std::string Requester;
  std::string TableOrderId;
  int64_t Revision = 0;
};

// The table-order revisions whose bill is being printed now (UI thread only):
// a second request for one of them waits for the first to be recorded.
std::set<std::pair<std::string, int64_t>> g_printing;

// Everything up to the print, on the UI thread: result is final unless
// job.Due is set, and then the request is recorded "printing".
void PrepareRemoteRequest(const std::string& requestId, const std::string& source, const std::string& tableOrderId,
                          const std::string& expectedOrderId, const std::string& requesterText, int64_t ageLimitMs,
                          int64_t ageMs, bool localAttemptFailed, bool force, TInterimBillResult& result,
                          TRemotePrint& job) {
  result = TInterimBillResult{};
  job = TRemotePrint{};
  result.TableOrderId = TrimText(tableOrderId);
  const std::string id = TrimText(requestId);
  // Refused before the sweep and the lookup, and nothing is recorded.
  if (id.empty() || result.TableOrderId.empty()) {
    result.Code = "invalid_request";
    return;
  }
  // Cut by code points rather than bytes, so that a name in a multi-byte script is not split
  // inside a character. The shortened text goes into the row, onto the bill and to the notice
  // handler.
  const std::string requester(
      Utf8FirstCodePoints(TrimText(requesterText), TInterimBillRequestRepository::kMaxRequesterCodePoints));
  SweepOnce();

  TInterimBillRequestRepository repo;
  TInterimBillRequestRow earlier;
  repo.FindByRequestId(id, earlier);
  if (earlier.Found) {
    // A repeat is answered from the row alone, so order id, table name and PrintedAgoSec keep
    // their defaults. A finished row with code "expired" answers "expired" again; a row still
    // "printing", or one with a blank code, answers "outcome_unknown", because paper may or may
    // not have come out.
    result.Revision = earlier.revision;
    result.Code = earlier.status != "printing" && !TrimText(earlier.result_code).empty() ? earlier.result_code
                                                                                          : "outcome_unknown";
    result.Printed = result.Code == "printed";
    return;
  }

  // Ends a request that will not print, and records the refusal so that a repeat of the id gets
  // the same code. The row's status is "failed" even for "already_printed"; the result code holds
  // the reason.
  auto finish = [&](const char* code) {
    result.Code = code;
    result.Printed = result.Code == "printed";
    try {
      bool busy = false;
      // busy is not looked at here: with a write already open nothing is recorded, the answer
      // still stands, and a repeat of the id is judged afresh.
      repo.TryInsert(id, source, result.TableOrderId, result.Revision, "failed", result.Code, requester,
                     localAttemptFailed, busy);
    } catch (const std::exception& e) {
      LogLine(std::string("InterimBillService: result not recorded: ") + e.what());
    }
  };

  // The limit itself still passes: with 60000 ms allowed, an age of 60000 goes on and 60001 is
  // "expired". The bill is not loaded yet, so the row is recorded with revision 0.
  if (ageLimitMs > 0 && ageMs > ageLimitMs) return finish("expired");
  TInterimBillLedger ledger;
  TCartLineList lines;
  // A given expectedOrderId must match the order now on the table order, ignoring ASCII case.
  // Otherwise the requester would get the bill of a different order from the one it asked about.
  if (!TInterimBillService::LoadBillSummary(result.TableOrderId, ledger, lines) ||
      (!IsBlank(expectedOrderId) && !SameTextAscii(TrimText(expectedOrderId), ledger.OrderId)))
    return finish("order_not_active");
  result.OrderId = ledger.OrderId;
  result.Revision = ledger.Revision;
  result.TableName = TrimText(ledger.Draft.TableName);

  // The same bill printing for another request: answered as a busy main
  // terminal, nothing recorded, so that the request can be sent again.
  if (g_printing.count({ledger.TableOrderId, ledger.Revision}) != 0) {
    result.Code = "main_busy";
    result.Printed = false;
    return;
  }

  // force skips this recent-print check and nothing else: a known request id and a bill being
  // printed right now are still answered above.
  if (!force) {
    TInterimBillRequestRow printed;
    repo.FindPrinted(ledger.TableOrderId, ledger.Revision, printed);
    TDateTime at = 0;
    if (printed.Found && TAppClock::TryParseTimestamp(printed.completed_at, at)) {
      const int64_t agoMs = LocalToUnixMs(NowLocal()) - LocalToUnixMs(at);
      // Whole seconds are compared: 9999 ms ago counts as 9 and is refused, 10000 ms counts as 10
      // and prints. A negative age, as after the clock was set back, does not block the print, nor
      // does a completion time that cannot be parsed.
      if (agoMs >= 0 && agoMs / 1000 < TInterimBillService::kRepeatWindowSec) {
        result.PrintedAgoSec = static_cast<int32_t>(agoMs / 1000);
        return finish("already_printed");
      }
    }
  }

  TPrinterProfile printer;
  if (!UsablePrinter(printer)) {
    // Recorded first, then announced: no print follows, so CompleteRemoteRequest will not run to
    // tell the handler.
    finish("printer_not_configured");
    CallNoticeHandler(result, requester);
    return;
  }

  std::string preview;
  // The bytes are built before the row is inserted, so an exception while building leaves no row
  // stuck at "printing".
  job.Bytes = TReceiptTemplates::BuildInterimBill(ledger.Draft, lines, preview, ledger.PriorPayments, requester);

  bool busy = false;
  // This insert claims the request id, and nothing is printed without it. False with busy means a
  // write was open and nothing was written, so the requester may send again. False without busy
  // means the id is already there although the lookup above did not find it, so its outcome is not
  // known here.
  if (!repo.TryInsert(id, source, ledger.TableOrderId, ledger.Revision, "printing", std::string(), requester,
                      localAttemptFailed, busy)) {
    result.Code = busy ? "main_busy" : "outcome_unknown";
    result.Printed = false;
    return;
  }
  job.Due = true;
  job.Printer = printer;
  job.RequestId = id;
  job.Source = source;
  job.Requester = requester;
  job.TableOrderId = ledger.TableOrderId;
  job.Revision = ledger.Revision;
  // CompleteRemoteRequest erases the same pair. If it stayed behind, this revision would be
  // answered "main_busy" for as long as the program runs.
  g_printing.insert({job.TableOrderId, job.Revision});
}

// The print itself touches no database: it runs on the requester's thread.
bool PrintRemoteBill(const TRemotePrint& job) {
  try {
    return TAppPrinterManager::PrintProfile(job.Printer, job.Bytes, true);
  } catch (const std::exception& e) {
    LogLine(std::string("InterimBillService: printer call raised: ") + e.what());
    // A raised error counts as a failed print, so the job still goes on to be recorded.
    return false;
  }
}

// After the print, on the UI thread: the request's record, the audit row,
// the log and the notice.
void CompleteRemoteRequest(const TRemotePrint& job, bool ok, TInterimBillResult& result) {
  // Released first, so that nothing that goes wrong in the recording below can keep the revision
  // blocked.
  g_printing.erase({job.TableOrderId, job.Revision});
  result.Code = ok ? "printed" : "print_failed";
  result.Printed = ok;
  try {
    // The row's status is "printed" or "failed", while the result code says "print_failed"; a
    // later repeat of the id is answered with the code. An error here is logged and the steps
    // below still run.
    TInterimBillRequestRepository().Complete(job.RequestId, ok ? "printed" : "failed", result.Code);
  } catch (const std::exception& e) {
    LogLine(std::string("InterimBillService: result not recorded: ") + e.what());
  }
  TInterimBillService::RecordBillPrint(job.TableOrderId, ok,
                                       FormatSafe("remote %s, requested by %s", {job.Source, job.Requester}));
  LogLine(FormatSafe("InterimBillService: remote print source=%s tableOrder=%s rev=%d code=%s",
                     {job.Source, job.TableOrderId, job.Revision, result.Code}));
  // Last, so the handler is told after the attempts to write the request row and the audit row.
  CallNoticeHandler(result, job.Requester);
}

// The database belongs to the UI thread: a caller on another one is served there.
void OnUiThread(const std::function<void()>& body) {
  // The bodies passed in capture the caller's locals by reference, so this relies on SendSync
  // returning after the body has run.
  if (IsMainThread())
    body();
  else
    UiDispatcher().SendSync(body);
}

// Has to run on the UI thread, which SummaryToJson sees to. Amounts go out as decimal text, 12000
// as "12000", and ParsePriorPaymentsJson reads that form back.
std::optional<nlohmann::ordered_json> SummaryJson(const std::string& tableOrderId) {
  TInterimBillLedger ledger;
  TCartLineList lines;
  if (!TInterimBillService::LoadBillSummary(tableOrderId, ledger, lines)) return std::nullopt;
  nlohmann::ordered_json prior = nlohmann::ordered_json::array();
  for (const TTablePriorPaymentEntry& p : ledger.PriorPayments)
    prior.push_back(nlohmann::ordered_json{{"settlementKind", p.SettlementKind},
                                           {"displayLabel", p.DisplayLabel},
                                           {"paymentMethod", p.PaymentMethod},
                                           {"amount", std::to_string(p.Amount)},
                                           {"approvalNo", p.ApprovalNo},
                                           {"paidAt", TAppClock::FormatIso(p.PaidAt)},
                                           {"partialOrderId", p.PartialOrderId}});
  // A draft without a currency of its own takes the store's.
  const std::string currency =
      IsBlank(ledger.Draft.CurrencyCode) ? TStoreContextService::GetCurrencyCode() : TrimText(ledger.Draft.CurrencyCode);
  return nlohmann::ordered_json{{"ok", true},
                                {"tableOrderId", ledger.TableOrderId},
                                {"orderId", ledger.OrderId},
                                {"revision", ledger.Revision},
                                {"tableId", ledger.TableId},
                                {"tableName", ledger.Draft.TableName},
                                {"totalAmount", std::to_string(ledger.Draft.Totals.Total)},
                                {"currencyCode", currency},
                                {"priorPayments", std::move(prior)}};
}

}  // namespace

bool TInterimBillService::IsPrinterConfigured() {
  TPrinterProfile printer;
  return UsablePrinter(printer);
}

// Works down from the active snapshot: draft, lines, prior payments, then table name. A false
// return can leave the ledger partly filled, since Found is set at the very end, so callers must
// check the result before using it.
bool TInterimBillService::LoadBillSummary(const std::string& tableOrderId, TInterimBillLedger& ledger,
                                          TCartLineList& lines) {
  ledger = TInterimBillLedger{};
  lines.clear();
  const std::string id = TrimText(tableOrderId);
  if (id.empty()) return false;
  TTableOrderRepository tables;
  TActiveTableOrderSnapshot snapshot;
  tables.LoadActiveSnapshotOfTableOrder(id, snapshot);
  if (!snapshot.Found) return false;
  TOrderRepository orders;
  if (!orders.LoadOrderDraft(snapshot.TableOrderId, true, ledger.Draft)) return false;
  lines = orders.LoadCartLines(snapshot.TableOrderId, true);
  if (lines.empty()) return false;

  ledger.TableOrderId = snapshot.TableOrderId;
  ledger.TableId = snapshot.TableId;
  ledger.OrderId = snapshot.OrderId;
  ledger.Revision = snapshot.LocalRevision;
  TReceiptContentService::LoadPriorPayments(snapshot.TableOrderId, std::string(), ledger.PriorPayments);
  // The table is looked up by its id as a second choice, when the table order gave no context and
  // the draft has no table name either.
  if (!TReceiptTableContextService::FillTableContextFromTableOrder(ledger.Draft, snapshot.TableOrderId) &&
      IsBlank(ledger.Draft.TableName))
    TReceiptTableContextService::FillTableContext(ledger.Draft, snapshot.TableId);
  // The bill carries the time it was loaded, not the time stored with the order.
  ledger.Draft.PlacedAt = NowLocal();

  // With a total of 30000 and earlier payments of 10000 and 5000 the balance is 15000; payments
  // above the total give 0, not a negative sum. The figure is compared with the settlement's and a
  // difference is logged, but it changes nothing in the ledger.
  const int64_t balance = std::max<int64_t>(ledger.Draft.Totals.Total - SumAmounts(ledger.PriorPayments), 0);
  const int64_t remaining = tables.GetRemainingAmount(snapshot.TableOrderId);
  if (balance != remaining)
    LogLine(FormatSafe("InterimBillService: balance differs from settlement remaining (tableOrder=%s bill=%d "
                       "settlement=%d)",
                       {snapshot.TableOrderId, balance, remaining}));
  ledger.Found = true;
  return true;
}

// Prints on the calling thread and writes neither a request row nor an audit row; the audit row is
// a separate call to RecordBillPrint. An exception from the printer call goes through to the
// caller with status unchanged.
bool TInterimBillService::PrintLocal(const TPrintBytes& bytes, std::string& status) {
  TPrinterProfile printer;
  if (!UsablePrinter(printer)) {
    status = "printer_not_configured";
    return false;
  }
  const bool ok = TAppPrinterManager::PrintProfile(printer, bytes, true);
  status = ok ? "printed" : "print_failed";
  return ok;
}

void TInterimBillService::RecordBillPrint(const std::string& tableOrderId, bool success, const std::string& comment) {
  const std::string id = TrimText(tableOrderId);
  if (id.empty()) return;
  // The paper is already out, or has already failed, when this is called, so an audit row that
  // cannot be written is logged and does not disturb the caller.
  try {
    TOrderRepository().InsertReprint("table_session", std::string(), id, "bill", success ? "success" : "failure",
                                     comment);
  } catch (const std::exception& e) {
    LogLine(std::string("InterimBillService: bill print not logged: ") + e.what());
  }
}

bool TInterimBillService::IsTableOrderActive(const std::string& tableOrderId) {
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().LoadActiveSnapshotOfTableOrder(TrimText(tableOrderId), snapshot);
  return snapshot.Found;
}

// Hands back no id, just whether a non-blank one was found. Unlike IsTableOrderActive it does not
// load the active snapshot.
bool TInterimBillService::ResolveTableId(const std::string& tableOrderId) {
  const std::string id = TrimText(tableOrderId);
  if (id.empty()) return false;
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().GetTableIdOfTableOrder(id, snapshot);
  return snapshot.Found && !TrimText(snapshot.TableId).empty();
}

std::optional<nlohmann::ordered_json> TInterimBillService::SummaryToJson(const std::string& tableOrderId) {
  if (IsMainThread()) return SummaryJson(tableOrderId);
  // The one connection belongs to the UI thread: load the bill there.
  std::optional<nlohmann::ordered_json> answer;
  UiDispatcher().SendSync([&] { answer = SummaryJson(tableOrderId); });
  return answer;
}

// "ok" is true even when nothing was printed: it says that the request was answered, and the
// reader has to look at "code" and "printed" for the outcome. The table name is not sent.
nlohmann::ordered_json TInterimBillService::ResultToJson(const TInterimBillResult& r) {
  return nlohmann::ordered_json{{"ok", true},
                                {"code", r.Code},
                                {"printed", r.Printed},
                                {"tableOrderId", r.TableOrderId},
                                {"orderId", r.OrderId},
                                {"revision", r.Revision},
                                {"printedAgoSec", r.PrintedAgoSec}};
}

void TInterimBillService::ParsePriorPaymentsJson(const nlohmann::json* array,
                                                 std::vector<TTablePriorPaymentEntry>& entries) {
  entries.clear();
  if (!array || !array->is_array()) return;
  for (const nlohmann::json& item : *array) {
    // One malformed item is dropped and the rest of the list is still read.
    if (!item.is_object()) continue;
    TTablePriorPaymentEntry e;
    e.SettlementKind = MemberText(item, "settlementKind");
    e.DisplayLabel = MemberText(item, "displayLabel");
    e.PaymentMethod = MemberText(item, "paymentMethod");
    e.Amount = IntegerOrZero(MemberText(item, "amount"));
    e.ApprovalNo = MemberText(item, "approvalNo");
    TDateTime paidAt = 0;
    e.PaidAt = TAppClock::TryParseTimestamp(MemberText(item, "paidAt"), paidAt) ? paidAt : 0;
    e.PartialOrderId = MemberText(item, "partialOrderId");
    entries.push_back(std::move(e));
  }
}

// The print runs on whichever thread calls this. Called on the UI thread, all three steps run
// there, and a slow printer would then hold up the screen.
void TInterimBillService::ProcessRemoteRequest(const std::string& requestId, const std::string& source,
                                               const std::string& tableOrderId, const std::string& expectedOrderId,
                                               const std::string& requester, int64_t ageLimitMs, int64_t ageMs,
                                               bool localAttemptFailed, bool force, TInterimBillResult& result) {
  TRemotePrint job;
  OnUiThread([&] {
    PrepareRemoteRequest(requestId, source, tableOrderId, expectedOrderId, requester, ageLimitMs, ageMs,
                         localAttemptFailed, force, result, job);
  });
  if (!job.Due) return;
  // A printer that does not answer holds up this request, not the screen.
  bool ok = false;
  // Catches whatever else may be raised, so that the completion below is reached. Skipping it
  // would leave the row at "printing" and the revision in g_printing.
  try {
    ok = PrintRemoteBill(job);
  } catch (...) {
    ok = false;
  }
  // result still holds the order id, revision and table name set during preparation; completion
  // changes the code and the printed flag.
  OnUiThread([&] { CompleteRemoteRequest(job, ok, result); });
}

// An empty handler turns notices off. A notice that had already taken its copy can still arrive
// after this returns.
void TInterimBillService::SetNoticeHandler(TInterimBillNoticeHandler handler) {
  std::lock_guard<std::mutex> g(g_handlerLock);
  g_noticeHandler = std::move(handler);
}

void TInterimBillService::ResetForTests() { g_sweepDone = false; }

}  // namespace varnel
