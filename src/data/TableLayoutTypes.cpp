#include "data/TableLayoutTypes.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace varnel {

namespace {

std::string Text(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t Int64(const nlohmann::json& o, const char* key, int64_t fallback) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  const double v = it->get<double>();
  if (v < static_cast<double>(std::numeric_limits<int64_t>::min()) ||
      v >= static_cast<double>(std::numeric_limits<int64_t>::max()))
    return fallback;
  return static_cast<int64_t>(v);
}

int32_t Int32(const nlohmann::json& o, const char* key, int32_t fallback) {
  const int64_t v = Int64(o, key, fallback);
  return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()
             ? fallback
             : static_cast<int32_t>(v);
}

bool Flag(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

TTableInfo TableInfoFromHubJson(const nlohmann::json& item) {
  TTableInfo t;
  if (!item.is_object()) return t;
  t.TableId = Text(item, "tableId");
  t.LayoutId = Text(item, "layoutId");
  t.LayoutName = Text(item, "layoutName");
  t.TableName = Text(item, "tableName");
  t.SortOrder = Int32(item, "sortOrder", 0);
  t.GridPage = Int32(item, "gridPage", 0);
  t.GridCol = Int32(item, "gridCol", -1);
  t.GridRow = Int32(item, "gridRow", -1);
  t.GridColSpan = Int32(item, "gridColSpan", 1);
  t.GridRowSpan = Int32(item, "gridRowSpan", 1);
  t.LayoutGridColumns = Int32(item, "layoutGridColumns", 0);
  t.LayoutGridRows = Int32(item, "layoutGridRows", 0);
  t.HasActiveOrder = Flag(item, "hasActiveOrder");
  t.TableOrderId = Text(item, "tableOrderId");
  t.Revision = Int64(item, "revision", 0);
  t.GuestCount = Int32(item, "guestCount", 0);
  t.TotalAmount = Int64(item, "totalAmount", 0);
  t.StatusText = Text(item, "statusText");
  t.OrderStartedAt = Text(item, "orderStartedAt");
  t.ItemSummary = Text(item, "itemSummary");
  t.HasDutchPay = Flag(item, "hasDutchPay");
  t.SubAccessBlocked = Flag(item, "subAccessBlocked");
  t.SubAccessBlock = Text(item, "subAccessBlock");
  if (t.SubAccessBlock.empty() && t.SubAccessBlocked && t.HasDutchPay) t.SubAccessBlock = "dutch_pay_active";
  auto lock = item.find("editLock");
  if (lock != item.end() && lock->is_object()) {
    t.EditLockHeld = Flag(*lock, "held");
    t.EditLockOwnerTerminalId = Text(*lock, "ownerTerminalId");
    t.EditLockOwnerTerminalName = Text(*lock, "ownerTerminalName");
  }
  if (t.EditLockHeld && !t.EditLockOwnerTerminalName.empty()) {
    if (!t.ItemSummary.empty()) t.ItemSummary += " · ";
    t.ItemSummary += "사용 중: " + t.EditLockOwnerTerminalName;
  }
  return t;
}

}  // namespace varnel
