/*
 * Fills the sales screen's entry record, each builder resetting it first and then setting only the
 * fields its kind of entry uses.
 */
#include "data/SalesEntryTypes.h"

namespace varnel {

void InitSalesEntryContext(TSalesEntryContext& context) { context = TSalesEntryContext(); }

void BuildTableEntryContext(const TTableInfo& table, TSalesEntryContext& context) {
  // Without the reset, a reused context could carry over a HeldSaleId or review flag from an
  // earlier entry.
  InitSalesEntryContext(context);
  context.Kind = kSalesEntryTable;
  context.TableId = table.TableId;
  context.TableName = table.TableName;
  context.OrderId = table.TableOrderId;
  context.GuestCount = table.GuestCount;
  context.HasExistingOrder = table.HasActiveOrder;
}

void BuildOrderReviewEntryContext(const std::string& orderId, bool isTableOrder, TSalesEntryContext& context) {
  InitSalesEntryContext(context);
  context.Kind = kSalesEntryOrderReview;
  context.OrderId = orderId;
  context.IsTableOrder = isTableOrder;
}

}  // namespace varnel
