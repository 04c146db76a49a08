#pragma once
// STAND-INS, to be deleted when kitchen printing lands in printing: the
// kitchen delta the hub calls.
// Each keeps the name and the argument order of the real one and does the
// least the hub relies on; nothing else in the program may grow on them.
//
// - TKitchenPrintService works out the delta (VOID quantities, then added
//   ones, by line key) and hands each batch to a replaceable ticket sink
//   instead of the print pool; the default sink only logs.
// - TKitchenPrintRepository.HasSnapshots reads kitchen_route_snapshots.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

// One kitchen ticket batch as the stand-in hands it on.
struct TKitchenTicketLine {
  std::string LineKey;
  std::string MenuId;
  std::string MenuName;
  int32_t Quantity = 0;
};

struct TKitchenTicketBatch {
  std::string OrderId;
  std::string TableId;
  std::string TableName;
  bool IsVoid = false;
  bool ThroughPool = false;
  std::vector<TKitchenTicketLine> Lines;
};

class TKitchenPrintService {
 public:
  // Order; previous state; out error; current lines (nullptr: none).
  static bool PrintDeltaNow(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                            const TCartLineList* currentLines);
  static bool EnqueueDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                           const TCartLineList* currentLines);
  // Menu id, "#", the unit price, then "|", option item id, ":" and quantity per option.
  static std::string LineKey(const std::string& menuId, int64_t unitPrice, const std::vector<std::string>& optionItemIds,
                             const std::vector<int32_t>& optionQuantities);

  // The stand-in's print pool: false, with the error, refuses the batch.
  using TTicketSink = std::function<bool(const TKitchenTicketBatch& batch, std::string& error)>;
  // nullptr restores the logging sink.
  static void SetTicketSinkForStandIn(TTicketSink sink);
};

class TKitchenPrintRepository {
 public:
  // Kitchen tickets were printed for the order before.
  bool HasSnapshots(const std::string& orderId);
};

}  // namespace varnel
