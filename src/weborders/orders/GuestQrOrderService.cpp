#include "weborders/orders/GuestQrOrderService.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

struct TQueue {
  std::mutex Lock;
  std::vector<TGuestApprovalItem> Approvals;
  std::deque<std::string> ApprovedIds;
  std::deque<TGuestNoticeItem> Notices;
  std::deque<std::string> SeenNoticeIds;
  std::vector<TGuestCallItem> Calls;
  int Version = 0;
  int Epoch = 0;
};

TQueue& Queue() {
  static TQueue queue;
  return queue;
}

bool SameId(const std::string& a, const std::string& b) { return SameTextAscii(TrimText(a), TrimText(b)); }

bool Contains(const std::deque<std::string>& ids, const std::string& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& x) { return SameId(x, id); });
}

// Appends and, past the limit, drops the oldest half.
void Remember(std::deque<std::string>& ids, const std::string& id) {
  ids.push_back(TrimText(id));
  if (ids.size() > TGuestQrOrderService::kRememberedIdLimit)
    ids.erase(ids.begin(), ids.begin() + TGuestQrOrderService::kRememberedIdLimit / 2);
}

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

void TGuestQrOrderService::AddPendingApproval(const TGuestApprovalItem& item) {
  if (TrimText(item.RequestId).empty()) return;
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  for (const auto& a : q.Approvals)
    if (SameId(a.RequestId, item.RequestId)) return;
  TGuestApprovalItem copy = item;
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
  if (Contains(q.SeenNoticeIds, item.RequestId)) return;
  Remember(q.SeenNoticeIds, item.RequestId);
  q.Notices.push_back(item);
  ++q.Version;
}

void TGuestQrOrderService::SetStaffCalls(const std::vector<TGuestCallItem>& calls) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  std::vector<TGuestCallItem> next = calls;
  for (auto& call : next) {
    call.AckPending = false;
    for (const auto& old : q.Calls)
      if (old.AckPending && old.CallId == call.CallId) call.AckPending = true;
  }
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

bool TGuestQrOrderService::IsRepeatSoundEnabled() {
  return TrimText(TServerSessionService::GetAppSetting("web_order_guest_repeat_sound")) != "0";
}

void TGuestQrOrderService::AcceptApprovalAsync(const TGuestApprovalItem& item) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  for (auto& a : q.Approvals)
    if (SameId(a.RequestId, item.RequestId) && IsOpen(a)) {
      a.State = TGuestApprovalState::Accepting;
      a.LastError.clear();
      ++q.Version;
      LogLine("GuestQrOrderService.AcceptApprovalAsync: request=" + TrimText(item.RequestId) + " queued");
    }
}

void TGuestQrOrderService::AcceptAllApprovalsAsync(int& count) {
  count = 0;
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  for (auto& a : q.Approvals)
    if (IsOpen(a)) {
      a.State = TGuestApprovalState::Accepting;
      a.LastError.clear();
      ++count;
    }
  if (count > 0) {
    ++q.Version;
    LogLine("GuestQrOrderService.AcceptAllApprovalsAsync: count=" + std::to_string(count) + " queued");
  }
}

bool TGuestQrOrderService::DeclineGuestOrder(const std::string& linkId, const std::string& reasonCode,
                                             std::string& error) {
  error.clear();
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  const auto before = q.Approvals.size();
  q.Approvals.erase(std::remove_if(q.Approvals.begin(), q.Approvals.end(),
                                   [&](const TGuestApprovalItem& a) { return IsOpen(a) && SameId(a.LinkId, linkId); }),
                    q.Approvals.end());
  if (q.Approvals.size() == before) {
    error = UiText("이미 처리된 주문입니다.", "This order was already handled.");
    return false;
  }
  ++q.Version;
  LogLine("GuestQrOrderService.DeclineGuestOrder: link=" + TrimText(linkId) + " reason=" + reasonCode);
  return true;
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
  label = LookupTableNames({tableId}).front();
}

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
    labels = tableIds;
  }
  return labels;
}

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

void TGuestQrOrderService::ClearQueue() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
  ++q.Epoch;
  if (!q.Approvals.empty()) ++q.Version;
  q.Approvals.clear();
}

void TGuestQrOrderService::ResetForTests() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> g(q.Lock);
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
