#pragma once
// The printed documents, composed on the ESC/POS builder: the customer
// receipt (also the refund receipt of a refunded order) and the blocks other
// documents share (printer builder, store header, table lines, amounts, line
// labels, tax lines, suggested tip, Pix block). Every document returns its
// bytes and gives its preview text; nothing here prints.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "customers/LoyaltyService.h"
#include "data/SalesTypes.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/receipts/ReceiptContentService.h"

namespace varnel {

class TReceiptTemplates {
 public:
  static TPrintBytes BuildReceiptFromContent(const TReceiptContent& content, bool printBarcode,
                                             std::string& previewText);
  // Built in the receipt language; the thread's language is restored after,
  // also when building fails.
  static TPrintBytes BuildReceipt(const TOrderDraft& order, const TCartLineList& lines,
                                  const std::vector<TOrderPaymentEntry>& payments, bool printBarcode,
                                  std::string& previewText, int64_t remainingBalance,
                                  const std::vector<TTablePriorPaymentEntry>& priorPayments,
                                  const TLoyaltySettlementPreview& loyalty, bool showsWholeTable, int64_t amountPaid);
  // No amount paid, not the whole table, no member data.
  static TPrintBytes BuildReceiptNoPayments(const TOrderDraft& order, const TCartLineList& lines,
                                            const std::vector<TOrderPaymentEntry>& payments, bool printBarcode,
                                            std::string& previewText, int64_t remainingBalance,
                                            const std::vector<TTablePriorPaymentEntry>& priorPayments);

  static std::string LineLabel(const TCartLine& line);
  static std::string PriorPaymentLabel(const TTablePriorPaymentEntry& entry);

  // ---- blocks shared by the documents ----
  // The receipt columns and the receipt printer's encoding ("cp949" without one).
  static std::unique_ptr<TAppEscPosBuilder> CreateReceiptBuilder();
  static std::string DisplayOrderNo(const TOrderDraft& order);
  // In the order's currency snapshot, else the store's; no suffix.
  static std::string FormatOrderAmount(const TOrderDraft& order, int64_t amount);
  static std::string FormatOrderAmountWithSuffix(const TOrderDraft& order, int64_t amount);
  // "-" before a non-zero amount when negative is set.
  static std::string FormatSignedAmount(const TOrderDraft& order, bool negative, int64_t amount);
  static void WriteStoreHeader(TAppEscPosBuilder& builder);
  static void WriteTableInfo(TAppEscPosBuilder& builder, const TOrderDraft& order);
  static std::string RemainingBalanceLabel(const std::string& settlementKind);
  static void WriteTaxLines(TAppEscPosBuilder& builder, const TOrderDraft& order, bool negative);
  // Mexican and Brazilian stores: tip suggestions on the amount.
  static void WriteSuggestedTip(TAppEscPosBuilder& builder, const TOrderDraft& order, bool refund, int64_t amount);
  // Brazilian stores: the Pix copy-and-paste QR for the amount.
  static void WritePixBlock(TAppEscPosBuilder& builder, const TOrderDraft& order, int64_t amount);
};

}  // namespace varnel
