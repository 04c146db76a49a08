// Confirmed kitchen tickets to the TCP printer double: one print at a time
// through the printer manager (probe, job, the printer's answers), the same
// tickets through the print pool, and a bare connection that writes the same
// bytes with the status requests and reads the three answers, as the floor.
// Reported: tickets per second.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "core/AppThread.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintConfirmation.h"
#include "printing/PrintPoolService.h"
#include "support/PrinterDoubles.h"

using namespace varnel;

namespace {

// A ticket of a few hundred bytes, as the kitchen gets one.
TPrintBytes Ticket() {
  std::string text = "\x1b@\x1b" "a\x01*** Kitchen ***\nTable 4\n2025-06-02 12:00\n------------------------\n";
  for (int i = 1; i <= 8; ++i) text += std::to_string(i) + " X Americano (ICE) extra shot\n";
  text += "------------------------\n\x1d" "V\x42\x00";
  return TPrintBytes(text.begin(), text.end());
}

TPrinterProfile Kitchen(int port) {
  TPrinterProfile p = test::TcpReceiptPrinter(port);
  p.PrinterId = "p-kitchen";
  p.PrinterRole = "kitchen";
  p.DisplayName = "Kitchen";
  return p;
}

test::TTcpPrinterDouble& Printer() {
  static auto* printer = new test::TTcpPrinterDouble();
  return *printer;
}

// The pool's worker prints off the UI thread; so does this.
template <typename F>
void OffMainThread(F f) {
  std::thread t(f);
  t.join();
}

void BM_ConfirmedTicketThroughTheManager(benchmark::State& state) {
  const TPrinterProfile profile = Kitchen(Printer().Port());
  const TPrintBytes ticket = Ticket();
  TAppPrinterManager::ResetForTests();
  OffMainThread([&] {
    for (auto _ : state)
      if (!TAppPrinterManager::PrintProfile(profile, ticket, true)) state.SkipWithError("not confirmed");
  });
  state.counters["tickets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(ticket.size());
}
BENCHMARK(BM_ConfirmedTicketThroughTheManager)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ConfirmedTicketsThroughThePool(benchmark::State& state) {
  const TPrinterProfile profile = Kitchen(Printer().Port());
  const TPrintBytes ticket = Ticket();
  TAppPrinterManager::ResetForTests();
  TPrintPoolService::ResetForTests();
  constexpr int kTickets = 20;
  for (auto _ : state) {
    const size_t before = Printer().JobCount();
    for (int i = 0; i < kTickets; ++i)
      TPrintPoolService::EnqueueKitchenTicket(profile, ticket, false, nullptr, "hot", "order-" + std::to_string(i), {},
                                              {});
    if (!Printer().WaitForJobs(before + kTickets, 120000)) state.SkipWithError("not printed");
    while (TPrintPoolService::PendingCount() > 0) std::this_thread::yield();
  }
  state.counters["tickets/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kTickets), benchmark::Counter::kIsRate);
  TPrintPoolService::ResetForTests();
}
BENCHMARK(BM_ConfirmedTicketsThroughThePool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: a connection, the ticket and the status requests in one write,
// the three answers read, closed.
void BM_BareSocketWriteOfTheSameBytes(benchmark::State& state) {
  const TPrintBytes stream = TPrintConfirmation::WithTrailer(Ticket());
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Printer().Port()));
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) state.SkipWithError("connect");
    if (::send(fd, stream.data(), stream.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(stream.size()))
      state.SkipWithError("send");
    uint8_t answers[3];
    size_t got = 0;
    while (got < 3) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = ::recv(fd, answers + got, 3 - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != 3) state.SkipWithError("no answers");
    ::close(fd);
  }
  state.counters["tickets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSocketWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  (void)MainThreadId();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
