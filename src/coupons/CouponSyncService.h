#pragma once
// Keeps the local coupon tables and the back office in step. Runs on the
// calling thread; HTTP failures are logged and left in the rows' sync_status,
// database errors escape to the caller.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "coupons/CouponTypes.h"

namespace varnel {

class TCouponSyncService {
 public:
  // The main window's catalog job runs this right after the catalog sync:
  // pushes pending coupon types, pulls the store's types, then pushes pending
  // issued coupons (batches of 50). A failing step is logged and the next one
  // still runs; nothing escapes.
  static void SyncNow();

  // Every operation below does nothing (0) unless signed in with a
  // back-office store. An expired session or a rate limit ends a run at once.

  // Pushes pending coupon types; returns the types marked synced.
  static int PushDefinitions(int batchSize);
  // Takes the store's types from the back office; a local type with unsent
  // changes keeps them. Returns the types handed to the repository. An
  // unparsable answer raises.
  static int PullDefinitions();
  // Pushes pending issued-coupon changes (upsert, then the restore a refund
  // left and the redeem or void call the row's state needs); returns the
  // coupons marked synced.
  static int PushIssuedCoupons(int batchSize);
  // Tells the back office of coupons a refund gave back (as they were before
  // the restore); a coupon it never had is uploaded instead. Returns the
  // coupons marked synced.
  static int PushRestoredCoupons(const std::vector<TIssuedCoupon>& coupons, const std::string& orderId);

  // The coupon-type body, members in the back office's order.
  static nlohmann::ordered_json BuildDefinitionJson(const TCouponDefinition& definition,
                                                    const std::string& serverStoreId);
  // The member read as a 64-bit integer (a whole number, or a text holding
  // one); anything else, and a missing member, gives the default.
  static int64_t JsonInt64OrDefault(const nlohmann::json& object, const std::string& key, int64_t fallback);
  // The issued-coupon upsert body, members in the back office's order.
  static nlohmann::ordered_json BuildIssuedCouponJson(const TIssuedCoupon& coupon, const std::string& serverStoreId);
  // The "data" object of a JSON object body; false when there is none.
  static bool ParseResponseData(const std::string& body, nlohmann::json& data);
  // The boolean "skipped" of a JSON object body; false otherwise.
  static bool IsSkippedResponse(const std::string& body);
};

}  // namespace varnel
