#include "coupons/CouponSyncService.h"

#include <cmath>
#include <limits>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/DiscountTypes.h"
#include "core/StrUtils.h"
#include "coupons/CouponRepository.h"

namespace varnel {

namespace {

// Compact JSON text; a stray byte that is not UTF-8 is replaced rather than
// ending the run.
std::string JsonText(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string StatusText(const TServerCatalogResult& r) { return std::to_string(r.HttpStatus); }

// Every further call would fail the same way.
bool MustStop(const TServerCatalogResult& r) { return r.AuthExpired || r.RateLimited; }

std::string RestoreBody(const std::string& storeId, const std::string& orderId) {
  nlohmann::ordered_json j;
  j["storeId"] = storeId;
  j["redeemedOrderId"] = orderId;
  return JsonText(j);
}

std::string RedeemBody(const std::string& storeId, const TIssuedCoupon& c) {
  nlohmann::ordered_json j;
  j["storeId"] = storeId;
  j["redeemedOrderId"] = c.redeemed_order_id;
  j["redeemedAt"] = c.redeemed_at;
  return JsonText(j);
}

std::string VoidBody(const std::string& storeId, const TIssuedCoupon& c) {
  nlohmann::ordered_json j;
  j["storeId"] = storeId;
  j["reason"] = c.void_reason;
  return JsonText(j);
}

void TakeServerId(const TServerCatalogResult& r, std::string& serverId) {
  nlohmann::json data;
  if (!TCouponSyncService::ParseResponseData(r.Body, data)) return;
  const std::string id = JsonStr(&data, "id");
  if (!id.empty()) serverId = id;
}

// The discount members a coupon type and an issued coupon share, in the back office's order.
template <typename TRecord>
void AddDiscountMembers(nlohmann::ordered_json& j, const TRecord& r) {
  j["discountKind"] = DiscountKindToText(CouponDiscountKind(r.discount_kind));
  j["discountAmountMinor"] = r.discount_amount_minor;
  j["discountPercent"] = r.discount_percent;
  j["maxDiscountAmountMinor"] = r.max_discount_amount_minor;
  j["minOrderAmountMinor"] = r.min_order_amount_minor;
}

// Where the calls of one run go; nothing runs without a signed-in store.
struct TSyncSession {
  std::string StoreId;  // the back office's
  std::string BaseUrl;
  std::string Token;
};

bool OpenSession(TSyncSession& session) {
  if (!TServerSessionService::IsSignedIn()) return false;
  session.StoreId = TrimText(TServerSessionService::GetServerStoreId());
  if (session.StoreId.empty()) return false;
  session.BaseUrl = TServerSessionService::GetServerBaseUrl();
  session.Token = TServerSessionService::GetAuthToken();
  return true;
}

// A 32-bit field of a pulled type; a value that does not fit reads as the default.
int32_t JsonInt32OrDefault(const nlohmann::json& object, const std::string& key, int32_t fallback) {
  const int64_t v = TCouponSyncService::JsonInt64OrDefault(object, key, fallback);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return fallback;
  return static_cast<int32_t>(v);
}

std::string JsonTextOr(const nlohmann::json& object, const std::string& key, const std::string& fallback) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  return JsonStr(&object, key);
}

// The pulled object as a local type (defaults for missing members).
TCouponDefinition DefinitionFromServer(const nlohmann::json& o, const std::string& localStoreId,
                                       const std::string& now) {
  TCouponDefinition d;
  d.definition_id = JsonStr(&o, "posUid");
  d.store_profile_id = localStoreId;
  d.name = JsonStr(&o, "name");
  d.discount_kind = CouponDiscountKind(TextToDiscountKind(JsonTextOr(o, "discountKind", "amount")));
  d.discount_amount_minor = TCouponSyncService::JsonInt64OrDefault(o, "discountAmountMinor", 0);
  d.discount_percent = JsonInt32OrDefault(o, "discountPercent", 0);
  d.max_discount_amount_minor = TCouponSyncService::JsonInt64OrDefault(o, "maxDiscountAmountMinor", 0);
  d.min_order_amount_minor = TCouponSyncService::JsonInt64OrDefault(o, "minOrderAmountMinor", 0);
  d.valid_days = JsonInt32OrDefault(o, "validDays", 30);
  d.currency_code = JsonTextOr(o, "currencyCode", "KRW");
  d.currency_minor_unit = JsonInt32OrDefault(o, "currencyMinorUnit", 0);
  auto active = o.find("isActive");
  d.is_active = active == o.end() || active->is_null() ? true : JsonBool(&o, "isActive");
  d.server_id = JsonStr(&o, "id");
  d.sync_status = "synced";
  d.last_synced_at = now;
  d.updated_at = JsonStr(&o, "updatedAt");
  if (TrimText(d.updated_at).empty()) d.updated_at = now;
  d.created_at = JsonStr(&o, "createdAt");
  if (TrimText(d.created_at).empty()) d.created_at = d.updated_at;
  return d;
}

// Numbers no coupon type can hold are refused, never clamped.
bool IsPulledDefinitionInRange(const TCouponDefinition& d) {
  return d.discount_amount_minor >= 0 && d.discount_percent >= 0 && d.discount_percent <= 100 &&
         d.max_discount_amount_minor >= 0 && d.min_order_amount_minor >= 0 && d.valid_days >= 1 &&
         d.currency_minor_unit >= 0;
}

}  // namespace

nlohmann::ordered_json TCouponSyncService::BuildDefinitionJson(const TCouponDefinition& d,
                                                               const std::string& serverStoreId) {
  nlohmann::ordered_json j;
  j["storeId"] = serverStoreId;
  j["posUid"] = d.definition_id;
  j["name"] = d.name;
  AddDiscountMembers(j, d);
  j["validDays"] = d.valid_days;
  j["currencyCode"] = d.currency_code;
  j["currencyMinorUnit"] = d.currency_minor_unit;
  j["isActive"] = d.is_active;
  return j;
}

int64_t TCouponSyncService::JsonInt64OrDefault(const nlohmann::json& object, const std::string& key,
                                               int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? fallback : static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // Only a whole number inside the range of the type.
    if (!std::isfinite(v) || v != std::trunc(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
      return fallback;
    return static_cast<int64_t>(v);
  }
  if (it->is_string()) return TryStrToInt64(TrimText(it->get<std::string>())).value_or(fallback);
  return fallback;
}

nlohmann::ordered_json TCouponSyncService::BuildIssuedCouponJson(const TIssuedCoupon& c,
                                                                 const std::string& serverStoreId) {
  nlohmann::ordered_json j;
  j["storeId"] = serverStoreId;
  j["posUid"] = c.coupon_id;
  j["definitionPosUid"] = c.definition_id;
  if (!TrimText(c.source_order_id).empty()) j["sourceOrderId"] = c.source_order_id;
  j["issuedBy"] = c.issued_by;
  j["couponCode"] = c.coupon_code;
  j["qrPayload"] = c.qr_payload;
  AddDiscountMembers(j, c);
  j["currencyCode"] = c.currency_code;
  j["currencyMinorUnit"] = c.currency_minor_unit;
  j["issuedAt"] = c.issued_at;
  j["expiresAt"] = c.expires_at;
  return j;
}

bool TCouponSyncService::ParseResponseData(const std::string& body, nlohmann::json& data) {
  data = nlohmann::json();
  const nlohmann::json root = nlohmann::json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  auto it = root.find("data");
  if (it == root.end() || !it->is_object()) return false;
  data = *it;
  return true;
}

bool TCouponSyncService::IsSkippedResponse(const std::string& body) {
  const nlohmann::json root = nlohmann::json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  auto it = root.find("skipped");
  return it != root.end() && it->is_boolean() && it->get<bool>();
}

void TCouponSyncService::SyncNow() {
  try {
    PushDefinitions(50);
  } catch (const std::exception& e) {
    LogLine(std::string("CouponSyncService.SyncNow def push: ") + e.what());
  }
  try {
    PullDefinitions();
  } catch (const std::exception& e) {
    LogLine(std::string("CouponSyncService.SyncNow pull: ") + e.what());
  }
  try {
    PushIssuedCoupons(50);
  } catch (const std::exception& e) {
    LogLine(std::string("CouponSyncService.SyncNow issued push: ") + e.what());
  }
}

int TCouponSyncService::PushDefinitions(int batchSize) {
  TSyncSession session;
  if (!OpenSession(session)) return 0;
  TCouponRepository repository;
  std::vector<TCouponDefinition> rows;
  repository.ListPendingDefinitions(TStoreContextService::GetStoreId(), batchSize, rows);
  const std::string now = TAppClock::NowIso();
  int synced = 0;
  for (const TCouponDefinition& row : rows) {
    const TServerCatalogResult r = TServerApiClient::PushCouponDefinitions(
        session.BaseUrl, session.Token, JsonText(BuildDefinitionJson(row, session.StoreId)));
    if (MustStop(r)) {
      LogLine("CouponSyncService: abort def push http=" + StatusText(r));
      return synced;
    }
    if (r.Success) {
      std::string serverId;
      TakeServerId(r, serverId);
      repository.MarkDefinitionSynced(row.definition_id, serverId, now);
      ++synced;
      continue;
    }
    if (r.Rejected) repository.MarkDefinitionSyncError(row.definition_id);
    LogLine("CouponSyncService: definition push failed id=" + row.definition_id + " http=" + StatusText(r));
  }
  return synced;
}

int TCouponSyncService::PullDefinitions() {
  TSyncSession session;
  if (!OpenSession(session)) return 0;
  const TServerCatalogResult r =
      TServerApiClient::DownloadCouponDefinitions(session.BaseUrl, session.Token, session.StoreId, false);
  if (MustStop(r) || !r.Success) {
    LogLine("CouponSyncService: pull definitions failed http=" + StatusText(r));
    return 0;
  }
  const nlohmann::json root = nlohmann::json::parse(r.Body);  // a body that is not JSON raises
  if (!root.is_object()) return 0;
  auto data = root.find("data");
  if (data == root.end() || !data->is_array()) return 0;

  TCouponRepository repository;
  const std::string localStoreId = TStoreContextService::GetStoreId();
  const std::string now = TAppClock::NowIso();
  int handed = 0;
  for (const nlohmann::json& item : *data) {
    if (!item.is_object() || TrimText(JsonStr(&item, "posUid")).empty()) continue;
    TCouponDefinition definition = DefinitionFromServer(item, localStoreId, now);
    if (!IsPulledDefinitionInRange(definition)) {
      LogLine("CouponSyncService: pulled definition out of range id=" + definition.definition_id);
      continue;
    }
    repository.UpsertDefinitionFromServer(definition);
    ++handed;
  }
  return handed;
}

int TCouponSyncService::PushRestoredCoupons(const std::vector<TIssuedCoupon>& coupons, const std::string& orderId) {
  if (coupons.empty() || TrimText(orderId).empty()) return 0;
  TSyncSession session;
  if (!OpenSession(session)) return 0;
  TCouponRepository repository;
  const std::string now = TAppClock::NowIso();
  int synced = 0;
  for (const TIssuedCoupon& coupon : coupons) {
    std::string serverId = coupon.server_id;
    const TServerCatalogResult r = TServerApiClient::RestoreIssuedCoupon(
        session.BaseUrl, session.Token, RestoreBody(session.StoreId, orderId), coupon.coupon_id);
    if (MustStop(r)) {
      LogLine("CouponSyncService: abort restore push http=" + StatusText(r));
      return synced;
    }
    if (r.Success) {
      TakeServerId(r, serverId);
    } else if (r.HttpStatus == 404) {
      // The back office never received the coupon: upload it instead.
      const TServerCatalogResult upload = TServerApiClient::PushIssuedCoupons(
          session.BaseUrl, session.Token, JsonText(BuildIssuedCouponJson(coupon, session.StoreId)));
      if (MustStop(upload)) {
        LogLine("CouponSyncService: abort restore push http=" + StatusText(upload));
        return synced;
      }
      if (!upload.Success) {
        repository.MarkIssuedSyncError(coupon.coupon_id);
        LogLine("CouponSyncService: upload after restore 404 failed id=" + coupon.coupon_id +
                " http=" + StatusText(upload));
        continue;
      }
      TakeServerId(upload, serverId);
    } else {
      if (r.Rejected) repository.MarkIssuedSyncError(coupon.coupon_id);
      LogLine("CouponSyncService: restore failed id=" + coupon.coupon_id + " http=" + StatusText(r));
      continue;
    }
    repository.MarkIssuedSynced(coupon.coupon_id, serverId, now);
    ++synced;
  }
  return synced;
}

int TCouponSyncService::PushIssuedCoupons(int batchSize) {
  TSyncSession session;
  if (!OpenSession(session)) return 0;
  const std::string& storeId = session.StoreId;
  const std::string& baseUrl = session.BaseUrl;
  const std::string& token = session.Token;

  TCouponRepository repository;
  std::vector<TIssuedCoupon> rows;
  repository.ListPendingIssued(TStoreContextService::GetStoreId(), batchSize, rows);
  const std::string now = TAppClock::NowIso();
  int synced = 0;

  for (const TIssuedCoupon& row : rows) {
    std::string serverId = row.server_id;
    bool ok = true;

    // The upsert goes first for every pending row, whatever its status.
    const TServerCatalogResult upsert =
        TServerApiClient::PushIssuedCoupons(baseUrl, token, JsonText(BuildIssuedCouponJson(row, storeId)));
    if (MustStop(upsert)) {
      LogLine("CouponSyncService: abort issued push http=" + StatusText(upsert));
      return synced;
    }
    if (!upsert.Success) {
      if (upsert.Rejected) repository.MarkIssuedSyncError(row.coupon_id);
      LogLine("CouponSyncService: issued upsert failed id=" + row.coupon_id + " http=" + StatusText(upsert));
      continue;
    }
    TakeServerId(upsert, serverId);

    const std::string restoreOrderId = TrimText(row.pending_restore_order_id);
    if (IsSkippedResponse(upsert.Body) && row.status == csIssued) {
      // The back office did not take the upsert; only a pending restore can settle the row.
      if (restoreOrderId.empty()) {
        repository.MarkIssuedSyncError(row.coupon_id);
        LogLine("CouponSyncService: upsert skipped without restore order id=" + row.coupon_id);
        continue;
      }
      const TServerCatalogResult r = TServerApiClient::RestoreIssuedCoupon(
          baseUrl, token, RestoreBody(storeId, restoreOrderId), row.coupon_id);
      if (MustStop(r)) {
        LogLine("CouponSyncService: abort issued push http=" + StatusText(r));
        return synced;
      }
      if (r.Success) {
        repository.MarkIssuedSynced(row.coupon_id, serverId, now);
        ++synced;
      } else {
        if (r.Rejected) repository.MarkIssuedSyncError(row.coupon_id);
        LogLine("CouponSyncService: restore after skip failed id=" + row.coupon_id);
      }
      continue;
    }

    // A refund's restore goes out before anything else the row needs, so a
    // coupon redeemed or voided again after the refund reaches the back
    // office in the order it happened. A 404 means it never held the
    // redemption: nothing to restore.
    if (!restoreOrderId.empty()) {
      TServerCatalogResult restore = TServerApiClient::RestoreIssuedCoupon(
          baseUrl, token, RestoreBody(storeId, restoreOrderId), row.coupon_id);
      if (MustStop(restore)) {
        LogLine("CouponSyncService: abort issued push http=" + StatusText(restore));
        return synced;
      }
      if (!restore.Success && restore.HttpStatus != 404) {
        if (restore.Rejected) repository.MarkIssuedSyncError(row.coupon_id);
        LogLine("CouponSyncService: restore failed id=" + row.coupon_id);
        continue;
      }
    }

    // Then the one status call of the row's state.
    TServerCatalogResult call;
    const char* failure = nullptr;
    if (row.status == csRedeemed) {
      call = TServerApiClient::RedeemIssuedCoupon(baseUrl, token, RedeemBody(storeId, row), row.coupon_id);
      failure = "CouponSyncService: redeem failed id=";
    } else if (row.status == csVoided) {
      call = TServerApiClient::VoidIssuedCoupon(baseUrl, token, VoidBody(storeId, row), row.coupon_id);
      failure = "CouponSyncService: void failed id=";
    }
    if (failure) {
      if (MustStop(call)) {
        LogLine("CouponSyncService: abort issued push http=" + StatusText(call));
        return synced;
      }
      if (!call.Success) {
        if (call.Rejected) repository.MarkIssuedSyncError(row.coupon_id);
        LogLine(failure + row.coupon_id);
        ok = false;
      }
    }

    if (ok) {
      repository.MarkIssuedSynced(row.coupon_id, serverId, now);
      ++synced;
    }
  }
  return synced;
}

}  // namespace varnel
