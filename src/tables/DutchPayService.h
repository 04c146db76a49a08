#pragma once
// Split bills of a table ("분할 결제"): each payment pays a typed amount, some
// equal shares of the balance or chosen quantities of chosen items; one that
// pays the whole balance is of kind "full". The service validates an entry,
// prices it as a quote (what to pay, its tax, the balance left, its label and
// the meta data stored with the settlement), builds the cart lines it is rung
// up as, reads item meta data back, and reads the table's balance and share
// counts. It keeps no state. The records that carry a split payment through
// the sales screen, the payment popup and the sale flow are declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

class TTableOrderRepository;

enum TDutchPayMode : uint8_t { dpmItems = 0, dpmEqualShares = 1, dpmAmount = 2 };

// The line id is the cart line's, which for a table's cart is the table order item id.
struct TDutchPayLineSelection {
  std::string TableOrderItemId;
  int32_t Quantity = 0;
};

struct TDutchPayRequest {
  TDutchPayMode Mode = dpmItems;
  std::string TableId;
  std::string TableOrderId;
  // Equal shares: the guests the balance is divided by; otherwise the table's guest count.
  int32_t GuestCount = 0;
  std::vector<TDutchPayLineSelection> Selections;
  // Equal shares: the shares paid now.
  int32_t ShareCount = 0;
  int64_t Amount = 0;
};

struct TDutchPayQuote {
  TDutchPayMode Mode = dpmItems;
  int64_t Subtotal = 0;
  int64_t LineDiscount = 0;
  int64_t OrderDiscountShare = 0;
  // Items: what the chosen items are worth that this payment does not take
  // because earlier payments of the table (by amount or shares) paid it; no
  // discount. Negative when the last items take a few units more than the
  // quote (what rounding left unpaid elsewhere) beyond any discount share.
  int64_t PaidEarlier = 0;
  int64_t TaxAmount = 0;
  int64_t ServiceCharge = 0;
  int64_t PayAmount = 0;
  int64_t BalanceAfter = 0;
  std::string Label;
  std::string SettlementKind;
  std::string MetaJson;
  std::vector<TOrderTaxLine> TaxLines;
};

// The state of a table's split payment when the panel opens and after each payment.
struct TDutchPaySessionInfo {
  std::string TableId;
  std::string TableName;
  std::string TableOrderId;
  int32_t GuestCount = 0;
  int64_t TableBalance = 0;
  int32_t PaidShareCount = 0;
  int32_t EqualSplitGuestCount = 0;
};

// What the payment popup shows of the split payment it takes.
struct TDutchPayContext {
  bool Active = false;
  TDutchPayMode Mode = dpmItems;
  std::string TableName;
  std::string Label;
  int64_t BalanceAfter = 0;
};

// One partial payment of a table order as the sale flow writes it.
struct TPartialSettlementCore {
  std::string TableOrderId;
  std::string SettlementKind;
  int64_t Amount = 0;
  int64_t Subtotal = 0;
  int64_t Discount = 0;
  int64_t ServiceCharge = 0;
  int64_t TaxAmount = 0;
  std::vector<TOrderTaxLine> TaxLines;
  std::string MetaJson;
  int32_t GuestCount = 0;
  int32_t ShareCount = 0;
  std::vector<TDutchPayLineSelection> Selections;
};

// What a partial payment reports back to the sales screen.
struct TPartialSettlementResult {
  bool TableOrderClosed = false;
  int64_t RemainingAmount = 0;
  std::string OrderId;
};

class TDutchPayService {
 public:
  // Without a repository the service makes and owns one; a given one stays the caller's.
  explicit TDutchPayService(TTableOrderRepository* repository = nullptr);
  ~TDutchPayService();
  TDutchPayService(const TDutchPayService&) = delete;
  TDutchPayService& operator=(const TDutchPayService&) = delete;

  // ---- the table ----
  // What is left to pay on the table's active order; 0 without one.
  int64_t GetTableBalance(const std::string& tableId);
  int32_t GetPaidShareCount(const std::string& tableOrderId);
  int32_t GetEqualSplitGuestCount(const std::string& tableOrderId);

  // ---- amount payments (an empty message means valid) ----
  static std::string ValidateAmount(int64_t amount, int64_t balance);
  static TDutchPayQuote BuildAmountQuote(int64_t amount, int64_t balance, bool fullRemaining);

  // ---- equal shares ----
  static int32_t RemainingShares(int32_t guestCount, int32_t paidShares);
  // The earliest shares carry the indivisible remainder, one unit each.
  static int64_t ShareAmount(int32_t guestCount, int32_t sharesToPay, int64_t balance, int32_t paidShares);
  static std::string ValidateEqualShares(int32_t guestCount, int32_t sharesToPay, int64_t balance,
                                         int32_t paidShares);
  static TDutchPayQuote BuildEqualSharesQuote(int32_t guestCount, int32_t sharesToPay, int64_t balance,
                                              int32_t paidShares, bool fullRemaining);

  // ---- item payments ----
  // Ids compare ignoring letter case; nullptr when absent.
  static TCartLine* FindLine(const TCartLineList& lines, const std::string& lineId);
  // The units paidBefore+1 .. paidBefore+quantity of a line as ordered, as a
  // line of their own with a new id (the table's own item ids stay with the
  // table's order) and their share of the line's discounts (CutCartLine);
  // nullptr when no such share keeps the money.
  static std::unique_ptr<TCartLine> CloneLineWithQuantity(const TCartLine& line, int32_t quantity,
                                                          int32_t paidBefore = 0);
  // What paying `quantity` more units of a cart line takes, after alsoTaken
  // units the same payment takes first: the next unpaid units of the line
  // as the table order holds it (all its units, its own discounts), or of
  // the cart's line without a table order or when it holds no such item.
  // So the payments of a line add up to what it owed in whatever order its
  // units are paid. nullptr when the part, or what stays unpaid after it,
  // cannot carry its share.
  std::unique_ptr<TCartLine> CloneUnpaidPart(const std::string& tableOrderId, const TCartLine& line,
                                             int32_t quantity, int32_t alsoTaken = 0);
  // Raises std::runtime_error with ValidateItemSelections' text when a part
  // cannot be cut.
  TCartLineList BuildSelectedLines(const std::string& tableOrderId, const TCartLineList& lines,
                                   const std::vector<TDutchPayLineSelection>& selections);
  int32_t GetUnpaidQuantity(const std::string& tableOrderId, const TCartLineList& lines, const std::string& lineId);
  std::string ValidateItemSelections(const TCartLineList& lines, const std::string& tableOrderId,
                                     const std::vector<TDutchPayLineSelection>& selections);
  // Never charges more than the balance; the payment that reaches it is "full".
  // cartTotal is accepted and plays no part. Nothing to pay when a part cannot be cut.
  TDutchPayQuote BuildItemQuote(const std::string& tableOrderId, const TCartLineList& lines,
                                const TOrderDiscountState& orderDiscount,
                                const std::vector<TDutchPayLineSelection>& selections, int64_t cartTotal,
                                int64_t balance);
  // {"mode":"item","lines":[{"table_order_item_id":"…","qty":n},…]} and, when full, "full_remaining":true.
  static std::string BuildItemMetaJson(const std::vector<TDutchPayLineSelection>& selections, bool fullRemaining);
  // The positive pairs in text order, duplicates kept; false when there is none
  // or the text is not such meta data.
  static bool ParseItemSelections(const std::string& metaJson, std::vector<TDutchPayLineSelection>& selections);

  // ---- lines and context ----
  // One "dutch_pay" line: an amount rung up as a sale of its own.
  static TCartLineList BuildDutchPayLines(const std::string& label, int64_t amount);
  static TDutchPayContext BuildContext(const TDutchPayRequest& request, const TDutchPayQuote& quote,
                                       const std::string& tableName);

 private:
  // False with the refusal's text when a selected part cannot be cut.
  bool CutSelectedLines(const std::string& tableOrderId, const TCartLineList& lines,
                        const std::vector<TDutchPayLineSelection>& selections, TCartLineList& selected,
                        std::string& refusal);

  TTableOrderRepository* repository_;
  std::unique_ptr<TTableOrderRepository> owned_;
};

}  // namespace varnel
