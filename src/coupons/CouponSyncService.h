#pragma once
// Keeps the local coupon tables and the back office in step. Runs on the
// calling thread; HTTP failures are logged and left in the rows' sync_status,
// database errors escape to the caller.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "coupons/CouponTypes.h"

namespace varnel {

class TCouponSyncService {
 public:
  // The main window's catalog job runs this right after the catalog sync:
  // pushes the pending issued coupons (batches of 50). Coupon definitions,
  // once they are kept here, are pushed and pulled first. A failing step is
  // logged and the next one still runs; nothing escapes.
  static void SyncNow();

  // Pushes pending issued-coupon changes (upsert, then the redeem, void or
  // restore call the row's state needs); returns the coupons marked synced.
  // An expired session or a rate limit ends the run at once. Does nothing
  // (0) unless signed in with a back-office store.
  static int PushIssuedCoupons(int batchSize);

  // The issued-coupon upsert body, members in the back office's order.
  static nlohmann::ordered_json BuildIssuedCouponJson(const TIssuedCoupon& coupon, const std::string& serverStoreId);
  // The "data" object of a JSON object body; false when there is none.
  static bool ParseResponseData(const std::string& body, nlohmann::json& data);
  // The boolean "skipped" of a JSON object body; false otherwise.
  static bool IsSkippedResponse(const std::string& body);
};

}  // namespace varnel
