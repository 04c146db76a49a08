// The real-time channel's event-stream parser fed one byte a write: one data
// line of 60 KB beside the same number of bytes as short events. The cost
// per byte of the long line should stay that of the short lines.
#include <benchmark/benchmark.h>

#include <string>

#include "weborders/WebOrderRealtimeClient.h"

using namespace varnel;

namespace {

constexpr size_t kLineBytes = 60 * 1024;

std::string OneLongLine() { return "data: " + std::string(kLineBytes, 'x') + "\n\n"; }

// Short events of the same total length as the long line.
std::string ShortLines() {
  const std::string event = "data: " + std::string(54, 'x') + "\n\n";
  std::string all;
  while (all.size() + event.size() <= OneLongLine().size()) all += event;
  all.append(OneLongLine().size() - all.size(), '\n');
  return all;
}

void FeedByteAtATime(benchmark::State& state, const std::string& bytes) {
  size_t events = 0;
  for (auto _ : state) {
    TSseParser parser;
    parser.OnEvent = [&](const std::string&, const std::string&, const std::string&) { ++events; };
    for (char c : bytes) benchmark::DoNotOptimize(parser.Feed(std::string_view(&c, 1)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["events"] = static_cast<double>(events / state.iterations());
}

void BM_SseLongLineByteAtATime(benchmark::State& state) { FeedByteAtATime(state, OneLongLine()); }
void BM_SseShortLinesByteAtATime(benchmark::State& state) { FeedByteAtATime(state, ShortLines()); }

}  // namespace

BENCHMARK(BM_SseShortLinesByteAtATime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SseLongLineByteAtATime)->Unit(benchmark::kMillisecond);
