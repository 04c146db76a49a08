#pragma once
// The cart of one sale: its lines in the order they were added, one order
// discount and the totals the store's tax calculation gives them. Besides the
// edits it answers what-if questions (the total without a line, with another
// quantity, discount or options), each leaving the cart exactly as it was.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/MenuCatalogRepository.h"
#include "data/SalesTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

class TTaxService;

class TCartService {
 public:
  // The tax service is the caller's; without one every total is 0.
  explicit TCartService(TTaxService* taxService);
  virtual ~TCartService();
  TCartService(const TCartService&) = delete;
  TCartService& operator=(const TCartService&) = delete;

  TCartLineList Lines;
  TOrderDiscountState OrderDiscount;

  void Clear();
  void SetStoreProfileId(const std::string& storeProfileId) { storeProfileId_ = storeProfileId; }
  const std::string& StoreProfileId() const { return storeProfileId_; }
  TTaxService* TaxService() const { return taxService_; }
  int32_t GetLineCount() const;
  int32_t TotalQuantity() const;

  // Adds to the first line of the same menu, price, treatment, tax definition
  // and options that has no manual discount, else appends a new line.
  // Raises EAmountOutOfRange (cart unchanged) when the amounts would not fit,
  // and EOrderRuleBreach when the order would leave the order rule.
  TCartLine& AddItem(const std::string& menuId, const std::string& menuName, int64_t unitPrice,
                     const std::vector<TCartLineOption>& options, int32_t quantity, TTaxTreatment taxTreatment,
                     const std::string& taxDefinitionId);
  // Rebuilds a stored line; never merges. A blank line id gets a new one.
  // A stored order is taken as it is (only past 64 bits is it refused):
  // whoever adds lines to it judges the whole order by the order rule.
  TCartLine& AppendLine(const std::string& menuId, const std::string& menuName, int64_t unitPrice,
                        const std::vector<TCartLineOption>& options, int32_t quantity,
                        const TLineDiscountState& autoDiscount, const TLineDiscountState& manualDiscount,
                        const std::string& lineId, TTaxTreatment taxTreatment, const std::string& taxDefinitionId);
  // Ids compare ignoring the case of A to Z; the first match wins.
  bool TryFindLine(const std::string& lineId, TCartLine*& line) const;
  // 0 or below removes the line; an unknown id does nothing. A quantity the
  // order rule refuses raises EOrderRuleBreach (cart unchanged).
  void SetLineQuantity(const std::string& lineId, int32_t quantity);
  void RemoveLine(const std::string& lineId);

  void SetOrderDiscount(const TOrderDiscountState& discount) { OrderDiscount = discount; }
  void GetOrderDiscount(TOrderDiscountState& discount) const { discount = OrderDiscount; }
  void ResetOrderDiscount();

  // The totals; also refreshes the tax fields of every line.
  void ComputeTotals(TCartTotals& totals);

  int64_t PreviewTotalWithoutLine(const std::string& lineId);
  int64_t PreviewTotalWithQuantity(const std::string& lineId, int32_t quantity);
  int64_t PreviewTotalWithOrderDiscount(const TOrderDiscountState& discount);
  int64_t PreviewTotalWithLineManualDiscount(const std::string& lineId, const TLineDiscountState& discount);
  int64_t PreviewTotalWithLineOptions(const std::string& lineId, const std::vector<TCartLineOption>& options);

 private:
  int IndexOf(const std::string& lineId) const;
  int64_t CurrentTotal();
  // The total after the change, with the cart put back exactly as it was.
  int64_t WhatIf(const std::function<void(TCartLineList& aside)>& change);

  friend class TCartBulkAppend;
  TTaxService* taxService_;
  std::string storeProfileId_;
  bool bulkAppend_ = false;
};

// Many stored lines appended at once: while it lives, AppendLine checks each
// line's own amounts only, not the cart's whole subtotal again for every
// line. Whoever holds it judges the whole cart afterwards
// (CheckCartAmountsInRange, or the order rule, which is narrower).
class TCartBulkAppend {
 public:
  explicit TCartBulkAppend(TCartService& cart) : cart_(cart), was_(cart.bulkAppend_) { cart.bulkAppend_ = true; }
  ~TCartBulkAppend() { cart_.bulkAppend_ = was_; }
  TCartBulkAppend(const TCartBulkAppend&) = delete;
  TCartBulkAppend& operator=(const TCartBulkAppend&) = delete;

 private:
  TCartService& cart_;
  bool was_;
};

// The automatic discount a new line of this menu gets.
void BuildMenuLineDiscountState(const TMenuCatalogItem& menu, TLineDiscountState& state);

}  // namespace varnel
