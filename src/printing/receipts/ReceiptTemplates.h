#pragma once
// The printed documents, composed on the ESC/POS builder: the customer
// receipt (also the refund receipt of a refunded order), the interim bill,
// the kitchen and VOID tickets, the guest QR and coupon slips, and the
// blocks they share (printer builder, store header, table lines, amounts, line
// labels, tax lines, suggested tip, Pix block). Every document returns its
// bytes and gives its preview text; nothing here prints.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coupons/CouponTypes.h"
#include "customers/LoyaltyService.h"
#include "data/SalesTypes.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/PrinterTypes.h"
#include "printing/receipts/DailyQuickReportData.h"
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

  // A bill of a table order before payment, in the receipt language; with
  // prior payments it ends in the table's balance. requestedBy names the
  // terminal that asked for it (empty at the counter).
  static TPrintBytes BuildInterimBill(const TOrderDraft& order, const TCartLineList& lines, std::string& previewText,
                                      const std::vector<TTablePriorPaymentEntry>& priorPayments,
                                      const std::string& requestedBy);
  // The kitchen's order or VOID ticket, in the kitchen language and the
  // kitchen printer's encoding; never any price.
  static TPrintBytes BuildKitchenTicket(const TOrderDraft& order, const TCartLineList& lines, std::string& previewText,
                                        bool isVoid, const std::string& encodingCode);
  // Invites the guests of a table to order more by phone, in the guest QR
  // slip language with the English text beside it.
  static TPrintBytes BuildGuestQrSlip(const std::string& tableName, const std::string& qrText,
                                      const std::string& validUntil, std::string& previewText);
  // An issued coupon, in the calling thread's language.
  static TPrintBytes BuildCouponSlip(const TIssuedCoupon& coupon, std::string& previewText,
                                     const std::string& subtitle);

  // The day's sales summary in the quick report language; with includeClosing
  // a closing message and the QR of the back office's closing summary page.
  static TPrintBytes BuildQuickReport(const TDailyQuickReportData& data, std::string& previewText,
                                      const std::string& closingMessage, bool includeClosing);
  static std::string DailyClosingSummaryUrl();

  static std::string LineLabel(const TCartLine& line);
  // What a printed document of the order and its lines is for, to keep
  // with its job should it fail: the order's table and receipt number, and
  // its first three lines as the paper names them ("Americano x2").
  static TPrintJobSummary JobSummary(const TOrderDraft& order, const TCartLineList& lines);
  // The line's discount as the receipt prints it under the line (label and
  // amount to subtract); 0 when the line has none.
  static std::string LineDiscountLabel();
  static int64_t LineDiscount(const TCartLine& line);
  static std::string PriorPaymentLabel(const TTablePriorPaymentEntry& entry);
  // What a part of a table paid by its items does not take of them because
  // the table's earlier payments paid it (their worth less the part's
  // subtotal); 0 for any other order. No discount: printed as its own line.
  static int64_t PaidEarlier(const TOrderDraft& order, const TCartLineList& lines);
  static std::string PaidEarlierLabel();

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
  // The store's name as every paper and summary gives it: the store
  // profile's, or, while the profile still holds the name a new database
  // starts with, the signed-in store's; empty when the store has none.
  static std::string StoreName();
  // A document's head: the store header, a rule and the title, centred and
  // large; the alignment stays centred.
  static void WriteDocumentHead(TAppEscPosBuilder& builder, const std::string& title);
  // One line in double size and bold, then back to normal; the alignment is the caller's.
  static void WriteLargeLine(TAppEscPosBuilder& builder, const std::string& text);
  // The finished document's bytes, and its preview text.
  static TPrintBytes FinishDocument(TAppEscPosBuilder& builder, std::string& previewText);
  static void WriteTableInfo(TAppEscPosBuilder& builder, const TOrderDraft& order);
  static std::string RemainingBalanceLabel(const std::string& settlementKind);
  // The item rows with their options and line discounts (negative: refund
  // signs); adds the line discounts and quantities to the two sums.
  static void WriteItemLines(TAppEscPosBuilder& builder, const TOrderDraft& order, const TCartLineList& lines,
                             bool negative, bool nameOnOwnLine, int64_t& itemDiscountTotal, int64_t& itemCount);
  // Under the subtotal: discounts, service charge, tax lines, rounding.
  static void WriteAdjustments(TAppEscPosBuilder& builder, const TOrderDraft& order, int64_t itemDiscountTotal,
                               bool negative);
  static void WriteTaxLines(TAppEscPosBuilder& builder, const TOrderDraft& order, bool negative);
  // The centred closing line, the footer text when there is one, the cut.
  static void WriteClosing(TAppEscPosBuilder& builder, const std::string& closingLine, const std::string& footerText);
  // Mexican and Brazilian stores: tip suggestions on the amount.
  static void WriteSuggestedTip(TAppEscPosBuilder& builder, const TOrderDraft& order, bool refund, int64_t amount);
  // Brazilian stores: the Pix copy-and-paste QR for the amount.
  static void WritePixBlock(TAppEscPosBuilder& builder, const TOrderDraft& order, int64_t amount);
};

}  // namespace varnel
