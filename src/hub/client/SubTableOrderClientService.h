#pragma once
// What a sub terminal's tables and sales screens call instead of the local
// table-order repository: the main terminal's tables, the edit lock of a
// table, loading a table order into the cart, saving the cart as the table
// order under its revision, and interim bills printed on the main terminal.
// It turns the cart and table records into the hub's JSON and back, and the
// hub's error codes into texts for the cashier. Amounts travel whole (64
// bits); an answer that is not JSON is reported, never raised, and one with
// a number no store could hold (a negative price, quantity, total or guest
// count, a value past its width) or an order outside the order rule the main
// writes by (data/OrderRule.h) is refused with the format text, never read
// with a default; in the tables list only that table is left out.
//
// Class operations for the UI thread; each call blocks it for at most its
// route's time-outs. Transport and hub failures never raise.
//
// Each save carries a key (a record id, as text). A request the main did not
// answer goes again as it went, key and body, with the same save, so that
// the main stores it once and answers the retry with what it stored; a key
// stands for one body (the main refuses it with another, 422
// "request_key_reused"), so the append after a conflict has a key of its
// own. A main that is closing or busy (503 "hub_stopping", "hub_busy") did
// nothing with a save: it fails with its own text and the cart stays.
//
// A save that meets a revision conflict (409) is recovered by appending only
// the lines this terminal added since it loaded (or last saved) the order
// and that the main does not hold yet (the conflict's answer is its order
// now); for that the operations remember, per table order, the lines the
// main terminal answered with. When a loaded line, or one the main holds,
// was changed here, when the order was not loaded here, or when the
// conflict is no answer of that order, the 409 goes back and the screen
// reloads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/TableLayoutTypes.h"

namespace varnel {

class TCartService;

class TSubTableOrderClientService {
 public:
  // The main hub's base address and this terminal's trimmed device token.
  static bool ResolveHub(std::string& baseAddress, std::string& token, std::string& errorText);

  // poll: the tables screen's 3-second poll, with short time-outs.
  // A poll on the UI thread does not wait: it takes what the previous poll's
  // worker brought (false with an empty errorText when nothing came yet)
  // and starts the next one. Every other failure has its text.
  // A table of the list this terminal cannot read (a value no store holds, a
  // text no card shows, an id two tables share) is left out and the others
  // are given: true, with errorText naming the tables left out for the
  // cashier (empty when none was).
  static bool LoadTables(std::vector<TTableInfo>& tables, std::string& errorText, bool poll);
  // Forgets a poll in progress and its result (tests).
  static void ResetTablePollForTests();

  static bool AcquireEditLock(const TTableInfo& table, std::string& errorText);
  // The same request as AcquireEditLock, for a worker: the hub and this
  // terminal are read now (UI thread), and the call returned sends it from
  // any thread; the hub extends the holder's lock.
  static std::function<bool(std::string& errorText)> RenewEditLockCall(const TTableInfo& table);
  static bool ReleaseEditLock(const TTableInfo& table, std::string& errorText);

  // tableOrderId starts as the table's and ends as the answer's; revision is
  // the answer's. expectedRevision is sent only when it is 0 or more. On a
  // failure the cart stays as it was; httpStatus 409 asks for a reload. An
  // order outside the order rule is not sent (errorText says why).
  static bool SaveTableOrder(const TTableInfo& table, int32_t guestCount, std::string& answerText,
                             std::string& errorText, int& httpStatus, std::string& tableOrderId, int64_t& revision,
                             const TOrderDiscountState& orderDiscount, const TCartLineList& lines,
                             int64_t expectedRevision);
  // Replaces the cart's lines and order discount with the main terminal's
  // order, keeping its line ids. An answer that is no order ("ok" false), an
  // order of another id or (when tableId is given) of another table, or one
  // outside the order rule leaves the cart as it was, with the format text.
  static bool LoadOrderIntoCart(const std::string& tableOrderId, TCartService& cart, std::string& errorText,
                                int64_t& revision, int32_t& guestCount, const std::string& tableId = std::string());

  // code: "ok", or why not ("no_response", "order_not_active",
  // "main_update_required").
  static bool FetchInterimBillSummary(const std::string& tableOrderId, int64_t& revision, std::string& tableName,
                                      std::string& tableId, std::string& code,
                                      std::vector<TTablePriorPaymentEntry>& priorPayments);
  // code: the main terminal's ("printed", "already_printed", ...), or
  // "no_response" / "order_not_active" / "main_update_required".
  static void RequestInterimBillOnMain(const std::string& tableOrderId, const std::string& requestId,
                                       int32_t& printedAgoSec, std::string& code, bool force,
                                       bool localAttemptFailed);

  // Tests: forget the remembered orders.
  static void ResetForTests();
};

}  // namespace varnel
