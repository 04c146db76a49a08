// Connections that have not shown an approved device's token against the
// real hub: more of them, from more addresses, than the hub has slots, each
// renewed as soon as the hub lets it go. They never send a byte, trickle a
// head that never ends, or wait on a refusal held back; an approved sub is
// served meanwhile. Their head is due soon while an approved device's kept
// connection waits its keep-alive time; they are bounded in all, the
// address holding most of them making room; and token guesses are bounded
// for the hub as a whole, from however many addresses they come.
#include "hub/server/HubServerTestSupport.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "hub/LocalHubApiClient.h"
#include "hub/server/HubAddressFailures.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubHttpTransport.h"
#include "hub/server/HubRawHttp.h"
#include "support/LoopbackSockets.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

enum class TAttack { Silent, DrippedHead, WrongToken };

const char* AttackName(TAttack a) {
  switch (a) {
    case TAttack::Silent:
      return "connections that never send a byte";
    case TAttack::DrippedHead:
      return "a head dripped a byte at a time";
    default:
      return "wrong tokens whose refusal is held back";
  }
}

// Holds the given number of connections from one address, each doing the
// attack until the hub ends it (an answer or a close); then opens it again.
class TSlotHolder {
 public:
  TSlotHolder(std::string source, int port, TAttack attack, int connections)
      : attack_(attack),
        connections_(std::move(source), port, connections,
                     [this](int fd, size_t i, int n, const std::atomic<bool>& stop) { Attack(fd, i, n, stop); }) {}
  // Connections the hub ended.
  int Ended() const { return ended_; }

 private:
  void Attack(int fd, size_t i, int n, const std::atomic<bool>& stop) {
    // Far longer than the test drips it.
    const std::string head = "GET /hub/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(8000, 'p');
    if (attack_ == TAttack::WrongToken)
      SendAll(fd, RawRequest("GET", "/hub/v1/tables", {Bearer("guess-" + std::to_string(i) + "-" + std::to_string(n))},
                             ""));
    size_t dripped = 0;
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) != 0) {
        if (!stop) ++ended_;
        break;
      }
      if (attack_ == TAttack::DrippedHead && dripped < head.size() &&
          ::send(fd, &head[dripped++], 1, MSG_NOSIGNAL) != 1)
        break;
    }
  }

  TAttack attack_;
  std::atomic<int> ended_{0};
  TRenewedConnections connections_;
};

THubConnectionCounts Slots() { return THubHttpTransport::RunningCountsForTests(); }

// True once the hub closed the connection (nothing more to read); false
// when it was still open at the bound.
bool ClosedByHub(int fd, std::string& read) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
    read.append(buf, static_cast<size_t>(n));
  }
}

// A request of the tables that keeps its connection.
std::string KeptTables(const std::string& token) {
  return "GET /hub/v1/tables HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
}

// Nothing has come back on the connection yet: no answer, no close.
bool Unanswered(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

class HubApprovedSlotsTest : public HubTest {
 protected:
  // GET of the tables with the given token from the given address, on a connection of its own.
  THubAnswer Tables(const std::string& source, const std::string& token) {
    return OnWorker([&] {
      const int fd = ConnectLoopbackFrom(source.c_str(), port_);
      SendAll(fd, RawRequest("GET", "/hub/v1/tables", {Bearer(token)}, ""));
      THubAnswer a = ReadAnswer(fd);
      if (fd >= 0) ::close(fd);
      return a;
    });
  }
};

TEST_F(HubApprovedSlotsTest, AnApprovedSubIsServedWhileMoreAddressesThanTheHubHasSlotsHoldEveryOneTheyMay) {
  // The hub's bounds made small, and nothing the attackers hold ever ended
  // by a deadline: only the slots decide.
  THubHttpLimits limits;
  limits.MaxConnections = 64;
  limits.MaxUnauthenticatedConnections = 32;
  limits.MaxUnauthenticatedPerAddress = 8;
  limits.MaxConnectionsPerDevice = 8;
  limits.HeadDeadlineMs = 600000;
  limits.RequestDeadlineMs = 600000;
  limits.KeepAliveIdleMs = 600000;
  limits.RefusalHoldStepMs = 600000;
  limits.RefusalHoldMaxMs = 600000;
  // Nine addresses, each holding all it may: more than every slot of the hub.
  constexpr int kAddresses = 9;
  const int perAddress = static_cast<int>(limits.MaxUnauthenticatedPerAddress);
  ASSERT_GT(static_cast<size_t>(kAddresses * perAddress), limits.MaxConnections);
  const TAttack attacks[] = {TAttack::Silent, TAttack::DrippedHead, TAttack::WrongToken};
  for (size_t k = 0; k < std::size(attacks); ++k) {
    SCOPED_TRACE(AttackName(attacks[k]));
    TLocalHubHttpServer::Stop();
    SetHubHttpLimitsForTests(limits);
    StartHub();
    const std::string sub = OwnLoopbackAddress(20 + static_cast<int>(k), 200);
    // The sub's kept connections, as many as it may have, answered once before the attack.
    std::vector<int> kept;
    for (size_t i = 0; i < limits.MaxConnectionsPerDevice; ++i) {
      kept.push_back(ConnectLoopbackFrom(sub.c_str(), port_));
      SendAll(kept.back(), KeptTables(kToken1));
      const THubAnswer a = OnWorker([&] { return ReadAnswer(kept.back()); });
      ASSERT_EQ(a.Status, 200) << a.Error;
    }
    std::vector<std::unique_ptr<TSlotHolder>> holders;
    for (int a = 1; a <= kAddresses; ++a)
      holders.push_back(std::make_unique<TSlotHolder>(OwnLoopbackAddress(20 + static_cast<int>(k), a), port_,
                                                      attacks[k], perAddress));
    // Every unauthenticated slot is taken, and the attackers push for more.
    const auto ended = [&] {
      int n = 0;
      for (const auto& h : holders) n += h->Ended();
      return n;
    };
    ASSERT_TRUE(WaitUntil([&] {
      return Slots().Unauthenticated == limits.MaxUnauthenticatedConnections && ended() >= kAddresses * perAddress;
    })) << Slots().Unauthenticated << " held, " << ended() << " ended";
    // Its kept connections are its own: no unauthenticated one took them.
    for (int fd : kept) {
      SendAll(fd, KeptTables(kToken1));
      const THubAnswer a = OnWorker([&] { return ReadAnswer(fd); });
      EXPECT_EQ(a.Status, 200) << a.Error;
    }
    for (int fd : kept) ::close(fd);
    ASSERT_TRUE(WaitUntil([] { return Slots().Approved == 0; })) << "the hub lets go of what the sub closed";
    for (int i = 0; i < 24; ++i) {
      SCOPED_TRACE(i);
      const THubAnswer a = Tables(sub, kToken1);
      EXPECT_EQ(a.Status, 200) << a.Body << a.Error;
      // The sub's probe without a token is judged too.
      TLocalHubHealthResult health;
      OnWorker([&] {
        TLocalHubApiClient::Health(BaseUrl(), health);
        return 0;
      });
      EXPECT_TRUE(health.Ok) << health.ErrorMessage;
      const std::string base = BaseUrl();
      std::string error, answer;
      int status = 0;
      EXPECT_TRUE(OnWorker([&] { return TLocalHubApiClient::GetTables(base, kToken2, error, status, answer); }))
          << error;
      EXPECT_LE(Slots().Unauthenticated, limits.MaxUnauthenticatedConnections);
    }
    EXPECT_GE(Slots().Evicted, static_cast<size_t>(kAddresses * perAddress)) << "the attackers kept renewing";
    holders.clear();
  }
  dispatcher_->RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
}

TEST_F(HubApprovedSlotsTest, AHeadIsDueSoonOnAnUnauthenticatedConnectionWhileAnApprovedOneWaitsItsKeepAlive) {
  THubHttpLimits limits;
  limits.HeadDeadlineMs = 300;
  limits.RequestDeadlineMs = 600000;
  limits.KeepAliveIdleMs = 600000;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  const std::string keepAlive =
      std::string("GET /hub/v1/tables HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ") + kToken1 + "\r\n\r\n";
  // An approved sub's connection, answered once and kept.
  const int kept = ConnectLoopback(port_);
  ASSERT_GE(kept, 0);
  SendAll(kept, keepAlive);
  const THubAnswer first = OnWorker([&] { return ReadAnswer(kept); });
  ASSERT_EQ(first.Status, 200) << first.Error;

  const int silent = ConnectLoopbackFrom(OwnLoopbackAddress(30, 1).c_str(), port_);
  const int dripping = ConnectLoopbackFrom(OwnLoopbackAddress(30, 2).c_str(), port_);
  ASSERT_GE(silent, 0);
  ASSERT_GE(dripping, 0);
  std::atomic<bool> drip{true};
  std::thread dripper([&] {
    const std::string head = "GET /hub/v1/health HTTP/1.1\r\nX-Padding: " + std::string(8000, 'p');
    for (size_t i = 0; i < head.size() && drip; ++i) {
      if (::send(dripping, &head[i], 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The dripped head is cut at its deadline, long before the request's.
  const THubAnswer cut = OnWorker([&] { return ReadAnswer(dripping, 60000); });
  EXPECT_EQ(cut.Status, 408) << cut.Error;
  EXPECT_EQ(json::parse(cut.Body, nullptr, false), json({{"ok", false}, {"err", "request_timeout"}}));
  drip = false;
  dripper.join();
  // The silent one is closed unanswered.
  std::string read;
  EXPECT_TRUE(ClosedByHub(silent, read));
  EXPECT_EQ(read, "");
  // The approved one had waited longer than either, and is served again.
  SendAll(kept, keepAlive);
  const THubAnswer second = OnWorker([&] { return ReadAnswer(kept); });
  EXPECT_EQ(second.Status, 200) << second.Error;
  ::close(kept);
  ::close(silent);
  ::close(dripping);
}

TEST_F(HubApprovedSlotsTest, UnauthenticatedConnectionsAreBoundedInAllTheAddressHoldingMostMakesRoomAndADeviceHoldsItsOwn) {
  THubHttpLimits limits;
  limits.MaxUnauthenticatedConnections = 16;
  limits.MaxUnauthenticatedPerAddress = 12;
  limits.MaxConnectionsPerDevice = 4;
  limits.HeadDeadlineMs = 600000;
  limits.KeepAliveIdleMs = 600000;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  // The longest waiting are a few from one address, then many from another.
  std::vector<int> few, many;
  auto open = [&](std::vector<int>& into, int address, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      into.push_back(ConnectLoopbackFrom(OwnLoopbackAddress(31, address).c_str(), port_));
      ASSERT_GE(into.back(), 0);
      ASSERT_TRUE(WaitUntil([&] { return Slots().Unauthenticated + Slots().Evicted == few.size() + many.size(); }));
    }
  };
  open(few, 1, 4);
  open(many, 2, 12);
  ASSERT_EQ(Slots().Unauthenticated, 16u);
  // Newcomers from other addresses take the places of the fullest address's oldest.
  std::vector<int> newcomers;
  for (int i = 0; i < 3; ++i) {
    newcomers.push_back(ConnectLoopbackFrom(OwnLoopbackAddress(31, 10 + i).c_str(), port_));
    ASSERT_TRUE(WaitUntil([&] { return Slots().Evicted == static_cast<size_t>(i + 1); }));
  }
  EXPECT_EQ(Slots().Unauthenticated, 16u) << "no more than the bound, whatever came";
  for (size_t i = 0; i < many.size(); ++i) {
    SCOPED_TRACE("many " + std::to_string(i));
    if (i < 3) {
      const THubAnswer a = OnWorker([&] { return ReadAnswer(many[i], 10000); });
      EXPECT_EQ(a.Status, 503) << a.Error;
      EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "hub_busy"}}));
    } else {
      EXPECT_TRUE(Unanswered(many[i]));
    }
  }
  for (int fd : few) EXPECT_TRUE(Unanswered(fd)) << "the address with fewer keeps its own";
  for (int fd : newcomers) EXPECT_TRUE(Unanswered(fd));
  // A newcomer is judged and served.
  const THubAnswer served = Tables(OwnLoopbackAddress(31, 20), kToken1);
  EXPECT_EQ(served.Status, 200) << served.Error;
  for (auto* fds : {&few, &many, &newcomers})
    for (int fd : *fds) ::close(fd);
  // An approved device holds its own bound of connections, and no more.
  ASSERT_TRUE(WaitUntil([] { return Slots().Approved == 0; }));
  std::vector<int> kept;
  for (size_t i = 0; i <= limits.MaxConnectionsPerDevice; ++i) {
    SCOPED_TRACE(i);
    kept.push_back(ConnectLoopbackFrom(OwnLoopbackAddress(31, 30 + static_cast<int>(i)).c_str(), port_));
    SendAll(kept.back(), KeptTables(kToken1));
    const THubAnswer a = OnWorker([&] { return ReadAnswer(kept.back()); });
    if (i < limits.MaxConnectionsPerDevice) {
      EXPECT_EQ(a.Status, 200) << a.Error;
    } else {
      EXPECT_EQ(a.Status, 503) << a.Error;
      EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "hub_busy"}}));
    }
  }
  EXPECT_EQ(Slots().Approved, limits.MaxConnectionsPerDevice);
  const THubAnswer other = Tables("127.0.0.1", kToken2);
  EXPECT_EQ(other.Status, 200) << "another device has its own: " << other.Error;
  for (int fd : kept) ::close(fd);
}

TEST_F(HubApprovedSlotsTest, TheHubHoldsBackEveryGuessPastItsBudgetFromAnyAddressButNeverAnApprovedDevice) {
  THubHttpLimits limits;
  // A refusal held this long is still held when the test ends.
  limits.RefusalHoldStepMs = 600000;
  limits.RefusalHoldMaxMs = 600000;
  limits.MaxUnauthenticatedPerAddress = 4;
  SetHubHttpLimitsForTests(limits);
  StartHub();
  // One guess from each of as many addresses as the budget: each refused at once.
  const int budget = static_cast<int>(THubAddressFailures::kHubFreeRefusals);
  for (int i = 1; i <= budget; ++i) {
    SCOPED_TRACE(i);
    const THubAnswer a = Tables(OwnLoopbackAddress(32, i), "guess-" + std::to_string(i));
    ASSERT_EQ(a.Status, 401) << a.Error;
    EXPECT_EQ(json::parse(a.Body, nullptr, false), json({{"ok", false}, {"err", "unauthorized"}}));
  }
  // The next, from an address that never guessed, and from one that did: held back.
  std::vector<std::unique_ptr<THeldRequest>> held;
  for (int address : {budget + 1, 1})
    held.push_back(std::make_unique<THeldRequest>(
        OwnLoopbackAddress(32, address), port_,
        RawRequest("GET", "/hub/v1/tables", {Bearer("guess-past-" + std::to_string(address))}, "")));
  for (const std::string& from : {OwnLoopbackAddress(32, budget + 1), OwnLoopbackAddress(32, 1), std::string("127.0.0.1")}) {
    SCOPED_TRACE(from);
    const THubAnswer a = Tables(from, kToken1);
    EXPECT_EQ(a.Status, 200) << "an approved device is never held: " << a.Error;
  }
  for (const auto& h : held) EXPECT_TRUE(h->Unanswered()) << "a guess past the hub's budget waits";
  // The next window on the program's clock: guesses are refused at once again.
  clock_.AdvanceMs(THubAddressFailures::kWindowMs);
  const THubAnswer next = Tables(OwnLoopbackAddress(32, budget + 2), "guess-next");
  EXPECT_EQ(next.Status, 401) << next.Error;
  for (const auto& h : held) EXPECT_TRUE(h->Unanswered()) << "what was held stays held";
  // Newcomers of the guessing address take the held guess's place: it is
  // closed, its token never judged aloud.
  std::vector<int> newcomers;
  for (size_t i = 1; i < limits.MaxUnauthenticatedPerAddress; ++i)
    newcomers.push_back(ConnectLoopbackFrom(OwnLoopbackAddress(32, 1).c_str(), port_));
  const size_t evicted = Slots().Evicted;
  newcomers.push_back(ConnectLoopbackFrom(OwnLoopbackAddress(32, 1).c_str(), port_));
  ASSERT_TRUE(WaitUntil([&] { return Slots().Evicted > evicted; }));
  std::string read;
  EXPECT_TRUE(ClosedByHub(held[1]->Fd, read));
  EXPECT_EQ(read, "");
  for (int fd : newcomers) EXPECT_TRUE(Unanswered(fd));
  EXPECT_TRUE(held[0]->Unanswered());
  TLocalHubHttpServer::Stop();
  EXPECT_EQ(ReadAnswer(held[0]->Fd, 10000).Status, 0);
  for (int fd : newcomers) ::close(fd);
}

}  // namespace
}  // namespace varnel::test
