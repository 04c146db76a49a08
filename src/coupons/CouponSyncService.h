#pragma once
// Keeps the local coupon tables and the back office in step. The screens, the
// sale and the main window's timer only ask for a run; the coupon worker makes
// the calls, and every database step of a run goes to the UI thread through
// the UI dispatcher, so nothing the cashier does waits on the network. A run
// ends at its first call that gets no answer and later runs wait out a
// back-off; what was pending stays in the rows' sync_status and goes out with
// the next run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "coupons/CouponTypes.h"

namespace varnel {

class TCouponSyncService {
 public:
  using TOnDone = std::function<void()>;

  // ---- requests: any thread, never waiting on the network ----
  // Nothing happens unless signed in with a back-office store. A request
  // made while a run is busy is served by that run before it ends.

  // The main window's catalog job and a saved coupon type: push pending
  // types, pull the store's types, push pending issued coupons (batches of
  // 50). onDone runs on the UI thread once the run that served the request
  // ended (at once when nothing runs for it).
  static void SyncNow(TOnDone onDone = {});
  // A sale that redeemed a coupon, a void: push pending issued coupons.
  static void PushIssuedCoupons(int batchSize);
  // A refund: tell the back office of the coupons it gave back (as they were
  // before the restore).
  static void PushRestoredCoupons(const std::vector<TIssuedCoupon>& coupons, const std::string& orderId);

  static bool IsRunning();
  // The worker waits out a back-off after a call got no answer.
  static bool IsBackingOff();
  // At shutdown: ends the worker (5 s at most, serving its UI steps
  // meanwhile); afterwards no step touches the database.
  static void Shutdown();
  // Allows runs again after Shutdown and forgets requests and the back-off.
  static void ResetForTests();

  // ---- the steps of a run, on a worker thread only (they raise on the UI
  // thread); their database steps go through the UI dispatcher ----
  // An expired session or a rate limit ends the step; a call without an
  // answer ends it too, and with it the whole run.

  // Pushes pending coupon types; the types marked synced.
  static int RunDefinitionPush(int batchSize);
  // Takes the store's types from the back office; a local type with unsent
  // changes keeps them. An answer with a type the store could not hold is
  // refused whole. The types handed to the repository; an unparsable
  // answer raises.
  static int RunDefinitionPull();
  // Pushes pending issued-coupon changes (upsert, then the restore a refund
  // left and the redeem or void call the row's state needs); the coupons
  // marked synced.
  static int RunIssuedPush(int batchSize);
  // The coupons a refund gave back; one the back office never had is
  // uploaded instead. The coupons marked synced.
  static int RunRestoredPush(const std::vector<TIssuedCoupon>& coupons, const std::string& orderId);
  // The three steps of SyncNow, each failure logged and the next step run.
  static void RunSync();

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
  // A pulled coupon type with every member checked; false with the reason
  // when one is of the wrong kind or outside what a coupon type can hold.
  // Missing members take their defaults.
  static bool ReadPulledDefinition(const nlohmann::json& object, TCouponDefinition& definition,
                                   std::string& error);

  // Milliseconds a run waits after a call got no answer: the first time, and
  // the most it grows to (doubling).
  static constexpr int kFirstBackoffMs = 30000;
  static constexpr int kMaxBackoffMs = 600000;
  // Pulled types stored per UI step, and the time a step takes at most once
  // it stored one.
  static constexpr int kPullChunkRows = 200;
  static constexpr uint64_t kPullChunkMs = 40;
};

}  // namespace varnel
