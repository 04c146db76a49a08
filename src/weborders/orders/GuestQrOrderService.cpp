/*
 * Keeps guest approvals, notices and staff calls in one process-wide queue and sends the staff's
 * answers from one background thread. An accept or acknowledgement marks its entry and queues a
 * task with copied credentials. The worker makes the call without holding the lock, then takes it
 * again and applies the outcome only while the task's epoch is still current. One mutex guards
 * both the queue and the task state, so the helpers that expect it held must not call the public
 * methods, which lock it themselves. After Shutdown no task is taken until ResetForTests.
 */
#include "weborders/orders/GuestQrOrderService.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/UiText.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderServices.h"
#include "weborders/orders/WebOrderResultReport.h"

namespace varnel {

namespace {

// Lock also guards the task list and the stop and wake flags of TAsync, so an entry's state and
// its task change in one step.
struct TQueue {
  std::mutex Lock;
  std::vector<TGuestApprovalItem> Approvals;
  std::deque<std::string> ApprovedIds;
  std::deque<TGuestNoticeItem> Notices;
  std::deque<std::string> SeenNoticeIds;
  std::vector<TGuestCallItem> Calls;
  // Raised as entries change; a reader compares it with the value it saw last.
  int Version = 0;
  // Raised by ClearQueue and Shutdown. A task keeps the value it was queued under, and a mismatch
  // voids its result.
  int Epoch = 0;
};

TQueue& Queue() {
  static TQueue queue;
  return queue;
}

// Ids match regardless of outer blanks and ASCII case: " AB1" equals "ab1".
bool SameId(const std::string& a, const std::string& b) { return SameTextAscii(TrimText(a), TrimText(b)); }

bool Contains(const std::deque<std::string>& ids, const std::string& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& x) { return SameId(x, id); });
}

// Appends and, past the limit, drops the oldest half.
void Remember(std::deque<std::string>& ids, const std::string& id) {
  ids.push_back(TrimText(id));
  // With a limit of 100, the 101st id drops the 50 oldest and leaves 51, so the list stays bounded
  // without an erase on each later call.
  if (ids.size() > TGuestQrOrderService::kRememberedIdLimit)
    ids.erase(ids.begin(), ids.begin() + TGuestQrOrderService::kRememberedIdLimit / 2);
}

// A failed accept counts as open, so it is listed again with its error and can be retried; an
// accept in flight is hidden.
bool IsOpen(const TGuestApprovalItem& a) { return a.State != TGuestApprovalState::Accepting; }

// The hub's entry of the table, or null.
const nlohmann::ordered_json* FindTable(const nlohmann::ordered_json& tables, const std::string& tableId) {
  for (const auto& t : tables)
    if (t.is_object() && t.contains("tableId") && t["tableId"].is_string() &&
        SameId(t["tableId"].get<std::string>(), tableId))
      return &t;
  return nullptr;
}

}  // namespace

// A request already queued, in whatever state, is left untouched, so receiving it again neither
// restarts its waiting time nor undoes an accept in flight.
void TGuestQrOrderService::AddPendingApproval(const TGuestApprovalItem& item) {
  if (TrimText(item.RequestId).empty()) return;
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  for (const auto& a : q.Approvals)
    if (SameId(a.RequestId, item.RequestId)) return;
  TGuestApprovalItem copy = item;
  // The queue sets time, state and error itself; whatever the caller put there is ignored.
  copy.QueuedAt = GetTickCount64();
  copy.State = TGuestApprovalState::Waiting;
  copy.LastError.clear();
  q.Approvals.push_back(std::move(copy));
  ++q.Version;
}

void TGuestQrOrderService::RemovePendingApproval(const std::string& requestId) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  for (auto it = q.Approvals.begin(); it != q.Approvals.end();) {
    if (SameId(it->RequestId, requestId)) {
      it = q.Approvals.erase(it);
      ++q.Version;
    } else {
      ++it;
    }
  }
}

bool TGuestQrOrderService::IsRequestApproved(const std::string& requestId) {
  if (TrimText(requestId).empty()) return false;
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return Contains(q.ApprovedIds, requestId);
}

// Remembering the id and removing the entry happen under one lock, so no reader finds the request
// neither pending nor approved. A repeated call adds no second id.
void TGuestQrOrderService::RememberApprovedRequest(const std::string& requestId) {
  if (TrimText(requestId).empty()) return;
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  if (!Contains(q.ApprovedIds, requestId)) Remember(q.ApprovedIds, requestId);
  for (auto it = q.Approvals.begin(); it != q.Approvals.end();)
    it = SameId(it->RequestId, requestId) ? q.Approvals.erase(it) : it + 1;
  ++q.Version;
}

void TGuestQrOrderService::AddNotice(const TGuestNoticeItem& item) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  // The id stays remembered after TakeNextNotice has handed the notice out, so the same notice
  // arriving again is not shown twice while its id is still in the list.
  if (Contains(q.SeenNoticeIds, item.RequestId)) return;
  Remember(q.SeenNoticeIds, item.RequestId);
  q.Notices.push_back(item);
  ++q.Version;
}

// The given list replaces the old one, so calls missing from it disappear. The acknowledgement
// mark is carried over by id; without that, a refresh during the request would show a call the
// staff has just answered.
void TGuestQrOrderService::SetStaffCalls(const std::vector<TGuestCallItem>& calls) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  std::vector<TGuestCallItem> next = calls;
  for (auto& call : next) {
    call.AckPending = false;
    for (const auto& old : q.Calls)
      if (old.AckPending && old.CallId == call.CallId) call.AckPending = true;
  }
  // Compared position by position, so a new order counts as a change too; readers address calls by
  // index.
  bool changed = next.size() != q.Calls.size();
  for (size_t i = 0; !changed && i < next.size(); ++i)
    changed = next[i].CallId != q.Calls[i].CallId || next[i].Reason != q.Calls[i].Reason;
  q.Calls = std::move(next);
  if (changed) ++q.Version;
}

std::string DeclineReasonCode(int index) {
  switch (index) {
    case 0:
      return "sold_out";
    case 1:
      return "not_now";
    default:
      return "ask_staff";
  }
}

// The inverse of DeclineReasonCode, searched through that function so the codes stand in one
// place: "NOT_NOW" gives 1, an unknown code -1. A further reason also needs a higher loop limit
// here.
int DeclineReasonIndex(const std::string& code) {
  const std::string c = TrimText(code);
  for (int i = 0; i < 3; ++i)
    if (SameTextAscii(c, DeclineReasonCode(i))) return i;
  return -1;
}

// On unless the setting is exactly "0" after trimming; a missing setting therefore means on.
bool TGuestQrOrderService::IsRepeatSoundEnabled() {
  return TrimText(TServerSessionService::GetAppSetting("web_order_guest_repeat_sound")) != "0";
}

// ---- the staff's answers, sent by one background thread ----

namespace {

enum class TGuestAsyncTaskKind : uint8_t { ApproveOne = 0, ApproveMany = 1, AckCall = 2 };

// Holds copies of all the worker needs, so it reads neither queue entries nor settings during a
// call. Kind decides which fields are filled: RequestId and LinkId for one approval, Items for
// many, CallId for an acknowledgement.
struct TGuestAsyncTask {
  TGuestAsyncTaskKind Kind = TGuestAsyncTaskKind::ApproveOne;
  std::string RequestId, LinkId, CallId;
  std::vector<TGuestApprovalItem> Items;
  int Generation = 0;
  TWebOrderCredentials Credentials;
};

// Tasks and flags are touched under the queue's Lock, which is also the mutex Wake waits with.
struct TAsync {
  std::deque<TGuestAsyncTask> Tasks;
  bool Stopping = false;
  // Set together with each notify, so the waiting worker can tell a real wake-up from a spurious
  // one.
  bool Woken = false;
  std::condition_variable Wake;
  std::thread Worker;
  // A process that ends without Shutdown must not abort on a joinable thread.
  ~TAsync() {
    if (Worker.joinable()) Worker.detach();
  }
};

TAsync& Async() {
  static TAsync a;
  return a;
}

// Under q.Lock: the task's epoch is still the queue's and nothing stops.
bool Live(const TQueue& q, const TGuestAsyncTask& t) { return !Async().Stopping && t.Generation == q.Epoch; }

// For callers that already hold q.Lock: RememberApprovedRequest would lock the same non-recursive
// mutex again. Raising Version is left to the caller.
void Approved(TQueue& q, const std::string& requestId) {
  if (!Contains(q.ApprovedIds, requestId)) Remember(q.ApprovedIds, requestId);
  for (auto it = q.Approvals.begin(); it != q.Approvals.end();)
    it = SameId(it->RequestId, requestId) ? q.Approvals.erase(it) : it + 1;
}

// Makes the entry open again with its error text. An entry removed during the call is not brought
// back.
void Failed(TQueue& q, const std::string& requestId, const std::string& error) {
  for (auto& a : q.Approvals)
    if (SameId(a.RequestId, requestId)) {
      a.State = TGuestApprovalState::AcceptFailed;
      a.LastError = error;
      return;
    }
}

// One approve call; true when approved (404: the link is gone, also done).
bool ApproveOne(const TGuestAsyncTask& t, const std::string& linkId, std::string& error) {
  TWebOrderApiResult r;
  TWebOrderApiClient::ApproveGuestLink(t.Credentials.BaseUrl, t.Credentials.AuthToken, r, linkId,
                                       t.Credentials.MainToken);
  if (r.Ok || r.HttpStatus == 404) return true;
  error = TGuestQrOrderService::GuestQrErrorText(r.ErrorCode, r.HttpStatus);
  LogLine("GuestQr: async approve link failed http=" + std::to_string(r.HttpStatus) + " code=" + r.ErrorCode);
  return false;
}

// Returns whether an approval went through (a poll then applies it).
bool RunApproveOne(const TGuestAsyncTask& t) {
  std::string error;
  const bool ok = ApproveOne(t, t.LinkId, error);
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  // Checked only after the call, because the queue may have been cleared while the lock was free;
  // the outcome is then dropped and no poll is requested.
  if (!Live(q, t)) return false;
  ok ? Approved(q, t.RequestId) : Failed(q, t.RequestId, error);
  ++q.Version;
  return ok;
}

// Tries one batch call, falls back to single calls where the endpoint is missing, and otherwise
// settles each item from the results array. True when at least one item was approved, which makes
// the worker ask for a poll.
bool RunApproveMany(const TGuestAsyncTask& t) {
  using json = nlohmann::json;
  std::vector<std::string> links;
  // An item without a link is not sent in the batch; it matches no result and is marked failed by
  // the last loop.
  for (const auto& item : t.Items)
    if (!TrimText(item.LinkId).empty()) links.push_back(TrimText(item.LinkId));
  TWebOrderApiResult r;
  TWebOrderApiClient::ApproveGuestLinks(t.Credentials.BaseUrl, t.Credentials.AuthToken, r, links,
                                        t.Credentials.MainToken);
  TQueue& q = Queue();
  bool anyApproved = false;
  if (!r.Ok && (r.HttpStatus == 404 || r.ErrorCode == "endpoint_not_found")) {
    // No batch endpoint on this server: one by one.
    for (const auto& item : t.Items) {
      {
        // Held for the check only and released before the network call, so the screen can go on
        // reading the queue.
        std::lock_guard<std::mutex> g(q.Lock);
        if (!Live(q, t)) break;
      }
      std::string error;
      const bool ok = ApproveOne(t, item.LinkId, error);
      std::lock_guard<std::mutex> g(q.Lock);
      // Leaves the loop instead of returning false, so approvals already made in this run still
      // lead to a poll.
      if (!Live(q, t)) break;
      ok ? Approved(q, item.RequestId) : Failed(q, item.RequestId, error);
      anyApproved = anyApproved || ok;
      ++q.Version;
    }
    return anyApproved;
  }
  std::string error;
  // Points into r.Data, so r has to outlive it.
  const json* results = nullptr;
  if (!r.Ok) {
    error = TGuestQrOrderService::GuestQrErrorText(r.ErrorCode, r.HttpStatus);
    LogLine("GuestQr: batch approve failed http=" + std::to_string(r.HttpStatus) + " code=" + r.ErrorCode);
  } else if (!r.Data || !r.Data->is_object() || !r.Data->contains("results") || !(*r.Data)["results"].is_array()) {
    // A successful status without a results array counts as a failure of the whole batch, since it
    // does not tell which items went through.
    error = TGuestQrOrderService::GuestQrErrorText("invalid_response", r.HttpStatus);
  } else {
    results = &(*r.Data)["results"];
  }
  std::lock_guard<std::mutex> g(q.Lock);
  if (!Live(q, t)) return false;
  std::vector<bool> handled(t.Items.size(), false);
  if (results) {
    auto text = [](const json& o, const char* key) {
      auto it = o.find(key);
      return it != o.end() && it->is_string() ? TrimText(it->get<std::string>()) : std::string();
    };
    // With items A, B and C, and results naming A as "approved" and B with an error, A leaves the
    // queue, B becomes AcceptFailed with its own text, and C, which no result names, fails as
    // "invalid_response" after the loop.
    for (const json& result : *results) {
      if (!result.is_object()) continue;
      const std::string link = text(result, "link_id");
      const std::string status = text(result, "status");
      for (size_t i = 0; i < t.Items.size(); ++i) {
        // Matched by link id, not by position, so the server may answer in another order and items
        // sharing a link are settled together. An empty link is skipped because it would match
        // items that have no link.
        if (link.empty() || !SameTextAscii(TrimText(t.Items[i].LinkId), link)) continue;
        handled[i] = true;
        if (status == "approved" || status == "not_found") {
          Approved(q, t.Items[i].RequestId);
          anyApproved = true;
        } else {
          // A single result carries no HTTP status, so a fixed 400 stands in for it when the text
          // is chosen.
          Failed(q, t.Items[i].RequestId, TGuestQrOrderService::GuestQrErrorText(text(result, "error"), 400));
        }
      }
    }
    // An item no result names would wait as accepting until it expired.
    error = TGuestQrOrderService::GuestQrErrorText("invalid_response", r.HttpStatus);
  }
  // If the whole call failed, results is null and nothing is marked handled, so each item gets the
  // batch's error here.
  for (size_t i = 0; i < t.Items.size(); ++i)
    if (!handled[i]) Failed(q, t.Items[i].RequestId, error);
  ++q.Version;
  return anyApproved;
}

void RunAckCall(const TGuestAsyncTask& t) {
  TWebOrderApiResult r;
  TWebOrderApiClient::AckGuestCall(t.Credentials.BaseUrl, t.Credentials.AuthToken, r, t.CallId,
                                   t.Credentials.MainToken);
  // With 404 the server no longer knows the call, so there is nothing left to acknowledge and it
  // is removed as well.
  const bool done = r.Ok || r.HttpStatus == 404;
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  if (!Live(q, t)) return;
  // The list may have been replaced during the call; if the id is gone, nothing changes and
  // Version stays.
  for (auto it = q.Calls.begin(); it != q.Calls.end(); ++it) {
    if (it->CallId != t.CallId) continue;
    if (done)
      q.Calls.erase(it);
    else
      it->AckPending = false;  // shows again
    ++q.Version;
    // Must leave the loop here: after the erase the iterator is no longer valid.
    return;
  }
}

// Takes one task at a time, so answers go out in the order they were queued. The lock is held
// while a task is picked and released before it runs.
void WorkerLoop() {
  TQueue& q = Queue();
  TAsync& a = Async();
  for (;;) {
    TGuestAsyncTask task;
    {
      std::unique_lock<std::mutex> g(q.Lock);
      if (a.Stopping) return;
      if (a.Tasks.empty()) {
        // Waiting releases the lock. After a wake-up or 250 ms the loop starts over and looks at
        // the stop flag and the task list afresh.
        a.Wake.wait_for(g, std::chrono::milliseconds(250), [&] { return a.Stopping || a.Woken; });
        a.Woken = false;
        continue;
      }
      task = std::move(a.Tasks.front());
      a.Tasks.pop_front();
      // ClearQueue leaves the task list as it is; its older tasks are dropped here by their epoch,
      // before any call is made.
      if (!Live(q, task)) continue;
    }
    bool poll = false;
    // An exception that left the thread function would end the process; caught here, the loop goes
    // on with the next task.
    try {
      switch (task.Kind) {
        case TGuestAsyncTaskKind::ApproveOne:
          poll = RunApproveOne(task);
          break;
        case TGuestAsyncTaskKind::ApproveMany:
          poll = RunApproveMany(task);
          break;
        case TGuestAsyncTaskKind::AckCall:
          RunAckCall(task);
          break;
      }
    } catch (const std::exception& e) {
      LogLine(std::string("GuestQr: async task failed: ") + e.what());
    }
    // An approved order is applied by the next poll: ask for it now.
    if (poll) TWebOrderConsumerService::RequestPoll();
  }
}

// Under q.Lock.
void QueueTask(TGuestAsyncTask task) {
  TAsync& a = Async();
  a.Tasks.push_back(std::move(task));
  // The thread starts with the first task. It blocks on the lock the caller still holds, so it
  // sees the task only once the entry's state is complete.
  if (!a.Worker.joinable()) a.Worker = std::thread(WorkerLoop);
  a.Woken = true;
  a.Wake.notify_all();
}

}  // namespace

void TGuestQrOrderService::AcceptApprovalAsync(const TGuestApprovalItem& item) {
  if (TrimText(item.RequestId).empty()) return;
  // Captured on the calling UI thread and before the lock, so settings are not read while the
  // queue is blocked.
  const TWebOrderCredentials creds = TWebOrderCredentials::Capture();
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  if (Async().Stopping) return;
  for (auto& a : q.Approvals)
    if (SameId(a.RequestId, item.RequestId)) {
      // A second press finds the entry already accepting and stops here, so one request does not
      // get two calls at once.
      if (!IsOpen(a)) return;
      a.State = TGuestApprovalState::Accepting;
      a.LastError.clear();
      ++q.Version;
      TGuestAsyncTask t;
      t.Kind = TGuestAsyncTaskKind::ApproveOne;
      // Taken from the queued entry; the caller's copy serves only to find it.
      t.RequestId = a.RequestId;
      t.LinkId = a.LinkId;
      t.Generation = q.Epoch;
      t.Credentials = creds;
      QueueTask(std::move(t));
      return;
    }
}

// Puts all open entries into one task. The count tells how many were taken and is 0 when none is
// open or the service is stopping.
void TGuestQrOrderService::AcceptAllApprovalsAsync(int& count) {
  count = 0;
  const TWebOrderCredentials creds = TWebOrderCredentials::Capture();
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  if (Async().Stopping) return;
  TGuestAsyncTask t;
  t.Kind = TGuestAsyncTaskKind::ApproveMany;
  t.Generation = q.Epoch;
  t.Credentials = creds;
  for (auto& a : q.Approvals)
    if (IsOpen(a)) {
      a.State = TGuestApprovalState::Accepting;
      a.LastError.clear();
      // Copied after the state change; entries already being accepted are left to their own task.
      t.Items.push_back(a);
    }
  count = static_cast<int>(t.Items.size());
  if (count == 0) return;
  ++q.Version;
  QueueTask(std::move(t));
}

bool TGuestQrOrderService::DeclineGuestOrder(const std::string& requestId, const std::string& reasonCode,
                                             std::string& error) {
  error.clear();
  // The report runs on the calling thread, and the entry is removed only after it succeeds. On
  // failure the request stays in the queue and can be declined again.
  if (!TWebOrderResultReport::ReportGuestDecline(requestId, reasonCode, error)) return false;
  RemovePendingApproval(requestId);
  LogLine("GuestQrOrderService.DeclineGuestOrder: request=" + TrimText(requestId) + " reason=" + reasonCode);
  return true;
}

void TGuestQrOrderService::AckStaffCallAsync(const TGuestCallItem& call) {
  std::string error;
  if (TrimText(call.CallId).empty() || !RequireMainCredential(error)) return;
  const TWebOrderCredentials creds = TWebOrderCredentials::Capture();
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  if (Async().Stopping) return;
  for (auto& c : q.Calls)
    if (c.CallId == call.CallId) {
      if (c.AckPending) return;
      // Hides the call from the open lists at once. RunAckCall then removes it, or clears the mark
      // so it shows again.
      c.AckPending = true;
      ++q.Version;
      TGuestAsyncTask t;
      t.Kind = TGuestAsyncTaskKind::AckCall;
      t.CallId = c.CallId;
      t.Generation = q.Epoch;
      t.Credentials = creds;
      QueueTask(std::move(t));
      return;
    }
}

// Calling it again is harmless: the worker has been moved out, so there is nothing to join.
void TGuestQrOrderService::Shutdown() {
  TQueue& q = Queue();
  TAsync& a = Async();
  std::thread worker;
  {
    std::lock_guard<std::mutex> g(q.Lock);
    a.Stopping = true;
    ++q.Epoch;
    a.Tasks.clear();
    // Moved out under the lock but joined after its release. Joining while holding it would
    // deadlock, because the worker needs the lock to see the stop.
    worker = std::move(a.Worker);
    a.Woken = true;
    a.Wake.notify_all();
  }
  // A call in flight finishes, then sees the stop and changes nothing.
  if (worker.joinable()) worker.join();
}

int TGuestQrOrderService::GetQueueVersion() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return q.Version;
}

int TGuestQrOrderService::GetQueueEpoch() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return q.Epoch;
}

int TGuestQrOrderService::CountPendingApprovals() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return static_cast<int>(std::count_if(q.Approvals.begin(), q.Approvals.end(), IsOpen));
}

void TGuestQrOrderService::SnapshotPendingApprovals(std::vector<TGuestApprovalItem>& items) {
  items.clear();
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  for (const auto& a : q.Approvals)
    if (IsOpen(a)) items.push_back(a);
}

// The index counts open entries only: with waiting, accepting and failed entries in that order,
// index 1 is the failed one. An index out of range returns false and leaves item unchanged.
bool TGuestQrOrderService::GetPendingApprovalAt(int index, TGuestApprovalItem& item) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  int i = 0;
  for (const auto& a : q.Approvals) {
    if (!IsOpen(a)) continue;
    if (i++ == index) {
      item = a;
      return true;
    }
  }
  return false;
}

// Counts like GetPendingApprovalAt, so the result fits that method as long as the queue has not
// changed in between. A request being accepted has no position and gives -1.
int TGuestQrOrderService::IndexOfPendingApproval(const std::string& requestId) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  int i = 0;
  for (const auto& a : q.Approvals) {
    if (!IsOpen(a)) {
      if (SameId(a.RequestId, requestId)) return -1;
      continue;
    }
    if (SameId(a.RequestId, requestId)) return i;
    ++i;
  }
  return -1;
}

// Includes a request whose accept is in flight, unlike HasPendingApprovalForTable, which looks at
// open entries only.
bool TGuestQrOrderService::HasPendingApproval(const std::string& requestId) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return std::any_of(q.Approvals.begin(), q.Approvals.end(),
                     [&](const TGuestApprovalItem& a) { return SameId(a.RequestId, requestId); });
}

bool TGuestQrOrderService::HasPendingApprovalForTable(const std::string& tableId) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return std::any_of(q.Approvals.begin(), q.Approvals.end(),
                     [&](const TGuestApprovalItem& a) { return IsOpen(a) && SameId(a.TableId, tableId); });
}

// Hands each notice out once, oldest first. Version is not raised, so taking a notice does not
// look like a change of the queue.
bool TGuestQrOrderService::TakeNextNotice(TGuestNoticeItem& item) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  if (q.Notices.empty()) return false;
  item = q.Notices.front();
  q.Notices.pop_front();
  return true;
}

int TGuestQrOrderService::CountOpenStaffCalls() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return static_cast<int>(
      std::count_if(q.Calls.begin(), q.Calls.end(), [](const TGuestCallItem& c) { return !c.AckPending; }));
}

void TGuestQrOrderService::SnapshotOpenStaffCalls(std::vector<TGuestCallItem>& calls) {
  calls.clear();
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  for (const auto& c : q.Calls)
    if (!c.AckPending) calls.push_back(c);
}

// Skips calls being acknowledged, so the index matches the list from SnapshotOpenStaffCalls, not
// the position in Calls.
bool TGuestQrOrderService::GetOpenStaffCallAt(int index, TGuestCallItem& call) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  int i = 0;
  for (const auto& c : q.Calls) {
    if (c.AckPending) continue;
    if (i++ == index) {
      call = c;
      return true;
    }
  }
  return false;
}

// A reason outside the known four is shown as received, only trimmed.
void TGuestQrOrderService::StaffCallReasonLabel(const std::string& reason, std::string& text) {
  const std::string r = TrimText(reason);
  if (SameTextAscii(r, "water"))
    text = UiText("물", "Water");
  else if (SameTextAscii(r, "side"))
    text = UiText("반찬", "Side dish");
  else if (SameTextAscii(r, "bill"))
    text = UiText("계산", "Bill");
  else if (SameTextAscii(r, "help"))
    text = UiText("도움", "Help");
  else
    text = r;
}

void TGuestQrOrderService::LookupTableName(const std::string& tableId, std::string& label) {
  // The result has as many labels as ids were passed, so front() exists even when the table is
  // unknown.
  label = LookupTableNames({tableId}).front();
}

// Returns one label for each id in the same order. The table list is fetched once for all of them,
// and an id without a table name stays as its own label.
std::vector<std::string> TGuestQrOrderService::LookupTableNames(const std::vector<std::string>& tableIds) {
  std::vector<std::string> labels = tableIds;
  if (tableIds.empty()) return labels;
  try {
    const auto tables = TLocalHubTableOrderService::ListTablesJson();
    for (std::string& label : labels) {
      const auto* t = FindTable(tables, label);
      if (t && t->contains("tableName") && (*t)["tableName"].is_string()) label = (*t)["tableName"].get<std::string>();
    }
  } catch (const std::exception&) {
    // Discards names already filled in, so after a failure the caller gets plain ids instead of a
    // mixture.
    labels = tableIds;
  }
  return labels;
}

// Also false when the table is unknown, the field is not a boolean or the lookup throws; false
// therefore does not prove that the table is free.
bool TGuestQrOrderService::TableHasActiveOrder(const std::string& tableId) {
  if (TrimText(tableId).empty()) return false;
  try {
    const auto tables = TLocalHubTableOrderService::ListTablesJson();
    const auto* t = FindTable(tables, tableId);
    return t && t->contains("hasActiveOrder") && (*t)["hasActiveOrder"].is_boolean() &&
           (*t)["hasActiveOrder"].get<bool>();
  } catch (const std::exception&) {
    return false;
  }
}

// Empties the approvals only; remembered ids, notices and staff calls stay.
void TGuestQrOrderService::ClearQueue() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  // Raised even when the list is empty, so an answer still in flight cannot change entries added
  // later.
  ++q.Epoch;
  if (!q.Approvals.empty()) ++q.Version;
  q.Approvals.clear();
}

void TGuestQrOrderService::ResetForTests() {
  // Joins the worker first, so no old task can write into the state reset below. Epoch can go back
  // to 0 because no task is left that carries an earlier value.
  Shutdown();
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  Async().Stopping = false;
  Async().Woken = false;
  q.Approvals.clear();
  q.ApprovedIds.clear();
  q.Notices.clear();
  q.SeenNoticeIds.clear();
  q.Calls.clear();
  q.Version = 0;
  q.Epoch = 0;
}

size_t TGuestQrOrderService::SeenNoticeIdCountForTests() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return q.SeenNoticeIds.size();
}

size_t TGuestQrOrderService::ApprovedIdCountForTests() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  return q.ApprovedIds.size();
}

}  // namespace varnel
