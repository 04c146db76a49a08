#pragma once
// Tells a keyboard-wedge barcode scanner's bursts from a person typing: it
// collects printable characters that arrive at most 80 ms apart, and when
// Enter ends a burst of 4 to 64 characters it hands the text to OnScan. It
// knows nothing about menus or coupons; the main window feeds it the keys
// that reach the sales screen.
#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

class TProductScanRouter {
 public:
  using TOnScan = std::function<void(TProductScanRouter* sender, const std::string& code)>;

  static constexpr int kMaxGapMs = 80;
  static constexpr int kMinLength = 4;
  static constexpr int kMaxLength = 64;

  explicit TProductScanRouter(TOnScan onScan = nullptr);

  // One typed character (a Unicode code point). Carriage return or line
  // feed ends the burst; other control characters are ignored. The gap is
  // timed on the process clock's tick.
  void HandleKey(char32_t ch);
  void Reset();
  void Complete();

  TOnScan OnScan;
  const std::string& Buffer() const { return FBuffer; }

 private:
  std::string FBuffer;     // UTF-8
  int FBufferLength = 0;   // code points in FBuffer
  uint64_t FLastKeyTick = 0;
};

}  // namespace varnel
