/*
 * Times EncodeQrText on a short link and on a text of 2,331 bytes, the long one both with the mask
 * search and with a fixed mask. The gap between the two long runs is what the search costs. Each
 * benchmark reuses one result object across its rounds and reports the version of the last symbol.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/AppQrCode.h"

namespace {

// What a receipt line carries: a guest-order or e-receipt link.
const std::string kReceiptPayload =
    "https://order.varnel.example/r/local-default-store/20250101-01-000123?t=8f3c2a9e-5b7d-4e1f-a6c2-9d0e1f2a3b4c";

std::string FullVersion40() {
  std::string s;
  // Whole entries are added until the length is reached, then the surplus is cut: ITEM187 brings
  // the text to 2,334 bytes, so its last three are dropped.
  for (int i = 0; s.size() < 2331; ++i) s += "ITEM" + std::to_string(i) + ",4500;";
  s.resize(2331);
  return s;
}

void BM_QrEncodeReceiptAutoMask(benchmark::State& state) {
  varnel::TAppQrCode qr;
  for (auto _ : state) {
    // A mask of -1 leaves the choice to the encoder; BM_QrEncodeVersion40ForcedMask passes 2
    // instead.
    bool ok = varnel::EncodeQrText(kReceiptPayload, qr, -1);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(qr.Modules.data());
  }
  state.counters["version"] = qr.Version;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReceiptPayload.size()));
}
BENCHMARK(BM_QrEncodeReceiptAutoMask);

void BM_QrEncodeVersion40AutoMask(benchmark::State& state) {
  const std::string payload = FullVersion40();
  varnel::TAppQrCode qr;
  for (auto _ : state) {
    bool ok = varnel::EncodeQrText(payload, qr, -1);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(qr.Modules.data());
  }
  state.counters["version"] = qr.Version;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_QrEncodeVersion40AutoMask)->Unit(benchmark::kMillisecond);

// Without the eight-mask search: the cost of building one symbol.
void BM_QrEncodeVersion40ForcedMask(benchmark::State& state) {
  const std::string payload = FullVersion40();
  varnel::TAppQrCode qr;
  for (auto _ : state) {
    bool ok = varnel::EncodeQrText(payload, qr, 2);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(qr.Modules.data());
  }
  state.counters["version"] = qr.Version;
}
BENCHMARK(BM_QrEncodeVersion40ForcedMask)->Unit(benchmark::kMillisecond);

}  // namespace
