#pragma once
// Table edit locks of the main terminal: while a terminal edits a table's
// order it holds "table:<id>" (and "table_order:<id>"), so no other terminal
// writes to the same table meanwhile. Locks live in memory only and expire
// 45 s after they were last taken; the holder renews by taking again.
//
// Keys compare exactly; owners compare their terminal ids ignoring ASCII
// case. Every operation runs under one lock and purges expired entries
// first, so the hub's listen thread and the UI thread may call at once. The
// answers are the hub's JSON answers; the caller owns them.
//
// Table and order ids and terminal ids are record ids (IsPrintableRecordId):
// others are refused 400 "invalid_request" before a lock is looked at. A
// terminal holds at most kMaxLocksPerTerminal keys at once; one more is
// refused 429 "edit_lock_limit", so no device fills the table.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace varnel {

class TLocalHubEditLockService {
 public:
  static constexpr int kTtlSeconds = 45;
  static constexpr size_t kMaxLocksPerTerminal = 32;

  // The ids fit (each empty or a record id) and so does the name (empty or
  // a catalog name).
  static bool LockValuesFit(const std::string& tableId, const std::string& tableOrderId,
                            const std::string& terminalId, const std::string& terminalName);

  static std::string TableKey(const std::string& tableId);
  static std::string TableOrderKey(const std::string& tableOrderId);

  // 200 taken or renewed; 409 "edit_lock_held" with the holder; 400
  // "terminalId_required" for an empty key or terminal id; 429
  // "edit_lock_limit" for a terminal that holds as many keys as it may. A
  // name that is no catalog name is held as the terminal id.
  static bool AcquireKey(const std::string& key, const std::string& terminalId, const std::string& terminalName,
                         nlohmann::ordered_json& answer, int& status);
  // 200 "released" (also when nobody held it); 403 "not_lock_owner".
  static bool ReleaseKey(const std::string& key, const std::string& terminalId, nlohmann::ordered_json& answer,
                         int& status);
  // The table key, then the order key; when the order key is refused the
  // table key is given back and the order key's answer is the result.
  static bool AcquireTableLocks(const std::string& tableId, const std::string& tableOrderId,
                                const std::string& terminalId, const std::string& terminalName,
                                nlohmann::ordered_json& answer, int& status);
  // The order key, then the table key (whose answer is the result); false
  // when either was refused.
  static bool ReleaseTableLocks(const std::string& tableId, const std::string& tableOrderId,
                                const std::string& terminalId, nlohmann::ordered_json& answer, int& status);

  // {"held": true, "ownerTerminalId", "ownerTerminalName", "expiresAt"} of a live lock.
  static std::optional<nlohmann::ordered_json> LockInfoJson(const std::string& key);
  // The order key's lock when it has one, else the table key's.
  static std::optional<nlohmann::ordered_json> TableLockJson(const std::string& tableId,
                                                             const std::string& tableOrderId);
  // A live lock on the key held by a terminal other than terminalId.
  static bool FindForeignOwner(const std::string& key, const std::string& terminalId, std::string& ownerTerminalId,
                               std::string& ownerTerminalName);
  // The table key first, then the order key; the first foreign owner found.
  static bool FindForeignLock(const std::string& tableId, const std::string& tableOrderId,
                              const std::string& terminalId, std::string& ownerTerminalId,
                              std::string& ownerTerminalName);

  static void PurgeExpired();
  // The hub stops: every lock goes.
  static void ClearAll();
};

}  // namespace varnel
