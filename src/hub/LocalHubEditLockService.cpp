/*
 * Keeps the edit locks of tables and orders in process memory, so that two terminals do not edit
 * the same one at once; a restart forgets them all. Each lock is a map entry with an owner and an
 * expiry, and acquiring and releasing also produce the JSON answer and the HTTP status. Every
 * lookup first drops expired entries under the same hold of g_lock, so a stale lock never blocks
 * anyone. A table and its order are two separate keys, which the table-level methods take and
 * release through the single-key ones.
 */
#include "hub/LocalHubEditLockService.h"

#include <chrono>
#include <map>
#include <mutex>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

namespace {

// The id alone decides ownership; the name is there for others to read.
struct TEditLockEntry {
  std::string OwnerTerminalId;
  std::string OwnerTerminalName;
  int64_t ExpiresAtMs = 0;  // Unix milliseconds of the process clock
};

// Guards g_entries. It is not recursive, so a method that calls AcquireKey, ReleaseKey or another
// locking method must not hold it.
std::mutex g_lock;
// Keys carry a prefix, so table "5" and order "5" are different entries.
std::map<std::string, TEditLockEntry> g_entries;

// Expiry times are both set and tested with this clock; mixing in another would end locks early or
// late.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(AppClockSource().Now().time_since_epoch()).count();
}

// Local time without a zone, as the hub's answers write it.
std::string ExpiresText(const TEditLockEntry& e) {
  // In this pattern "mm" is the month and "nn" the minutes.
  return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", UnixMsToLocal(e.ExpiresAtMs));
}

// Case is ignored: "POS-2" and "pos-2" are the same owner. Only the argument is trimmed, as stored
// ids already are.
bool IsForeign(const TEditLockEntry& e, const std::string& terminalId) {
  return !SameTextAscii(e.OwnerTerminalId, TrimText(terminalId));
}

// Caller holds g_lock.
void PurgeLocked() {
  const int64_t now = NowMs();
  // A lock is gone in the very millisecond of its expiry. One reading of the clock judges all
  // entries alike.
  std::erase_if(g_entries, [now](const auto& kv) { return kv.second.ExpiresAtMs <= now; });
}

// Caller holds g_lock. The pointer leads into the map, so it must not be used after the mutex is
// let go or the entry erased.
const TEditLockEntry* FindLocked(const std::string& key) {
  auto it = g_entries.find(key);
  return it == g_entries.end() ? nullptr : &it->second;
}

// ordered_json keeps the members in the order written here.
nlohmann::ordered_json Refusal(const char* err) { return {{"ok", false}, {"err", err}}; }

nlohmann::ordered_json Released() { return {{"ok", true}, {"released", true}}; }

// The trimmed key and terminal id; a 400 answer when either is empty.
bool TrimIds(const std::string& key, const std::string& terminalId, std::string& k, std::string& id,
             nlohmann::ordered_json& answer, int& status) {
  // Only a starting value: after a true result both callers set the final status themselves.
  status = 400;
  k = TrimText(key);
  id = TrimText(terminalId);
  if (!k.empty() && !id.empty()) return true;
  answer = Refusal("terminalId_required");
  return false;
}

// An empty id passes; whether one is required is for the caller to decide.
bool IdFits(const std::string& id) {
  const std::string trimmed = TrimText(id);
  return trimmed.empty() || IsPrintableRecordId(trimmed);
}

// Caller holds g_lock.
size_t KeysHeldLocked(const std::string& terminalId) {
  // Counts live locks only if PurgeLocked ran first. A table with an order counts as two.
  size_t held = 0;
  for (const auto& [key, e] : g_entries)
    if (!IsForeign(e, terminalId)) ++held;
  return held;
}

}  // namespace

// A check for callers that want to refuse an unfit name. AcquireKey does not refuse one; it shows
// the id instead.
bool TLocalHubEditLockService::LockValuesFit(const std::string& tableId, const std::string& tableOrderId,
                                             const std::string& terminalId, const std::string& terminalName) {
  const std::string name = TrimText(terminalName);
  return IdFits(tableId) && IdFits(tableOrderId) && IdFits(terminalId) &&
         (name.empty() || IsCatalogNameWithinLimits(name));
}

// Trimming here makes " 5 " and "5" the same key, "table:5".
std::string TLocalHubEditLockService::TableKey(const std::string& tableId) { return "table:" + TrimText(tableId); }

std::string TLocalHubEditLockService::TableOrderKey(const std::string& tableOrderId) {
  return "table_order:" + TrimText(tableOrderId);
}

// Takes a free key or renews one that the terminal already holds. The purge, the ownership test
// and the insert share one hold of g_lock, so two terminals cannot both find the key free.
bool TLocalHubEditLockService::AcquireKey(const std::string& key, const std::string& terminalId,
                                          const std::string& terminalName, nlohmann::ordered_json& answer,
                                          int& status) {
  std::string k, id;
  if (!TrimIds(key, terminalId, k, id, answer, status)) return false;
  std::lock_guard<std::mutex> g(g_lock);
  PurgeLocked();
  // The answer names the holder and the expiry, so the refused terminal can show whom it waits
  // for.
  if (const TEditLockEntry* held = FindLocked(k); held && IsForeign(*held, id)) {
    status = 409;
    answer = {{"ok", false},
              {"err", "edit_lock_held"},
              {"locked", true},
              {"lockKey", k},
              {"ownerTerminalId", held->OwnerTerminalId},
              {"ownerTerminalName", held->OwnerTerminalName},
              {"expiresAt", ExpiresText(*held)}};
    return false;
  }
  // The limit applies to new keys only. A terminal at its limit can still renew what it holds, or
  // its running edits would lose their locks.
  if (!FindLocked(k) && KeysHeldLocked(id) >= kMaxLocksPerTerminal) {
    status = 429;
    answer = Refusal("edit_lock_limit");
    return false;
  }
  const std::string name = TrimText(terminalName);
  const bool nameShown = !name.empty() && IsCatalogNameWithinLimits(name);
  // Creates the entry or finds the terminal's own. A renewal counts its full time from now and
  // does not add to what was left.
  TEditLockEntry& e = g_entries[k];
  e = TEditLockEntry{id, nameShown ? name : id, NowMs() + kTtlSeconds * 1000LL};
  status = 200;
  answer = {{"ok", true},
            {"locked", true},
            {"lockKey", k},
            {"ownerTerminalId", e.OwnerTerminalId},
            {"ownerTerminalName", e.OwnerTerminalName},
            {"expiresAt", ExpiresText(e)},
            {"ttlSeconds", kTtlSeconds}};
  return true;
}

// Releasing a key that is free or has expired succeeds as well, so a repeated release does no
// harm.
bool TLocalHubEditLockService::ReleaseKey(const std::string& key, const std::string& terminalId,
                                          nlohmann::ordered_json& answer, int& status) {
  std::string k, id;
  if (!TrimIds(key, terminalId, k, id, answer, status)) return false;
  std::lock_guard<std::mutex> g(g_lock);
  PurgeLocked();
  if (const TEditLockEntry* held = FindLocked(k); held && IsForeign(*held, id)) {
    status = 403;
    answer = Refusal("not_lock_owner");
    return false;
  }
  g_entries.erase(k);
  status = 200;
  answer = Released();
  return true;
}

// Takes both keys or reports failure. On success the answer describes the table lock, even when an
// order was locked too.
bool TLocalHubEditLockService::AcquireTableLocks(const std::string& tableId, const std::string& tableOrderId,
                                                 const std::string& terminalId, const std::string& terminalName,
                                                 nlohmann::ordered_json& answer, int& status) {
  status = 400;
  const std::string table = TrimText(tableId), order = TrimText(tableOrderId);
  if (!IdFits(table) || !IdFits(order) || !IdFits(terminalId)) {
    answer = Refusal("invalid_request");
    return false;
  }
  if (table.empty()) {
    answer = Refusal("tableId_required");
    return false;
  }
  if (!AcquireKey(TableKey(table), terminalId, terminalName, answer, status)) return false;
  if (order.empty()) return true;
  // A separate answer, so that the table's answer survives when the order lock succeeds.
  nlohmann::ordered_json orderAnswer;
  int orderStatus = 0;
  if (AcquireKey(TableOrderKey(order), terminalId, terminalName, orderAnswer, orderStatus)) return true;
  // The table lock alone would keep others off a table this terminal cannot edit.
  nlohmann::ordered_json dropped;
  int droppedStatus = 0;
  ReleaseKey(TableKey(table), terminalId, dropped, droppedStatus);
  // The caller gets the order's refusal, for instance 409 with its holder, not the outcome of the
  // release.
  answer = std::move(orderAnswer);
  status = orderStatus;
  return false;
}

bool TLocalHubEditLockService::ReleaseTableLocks(const std::string& tableId, const std::string& tableOrderId,
                                                 const std::string& terminalId, nlohmann::ordered_json& answer,
                                                 int& status) {
  bool result = true;
  // Stands when no table id is given, since ReleaseKey then never sets the status.
  status = 200;
  const std::string table = TrimText(tableId), order = TrimText(tableOrderId);
  if (!IdFits(table) || !IdFits(order) || !IdFits(terminalId)) {
    status = 400;
    answer = Refusal("invalid_request");
    return false;
  }
  // The table is still released below when this one fails; the method then returns false.
  if (!order.empty()) {
    nlohmann::ordered_json orderAnswer;
    int orderStatus = 0;
    if (!ReleaseKey(TableOrderKey(order), terminalId, orderAnswer, orderStatus)) result = false;
  }
  if (!table.empty()) {
    if (!ReleaseKey(TableKey(table), terminalId, answer, status)) result = false;
  } else {
    answer = Released();
  }
  return result;
}

// Empty when the key is blank or free. The values are copied into the JSON while the mutex is
// held.
std::optional<nlohmann::ordered_json> TLocalHubEditLockService::LockInfoJson(const std::string& key) {
  const std::string k = TrimText(key);
  if (k.empty()) return std::nullopt;
  std::lock_guard<std::mutex> g(g_lock);
  PurgeLocked();
  const TEditLockEntry* e = FindLocked(k);
  if (!e) return std::nullopt;
  return nlohmann::ordered_json{{"held", true},
                                {"ownerTerminalId", e->OwnerTerminalId},
                                {"ownerTerminalName", e->OwnerTerminalName},
                                {"expiresAt", ExpiresText(*e)}};
}

// The order's lock is reported before the table's; FindForeignLock asks in the opposite order.
std::optional<nlohmann::ordered_json> TLocalHubEditLockService::TableLockJson(const std::string& tableId,
                                                                              const std::string& tableOrderId) {
  if (!TrimText(tableOrderId).empty())
    if (auto info = LockInfoJson(TableOrderKey(tableOrderId))) return info;
  if (TrimText(tableId).empty()) return std::nullopt;
  return LockInfoJson(TableKey(tableId));
}

// A blank terminal id makes any holder foreign, because stored owner ids are never empty.
bool TLocalHubEditLockService::FindForeignOwner(const std::string& key, const std::string& terminalId,
                                                std::string& ownerTerminalId, std::string& ownerTerminalName) {
  ownerTerminalId.clear();
  ownerTerminalName.clear();
  const std::string k = TrimText(key);
  if (k.empty()) return false;
  std::lock_guard<std::mutex> g(g_lock);
  PurgeLocked();
  const TEditLockEntry* e = FindLocked(k);
  if (!e || !IsForeign(*e, terminalId)) return false;
  // Copied under the mutex, since another thread may erase the entry right afterwards.
  ownerTerminalId = e->OwnerTerminalId;
  ownerTerminalName = e->OwnerTerminalName;
  return true;
}

// The owner texts have meaning only when this returns true.
bool TLocalHubEditLockService::FindForeignLock(const std::string& tableId, const std::string& tableOrderId,
                                               const std::string& terminalId, std::string& ownerTerminalId,
                                               std::string& ownerTerminalName) {
  if (!TrimText(tableId).empty() &&
      FindForeignOwner(TableKey(tableId), terminalId, ownerTerminalId, ownerTerminalName))
    return true;
  return !TrimText(tableOrderId).empty() &&
         FindForeignOwner(TableOrderKey(tableOrderId), terminalId, ownerTerminalId, ownerTerminalName);
}

// Lookups purge for themselves, so no answer depends on this call; it frees expired entries while
// nobody asks.
void TLocalHubEditLockService::PurgeExpired() {
  std::lock_guard<std::mutex> g(g_lock);
  PurgeLocked();
}

// Drops live locks too. A former owner's later release still succeeds unless another terminal has
// taken the key.
void TLocalHubEditLockService::ClearAll() {
  std::lock_guard<std::mutex> g(g_lock);
  g_entries.clear();
}

}  // namespace varnel
