#pragma once
// QR Code Model 2 encoder: error-correction level M, byte mode, versions 1 to
// 40, the smallest version that holds the data. No quiet zone in the matrix.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TAppQrCode {
  int Version = 0;  // 1..40; 0 when empty
  int Size = 0;     // Version * 4 + 17; 0 when empty
  int Mask = 0;     // 0..7
  // Size * Size entries, row by row; entry Y * Size + X; 1 is dark.
  std::vector<uint8_t> Modules;
};

// The largest payload: version 40 at level M.
inline constexpr int QrMaxPayloadBytes = 2331;

// Mask 0..7 forces that mask; any other value picks the lowest penalty.
// False (and an empty qr) for an empty payload or one over the limit.
bool EncodeQrBytes(const std::vector<uint8_t>& data, TAppQrCode& qr, int mask);
// The text's bytes as stored (UTF-8), no ECI designator.
bool EncodeQrText(const std::string& text, TAppQrCode& qr, int mask);
// False outside the symbol and for a malformed or empty result.
bool QrModuleDark(const TAppQrCode& qr, int x, int y);
// The mask-selection penalty of a finished symbol (runs, finder-like
// patterns, 2x2 blocks, balance); -1 for a malformed result.
int QrPenaltyScore(const TAppQrCode& qr);

}  // namespace varnel
