#include "core/ValueLimits.h"

#include "core/StrUtils.h"

namespace varnel {

bool IsPrintableRecordId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRecordIdChars) return false;
  for (const char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 32 || b >= 127 || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

bool HasControlCharacters(std::string_view text, bool allowTabsAndLineBreaks) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 32) {
      if (allowTabsAndLineBreaks && (b == '\t' || b == '\r' || b == '\n')) continue;
      return true;
    }
    if (b == 127) return true;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool IsCatalogNameWithinLimits(std::string_view name) {
  return Utf8CodePointCount(name) <= kMaxCatalogNameChars && !HasControlCharacters(name);
}

bool IsDiscountWithinBase(TDiscountKind kind, int64_t value, int64_t base) {
  switch (kind) {
    case dkAmount:
      return value >= 0 && value <= base;
    case dkPercent:
      return value >= 0 && value <= kMaxDiscountPercent;
    default:
      return true;
  }
}

}  // namespace varnel
