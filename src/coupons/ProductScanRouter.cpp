#include "coupons/ProductScanRouter.h"

#include "core/AppClock.h"
#include "core/StrUtils.h"

namespace varnel {

TProductScanRouter::TProductScanRouter(TOnScan onScan) : OnScan(std::move(onScan)) { Reset(); }

void TProductScanRouter::Reset() {
  FBuffer.clear();
  FBufferLength = 0;
  FLastKeyTick = 0;
}

void TProductScanRouter::HandleKey(char32_t ch) {
  const uint64_t now = GetTickCount64();
  // A gap of exactly the maximum still belongs to the burst.
  if (FLastKeyTick != 0 && now - FLastKeyTick > static_cast<uint64_t>(kMaxGapMs)) Reset();
  if (ch == 13 || ch == 10) {
    Complete();
    return;
  }
  if (ch < 32 || ch == 127) return;
  if (FBufferLength >= kMaxLength) {
    // Too long for a barcode: the burst is lost.
    Reset();
    return;
  }
  AppendUtf8CodePoint(FBuffer, static_cast<uint32_t>(ch));
  ++FBufferLength;
  FLastKeyTick = now;
}

void TProductScanRouter::Complete() {
  if (FBufferLength < kMinLength || FBufferLength > kMaxLength) {
    Reset();
    return;
  }
  const std::string code = FBuffer;
  Reset();
  if (OnScan) OnScan(this, code);
}

}  // namespace varnel
