// The bytes of a 30-line receipt: in text mode (code page 949 with native
// commands), in raster mode (drawn with the real font and sent as bands), and
// a plain copy of the same text as the floor.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/RasterText.h"
#include "printing/AppEscPosBuilder.h"
#include "ui/QtRasterText.h"

namespace {

struct TLine {
  std::string Name, Quantity, Amount;
};

const std::vector<TLine>& Items() {
  // Built on the first call and kept for the whole run, so later receipts only walk the rows and
  // spend no time making strings.
  static const std::vector<TLine> items = [] {
    std::vector<TLine> v;
    // Quantities cycle through 2, 3 and 1 (i = 1 gives 1 + 1 % 3 = 2), while the amount stays the
    // same text on each row.
    for (int i = 1; i <= 20; ++i)
      v.push_back({"아메리카노 (ICE) 샷 추가 " + std::to_string(i), std::to_string(1 + i % 3), "4,500"});
    return v;
  }();
  return items;
}

// 30 printed lines: header 4, items 20, totals 4, footer 2.
void BuildReceipt(varnel::TAppEscPosBuilder& b) {
  b.Initialize();
  b.SetAlign(1);
  b.SetBold(true);
  b.WriteLine("카페 바르넬 강남점");
  b.SetBold(false);
  b.WriteLine("서울시 강남구 테헤란로 123");
  b.WriteLine("2024-01-15 12:34  No. 0001");
  b.SetAlign(0);
  b.WriteSeparator(0);
  for (const auto& item : Items()) b.WriteItemRow(item.Name, item.Quantity, item.Amount, false);
  b.WriteSeparator(0);
  // The totals are fixed text, not a sum over the rows: 20 rows of 4,500 make 90,000 with the
  // quantities left out, and 100,000 received leaves 10,000 change. Changing Items() means
  // changing these three lines and PlainText() by hand.
  b.WriteLeftRight("합계", "90,000원");
  b.WriteLeftRight("받은 금액", "100,000원");
  b.WriteLeftRight("거스름돈", "10,000원");
  b.SetAlign(1);
  b.WriteLine("감사합니다");
  b.WriteLine("Thank you");
  b.FeedAndCut();
}

std::string PlainText() {
  std::string s = "카페 바르넬 강남점\n서울시 강남구 테헤란로 123\n2024-01-15 12:34  No. 0001\n";
  // 42 dashes, the same width BM_ReceiptBytes gives the builder; keep the two equal so the floor
  // copies a comparable text.
  s += std::string(42, '-') + "\n";
  for (const auto& item : Items()) s += item.Name + "  " + item.Quantity + "  " + item.Amount + "\n";
  s += std::string(42, '-') + "\n합계 90,000원\n받은 금액 100,000원\n거스름돈 10,000원\n감사합니다\nThank you\n";
  return s;
}

void BM_ReceiptBytes(benchmark::State& state, const char* encoding) {
  size_t size = 0;
  for (auto _ : state) {
    // A new builder each round starts with no bytes from the round before, so its construction is
    // part of the measured time.
    varnel::TAppEscPosBuilder b(42, encoding);
    BuildReceipt(b);
    varnel::TPrintBytes bytes = b.GetBytes();
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK_CAPTURE(BM_ReceiptBytes, TextCp949, "cp949");
BENCHMARK_CAPTURE(BM_ReceiptBytes, Raster, "raster")->Unit(benchmark::kMillisecond);

// The text is composed before the loop, so only the allocation and the copy of its bytes are
// timed.
void BM_ReceiptPlainTextCopy(benchmark::State& state) {
  const std::string text = PlainText();
  for (auto _ : state) {
    std::vector<uint8_t> copy(text.begin(), text.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReceiptPlainTextCopy);

}  // namespace

int main(int argc, char** argv) {
  // Raster text needs the toolkit's fonts; no window is ever shown.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform plugin is chosen in this constructor, so the variable has to be set before it;
  // the 0 above keeps a value the caller already set.
  QGuiApplication app(argc, argv);
  varnel::TQtRasterText rasterText;
  varnel::SetRasterText(&rasterText);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // rasterText is a local of main, so the registered pointer is cleared before the object goes out
  // of scope.
  varnel::SetRasterText(nullptr);
  return 0;
}
