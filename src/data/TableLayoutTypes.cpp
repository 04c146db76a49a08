#include "data/TableLayoutTypes.h"

#include <limits>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/JsonInput.h"
#include "core/ValueLimits.h"
#include "data/OrderRule.h"
#include "i18n/AppUiText.h"

namespace varnel {

namespace {

std::string Text(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// A number member within [min, max]; another kind keeps the default.
template <class T>
bool Number(const nlohmann::json& o, const char* key, int64_t min, int64_t max, T& out, std::string& error) {
  int64_t v = out;
  if (!ReadJsonInt64IfNumber(o, key, min, max, v, error)) return false;
  out = static_cast<T>(v);
  return true;
}

bool Flag(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// A table's summary names each menu of its order once with its quantity
// ("2 × Latte, 1 × Cake"): room for every line the longest order holds.
constexpr size_t kMaxItemSummaryChars = kMaxOrderLines * (kMaxCatalogNameChars + 24);

// An id or a code; a name (IsCatalogNameWithinLimits); a time stamp; a
// terminal's name; the summary of the order's lines.
enum class TTextKind { Id, Name, Stamp, Line, Summary };

bool TextFits(const std::string& text, TTextKind kind) {
  switch (kind) {
    case TTextKind::Id:
      return text.empty() || IsPrintableRecordId(text);
    case TTextKind::Name:
      return IsCatalogNameWithinLimits(text);
    case TTextKind::Stamp:
      return IsPrintableText(text, kMaxRecordIdChars);
    case TTextKind::Line:
      return IsShownText(text, kMaxRecordTextChars);
    case TTextKind::Summary:
      return IsShownText(text, kMaxItemSummaryChars);
  }
  return false;
}

}  // namespace

bool TableInfoFromHubJson(const nlohmann::json& item, TTableInfo& t, std::string& error) {
  t = TTableInfo{};
  if (!item.is_object()) return true;
  t.TableId = Text(item, "tableId");
  t.LayoutId = Text(item, "layoutId");
  t.LayoutName = Text(item, "layoutName");
  t.TableName = Text(item, "tableName");
  const bool numbersFit =
      Number(item, "sortOrder", kInt32Min, kInt32Max, t.SortOrder, error) &&
      Number(item, "gridPage", kInt32Min, kInt32Max, t.GridPage, error) &&
      Number(item, "gridCol", kInt32Min, kInt32Max, t.GridCol, error) &&
      Number(item, "gridRow", kInt32Min, kInt32Max, t.GridRow, error) &&
      Number(item, "gridColSpan", kInt32Min, kInt32Max, t.GridColSpan, error) &&
      Number(item, "gridRowSpan", kInt32Min, kInt32Max, t.GridRowSpan, error) &&
      Number(item, "layoutGridColumns", kInt32Min, kInt32Max, t.LayoutGridColumns, error) &&
      Number(item, "layoutGridRows", kInt32Min, kInt32Max, t.LayoutGridRows, error) &&
      Number(item, "revision", 0, std::numeric_limits<int64_t>::max(), t.Revision, error) &&
      Number(item, "guestCount", 0, kInt32Max, t.GuestCount, error) &&
      Number(item, "totalAmount", 0, kMaxOrderAmount, t.TotalAmount, error);
  if (!numbersFit) {
    t = TTableInfo{};
    return false;
  }
  t.HasActiveOrder = Flag(item, "hasActiveOrder");
  t.TableOrderId = Text(item, "tableOrderId");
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
  // Texts as sent: ids as a record holds them, names and the summary as a
  // card shows them. One beyond its kind refuses the entry.
  const std::tuple<const char*, const std::string&, TTextKind> texts[] = {
      {"tableId", t.TableId, TTextKind::Id},
      {"layoutId", t.LayoutId, TTextKind::Id},
      {"tableOrderId", t.TableOrderId, TTextKind::Id},
      {"statusText", t.StatusText, TTextKind::Id},
      {"subAccessBlock", t.SubAccessBlock, TTextKind::Id},
      {"ownerTerminalId", t.EditLockOwnerTerminalId, TTextKind::Id},
      {"layoutName", t.LayoutName, TTextKind::Name},
      {"tableName", t.TableName, TTextKind::Name},
      {"orderStartedAt", t.OrderStartedAt, TTextKind::Stamp},
      {"itemSummary", t.ItemSummary, TTextKind::Summary},
      {"ownerTerminalName", t.EditLockOwnerTerminalName, TTextKind::Line}};
  const char* beyond = nullptr;
  for (const auto& [key, text, kind] : texts)
    if (!beyond && !TextFits(text, kind)) beyond = key;
  if (beyond) {
    error = std::string("\"") + beyond + "\" is no text a table card shows";
    t = TTableInfo{};
    return false;
  }
  // The hub sends the holder's name as the holder told it; a role's default
  // is named in this terminal's language.
  t.EditLockOwnerTerminalName = UiTextTerminalName(t.EditLockOwnerTerminalName);
  if (t.EditLockHeld && !t.EditLockOwnerTerminalName.empty()) {
    if (!t.ItemSummary.empty()) t.ItemSummary += " · ";
    t.ItemSummary += "사용 중: " + t.EditLockOwnerTerminalName;
  }
  return true;
}

}  // namespace varnel
