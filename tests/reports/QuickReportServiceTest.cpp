// The quick report's figures over a seeded store day, each checked against
// the sqlite3 shell on the same file; the channel rows, the merged top menus,
// the failure states, the queued printout and the closing summary.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/SqlLayer.h"
#include "core/ChildProcess.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "reports/QuickReportService.h"
#include "support/EscPosTokens.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using S = TDailyQuickReportService;

// Each test gets its own store on a fixed day, seeds rows through the small insert helpers and
// reads them back through the report. Expected figures come either from the sqlite3 shell on the
// same file, which shares no code with the report, or from sums that can be done by hand from
// SeedDay.
class QuickReportServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The clock is fixed at noon on 15 January 2025, so "today" is 20250115 and "yesterday" is
    // 20250114 in every test. The seeds are written for these dates; moving the clock empties the
    // "today" reports.
    SetAppClockSource(&clock_);
    clock_.SetLocal(2025, 1, 15, 12, 0, 0);
  }
  void TearDown() override {
    // The app holds a bare pointer to clock_, a member that dies with the fixture, so it is taken
    // back before anything else is torn down.
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  // The subtotal is derived as total plus discount, so c1 with 12000 and 500 is stored with a
  // subtotal of 12500. placed_at is the same for every order, even those of another day;
  // business_date alone decides which day an order belongs to.
  static void Order(const std::string& id, const std::string& date, int64_t total, int64_t discount = 0,
                    const std::string& status = "COMPLETED", const std::string& parent = "",
                    const std::string& type = "sale", const std::string& pay = "paid") {
    ExecSql("INSERT INTO orders (order_id, order_no, store_profile_id, order_type, order_status, payment_status, "
            "total_amount, subtotal_amount, discount_amount, business_date, parent_table_order_id, placed_at) VALUES ('" +
            id + "', 'N" + id + "', '" + TStoreContextService::GetStoreId() + "', '" + type + "', '" + status + "', '" +
            pay + "', " + std::to_string(total) + ", " + std::to_string(total + discount) + ", " +
            std::to_string(discount) + ", '" + date + "', '" + parent + "', '2025-01-15 10:00:00')");
  }
  // The minor unit is fixed at 2, so a tender of 1250 means 12.50 in the foreign currency, while
  // the amount stays in the store's own. The defaults, no currency and a tender of 0, make an
  // ordinary payment.
  static void Pay(const std::string& id, const std::string& order, const std::string& method, int64_t amount,
                  const std::string& currency = "", int64_t tender = 0) {
    ExecSql("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, tender_currency_code, "
            "tender_minor_unit, tender_amount, paid_at, created_at, updated_at) VALUES ('" + id + "', '" + order +
            "', '" + method + "', " + std::to_string(amount) + ", '" + currency + "', 2, " + std::to_string(tender) +
            ", 'x', 'x', 'x')");
  }
  // The total is that of the whole line, not of one piece. A menuId of "dutch_pay" marks a line as
  // a share of a split bill rather than an item sold.
  static void Item(const std::string& id, const std::string& order, const std::string& name, int qty, int64_t total,
                   const std::string& menuId = "m") {
    ExecSql("INSERT INTO order_items (order_item_id, order_id, menu_id, menu_name_snapshot, quantity, "
            "line_total_amount, created_at, updated_at) VALUES ('" + id + "', '" + order + "', '" + menuId + "', '" +
            name + "', " + std::to_string(qty) + ", " + std::to_string(total) + ", 'x', 'x')");
  }
  // Code, date and pay type are stored just as given, so a test can seed the spellings the report
  // has to bring together, such as "2025-01-15" and "20250115", or "BAEMIN" and "baemin".
  static void Channel(const std::string& id, const std::string& code, const std::string& date,
                      const std::string& payType, int64_t total, int64_t discount = 0,
                      const std::string& status = "COMPLETED") {
    ExecSql("INSERT INTO channel_orders (id, channel_code, channel_order_no, order_timestamp, sale_date, order_status, "
            "pay_type, total_amount_minor, discount_amount_minor, created_at, updated_at) VALUES ('" + id + "', '" +
            code + "', 'no-" + id + "', 'x', '" + date + "', '" + status + "', '" + payType + "', " +
            std::to_string(total) + ", " + std::to_string(discount) + ", 'x', 'x')");
  }
  static void ChannelItem(const std::string& id, const std::string& order, const std::string& name, int qty,
                          int64_t total) {
    ExecSql("INSERT INTO channel_order_items (id, channel_order_id, menu_name, quantity, total_price_minor, "
            "created_at) VALUES ('" + id + "', '" + order + "', '" + name + "', " + std::to_string(qty) + ", " +
            std::to_string(total) + ", 'x')");
  }
  // A day with every kind of order the report must tell apart.
  void SeedDay() {
    // Counted counter sales come to 12000 + 6000 + 4000 + 16250 + 10 × 1000 + 500 = 48750, and
    // channel sales to 15000 + 7000 + 8000 = 30000. Changing any amount here moves the expected
    // 78,750 and the fixed summary text further down.
    Order("c1", "20250115", 12000, 500);
    Pay("c1p", "c1", "card", 12000);
    // The two lines add up to the order's total, 8000 + 4000 = 12000, so sharing the total over
    // the lines by their worth gives the line amounts back unchanged. The hand-computed menu
    // amounts rely on this.
    Item("c1a", "c1", "Latte", 2, 8000);
    Item("c1b", "c1", "Cookie", 1, 4000);
    ExecSql("UPDATE orders SET employee_id_snapshot = 'e1', employee_name_snapshot = 'Kim' WHERE order_id = 'c1'");
    // A table settled in two parts, one of them a Dutch-pay share.
    Order("t1", "20250115", 6000, 0, "COMPLETED", "table-7", "dine_in");
    // Both parts name the same parent, so they make one order in the count while both amounts stay
    // in the total.
    Order("t2", "20250115", 4000, 0, "COMPLETED", "table-7", "dine_in");
    Pay("t1p", "t1", "cash", 6000);
    // Only 3000 is recorded against a part of 4000, and under a method that names neither card nor
    // cash. This one payment feeds both special rows: 3000 unidentified and 1000 payment
    // difference.
    Pay("t2p", "t2", "mixed", 3000);
    Item("t1a", "t1", "Latte", 1, 4000);
    Item("t1b", "t1", "Muffin", 1, 2000);
    Item("t2a", "t2", "Dutch pay 1/2", 1, 4000, "dutch_pay");
    Order("x1", "20250115", 9000, 0, "CANCELLED");
    // Five Lattes on a cancelled order: if they leaked into the menus, Latte would show 9 instead
    // of 4.
    Item("x1a", "x1", "Latte", 5, 20000);
    // The status is in small letters here and in capitals on x1, so both spellings must be kept
    // out of the sales and counted among the cancels.
    Order("x2", "20250115", 3000, 0, "refunded");
    Order("f1", "20250115", 16250);
    // The sale is worth 16250 in store money and was paid with 12.50 USD. It belongs to the cash
    // row and is also listed as foreign cash, without being added twice.
    Pay("f1p", "f1", "cash", 16250, "usd", 1250);
    Item("f1a", "f1", "Cake", 1, 16250);
    Order("old", "20250114", 7000);
    // The mend case: Bagel is 11th at the counter and first with the channels.
    for (int i = 0; i < 10; ++i) {
      // Ten items at three pieces each, together with Latte's three, fill the counter's first ten
      // by quantity. Bagel's single piece is thus outside that list, and a merge done on an
      // already cut list would lose its counter sale.
      const std::string id = "m" + std::to_string(i);
      Order(id, "20250115", 1000);
      Pay(id + "p", id, "card", 1000);
      Item(id + "i", id, "Menu" + std::to_string(i), 3, 1000);
    }
    Order("b1", "20250115", 500);
    Pay("b1p", "b1", "card", 500);
    Item("b1i", "b1", "Bagel ", 1, 500);

    Channel("ch1", "BAEMIN", "2025-01-15", "card", 15000, 1000);
    // This order differs from ch1 in the case of its code, its date format and its blank pay type,
    // and still has to land in the same channel row.
    Channel("ch2", "baemin", "20250115", " ", 7000);
    Channel("ch3", "COUPANG", "20250115", "card", 9000, 0, "cancelled");
    Channel("ch4", "Coupang", "20250115", "online", 8000);
    Channel("ch5", "BAEMIN", "2025-01-14", "card", 99000);
    ChannelItem("ci1", "ch1", "Bagel", 20, 10000);
    ChannelItem("ci2", "ch2", " Latte", 1, 5000);
    // Fifty Bagels on a cancelled channel order, which must not reach the item's quantity.
    ChannelItem("ci3", "ch3", "Bagel", 50, 50000);
  }
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  TFakeClock clock_;
};

TEST_F(QuickReportServiceTest, EveryFigureEqualsTheShellOverTheSameFile) {
  TThreadAppLangScope english(TAppLang::English);
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  SeedDay();
  const TDailyQuickReportData r = S::LoadReport("today", "quantity", "", "", 10);
  ASSERT_EQ(r.Status, 0) << r.ErrorMessage;
  EXPECT_EQ(r.Period.StartDate, "20250115");

  const std::string pos =
      " FROM orders o WHERE o.business_date = '20250115' AND lower(o.payment_status) = 'paid' "
      "AND upper(o.order_status) NOT IN ('CANCELLED', 'REFUNDED')";
  const std::string channels =
      " FROM channel_orders co WHERE replace(co.sale_date, '-', '') = '20250115' "
      "AND upper(co.order_status) NOT IN ('CANCELLED', 'REFUNDED')";
  // 48750 from the counter and 30000 from the channels make 78750.
  const std::string total = Shell("SELECT (SELECT SUM(o.total_amount)" + pos + ") + (SELECT SUM(co.total_amount_minor)" +
                                  channels + ");");
  // NULLIF turns an empty parent into NULL, so COALESCE falls back to the order's own id, while t1
  // and t2 both give "table-7". That makes 14 counter orders, plus 3 channel orders.
  const std::string orders = Shell("SELECT (SELECT COUNT(DISTINCT COALESCE(NULLIF(o.parent_table_order_id, ''), "
                                   "o.order_id))" + pos + ") + (SELECT COUNT(*)" + channels + ");");
  const std::string discount = Shell("SELECT (SELECT SUM(o.discount_amount)" + pos +
                                     ") + (SELECT SUM(co.discount_amount_minor)" + channels + ");");
  EXPECT_EQ(std::to_string(r.Summary.TotalAmount), total);
  EXPECT_EQ(std::to_string(r.Summary.OrderCount), orders);
  EXPECT_EQ(std::to_string(r.Summary.DiscountAmount), discount);
  EXPECT_EQ(r.Summary.OrderCount, 17) << "the table counts once, cancelled, refunded and other days not at all";
  // Both sides divide whole numbers and drop the rest: 78750 / 17 gives 4632.
  EXPECT_EQ(std::to_string(r.AverageTicket), Shell("SELECT " + total + " / " + orders + ";"));

  // Payment rows: methods by amount, channels, then the two special rows.
  std::vector<std::string> keys;
  for (const auto& row : r.Payments.Rows) keys.push_back(row.PaymentMethod);
  // Card at 22500 stands before cash at 22250, and the channels follow as their own group under
  // lower-case codes. The two special rows come last whatever their amounts.
  EXPECT_EQ(keys, (std::vector<std::string>{"card", "cash", "baemin", "coupang", "unidentified",
                                            "payment_difference"}));
  EXPECT_EQ(std::to_string(r.Payments.Rows[0].TotalAmount),
            Shell("SELECT SUM(p.amount) FROM order_payments p JOIN orders o ON o.order_id = p.order_id WHERE "
                  "p.payment_method = 'card' AND o.business_date = '20250115' AND upper(o.order_status) NOT IN "
                  "('CANCELLED', 'REFUNDED');"));
  EXPECT_EQ(r.Payments.Rows[2].OrderCount, 2) << "both pay types of one channel in one row";
  EXPECT_EQ(std::to_string(r.Payments.Rows[2].TotalAmount),
            Shell("SELECT SUM(co.total_amount_minor)" + channels + " AND lower(co.channel_code) = 'baemin';"));
  EXPECT_EQ(r.Payments.Rows[5].TotalAmount, 1000);
  // The difference row is what closes the sum: the other five rows give 77750, and the 1000
  // missing from t2's payment brings them to 78750.
  EXPECT_EQ(r.Payments.TotalAmount, r.Summary.TotalAmount);

  ASSERT_FALSE(r.OrderTypes.Rows.empty());
  // Delivery stands last although its 30000 is more than the 10000 of dine_in, so the channel row
  // is appended and not sorted in.
  const TAiOrderTypeRow& delivery = r.OrderTypes.Rows.back();
  EXPECT_EQ(delivery.OrderType, "delivery");
  EXPECT_EQ(std::to_string(delivery.OrderCount), Shell("SELECT COUNT(*)" + channels + ";"));
  EXPECT_EQ(r.OrderTypes.TotalAmount, r.Summary.TotalAmount);

  ASSERT_EQ(r.Employees.Rows.size(), 2u);
  // Orders without an employee are gathered in one row. At the counter they come to 48750 - 12000
  // = 36750, which puts them ahead of Kim's 12000.
  EXPECT_EQ(r.Employees.Rows[0].EmployeeName, "Unassigned");
  EXPECT_EQ(r.Employees.Rows[1].EmployeeName, "Kim");

  // Top menus: channel items merged by trimmed name; Bagel keeps its counter sale.
  ASSERT_EQ(r.TopMenus.Rows.size(), 10u);
  // The merge compares trimmed names but shows the counter's spelling, so the trailing space
  // stays.
  EXPECT_EQ(r.TopMenus.Rows[0].MenuName, "Bagel ");
  EXPECT_EQ(std::to_string(r.TopMenus.Rows[0].TotalQty),
            Shell("SELECT (SELECT SUM(quantity) FROM order_items WHERE trim(menu_name_snapshot) = 'Bagel') + "
                  "(SELECT SUM(i.quantity) FROM channel_order_items i JOIN channel_orders co ON co.id = "
                  "i.channel_order_id WHERE trim(i.menu_name) = 'Bagel' AND upper(co.order_status) NOT IN "
                  "('CANCELLED', 'REFUNDED'));"));
  // The counter's 500 plus the channel line's own 10000; the line is taken at its price although
  // ch1's total is 15000.
  EXPECT_EQ(r.TopMenus.Rows[0].TotalAmount, 10500);
  EXPECT_EQ(r.TopMenus.Rows[1].MenuName, "Latte");
  // Two from c1, one from t1 and one from ch2, whose name starts with a space.
  EXPECT_EQ(r.TopMenus.Rows[1].TotalQty, 4);
  EXPECT_EQ(r.TopMenus.Rows[9].Rank, 10);
  for (const auto& row : r.TopMenus.Rows) EXPECT_NE(row.MenuName, "Dutch pay 1/2");

  // The sort key is accepted with spaces around it and in any case, and a limit of 0 still gives a
  // list. By amount, Latte's 17000 stands just before Cake's 16250.
  const TDailyQuickReportData byAmount = S::LoadReport("today", " AMOUNT ", "", "", 0);
  EXPECT_EQ(byAmount.TopMenus.SortKey, "amount");
  EXPECT_EQ(byAmount.TopMenus.Rows[0].MenuName, "Latte");
  EXPECT_EQ(byAmount.TopMenus.Rows[1].MenuName, "Cake");
  EXPECT_EQ(S::LoadReport("today", "price", "", "", 50).TopMenus.Rows.size(), 15u) << "at most 20, all 15 here";
  // An unknown sort key falls back to quantity and is reported back as such.
  EXPECT_EQ(S::LoadReport("today", "price", "", "", 50).TopMenus.SortKey, "quantity");
  EXPECT_EQ(S::LoadReport("today", "quantity", "", "", 3).TopMenus.Rows.size(), 3u);

  // A range takes both sale-date spellings and both days.
  const TDailyQuickReportData range = S::LoadReport("custom", "quantity", "20250114", "20250115", 10);
  // The day before adds the counter order of 7000 and ch5 with 99000, whose date is written with
  // dashes.
  EXPECT_EQ(range.Summary.TotalAmount, r.Summary.TotalAmount + 7000 + 99000);
}

TEST_F(QuickReportServiceTest, AnEmptyDayAChannelOnlyDayAndTheFailures) {
  TThreadAppLangScope english(TAppLang::English);
  const TDailyQuickReportData empty = S::LoadReport("today", "quantity", "", "", 10);
  // A day without sales is a good report with zeros, not a failure, and its average is 0 rather
  // than a division by no orders.
  EXPECT_EQ(empty.Status, 0);
  EXPECT_EQ(empty.Summary.TotalAmount, 0);
  EXPECT_EQ(empty.AverageTicket, 0);
  EXPECT_TRUE(empty.Payments.Rows.empty());
  EXPECT_TRUE(empty.OrderTypes.Rows.empty());

  Channel("ch1", "YOGIYO", "20250115", "card", 9000);
  Channel("ch2", "", "20250115", "", 3000);
  const TDailyQuickReportData only = S::LoadReport("today", "quantity", "", "", 10);
  EXPECT_EQ(only.Summary.OrderCount, 2);
  EXPECT_EQ(only.Summary.SubtotalAmount, 12000);
  EXPECT_EQ(only.AverageTicket, 6000);
  ASSERT_EQ(only.Payments.Rows.size(), 2u);
  EXPECT_EQ(only.Payments.Rows[0].PaymentMethod, "yogiyo");
  // An order with neither a channel code nor a pay type still gets a row, named "online", so its
  // 3000 is not lost from the payments.
  EXPECT_EQ(only.Payments.Rows[1].PaymentMethod, "online");
  ASSERT_EQ(only.OrderTypes.Rows.size(), 1u);

  // No channel table: the counter figures stay, the report says it failed.
  Order("c1", "20250115", 5000);
  Item("c1a", "c1", "Tea", 1, 5000);
  // The tables go from the options up to the orders, so that with foreign keys enforced no drop
  // leaves rows pointing at a missing parent.
  ExecSql("DROP TABLE channel_order_item_options");
  ExecSql("DROP TABLE channel_order_items");
  ExecSql("DROP TABLE channel_orders");
  const TDailyQuickReportData failed = S::LoadReport("today", "quantity", "", "", 10);
  // Status 2 means the channel part failed after the counter part was read; 0 is a full report and
  // 1 is no database.
  EXPECT_EQ(failed.Status, 2);
  EXPECT_FALSE(failed.ErrorMessage.empty());
  EXPECT_EQ(failed.ErrorMessage.find("channel_orders"), std::string::npos) << "the database's words stay in the log";
  EXPECT_NE(ReadLog().find("QuickReport: failed: "), std::string::npos);
  EXPECT_NE(ReadLog().find("channel_orders"), std::string::npos);
  EXPECT_EQ(failed.Summary.TotalAmount, 5000);
  EXPECT_EQ(failed.TopMenus.Rows.size(), 1u);
  // One sale of 5000 would give an average of 5000, yet it stays 0, since it is not worked out
  // when the channel figures are missing.
  EXPECT_EQ(failed.AverageTicket, 0);
}

TEST_F(QuickReportServiceTest, WithoutADatabaseTheReportSaysSoAndStaysEmpty) {
  Order("c1", "20250115", 5000);
  dmDatabase->Connection().Close();
  const TDailyQuickReportData r = S::LoadReport("yesterday", "quantity", "", "", 10);
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(r.ErrorMessage.empty());
  // The period is worked out from the clock, not the database, so the report can still name its
  // day.
  EXPECT_EQ(r.Period.StartDate, "20250114");
  EXPECT_EQ(r.Summary.TotalAmount, 0);
  EXPECT_EQ(r.AverageTicket, 0);
  EXPECT_TRUE(r.Payments.Rows.empty());
  // Opened again so that the teardown finds the connection as the setup left it.
  dmDatabase->Connection().Open();
}

TEST_F(QuickReportServiceTest, APrintoutIsQueuedOnlyWithAReceiptPrinterAndReachesIt) {
  TThreadAppLangScope english(TAppLang::English);
  std::string error;
  EXPECT_FALSE(S::PrintReport({0x1B, 0x40}, error));
  EXPECT_EQ(error, "Receipt printer is not configured.");

  TTcpPrinterDouble printer;
  TPrinterProfile p = TcpReceiptPrinter(printer.Port());
  p.IsEnabled = false;
  TPrinterProfileRepository::Upsert(p);
  // A printer that is saved but switched off counts as none.
  EXPECT_FALSE(S::PrintReport({0x1B, 0x40}, error));
  p.IsEnabled = true;
  TPrinterProfileRepository::Upsert(p);
  const TPrintBytes doc = {0x1B, 0x40, 'Q', 'R', '\n'};
  ASSERT_TRUE(S::PrintReport(doc, error)) << error;
  // The string still held the refusal from before, so this shows that a successful call clears it.
  EXPECT_TRUE(error.empty());
  // PrintReport returns once the job is queued and the bytes arrive later, so the test waits for
  // them. The exact count that follows shows that the two refused calls queued nothing.
  ASSERT_TRUE(WaitUntil([&] { return printer.JobCount() >= 1; }));
  ASSERT_EQ(printer.JobCount(), 1u);
  const std::vector<uint8_t> bytes = printer.JobBytes();
  // The text is searched for inside the job, so other bytes may be sent around it.
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("QR\n"), std::string::npos);
}

TEST_F(QuickReportServiceTest, TheSummaryTextMatchesItsFixtureByteForByte) {
  TThreadAppLangScope english(TAppLang::English);
  SeedDay();
  TDailyQuickReportData r = S::LoadReport("today", "quantity", "", "", 10);
  ASSERT_EQ(r.Status, 0);
  const std::string text = S::BuildShareText(r);
  // The cancel line is 9000 + 3000 from the two counter orders; the cancelled channel order is not
  // in it. The twelve card payments are c1, the ten menu orders and b1. "Bagel" has two spaces
  // after it because its stored name ends in one. Menu0 takes third place among ten items equal in
  // quantity and amount, by name.
  const std::string expected =
      "[Varnel AI] 📊 Sales & Closing Summary (Corte de Caja)\r\n"
      "Period / Periodo: 2025-01-15 (Today)\r\n"
      "────────────────────\r\n"
      "• Net Sales / Ventas Netas: 78,750 KRW\r\n"
      "• Total Orders / Pedidos: 17\r\n"
      "• Avg. Ticket / Ticket Promedio: 4,632 KRW\r\n"
      "• Discounts / Descuentos: -1,500 KRW\r\n"
      "• Cancel & Refund / Cancelaciones y Reembolsos: 2 (12,000 KRW)\r\n"
      "[Payment Breakdown / Desglose de Pagos]\r\n"
      "• Card / Tarjeta: 22,500 KRW (12)\r\n"
      "• Cash / Efectivo: 22,250 KRW (2)\r\n"
      "• Baemin: 22,000 KRW (2)\r\n"
      "• Coupang Eats: 8,000 KRW (1)\r\n"
      "• Payment method unknown: 3,000 KRW (1)\r\n"
      "• Payment record difference: 1,000 KRW\r\n"
      "  · Foreign Cash / Efectivo Divisa (USD): 12.50 USD (≈ 16,250 KRW, 1)\r\n"
      "[Top 3 Items / Más Vendidos]\r\n"
      "1. Bagel  x21 (10,500 KRW)\r\n"
      "2. Latte x4 (17,000 KRW)\r\n"
      "3. Menu0 x3 (1,000 KRW)";
  EXPECT_EQ(text, expected);

  // No discount, no cancels and no top menus leave their lines out.
  r.CancelRefundCount = 0;
  // The loaded report is changed in place, since the text is built from these fields and not from
  // a new read of the orders.
  r.Summary.DiscountAmount = 0;
  r.TopMenus.Rows.clear();
  r.Payments.Rows.clear();
  // Different start and end dates give "start ~ end", where a single day is written once.
  r.Period = {"Last 7 days", "20250101", "20250107"};
  // The store as its receipts name it: the name a new database starts with
  // is no store's, the signed-in store's stands in until one is saved.
  ExecSql("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES ('" +
          TStoreContextService::GetStoreId() + "', 'Local Store', 'x', 'x')");
  EXPECT_EQ(S::BuildShareText(r).find("Store / Tienda"), std::string::npos);
  TServerSessionService::SetAppSetting("server_store_name", "Varnel Seongsu");
  EXPECT_NE(S::BuildShareText(r).find("Store / Tienda: Varnel Seongsu\r\n"), std::string::npos);
  ExecSql("UPDATE store_profiles SET store_name = '  Cafe Varnel ' WHERE store_profile_id = '" +
          TStoreContextService::GetStoreId() + "'");
  // The saved name now wins over the signed-in store's and is trimmed before it is printed.
  const std::string shorter = S::BuildShareText(r);
  EXPECT_NE(shorter.find("Store / Tienda: Cafe Varnel\r\n"), std::string::npos) << shorter;
  EXPECT_NE(shorter.find("Period / Periodo: 2025-01-01 ~ 2025-01-07 (Last 7 days)\r\n"), std::string::npos);
  EXPECT_EQ(shorter.find("Discounts"), std::string::npos);
  EXPECT_EQ(shorter.find("Cancel & Refund"), std::string::npos);
  EXPECT_EQ(shorter.find("Top 3"), std::string::npos);
  // The foreign tender is still in the report, so ending here also shows that its line is dropped
  // when there are no payment rows.
  EXPECT_TRUE(shorter.ends_with("[Payment Breakdown / Desglose de Pagos]\r\n• No data / Sin datos")) << shorter;

  // The link's query is the text percent-encoded as python's quote(safe='') does it.
  const std::string link = S::ShareLink(expected);
  ASSERT_TRUE(link.starts_with("https://wa.me/?text="));
  TTempDir dir;
  // The text goes to python through a file, and newline='' there keeps each \r\n whole; otherwise
  // the carriage returns would be missing from the expected encoding.
  WriteFileBytes(dir.File("text"), expected);
  const auto py = RunChildProcess({"/usr/bin/python3", "-c",
                                   "import sys, urllib.parse; "
                                   "sys.stdout.write(urllib.parse.quote(open(sys.argv[1], encoding='utf-8', "
                                   "newline='').read(), safe=''))",
                                   dir.File("text")},
                                  30000);
  const std::string quoted = py.StdOut;
  // Fails here when python gave no output, before the comparison could be mistaken for an encoding
  // error.
  ASSERT_FALSE(quoted.empty());
  EXPECT_EQ(link.substr(std::string("https://wa.me/?text=").size()), quoted);
}

}  // namespace
}  // namespace varnel::test
