#pragma once
// The records of held (suspended) sales: the decoded snapshot of a held
// cart, the summary columns stored beside it, one stored row, one row of a
// page list, and the notices a restore check gives.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

struct TSuspendedSaleLine {
  std::string LineId;
  std::string MenuId;
  std::string MenuName;
  int64_t UnitPrice = 0;
  int32_t Quantity = 0;
  std::vector<TCartLineOption> Options;
  TLineDiscountState AutoDiscount{dsAutoMenuRule, dkNone, 0, 0, {}};
  TLineDiscountState ManualDiscount{dsManual, dkNone, 0, 0, {}};
  TTaxTreatment TaxTreatment = TTaxTreatment::ttTaxable;
  std::string TaxDefinitionId;
  std::string TaxDefinitionCode;
  int32_t TaxRateBp = 0;
  bool HasTaxRateBp = false;
};

struct TSuspendedSaleCoupon {
  bool Present = false;
  std::string CouponId;
  std::string Code;
  TDiscountKind Kind = dkNone;
  int64_t Amount = 0;
  int32_t Percent = 0;
  int64_t MaxDiscount = 0;
};

struct TSuspendedSaleCustomer {
  std::string CustomerId;
  std::string CustomerName;
  std::string CustomerPhone;
};

struct TSuspendedSaleSnapshot {
  int32_t Version = 1;
  std::vector<TSuspendedSaleLine> Lines;
  TOrderDiscountState OrderDiscount;
  TSuspendedSaleCoupon Coupon;
  TSuspendedSaleCustomer Customer;
  std::string HoldLabel;
  std::string CurrencyCode;
  int32_t CurrencyMinorUnit = 0;
  int32_t CurrencyDisplayDecimals = 0;
  int64_t SubtotalAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t ServiceAmount = 0;
  int64_t TaxAmount = 0;
  int64_t TotalAmount = 0;
  std::string TaxSettingsFingerprint;
  std::string OrderType;
  std::string SalesChannel;
};

// The snapshot document and the summary columns stored beside it.
struct TSuspendedSalePayload {
  int32_t SnapshotVersion = 1;
  std::string SnapshotJson;
  std::string HoldLabel;
  std::string CurrencyCode;
  int32_t CurrencyMinorUnit = 0;
  int32_t CurrencyDisplayDecimals = 0;
  int32_t LineCount = 0;
  int32_t QuantityTotal = 0;
  int64_t TotalAmountMinor = 0;
  std::string SummaryText;
  std::string CustomerNameSnapshot;
};

// One suspended_sales row.
struct TSuspendedSaleRecord {
  std::string SuspendedSaleId;
  std::string StoreProfileId;
  std::string TerminalId;
  std::string SourceBusinessDate;
  std::string SourceShiftSessionId;
  std::string CreatedAt;
  std::string UpdatedAt;
  int64_t LocalRevision = 1;
  std::string Status;  // "held" or "restored"
  std::string RestoredOrderId;
  std::string RestoredAt;
  TSuspendedSalePayload Payload;
};

// One row of a page list, without the document.
struct TSuspendedSaleSummary {
  std::string SuspendedSaleId;
  std::string StoreProfileId;
  std::string TerminalId;
  std::string SourceBusinessDate;
  std::string CreatedAt;
  std::string UpdatedAt;
  int64_t LocalRevision = 0;
  int32_t SnapshotVersion = 0;
  std::string HoldLabel;
  std::string CurrencyCode;
  int32_t CurrencyMinorUnit = 0;
  int32_t CurrencyDisplayDecimals = 0;
  int32_t LineCount = 0;
  int32_t QuantityTotal = 0;
  int64_t TotalAmountMinor = 0;
  std::string SummaryText;
  std::string CustomerNameSnapshot;
};

struct TSuspendedSaleNotice {
  uint8_t Kind = 0;       // 0 stock shortage, 1 coupon no longer usable
  std::string Text;       // not used by these notices
  std::string SubjectId;  // the menu id of a shortage
  std::string Detail;     // "need=%d remaining=%d", or the coupon code
};

inline constexpr uint8_t kSuspendedSaleNoticeStockShortage = 0;
inline constexpr uint8_t kSuspendedSaleNoticeCouponUnusable = 1;

}  // namespace varnel
