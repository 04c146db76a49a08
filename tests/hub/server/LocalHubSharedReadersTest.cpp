// The hub's readers are the terminals' together: traffic from several
// addresses against the real hub. A request without an approved device's
// token is answered at once and holds no reader, however many addresses
// send it; one device's token holds its share from any number of
// addresses; an answer read a byte now and then ends at its deadline; and
// an address that keeps guessing tokens is slowed and reported once, while
// the approved devices, from any address, are served as before.
#include "hub/server/HubServerTestSupport.h"

#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include "hub/server/HubClients.h"
#include "hub/server/HubHttpTransport.h"
#include "hub/server/HubRawHttp.h"
#include "support/LoopbackSockets.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

std::string Head(const std::string& method, const std::string& path, const std::vector<std::string>& headers) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& h : headers) r += h + "\r\n";
  return r + "\r\n";
}

const std::string kAuth1 = std::string("Authorization: Bearer ") + kToken1;
// A body announced and begun, never finished.
const std::string kSlowBody = "Content-Length: 100";
const std::string kBodyStart = "{\"terminalId\":";

class HubSharedReadersTest : public HubTest {
 protected:
  THubAnswer Tables(const std::string& source, const char* token) {
    const int fd = ConnectLoopbackFrom(source.c_str(), port_);
    if (fd < 0) return THubAnswer{0, "", "connect failed"};
    SendAll(fd, RawRequest("GET", "/hub/v1/tables", {Bearer(token)}, ""));
    THubAnswer a = ReadAnswer(fd);
    ::close(fd);
    return a;
  }
  size_t UnauthorizedIncidents(const std::string& address) {
    dispatcher_->RunPending();
    size_t n = 0;
    for (const TDiagIncident& i : DiagIncidentBus::PendingIncidents())
      if (i.ErrorCode == "hub_unauthorized" && json::parse(i.ContextJson, nullptr, false).value("address", "") == address)
        ++n;
    return n;
  }
};

TEST_F(HubSharedReadersTest, ARequestWithoutAnApprovedTokenIsAnsweredWhileEveryReaderIsBusy) {
  THubHttpLimits limits;
  limits.ReaderThreads = 4;
  limits.MaxReadersPerAddress = 4;
  limits.RequestDeadlineMs = 120000;  // the held bodies outlast the test
  SetHubHttpLimitsForTests(limits);
  StartHub();
  // The approved sub 2 holds every reader with bodies it never sends.
  const std::string held = Head("POST", "/hub/v1/table-orders", {std::string("Authorization: Bearer ") + kToken2, kSlowBody});
  std::vector<std::unique_ptr<THeldRequest>> readers;
  for (int i = 0; i < 4; ++i) readers.push_back(std::make_unique<THeldRequest>("127.0.0.1", port_, held + kBodyStart));
  // From an address of its own (127.0.0.1 holds its whole share): no reader is free.
  THubAnswer busy;
  for (int i = 0; i < 100 && busy.Status != 503; ++i) busy = OnWorker([&] { return Tables(OwnLoopbackAddress(0, 2), kToken1); });
  ASSERT_EQ(busy.Status, 503) << "every reader is held: " << busy.Body << busy.Error;
  const struct {
    const char* name;
    std::vector<std::string> headers;
  } cases[] = {
      {"no token", {kSlowBody}},
      {"a wrong token", {"Authorization: Bearer not-a-device", kSlowBody}},
      {"the token in the other header, wrong", {"X-Hub-Token: nope", "Transfer-Encoding: chunked"}},
      {"waiting for 100 Continue", {"Expect: 100-continue", kSlowBody}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const THubAnswer a = OnWorker([&] {
      return RawExchange(port_, Head("POST", "/hub/v1/table-orders", c.headers) + kBodyStart);
    });
    EXPECT_EQ(a.Status, 401) << a.Body << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "unauthorized"}}));
  }
  for (const auto& r : readers) EXPECT_TRUE(r->Unanswered()) << "the held readers were never freed for them";
  dispatcher_->RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
}

TEST_F(HubSharedReadersTest, FiveHostileAddressesHoldingSlowBodiesWithoutATokenNeverKeepAnApprovedSubWaiting) {
  StartHub();
  const THubHttpLimits limits;
  // Twice the readers an address may hold, from each: more than every reader.
  const int perAddress = static_cast<int>(2 * limits.MaxReadersPerAddress);
  ASSERT_LT(perAddress, static_cast<int>(limits.MaxUnauthenticatedPerAddress));
  const std::string request = Head("POST", "/hub/v1/table-orders", {kSlowBody}) + kBodyStart;
  std::vector<std::unique_ptr<THoldingDevice>> hostile;
  for (int n = 1; n <= 5; ++n)
    hostile.push_back(
        std::make_unique<THoldingDevice>(OwnLoopbackAddress(6, n).c_str(), port_, request, perAddress));
  ASSERT_TRUE(dispatcher_->ServeUntil(
      [&] {
        for (const auto& h : hostile)
          if (h->AnswerCount() < perAddress) return false;
        return true;
      },
      60000));
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const THubAnswer a = OnWorker([&] { return Tables("127.0.0.1", kToken1); });
    EXPECT_EQ(a.Status, 200) << a.Body << a.Error;
  }
  for (const auto& h : hostile) {
    std::string seen;
    for (const auto& [answer, count] : h->Answers()) seen += answer + " x" + std::to_string(count) + "; ";
    for (const auto& [answer, count] : h->Answers())
      EXPECT_EQ(answer, "401 \"unauthorized\"") << "refused for the token, never held to a deadline: " << seen;
  }
  hostile.clear();
  dispatcher_->RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 1) << "only the approved sub was seen";
}

TEST_F(HubSharedReadersTest, OneDevicesTokenFromFourAddressesHoldsOneShareOfTheReaders) {
  THubHttpLimits limits;
  limits.RequestDeadlineMs = 120000;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  const std::string held = Head("POST", "/hub/v1/table-orders", {kAuth1, kSlowBody}) + kBodyStart;
  // Every reader there is, a share from each address.
  std::vector<std::unique_ptr<THeldRequest>> requests;
  const size_t perAddress = limits.MaxReadersPerAddress;
  const size_t addresses = limits.ReaderThreads / perAddress;
  ASSERT_GE(addresses, 4u);
  for (size_t a = 0; a < addresses; ++a)
    for (size_t i = 0; i < perAddress; ++i)
      requests.push_back(
          std::make_unique<THeldRequest>(OwnLoopbackAddress(7, static_cast<int>(1 + a)), port_, held));
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const THubAnswer a = OnWorker([&] { return Tables("127.0.0.1", kToken2); });
    EXPECT_EQ(a.Status, 200) << "the other sub is served: " << a.Body << a.Error;
  }
  size_t waiting = 0;
  for (const auto& r : requests) waiting += r->Unanswered() ? 1 : 0;
  EXPECT_EQ(waiting, requests.size()) << "the device's own requests wait for its share, none refused";
  dispatcher_->RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
}

TEST_F(HubSharedReadersTest, AnAnswerReadAByteNowAndThenEndsAtItsDeadline) {
  std::vector<json> lines;
  for (int i = 0; i < 400; ++i)
    lines.push_back(Line("m-coffee", std::string(70, 'C') + std::to_string(i), 4000, 1));
  const json order = CreateOrder(kTable1, lines);
  const std::string path = "/hub/v1/table-orders/" + order["tableOrderId"].get<std::string>();
  THubHttpLimits limits;
  limits.WriteTimeoutMs = 120000;  // no single write would end it
  limits.AnswerDeadlineMs = 1000;
  limits.SendBufferBytes = 16384;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  // The whole answer, read at once.
  const THubAnswer whole = OnWorker([&] { return RawExchange(port_, RawRequest("GET", path, {Bearer(kToken1)}, "")); });
  ASSERT_EQ(whole.Status, 200) << whole.Error;
  ASSERT_GT(whole.Body.size(), 100000u);
  struct TSlow {
    size_t Read = 0;
    bool Closed = false;
  };
  const TSlow slow = OnWorker([&] {
    TSlow r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr = LoopbackAddress(port_);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return r;
    SendAll(fd, RawRequest("GET", path, {Bearer(kToken1)}, ""));
    // Half a kilobyte every 20 ms: the whole answer would take seconds.
    char buf[512];
    for (int turn = 0; turn < 3000; ++turn) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
          r.Closed = true;
          break;
        }
        r.Read += static_cast<size_t>(n);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return r;
  });
  EXPECT_TRUE(slow.Closed) << "the hub ended the answer";
  EXPECT_LT(slow.Read, whole.Body.size()) << "before the slow reader had it all";
  // The reader is free again: the next request is served.
  const THubAnswer after = OnWorker([&] { return Tables("127.0.0.1", kToken2); });
  EXPECT_EQ(after.Status, 200) << after.Error;
}

TEST_F(HubSharedReadersTest, AnAddressGuessingTokensIsSlowedAndReportedOnceWhileApprovedDevicesAreServed) {
  THubHttpLimits limits;
  // A refusal held this long is still held when the test ends.
  limits.RefusalHoldStepMs = 600000;
  limits.RefusalHoldMaxMs = 600000;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  const std::string guesser = OwnLoopbackAddress(8, 1);
  const std::string other = OwnLoopbackAddress(8, 2);
  auto guess = [&](const std::string& source, int n) {
    const int fd = ConnectLoopbackFrom(source.c_str(), port_);
    SendAll(fd, RawRequest("GET", "/hub/v1/tables", {Bearer("guess-" + std::to_string(n))}, ""));
    THubAnswer a = ReadAnswer(fd);
    ::close(fd);
    return a;
  };
  // The first refusals of a window come at once.
  for (size_t i = 0; i < THubAddressFailures::kFreeRefusals; ++i) {
    const THubAnswer a = OnWorker([&] { return guess(guesser, static_cast<int>(i)); });
    ASSERT_EQ(a.Status, 401) << i << " " << a.Error;
  }
  // Then they are held, and hold no reader.
  std::vector<std::unique_ptr<THeldRequest>> held;
  for (int i = 0; i < 3; ++i)
    held.push_back(std::make_unique<THeldRequest>(
        guesser, port_, RawRequest("GET", "/hub/v1/tables", {Bearer("guess-more-" + std::to_string(i))}, "")));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const THubAnswer sameAddress = OnWorker([&] { return Tables(guesser, kToken1); });
    EXPECT_EQ(sameAddress.Status, 200) << "an approved device from that address is not slowed: " << sameAddress.Error;
    const THubAnswer other = OnWorker([&] { return Tables("127.0.0.1", kToken2); });
    EXPECT_EQ(other.Status, 200) << other.Error;
  }
  for (const auto& h : held) EXPECT_TRUE(h->Unanswered()) << "a guess beyond the free ones waits";
  // Another address has a count of its own.
  for (int i = 0; i < 3; ++i) {
    const THubAnswer a = OnWorker([&] { return guess(other, i); });
    EXPECT_EQ(a.Status, 401) << a.Error;
  }
  // One incident an address, whatever it sent.
  EXPECT_EQ(UnauthorizedIncidents(guesser), 1u);
  EXPECT_EQ(UnauthorizedIncidents(other), 1u);
  size_t lines = 0;
  for (const std::string& line : SplitLines(ReadLog()))
    if (line.find("token from " + guesser) != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u) << "one line for the address, not one a guess";
  // Stopping the hub ends the held ones without an answer.
  TLocalHubHttpServer::Stop();
  for (const auto& h : held) EXPECT_EQ(ReadAnswer(h->Fd, 10000).Status, 0);
}

}  // namespace
}  // namespace varnel::test
