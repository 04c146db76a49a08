#pragma once
// The print_failures table: every print job that failed, was dropped from a
// full queue or was discarded at exit, with the bytes it should have
// printed, until someone reprints or dismisses it. Records are never deleted.
// Beside it, the journal of kitchen tickets waiting in the print pool.
#include <set>
#include <string>
#include <vector>

#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"

namespace varnel {

struct TPrintFailureRecord {
  std::string failure_id;
  std::string job_kind;
  std::string ref_id;
  std::string printer_id;
  std::string printer_name;
  std::string route_code;
  std::string error_message;
  std::string payload_b64;
  std::string status;
  std::string created_at;
  std::string resolved_at;
  // What the job was for (TPrintJobSummary), empty for a job of no order.
  std::string ticket_table;
  std::string ticket_no;
  std::string ticket_items;
  int32_t ticket_more_items = 0;
};

class TPrintFailureRepository {
 public:
  // Nothing for a blank job kind. Texts are stored trimmed (the summary's
  // also bounded), the payload as Base64; joins the caller's write or commits its own.
  static void Insert(const std::string& jobKind, const std::string& refId, const std::string& printerId,
                     const std::string& printerName, const std::string& routeCode, const std::string& errorMessage,
                     const TPrintBytes& payload, const TPrintJobSummary& summary = {});
  // The open ("failed") records, newest first; a limit below 1 means 100.
  static void ListFailed(int limit, std::vector<TPrintFailureRecord>& records);
  // How many are open ("failed") and listed: those printed again whose new
  // status waits in the kept file (below) are not.
  static int CountFailed();
  // "reprinted" or "dismissed", stamped now; nothing for a blank id.
  static void SetStatus(const std::string& failureId, const std::string& status);
  static void DismissAll();

  // ---- failures printed again whose new status the database refused ----
  // Kept in a file of their own in the data folder, written whole, so that a
  // job that printed is never offered again, after a restart too.
  static void KeepReprinted(const std::string& failureId);
  // Stores the kept statuses the database takes now; the ids still kept.
  static std::set<std::string> StoreKeptReprinted();
  static std::string KeptReprintedPath();

  // ---- the journal of kitchen tickets queued and not yet printed ----
  // (print_pool_journal; a row lives from the queueing to the print, so
  // that after a crash the ticket becomes a failure with its bytes.)
  // The new row's id. Texts trimmed, the payload as Base64.
  static std::string RecordQueued(const std::string& jobKind, const std::string& refId, const std::string& printerId,
                                  const std::string& printerName, const std::string& routeCode,
                                  const TPrintBytes& payload, const TPrintJobSummary& summary = {});
  // The ticket printed: its row goes. Nothing for a blank or unknown id.
  static void ClearQueued(const std::string& jobId);
  // The ticket did not print: in one write its row becomes an open failure
  // with its bytes, its summary and the message. False when there is no such row.
  static bool FailQueued(const std::string& jobId, const std::string& errorMessage);
  // The rows still there, oldest first (failure_id holds the job id; status "queued").
  static void ListQueued(std::vector<TPrintFailureRecord>& records);
};

}  // namespace varnel
