#pragma once
// Busy reasons per table and the table-order applications from web orders
// parked while a table is busy. Nothing marks a table busy yet, so every
// table reads free and the web-order loop applies its commands directly;
// the queue is kept so a busy reason can be added without changing callers.
#include <string>
#include <vector>

#include "core/AppClock.h"

namespace varnel {

// The first value means not busy.
enum class TTableBusyReason : unsigned char { None = 0 };

struct TPendingTableOrder {
  std::string TableId;
  std::string TableOrderId;  // the table's active order when it was parked
  std::string RequestId;
  std::string Payload;  // the web-order command object as JSON text
  TDateTime EnqueuedAt = 0;
};

class TTableOrderApplyQueueService {
 public:
  static bool IsTableBusy(const std::string& tableId);
  // One entry per request id (ignoring case) and table; a blank table id parks nothing.
  static void EnqueuePending(const std::string& tableId, const std::string& tableOrderId,
                             const std::string& payload, const std::string& requestId);
  // The table's parked applications, oldest first.
  static std::vector<TPendingTableOrder> PendingFor(const std::string& tableId);
  static void ClearForTests();
};

}  // namespace varnel
