#pragma once
// The web-order consumer's command loop: each web or guest QR command the
// back office queued for this main terminal is checked against the stored
// results, validated against the local catalog and the table's active order,
// applied through the hub's table-order write (hub-only checks off), and its
// result stored once per request id and reported. The table-order write and
// the stored result commit in one write transaction, so a command is either
// applied and recorded or neither; a command fetched again is answered from
// its stored result and applied nothing twice.
//
// UI thread, except FetchPending, ApplyPolledBatch and ReportCollectedResults,
// which run on a worker thread (the tick worker's or the drain's) and touch
// no database state there: a fetched list is applied in short UI steps, so
// the screen keeps serving taps and timers while a long list goes in. The
// commands of one step share one write (one commit a step); kitchen tickets,
// notices and reports wait for its commit, and a step whose write goes back
// runs its commands again one write each.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/MenuCatalogRepository.h"
#include "data/OrderRule.h"
#include "weborders/WebOrderServices.h"

namespace varnel {

// One result for the tick worker to report.
struct TWebOrderResultPost {
  std::string RequestId;
  std::string ResultJson;
};

// What the tick worker fetched and, after the UI-thread step, what it reports.
struct TWebOrderPollBatch {
  int Generation = 0;
  bool PollRequested = true;
  bool PollAllowed = true;  // the mode is active: the pending list is fetched
  TWebOrderCredentials Credentials;
  bool PollSucceeded = false;
  nlohmann::json Fetched;  // the pending list as the back office sent it; null when none
  std::string PollError;
  size_t NextCommand = 0;   // the first command of Fetched no UI step has taken yet
  size_t SinglesUntil = 0;  // commands before this run one write each (a shared write went back)
  bool Started = false;     // the first UI step ran
  std::vector<TWebOrderResultPost> ResultsToReport;
  bool CredentialRejected = false;
  std::string ReportError;
};

class TWebOrderCommandLoop {
 public:
  // Guest commands older than this wait no longer without staff approval.
  static constexpr int64_t kGuestOrderExpiryMs = 600000;
  static constexpr int64_t kRemoteBillMaxAgeMs = 30000;
  // One UI step of a polled list applies commands in one write until this
  // long has passed or this many are done (at least one).
  static constexpr uint64_t kStepMs = 30;
  static constexpr size_t kStepCommands = 200;
  // More changes than any table order takes at once, or more options on one
  // change than a line holds: the command is refused ("invalid_order")
  // before anything is checked or written. What a create or an update would
  // leave is judged whole by the order rule (data/OrderRule.h), refused the
  // same way.
  static constexpr size_t kMaxChangesPerCommand = 100;
  static constexpr size_t kMaxOptionsPerChange = kMaxLineOptions;

  // True: the command is finished (a result is stored and, with report, sent).
  // False: it stays pending at the back office; errorText says why
  // ("guest_approval_pending", "request_id_missing") or is empty (bill
  // printer busy, table busy).
  static bool ApplyOneCommand(const nlohmann::json& command, std::string& errorText, std::string& requestId,
                              bool report, std::string& resultJson);
  // UI thread: fetches the pending list and applies every command as a
  // polled batch is applied (short UI steps, served by the user wait while a
  // worker fetches and reports), then refreshes the staff calls. False with
  // the poll's error, or with none when the user gave up the wait.
  static bool DrainPendingCommands(std::string& errorCode);
  // The tick worker's steps: fetch (worker thread), apply (UI thread, results
  // collected instead of sent), report the collected ones (worker thread).
  static void FetchPending(TWebOrderPollBatch& batch);
  // One UI step of the apply; true when the batch needs no further step.
  static bool ApplyPolledCommands(TWebOrderPollBatch& batch);
  // Worker thread: the UI steps, one after another, until the batch is done
  // or stopRequested holds.
  static void ApplyPolledBatch(TWebOrderPollBatch& batch, const std::function<bool()>& stopRequested);
  static void ReportCollectedResults(TWebOrderPollBatch& batch, const std::function<bool()>& stopRequested);
  static void RefreshStaffCalls(const std::string& baseUrl, const std::string& authToken,
                                const std::string& mainToken);

  static bool IsExpiredGuestCommand(const std::string& source, const std::string& ageText);
  // The lines of a payload's changes as text ("Coffee 2 (Extra shot)"), their
  // total with options and their quantity.
  static void SummarizeChanges(const nlohmann::json& payload, const std::vector<TMenuCatalogItem>& menus,
                               const std::vector<TOptionGroupInfo>& groups, std::string& text, int64_t& amount,
                               int32_t& count);
  static std::string BuildResultJson(const std::string& status, const std::string& code,
                                     const std::optional<nlohmann::ordered_json>& snapshot);
  // {"order_id": text, "revision": decimal text}.
  static nlohmann::ordered_json BuildOrderRefJson(const std::string& orderId, int64_t revision);

  // Tests: runs between the table-order write and its stored result, inside
  // the write transaction (nullptr: nothing).
  static void SetAfterWriteHookForTests(std::function<void()> hook);
};

}  // namespace varnel
