// Repainting the customer display with a cart of 30 lines beside a full-HD
// advert slide: with the scaled slide cached (what every cart change costs)
// against a paint that reads and scales the slide again each time (what it
// would cost without the cache). Offscreen, 1920 x 1080, into an image.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <string>

#include "data/SalesTypes.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/display/untCustomerDisplay.h"
#include "ui/ControlCompat.h"

using namespace varnel;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::unique_ptr<TfrmCustomerDisplay> DisplayWithCart(TCartLineList& lines) {
  const std::string ads = TCustomerDisplayService::GetAdsDirectory();
  std::filesystem::create_directories(ads);
  QImage slide(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&slide);
  p.fillRect(slide.rect(), QColor(0xF5, 0x9E, 0x0B));
  p.fillRect(200, 200, 800, 400, QColor(0x1E, 0x4A, 0x70));
  p.end();
  slide.save(ToQ(ads + "slide.jpg"), "JPG", 90);
  for (int i = 1; i <= 30; ++i) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = "l" + std::to_string(i);
    line->MenuName = "Menu item " + std::to_string(i);
    line->UnitPrice = 1000 + 100 * i;
    line->Quantity = 1 + i % 3;
    lines.push_back(std::move(line));
  }
  auto display = std::make_unique<TfrmCustomerDisplay>(nullptr);
  TCartTotals totals;
  totals.Total = 123400;
  display->UpdateCart(&lines, totals, "12");
  return display;
}

void Paint(benchmark::State& state, bool reloadSlide) {
  TCartLineList lines;
  auto display = DisplayWithCart(lines);
  QImage frame(kWidth, kHeight, QImage::Format_RGB32);
  const int loadsBefore = display->ImageLoads();
  for (auto _ : state) {
    if (reloadSlide) display->ForgetSlideCache();
    QPainter p(&frame);
    display->PaintDisplay(p, kWidth, kHeight);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["slide_reads"] = display->ImageLoads() - loadsBefore;
  state.counters["cart_lines"] = static_cast<double>(display->Rows().size());
}

void BM_CustomerDisplayRepaintCachedSlide(benchmark::State& state) { Paint(state, false); }
void BM_CustomerDisplayRepaintReloadingSlide(benchmark::State& state) { Paint(state, true); }

BENCHMARK(BM_CustomerDisplayRepaintCachedSlide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CustomerDisplayRepaintReloadingSlide)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
