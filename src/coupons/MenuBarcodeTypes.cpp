#include "coupons/MenuBarcodeTypes.h"

#include "core/StrUtils.h"

namespace varnel {

namespace {

bool IsBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

}  // namespace

std::string MenuBarcodeKindToText(TMenuBarcodeKind kind) {
  return kind == TMenuBarcodeKind::mbkGtin ? "gtin" : "internal";
}

TMenuBarcodeKind TextToMenuBarcodeKind(const std::string& text) {
  return LowerAscii(TrimText(text)) == "gtin" ? TMenuBarcodeKind::mbkGtin : TMenuBarcodeKind::mbkInternal;
}

std::string NormalizeBarcodeValue(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlankOrControl(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && IsBlankOrControl(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

bool IsGtinLikeBarcode(const std::string& value) {
  const size_t n = value.size();
  if (n != 8 && n != 12 && n != 13 && n != 14) return false;
  for (char c : value)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace varnel
