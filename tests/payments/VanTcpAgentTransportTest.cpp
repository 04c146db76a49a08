// One exchange with a local agent over loopback TCP: every way a reply can
// end, with the state the provider reads afterwards.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/AppClock.h"
#include "payments/VanTcpAgentTransport.h"
#include "support/DaouAgentDouble.h"
#include "support/FakeClock.h"

namespace varnel::test {
namespace {

using A = TDaouAgentAnswer;

std::string Where(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

const std::string kFrame = [] {
  std::string f = "010010" + std::string("1234567 ") + "0000" + "0" + std::string(13, ' ') + "0 ";
  for (const char* n : {"15000", "0", "1364", "0"}) f += n + std::string(12 - std::string(n).size(), ' ');
  return f + std::string(62, ' ');
}();

TVanTcpAgentTransport Transport(uint16_t port) {
  TVanTcpAgentTransport t("127.0.0.1", port, 1000, 400);
  t.InterByteTimeoutMs = 150;
  return t;
}

TDaouAgentScript Answer(A answer, size_t partialBytes = 0) {
  TDaouAgentScript s;
  s.Answer = answer;
  s.PartialBytes = partialBytes;
  return s;
}

TEST(VanTcpAgentTransport, EveryEndOfAnExchangeHasItsResultTextAndSentState) {
  TDaouAgentScript full;
  TDaouAgentScript shortReply;
  shortReply.ReplyLength = 300;
  TDaouAgentScript errorCode = Answer(A::ErrorCode);
  errorCode.ErrorCode = "E101";
  const struct {
    const char* name;
    TDaouAgentScript script;
    bool ok;
    bool sent;
    size_t replyBytes;
    std::string message;  // "<where>" stands for host:port
    bool agentErrorCode;  // the card was not charged
  } cases[] = {
      {"a whole reply", full, true, true, 1305, "", false},
      {"a short reply left open ends after the pause", shortReply, true, true, 300, "", false},
      {"4 bytes and a pause are the agent's error code", errorCode, false, true, 4,
       "Daou agent returned error code: E101", true},
      {"silence", Answer(A::Silence), false, true, 0, "Daou agent response too short (0 bytes).", false},
      {"5 bytes and a pause", Answer(A::PartialOpen, 5), false, true, 5, "Daou agent response too short (5 bytes).",
       false},
      {"6 bytes and a pause are a reply", Answer(A::PartialOpen, 6), true, true, 6, "", false},
      {"part of a reply, then closed", Answer(A::PartialClose, 200), false, true, 200,
       "TCP read failed (<where>): connection closed.", false},
      {"closed at once", Answer(A::PartialClose, 0), false, true, 0, "TCP read failed (<where>): connection closed.",
       false},
      // A reply's first 4 bytes are its length field: cut there, it is no
      // error code, however it ends.
      {"a reply's length field, then closed", Answer(A::PartialClose, 4), false, true, 4,
       "TCP read failed (<where>): connection closed.", false},
      {"a reply's length field, then reset", Answer(A::PartialReset, 4), false, true, 4,
       "TCP read failed (<where>): socket error 104.", false},
      {"a reply's length field and a pause", Answer(A::PartialOpen, 4), false, true, 4,
       "Daou agent response too short (4 bytes).", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDaouAgentDouble agent(c.script);
    TVanTcpAgentTransport t = Transport(agent.Port());
    t.AgentErrorCode = !c.agentErrorCode;
    std::string reply = "stale", message = "stale";
    EXPECT_EQ(t.Exchange(kFrame, 1305, reply, message), c.ok);
    EXPECT_EQ(t.RequestSent, c.sent);
    EXPECT_EQ(t.AgentErrorCode, c.agentErrorCode);
    EXPECT_EQ(reply.size(), c.replyBytes);
    std::string expected = c.message;
    if (auto at = expected.find("<where>"); at != std::string::npos) expected.replace(at, 7, Where(agent.Port()));
    EXPECT_EQ(message, expected);
    ASSERT_EQ(agent.Requests().size(), 1u);
    EXPECT_EQ(agent.Requests()[0].Frame, kFrame) << "the whole request arrives as written";
  }
}

// Each byte inside the pause between bytes does not keep the exchange open
// for ever: the whole reply has its deadline on the process clock, which
// the agent moves on before each byte it drips.
TEST(VanTcpAgentTransport, AReplyDrippedInsideItsPausesEndsAtItsDeadline) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  const struct {
    const char* name;
    int msPerByte;
    bool ok;
    const char* message;
  } cases[] = {
      {"0.9 s a byte: past the deadline long before the end", 900, false,
       "TCP read failed (<where>): reply not complete within 60000 ms."},
      {"40 ms a byte: the whole reply within the deadline", 40, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDaouAgentScript s = Answer(A::Drip);
    s.BeforeEachByte = [&clock, ms = c.msPerByte](size_t) { clock.AdvanceMs(ms); };
    TDaouAgentDouble agent(s);
    // Real pauses so long that only the deadline can end this reply early.
    TVanTcpAgentTransport t("127.0.0.1", agent.Port(), 1000, 20000);
    t.InterByteTimeoutMs = 20000;
    t.ReplyDeadlineMs = 60000;
    std::string reply, message;
    EXPECT_EQ(t.Exchange(kFrame, 1305, reply, message), c.ok);
    std::string expected = c.message;
    if (auto at = expected.find("<where>"); at != std::string::npos) expected.replace(at, 7, Where(agent.Port()));
    EXPECT_EQ(message, expected);
    EXPECT_TRUE(t.RequestSent);
    EXPECT_FALSE(t.AgentErrorCode);
    if (c.ok) {
      EXPECT_EQ(reply.size(), 1305u);
    } else {
      EXPECT_LT(reply.size(), 1305u);
      EXPECT_LE(reply.size(), 60000u / c.msPerByte + 1) << "read no further than the deadline";
    }
  }
  SetAppClockSource(nullptr);
}

// A process clock whose second reading on the test's thread, the
// transport's first look at the reply, runs a hook and then stands past a
// 60 s deadline. Readings on other threads only read it.
class TLateLookClock : public TFakeClock {
 public:
  std::function<void()> BeforeSecondRead;
  uint64_t TickMs() override {
    if (std::this_thread::get_id() == owner_ && ++reads_ == 2) {
      if (BeforeSecondRead) BeforeSecondRead();
      AdvanceMs(60001);
    }
    return TFakeClock::TickMs();
  }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  int reads_ = 0;
};

// The agent's whole reply waits unread while the deadline passes (a
// transport thread held up under load): that is no silence, the reply is
// late and the outcome open.
TEST(VanTcpAgentTransport, AWholeReplyNotYetReadAtItsDeadlineIsLate) {
  TLateLookClock clock;
  TDaouAgentDouble agent(Answer(A::Drip));
  bool allSent = false;
  clock.BeforeSecondRead = [&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(allSent = agent.DrippedBytes() == 1305u) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  SetAppClockSource(&clock);
  TVanTcpAgentTransport t("127.0.0.1", agent.Port(), 1000, 20000);
  t.InterByteTimeoutMs = 20000;
  t.ReplyDeadlineMs = 60000;
  std::string reply, message;
  EXPECT_FALSE(t.Exchange(kFrame, 1305, reply, message));
  SetAppClockSource(nullptr);
  EXPECT_TRUE(allSent) << "the whole reply was out before the transport looked";
  EXPECT_EQ(message, "TCP read failed (" + Where(agent.Port()) + "): reply not complete within 60000 ms.");
  EXPECT_TRUE(t.RequestSent);
  EXPECT_FALSE(t.AgentErrorCode);
  EXPECT_EQ(reply, "") << "nothing read past the deadline";
}

TEST(VanTcpAgentTransport, NothingIsSentWithoutAConnectionOrARequest) {
  uint16_t port = TDaouAgentDouble::FreePort();
  TVanTcpAgentTransport t = Transport(port);
  std::string reply, message;
  EXPECT_FALSE(t.Exchange(kFrame, 1305, reply, message));
  EXPECT_FALSE(t.RequestSent);
  EXPECT_EQ(message, "TCP connect failed (" + Where(port) + "): Connection refused");
  EXPECT_FALSE(t.Probe(message));
  EXPECT_EQ(message, "TCP connect failed (" + Where(port) + "): Connection refused");

  TDaouAgentDouble agent;
  TVanTcpAgentTransport live = Transport(agent.Port());
  live.RequestSent = true;
  EXPECT_FALSE(live.Exchange("", 1305, reply, message));
  EXPECT_EQ(message, "Send buffer is empty.");
  EXPECT_FALSE(live.RequestSent) << "cleared at the start of every exchange";
  EXPECT_TRUE(live.Probe(message));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(agent.WaitForConnections(1));
  EXPECT_EQ(agent.Connections(), 1) << "the probe connected once and sent nothing";
  EXPECT_TRUE(agent.Requests().empty());
}

TEST(VanTcpAgentTransport, AReplyLengthBelowOneReadsTheDefaultLength) {
  TDaouAgentScript s;
  s.ReplyLength = 1400;
  TDaouAgentDouble agent(s);
  TVanTcpAgentTransport t = Transport(agent.Port());
  std::string reply, message;
  ASSERT_TRUE(t.Exchange(kFrame, 0, reply, message));
  EXPECT_EQ(reply.size(), 1305u);
  ASSERT_TRUE(t.Exchange(kFrame, 1310, reply, message));
  EXPECT_EQ(reply.size(), 1310u) << "never more than asked for";
  EXPECT_EQ(reply.substr(4, 6), "011010");
}

TEST(VanTcpAgentTransport, AConnectThatIsNeverAnsweredTimesOut) {
  // A listener whose backlog is full drops further handshakes unanswered.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  uint16_t port = ntohs(a.sin_port);
  // The first handshake fills the queue (nothing accepts it); a later one
  // is left unanswered.
  std::string message;
  bool timedOut = false;
  for (int i = 0; i < 8 && !timedOut; ++i) {
    TVanTcpAgentTransport t("127.0.0.1", port, 300, 300);
    if (!t.Probe(message)) timedOut = true;
  }
  ::close(listener);
  if (!timedOut) GTEST_SKIP() << "this kernel answered every handshake";
  EXPECT_EQ(message, "TCP connect failed (" + Where(port) + "): Connection timed out");
}

}  // namespace
}  // namespace varnel::test
