/*
 * Sizes and fills grey pictures, and hands out the process-wide text renderer or a fallback. The
 * renderer pointer is atomic and not owned, so an installed object must outlive its use.
 */
#include "core/RasterText.h"

#include <algorithm>
#include <atomic>

namespace varnel {

void TRasterImage::Resize(int width, int height, uint8_t fill) {
  // Negative sizes become 0, and the previous pixels are discarded.
  Width = std::max(width, 0);
  Height = std::max(height, 0);
  Pixels.assign(static_cast<size_t>(Width) * Height, fill);
}

void TRasterImage::FillRect(int x1, int y1, int x2, int y2, uint8_t value) {
  // Clamping keeps the iterators inside Pixels: with Width 100, x from -5 to 120 fills columns 0
  // to 99.
  x1 = std::clamp(x1, 0, Width);
  x2 = std::clamp(x2, 0, Width);
  y1 = std::clamp(y1, 0, Height);
  y2 = std::clamp(y2, 0, Height);
  for (int y = y1; y < y2; ++y)
    std::fill(Pixels.begin() + static_cast<ptrdiff_t>(y) * Width + x1,
              Pixels.begin() + static_cast<ptrdiff_t>(y) * Width + x2, value);
}

namespace {

class TNoRasterText final : public IRasterText {
 public:
  int WrappedHeight(const std::string&, const TRasterFont&, int) override { return 0; }
  int LineWidth(const std::string&, const TRasterFont&) override { return 0; }
  int LineHeight(const std::string&, const TRasterFont&) override { return 0; }
  void Draw(TRasterImage&, const TRasterTextBox&, const std::string&, const TRasterFont&, TRasterAlign,
            bool) override {}
};

TNoRasterText gFallback;
std::atomic<IRasterText*> gInstalled{nullptr};

}  // namespace

IRasterText& RasterText() {
  // Loaded once, so the null test and the return use the same pointer even if SetRasterText runs
  // in between.
  IRasterText* impl = gInstalled.load();
  return impl ? *impl : gFallback;
}

void SetRasterText(IRasterText* impl) { gInstalled.store(impl); }

}  // namespace varnel
