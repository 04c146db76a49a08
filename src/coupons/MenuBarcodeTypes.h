#pragma once
// Product barcodes: one menu_barcodes row, its two kinds and the two rules
// every stored or scanned value goes through.
#include <cstdint>
#include <string>

namespace varnel {

enum class TMenuBarcodeKind : uint8_t { mbkInternal = 0, mbkGtin = 1 };

struct TMenuBarcodeInfo {
  std::string BarcodeId;
  std::string StoreProfileId;
  std::string MenuId;
  std::string BarcodeValue;
  TMenuBarcodeKind BarcodeKind = TMenuBarcodeKind::mbkInternal;
  bool IsDeleted = false;
  std::string CreatedAt;
  std::string UpdatedAt;
};

// "gtin" or "internal".
std::string MenuBarcodeKindToText(TMenuBarcodeKind kind);
// "gtin" in any ASCII case, trimmed; anything else internal.
TMenuBarcodeKind TextToMenuBarcodeKind(const std::string& text);
// Blanks and control characters cut from both ends; case and inner
// characters kept (scanners end a code with CR or LF, some pad it).
std::string NormalizeBarcodeValue(const std::string& text);
// 8, 12, 13 or 14 ASCII digits (the check digit is not verified).
bool IsGtinLikeBarcode(const std::string& value);

}  // namespace varnel
