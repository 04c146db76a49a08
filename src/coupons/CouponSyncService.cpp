#include "coupons/CouponSyncService.h"

#include <vector>

#include "backoffice/ServerApiClient.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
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

}  // namespace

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
  j["discountKind"] = DiscountKindToText(CouponDiscountKind(c.discount_kind));
  j["discountAmountMinor"] = c.discount_amount_minor;
  j["discountPercent"] = c.discount_percent;
  j["maxDiscountAmountMinor"] = c.max_discount_amount_minor;
  j["minOrderAmountMinor"] = c.min_order_amount_minor;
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
    PushIssuedCoupons(50);
  } catch (const std::exception& e) {
    LogLine(std::string("CouponSyncService.SyncNow issued push: ") + e.what());
  }
}

int TCouponSyncService::PushIssuedCoupons(int batchSize) {
  if (!TServerSessionService::IsSignedIn()) return 0;
  const std::string storeId = TrimText(TServerSessionService::GetServerStoreId());
  if (storeId.empty()) return 0;
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  const std::string token = TServerSessionService::GetAuthToken();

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

    // At most one status call, by the row's state.
    TServerCatalogResult call;
    const char* failure = nullptr;
    if (row.status == csIssued && !restoreOrderId.empty()) {
      call = TServerApiClient::RestoreIssuedCoupon(baseUrl, token, RestoreBody(storeId, restoreOrderId),
                                                   row.coupon_id);
      failure = "CouponSyncService: restore failed id=";
      if (!MustStop(call) && call.HttpStatus == 404) call.Success = true;  // never had it: nothing to restore
    } else if (row.status == csRedeemed) {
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
