#pragma once
// The workflow of one sale behind the sales screen: it owns the cart and the
// stores a sale touches, and holds the sale's identity (the order id it is
// saved under, its daily number, the revision of a loaded table order, the
// member, the coupon, the employee and whether a receipt is issued).
//
// Sources by theme: SalesFlowService.cpp (construction, numbers, draft,
// totals, stock checks, payment entries, loading), SalesFlowGuards.cpp (cart
// guards, coupons, member, reset), SalesFlowTables.cpp (the table order
// behind the cart), SalesFlowCheckout.cpp (card attempts and finalising),
// SalesFlowSettlements.cpp (what a partial settlement of a table order
// charges, its tax and its order) and SalesFlowPartialCheckout.cpp (writing
// partial settlements, by card in two steps).
//
// UI thread only. Every write goes through the database module's single write
// transaction; a card approval is never left without its attempt on disk.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/DiscountTypes.h"
#include "customers/LoyaltyService.h"
#include "data/MenuRemainingQtyTypes.h"
#include "data/SalesTypes.h"
#include "data/SuspendedSaleTypes.h"
#include "sales/SettlementTaxAllocator.h"
#include "tables/DutchPayService.h"

namespace varnel {

class TCartService;
class TPaymentService;
class TOrderRepository;
class TOrderPaymentRepository;
class TPaymentAttemptRepository;
class TTableOrderRepository;
class TTaxService;
class TLoyaltyService;
class TMenuRemainingQtyService;
struct TIssuedCoupon;
struct TActiveTableOrderSnapshot;

// One card approval as the terminal reported it.
struct TCheckoutApprovalOutcome {
  std::string PaymentAttemptId;
  std::string ApprovalNo;
  std::string VanTransactionNo;
  std::string ResponseCode;
  std::string ResponseMessage;
};

// The card was charged but the sale could not be stored; its attempt is left
// for payment recovery. The text tells the cashier so and carries the cause.
class ECardSaleNotStored : public std::runtime_error {
 public:
  ECardSaleNotStored(const std::string& message, std::string cause, std::string detail = std::string())
      : std::runtime_error(message), cause_(std::move(cause)), detail_(std::move(detail)) {}
  // What went wrong, for the cashier.
  const std::string& Cause() const { return cause_; }
  // The failure's own text (a database's message), for logs and incidents.
  const std::string& Detail() const { return detail_.empty() ? cause_ : detail_; }

 private:
  std::string cause_;
  std::string detail_;
};

// The payment a payment call stored, recorded the moment SQLite committed
// its write: whatever fails after that (the commit's own checks, a read, a
// step of the caller) leaves it stored, so it is never told as unstored nor
// stored a second time by a retry.
struct TStoredPayment {
  bool Stored = false;
  std::string OrderId;
  // A part of a table order: what the table owes after it, and whether it closed the table.
  int64_t RemainingAmount = 0;
  bool TableOrderClosed = false;
};

class TSalesFlowService {
 public:
  TSalesFlowService();
  virtual ~TSalesFlowService();
  TSalesFlowService(const TSalesFlowService&) = delete;
  TSalesFlowService& operator=(const TSalesFlowService&) = delete;

  // ---- state of the sale ----
  std::vector<TCheckoutApprovalOutcome> ApprovalOutcomes;
  std::string OrderId;
  std::unique_ptr<std::map<std::string, int32_t>> SavedLineQuantities;
  std::string DisplayOrderNo;
  std::string BusinessDate;
  int32_t TerminalDailySequence = 0;
  std::string TerminalCodeSnapshot;
  int64_t ExpectedTableOrderRevision = -1;
  // When a card attempt saved the order: its drafts keep that creation time,
  // so the kitchen ticket of the approved sale says when it was ordered.
  std::string PlacedAtOrderId;
  TDateTime OrderPlacedAt = 0;
  std::string TerminalId;
  std::string CustomerId;
  std::string CustomerName;
  std::string CustomerPhone;
  int64_t CustomerPointBalance = 0;
  // Runs inside a payment's write just before it commits, so that what the
  // caller writes there (the order's kitchen tickets) is stored with the
  // payment or not at all. Set by the caller around one payment call.
  std::function<void()> InPaymentWrite;
  TLoyaltySettlementPreview LoyaltyPreview;
  std::unique_ptr<TCartService> Cart;
  std::unique_ptr<TPaymentService> PaymentService;
  std::unique_ptr<TOrderRepository> OrderRepository;
  std::unique_ptr<TOrderPaymentRepository> OrderPaymentRepository;
  std::unique_ptr<TPaymentAttemptRepository> PaymentAttemptRepository;
  std::unique_ptr<TTableOrderRepository> TableOrderRepository;
  std::unique_ptr<TDutchPayService> DutchPayService;
  std::unique_ptr<TTaxService> TaxService;
  std::unique_ptr<TLoyaltyService> LoyaltyService;
  std::unique_ptr<TMenuRemainingQtyService> RemainingQtyService;
  std::string AppliedCouponId;
  std::string AppliedCouponCode;
  TDiscountKind CouponDiscountKind = dkAmount;
  int64_t CouponDiscountAmount = 0;
  int32_t CouponDiscountPercent = 0;
  int64_t CouponMaxDiscount = 0;
  bool IssueReceipt = true;
  std::string EmployeeId;
  std::string EmployeeName;

  // ---- receipt and employee ----
  void SetIssueReceipt(bool value) { IssueReceipt = value; }
  bool GetIssueReceipt() const { return IssueReceipt; }
  void SetEmployee(const std::string& employeeId, const std::string& employeeName);
  void ClearEmployee();
  std::string GetEmployeeName() const { return EmployeeName; }
  bool HasEmployee() const;
  void CopyEmployeeToDraft(TOrderDraft& draft) const;

  // ---- numbers and draft ----
  // Keeps a number the order already has; allocates one otherwise.
  void EnsureOrderNumbers(const std::string& storeProfileId);
  void ResetOrderNumbers();
  // The save failed because another order took the display number.
  static bool IsDisplayOrderNoConflict(const std::string& errorMessage);
  void BuildOrderDraft(const std::string& storeProfileId, TOrderDraft& draft);
  // The order is saved without tax and with the total rounded again.
  void ApplyNoReceipt(TOrderDraft& draft);

  // ---- totals ----
  void GetCartTotals(TCartTotals& totals);
  // What the cashier collects; without a receipt the total ApplyNoReceipt stores.
  int64_t GetAmountDue();
  void GetTaxLabel(const TCartTotals& totals, std::string& label);

  // ---- stock checks (remaining quantities) ----
  void CartSaleLines(std::vector<TMenuRemainingSaleLine>& lines) const;
  void TableOrderSaleLines(const std::string& tableOrderId, std::vector<TMenuRemainingSaleLine>& lines);
  // Each raises the shortage text when a tracked menu is short.
  void CheckCartShortages();
  void CheckTableOrderShortages(const std::string& tableOrderId);
  // Pre-payments and splits are refused while a tracked menu is involved.
  void CheckNoTrackedMenusForPartialPayment(const std::string& tableId);

  // ---- payment entries ----
  // A copy of the given entries, or one entry of the method over the amount.
  static void BuildPaymentEntries(const std::string& paymentMethod, const std::vector<TOrderPaymentEntry>& given,
                                  int64_t amount, std::vector<TOrderPaymentEntry>& entries);
  static int64_t SumPaymentEntries(const std::vector<TOrderPaymentEntry>& entries);
  static bool InvolvesCard(const std::string& paymentMethod, const std::vector<TOrderPaymentEntry>& entries);
  static void FirstApprovalNo(const std::vector<TOrderPaymentEntry>& entries, std::string& approvalNo);
  static bool IsNotPrePaymentKind(const std::string& settlementKind);
  static void AddRemainingAfterToMeta(const std::string& metaJson, int64_t remaining, std::string& result);

  // ---- loading into the sale ----
  // Raises ESuspendedSaleSnapshot, before anything changes, when the held
  // sale does not fit this store or this empty sale.
  void ApplyHeldSaleSnapshot(const TSuspendedSaleSnapshot& snapshot, const std::string& orderId);
  bool LoadOrderIntoSale(const std::string& orderId, bool isTableOrder);

  // ---- cart guards (never raise; false with the message) ----
  bool CheckNotSplitting(bool splitting, std::string& message);
  bool CheckNoItemPayments(const std::string& tableId, std::string& message);
  bool CheckNotBelowPrepaid(const std::string& tableId, std::string& message, int64_t newTotal);
  bool CheckSavedLineEditable(const std::string& lineId, std::string& message);
  bool CheckSavedLineReducible(const std::string& lineId, int32_t newQuantity, std::string& message);
  bool CanAddItem(const std::string& tableId, bool splitting, std::string& message);
  bool CanRemoveLine(const std::string& tableId, const std::string& lineId, std::string& message, bool splitting);
  bool CanChangeLineQuantity(const std::string& tableId, const std::string& lineId, std::string& message,
                             bool splitting, int32_t newQuantity);
  bool CanSetOrderDiscount(const std::string& tableId, const TOrderDiscountState& discount, std::string& message,
                           bool splitting);
  bool CanSetLineDiscount(const std::string& tableId, const std::string& lineId, std::string& message, bool splitting,
                          const TLineDiscountState& discount);
  bool CanChangeLineOptions(const std::string& tableId, const std::string& lineId, std::string& message, bool splitting,
                            const std::vector<TCartLineOption>& options);

  // ---- guarded changes (raise the sub-terminal rule's message) ----
  void SetLineQuantity(const std::string& lineId, int32_t quantity);
  void RemoveLine(const std::string& lineId);
  void SetLineDiscount(const std::string& lineId, const TLineDiscountState& discount);
  void ToggleLineTakeaway(const std::string& lineId);
  void ReplaceLineOptions(const std::string& lineId, const std::vector<TCartLineOption>& options);
  // A discount that is not the coupon's drops the coupon.
  void SetOrderDiscount(const TOrderDiscountState& discount);
  void RememberSavedLines();

  // ---- coupon ----
  void ApplyCoupon(const TIssuedCoupon& coupon);
  void RemoveCoupon();
  void RefreshCouponDiscount();
  void ClearCoupon();
  void GetAppliedCouponId(std::string& couponId) const { couponId = AppliedCouponId; }
  bool HasCoupon() const;
  bool CanUseCouponOnTable(const std::string& tableId, std::string& message);
  void EnsureNoCouponForPartial() const;
  void EnsureCouponChecked() const;
  // Never raises for an invalid coupon: removes it and reports.
  bool RevalidateCoupon(const std::string& storeProfileId, bool& changed, std::string& message);

  // ---- member ----
  void SetCustomer(const std::string& customerId, const std::string& customerName, int64_t pointBalance,
                   const std::string& customerPhone);
  void ClearCustomer();
  bool HasCustomer() const;
  std::string GetCustomerId() const { return CustomerId; }
  std::string GetCustomerName() const { return CustomerName; }
  int64_t GetCustomerPointBalance() const { return CustomerPointBalance; }
  void RefreshCustomerPoints();

  // ---- a new sale; the table behind the cart ----
  void ResetSale();
  // Loads the table's active order into the cart under its revision; false
  // (nothing changed, guest count 0) when the table has none.
  bool RestoreActiveTableOrder(const std::string& tableId, int32_t& guestCount);
  // The same from the table's active order as the caller just read it.
  bool RestoreActiveTableOrder(const TActiveTableOrderSnapshot& snapshot, int32_t& guestCount);
  // False with reason "not_found", "revision_conflict" or "has_payment".
  // Joins the caller's write.
  bool CancelActiveTableOrder(const std::string& tableId, std::string& reason, int64_t expectedRevision);
  void ListTablePrePayments(const std::string& tableId, std::vector<TTablePriorPaymentEntry>& entries);
  void SaveTableCart(const std::string& storeProfileId, const std::string& tableId, int32_t guestCount);
  // False on a revision conflict, with nothing written; errors are raised.
  bool SaveCurrentTableOrder(const std::string& storeProfileId, const std::string& tableId, int32_t guestCount,
                             const std::string& orderType, const std::string& salesChannel, int64_t expectedRevision,
                             int64_t& newRevision);
  // The same in two steps, for a save that runs inside a write of the
  // caller's, also a worker's own (the hub's): the order's draft (a new
  // order's number is drawn in that write), then the draft stored under the
  // revision through the stores alone. A taken display number raises for the
  // caller to skip it and build again; the caller reports a failure it gives
  // up on.
  void BuildTableOrderDraft(const std::string& storeProfileId, const std::string& tableId, int32_t guestCount,
                            const std::string& orderType, const std::string& salesChannel, TOrderDraft& draft);
  bool StoreTableOrderDraft(const TOrderDraft& draft, const std::string& storeProfileId, const std::string& tableId,
                            int32_t guestCount, int64_t expectedRevision, int64_t& newRevision);
  static void ReportTableOrderSaveFailure();
  // Before a retry after another order took the display number.
  void SkipTakenDisplayNumber(const std::string& storeProfileId);
  // Raises ETableOrderRevisionConflict when someone else changed the table.
  void SaveTableOrderChecked(const std::string& storeProfileId, const std::string& tableId, int32_t guestCount,
                             const std::string& orderType, const std::string& salesChannel);
  static std::string TableOrderConflictMessage();
  int64_t GetTableRemainingAmount(const std::string& tableId);
  int64_t GetTableSettledAmount(const std::string& tableId);
  void GetActiveTableOrderId(const std::string& tableId, std::string& tableOrderId);
  bool HasOpenSplit(const std::string& tableId);
  bool IsPrepaidInFull(const std::string& tableId);

  // ---- partial settlements of a table order: what the screen asks first ----
  // Never raises: false with the refusal.
  bool CheckPartialPaymentStart(const std::string& tableId, const std::string& kind, std::string& message);
  int64_t GetPrepayableAmount(const std::string& tableId);
  bool ValidatePrePaymentAmount(const std::string& tableId, std::string& message, int64_t amount);
  // The paid pre-payments of the table order, oldest first.
  void ListPrePaymentEntries(const std::string& tableOrderId, std::vector<TTablePriorPaymentEntry>& entries);

  // ---- partial settlements: the settlement and its order ----
  void BuildSplitSettlementCore(const std::string& tableOrderId, const TDutchPayRequest& request,
                                TPartialSettlementCore& core, int32_t guestCount, const TDutchPayQuote& quote);
  static void BuildSplitLabel(const TDutchPayRequest& request, const TDutchPayQuote& quote, std::string& label);
  TCartLineList BuildSplitLines(const std::string& tableOrderId, const TDutchPayRequest& request,
                                const TDutchPayQuote& quote);
  void LoadSettlementTaxSnapshot(const std::string& tableOrderId, TSettlementTaxSnapshot& snapshot);
  void AllocateCoreTax(TPartialSettlementCore& core, bool isFinal);
  void BuildPartialOrderDraft(const std::string& storeProfileId, const std::string& orderId, TOrderDraft& draft,
                              const TPartialSettlementCore& core);
  void AssignPartialOrderNumber(const std::string& storeProfileId, TOrderDraft& draft);
  // Net and tax over the lines by their own net amounts; the last line takes the rest.
  static void SpreadSettlementOverLines(TCartLineList& lines, int64_t tax, int64_t net);
  static TCartLineList CloneCartLines(const TCartLineList& lines);

  // ---- partial checkout (card payments take the card path themselves) ----
  // A pre-payment never closes the table, even when it covers it.
  void PayPrePayment(const std::string& storeProfileId, const std::string& tableId, TPartialSettlementResult& result,
                     const std::vector<std::string>& approvals, const TPaymentAttemptDraft& currentAttempt,
                     const std::vector<TOrderPaymentEntry>& paymentEntries, const std::string& paymentMethod,
                     int32_t guestCount);
  // Pays what is left and closes the table.
  void PayTableBalance(const std::string& storeProfileId, const std::string& tableId, TPartialSettlementResult& result,
                       const std::vector<std::string>& approvals, const TPaymentAttemptDraft& currentAttempt,
                       const std::vector<TOrderPaymentEntry>& paymentEntries, const std::string& paymentMethod,
                       int32_t guestCount);
  void FinalizeSplitPayment(const std::string& storeProfileId, const std::string& tableId,
                            TPartialSettlementResult& result, const std::vector<TOrderPaymentEntry>& paymentEntries,
                            const std::string& paymentMethod, const TDutchPayQuote& quote,
                            const TDutchPayRequest& request, const std::string& tableOrderId, int32_t guestCount);
  void FinalizeSplitCardPayment(const std::string& attemptId, const std::string& orderId,
                                const std::vector<std::string>& approvals,
                                const std::vector<TOrderPaymentEntry>& paymentEntries,
                                const std::string& paymentMethod, const TDutchPayQuote& quote,
                                const TDutchPayRequest& request, const std::string& tableOrderId, int32_t guestCount,
                                const std::string& tableId, TPartialSettlementResult& result);
  // Before the terminal: a pending partial order and its attempt ("pre_payment" or "balance_pay").
  void PrepareSummaryCardAttempt(const std::string& storeProfileId, const std::string& tableId,
                                 TPaymentAttemptDraft& attempt, const std::string& existingOrderId, int64_t cardAmount,
                                 int64_t settlementAmount, const std::string& kind, int32_t guestCount);
  // A card amount of -1 stands for the settlement's own amount.
  void PrepareSplitCardAttempt(const std::string& storeProfileId, const std::string& tableId,
                               TPaymentAttemptDraft& attempt, int64_t cardAmount, const std::string& existingOrderId,
                               const std::string& paymentMethod, const TDutchPayQuote& quote,
                               const TDutchPayRequest& request, const std::string& tableOrderId, int32_t guestCount);

  // ---- partial checkout: building blocks ----
  void SavePendingPartialOrder(const std::string& storeProfileId, const std::string& tableId,
                               TPaymentAttemptDraft& attempt, const std::string& existingAttemptId, int64_t cardAmount,
                               const std::string& existingOrderId, TCartLineList& lines,
                               const std::string& paymentMethod, const TPartialSettlementCore& core,
                               int32_t guestCount);
  // Without a card: everything in one write, or nothing.
  void FinalizePartialSettlement(const std::string& storeProfileId, const std::string& tableId,
                                 TPartialSettlementResult& result, TCartLineList& lines,
                                 const std::vector<TOrderPaymentEntry>& paymentEntries,
                                 const std::string& paymentMethod, const TPartialSettlementCore& core,
                                 int32_t guestCount);
  // After the approval; a failure flags the attempt for recovery and raises ECardSaleNotStored.
  void FinalizePartialCardSettlement(const std::string& attemptId, const std::string& orderId,
                                     const std::vector<std::string>& approvals, const TPartialSettlementCore& core,
                                     const std::vector<TOrderPaymentEntry>& paymentEntries,
                                     const std::string& paymentMethod, const std::string& tableId,
                                     TPartialSettlementResult& result);
  // Raises before changing anything when an item is not of the table order or has fewer unpaid units.
  void AddPaidQuantities(const std::string& tableOrderId, const std::vector<TDutchPayLineSelection>& selections);

  // ---- card attempts ----
  void BuildAttemptDraft(const std::string& orderId, const std::string& paymentMethod, TPaymentAttemptDraft& attempt,
                         int64_t amount);
  void UpdateAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                           const std::string& finalizationStatus, const std::string& recoveryStatus,
                           const std::string& approvalNo = std::string(),
                           const std::string& responseCode = std::string(),
                           const std::string& responseMessage = std::string(),
                           const std::string& vanTransactionNo = std::string());
  // The payment popup's status callback.
  void RecordAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                           const std::string& recoveryStatus, const std::string& approvalNo,
                           const std::string& vanTransactionNo, const std::string& responseCode,
                           const std::string& responseMessage);
  // The popup closed on an approved attempt without finalising it.
  void AbandonAttempt(const std::string& attemptId);

  // ---- checkout (a negative amount stands for the order's total) ----
  // Before the terminal is asked everything that finalising checks again is
  // checked (stock, coupon, the points among the planned tenders), so a
  // refusal after the approval can only come from a race.
  void PrepareCardAttempt(const std::string& storeProfileId, const std::string& paymentMethod, int64_t amount,
                          TPaymentAttemptDraft& attempt, const std::vector<TOrderPaymentEntry>& plannedEntries = {});
  // Also refuses, before the terminal, a table order someone else changed.
  void PrepareTableCardAttempt(const std::string& storeProfileId, const std::string& tableId,
                               const std::string& paymentMethod, int32_t guestCount, int64_t amount,
                               TPaymentAttemptDraft& attempt,
                               const std::vector<TOrderPaymentEntry>& plannedEntries = {});
  void FinalizeSale(const std::string& storeProfileId, const std::string& paymentMethod,
                    const std::vector<TOrderPaymentEntry>& paymentEntries, TPaymentAttemptDraft& attempt);
  // After an approval; a failure flags the attempt for recovery and raises ECardSaleNotStored.
  void FinalizeCardSale(const std::string& attemptId, const std::string& paymentMethod,
                        const std::vector<TOrderPaymentEntry>& paymentEntries,
                        const std::vector<std::string>& checkoutAttemptIds);
  void FinalizeTableSale(const std::string& storeProfileId, const std::string& tableId,
                         const std::string& paymentMethod, const std::vector<TOrderPaymentEntry>& paymentEntries,
                         int32_t guestCount, TPaymentAttemptDraft& attempt);
  void FinalizeTableCardSale(const std::string& attemptId, const std::string& tableId, const std::string& paymentMethod,
                             const std::vector<TOrderPaymentEntry>& paymentEntries,
                             const std::vector<std::string>& checkoutAttemptIds);

  // The payment the last payment call (a finalise, a pre-payment, a split
  // share or the balance) stored; Stored is false until its write commits.
  const TStoredPayment& StoredPayment() const { return FStoredPayment; }

  // ---- steps shared with the partial checkouts ----
  void ReplayCheckoutApprovals(const std::string& orderId, const std::string& attemptId,
                               const std::vector<std::string>& checkoutAttemptIds);
  void ReplayApprovalOutcomes(const std::vector<std::string>& attemptIds);
  void SettleLoyalty(const std::string& orderId, const std::vector<TOrderPaymentEntry>& entries);
  void CompleteRestoredHeldSale();
  // Raises the refusal a finalise would give for the coupon or the points of
  // the planned tenders; the stock checks are the callers'.
  void CheckCouponAndPointsBeforeCard(const std::string& storeProfileId,
                                      const std::vector<TOrderPaymentEntry>& plannedEntries);

 private:
  TStoredPayment FStoredPayment;
  // A payment call starts with nothing stored.
  void ForgetStoredPayment() { FStoredPayment = TStoredPayment(); }
  // Commits the open write of a payment and records it stored as soon as
  // SQLite has it, also when the commit raises after that.
  void CommitPaymentWrite(const std::string& orderId, const TPartialSettlementResult* part = nullptr);
  // The sum of the cart lines' own net amounts: the base of a coupon.
  int64_t CouponBase() const;
  // Marks the attempt for recovery after a failure that followed an approval.
  void MarkApprovedAttemptForRecovery(const std::string& attemptId, const std::string& approvalNo,
                                      const std::string& responseMessage);
  // Rolls back, logs and flags the approved attempt; the failure to raise.
  ECardSaleNotStored FailAfterApproval(const std::exception_ptr& error, const std::string& attemptId,
                                       const std::string& approvalNo, const std::string& responseMessage);
  // Inside the checkout: the approvals of this payment of the order become final.
  void WriteApprovedAttempt(const std::string& orderId, const std::string& attemptId,
                            const std::vector<std::string>& checkoutAttemptIds, const std::string& approvalNo);
  // Inside the checkout: tenders, coupon, points and the paid status.
  void WritePaidOrder(const std::string& orderId, const std::vector<TOrderPaymentEntry>& entries,
                      const std::string& orderStatus, const std::string& paymentMethod);
  void PushCouponsAfterCommit() const;
  // Builds, then writes in one transaction; a display number taken meanwhile
  // is retried with a fresh number, at most twice. commit, when given, ends
  // the write instead of a plain commit; a write it committed is never retried.
  void WriteWithNumberRetries(const std::string& storeProfileId, const std::function<void()>& build,
                              const std::function<void()>& write, const std::function<void()>& commit = {});
  void EnsureHeldSaleTerminalId();

  // ---- partial settlements ----
  void BuildPrePaymentCore(const std::string& tableId, const std::vector<TOrderPaymentEntry>& paymentEntries,
                           int32_t guestCount, TPartialSettlementCore& core, TCartLineList& lines);
  void BuildBalanceCore(const std::string& tableId, int32_t guestCount, TPartialSettlementCore& core,
                        TCartLineList& lines);
  // A settlement of a part of the table whose core and lines `build` fills:
  // with a card, after its approval (a failure goes to recovery); without
  // one, in one write.
  void SettleTablePart(const std::string& storeProfileId, const std::string& tableId,
                       TPartialSettlementResult& result, const std::vector<std::string>& approvals,
                       const TPaymentAttemptDraft& currentAttempt,
                       const std::vector<TOrderPaymentEntry>& paymentEntries, const std::string& paymentMethod,
                       int32_t guestCount, const std::function<void(TPartialSettlementCore&, TCartLineList&)>& build);
  // The selected items are of the table order and still unpaid.
  void CheckItemSelections(const std::string& tableOrderId, const std::vector<TDutchPayLineSelection>& selections);
  void LogItemDrift(const TPartialSettlementCore& core, bool cardVariant);
  // Inside the write: the settlement's table order is still the table's
  // active order and owes at least the settlement's amount; gives its
  // revision before this settlement's writes.
  int64_t CheckSettlingTableOrder(const std::string& tableId, const TPartialSettlementCore& core,
                                  std::string& linkedOrderId);
  // Inside the write: paid quantities, the settlement row and, when nothing
  // is left, the stock, the closing and the table's own order.
  void WriteSettlementRow(const std::string& orderId, const std::string& attemptId, const std::string& tableId,
                          const std::string& linkedOrderId, const TPartialSettlementCore& core,
                          TPartialSettlementResult& result,
                          const std::function<void(std::string&, std::vector<TMenuRemainingSaleLine>&)>& stock);
  // A settlement on a revision this sale held keeps the sale on the new one
  // (read inside the write, so nothing is read after its commit); a change
  // made elsewhere meanwhile stays a conflict.
  void FollowOwnRevision(int64_t revisionBefore, int64_t revisionAfter);
  // Runs steps that follow a card approval; a failure flags the attempt for
  // recovery, reports it and raises ECardSaleNotStored.
  void AfterPartialApproval(const std::string& attemptId, const std::string& approvalNo,
                            const std::function<void()>& steps);
};

}  // namespace varnel
