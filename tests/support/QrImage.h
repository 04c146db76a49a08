#pragma once
// A QR symbol as an image that zbarimg reads: an 8-bit PGM with a quiet zone
// of 4 modules, scale pixels per module.
#include <string>

#include "core/AppQrCode.h"

namespace varnel::test {

inline std::string RenderQrPgm(const TAppQrCode& qr, int scale) {
  const int quiet = 4;
  const int side = (qr.Size + 2 * quiet) * scale;
  std::string out = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  std::string row(static_cast<size_t>(side), '\xFF');
  for (int py = 0; py < side; ++py) {
    const int y = py / scale - quiet;
    for (int px = 0; px < side; ++px) {
      const int x = px / scale - quiet;
      row[static_cast<size_t>(px)] = QrModuleDark(qr, x, y) ? '\0' : '\xFF';
    }
    out += row;
  }
  return out;
}

}  // namespace varnel::test
