// The real-time channel: the event-stream parser, the stream URL, the back-off,
// and the worker against the back office's token route and the event-stream
// double over TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

#include "backoffice/RuntimePolicyService.h"
#include "backoffice/ServerHttpClient.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "support/BackOfficeDouble.h"
#include "support/EventStreamDouble.h"
#include "support/ExternalTools.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"
#include "weborders/WebOrderRealtimeClient.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel::test {
namespace {

using namespace std::string_literals;

// The defaulted comparison lets a whole list of events be checked with one EXPECT_EQ.
struct TSeen {
  std::string Name, Data, Id;
  bool operator==(const TSeen&) const = default;
};

// Feeds the chunks to a new parser in order and returns the events it reported. Each chunk must be
// accepted, so this helper is not for input that passes a bound. The last id is handed out only if
// asked for, because it can differ from the id of the last event.
std::vector<TSeen> FeedAll(const std::vector<std::string>& chunks, std::string* lastId = nullptr) {
  TSseParser p;
  std::vector<TSeen> seen;
  p.OnEvent = [&](const std::string& n, const std::string& d, const std::string& id) { seen.push_back({n, d, id}); };
  for (const std::string& c : chunks) EXPECT_TRUE(p.Feed(c));
  if (lastId) *lastId = p.LastEventId();
  return seen;
}

// Each case gives the chunks as they would arrive, the events expected and the id held at the end.
// An event without a name is reported as "message". In the case with ids, the first event carries
// 1, then "id" without a value clears it, so the second and third carry none.
TEST(SseParserTest, TheFormatsExamplesAndTheEdgesOfLineEnds) {
  struct TCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<TSeen> events;
    std::string lastId;
  };
  const TCase cases[] = {
      {"three data lines join with LF", {"data: YHOO\ndata: +2\ndata: 10\n\n"}, {{"message", "YHOO\n+2\n10", ""}}, ""},
      {"comment, ids and a kept second blank",
       {": test stream\n\ndata: first event\nid: 1\n\ndata:second event\nid\n\ndata:  third event\n\n"},
       {{"message", "first event", "1"}, {"message", "second event", ""}, {"message", " third event", ""}},
       ""},
      {"with and without the blank after the colon", {"data:test\n\ndata: test\n\n"},
       {{"message", "test", ""}, {"message", "test", ""}}, ""},
      // Here every field line counts: an empty data line still makes an event,
      // and a second empty one adds no LF to empty data; the last line never ends.
      {"empty data lines", {"data\n\ndata\ndata\n\ndata:"}, {{"message", "", ""}, {"message", "", ""}}, ""},
      {"a and b", {"data: a\ndata: b\n\n"}, {{"message", "a\nb", ""}}, ""},
      {"an empty first data line gives way to x", {"data:\ndata: x\n\n"}, {{"message", "x", ""}}, ""},
      {"a named event with no data", {"event: ping\n\n"}, {{"ping", "", ""}}, ""},
      {"an empty line alone dispatches nothing", {"\n", "\r\n", "\r\n"}, {}, ""},
      {"CR then LF in the next chunk is one line end", {"data: a\r", "\ndata: b\r\n\r\n"}, {{"message", "a\nb", ""}},
       ""},
      {"CR alone ends lines", {"data: x\r\rdata: y\r"}, {{"message", "x", ""}}, ""},
      // The last CR of a chunk ends its event at once, not at the next chunk.
      {"an event ended by CR alone at a chunk's end", {"data: x\r\r"}, {{"message", "x", ""}}, ""},
      {"CR-only events in a row", {"data: 1\r\r", "data: 2\r\r"}, {{"message", "1", ""}, {"message", "2", ""}},
       ""},
      {"an LF after a chunk's last CR ends nothing more", {"data: a\r", "\n", "\ndata: b\r\n\r\n"},
       {{"message", "a", ""}, {"message", "b", ""}}, ""},
      // One byte-order mark before the first field is no part of its name.
      {"a leading byte-order mark", {"\xEF\xBB\xBF" "event: error\ndata: {}\n\n"}, {{"error", "{}", ""}}, ""},
      {"a leading byte-order mark split over chunks", {"\xEF", "\xBB", "\xBF" "data: b\n\n"},
       {{"message", "b", ""}}, ""},
      {"a mark later in the stream stays", {"data: a\n\n\xEF\xBB\xBF" "data: b\n\n"}, {{"message", "a", ""}}, ""},
      {"part of a mark is no mark", {"\xEF\xBB" "data: c\n\n"}, {}, ""},
      {"a mark inside data stays", {"data: \xEF\xBB\xBFx\n\n"}, {{"message", "\xEF\xBB\xBFx", ""}}, ""},
      {"an id with NUL is ignored", {"id: 7\n\n", "id: a\0b\ndata: z\n\n"s}, {{"message", "z", "7"}}, "7"},
      {"an id without a colon clears it", {"id: 5\nid\ndata: q\n\n"}, {{"message", "q", ""}}, ""},
      {"retry and unknown fields are ignored", {"retry: 100\nfoo: bar\ndata: r\n\n"}, {{"message", "r", ""}}, ""},
      {"the id survives dispatches", {"id: 9\ndata: one\n\ndata: two\n\n"},
       {{"message", "one", "9"}, {"message", "two", "9"}}, "9"},
      {"an event name resets after dispatch", {"event: add\ndata: 1\n\ndata: 2\n\n"},
       {{"add", "1", ""}, {"message", "2", ""}}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lastId;
    // A new parser is used for each run, so no half-read line or id passes from one case to the
    // next.
    EXPECT_EQ(FeedAll(c.chunks, &lastId), c.events);
    EXPECT_EQ(lastId, c.lastId);
    // The same bytes one at a time give the same events.
    std::string all;
    for (const auto& chunk : c.chunks) all += chunk;
    // This puts a chunk boundary between CR and LF, inside the byte-order mark and inside each
    // field name. A parser that looked only within the current chunk would fail here.
    std::vector<std::string> bytes;
    for (char ch : all) bytes.emplace_back(1, ch);
    EXPECT_EQ(FeedAll(bytes), c.events);
  }
}

// Each response body starts afresh: what the last one left unfinished is
// dropped, its mark is dropped again, and only the last event id goes on.
TEST(SseParserTest, ANewStreamStartsAfreshButKeepsTheLastId) {
  TSseParser p;
  std::vector<TSeen> seen;
  p.OnEvent = [&](const std::string& n, const std::string& d, const std::string& id) { seen.push_back({n, d, id}); };
  // One whole event with an id, then an event that is still open: its name is complete, its data
  // line has no line end.
  EXPECT_TRUE(p.Feed("\xEF\xBB\xBFid: 7\ndata: one\n\nevent: half\ndata: cut"));
  p.BeginStream();
  // Both the unfinished line and the fields already read for the open event must be gone.
  EXPECT_EQ(p.HeldBytes(), 0u);
  EXPECT_TRUE(p.Feed("\xEF\xBB\xBF" "data: two\n\n"));
  // The second event is called "message" and not "half", its data has no trace of "cut", and it
  // still carries the id 7 from the stream before.
  EXPECT_EQ(seen, (std::vector<TSeen>{{"message", "one", "7"}, {"message", "two", "7"}}));
}

// The bound applies to a line that has not ended yet: exactly kMaxPendingBytes are taken, one more
// byte is refused. Without it, a stream with no line end would make the parser grow without limit.
TEST(SseParserTest, APendingLinePastTheCapIsRefused) {
  TSseParser p;
  int events = 0;
  p.OnEvent = [&](const std::string&, const std::string&, const std::string&) { ++events; };
  EXPECT_TRUE(p.Feed(std::string(TSseParser::kMaxPendingBytes, 'x')));
  EXPECT_FALSE(p.Feed("y"));
  // What follows starts afresh.
  EXPECT_TRUE(p.Feed("\ndata: ok\n\n"));
  // The refused letters were dropped, so the line end that followed closed an empty line and only
  // "ok" made an event.
  EXPECT_EQ(events, 1);

  // The sink feeds the same parser, so the count goes on from 1. Each text is 9 bytes, and Write
  // returns the number taken: 9 while open, 0 once aborted, with no event from the second text.
  TSseSinkStream sink(p);
  EXPECT_EQ(sink.Write("data: 1\n\n", 9), 9u);
  sink.Abort();
  EXPECT_EQ(sink.Write("data: 2\n\n", 9), 0u) << "an aborted sink takes nothing";
  EXPECT_EQ(events, 2);
}

// An event is bounded as it is read: its bytes and its field lines. Past a
// bound the chunk and the event are dropped and the parser says so (the
// stream is then ended); what the parser holds never grows with the stream.
TEST(SseParserTest, AnEventPastItsSizeOrItsLinesIsRefusedAsItComes) {
  // One line is 6 + 61,440 + 1 = 61,447 bytes, and 1,700 of them would come to about 104 MB, so a
  // parser that only checked at the closing blank line would show up in mostHeld.
  const std::string bigLine = "data: " + std::string(60 * 1024, 'x') + "\n";
  struct TCase {
    const char* name;
    std::string head;  // fed line by line
    int lines;
    bool refused;
  } cases[] = {
      {"1,700 data lines of 60 KB", bigLine, 1700, true},
      {"one line more than an event may have", "data: a\n", static_cast<int>(TSseParser::kMaxEventLines) + 1, true},
      {"as many lines as an event may have", "data: a\n", static_cast<int>(TSseParser::kMaxEventLines), false},
      {"a long name and long data together",
       "event: " + std::string(40 * 1024, 'n') + "\ndata: " + std::string(30 * 1024, 'd') + "\n", 1, true},
      {"an id longer than an address takes", "id: " + std::string(TSseParser::kMaxEventIdBytes + 1, '7') + "\n", 1,
       true},
      {"comments are no part of an event", ": keep-alive\n", 5000, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSseParser p;
    int events = 0;
    p.OnEvent = [&](const std::string&, const std::string&, const std::string&) { ++events; };
    bool refused = false;
    size_t mostHeld = 0;
    // Stops at the first refusal, since feeding more would start a new event. For the case of one
    // line too many, that is the last round of the loop.
    for (int i = 0; i < c.lines && !refused; ++i) {
      refused = !p.Feed(c.head);
      // Measured after each feed, so the largest amount held on the way is checked and not just
      // the amount at the end.
      mostHeld = std::max(mostHeld, p.HeldBytes());
    }
    EXPECT_EQ(refused, c.refused);
    // The 16 bytes are slack on top of the event bound; the point is that the amount does not
    // depend on how many lines were sent.
    EXPECT_LE(mostHeld, TSseParser::kMaxEventBytes + 16) << "held no more than one event";
    // This blank line would complete an event if any of it were left. After a refusal or after
    // comments alone there is nothing to dispatch.
    EXPECT_TRUE(p.Feed("\n"));
    // The condition groups as (refused or comment) ? 0 : 1, since || binds tighter than ?:. The
    // lines of the accepted case make one event together, not one each.
    EXPECT_EQ(events, c.refused || c.head[0] == ':' ? 0 : 1) << "a refused event is never dispatched";
    EXPECT_EQ(p.HeldBytes(), 0u);
    // What follows starts afresh.
    EXPECT_TRUE(p.Feed("data: ok\n\n"));
    // One more than above in each case: the "ok" event is dispatched whatever came before it.
    EXPECT_EQ(events, c.refused || c.head[0] == ':' ? 1 : 2);
  }
}

// The host and the last id are trimmed, and a last id of blanks only leaves the lastEvent
// parameter out. Channel and token are percent-encoded byte by byte, so a Korean letter becomes
// three groups, while the characters - . _ ~ stay as they are. Without this, the + and = of a
// token could be misread in the query.
TEST(SseUrlTest, EncodesTheChannelTokenAndLastId) {
  EXPECT_EQ(BuildSseUrl(" rt.example ", "a b/c", "t+k=", ""),
            "https://rt.example/sse?v=1.2&channels=a%20b%2Fc&accessToken=t%2Bk%3D&heartbeats=true");
  EXPECT_EQ(BuildSseUrl("h", "c", "t", " 42 "), "https://h/sse?v=1.2&channels=c&accessToken=t&heartbeats=true&lastEvent=42");
  EXPECT_EQ(BuildSseUrl("h", "\xEA\xB0\x80-._~", "t", "  "),
            "https://h/sse?v=1.2&channels=%EA%B0%80-._~&accessToken=t&heartbeats=true");
}

// The second argument is the jitter in thousandths of the base wait, held within 0 to 300. Attempt
// 1 with 300 gives 1000 + 300 = 1300; attempt 6 with 150 gives 120000 + 18000 = 138000; attempt 2
// with 999 counts as 300 and gives 2000 + 600 = 2600.
TEST(SseBackoffTest, GrowsToTwoMinutesWithAtMostThirtyPercentJitter) {
  const int expected[] = {1000, 1000, 2000, 5000, 15000, 60000, 120000, 120000, 120000};
  // Attempts 0 and 1 share the shortest wait, and from attempt 6 on the wait stays at two minutes.
  for (int attempt = 0; attempt <= 8; ++attempt) EXPECT_EQ(RealtimeBackoffMs(attempt, 0), expected[attempt]);
  EXPECT_EQ(RealtimeBackoffMs(1, 300), 1300);
  EXPECT_EQ(RealtimeBackoffMs(6, 150), 138000);
  EXPECT_EQ(RealtimeBackoffMs(2, 999), 2600) << "jitter past 300 counts as 300";
  EXPECT_EQ(RealtimeBackoffMs(2, -5), 2000);
}

constexpr const char* kStore = "store-1";
constexpr const char* kAuth = "auth-1";
const std::string kMain = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// A complete event: the blank line at its end makes the parser dispatch it at once. Its length is
// also used to count the bytes the worker has handled.
const std::string kPending = "data: {\"name\":\"command.pending\"}\n\n";

// A tick starts the worker, which asks the office double for a token and opens the stream double
// with it. The tests steer the two doubles and read the result from the channel's state, the
// request counts and the log. The application's clock is a fake one, so back-off waits need not
// take real time.
class RealtimeChannelTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    WebOrderRealtimeResetForTests();
    // Without jitter the logged waits are exact steps of the back-off, so the tests can compare
    // them as numbers.
    WebOrderRealtimeSetJitterForTests(0);
    SetAppClockSource(&clock_);
    office_.AddStore(kStore, kAuth);
    // The office has to know the same main token that is stored for the terminal further down, or
    // the token request would be refused.
    office_.EditWebOrders(kStore, [](TWebOrderStoreState& w) { w.MainToken = kMain; });
    // Only the last token the back office issued opens a stream.
    stream_.SetTokenCheck([this](const std::string& t) { return t == office_.Store(kStore)->WebOrders.RealtimeToken; });
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TWebOrderConsumerService::ResetForTests();
    TServerSessionService::SaveSession(kAuth, kStore, "Cafe", "0001");
    TServerSessionService::SetAppSetting("multi_pos_role", "main");
    TServerSessionService::SetAppSetting("web_order_cached_active_mode", "web_order");
    TWebOrderSettingsService::SetMainToken(kMain);
    // The stream double speaks TLS with a certificate of its own, so the client must be given its
    // CA file, and the connect-to rule leads the host name to the double's port.
    TServerHttpClient::SetCaFileForTests(stream_.CaFile());
    TServerHttpClient::SetConnectToForTests(stream_.ConnectTo());
    // Last, so that the channel is switched on only when session, role, mode and token are all in
    // place.
    Policy(true);
  }
  void TearDown() override {
    // The channel is reset first, while the clock, the office and the stream that a worker uses
    // are still there.
    WebOrderRealtimeResetForTests();
    TServerHttpClient::SetCaFileForTests("");
    TServerHttpClient::SetConnectToForTests("");
    // Undoes the short read time-out that one of the tests sets; left in place it would cut later
    // streams.
    TServerHttpClient::SetIoTimeoutCapForTests(0);
    RuntimePolicy::ResetForTests();
    SetAppClockSource(nullptr);
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    TServerSessionService::ResetForTests();
    stream_.Stop();
    DatabaseTest::TearDown();
  }
  // Takes the default policy and changes only the switch and the host. The channel acts on it at
  // the next tick, not at once. The host has to be "localhost", the name that the connect-to rule
  // leads to the double.
  static void Policy(bool realtime) {
    TRuntimePolicyIntervals p = RuntimePolicy::Defaults();
    p.RealtimeEnabled = realtime;
    p.RealtimeSseHost = "localhost";
    RuntimePolicy::SetSnapshotForTests(p);
  }
  int TokensIssued() const { return office_.Store(kStore)->WebOrders.RealtimeTokensIssued; }
  // The waits the worker logged, in order.
  std::vector<int> Waits() const {
    std::vector<int> waits;
    // The regex iterators point into this string, so it has to be a local that outlives the loop
    // and not a temporary. The whole log is read each time; tests with several rounds remember the
    // earlier size and look only at what was added.
    const std::string log = ReadLog();
    // Static, so it is compiled once: Until calls this function again and again while it waits.
    static const std::regex re("WebOrderRealtime: retry in (\\d+) ms");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
      waits.push_back(std::stoi((*it)[1]));
    return waits;
  }
  size_t Count(const std::string& text) const {
    const std::string log = ReadLog();
    size_t n = 0;
    // Moves on by one character after each find, and an empty text must not be passed, since it
    // would match at every position.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  bool Until(const std::function<bool()>& pred, int ms = 30000) const { return stream_.WaitFor(pred, ms); }
  // The nth accepted stream is the one connected now.
  bool Connected(int nth = 1) {
    // Both sides have to agree: the double counts a stream as opened before the client has
    // necessarily seen the answer. The count must equal nth, so an unexpected extra reconnect
    // makes the wait fail and does not slip through.
    return Until([&] { return stream_.Opened() == nth && WebOrderRealtimeIsConnected(); });
  }
  bool WorkersEnded(int ms = 30000) const {
    // Counts running workers and not the current one, so a worker that was told to stop but still
    // holds its stream is waited for too.
    return Until([] { return WebOrderRealtimeRunningWorkersForTests() == 0; }, ms);
  }

  TFakeClock clock_;
  TBackOfficeDouble office_;
  TEventStreamDouble stream_;
};

// Follows the whole path: the office queues a command, the hook pushes an event, the worker reads
// it and raises the wake, and the poll takes it.
TEST_F(RealtimeChannelTest, AQueuedCommandWakesThePollWithinASecond) {
  office_.SetWebOrderCommandHook([&](const std::string&) { stream_.Push(kPending); });
  EXPECT_EQ(WebOrderRealtimePollIntervalSeconds(), 1) << "not connected: the normal interval";
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected());
  EXPECT_EQ(WebOrderRealtimePollIntervalSeconds(), 15) << "connected: the pushed interval";
  const auto q = stream_.LastQuery();
  EXPECT_EQ(q.at("channels"), "store:store-1");
  EXPECT_EQ(q.at("accessToken"), "rt-1");
  EXPECT_EQ(q.at("heartbeats"), "true");
  // No event with an id has arrived yet, so there is nothing to resume from.
  EXPECT_EQ(q.count("lastEvent"), 0u);
  EXPECT_FALSE(WebOrderRealtimeTakeWakeRequest());

  // The wake is read once the worker has handled every byte pushed: two
  // events before the poll takes it make one wake, however they were read.
  const std::string requested = "data: {\"name\":\" client.requested \"}\n\n";
  // Queuing runs the hook set above, which pushes kPending; that is why its length is part of the
  // byte count below.
  office_.QueueWebOrderCommand(kStore, R"({"request_id":"r-1"})");
  // The blanks around the name are deliberate: the name is trimmed before it is compared.
  stream_.Push(requested);
  uint64_t pushed = kPending.size() + requested.size();
  ASSERT_TRUE(Until([&] { return WebOrderRealtimeBodyBytesForTests() == pushed; }));
  EXPECT_TRUE(WebOrderRealtimeTakeWakeRequest()) << "two events, one wake";
  // Taking the wake clears it, so a second poll does not run for the same events.
  EXPECT_FALSE(WebOrderRealtimeTakeWakeRequest());

  // Other names, other events and data that is no object wake nothing.
  const std::string others =
      "data: {\"name\":\"Command.Pending\"}\n\ndata: [1]\n\nevent: other\ndata: {\"name\":\"command.pending\"}\n\n"
      "data: {\"nom\":1}\n\n: keep\n\n";
  // Waiting for the byte count is what gives the check below its meaning: without it, "no wake"
  // might only mean "not read yet". "Command.Pending" wakes nothing because case counts, and the
  // right name under "event: other" wakes nothing because only plain messages do.
  stream_.Push(others);
  pushed += others.size();
  ASSERT_TRUE(Until([&] { return WebOrderRealtimeBodyBytesForTests() == pushed; }));
  EXPECT_FALSE(WebOrderRealtimeTakeWakeRequest());

  const std::string log = ReadLog();
  EXPECT_NE(log.find("WebOrderRealtime: connect localhost store:store-1"), std::string::npos);
  EXPECT_EQ(log.find("accessToken"), std::string::npos) << "the stream URL holds the token: never logged";
  EXPECT_EQ(log.find("rt-1"), std::string::npos);
}

// Two error events in a row show the two paths: code 40142 makes the worker fetch a new token,
// 50001 makes it connect again with the one it has.
TEST_F(RealtimeChannelTest, ATokenErrorEventGetsANewTokenAfterTheBackOff) {
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected());
  // Carries an id but no name, so it wakes no poll; it leaves 41 as the last id and makes the
  // stream count as healthy.
  stream_.Push("id: 41\ndata: {}\n\n");
  stream_.Push("event: error\ndata: {\"error\":{\"code\":40142}}\n\n");
  ASSERT_TRUE(Connected(2));
  // One token for the first connect and one after the error event; the new one must be in the
  // query below.
  EXPECT_EQ(TokensIssued(), 2);
  EXPECT_EQ(stream_.LastQuery().at("accessToken"), "rt-2");
  EXPECT_EQ(stream_.LastQuery().at("lastEvent"), "41") << "the last id goes with the next connect";
  EXPECT_EQ(Count("WebOrderRealtime: stream error code=40142"), 1u);
  EXPECT_EQ(Count("WebOrderRealtime: stream aborted"), 1u);
  EXPECT_EQ(Waits(), std::vector<int>{1000}) << "the stream had an event: healthy, so the shortest wait";

  // Another error code ends the stream too, but keeps the token and waits;
  // a stream whose only event was an error was no healthy one.
  stream_.Push("event: error\ndata: {\"code\":50001}\n\n");
  ASSERT_TRUE(Connected(3));
  // Still 2: the third stream was opened with rt-2. The code stood at the top level this time and
  // inside "error" before, and both ended the stream.
  EXPECT_EQ(TokensIssued(), 2);
  // The first stream had reset the back-off, so its wait was 1000. The second had only an error
  // event, so the back-off moved on one step to 2000.
  EXPECT_EQ(Waits(), (std::vector<int>{1000, 2000}));
}

// A host that refuses every connect for its token, or answers each one with
// an error event asking for a new token, gets one token request and one
// connect a step, each step after the same back-off as any other failure;
// a healthy stream resets it.
TEST_F(RealtimeChannelTest, AHostThatWantsANewTokenOnEveryConnectGetsTheBackOff) {
  const std::string tokenError = "event: error\ndata: {\"code\":40142}\n\n";
  struct TCase {
    const char* name;
    int refuseAll;
    std::string greeting;
    const char* logged;
  };
  const TCase cases[] = {
      {"401 on every connect", 401, "", "WebOrderRealtime: stream ended http=401 HTTP status 401"},
      {"a token error event on every connect", 0, tokenError, "WebOrderRealtime: stream error code=40142"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The second case must start at the first step of the back-off and not where the first case
    // ended.
    WebOrderRealtimeResetForTests();
    WebOrderRealtimeSetJitterForTests(0);
    // The log and both counters run on through all the cases, so each case measures from these
    // values.
    const size_t waitsBefore = Waits().size();
    const int tokensBefore = TokensIssued();
    const int connectsBefore = stream_.Requests();
    stream_.SetRefuseAll(c.refuseAll);
    // The greeting goes out on each stream the double opens, so the worker meets the token error
    // right after every connect.
    stream_.SetGreeting(c.greeting);
    WebOrderRealtimeTick();
    // Eight waits are 443 seconds on the application's clock (1 + 2 + 5 + 15 + 60 + three times
    // 120), far beyond the 30 seconds allowed here, so this works only because the worker waits on
    // the fake clock.
    ASSERT_TRUE(Until([&] { return Waits().size() >= waitsBefore + 8; }));
    // Stopped, so that the counts hold still.
    Policy(false);
    // Switching the policy off has no effect by itself; this tick is what stops the worker.
    WebOrderRealtimeTick();
    ASSERT_TRUE(WorkersEnded());
    // On again for the healthy part below; no worker starts until the next tick.
    Policy(true);
    const std::vector<int> all = Waits();
    const std::vector<int> waits(all.begin() + waitsBefore, all.end());
    ASSERT_GE(waits.size(), 8u);
    // Only the first seven are compared one by one, since the worker may have logged more than
    // eight before it stopped. The last one must still be at the two-minute limit.
    EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 7),
              (std::vector<int>{1000, 2000, 5000, 15000, 60000, 120000, 120000}));
    EXPECT_EQ(waits.back(), 120000);
    // One token a step: each wait came after one token request and one
    // connect; a stop may have come between a step's token and its connect.
    const int tokens = TokensIssued() - tokensBefore;
    const int connects = stream_.Requests() - connectsBefore;
    // With 8 waits, 8 or 9 tokens are accepted and at least 8 connects, but never more connects
    // than tokens. A worker that retried at once with a new token would exceed this.
    EXPECT_GE(tokens, static_cast<int>(waits.size()));
    EXPECT_LE(tokens, static_cast<int>(waits.size()) + 1);
    EXPECT_GE(connects, static_cast<int>(waits.size()));
    EXPECT_LE(connects, tokens);
    EXPECT_GE(Count(c.logged), waits.size());

    // The host behaves again: a healthy stream, then a token error, waits
    // the shortest time before the new token.
    stream_.SetRefuseAll(0);
    stream_.SetGreeting("");
    // The case with the greeting has already opened streams, so the next one is counted from here
    // and not from zero.
    const int opened = stream_.Opened();
    WebOrderRealtimeResetForTests();
    WebOrderRealtimeSetJitterForTests(0);
    WebOrderRealtimeTick();
    ASSERT_TRUE(Connected(opened + 1));
    stream_.Push(kPending);
    // Taking the wake proves that the worker has handled the event, so the stream counts as
    // healthy before the error is pushed.
    ASSERT_TRUE(Until(WebOrderRealtimeTakeWakeRequest));
    const size_t healthyBefore = Waits().size();
    stream_.Push(tokenError);
    ASSERT_TRUE(Connected(opened + 2));
    // Exactly one wait between the two streams, and the next line checks that it is the shortest.
    ASSERT_EQ(Waits().size(), healthyBefore + 1);
    EXPECT_EQ(Waits().back(), 1000);
    WebOrderRealtimeResetForTests();
  }
}

// Unlike a 401, a 503 says nothing about the token, so the worker backs off and tries again with
// the one it has.
TEST_F(RealtimeChannelTest, RefusedStreamsBackOffAndAHealthyStreamResetsIt) {
  stream_.SetRefuseAll(503);
  WebOrderRealtimeTick();
  ASSERT_TRUE(Until([&] { return Waits().size() >= 8; }));
  stream_.SetRefuseAll(0);
  // The refusals have stopped, but more than eight waits may already be in the log; only the first
  // seven are compared.
  const std::vector<int> waits = Waits();
  const std::vector<int> first(waits.begin(), waits.begin() + 7);
  EXPECT_EQ(first, (std::vector<int>{1000, 2000, 5000, 15000, 60000, 120000, 120000}));
  EXPECT_EQ(TokensIssued(), 1) << "a refused stream keeps its token";
  EXPECT_NE(ReadLog().find("WebOrderRealtime: stream ended http=503 HTTP status 503"), std::string::npos);

  ASSERT_TRUE(Connected());
  const size_t before = Waits().size();
  // Connecting alone does not reset the back-off: this stream carried no event and no time passed,
  // so the next wait is still 120000.
  stream_.DropAll();  // open for no time and no event: not healthy
  ASSERT_TRUE(Connected(2));
  ASSERT_EQ(Waits().size(), before + 1);
  EXPECT_EQ(Waits().back(), 120000);
  // Moves the application's clock while the stream is open. A stream that has lasted 30 seconds
  // counts as healthy even without an event, so the wait after the cut drops to 1000.
  clock_.AdvanceMs(30000);
  stream_.DropAll(false);  // cut off, but open 30 s: healthy
  ASSERT_TRUE(Connected(3));
  ASSERT_EQ(Waits().size(), before + 2);
  EXPECT_EQ(Waits().back(), 1000);
  EXPECT_NE(ReadLog().find("WebOrderRealtime: stream closed by server"), std::string::npos);
}

// Both answers end the worker without a stream: a refused token request leaves the channel
// Stopped, "enabled": false leaves it Disabled. In both cases the next attempt waits a minute.
TEST_F(RealtimeChannelTest, ARefusedTokenAndADisabledServiceKeepTheWorkerAway) {
  struct TCase {
    const char* name;
    int status;
    std::string data;
    TWebOrderRealtimeState state;
  };
  const TCase cases[] = {
      {"a 401 token answer", 401, "", TWebOrderRealtimeState::Stopped},
      {"enabled false with retry 10", 200, R"({"enabled":false,"retry_after_sec":10})", TWebOrderRealtimeState::Disabled},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WebOrderRealtimeResetForTests();
    WebOrderRealtimeSetJitterForTests(0);
    office_.EditWebOrders(kStore, [&](TWebOrderStoreState& w) {
      w.RealtimeTokenStatus = c.status;
      w.RealtimeTokenData = c.data;
    });
    // The first case has already made requests on this route, so the new ones are counted from
    // here.
    const int before = office_.RequestsTo("POST", "/api/pos/web-orders/realtime-token").size();
    WebOrderRealtimeTick();
    // State and request count are awaited together, because the state may already have the
    // expected value before the worker has asked at all.
    ASSERT_TRUE(Until([&] { return WebOrderRealtimeGetState() == c.state &&
                                   static_cast<int>(office_.RequestsTo("POST", "/api/pos/web-orders/realtime-token")
                                                        .size()) == before + 1; }));
    ASSERT_TRUE(Until([] {
      WebOrderRealtimeTick();  // reaps the ended worker
      return !WebOrderRealtimeHasWorkerForTests();
    }));
    // One millisecond short of 60 seconds. The answer in the second case asks for 10 seconds, but
    // the wait is no shorter than a minute, so nothing may start yet.
    clock_.AdvanceMs(59999);
    WebOrderRealtimeTick();
    // A tick starts the worker that asks for the token, or nothing does.
    EXPECT_FALSE(WebOrderRealtimeHasWorkerForTests());
    EXPECT_EQ(static_cast<int>(office_.RequestsTo("POST", "/api/pos/web-orders/realtime-token").size()), before + 1);
    // Completes the 60 seconds, and the very next tick starts a worker again.
    clock_.AdvanceMs(1);
    WebOrderRealtimeTick();
    EXPECT_TRUE(Until([&] { return static_cast<int>(office_.RequestsTo("POST", "/api/pos/web-orders/realtime-token")
                                                        .size()) == before + 2; }));
  }
  // Neither case may have led to a connect, not even one that was refused.
  EXPECT_EQ(stream_.Requests(), 0);
}

TEST_F(RealtimeChannelTest, AStreamRefusedForItsTokenAsksForANewOneAfterTheBackOff) {
  // Replaces the check from SetUp: the first token is refused with 403 and any other is accepted,
  // so the test passes only if the worker really fetches a second one.
  stream_.SetTokenCheck([](const std::string& t) { return t != "rt-1"; }, 403);
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected());
  // With the 403, the old token is given up, where a 503 would have kept it.
  EXPECT_EQ(TokensIssued(), 2);
  EXPECT_EQ(stream_.LastQuery().at("accessToken"), "rt-2");
  // A single wait, at the first step: the new token is not fetched at once but after the normal
  // back-off.
  EXPECT_EQ(Waits(), std::vector<int>{1000});
}

TEST_F(RealtimeChannelTest, SilencePastTheReadTimeOutReconnectsAndCommentsKeepItOpen) {
  // Long against the comments' gaps, so a busy machine's pauses never reach it.
  constexpr int kReadTimeOutMs = 2000;
  TServerHttpClient::SetIoTimeoutCapForTests(kReadTimeOutMs);
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected());
  // Real time and not the fake clock, because the read time-out belongs to the connection and runs
  // on the machine's clock.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kReadTimeOutMs);
  // Goes on for 4 seconds, twice the read time-out, with a comment about every 100 ms. Without the
  // comments the stream would have been dropped along the way.
  while (std::chrono::steady_clock::now() < until) {
    // A comment makes no event, but its bytes count as something read and so start the time-out
    // anew.
    stream_.Push(":\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(stream_.Opened(), 1) << "comments are data on the connection";
  // Nothing is pushed from here on, so the time-out runs out and the worker connects a second
  // time.
  ASSERT_TRUE(Until([&] { return stream_.Opened() == 2; }));
  EXPECT_NE(ReadLog().find("WebOrderRealtime: stream ended http=200 read time-out"), std::string::npos);
}

// A stream that sends one endless event is dropped at the event's bound; the
// channel connects again and the next sound event wakes the poll.
TEST_F(RealtimeChannelTest, AnEventPastItsBoundDropsTheStreamAndTheNextStreamWakes) {
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected());
  const std::string line = "data: " + std::string(60 * 1024, 'x') + "\n";
  std::string flood;
  // Twenty lines of 61,447 bytes, about 1.2 MB with no blank line, so the event never ends and has
  // to be dropped at its bound.
  for (int i = 0; i < 20; ++i) flood += line;
  stream_.Push(flood);
  ASSERT_TRUE(Connected(2));
  EXPECT_EQ(Count("WebOrderRealtime: stream ended http=200 event too large"), 1u);
  // The event was cut off before it was complete, so it must not have raised a wake.
  EXPECT_FALSE(WebOrderRealtimeTakeWakeRequest());
  stream_.Push(kPending);
  EXPECT_TRUE(Until(WebOrderRealtimeTakeWakeRequest));
}

// A host that marks each body with a byte-order mark and ends its events by
// CR alone: each event wakes the poll when it arrives, on every stream.
TEST_F(RealtimeChannelTest, AMarkedCrOnlyStreamWakesThePollAtEachEvent) {
  // The double sends the greeting at the start of each stream, so the second body begins with a
  // mark as well.
  stream_.SetGreeting("\xEF\xBB\xBF");
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected());
  // Two CRs end the line and the event. A parser that held the last CR back to see whether an LF
  // follows would leave this event waiting for the next bytes.
  stream_.Push("data: {\"name\":\"command.pending\"}\r\r");
  EXPECT_TRUE(Until(WebOrderRealtimeTakeWakeRequest)) << "nothing else arrives after this event";
  stream_.DropAll();
  ASSERT_TRUE(Connected(2));
  // If the mark were dropped only once per worker, it would stick to the first field name here and
  // the event would be lost.
  stream_.Push("data: {\"name\":\"client.requested\"}\r\r");
  EXPECT_TRUE(Until(WebOrderRealtimeTakeWakeRequest)) << "the second body's mark is dropped too";
}

// The worker is built directly and not by a tick, so the test can give it a heartbeat of 90 and
// the host "localhost" as policy values and see which of them the token answer replaces.
TEST_F(RealtimeChannelTest, TheTokenAnswerSetsHostAndHeartbeatWithinTheirRules) {
  struct TCase {
    const char* name;
    std::string extra;
    int heartbeat;
    bool hostRefused;
  };
  const TCase cases[] = {
      {"a heartbeat of 100 is taken", R"(,"heartbeat_timeout_sec":100,"sse_host":" localhost ")", 100, false},
      {"a heartbeat of 200 is ignored", R"(,"heartbeat_timeout_sec":200)", 90, false},
      {"a host with a path falls back to the policy host", R"(,"sse_host":"evil.example/x?")", 90, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    office_.EditWebOrders(kStore, [&](TWebOrderStoreState& w) {
      // The double's check compares with this value, while the answer below carries " fixed " with
      // blanks, so the stream opens only if the client trims the token.
      w.RealtimeToken = "fixed";
      // The optional members are added to the text before the closing brace, so each extra has to
      // start with a comma.
      w.RealtimeTokenData = R"({"enabled":true,"token":" fixed ","channel":"c 1")" + c.extra + "}";
    });
    const size_t refusedBefore = Count("sse_host refused");
    auto worker = std::make_shared<TWebOrderSseWorker>(office_.BaseUrl(), 7200, 90, "localhost", kMain, kAuth);
    const int opened = stream_.Opened();
    worker->Start();
    EXPECT_TRUE(Connected(opened + 1));
    // 100 replaces the policy value; 200 lies outside the accepted range and is ignored, not cut
    // to the limit, so 90 stays.
    EXPECT_EQ(worker->HeartbeatTimeoutSec(), c.heartbeat);
    // The double gives the parameter decoded: the blank in "c 1" has survived the encoding of the
    // URL.
    EXPECT_EQ(stream_.LastQuery().at("channels"), "c 1");
    EXPECT_EQ(Count("sse_host refused"), refusedBefore + (c.hostRefused ? 1 : 0));
    worker->Stop();
    // Stop only asks the worker to end, so its exit reason is read after it has finished.
    EXPECT_TRUE(Until([&] { return worker->Finished(); }));
    EXPECT_EQ(worker->ExitReason(), TWebOrderSseExitReason::Stopped);
  }
  // A worker that is never started. Here the value comes from the constructor's argument, and
  // unlike one from the token answer it is moved to the nearest limit: 20 becomes 70.
  EXPECT_EQ(TWebOrderSseWorker("b", 1, 20, "h", "m", "a").HeartbeatTimeoutSec(), 70) << "clamped to 70..180";
}

// Goes through three ways of having no stream: the policy switched off, a mode that is not polled,
// and shutdown. The request count shows that none of them opens another one.
TEST_F(RealtimeChannelTest, PolicyOffStopsTheWorkerAndShutdownEndsTheStream) {
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected());
  Policy(false);
  // The policy is read at the tick, so the worker is stopped here and not by the call above.
  WebOrderRealtimeTick();
  EXPECT_EQ(Count("WebOrderRealtime: stop (policy off or consumer inactive)"), 1u);
  EXPECT_EQ(WebOrderRealtimeGetState(), TWebOrderRealtimeState::Stopped);
  // Without a stream nobody announces commands, so the poll must be back at its normal interval at
  // once.
  EXPECT_EQ(WebOrderRealtimePollIntervalSeconds(), 1);
  EXPECT_TRUE(WorkersEnded()) << "a stopped worker ends its stream";

  // A sub-pos mode is not active either: nothing starts.
  Policy(true);
  TServerSessionService::SetAppSetting("web_order_cached_active_mode", "sub_pos");
  WebOrderRealtimeTick();
  EXPECT_FALSE(WebOrderRealtimeHasWorkerForTests()) << "no worker, so no stream";
  EXPECT_EQ(WebOrderRealtimeRunningWorkersForTests(), 0);
  // Only the connect from the start of the test.
  EXPECT_EQ(stream_.Requests(), 1);

  TServerSessionService::SetAppSetting("web_order_cached_active_mode", "web_order");
  WebOrderRealtimeTick();
  ASSERT_TRUE(Connected(2));
  WebOrderRealtimeShutdown();
  EXPECT_EQ(WebOrderRealtimeGetState(), TWebOrderRealtimeState::Stopped);
  EXPECT_FALSE(WebOrderRealtimeHasWorkerForTests());
  // Policy, role, mode and token would all allow a worker at this point; only the shutdown keeps
  // the tick from starting one.
  WebOrderRealtimeTick();
  EXPECT_FALSE(WebOrderRealtimeHasWorkerForTests()) << "no tick works after shutdown";
  EXPECT_TRUE(WorkersEnded());
  EXPECT_EQ(stream_.Requests(), 2);
}

// Reads the stream double with an independent client, to check that it sends over TLS just the
// bytes that were pushed. The other tests of this fixture rest on that.
TEST_F(RealtimeChannelTest, CurlShowsTheFraming) {
  const std::string curl = FindProgram("curl");
  if (curl.empty()) GTEST_SKIP() << "curl is not installed";
  // No token is requested in this test, so the one curl sends has to be set by hand or the double
  // would refuse it.
  office_.EditWebOrders(kStore, [](TWebOrderStoreState& w) { w.RealtimeToken = "rt-x"; });
  // Pushed before any client is connected, so the double has to keep the bytes for the stream that
  // curl opens.
  stream_.Push("id: 1\r\nevent: message\r\ndata: {\"name\":\"command.pending\"}\r\n\r\n");
  // The stream does not end by itself; curl gives up after --max-time, 2 seconds. That counts as
  // an error for curl, so the test looks at the output and not at the exit code.
  const auto r = RunTool({curl, "-sN", "--max-time", "2", "--cacert", stream_.CaFile(), "--connect-to",
                          stream_.ConnectTo(), "-H", "Accept: text/event-stream",
                          "https://localhost/sse?v=1.2&channels=c&accessToken=rt-x&heartbeats=true"},
                         15000);
  ASSERT_TRUE(r.Started);
  // The line ends must come through as CR LF, since a comparison of parsed events would not notice
  // a change in them.
  EXPECT_EQ(r.StdOut, "id: 1\r\nevent: message\r\ndata: {\"name\":\"command.pending\"}\r\n\r\n");
}

}  // namespace
}  // namespace varnel::test
