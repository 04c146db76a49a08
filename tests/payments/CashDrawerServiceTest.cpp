// The cash drawer: when it opens (the trigger rules), the pulse that reaches
// the receipt printer through the print pool or directly, and one
// cash_drawer_events row for each opening.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "i18n/AppLanguage.h"
#include "payments/CashDrawerService.h"
#include "payments/PaymentsTestSupport.h"
#include "printing/PrintPoolService.h"

namespace varnel::test {
namespace {

// A raw TCP receipt printer on loopback that keeps every byte it receives.
class TLoopbackPrinter {
 public:
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back into
  // port_. The socket is already listening when the thread starts, so a client may connect as soon
  // as the constructor returns, even before Serve reaches accept.
  TLoopbackPrinter() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // shutdown makes the blocked accept in Serve fail, which ends its loop; without that the join
  // could wait forever. A connection still being read holds the join until its peer closes.
  ~TLoopbackPrinter() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  // The bytes once the expected number arrived, or what came within the wait.
  std::vector<uint8_t> Bytes(size_t expected) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before any waiting, so bytes that came earlier count and an expected
    // size of 0 returns at once. The whole buffer is returned, so a surplus already read shows up
    // in the comparison.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return bytes_.size() >= expected; });
    return bytes_;
  }
  size_t Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_.size();
  }

 private:
  // Connections are served one after another, and their bytes go into the same buffer. Two pulses
  // sent over separate connections therefore read as one run of ten bytes.
  void Serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      uint8_t buf[256];
      ssize_t n;
      while ((n = recv(c, buf, sizeof buf, 0)) > 0) {
        // The lock covers the append but not recv, so Bytes can look at the buffer while this
        // thread waits for data.
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.insert(bytes_.end(), buf, buf + n);
        changed_.notify_all();
      }
      close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_ and not cleared during the printer's life, so expected sizes are cumulative:
  // 5 after one pulse, 10 after two.
  std::vector<uint8_t> bytes_;
};

// The pulse for one opening, five bytes long. The tests compare the complete buffer with it, so a
// second or a partial pulse fails them.
const std::vector<uint8_t> kKick = {0x1B, 0x70, 0x00, 0x19, 0xFA};

// Starts with automatic opening switched on and a printer already listening. The listener is
// unknown to the service until a test calls ReceiptPrinter with its port.
class CashDrawerTest : public PaymentsDbTest {
 protected:
  void SetUp() override {
    PaymentsDbTest::SetUp();
    Setting("cash_drawer_auto_open", "true");
  }
  // Queued jobs are waited for before the base fixture is taken down, so that a job does not run
  // on after the state it was queued under.
  void TearDown() override {
    TPrintPoolService::WaitForPendingJobs(10000);
    PaymentsDbTest::TearDown();
  }
  // REPLACE lets a test overwrite the value SetUp stored. The value is text, and the tests use
  // several spellings: "true", "1", "false" and "off".
  static void Setting(const std::string& key, const std::string& value) {
    test::Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
               "(:k, :v, 'boolean', 't')",
               {{"k", key}, {"v", value}});
  }
  // A plain INSERT with a fixed printer_id, so a test calls it once and changes the row with
  // UPDATE afterwards. The port is kept in connection_value2.
  static void ReceiptPrinter(int port, bool enabled = true) {
    test::Exec(
        "INSERT INTO printer_profiles (printer_id, printer_role, profile_code, display_name, connection_type, "
        "connection_value1, connection_value2, is_enabled, sort_order, created_at, updated_at) VALUES "
        "('receipt_main_id', 'receipt', 'receipt_main', 'Receipt', 'tcp', '127.0.0.1', :port, :enabled, 0, 't', "
        "'t')",
        {{"port", std::to_string(port)}, {"enabled", enabled ? "1" : "0"}});
  }
  static TOrderPaymentEntry Tender(const std::string& method, int64_t amount) {
    TOrderPaymentEntry e;
    e.PaymentMethod = method;
    e.Amount = amount;
    return e;
  }
  // The nullable columns go through IFNULL because one NULL would turn the whole concatenation
  // into NULL. The final field is 1 when both timestamps are equal. A manual opening reads
  // "open|manual|null|local-default-terminal|null|null|1": no order, reason or shift.
  static std::string Events() {
    return Column(
        "SELECT event_type || '|' || trigger_source || '|' || IFNULL(order_id, 'null') || '|' || "
        "IFNULL(terminal_id, 'null') || '|' || IFNULL(reason_text, 'null') || '|' || IFNULL(shift_session_id, "
        "'null') || '|' || (occurred_at = created_at) FROM cash_drawer_events ORDER BY created_at, rowid");
  }
  // What the pool sent once its queue is empty.
  std::vector<uint8_t> Sent(size_t expected) {
    // An empty queue does not mean that the listener's thread has read everything, so Bytes still
    // waits for the expected count.
    TPrintPoolService::WaitForPendingJobs(10000);
    return printer_.Bytes(expected);
  }

  TLoopbackPrinter printer_;
  // The expected messages are the English texts, so the test's thread keeps this language for as
  // long as the fixture lives.
  TThreadAppLangScope english_{TAppLang::English};
};

TEST(CashDrawerRulesTest, PaymentTriggers) {
  const auto tender = [](const char* m, int64_t a) {
    TOrderPaymentEntry e;
    e.PaymentMethod = m;
    e.Amount = a;
    return e;
  };
  // Entries outrank the method and names match in any case: the first row opens for its cash entry
  // although the method is "mixed", while a points entry gives no trigger although the method is
  // "cash". The method counts when there are no entries.
  const struct {
    const char* name;
    std::vector<TOrderPaymentEntry> payments;
    const char* method;
    bool openOnCard, autoOpen;
    const char* trigger;
  } cases[] = {
      {"cash and card, card off", {tender("cash", 5000), tender("CARD", 9500)}, "mixed", false, true, "cash_payment"},
      {"card only, card off", {tender("card", 9500)}, "card", false, true, ""},
      {"card only, card on", {tender("Card", 9500)}, "card", true, true, "card_payment"},
      {"cash, auto off", {tender("cash", 5000)}, "cash", true, false, ""},
      {"no entries: the method decides", {}, "CASH", false, true, "cash_payment"},
      {"no entries, card", {}, "card", true, true, "card_payment"},
      {"entries win over the method", {tender("points", 100)}, "cash", true, true, ""},
      {"custom tender", {tender("voucher", 100)}, "voucher", true, true, ""},
  };
  for (const auto& c : cases) {
    // Starting from "x" proves that the function writes its result even when there is no trigger;
    // an untouched value would fail the rows that expect an empty one.
    std::string trigger = "x";
    TCashDrawerService::DecidePaymentTrigger(c.payments, c.method, c.openOnCard, c.autoOpen, trigger);
    EXPECT_EQ(trigger, c.trigger) << c.name;
  }
  // A refund needs a cash entry above zero: card 100 with cash 50 gives "cash_refund", cash 0
  // gives nothing.
  const struct {
    std::vector<TOrderPaymentEntry> payments;
    bool enabled;
    const char* trigger;
  } refunds[] = {
      {{tender("card", 100), tender("CASH", 50)}, true, "cash_refund"},
      {{tender("cash", 0)}, true, ""},
      {{tender("card", 100)}, true, ""},
      {{tender("cash", 50)}, false, ""},
  };
  for (const auto& c : refunds) {
    std::string trigger = "x";
    TCashDrawerService::DecideRefundTrigger(c.payments, c.enabled, trigger);
    EXPECT_EQ(trigger, c.trigger);
  }
}

TEST_F(CashDrawerTest, AQueuedOpeningSendsTheKickAndRecordsOneEvent) {
  ReceiptPrinter(printer_.Port());
  TCashDrawerService::OpenAfterPayment({Tender("cash", 5000), Tender("card", 9500)}, "mixed", "order-1");
  EXPECT_EQ(Sent(5), kKick);
  EXPECT_EQ(Events(), "open|cash_payment|order-1|local-default-terminal|null|null|1");

  // Card only with open-on-card off, and payments of nothing: no pulse, no row.
  TCashDrawerService::OpenAfterPayment({Tender("card", 9500)}, "card", "order-2");
  // Switched on after order-2, so that order was refused with the setting off. Order-3 is then
  // refused for its zero amount, and order-4 below opens because the setting stays on.
  Setting("cash_drawer_open_on_card", "1");
  TCashDrawerService::OpenAfterPayment({Tender("cash", 0)}, "cash", "order-3");
  EXPECT_EQ(Sent(5).size(), 5u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_drawer_events"), 1);

  TCashDrawerService::AutoOpenAfterPayment({Tender("card", 9500)}, "card", "order-4");
  // The printer still holds the first pulse, so the second opening is checked as ten bytes in all.
  std::vector<uint8_t> both = kKick;
  both.insert(both.end(), kKick.begin(), kKick.end());
  EXPECT_EQ(Sent(10), both);
  EXPECT_EQ(Text("SELECT trigger_source || '|' || order_id FROM cash_drawer_events ORDER BY rowid DESC"),
            "card_payment|order-4");
}

TEST_F(CashDrawerTest, WithoutAReceiptPrinterNothingIsQueuedOrRecorded) {
  TCashDrawerService::AutoOpenAfterPayment({Tender("cash", 5000)}, "cash", "order-9");
  EXPECT_NE(ReadLog().find("[CashDrawer] auto open skipped: no receipt printer (order order-9)"), std::string::npos);
  TCashDrawerService::OpenAfterRefund("order-9");
  std::string message;
  EXPECT_FALSE(TCashDrawerService::OpenManually(message));
  EXPECT_EQ(message, "Configure the receipt printer. The cash drawer connects to the receipt printer.");
  EXPECT_FALSE(TCashDrawerService::TestOpen(message));
  EXPECT_EQ(message, "Configure the receipt printer. The cash drawer connects to the receipt printer.");

  // A disabled printer is no printer.
  ReceiptPrinter(printer_.Port(), false);
  TCashDrawerService::AutoOpenAfterPayment({Tender("cash", 5000)}, "cash", "order-10");
  EXPECT_FALSE(TCashDrawerService::OpenManually(message));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_drawer_events"), 0);
  // Expecting 0 bytes makes this return as soon as the queue is empty, with whatever arrived by
  // then.
  EXPECT_EQ(Sent(0).size(), 0u);
}

TEST_F(CashDrawerTest, TheCashiersCommandOpensWhateverTheSettingsSay) {
  Setting("cash_drawer_auto_open", "false");
  ReceiptPrinter(printer_.Port());
  TCashDrawerService::AutoOpenAfterPayment({Tender("cash", 5000)}, "cash", "order-1");
  // A successful opening has to clear the message, which the "x" makes visible.
  std::string message = "x";
  EXPECT_TRUE(TCashDrawerService::OpenManually(message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(Sent(5), kKick);
  EXPECT_EQ(Events(), "open|manual|null|local-default-terminal|null|null|1");
}

TEST_F(CashDrawerTest, ARefundOpensForCashPaymentsOnly) {
  ReceiptPrinter(printer_.Port());
  // OpenAfterRefund gets only an order id, so the payments have to be in the database. The two
  // orders differ in their payment method alone.
  test::Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('o-cash', 'local-default-store', 't')");
  test::Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('o-card', 'local-default-store', 't')");
  test::Exec(
      "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
      "updated_at) VALUES ('p1', 'o-cash', 'cash', 3000, 't', 't', 't'), ('p2', 'o-card', 'card', 3000, 't', 't', "
      "'t')");
  // The card order goes first: had it opened the drawer, the single pulse and single row expected
  // below would not match.
  TCashDrawerService::OpenAfterRefund("o-card");
  TCashDrawerService::OpenAfterRefund("o-cash");
  EXPECT_EQ(Sent(5), kKick);
  EXPECT_EQ(Events(), "open|cash_refund|o-cash|local-default-terminal|null|null|1");

  Setting("cash_drawer_auto_open", "off");
  TCashDrawerService::OpenAfterRefund("o-cash");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_drawer_events"), 1);
}

TEST_F(CashDrawerTest, TheSettingsTestPrintsDirectlyAndReportsTheResult) {
  ReceiptPrinter(printer_.Port());
  std::string message;
  ASSERT_TRUE(TCashDrawerService::TestOpen(message));
  EXPECT_EQ(message,
            "The open command was sent. If the drawer does not open, check that its cable is connected to the receipt "
            "printer.");
  // Read without waiting for the pool, since this command does not go through it. Bytes still
  // waits for the listener's thread.
  EXPECT_EQ(printer_.Bytes(5), kKick);
  EXPECT_EQ(Events(), "open|settings_test|null|local-default-terminal|null|null|1");

  // A printer nobody listens on.
  int closedPort = 0;
  {
    // Leaving the block closes the listener, which leaves a port number that was valid a moment
    // ago and now refuses connections.
    TLoopbackPrinter gone;
    closedPort = gone.Port();
  }
  test::Exec("UPDATE printer_profiles SET connection_value2 = :p", {{"p", std::to_string(closedPort)}});
  EXPECT_FALSE(TCashDrawerService::TestOpen(message));
  // rfind with position 0 tests for a prefix, so the port and whatever follows it are left open.
  EXPECT_EQ(message.rfind("The open command was not sent. Check the receipt printer connection.\r\ntcp 127.0.0.1:", 0),
            0u)
      << message;
  // Still the one row of the successful test: a failed one records nothing.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_drawer_events"), 1);
}

TEST_F(CashDrawerTest, AnEventThatCannotBeWrittenIsLoggedAndTheOpeningGoesOn) {
  ReceiptPrinter(printer_.Port());
  // Without its table the event insert must fail, yet the command still returns true and the pulse
  // still goes out; the log entry is the trace that remains.
  test::Exec("DROP TABLE cash_drawer_events");
  std::string message;
  EXPECT_TRUE(TCashDrawerService::OpenManually(message));
  EXPECT_EQ(Sent(5), kKick);
  EXPECT_NE(ReadLog().find("[CashDrawer] event not recorded (): "), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
