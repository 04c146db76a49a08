#pragma once
// An in-process back office on 127.0.0.1 for tests (cpp-httplib). It keeps
// state per store, checks the exact Authorization value, records every
// request and injects faults per route. Routes are added as the client
// grows; today: PUT /stores/store-currency, POST and GET /coupons/definitions,
// POST /coupons/issued,
// POST /coupons/issued/<posUid>/redeem|void|restore, POST /stores/login, the
// social sign-in flows under /api/auth/social/flows, POST /posSales,
// GET /api/pos/runtime-policy, GET /api/pos-updates/check,
// GET /api/public/ai-config and PUT /api/ai/memory/mirror (BackOfficeDoubleUpdates.cpp), the runtime events POST
// /api/public/pos-runtime and POST /api/pos/runtime-event, and the
// multi-terminal routes under /api/pos/multi-pos/ (BackOfficeDoubleMultiPos.cpp),
// and the main terminal's web-order routes under /api/pos/web-orders/main/
// (BackOfficeDoubleWebOrders.cpp), and the menu catalog, remaining-quantity
// and sales-restore routes (BackOfficeDoubleCatalog.cpp).
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackHttpServer.h"
#include "support/UiTurnGate.h"

namespace varnel::test {

struct TRecordedRequest {
  std::string Method;
  std::string Path;    // percent-decoded
  std::string Target;  // the request target as sent, still encoded
  std::string Query;
  std::string Body;
  std::string RawTarget;  // the request target as sent: path and query, still encoded
  std::vector<std::pair<std::string, std::string>> Headers;
  // Empty when absent; names compared ignoring case.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct TRouteFault {
  int Status = 0;               // answer with this status instead of the route's own
  int DelayMs = 0;              // wait before answering
  bool DropConnection = false;  // send the status line and headers, then close without the body
  bool BadJson = false;         // a body that is not JSON
  std::string RetryAfter;       // "Retry-After" header value
  std::string Body;             // body of an injected status (JSON text)
  int Times = -1;               // how many requests it applies to; -1: all
  // The route does its work (a sale is stored), then the connection drops
  // after the status line and headers.
  bool DropAfterHandling = false;
  // The connection is accepted and nothing is answered until the test calls
  // ReleaseHeld (or the double stops); then the request is answered as usual.
  bool Hold = false;
  // The answer's body leaves one byte at a time, this many ms apart.
  int TrickleMs = 0;
  // Nothing is answered until the UI thread has turned as the gate asks
  // (support/UiTurnGate.h); then the rest of the fault applies.
  TUiTurnGate* Gate = nullptr;

  static TRouteFault Answer(int status, std::string retryAfter = {}, std::string body = {}) {
    TRouteFault f;
    f.Status = status;
    f.RetryAfter = std::move(retryAfter);
    f.Body = std::move(body);
    return f;
  }
  static TRouteFault Delay(int ms) {
    TRouteFault f;
    f.DelayMs = ms;
    return f;
  }
  static TRouteFault Drop(int status) {
    TRouteFault f;
    f.Status = status;
    f.DropConnection = true;
    return f;
  }
  static TRouteFault NotJson() {
    TRouteFault f;
    f.BadJson = true;
    return f;
  }
  // Any body the route is to answer with (status 200 unless given): deep,
  // huge, out of range or of the wrong kinds (support/HostileJson.h).
  static TRouteFault Raw(std::string body, int status = 200) {
    TRouteFault f;
    f.Status = status;
    f.Body = std::move(body);
    return f;
  }
  // Accepts and never answers (until ReleaseHeld).
  static TRouteFault Silent() {
    TRouteFault f;
    f.Hold = true;
    return f;
  }
  // The route's own answer (or body, when given), one byte every ms.
  static TRouteFault Trickle(int ms, std::string body = {}) {
    TRouteFault f;
    f.TrickleMs = ms;
    if (!body.empty()) {
      f.Status = 200;
      f.Body = std::move(body);
    }
    return f;
  }
  static TRouteFault DropAfterStore() {
    TRouteFault f;
    f.DropAfterHandling = true;
    return f;
  }
  TRouteFault& Limit(int times) {
    Times = times;
    return *this;
  }
  TRouteFault& HeldBy(TUiTurnGate& gate) {
    Gate = &gate;
    return *this;
  }
};

// One uploaded sale as the back office holds it, by (storeId, cartCode).
struct TPosSaleState {
  std::string CartCode;
  std::string ServerId;
  int64_t LocalRevision = 0;  // the highest one received
  std::string Body;           // of the highest revision
  int Stores = 0;             // how often it was stored (upserted)
};

// How the social flows that start from now on behave. Each poll takes the
// next entry (the last repeats): a flow status ("pending",
// "awaiting_confirmation", "needs_signup", "completed", "cancelled",
// "failed"), "http:<status>" or "http:<status>:<err>" for an error answer,
// or "drop" for a connection that closes before the body.
struct TSocialFlowScript {
  std::vector<std::string> Statuses = {"pending", "completed"};
  std::string Error;        // "error" of the flow (with "failed")
  std::string StoreId;      // the store a "completed" flow signs in to
  std::string Provider = "kakao";
  std::string DisplayName;
  std::string AvatarUrl;
  int ExpireAfterPolls = -1;  // polls answered before 410; -1: never
  std::string StartUrl;       // "startUrl" of the start answer; empty: an https page of the double's
};

struct TSocialFlowState {
  std::string FlowId;
  std::string FlowSecret;
  std::string Provider;
  std::string Client;
  TSocialFlowScript Script;
  int Polls = 0;
  int Cancels = 0;
  bool Cancelled = false;
  bool Expired = false;
};

// One issued coupon as the back office holds it.
struct TCouponState {
  std::string PosUid;
  std::string ServerId;
  std::string LastUpsertBody;
  std::string Status = "issued";  // "issued", "redeemed", "voided"
  std::string RedeemedOrderId;
  int Upserts = 0;
  int RedeemCalls = 0;
  int VoidCalls = 0;
  int RestoreCalls = 0;
};

// One coupon type as the back office holds it.
struct TCouponDefinitionState {
  std::string PosUid;
  std::string ServerId;
  std::string Body;  // the JSON object served by the pull (the last push, or what a test put)
  int Pushes = 0;
};

// One device of the multi-terminal registry.
struct TMultiPosDeviceState {
  int64_t Id = 0;
  std::string TerminalId;
  std::string DeviceName;
  std::string Status = "pending";  // "pending", "approved", "rejected", "revoked"
  std::string ConfirmCode;
  std::string DeviceToken;  // sent only while approved
  std::string HostName;
  std::string LanIpv4;
  std::string AppVersion;
  std::string IdentifyUntil;
  std::string RequestedAt;
  std::string LastSeenAt;
};

// What the back office keeps of a store's terminals.
struct TMultiPosStoreState {
  bool HasMainEndpoint = false;
  std::string MainTerminalId;
  std::vector<std::string> MainLanIpv4List;
  int MainHubPort = 0;
  std::string MainAppVersion;
  std::string MainUpdatedAt;
  std::string PairingToken;
  std::string PairingCode;
  int Pairings = 0;
  std::string GraceAnchorAt;  // empty: none
  std::string ServerNow;      // "serverNow" of grace answers; empty: the double's UTC time
  int GracePuts = 0;
  std::map<int64_t, TMultiPosDeviceState> Devices;  // by id
  int64_t NextDeviceId = 1;
};

// What the back office keeps of a store's web orders. A command stays pending
// until it has a result; a second, different result for one request id is
// kept apart as a conflict.
struct TWebOrderStoreState {
  std::string MainToken;         // "X-Web-Order-Main-Token" the routes expect; empty: any
  bool RejectMainToken = false;  // answer "main_credential_invalid" to every call
  std::vector<std::string> Commands;                     // queued commands, JSON text, in order
  std::map<std::string, std::string> Results;            // request id -> the first result body
  std::map<std::string, int> ResultPosts;                // request id -> result posts taken
  std::vector<std::pair<std::string, std::string>> Conflicts;  // request id, the differing body
  std::vector<std::string> Snapshots;                    // bodies of the snapshot uploads
  std::string GuestCallsData = R"({"calls":[]})";        // "data" of the guest-calls answer
  std::vector<std::string> GuestLinkBodies;              // bodies of the guest-link requests
  int GuestLinkStatus = 200;                             // the guest-link answer
  std::string GuestLinkAnswer =
      R"({"ok":true,"data":{"url":"https://order.example/g/t1-abc","expires_at":"2025-06-02T14:30:00"}})";
  int PendingFetches = 0;
  // The real-time token answer: this status, and this "data" (empty: enabled,
  // a new token each time, channel "store:<id>", stream host "localhost").
  // The store's mode: a begin sets the target, the acknowledge completes it;
  // each change moves the version on.
  std::string ActiveMode = "sub_pos";
  std::string TargetMode;
  int64_t ModeVersion = 1;
  std::vector<std::string> ModeTransitionBodies;
  std::vector<std::string> ModeAckBodies;
  int ModeGets = 0;
  // Each bootstrap issues a new 64-character main token, which voids the old
  // one; a non-empty BootstrapToken is answered instead and stored nowhere.
  int Bootstraps = 0;
  std::vector<std::string> BootstrapBodies;
  std::string BootstrapToken;
  // Guest answers: links approved (one by one or in a batch), the batch's
  // "results" when set (JSON text; empty: every link "approved"), a batch
  // route the server lacks, and the staff calls acknowledged.
  std::vector<std::string> ApprovedLinks;  // in order, once per approve taken
  std::vector<std::string> BatchBodies;
  bool NoBatchRoute = false;
  std::string BatchResults;
  std::vector<std::string> AckedCalls;
  // Guest settings: the stored object (its "data"), the bodies posted, and
  // an answer "data" given instead when set. Fixed table links: the tables
  // holding one, and scripted failures by table id (status, "err").
  std::string GuestSettings =
      R"({"first_order_approval":false,"fixed_qr_enabled":false,"orders_paused":false,"fixed_order_policy":"approve"})";
  std::vector<std::string> GuestSettingsPosts;
  std::string GuestSettingsAnswer;
  std::set<std::string> FixedLinks;
  std::map<std::string, std::pair<int, std::string>> FixedFaults;
  std::vector<std::string> FixedBodies;
  int Revokes = 0;
  int RealtimeTokenStatus = 200;
  std::string RealtimeTokenData;
  int RealtimeTokensIssued = 0;
  std::string RealtimeToken;  // the last one issued; an older one is void
};

// What the back office keeps of a store's menu catalog. The sync route gives
// every pushed row of the five arrays a server id (stable per posUid) unless
// the row's posUid is in DropPosUids; a scripted status answers instead
// (400/409 with DeadLetterBody as dead letters).
struct TCatalogStoreState {
  std::string SnapshotBody = R"({"etag":"v1","menus":[]})";
  std::string ETag = "v1";  // "ETag" of the snapshot; an "If-None-Match" equal to it gets 304
  int SnapshotGets = 0;
  std::vector<std::string> SyncBodies;                  // every accepted push, in order
  std::map<std::string, int64_t> ServerIds;             // posUid -> server id
  std::vector<std::string> DropPosUids;                 // answered "dropped"
  std::map<std::string, std::string> DropReasons;       // "reason" of a drop; "server_dropped" by default
  std::vector<std::string> UnmappedPosUids;             // stored, but left out of "mappings"
  std::string ConflictsJson = "[]";                     // "conflicts" of the push answer
  int SyncStatus = 200;                                 // 400 and 409 answer DeadLetterBody
  std::string DeadLetterBody = R"({"rows":[]})";
  int64_t NextServerId = 1000;
};

// One back-office stock adjustment. A claim succeeds once; later claims get
// 409 unless Reoffer is set (the adjustment is offered and claimable again).
struct TQtyAdjustmentState {
  std::string Json;  // the adjustment object served by the pending list
  bool Claimed = false;
  bool Acked = false;
  bool Reoffer = false;
  int Claims = 0;
  std::vector<std::string> AckBodies;
};

// Sales restore: pages served in order; a page is chosen by "afterId" (the
// page after the one whose NextAfterId matches) and, for a page that names
// its BusinessDate, by "afterBusinessDate" too. NotFound answers 404.
struct TRestorePage {
  std::string Body;
  std::string NextAfterId;   // the cursor the page hands out
  std::string BusinessDate;  // the date the page hands out; empty: not matched
};
struct TRestoreState {
  std::vector<TRestorePage> Pages;
  bool NotFound = false;
  std::vector<std::string> Queries;  // the query of every restore request
};

struct TStoreState {
  std::string StoreId;
  std::string Token;
  std::string CurrencyCode;
  int CurrencyMinorUnit = -1;
  int CurrencyDisplayDecimals = -1;
  int CurrencyUpdates = 0;
  std::map<std::string, TCouponState> Coupons;  // by posUid
  std::map<std::string, TCouponDefinitionState> CouponDefinitions;  // by posUid
  // Store-ID sign-in.
  std::string LoginId;
  std::string Password;
  std::string StoreName;
  std::map<std::string, TPosSaleState> Sales;  // by cartCode
  TMultiPosStoreState MultiPos;
  TWebOrderStoreState WebOrders;
  TCatalogStoreState Catalog;
  std::map<std::string, TQtyAdjustmentState> QtyAdjustments;  // by adjustment id
  std::vector<std::string> QtyAdjustmentOrder;                 // ids in offer order
  std::vector<std::string> QtySnapshots;                        // bodies of the snapshot pushes
  TRestoreState Restore;
};

// How GET /api/pos-updates/check answers: the status and body, with the
// entity tag in "ETag"; a request whose "If-None-Match" is that tag gets 304.
struct TUpdateCheckScript {
  int Status = 204;
  std::string Body;
  std::string ETag;
};

class TBackOfficeDouble {
 public:
  TBackOfficeDouble();
  ~TBackOfficeDouble();
  TBackOfficeDouble(const TBackOfficeDouble&) = delete;
  TBackOfficeDouble& operator=(const TBackOfficeDouble&) = delete;

  int Port() const { return server_.Port(); }
  std::string BaseUrl() const { return server_.BaseUrl(); }  // http://127.0.0.1:<port>

  // A store whose calls carry exactly this Authorization value.
  void AddStore(const std::string& storeId, const std::string& token);
  std::optional<TStoreState> Store(const std::string& storeId) const;

  // Edits a store's multi-terminal records under the double's lock.
  void EditMultiPos(const std::string& storeId, const std::function<void(TMultiPosStoreState&)>& edit);

  // Edits a store's web-order records under the double's lock.
  void EditWebOrders(const std::string& storeId, const std::function<void(TWebOrderStoreState&)>& edit);
  // Queues a command (a JSON object's text) for the store's main terminal.
  void QueueWebOrderCommand(const std::string& storeId, const std::string& commandJson);
  // Called (outside the double's lock) with the store id after a command is
  // queued: tests push "command.pending" on the event stream from it.
  void SetWebOrderCommandHook(std::function<void(const std::string&)> hook);

  // A coupon type the store's pull serves: a JSON object's text, whose
  // "posUid" is the key (an object without one is served as it is).
  void PutCouponDefinition(const std::string& storeId, const std::string& objectJson);

  // Edits a store's catalog, quantity or restore records under the double's lock.
  void EditStore(const std::string& storeId, const std::function<void(TStoreState&)>& edit);
  // An adjustment the pending list offers (a JSON object's text with "adjustment_id").
  void OfferQtyAdjustment(const std::string& storeId, const std::string& adjustmentJson);

  // A path "*suffix" stands for every path ending in suffix.
  void SetFault(const std::string& method, const std::string& path, const TRouteFault& fault);
  void ClearFaults();

  // The store's sign-in answers these credentials with its token.
  void SetStoreLogin(const std::string& storeId, const std::string& loginId, const std::string& password,
                     const std::string& storeName);
  void ScriptSocialFlows(const TSocialFlowScript& script);
  std::vector<TSocialFlowState> SocialFlows() const;
  // Later polls of the flow answer 410 "flow_expired".
  void ExpireSocialFlow(const std::string& flowId);
  // "syncSchemaVersion" of the sales upload answers (2 by default).
  void SetPosSaleSchemaVersion(int version);
  // The body of GET /api/pos/runtime-policy for a signed-in store.
  void SetRuntimePolicyBody(const std::string& body);
  void ScriptUpdateCheck(const TUpdateCheckScript& script);
  // GET /api/public/ai-config answers the same way (status 200 with the body by default).
  void ScriptAiConfig(const TUpdateCheckScript& script);
  // PUT /api/ai/memory/mirror: a signed-in store's call gets this status and
  // body (200 {"ok":true} by default); others get 401.
  void ScriptAiMirror(int status, const std::string& body);
  // The diagnostics routes under /api/pos/diag-incidents and the delivery
  // routes under /deliverySales/ and /deliveryReviews/ answer a signed-in
  // store 200 {"ok":true}; the log-upload registration hands out this
  // storage address. The two log-upload calls also take no Authorization.
  void SetDiagUploadUrl(const std::string& url);
  // Requests whose answer is not finished yet (a delay fault holds them).
  int InFlight() const;
  // Requests a Silent fault holds now; ReleaseHeld lets every one of them
  // (and none that comes later) be answered.
  int Held() const;
  void ReleaseHeld();

  std::vector<TRecordedRequest> Requests() const;
  std::vector<TRecordedRequest> RequestsTo(const std::string& method, const std::string& path) const;
  void ClearRequests();

  void Stop();

  // A loopback port nothing listens on (connections are refused).
  static int UnusedPort();

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  bool ApplyFault(const std::string& method, const std::string& path, httplib::Response& res,
                  bool& dropAfterHandling, int& trickleMs);
  void HoldUntilReleased();
  void StoreCurrency(const httplib::Request& req, httplib::Response& res);
  void CouponDefinitionPush(const httplib::Request& req, httplib::Response& res);
  void CouponDefinitionPull(const httplib::Request& req, httplib::Response& res);
  void IssuedCouponUpsert(const httplib::Request& req, httplib::Response& res);
  void IssuedCouponStatus(const httplib::Request& req, httplib::Response& res, const std::string& posUid,
                          const std::string& action);
  void StoreLogin(const httplib::Request& req, httplib::Response& res);
  void SocialFlowStart(const httplib::Request& req, httplib::Response& res);
  void SocialFlowAction(const httplib::Request& req, httplib::Response& res, const std::string& flowId,
                        const std::string& action);
  void PosSale(const httplib::Request& req, httplib::Response& res);
  void RuntimePolicyGet(const httplib::Request& req, httplib::Response& res);
  void RuntimeEvent(const httplib::Request& req, httplib::Response& res, bool authenticated);
  void Route(const httplib::Request& req, httplib::Response& res);
  TStoreState* StoreByToken(const std::string& authorization);
  void UpdateCheck(const httplib::Request& req, httplib::Response& res);
  void AiConfig(const httplib::Request& req, httplib::Response& res);
  void AiMirror(const httplib::Request& req, httplib::Response& res);
  void DiagAndDelivery(const httplib::Request& req, httplib::Response& res);
  // The catalog, remaining-quantity and restore routes (BackOfficeDoubleCatalog.cpp).
  bool CatalogRoutes(const httplib::Request& req, httplib::Response& res);
  // Everything under /api/pos/multi-pos/.
  void MultiPos(const httplib::Request& req, httplib::Response& res);
  // Everything under /api/pos/web-orders/.
  void WebOrders(const httplib::Request& req, httplib::Response& res);
  std::function<void(const std::string&)> webOrderCommandHook_;

  mutable std::mutex lock_;
  std::map<std::string, TStoreState> stores_;
  std::map<std::string, TRouteFault> faults_;  // "METHOD path"
  std::vector<TRecordedRequest> requests_;
  std::map<std::string, TSocialFlowState> flows_;  // by flow id
  TSocialFlowScript flowScript_;
  int nextFlow_ = 0;
  int posSaleSchemaVersion_ = 2;
  std::string runtimePolicyBody_;
  TUpdateCheckScript updateCheck_;
  TUpdateCheckScript aiConfig_{200, "{}", ""};
  TUpdateCheckScript aiMirror_{200, R"({"ok":true})", ""};
  std::string diagUploadUrl_;
  int inFlight_ = 0;
  int held_ = 0;
  int releases_ = 0;
  TLoopbackHttpServer server_;  // last: it serves once the rest exists
};

}  // namespace varnel::test
