/*
 * Maps an order type key to its display name by trying groups of synonyms in turn; the first match
 * decides, and UiText picks the language. A new key belongs in a group before the final fallback,
 * which takes whatever is left.
 */
#include "i18n/OrderTypeNames.h"

#include <initializer_list>

#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

std::string OrderTypeName(const std::string& orderType) {
  const std::string key = TrimText(orderType);
  const auto any = [&](std::initializer_list<const char*> keys) {
    for (const char* k : keys)
      if (SameTextAscii(key, k)) return true;
    return false;
  };
  if (key.empty()) return "-";
  if (any({"store", "counter", "sale"})) return UiText("매장 (카운터)", "Counter Sale");
  if (any({"table", "dine_in"})) return UiText("매장 (테이블)", "Table");
  if (any({"takeout", "take_out", "pickup"})) return UiText("포장", "Takeout");
  if (any({"delivery"})) return UiText("배달", "Delivery");
  return UiText("기타", "Other");
}

}  // namespace varnel
