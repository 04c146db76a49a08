#pragma once
// Delivery-platform orders as the sales history lists them, and their lines.
#include <string>
#include <vector>

#include "data/OrderRepository.h"
#include "data/SalesTypes.h"

namespace varnel {

class TChannelSalesRepository {
 public:
  static constexpr int kHistoryLimit = 500;
  // Newest first, at most kHistoryLimit rows. Dates "yyyymmdd" on the sale
  // date (blank means open-ended); channel "ALL" or "POS" means every channel;
  // status "completed" leaves out cancelled orders, "refunded" keeps only
  // them, anything else keeps all.
  void ListOrdersForHistory(const std::string& startDate, const std::string& endDate, const std::string& keyword,
                            const std::string& channelFilter, const std::string& statusFilter,
                            std::vector<TSaleHistorySummary>& rows);
  // The channel's stored orders with a sale date in the range (dates
  // "yyyy-mm-dd", dashes ignored), newest first.
  void ListOrders(const std::string& channelCode, const std::string& startDate, const std::string& endDate,
                  std::vector<TSaleHistorySummary>& orders);
  // The order as a history row; false when there is none.
  bool GetOrderChannelRef(const std::string& orderId, TSaleHistorySummary& order);
  TCartLineList LoadOrderCartLines(const std::string& orderId);
};

}  // namespace varnel
