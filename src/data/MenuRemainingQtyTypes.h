#pragma once
// Records of the remaining-quantity rules (daily stock of dishes) and the
// merge of a sale's requirements per menu.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// One requirement of a sale.
struct TMenuRemainingSaleLine {
  std::string MenuId;
  int32_t Quantity = 0;
};

struct TMenuRemainingShortage {
  std::string MenuId;
  std::string MenuName;
  int32_t RequiredQty = 0;
  int32_t RemainingQty = 0;
};

enum TMenuRemainingAdjustKind : uint8_t { rakSet = 0, rakAdd = 1 };

struct TMenuRemainingAdjustRequest {
  std::string MenuId;
  uint8_t Kind = rakSet;  // 0 sets the count to Value, 1 adds Value to it
  int32_t Value = 0;
  std::string ReasonCode;
  std::string Note;
  std::string Actor;
  std::string AdjustmentId;  // the back office's id; blank for a change made here
  int32_t ExpectedRevision = 0;
  bool HasExpectedRevision = false;
};

struct TMenuRemainingQtyState {
  std::string MenuId;
  std::string Name;
  bool Tracked = false;
  int32_t RemainingQty = 0;  // 0 when not configured
  bool Configured = false;   // remaining_qty is not NULL
  int32_t Revision = 0;
  std::string UpdatedAt;
};

struct TMenuRemainingOutboxRow {
  std::string OutboxId;
  std::string PayloadJson;
  std::string CreatedAt;
};

struct TMenuRemainingDecrementRef {
  std::string SettlementKey;
  std::string MenuId;
  int32_t Quantity = 0;  // the absolute value of the event's delta
};

// Sums the quantities per menu id (compared exactly); lines with a blank
// menu id or a quantity of 0 or less are left out. A sum beyond the 32-bit
// range raises.
void MergeSaleLines(const std::vector<TMenuRemainingSaleLine>& lines, std::vector<TMenuRemainingSaleLine>& merged);

}  // namespace varnel
