#include "core/AppId.h"

#include <cstdint>
#include <cstdio>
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
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return std::string(out, 36);
}

}  // namespace varnel
