/*
 * Keeps the count of each tracked menu in step with sales, restores and manual adjustments.
 * DecrementForSale, RestoreOne and AdjustLocal work out a signed delta and an idempotency key, and
 * ApplyEvent turns these into a new balance, a ledger event and an outbox row within one DbWrite.
 * Restores are derived from the decrement events in the ledger, so a sale must have been recorded
 * before it can be given back. CheckShortages and the payment guard work ahead of that: they
 * compare or save what a sale needs and reserve nothing.
 */
#include "data/MenuRemainingQtyService.h"

#include <algorithm>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

// These values are also written out as literals in the SQL of the repository and start the
// idempotency keys. Changing one here alone would make FirstDecrementQty or SumRestored miss the
// new events.
constexpr const char* kSaleDecrement = "sale_decrement";
constexpr const char* kSaleRestore = "sale_restore";

// Narrows a 64-bit result and throws where a plain cast would change the value: 2147483647 + 1 is
// refused instead of becoming negative.
int32_t CheckedQty(int64_t value, const std::string& menuId) {
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    throw std::overflow_error("Remaining qty is outside the supported range: " + menuId);
  return static_cast<int32_t>(value);
}

std::string BoolText(bool v) { return v ? "True" : "False"; }

}  // namespace

// A repository passed in is used but not owned, so it must outlive the service. With null the
// service creates its own and keeps it in owned_; repository_ is set in both cases, and the
// methods use it without a test.
TMenuRemainingQtyService::TMenuRemainingQtyService(TMenuRemainingQtyRepository* repository) : repository_(repository) {
  if (!repository_) {
    owned_ = std::make_unique<TMenuRemainingQtyRepository>();
    repository_ = owned_.get();
  }
}

TMenuRemainingQtyService::~TMenuRemainingQtyService() = default;

// The menu states of all the lines in one read.
void TMenuRemainingQtyService::ReadStates(const std::vector<TMenuRemainingSaleLine>& lines,
                                          std::map<std::string, TMenuRemainingQtyState>& states) {
  std::vector<std::string> ids;
  ids.reserve(lines.size());
  for (const TMenuRemainingSaleLine& line : lines) ids.push_back(line.MenuId);
  repository_->GetMenuStates(ids, states);
}

// ordered_json keeps the keys in the order they are set here, giving for example
// {"menuId":"M1","remainingQty":7,"revision":5,"updatedAt":...}. The quantity is the new balance
// and not the change, and the revision tells which of two messages is the later one.
std::string TMenuRemainingQtyService::BuildOutboxPayload(const std::string& menuId, int32_t remainingQty,
                                                         int32_t revision, const std::string& updatedAt) {
  nlohmann::ordered_json j;
  j["menuId"] = menuId;
  j["remainingQty"] = remainingQty;
  j["revision"] = revision;
  j["updatedAt"] = updatedAt;
  return j.dump();
}

// Saved with the claim of a back-office adjustment: a balance of 7 at revision 5 becomes
// {"balanceAfter":7,"revisionAfter":5}.
std::string TMenuRemainingQtyService::BuildClaimResult(int32_t balanceAfter, int32_t revisionAfter) {
  nlohmann::ordered_json j;
  j["balanceAfter"] = balanceAfter;
  j["revisionAfter"] = revisionAfter;
  return j.dump();
}

// True means that nothing is short. This is a look ahead without a write: the count can change
// before the sale is recorded, so ApplyEvent tests the balance again.
bool TMenuRemainingQtyService::CheckShortages(const std::vector<TMenuRemainingSaleLine>& lines,
                                              std::vector<TMenuRemainingShortage>& shortages) {
  shortages.clear();
  std::vector<TMenuRemainingSaleLine> merged;
  // The loop compares each line alone with the count, so a menu must not be spread over several
  // lines: two lines of 3 with 4 left would each pass, although together they need 6.
  MergeSaleLines(lines, merged);
  std::map<std::string, TMenuRemainingQtyState> states;
  ReadStates(merged, states);
  for (const TMenuRemainingSaleLine& line : merged) {
    const auto found = states.find(line.MenuId);
    // A menu that has no row or is not tracked has no limit and never counts as short.
    if (found == states.end() || !found->second.Tracked) continue;
    const TMenuRemainingQtyState& state = found->second;
    // A tracked menu without a count is reported with 0 left, because ApplyEvent would refuse its
    // sale. With a count, needing exactly what is left passes: 3 of 3 is no shortage, 4 of 3 is.
    if (!state.Configured)
      shortages.push_back({line.MenuId, state.Name, line.Quantity, 0});
    else if (state.RemainingQty < line.Quantity)
      shortages.push_back({line.MenuId, state.Name, line.Quantity, state.RemainingQty});
  }
  return shortages.empty();
}

void TMenuRemainingQtyService::FormatShortageMessage(const std::vector<TMenuRemainingShortage>& shortages,
                                                     std::string& text) {
  // The headline is written even for an empty list, so call this after CheckShortages has returned
  // false. Each shortage adds one line with the menu name, the required and the remaining
  // quantity.
  text = UiText("남은 수량이 부족합니다.", "Not enough remaining quantity.") + "\r\n";
  for (const TMenuRemainingShortage& s : shortages)
    text += FormatSafe("%s: 필요 %d / 남은 수량 %d", {s.MenuName, s.RequiredQty, s.RemainingQty}) + "\r\n";
}

// Stops at the first tracked menu, reading one state at a time. A tracked menu counts even when no
// quantity has been set for it.
bool TMenuRemainingQtyService::HasTrackedMenus(const std::vector<TMenuRemainingSaleLine>& lines) {
  std::vector<TMenuRemainingSaleLine> merged;
  MergeSaleLines(lines, merged);
  for (const TMenuRemainingSaleLine& line : merged) {
    TMenuRemainingQtyState state;
    if (repository_->TryGetMenuState(line.MenuId, state) && state.Tracked) return true;
  }
  return false;
}

bool TMenuRemainingQtyService::TableOrderHasTrackedMenus(const std::string& tableOrderId) {
  if (TrimText(tableOrderId).empty()) return false;
  auto q = dmDatabase->NewQuery();
  // Works on the saved items of the table order instead of on sale lines. The inner join leaves
  // out items whose menu has no row, and IFNULL makes a missing flag count as untracked.
  q->SetSql(
      "SELECT COUNT(*) AS cnt FROM table_order_items ti INNER JOIN menus m ON m.menu_id = ti.menu_id WHERE "
      "ti.table_order_id = :tid AND IFNULL(m.track_remaining_qty, 0) = 1");
  q->ParamByName("tid").SetAsString(tableOrderId);
  q->Open();
  bool tracked = !q->Eof() && q->FieldByName("cnt").AsLargeInt() > 0;
  q->Close();
  return tracked;
}

void TMenuRemainingQtyService::RegisterPaymentGuard(const std::string& paymentAttemptId,
                                                    const std::string& settlementKey,
                                                    const std::string& tableOrderId,
                                                    const std::vector<TMenuRemainingSaleLine>& lines) {
  std::vector<TMenuRemainingSaleLine> merged;
  MergeSaleLines(lines, merged);
  // Starts as an explicit array so that a sale without lines is saved as "[]" and not as "null". A
  // filled one looks like [{"menuId":"M1","qty":2}], the shape that LoadPaymentGuard reads back.
  nlohmann::ordered_json requirements = nlohmann::ordered_json::array();
  for (const TMenuRemainingSaleLine& line : merged) {
    nlohmann::ordered_json item;
    item["menuId"] = line.MenuId;
    item["qty"] = line.Quantity;
    requirements.push_back(std::move(item));
  }
  repository_->UpsertPaymentGuard(TAppId::NewId(), paymentAttemptId, settlementKey, tableOrderId,
                                  requirements.dump(), TAppClock::NowIso());
}

// False means that no guard is stored for the attempt. Blank requirements, or JSON that is not an
// array, still return true with no lines, so the caller has to look at lines as well as at the
// result.
bool TMenuRemainingQtyService::LoadPaymentGuard(const std::string& paymentAttemptId, std::string& settlementKey,
                                                std::string& tableOrderId,
                                                std::vector<TMenuRemainingSaleLine>& lines) {
  settlementKey.clear();
  tableOrderId.clear();
  lines.clear();
  std::string requirements;
  if (!repository_->TryGetPaymentGuard(paymentAttemptId, settlementKey, tableOrderId, requirements)) return false;
  if (TrimText(requirements).empty()) return true;
  const nlohmann::json parsed = ParseJsonInput(requirements);
  if (!parsed.is_array()) return true;
  for (const auto& element : parsed) {
    // Each array element gives one line, even if it is no object or lacks a field; what could not
    // be read keeps the default of the line type.
    TMenuRemainingSaleLine line;
    if (element.is_object()) {
      auto id = element.find("menuId");
      if (id != element.end() && id->is_string()) line.MenuId = id->get<std::string>();
      auto qty = element.find("qty");
      if (qty != element.end() && qty->is_number()) {
        // A value beyond the 32-bit range is no requirement anyone wrote.
        const double v = qty->get<double>();
        // The range test has to come before the cast, because converting a double that does not
        // fit into int32_t is undefined. A fraction is cut off, so 2.7 becomes 2.
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
          line.Quantity = static_cast<int32_t>(v);
      }
    }
    lines.push_back(std::move(line));
  }
  return true;
}

// The one place in this service that changes a count. With 10 left at revision 4, a delta of -3
// stores 7 at revision 5 on the menu, in the event and in the outbox payload. If the key was used
// before, nothing is written: the caller gets the present balance and revision, which later events
// may have moved on, and an empty eventId.
void TMenuRemainingQtyService::ApplyEvent(const std::string& menuId, const std::string& eventType, int32_t qtyDelta,
                                          const std::string& orderId, const std::string& tableOrderId,
                                          const std::string& settlementKey, const std::string& adjustmentId,
                                          const std::string& idempotencyKey, const std::string& restorePolicy,
                                          const std::string& reasonCode, const std::string& note,
                                          const std::string& source, const std::string& actor,
                                          int32_t& balanceAfter, int32_t& revisionAfter, std::string& eventId) {
  eventId.clear();
  balanceAfter = 0;
  revisionAfter = 0;
  DbWrite([&] {
    TMenuRemainingQtyState state;
    // Tested inside the write, so that the look-up and the insert of the key belong to the same
    // transaction.
    if (repository_->HasIdempotencyKey(idempotencyKey)) {
      if (repository_->TryGetMenuState(menuId, state)) {
        balanceAfter = state.RemainingQty;
        revisionAfter = state.Revision;
      }
      // Leaves the lambda only; DbWrite then ends normally with nothing changed.
      return;
    }
    if (!repository_->TryGetMenuState(menuId, state))
      throw std::runtime_error("Menu not found for remaining qty: " + menuId);
    const bool saleEvent = SameTextAscii(eventType, kSaleDecrement) || SameTextAscii(eventType, kSaleRestore);
    // Sales and restores need a starting count. Other events may go ahead without one and start
    // from the 0 that the repository reports, which is how an adjustment sets the first count.
    if (!state.Configured && saleEvent) throw std::runtime_error("Remaining qty is not configured: " + state.Name);
    // Added in 64 bits so that the sum cannot overflow before CheckedQty tests it.
    const int64_t balance = static_cast<int64_t>(state.RemainingQty) + qtyDelta;
    // A restore is not in this list: it only gives units back, so it is accepted even if the
    // balance stays below zero, as with -5 + 3 = -2.
    const bool mayRefuse = SameTextAscii(eventType, kSaleDecrement) || SameTextAscii(eventType, "adjust") ||
                           SameTextAscii(eventType, "bo_adjust");
    if (mayRefuse && balance < 0)
      throw std::runtime_error(UiTextFormat("남은 수량이 부족합니다: %s", "Not enough remaining quantity: %s",
                                            {state.Name}));
    const int32_t newBalance = CheckedQty(balance, menuId);
    // Goes up by one for each event, even when the delta is 0. AdjustLocal relies on this to
    // notice that a count was touched since the caller read it.
    const int32_t newRevision = CheckedQty(static_cast<int64_t>(state.Revision) + 1, menuId);
    // One time for the menu row, the event and the outbox row, so that the three can be matched.
    const std::string now = TAppClock::NowIso();
    const std::string newEventId = TAppId::NewId();
    repository_->UpdateMenuRemaining(menuId, newBalance, newRevision, now);
    // menuId is passed twice on purpose of the table layout: once as menu_id and once as
    // line_menu_key.
    repository_->InsertEvent(newEventId, menuId, eventType, qtyDelta, newBalance, newRevision, orderId, tableOrderId,
                             settlementKey, menuId, adjustmentId, idempotencyKey, restorePolicy, reasonCode, note,
                             source, actor, now);
    repository_->InsertOutbox(TAppId::NewId(), BuildOutboxPayload(menuId, newBalance, newRevision, now), now);
    // Set after the last write, so a throw above leaves the outputs at zero and empty.
    balanceAfter = newBalance;
    revisionAfter = newRevision;
    eventId = newEventId;
  });
}

// Takes the units of a whole sale in one write, so a menu that turns out to be short stops the
// sale as a whole and not halfway through its lines.
void TMenuRemainingQtyService::DecrementForSale(const std::string& settlementKey, const std::string& orderId,
                                                const std::string& tableOrderId,
                                                const std::vector<TMenuRemainingSaleLine>& lines) {
  std::vector<TMenuRemainingSaleLine> merged;
  MergeSaleLines(lines, merged);
  DbWrite([&] {
    std::map<std::string, TMenuRemainingQtyState> states;
    // This read only picks out the tracked menus. The balance itself is read again in ApplyEvent,
    // directly before it is changed.
    ReadStates(merged, states);
    for (const TMenuRemainingSaleLine& line : merged) {
      const auto found = states.find(line.MenuId);
      if (found == states.end() || !found->second.Tracked) continue;
      int32_t balance = 0, revision = 0;
      std::string eventId;
      // A quantity of 2 is passed as -2. The key, such as "sale_decrement:S1:M1", holds just the
      // settlement and the menu: recording the same settlement again changes nothing, and a second
      // line for the same menu would be taken for a repeat, which is why the lines are merged
      // first.
      ApplyEvent(line.MenuId, kSaleDecrement, -line.Quantity, orderId, tableOrderId, settlementKey, std::string(),
                 std::string(kSaleDecrement) + ":" + settlementKey + ":" + line.MenuId, "restore", "sale",
                 std::string(), "pos_sale", "pos", balance, revision, eventId);
    }
  });
}

// Gives back what the ledger says was taken for the order, not what its lines say now. That covers
// each settlement of the order, and also a menu whose tracking was switched off since, because the
// flag is not tested on this path.
void TMenuRemainingQtyService::RestoreForSettlement(const std::string& orderId, const std::string& reasonCode,
                                                    const std::string& note, const std::string& actor) {
  if (TrimText(orderId).empty()) return;
  std::vector<TMenuRemainingDecrementRef> refs;
  repository_->ListDecrementsForOrder(orderId, refs);
  DbWrite([&] {
    for (const TMenuRemainingDecrementRef& ref : refs) {
      // The settlement key and the menu id identify the decrement to reverse and form the restore
      // key, so a ref without either cannot be handled.
      if (TrimText(ref.SettlementKey).empty() || TrimText(ref.MenuId).empty() || ref.Quantity <= 0) continue;
      RestoreOne(ref.SettlementKey, orderId, ref.MenuId, ref.Quantity, reasonCode, note, actor);
    }
  });
}

// Returns at most what is still outstanding. If 5 were taken and 2 already returned, a request for
// 5 gives back 3; the next request finds 0 left and does nothing.
void TMenuRemainingQtyService::RestoreOne(const std::string& settlementKey, const std::string& orderId,
                                          const std::string& menuId, int32_t quantity, const std::string& reasonCode,
                                          const std::string& note, const std::string& actor) {
  if (quantity <= 0) return;
  const int32_t decremented = repository_->FirstDecrementQty(settlementKey, menuId);
  if (decremented == 0) return;
  const int32_t givenBack = repository_->SumRestored(settlementKey, menuId);
  const int64_t left = static_cast<int64_t>(decremented) - givenBack;
  if (left <= 0) return;
  const int32_t q = static_cast<int32_t>(std::min<int64_t>(quantity, left));
  int32_t balance = 0, revision = 0;
  std::string eventId;
  // The key ends with the total given back after this step. Two partial returns of 1 unit get ":1"
  // and ":2" and both count, while the same step repeated gets the same key and is skipped.
  ApplyEvent(menuId, kSaleRestore, q, orderId, std::string(), settlementKey, std::string(),
             std::string(kSaleRestore) + ":" + settlementKey + ":" + menuId + ":" +
                 std::to_string(static_cast<int64_t>(givenBack) + q),
             "restore", reasonCode, note, "pos_restore", actor, balance, revision, eventId);
}

// Either adds to the count or sets it. The checks and the event share one DbWrite, so the state
// tested here is the one that ApplyEvent changes.
void TMenuRemainingQtyService::AdjustLocal(const TMenuRemainingAdjustRequest& request, int32_t& balance,
                                           int32_t& revision) {
  balance = 0;
  revision = 0;
  DbWrite([&] {
    TMenuRemainingQtyState state;
    if (!repository_->TryGetMenuState(request.MenuId, state)) {
      LogLine("MenuRemainingQty.AdjustLocal menu not found id=" + request.MenuId);
      throw std::runtime_error("Menu not found");
    }
    // Guards against overwriting a change the caller has not seen: with an expected revision of 4
    // and a stored one of 5, the request is refused. Without an expected revision the adjustment
    // applies to whatever count is there.
    if (request.HasExpectedRevision && request.ExpectedRevision != state.Revision) {
      LogLine("MenuRemainingQty.AdjustLocal revision conflict menu=" + request.MenuId +
              " expected=" + std::to_string(request.ExpectedRevision) + " actual=" + std::to_string(state.Revision) +
              " configured=" + BoolText(state.Configured) + " bal=" + std::to_string(state.RemainingQty) +
              " kind=" + std::to_string(request.Kind) + " value=" + std::to_string(request.Value) +
              " adj=" + request.AdjustmentId + " note=" + request.Note);
      throw std::runtime_error("Remaining qty revision conflict");
    }
    // A kind other than rakAdd is treated as a set.
    const bool isAdd = request.Kind == rakAdd;
    if (!state.Configured && isAdd) {
      LogLine("MenuRemainingQty.AdjustLocal not configured menu=" + request.MenuId +
              " kind=" + std::to_string(request.Kind) + " adj=" + request.AdjustmentId);
      throw std::runtime_error("Remaining qty is not configured");
    }
    // Right as it stands for an add, and for a set on a menu without a count, which starts from 0.
    // A set on an existing count becomes the difference: from 7 to 10 is +3, from 7 to 4 is -3.
    int64_t delta = request.Value;
    if (!isAdd) {
      if (request.Value < 0) {
        LogLine("MenuRemainingQty.AdjustLocal negative set menu=" + request.MenuId +
                " value=" + std::to_string(request.Value));
        throw std::runtime_error("Remaining qty cannot be negative");
      }
      if (state.Configured) delta = static_cast<int64_t>(request.Value) - state.RemainingQty;
    } else if (!TrimText(request.AdjustmentId).empty() && static_cast<int64_t>(state.RemainingQty) + request.Value < 0) {
      // The back office tells a refused add by this word.
      LogLine("MenuRemainingQty.AdjustLocal negative add menu=" + request.MenuId +
              " value=" + std::to_string(request.Value) + " bal=" + std::to_string(state.RemainingQty));
      // This branch covers adds that carry an adjustment id. A local add that would go below zero
      // passes it and is refused in ApplyEvent with the translated message.
      throw std::runtime_error("Remaining qty would be negative");
    }
    const bool fromBackOffice = !TrimText(request.AdjustmentId).empty();
    // The back office's own id makes a repeated delivery of the same adjustment count once. A
    // local adjustment gets a fresh id, so entering +1 twice adds 2.
    const std::string key = fromBackOffice ? "bo_adjust:" + request.AdjustmentId : "pos_adjust:" + TAppId::NewId();
    const std::string kind = fromBackOffice ? "bo_adjust" : "adjust";
    const std::string source = fromBackOffice ? "bo_adjust" : "pos_adjust";
    std::string eventId;
    // The difference can need more than 32 bits even if both counts fit, as with 2147483647 -
    // (-1), so it is checked before it is passed on.
    ApplyEvent(request.MenuId, kind, CheckedQty(delta, request.MenuId), std::string(), std::string(), std::string(),
               request.AdjustmentId, key, std::string(), request.ReasonCode, request.Note, source, request.Actor,
               balance, revision, eventId);
    // The claim is saved in the same write as the event, so an adjustment is not marked as applied
    // without its change to the count. Claim and completion share one time because both happen in
    // this step.
    if (fromBackOffice) {
      const std::string now = TAppClock::NowIso();
      repository_->UpsertAdjustmentClaim(request.AdjustmentId, "applied", BuildClaimResult(balance, revision),
                                         eventId, now, now);
    }
  });
}

}  // namespace varnel
