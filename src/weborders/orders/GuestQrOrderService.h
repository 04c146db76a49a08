#pragma once
// What the staff on the main terminal must see and answer of guest QR
// ordering, held in memory only: guest orders waiting for approval, notices
// of guest orders received without approval, and the guests' staff calls.
// The web-order command loop fills the queues; the main window, the tables
// board and the guest panels read them. Every operation takes the queue's
// lock for its whole work and none waits on the network; the version only
// ever grows, so any change tells the screens to refresh.
//
// The table QR slips are the exception: issuing one asks the back office for
// the table's guest link (UI thread, the caller shows the wait cursor).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"

namespace varnel {

// The decline reasons the guest is told, by the panels' reason index:
// 0 "sold_out", 1 "not_now", 2 "ask_staff".
std::string DeclineReasonCode(int index);
// The reason index of a decline code (a decline default); -1 for none.
int DeclineReasonIndex(const std::string& code);

enum class TGuestApprovalState : uint8_t { Waiting = 0, Accepting = 1, AcceptFailed = 2 };

struct TGuestApprovalItem {
  std::string RequestId;  // the key (compared ignoring case)
  std::string LinkId;     // the guest link the order came from
  std::string TableId;
  std::string TableLabel;
  std::string ItemsSummary;
  int32_t ItemCount = 0;
  int64_t TotalAmount = 0;  // minor units
  uint64_t QueuedAt = 0;    // tick count, ms
  TGuestApprovalState State = TGuestApprovalState::Waiting;
  std::string LastError;
};

struct TGuestNoticeItem {
  std::string RequestId;
  std::string TableId;
  std::string TableLabel;
  std::string ItemsSummary;
  int32_t ItemCount = 0;
  int64_t TotalAmount = 0;
};

struct TGuestCallItem {
  std::string CallId;
  std::string TableId;
  std::string TableLabel;
  std::string Reason;
  std::string CreatedAt;
  bool AckPending = false;  // hidden from counts and snapshots
};

// The QR order slip of one table: the guests' link, its expiry ("hh:nn"),
// the printed document and its preview, and the receipt printer it goes to.
struct TGuestQrSlip {
  std::string Url;
  std::string ExpiresAt;
  std::string PreviewText;
  TPrintBytes Document;
  bool HasPrinter = false;
  TPrinterProfile Printer;
};

// How the back office takes orders from fixed table QR codes.
enum class TGuestFixedOrderPolicy : uint8_t { Approve = 0, Direct = 1, OpenOnly = 2 };

// The outcome of one fixed-QR run over every table.
struct TGuestFixedQrBatch {
  int Total = 0;      // tables tried, the one the run stopped at included
  int Created = 0;
  int Unchanged = 0;  // kept their code, also those that cannot be read back
  int Failed = 0;
  std::string FailedNames;      // ", " between
  std::string UnreadableNames;  // ", " between
  std::string StopNote;         // the error the run stopped at; empty when it ran through
};

class TGuestQrOrderService {
 public:
  // ---- guest QR settings (GuestQrSettings.cpp; UI thread) ----
  static bool IsFixedQrEnabled();
  static bool AreGuestOrdersPaused();
  static bool IsFirstOrderApprovalEnabled();
  static TGuestFixedOrderPolicy GetFixedOrderPolicy();
  static TGuestFixedOrderPolicy ParseFixedOrderPolicy(const std::string& text);
  static std::string FixedOrderPolicyCode(TGuestFixedOrderPolicy policy);
  static std::string FixedOrderPolicyLabel(TGuestFixedOrderPolicy policy);
  // "sold_out", "not_now", "ask_staff" or empty (choose each time).
  static std::string GetDeclineDefault();
  // Local only; any other code stores an empty value.
  static void SetDeclineDefault(const std::string& code);
  static void SetRepeatSoundEnabled(bool on);
  static std::string DeclineReasonLabel(const std::string& code);
  // Signed in with a valid main token; else the error text.
  static bool RequireMainCredential(std::string& error);
  // Stores the back office's guest settings object; false (nothing stored)
  // when it is not one.
  static bool ApplyGuestSettingsResponse(const std::optional<nlohmann::json>& data);
  // On: stored, then a best-effort pull. Off: the server's fixed QR off and
  // its links revoked first (when signed in), then stored and the queue cleared.
  static bool SetGuestQrEnabled(bool on, std::string& error);
  static bool SetFirstOrderApproval(bool on, std::string& error);
  static bool PushFixedQrEnabled(bool on, std::string& error);
  static bool PushFixedOrderPolicy(TGuestFixedOrderPolicy policy, std::string& error);
  static bool PushOrdersPaused(bool paused, std::string& error);
  static bool PushGuestSettings(const std::string& body, std::string& error);
  static bool PullGuestSettings(std::string& error);

  // ---- fixed table QR codes ----
  static bool CreateFixedLink(const std::string& tableId, bool regenerate, int& status, std::string& code,
                              bool& reused);
  // Every table of the store in layout order; stops at no answer, 401, 403
  // or 404. True when some table got or kept its code.
  static bool RunFixedQrBatch(bool regenerate, TGuestFixedQrBatch& batch, std::string& error);
  static bool IssueMissingFixedQr(TGuestFixedQrBatch& batch, std::string& error);
  static bool RegenerateAllFixedQr(TGuestFixedQrBatch& batch, std::string& error);
  static std::string DescribeFixedQrBatch(const TGuestFixedQrBatch& batch, bool regenerated);

  // ---- table QR slips ----
  // web_order_guest_qr_enabled is "1".
  static bool IsGuestQrEnabled();
  // Guest QR on, signed in, the main terminal, web-order mode active with no
  // change of mode pending, and a valid main token.
  static bool CanIssueGuestQr();
  // The guest link of the table's active order and its slip; false with the error.
  static bool IssueTableQrSlip(const std::string& tableId, const std::string& tableName, std::string& error,
                               TGuestQrSlip& slip);
  // One copy on the slip's printer; false with the error.
  static bool PrintTableQrSlip(const TGuestQrSlip& slip, std::string& error);
  // The cashier's text for a failed guest-QR call (status 0: no answer).
  static std::string GuestQrErrorText(const std::string& code, int httpStatus);

  // The approved-id and seen-notice lists hold at most this many ids; past
  // it the oldest half goes.
  static constexpr size_t kRememberedIdLimit = 200;

  // ---- filled by the command loop ----
  // Ignored for a blank request id or one already queued.
  static void AddPendingApproval(const TGuestApprovalItem& item);
  static void RemovePendingApproval(const std::string& requestId);
  static bool IsRequestApproved(const std::string& requestId);
  // An accepted approval: the item leaves the queue and its request id is
  // remembered, so the next poll applies the order.
  static void RememberApprovedRequest(const std::string& requestId);
  // Ignored when the request id was announced before.
  static void AddNotice(const TGuestNoticeItem& item);
  // The server's list; calls still being acknowledged stay hidden.
  static void SetStaffCalls(const std::vector<TGuestCallItem>& calls);

  // ---- read by the screens ----
  static int GetQueueVersion();
  static int GetQueueEpoch();
  static int CountPendingApprovals();
  static void SnapshotPendingApprovals(std::vector<TGuestApprovalItem>& items);
  static bool GetPendingApprovalAt(int index, TGuestApprovalItem& item);
  static int IndexOfPendingApproval(const std::string& requestId);
  static bool HasPendingApproval(const std::string& requestId);
  static bool HasPendingApprovalForTable(const std::string& tableId);
  static bool TakeNextNotice(TGuestNoticeItem& item);
  static int CountOpenStaffCalls();
  static void SnapshotOpenStaffCalls(std::vector<TGuestCallItem>& calls);
  static bool GetOpenStaffCallAt(int index, TGuestCallItem& call);
  static void StaffCallReasonLabel(const std::string& reason, std::string& text);
  // The table's name in the hub's tables list, else the id. UI thread.
  static void LookupTableName(const std::string& tableId, std::string& label);
  // The same for many tables, from one reading of the list.
  static std::vector<std::string> LookupTableNames(const std::vector<std::string>& tableIds);
  static bool TableHasActiveOrder(const std::string& tableId);

  // ---- the staff's answers ----
  // web_order_guest_repeat_sound is not "0" (on by default).
  static bool IsRepeatSoundEnabled();
  // The answers go to the back office on one background thread; the queue
  // shows them as accepting meanwhile, and as failed with the cashier's
  // text when the back office refused. Each copies the session on the
  // calling (UI) thread. An approved order is applied by the next poll,
  // which the worker asks for at once.
  static void AcceptApprovalAsync(const TGuestApprovalItem& item);
  // Every approval not already being accepted, in one batch; how many.
  static void AcceptAllApprovalsAsync(int& count);
  // Records the decline as the command's result and reports it (UI thread,
  // on the network); the approval leaves the queue once recorded, also when
  // the report failed (error then says so). False with the error otherwise.
  static bool DeclineGuestOrder(const std::string& requestId, const std::string& reasonCode, std::string& error);
  // Hides the call while its acknowledgement is sent; it shows again when
  // that fails.
  static void AckStaffCallAsync(const TGuestCallItem& call);
  // Stops the answers' thread after its call in flight; queued answers are
  // dropped. UI thread.
  static void Shutdown();

  // ---- maintenance ----
  // Empties the approvals (notices, calls and approved ids stay); epoch + 1.
  static void ClearQueue();
  // Tests: everything empty, counters at 0.
  static void ResetForTests();
  static size_t SeenNoticeIdCountForTests();
  static size_t ApprovedIdCountForTests();
};

}  // namespace varnel
