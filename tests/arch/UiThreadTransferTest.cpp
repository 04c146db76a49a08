// Every HTTP client of the program refuses a transfer the UI thread asks
// for: each one is driven from the test thread (the program's UI thread)
// against a loopback peer that would answer it, and no byte may reach the
// peer. A source that starts a transfer of its own must be a row here; so
// must a source that opens a printer (a TCP link, a serial port, a spooler
// job), whose prints the printer manager takes off the UI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "backoffice/ServerHttpClient.h"
#include "core/AppThread.h"
#include "core/NetworkThreadGuard.h"
#include "menu/MenuImageDownloader.h"
#include "payments/VanCloudHttp.h"
#include "printing/PrinterCompat.h"
#include "printing/PrinterSerialPort.h"
#include "printing/PrinterTcpLink.h"
#include "support/BackOfficeDouble.h"
#include "support/EventStreamDouble.h"
#include "support/FakeClock.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrinterDoubles.h"
#include "support/TestEnv.h"
#include "weborders/WebOrderRealtimeClient.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "rest of a picture";
constexpr const char* kStore = "store-1";
constexpr const char* kAuth = "auth-1";
const std::string kMain = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// What one client's transfer on the UI thread came to.
struct TOutcome {
  bool ReportedFailure = false;  // the client's own way of saying it did not happen
  int PeerRequests = 0;          // requests that reached the peer
};

class UiThreadTransferTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    TMenuImageDownloader::AllowLoopbackPortForTests(peer_.Port());
    office_.AddStore(kStore, kAuth);
    office_.EditWebOrders(kStore, [](TWebOrderStoreState& w) { w.MainToken = kMain; });
    TServerHttpClient::SetCaFileForTests(stream_.CaFile());
    TServerHttpClient::SetConnectToForTests(stream_.ConnectTo());
    WebOrderRealtimeResetForTests();
    WebOrderRealtimeSetJitterForTests(0);
  }
  void TearDown() override {
    WebOrderRealtimeResetForTests();
    TServerHttpClient::SetCaFileForTests("");
    TServerHttpClient::SetConnectToForTests("");
    TMenuImageDownloader::AllowLoopbackPortForTests(0);
    stream_.Stop();
    peer_.Stop();
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }


 public:
  TOutcome BackOfficeRequest() {
    const int before = peerRequests_;
    TServerHttpClient client;
    client.UseFailover = false;
    bool failed = false;
    try {
      client.Send("GET", peer_.BaseUrl() + "/api/pos/runtime-policy?store=1", "", {});
    } catch (const ETransferOnUiThread&) {
      failed = true;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "another failure than the refusal: " << e.what();
      failed = true;
    }
    return {failed, peerRequests_ - before};
  }

  TOutcome MenuPicture() {
    const int before = peerRequests_;
    const std::string target = temp_->File("picture.png");
    const bool saved = TMenuImageDownloader::Download(peer_.BaseUrl() + "/menu/latte.png", target);
    EXPECT_EQ(fs::exists(target), saved);
    return {!saved, peerRequests_ - before};
  }

  TOutcome CardCloudCall() {
    const int before = peerRequests_;
    TVanHttpCall call;
    call.Method = "POST";
    call.Url = peer_.BaseUrl() + "/v1/orders";
    call.Body = "{}";
    const TVanHttpResponse r = VanHttpSend(call);
    EXPECT_TRUE(!r.Failed() || r.Error.find("refused on the UI thread") != std::string::npos) << r.Error;
    return {r.Failed(), peerRequests_ - before};
  }

  // The worker's whole body on the UI thread: its token request is the back
  // office client's (which takes a user's wait off the UI thread), the stream
  // is its own transfer. The body loops until stopped, so a watcher stops it
  // once the stream was refused or reached the peer.
  TOutcome WebOrderStream() {
    const auto worker = std::make_shared<TWebOrderSseWorker>(office_.BaseUrl(), 3600, 90, "localhost", kMain, kAuth);
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done && std::chrono::steady_clock::now() < deadline) {
        if (stream_.Requests() > 0 || ReadLog().find("WebOrderRealtime: refused on the UI thread") != std::string::npos)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      worker->Stop();
    });
    worker->Execute();
    done = true;
    watcher.join();
    EXPECT_FALSE(office_.RequestsTo("POST", "/api/pos/web-orders/realtime-token").empty())
        << "the token request runs off the UI thread and gets its answer";
    return {ReadLog().find("WebOrderRealtime: stream ended http=0 Network transfer refused on the UI thread: GET "
                           "https://localhost/sse") != std::string::npos,
            stream_.Requests()};
  }

  TOutcome PrinterTcpLink() {
    bool refused = false;
    {
      TPrinterTcpLink link;
      std::string error;
      try {
        link.Connect("127.0.0.1", printer_.Port(), 3000, error);
      } catch (const ETransferOnUiThread&) {
        refused = true;
      }
    }
    EXPECT_TRUE(printer_.WaitForQuiet());
    return {refused, static_cast<int>(printer_.Sessions().size())};
  }

  TOutcome PrinterSerialPort() {
    test::TSerialPrinterDouble printer;
    // Without socat the refusal still comes before the port is looked for.
    const std::string port = printer.Started() ? printer.PortName() : "/dev/ttyS0";
    TPrinterSerialPort serial;
    int error = 0;
    bool refused = false;
    try {
      serial.Open(port, error);
    } catch (const ETransferOnUiThread&) {
      refused = true;
    }
    EXPECT_FALSE(serial.IsOpen());
    return {refused, 0};
  }

  TOutcome PrinterSpooler() {
    TPrinterHandle handle = nullptr;
    bool refused = false;
    try {
      CompatOpenPrinter("varnel-receipt", handle);
    } catch (const ETransferOnUiThread&) {
      refused = true;
    }
    EXPECT_EQ(handle, nullptr);
    return {refused, 0};
  }

 protected:
  test::TTcpPrinterDouble printer_;
  TFakeClock clock_;
  std::atomic<int> peerRequests_{0};
  TLoopbackHttpServer peer_{[this](const httplib::Request&, httplib::Response& res) {
    ++peerRequests_;
    res.set_content(kPng, "image/png");
  }};
  TBackOfficeDouble office_;
  TEventStreamDouble stream_;
};

struct TClientRow {
  const char* Client;  // the name the client gives the guard
  const char* Source;  // the source that starts its transfers, under src/
  TOutcome (UiThreadTransferTest::*Transfer)();
};

const TClientRow kClients[] = {
    {"ServerHttpClient", "backoffice/ServerHttpClient.cpp", &UiThreadTransferTest::BackOfficeRequest},
    {"MenuImageDownloader", "menu/MenuImageDownloader.cpp", &UiThreadTransferTest::MenuPicture},
    {"VanCloudHttp", "payments/VanCloudHttp.cpp", &UiThreadTransferTest::CardCloudCall},
    {"WebOrderRealtime", "weborders/WebOrderRealtimeClient.cpp", &UiThreadTransferTest::WebOrderStream},
    {"PrinterTcpLink", "printing/PrinterTcpLink.cpp", &UiThreadTransferTest::PrinterTcpLink},
    {"PrinterSerialPort", "printing/PrinterSerialPort.cpp", &UiThreadTransferTest::PrinterSerialPort},
    {"PrinterSpooler", "printing/PrinterCompat.cpp", &UiThreadTransferTest::PrinterSpooler},
};

TEST_F(UiThreadTransferTest, EveryHttpClientAndPrinterLinkRefusesATransferOnTheUiThread) {
  ASSERT_TRUE(IsMainThread()) << "the test thread plays the UI thread";
  for (const TClientRow& row : kClients) {
    SCOPED_TRACE(row.Client);
    const TOutcome outcome = (this->*row.Transfer)();
    EXPECT_TRUE(outcome.ReportedFailure);
    EXPECT_EQ(outcome.PeerRequests, 0) << "no byte of a refused transfer reaches the peer";
    const auto seen = TakeUiThreadTransfers();
    ASSERT_FALSE(seen.empty()) << "the guard was never asked";
    for (const std::string& s : seen) EXPECT_EQ(s.rfind(std::string(row.Client) + " ", 0), 0u) << s;
    EXPECT_NE(ReadLog().find(std::string(row.Client) + ": refused on the UI thread: "), std::string::npos);
  }
}

// A new source that starts a transfer of its own (libcurl, an HTTP client of
// cpp-httplib, a printer's socket, terminal device or spooler job) goes
// through the guard and into the table above.
TEST(UiThreadTransferSources, EverySourceThatStartsATransferIsInTheTable) {
  std::set<std::string> listed;
  for (const TClientRow& row : kClients) listed.insert(row.Source);
  std::set<std::string> found;
  const fs::path src = fs::path(SourceDir()) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = text.str();
    const std::string name = entry.path().lexically_relative(src).generic_string();
    // A printer's own I/O lives in printing/; sockets and files elsewhere
    // are hub servers, card terminals, local agents and files.
    const bool printing = name.rfind("printing/", 0) == 0;
    for (const char* start : {"curl_easy_perform(", "curl_multi_perform(", "httplib::Client", "httplib::SSLClient",
                              "cupsCreateDestJob(", "O_NOCTTY", "::socket("}) {
      if (code.find(start) == std::string::npos) continue;
      const std::string_view marker(start);
      if (!printing && (marker == "cupsCreateDestJob(" || marker == "O_NOCTTY" || marker == "::socket(")) continue;
      found.insert(name);
      EXPECT_NE(code.find("CheckTransferOffUiThread("), std::string::npos) << name << " starts transfers unguarded";
    }
  }
  EXPECT_EQ(found, listed)
      << "a client that starts transfers is a row of EveryHttpClientAndPrinterLinkRefusesATransferOnTheUiThread";
}

}  // namespace
}  // namespace varnel::test
