#include "core/ValueLimits.h"

namespace varnel {

bool IsPrintableRecordId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRecordIdChars) return false;
  for (const char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 32 || b >= 127 || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

}  // namespace varnel
