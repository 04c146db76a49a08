#include "core/AppId.h"

#include <cstdint>
#include <random>
#include <stdexcept>

#include <sys/random.h>

namespace varnel {

namespace {
void FillRandom(uint8_t* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = ::getrandom(buf + got, len - got, 0);
    if (n <= 0) {
      // The system source is always there on Linux; keep ids unique regardless.
      std::random_device rd;
      for (; got < len; ++got) buf[got] = static_cast<uint8_t>(rd());
      return;
    }
    got += static_cast<size_t>(n);
  }
}
}  // namespace

std::string TAppId::NewId() {
  uint8_t b[16];
  FillRandom(b, sizeof b);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  // 8-4-4-4-12 lowercase hex, written by hand: a sale makes a dozen ids.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

}  // namespace varnel
