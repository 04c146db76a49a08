// Where a sub terminal looks for its main terminal: host lists, this PC's
// LAN addresses from a scripted table, and the search over hub doubles that
// listen on the same port of several loopback addresses.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeLanAddresses.h"
#include "support/HttpLib.h"
#include "support/LoopbackSockets.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using S = TMultiPosSettingsService;
// Two different tokens keep the two servers apart: this one signs in to the back office, the
// device token goes to a main hub.
constexpr const char* kOfficeToken = "tok-office-hosts";
constexpr const char* kDeviceToken = "devtok-sub-1";

// A main hub's session route on one loopback address: a scripted answer,
// and what each call carried.
class TSessionHub {
 public:
  // The route is registered before the thread starts to listen. Binding happens on the caller's
  // thread, so a taken address throws into the test while no thread exists that would need
  // joining. The constructor returns once the server runs, so a search may start right after it.
  TSessionHub(const std::string& address, int port, int status, std::string body)
      : status_(status), body_(std::move(body)) {
    // The pattern matches any GET path, so a call to a wrong route is still answered and recorded,
    // and the test sees it through Path() instead of a 404.
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // Requests arrive on server threads while the test reads the same fields through the
        // getters, so both sides take the lock. status_ and body_ need none: they are set before
        // the thread starts and not changed afterwards.
        std::lock_guard<std::mutex> g(lock_);
        ++calls_;
        authorization_ = req.get_header_value("Authorization");
        terminalId_ = req.get_header_value("X-Hub-Terminal-Id");
        terminalName_ = req.get_header_value("X-Hub-Terminal-Name");
        path_ = req.path;
      }
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    if (!server_.bind_to_port(address, port)) throw std::runtime_error("cannot bind " + address);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    WaitUntil([this] { return server_.is_running(); });
  }
  ~TSessionHub() {
    // stop() makes listen_after_bind return, and only then can the join end. Destroying a thread
    // that is still joinable would terminate the process.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int Calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
  }
  std::string Authorization() {
    std::lock_guard<std::mutex> g(lock_);
    return authorization_;
  }
  std::string TerminalId() {
    std::lock_guard<std::mutex> g(lock_);
    return terminalId_;
  }
  std::string TerminalName() {
    std::lock_guard<std::mutex> g(lock_);
    return terminalName_;
  }
  std::string Path() {
    std::lock_guard<std::mutex> g(lock_);
    return path_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int status_;
  std::string body_;
  std::mutex lock_;
  int calls_ = 0;
  std::string authorization_, terminalId_, terminalName_, path_;
};

// The store id is pasted in without escaping, so it must not hold quotes or backslashes. hubPort
// is 12021 whatever port the double listens on; the tests pass the real port separately.
std::string MainAnswer(const std::string& storeId) {
  return R"({"ok":true,"role":"main","storeId":")" + storeId + R"(","hubPort":12021})";
}

class HostsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    S::ResetForTests();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore("store-1", kOfficeToken);
    TServerSessionService::EnsureDefaults();
    S::EnsureDefaults();
    // One free port per test, shared by the hubs on 127.0.0.x, since a search takes a list of
    // hosts but a single port.
    port_ = FreeLoopbackPort();
  }
  void TearDown() override {
    // Stops the hubs and joins their threads while the database and the rest of the fixture still
    // exist.
    hubs_.clear();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    DatabaseTest::TearDown();
  }
  static void SignIn() { TServerSessionService::SaveSession(kOfficeToken, "store-1", "Cafe One", "0001"); }
  // Reads the stored row directly, so the expectations cover what was saved and not what a getter
  // makes of it.
  static std::string Setting(const std::string& key) {
    return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", key}});
  }
  // The hubs are held by pointer, so the returned reference stays valid when the vector grows with
  // the next hub. It ends with hubs_.clear().
  TSessionHub& Hub(const std::string& address, int status, const std::string& body) {
    hubs_.push_back(std::make_unique<TSessionHub>(address, port_, status, body));
    return *hubs_.back();
  }
  // Fixes the terminal's name, its id, store-1 and the shared port, so a test states just the
  // hosts and, where it matters, the token. error, stopped and connected are outputs; tests reuse
  // them across calls, which also shows that a later search overwrites what an earlier one left.
  bool Try(const std::string& candidates, const std::string& preferred, std::string& error, bool& stopped,
           std::string& connected, const std::string& token = kDeviceToken) {
    return S::TryMainHosts(candidates, preferred, error, stopped, connected, "Sub One", "sub-terminal-1", "store-1",
                           token, port_);
  }

  TBackOfficeDouble office_;
  TFakeLanAddresses lan_;
  int port_ = 0;
  std::vector<std::unique_ptr<TSessionHub>> hubs_;
};

// Commas, CR and LF all separate entries, and blank ones vanish. Repeats are found ignoring case,
// and the first spelling stays: "main-pos" wins over "MAIN-POS". The limit of eight applies after
// that: "a,A,b,B,c,d,e,f,g,h,i" has eleven entries and nine different ones, so only "i" is lost.
// The count is that of the normalised list, not of the raw text.
TEST(HostListTest, NormalisingSplitsTrimsDropsRepeatsAndKeepsEight) {
  struct TCase {
    const char* Text;
    const char* Normalised;
    int Count;
  };
  const TCase cases[] = {
      {"10.0.0.5, 10.0.0.5,192.168.0.7", "10.0.0.5\r\n192.168.0.7", 2},
      {"  main-pos \r\n\r\nMAIN-POS\nother\r", "main-pos\r\nother", 2},
      {",, \r\n ,", "", 0},
      {"a,b,c,d,e,f,g,h,i,j", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh", 8},
      {"a,A,b,B,c,d,e,f,g,h,i", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh", 8},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(S::NormalizeHostList(c.Text), c.Normalised) << c.Text;
    EXPECT_EQ(S::CountHostList(c.Text), c.Count) << c.Text;
  }
}

// The rows sit on the edges of the ranges: 172.16 to 172.31 is private while 172.15 and 172.32 are
// not, and of 192.168 the nets 56 and 57 are left out while 58 is accepted again. Outer spaces are
// allowed; three or five parts are not.
TEST(HostListTest, UsableLanAddressesArePrivateAndNotTheVirtualMachineNets) {
  struct TCase {
    const char* Address;
    bool Usable;
  };
  const TCase cases[] = {
      {"192.168.0.20", true},  {" 10.1.2.3 ", true},    {"172.16.0.1", true},    {"172.31.255.1", true},
      {"172.15.0.1", false},   {"172.32.0.1", false},   {"8.8.8.8", false},      {"127.0.0.1", false},
      {"0.0.0.0", false},      {"169.254.10.1", false}, {"192.168.56.1", false}, {"192.168.57.9", false},
      {"192.168.58.9", true},  {"10.0.0", false},       {"10.0.0.1.5", false},   {"", false},
      {"-10.0.0.1", false},    {"192.169.0.1", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(S::IsUsableLanIpv4(c.Address), c.Usable) << c.Address;
}

// What the owner may set the main up on: every address a sub could reach,
// the private ones plain, a virtual machine's net and any other address
// with a warning; no dotted IPv4, or one no sub reaches, refused.
TEST(HostListTest, TheMainsAddressIsClassifiedForTheOwnersChoice) {
  using K = S::TMainAddressKind;
  struct TCase {
    const char* Address;
    K Kind;
  };
  const TCase cases[] = {
      {"192.168.0.20", K::Private},        {" 10.1.2.3 ", K::Private},         {"172.16.0.1", K::Private},
      {"172.31.255.254", K::Private},      {"192.168.58.9", K::Private},       {"192.168.56.1", K::VirtualAdapter},
      {"192.168.57.200", K::VirtualAdapter}, {"192.0.2.2", K::NotPrivate},     {"8.8.8.8", K::NotPrivate},
      {"172.15.0.1", K::NotPrivate},       {"172.32.0.1", K::NotPrivate},      {"169.254.10.1", K::NotPrivate},
      {"223.255.255.254", K::NotPrivate},  {"127.0.0.1", K::Unusable},         {"127.8.8.8", K::Unusable},
      {"0.0.0.0", K::Unusable},            {"0.1.2.3", K::Unusable},           {"224.0.0.1", K::Unusable},
      {"255.255.255.255", K::Unusable},    {"256.1.1.1", K::Unusable},         {"10.0.0", K::Unusable},
      {"10.0.0.1.5", K::Unusable},         {"10.0.0.", K::Unusable},           {"10..0.1", K::Unusable},
      {"010.0.0.1", K::Unusable},          {"10.0.0.01", K::Unusable},         {"+10.0.0.1", K::Unusable},
      {"10.0.0.1a", K::Unusable},          {"1000.0.0.1", K::Unusable},        {"main-pos", K::Unusable},
      {"", K::Unusable},                   {"10.0.0.1 ", K::Private},          {"10 .0.0.1", K::Unusable},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(static_cast<int>(S::ClassifyMainAddress(c.Address)), static_cast<int>(c.Kind)) << '"' << c.Address << '"';
}

TEST(HostListTest, WhatTheMainPublishesStartsWithTheOwnersAddress) {
  struct TCase {
    const char* Chosen;
    const char* Discovered;
    const char* Published;
  };
  const TCase cases[] = {
      {"192.0.2.2", "", "192.0.2.2"},
      {"192.168.56.1", "192.168.0.10\r\n10.0.0.4", "192.168.56.1\r\n192.168.0.10\r\n10.0.0.4"},
      {"10.0.0.4", "192.168.0.10\r\n10.0.0.4", "10.0.0.4\r\n192.168.0.10"},
      {"", "192.168.0.10", "192.168.0.10"},
      {"", "", ""},
      {"192.0.2.2", "10.0.0.1\r\n10.0.0.2\r\n10.0.0.3\r\n10.0.0.4\r\n10.0.0.5\r\n10.0.0.6\r\n10.0.0.7\r\n10.0.0.8",
       "192.0.2.2\r\n10.0.0.1\r\n10.0.0.2\r\n10.0.0.3\r\n10.0.0.4\r\n10.0.0.5\r\n10.0.0.6\r\n10.0.0.7"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(S::PublishedLanIpv4List(c.Chosen, c.Discovered), c.Published) << c.Chosen << " + " << c.Discovered;
}

TEST_F(HostsTest, TheOwnerChoosesAmongEveryAddressASubCouldReach) {
  std::string error;
  std::vector<std::string> choices;
  lan_.SetRows({"192.0.2.2", "127.0.0.1", "10.0.0.4", "192.168.56.1", "0.0.0.0", "192.168.0.20", "169.254.3.3",
                "10.0.0.4"});
  S::ListMainAddressChoices(error, choices);
  EXPECT_EQ(error, "");
  EXPECT_EQ(choices, (std::vector<std::string>{"192.168.0.20", "10.0.0.4", "169.254.3.3", "192.0.2.2", "192.168.56.1"}))
      << "private first as published, then the rest by text; loopback, 0.0.0.0 and repeats left out";

  // These addresses all differ, so removing repeats cannot shorten the list; only the limit can
  // cut the three extra ones. The bound comes from the service's constant, so the test follows
  // when that changes.
  std::vector<std::string> many;
  for (int i = 1; i <= S::kMaxMainChoices + 3; ++i) many.push_back("198.51.100." + std::to_string(i));
  lan_.SetRows(many);
  S::ListMainAddressChoices(error, choices);
  EXPECT_EQ(static_cast<int>(choices.size()), S::kMaxMainChoices);

  // choices still holds the full list from the step before, so finding it empty proves that the
  // call clears its output even when it ends with an error.
  lan_.SetRows({"127.0.0.1"});
  S::ListMainAddressChoices(error, choices);
  EXPECT_TRUE(choices.empty());
  EXPECT_EQ(error, "No IPv4 address found");
  lan_.Fail(13);
  S::ListMainAddressChoices(error, choices);
  EXPECT_TRUE(choices.empty());
  EXPECT_EQ(error, "getifaddrs failed (13)");
}

TEST_F(HostsTest, TheLanListIsRankedFilteredAndCutToEight) {
  std::string error, list, first;
  // The rank goes by net: 192.168 first, then 10, then 172.16 to 172.31, whatever order the table
  // has. The virtual machine net, the public, loopback and link-local addresses and the repeat all
  // fall away, leaving three of the eight rows.
  lan_.SetRows({"10.0.0.4", "192.168.0.20", "192.168.56.1", "172.20.1.1", "8.8.8.8", "127.0.0.1", "169.254.3.3",
                "10.0.0.4"});
  S::DiscoverLanIpv4List(error, list);
  EXPECT_EQ(list, "192.168.0.20\r\n10.0.0.4\r\n172.20.1.1");
  EXPECT_EQ(error, "");

  // Nine usable addresses: text order inside a rank (".10" before ".2"); the ninth goes.
  lan_.SetRows({"172.16.0.9", "10.0.0.2", "192.168.0.2", "10.0.0.1", "192.168.0.10", "172.16.0.1", "10.0.0.3",
                "192.168.1.1", "10.0.0.10"});
  S::DiscoverLanIpv4List(error, list);
  EXPECT_EQ(list,
            "192.168.0.10\r\n192.168.0.2\r\n192.168.1.1\r\n10.0.0.1\r\n10.0.0.10\r\n10.0.0.2\r\n10.0.0.3\r\n"
            "172.16.0.1");
  EXPECT_EQ(S::CountHostList(list), 8);
  S::DiscoverFirstLanIpv4(error, first);
  EXPECT_EQ(first, "192.168.0.10");

  struct TFailure {
    std::vector<std::string> Rows;
    int Code;
    const char* Error;
  };
  const TFailure failures[] = {
      {{}, 13, "getifaddrs failed (13)"},
      {{}, 0, "No IP address table"},
      {{"127.0.0.1", "8.8.4.4", "192.168.56.101"}, 0, "No private LAN IPv4 found"},
  };
  for (const TFailure& f : failures) {
    // SetRows has to come before Fail, because setting rows also ends an earlier failure: the
    // second case follows a failure with code 13 and must report an empty table instead. list and
    // first still hold results of the successful calls above, so the empty texts show that both
    // are cleared.
    lan_.SetRows(f.Rows);
    if (f.Code) lan_.Fail(f.Code);
    S::DiscoverLanIpv4List(error, list);
    EXPECT_EQ(error, f.Error);
    EXPECT_EQ(list, "");
    S::DiscoverFirstLanIpv4(error, first);
    EXPECT_EQ(error, f.Error) << "no address: the error stays";
    EXPECT_EQ(first, "");
  }
}

TEST_F(HostsTest, APreferredHostThatRefusesTheTokenStopsTheSearch) {
  // The preferred host is not among the candidates, yet it is asked, and before them. The 401 then
  // ends the search although the next host would have answered with the right store, and stopped
  // tells the caller that trying further hosts is pointless.
  TSessionHub& refusing = Hub("127.0.0.2", 401, R"({"ok":false,"err":"unauthorized"})");
  TSessionHub& good = Hub("127.0.0.4", 200, MainAnswer("store-1"));
  std::string error, connected;
  bool stopped = false;
  EXPECT_FALSE(Try("127.0.0.4", "127.0.0.2", error, stopped, connected));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(error, "토큰 불일치(재페어링 필요)");
  EXPECT_EQ(connected, "");
  EXPECT_EQ(refusing.Calls(), 1);
  EXPECT_EQ(good.Calls(), 0) << "nothing after a 401";
  EXPECT_EQ(refusing.Path(), "/hub/v1/session");
  EXPECT_EQ(refusing.Authorization(), std::string("Bearer ") + kDeviceToken);
  EXPECT_EQ(refusing.TerminalId(), "sub-terminal-1");
  EXPECT_EQ(refusing.TerminalName(), "Sub One");
}

TEST_F(HostsTest, AnotherStoresHubDoesNotStopTheSearchAndTheLastFailureIsReported) {
  // A hub that answers 200 for another store counts as a failed host, not as a refusal, so the
  // search goes on to the next candidate.
  TSessionHub& other = Hub("127.0.0.3", 200, MainAnswer("store-9"));
  TSessionHub& good = Hub("127.0.0.4", 200, MainAnswer("STORE-1"));
  std::string error, connected;
  bool stopped = false;
  EXPECT_TRUE(Try("127.0.0.3\r\n127.0.0.4", "", error, stopped, connected));
  EXPECT_EQ(connected, "127.0.0.4") << "store ids compare ignoring case";
  EXPECT_EQ(error, "");
  EXPECT_FALSE(stopped);
  EXPECT_EQ(other.Calls(), 1);

  // Nothing listens on 127.0.0.5: its refusal is the last failure in one order,
  // the other store's hub in the other.
  EXPECT_FALSE(Try("127.0.0.5,127.0.0.3", "", error, stopped, connected));
  EXPECT_EQ(error, "Hub storeId가 일치하지 않습니다.");
  EXPECT_FALSE(Try("127.0.0.3,127.0.0.5", "", error, stopped, connected));
  EXPECT_NE(error, "Hub storeId가 일치하지 않습니다.");
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(stopped);

  // The preferred host is tried once, first; a hub with no store id answers for any store.
  TSessionHub& anyStore = Hub("127.0.0.6", 200, MainAnswer(""));
  // The preferred host also stands second in the candidates, but its single call shows that it
  // moves to the front. The other hub's count of three comes from the first search and the two
  // failed ones; this search adds none.
  EXPECT_TRUE(Try("127.0.0.3\r\n127.0.0.6", "127.0.0.6", error, stopped, connected));
  EXPECT_EQ(connected, "127.0.0.6");
  EXPECT_EQ(anyStore.Calls(), 1);
  EXPECT_EQ(other.Calls(), 3) << "not asked while the preferred host answers";

  // A token of blanks counts as no token. The count is taken just before the call because this hub
  // already answered an earlier search.
  const int before = good.Calls();
  EXPECT_FALSE(Try("127.0.0.4", "", error, stopped, connected, "  "));
  EXPECT_EQ(error, "기기 토큰이 없습니다. 메인에서 이 기기를 승인해 주세요.");
  EXPECT_EQ(good.Calls(), before) << "no token, no call";
}

TEST_F(HostsTest, ConnectingAsksTheBackOfficeWhenNoCandidateAnswers) {
  SignIn();
  TSessionHub& good = Hub("127.0.0.4", 200, MainAnswer("store-1"));
  Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
       "('multi_pos_main_hosts', '127.0.0.5', 'string', 'x'), ('multi_pos_device_token', :t, 'string', 'x')",
       {{"t", kDeviceToken}});
  TServerSessionService::ClearSettingsCache();
  // The back office knows two addresses, but only the first has a hub. Both end up in the stored
  // host list, while the manual host becomes the one that answered.
  office_.EditMultiPos("store-1", [&](TMultiPosStoreState& m) {
    m.HasMainEndpoint = true;
    m.MainLanIpv4List = {"127.0.0.4", "127.0.0.9"};
    m.MainHubPort = port_;
  });
  std::string error;
  EXPECT_FALSE(S::ConnectToMainHub(false, error)) << "without the lookup the dead candidate is all there is";
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(office_.RequestsTo("GET", "/api/pos/multi-pos/main-endpoint").empty());

  // The first argument allows the back-office lookup. Success does more than connect: it replaces
  // the dead host list, stores host and port as the manual main, switches the manual main on and
  // records the time of the session, so the base URL points at the hub that answered.
  EXPECT_TRUE(S::ConnectToMainHub(true, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(good.Calls(), 1);
  EXPECT_EQ(Setting("multi_pos_main_hosts"), "127.0.0.4\r\n127.0.0.9");
  EXPECT_EQ(Setting("multi_pos_manual_main_host"), "127.0.0.4");
  EXPECT_EQ(Setting("multi_pos_manual_main_port"), std::to_string(port_));
  EXPECT_EQ(Setting("multi_pos_use_manual_main"), "true");
  EXPECT_FALSE(S::GetLastSessionOkAt().empty());
  EXPECT_EQ(S::GetMainBaseUrl(), "http://127.0.0.4:" + std::to_string(port_));

  // Now the remembered host refuses the token: no back-office lookup.
  hubs_.clear();
  // The new hub binds the same address and port as the old one, so the old one had to be stopped
  // first. From here the remembered host answers, but with a 401, and that ends the attempt even
  // though the lookup is allowed.
  Hub("127.0.0.4", 401, R"({"ok":false})");
  office_.ClearRequests();
  EXPECT_FALSE(S::ConnectToMainHub(true, error));
  EXPECT_EQ(error, "토큰 불일치(재페어링 필요)");
  EXPECT_TRUE(office_.RequestsTo("GET", "/api/pos/multi-pos/main-endpoint").empty());
}

// No host is stored and nobody is signed in, so there is no failed host whose error could be
// reported, and the general message stands in for it.
TEST_F(HostsTest, WithoutAnyCandidateTheSearchSaysItTriedThemAll) {
  std::string error;
  EXPECT_FALSE(S::ConnectToMainHub(true, error)) << "signed out: no lookup either";
  EXPECT_EQ(error, "메인 Hub에 연결하지 못했습니다. 후보 IP를 모두 시도했습니다.");
}

TEST_F(HostsTest, ConfiguringASubStoresItsMainAndChecksInOrder) {
  struct TRefusal {
    bool SignedIn;
    const char* Hosts;
    int Port;
    const char* Text;
  };
  // Only the first row runs signed out. SignIn is not undone inside the loop, so a signed-out row
  // placed later would no longer test what it says. Port 65536 is the first value above the range,
  // and " , " is a host list that normalises to nothing.
  const TRefusal refusals[] = {
      {false, "10.0.0.5", 12021, "멀티 POS 설정 변경은 서버 로그인 후에만 가능합니다."},
      {true, " , ", 12021, "메인 주소가 비어 있습니다."},
      {true, "10.0.0.5", 0, "메인 Hub 포트가 올바르지 않습니다."},
      {true, "10.0.0.5", 65536, "메인 Hub 포트가 올바르지 않습니다."},
  };
  for (const TRefusal& r : refusals) {
    if (r.SignedIn) SignIn();
    try {
      S::ConfigureSubConnection(r.Hosts, r.Port, "");
      ADD_FAILURE() << r.Text;
    } catch (const EMultiPosSettingsError& e) {
      EXPECT_STREQ(e.what(), r.Text);
    }
    // A refused call must not leave the terminal half configured: the role stays Standalone after
    // each row, and below the base URL is still empty.
    EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  }
  EXPECT_EQ(S::GetMainBaseUrl(), "");
  // Without a preferred host the first one in the list makes the base URL. In the second call the
  // preferred one is trimmed and takes its place, and the stored list does not change the choice.
  S::ConfigureSubConnection("10.0.0.5, 192.168.0.7", 12100, "");
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Sub);
  EXPECT_EQ(S::GetMainHosts(), "10.0.0.5\r\n192.168.0.7");
  EXPECT_EQ(S::GetMainBaseUrl(), "http://10.0.0.5:12100");
  S::ConfigureSubConnection("10.0.0.5, 192.168.0.7", 12100, " 192.168.0.7 ");
  EXPECT_EQ(S::GetMainBaseUrl(), "http://192.168.0.7:12100");
  EXPECT_TRUE(S::GetUseManualMain());
}

TEST_F(HostsTest, TheMainHostsFallBackToTheManualHost) {
  SignIn();
  EXPECT_EQ(S::GetMainHosts(), "");
  // The manual host serves as the list only while no list is stored; once SetMainHosts has run,
  // the list wins. Setting it again after sign-out raises.
  S::SetManualMainHost(" 10.0.0.8 ");
  EXPECT_EQ(S::GetMainHosts(), "10.0.0.8");
  S::SetMainHosts("10.0.0.1,10.0.0.2");
  EXPECT_EQ(S::GetMainHosts(), "10.0.0.1\r\n10.0.0.2");
  TServerSessionService::ClearSession();
  EXPECT_THROW(S::SetMainHosts("10.0.0.3"), EMultiPosSettingsError);
}

}  // namespace
}  // namespace varnel::test
