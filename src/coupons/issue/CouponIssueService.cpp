#include "coupons/issue/CouponIssueService.h"

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/CouponSyncService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptPrintService.h"
#include "printing/receipts/ReceiptTemplates.h"

namespace varnel {

namespace {

template <typename F>
void InOneWrite(F&& body) {
  const bool started = DbBeginWrite();
  try {
    body();
    DbCommitIfStarted(started);
  } catch (...) {
    DbRollbackIfStarted(started);
    throw;
  }
}

}  // namespace

TCouponIssueService::TCouponIssueService(ICouponRepository* repository) {
  if (repository == nullptr) {
    owned_ = std::make_unique<TCouponRepository>();
    repository = owned_.get();
  }
  repository_ = repository;
}

TCouponIssueService::~TCouponIssueService() = default;

void TCouponIssueService::ListDefinitions(const std::string& storeProfileId, bool activeOnly,
                                          std::vector<TCouponDefinition>& definitions) {
  repository_->ListDefinitions(storeProfileId, activeOnly, definitions);
}

void TCouponIssueService::ListDefinitionPage(const std::string& storeProfileId, TCouponDefinitionCursor& cursor,
                                             int32_t limit, std::vector<TCouponDefinition>& definitions) {
  repository_->ListDefinitionPage(storeProfileId, cursor, limit, definitions);
}

int32_t TCouponIssueService::CountDefinitions(const std::string& storeProfileId) {
  return repository_->CountDefinitions(storeProfileId);
}

bool TCouponIssueService::GetDefinition(const std::string& definitionId, TCouponDefinition& definition) {
  return repository_->GetDefinition(definitionId, definition);
}

void TCouponIssueService::ListIssued(const TIssuedCouponFilter& filter, std::vector<TIssuedCoupon>& coupons) {
  repository_->ListIssued(filter, coupons);
}

void TCouponIssueService::EnsureMainPos() {
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    throw ECouponNotAllowed("쿠폰은 메인 포스에서만 관리할 수 있습니다.");
}

void TCouponIssueService::SaveDefinition(TCouponDefinition& definition) {
  EnsureMainPos();
  if (TrimText(definition.store_profile_id).empty()) definition.store_profile_id = TStoreContextService::GetStoreId();
  if (TrimText(definition.name).empty()) throw ECouponInvalid("쿠폰 이름을 입력하세요.");
  definition.discount_kind = CouponDiscountKind(definition.discount_kind);
  const bool percent = definition.discount_kind == dkPercent;
  if (percent) {
    definition.discount_amount_minor = 0;
    if (definition.max_discount_amount_minor < 0) definition.max_discount_amount_minor = 0;
  } else {
    definition.discount_percent = 0;
    definition.max_discount_amount_minor = 0;
  }
  if (!IsCouponDiscountValid(definition))
    throw ECouponInvalid(percent ? "할인율은 1~100 사이로 입력하세요." : "쿠폰 할인 금액을 설정하세요.");
  if (definition.min_order_amount_minor < 0) throw ECouponInvalid("최소 주문 금액을 확인하세요.");
  if (definition.valid_days < 1) throw ECouponInvalid("유효 일수는 1 이상이어야 합니다.");
  const TStoreCurrencyProfile currency = TStoreContextService::GetCurrencyProfile();
  if (TrimText(definition.currency_code).empty()) definition.currency_code = currency.CurrencyCode;
  if (definition.currency_minor_unit < 0) definition.currency_minor_unit = currency.MinorUnit;
  InOneWrite([&] { repository_->SaveDefinition(definition); });
  try {
    TCouponSyncService::SyncNow();
  } catch (const std::exception& e) {
    LogLine(std::string("CouponIssue.SaveDefinition sync failed: ") + e.what());
  } catch (...) {
  }
}

void TCouponIssueService::ValidateDefinitionForIssue(const std::string& storeProfileId,
                                                     const std::string& definitionId,
                                                     TCouponDefinition& definition) {
  if (TrimText(definitionId).empty()) throw ECouponInvalid("쿠폰 종류를 선택하세요.");
  if (!repository_->GetDefinition(definitionId, definition)) throw ECouponInvalid("쿠폰 종류를 찾을 수 없습니다.");
  if (!SameTextAscii(definition.store_profile_id, storeProfileId))
    throw ECouponInvalid("이 매장의 쿠폰 종류가 아닙니다.");
  if (!definition.is_active) throw ECouponInvalid("비활성 쿠폰 종류는 발급할 수 없습니다.");
  if (!IsCouponDiscountValid(definition)) throw ECouponInvalid("쿠폰 할인 설정을 확인하세요.");
}

std::string TCouponIssueService::GenerateUniqueCode(const std::string& storeProfileId) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::string code = GenerateCouponCode();
    if (!repository_->CodeExists(storeProfileId, code)) return code;
  }
  throw ECouponInvalid("쿠폰 코드를 만들지 못했습니다. 다시 시도하세요.");
}

std::string TCouponIssueService::CalcExpiresAt(const std::string& issuedAt, int validDays) {
  TDateTime issued = 0;
  if (!TAppClock::TryParseTimestamp(issuedAt, issued)) issued = NowLocal();
  TDateParts day = DecodeDateTime(issued);
  day.Hour = day.Minute = day.Second = day.Millisecond = 0;
  TDateParts end = DecodeDateTime(EncodeDateTime(day) + std::max(validDays, 1));
  end.Hour = 23;
  end.Minute = 59;
  end.Second = 59;
  end.Millisecond = 0;
  return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", EncodeDateTime(end));
}

bool TCouponIssueService::IssueManualBatch(const std::string& storeProfileId, const std::string& definitionId,
                                           std::vector<TIssuedCoupon>& coupons, int quantity) {
  coupons.clear();
  if (quantity < 1 || quantity > CouponIssueMaxQuantity)
    throw ECouponInvalid("발급 수량은 1~" + std::to_string(CouponIssueMaxQuantity) + "장입니다.");
  EnsureMainPos();
  TCouponDefinition definition;
  ValidateDefinitionForIssue(storeProfileId, definitionId, definition);
  const std::string now = TAppClock::NowIso();
  const uint64_t start = GetTickCount64();
  try {
    InOneWrite([&] {
      for (int i = 0; i < quantity; ++i) {
        TIssuedCoupon c;
        c.definition_id = definition.definition_id;
        c.store_profile_id = storeProfileId;
        c.issued_by = "manual";
        // Tested inside the write, so codes of this batch count as taken.
        c.coupon_code = GenerateUniqueCode(storeProfileId);
        c.qr_payload = c.coupon_code;
        c.discount_kind = CouponDiscountKind(definition.discount_kind);
        c.discount_amount_minor = definition.discount_amount_minor;
        c.discount_percent = definition.discount_percent;
        c.max_discount_amount_minor = definition.max_discount_amount_minor;
        c.min_order_amount_minor = definition.min_order_amount_minor;
        c.currency_code = definition.currency_code;
        c.currency_minor_unit = definition.currency_minor_unit;
        c.issued_at = now;
        c.expires_at = CalcExpiresAt(now, definition.valid_days);
        c.status = csIssued;
        c.definition_name = definition.name;
        repository_->InsertIssued(c);
        coupons.push_back(c);
      }
    });
  } catch (...) {
    coupons.clear();
    throw;
  }
  LogElapsed("CouponIssue.IssueManualBatch inserts qty=" + std::to_string(quantity), start);
  return true;
}

bool TCouponIssueService::VoidCoupon(const std::string& couponId, const std::string& reason) {
  return VoidCoupons({couponId}, reason) == 1;
}

int TCouponIssueService::VoidCoupons(const std::vector<std::string>& couponIds, const std::string& reason) {
  EnsureMainPos();
  if (couponIds.empty()) return 0;
  const std::string now = TAppClock::NowIso();
  InOneWrite([&] {
    for (const std::string& couponId : couponIds) {
      TIssuedCoupon coupon;
      if (!repository_->GetIssued(couponId, coupon)) throw ECouponInvalid("쿠폰을 찾을 수 없습니다.");
      if (coupon.status != csIssued) throw ECouponInvalid("미사용 쿠폰만 폐기할 수 있습니다.");
      coupon.status = csVoided;
      coupon.voided_at = now;
      coupon.void_reason = TrimText(reason);
      coupon.sync_status = "pending_sync";
      repository_->UpdateIssuedStatus(coupon);
    }
  });
  try {
    TCouponSyncService::PushIssuedCoupons(20);
  } catch (const std::exception& e) {
    LogLine(std::string("CouponIssue.VoidCoupon push failed: ") + e.what());
  } catch (...) {
  }
  return static_cast<int>(couponIds.size());
}

bool TCouponIssueService::PrintCouponSlip(const TIssuedCoupon& coupon, std::string& errorText) {
  errorText.clear();
  TPrinterProfile printer;
  TPrinterProfileRepository::GetReceiptPrinter(printer);
  if (TrimText(printer.PrinterId).empty()) {
    errorText = UiText("영수증 프린터를 설정하세요.", "Set up a receipt printer.");
    return false;
  }
  std::string name = TrimText(coupon.definition_name);
  if (name.empty()) {
    TCouponDefinition definition;
    if (repository_->GetDefinition(coupon.definition_id, definition)) name = definition.name;
  }
  std::string preview;
  const TPrintBytes bytes = TReceiptTemplates::BuildCouponSlip(coupon, preview, name);
  TReceiptCopiesResult outcome;
  TReceiptPrintService::PrintReceiptCopies(printer, bytes, 1, outcome);
  if (IsReceiptCopiesComplete(outcome)) return true;
  ReceiptCopiesMessage(outcome, errorText);
  if (errorText.empty()) errorText = UiText("쿠폰 인쇄에 실패했습니다.", "Coupon print failed.");
  LogLine("CouponIssue.PrintCouponSlip fail code=" + coupon.coupon_code + " err=" + errorText);
  return false;
}

}  // namespace varnel
