// Printer profiles in printer_profiles: round trips, the receipt printer and
// usable kitchen printers, the encoding kept apart from upserts, route rules
// going with their printer; and the connection helpers.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "core/SchemaUpgrade.h"
#include "i18n/AppLanguage.h"
#include "printing/PrinterProfileRepository.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using test::Count;
using test::Exec;
using test::Text;

// The repository tests build their rows with Kitchen, change the few fields they are about, send
// them through the static repository calls and read them back through the repository or with plain
// SQL. The fixture empties printer_profiles first, so counts and list order depend only on rows
// the test wrote. A profile from Kitchen is enabled and has both a host and a port, so it counts
// as usable until a test spoils one of these. The last test uses no database: it checks the
// connection helpers and sets the language it needs itself.
TPrinterProfile Kitchen(const std::string& id, const std::string& code, int sort) {
  TPrinterProfile p;
  p.PrinterId = id;
  p.PrinterRole = "kitchen";
  p.ProfileCode = code;
  p.DisplayName = "주방 " + id;
  p.ConnectionType = "tcp";
  p.ConnectionValue1 = "192.168.0.50";
  p.ConnectionValue2 = "9100";
  p.PaperWidthMm = 80;
  p.IsEnabled = true;
  p.SortOrder = sort;
  p.StationCode = "POS1";
  return p;
}

class PrinterProfileRepositoryTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because the DELETE needs a database to work on. Rows
    // already in the table would upset the exact counts and orders below.
    DatabaseTest::SetUp();
    Exec("DELETE FROM printer_profiles");
  }
};

TEST_F(PrinterProfileRepositoryTest, ProfilesRoundTripAndKeepCreationAndEncoding) {
  TPrinterProfile p = Kitchen("k1", "HOT", 2);
  p.FallbackPrinterId = "k2";
  p.ConnectionValue1 = " 10.0.0.9 ";  // stored as given
  p.CreatedAt = "ignored";
  TPrinterProfileRepository::Upsert(p);
  TPrinterProfile read;
  TPrinterProfileRepository::GetById("k1", read);
  EXPECT_EQ(read.PrinterRole, "kitchen");
  EXPECT_EQ(read.ProfileCode, "HOT");
  EXPECT_EQ(read.DisplayName, "주방 k1");
  EXPECT_EQ(read.ConnectionType, "tcp");
  EXPECT_EQ(read.ConnectionValue1, " 10.0.0.9 ");
  EXPECT_EQ(read.ConnectionValue2, "9100");
  EXPECT_EQ(read.PaperWidthMm, 80);
  EXPECT_TRUE(read.IsEnabled);
  EXPECT_EQ(read.SortOrder, 2);
  EXPECT_EQ(read.StationCode, "POS1");
  EXPECT_EQ(read.FallbackPrinterId, "k2");
  EXPECT_EQ(read.TextEncoding, "cp949");
  // The creation time is not the caller's to choose. Only the difference is checked here, since
  // this test does not fix the clock.
  EXPECT_NE(read.CreatedAt, "ignored");
  EXPECT_EQ(Text("SELECT sync_status FROM printer_profiles WHERE printer_id = 'k1'"), "local_only");

  // Backdating the row makes a rewrite visible: the next upsert still carries "ignored", so
  // neither that text nor the current time may replace the 2020 value.
  Exec("UPDATE printer_profiles SET created_at = '2020-01-01T00:00:00' WHERE printer_id = 'k1'");
  // The encoding has its own setter. The profile p was never given "raster", so an upsert that
  // wrote this column from p would lose it.
  TPrinterProfileRepository::SetTextEncoding("k1", "raster");
  p.DisplayName = "Grill";
  p.IsEnabled = false;
  p.ConnectionType = "com";
  TPrinterProfileRepository::Upsert(p);
  TPrinterProfileRepository::GetById("k1", read);
  EXPECT_EQ(read.DisplayName, "Grill");
  EXPECT_FALSE(read.IsEnabled);
  EXPECT_EQ(read.ConnectionType, "com");
  EXPECT_EQ(read.CreatedAt, "2020-01-01T00:00:00");
  EXPECT_EQ(read.TextEncoding, "raster");
  // The second upsert with the same printer id changed the row in place instead of adding another.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM printer_profiles"), 1);

  // The variable still holds k1 from the read above, so this shows that a miss clears the whole
  // profile rather than leaving old values behind.
  TPrinterProfileRepository::GetById("missing", read);
  EXPECT_TRUE(read.PrinterId.empty());
  EXPECT_TRUE(read.DisplayName.empty());
}

// A printer that cannot report its status is marked apart from upserts
// (which the imports call too), off by default, also on a table made before
// the mark existed.
TEST_F(PrinterProfileRepositoryTest, TheCannotReportStatusMarkIsOffByDefaultAndKeptApartFromUpserts) {
  TPrinterProfile p = Kitchen("k1", "HOT", 1);
  p.CannotReportStatus = true;  // not an upsert's to write
  TPrinterProfileRepository::Upsert(p);
  TPrinterProfile read;
  TPrinterProfileRepository::GetById("k1", read);
  EXPECT_FALSE(read.CannotReportStatus);
  EXPECT_EQ(Text("SELECT cannot_report_status FROM printer_profiles WHERE printer_id = 'k1'"), "0");

  TPrinterProfileRepository::SetCannotReportStatus("k1", true);
  // The reverse of the first half: there the profile said true and the row stayed 0, here the
  // profile says false and the row must stay marked. Together they show that an upsert writes
  // neither value.
  p.CannotReportStatus = false;
  p.DisplayName = "Grill";
  TPrinterProfileRepository::Upsert(p);
  TPrinterProfileRepository::GetById("k1", read);
  EXPECT_EQ(read.DisplayName, "Grill");
  EXPECT_TRUE(read.CannotReportStatus) << "an upsert keeps the mark";
  EXPECT_TRUE(PrinterSettingOf(read).CannotReportStatus) << "the transport request carries it";
  TPrinterProfileRepository::SetCannotReportStatus("k1", false);
  TPrinterProfileRepository::GetById("k1", read);
  EXPECT_FALSE(read.CannotReportStatus);

  // A database of an older program: its printers gain the mark, off.
  Exec("ALTER TABLE printer_profiles DROP COLUMN cannot_report_status");
  // With the column gone, reading the profile must still work, and the mark reads as off.
  TPrinterProfileRepository::GetById("k1", read);
  EXPECT_FALSE(read.CannotReportStatus);
  // The schema step adds the missing column to a table that already has rows, so k1 gets 0 and the
  // setter below has a column to write to.
  EnsureLegacyCompatibleSchema(dmDatabase->Connection());
  EXPECT_EQ(Text("SELECT cannot_report_status FROM printer_profiles WHERE printer_id = 'k1'"), "0");
  TPrinterProfileRepository::SetCannotReportStatus("k1", true);
  TPrinterProfileRepository::GetById("k1", read);
  EXPECT_TRUE(read.CannotReportStatus);
}

TEST_F(PrinterProfileRepositoryTest, ReceiptPrinterAndListsFollowSortOrderThenAge) {
  TPrinterProfile r1 = Kitchen("r1", "receipt_main", 1), r2 = Kitchen("r2", "receipt_main", 0);
  r1.PrinterRole = r2.PrinterRole = "receipt";
  // Copied from r2, so it shares sort order 0 with it and only the creation time can separate the
  // two.
  TPrinterProfile r3 = r2;
  r3.PrinterId = "r3";
  for (const auto& p : {r1, r2, r3, Kitchen("k1", "A", 5)}) TPrinterProfileRepository::Upsert(p);
  // The times are set with SQL because an upsert does not take CreatedAt from the profile. The
  // printer r3 was stored after r2 but is made a day older, so neither insertion order nor id
  // order could give the expected result.
  Exec("UPDATE printer_profiles SET created_at = '2024-01-02' WHERE printer_id = 'r2'");
  Exec("UPDATE printer_profiles SET created_at = '2024-01-01' WHERE printer_id = 'r3'");
  TPrinterProfile receipt;
  TPrinterProfileRepository::GetReceiptPrinter(receipt);
  EXPECT_EQ(receipt.PrinterId, "r3") << "lower sort order, then the older one";
  std::vector<std::string> ids;
  for (const auto& p : TPrinterProfileRepository::ListAll()) ids.push_back(p.PrinterId);
  // The sort orders are 0, 0, 1 and 5; the tie at 0 goes to r3 as the older row.
  EXPECT_EQ(ids, (std::vector<std::string>{"r3", "r2", "r1", "k1"}));
  ASSERT_EQ(TPrinterProfileRepository::ListKitchenPrinters().size(), 1u);

  Exec("DELETE FROM printer_profiles WHERE printer_role = 'receipt'");
  // Only k1 is left. A kitchen printer must not stand in for the receipt printer, and the r3 found
  // earlier must be cleared.
  TPrinterProfileRepository::GetReceiptPrinter(receipt);
  EXPECT_TRUE(receipt.PrinterId.empty());
}

TEST_F(PrinterProfileRepositoryTest, UsableKitchenPrinters) {
  TPrinterProfile found;
  EXPECT_FALSE(TPrinterProfileRepository::FindFirstUsableKitchenPrinter(found));

  TPrinterProfile off = Kitchen("k0", "HOT", 0);
  off.IsEnabled = false;
  TPrinterProfile noPort = Kitchen("k1", "HOT", 1);
  // A port of blanks counts as missing. So k0 fails for being disabled and k1 for having no port,
  // and the search finds nothing although two rows exist.
  noPort.ConnectionValue2 = " ";
  TPrinterProfileRepository::Upsert(off);
  TPrinterProfileRepository::Upsert(noPort);
  EXPECT_FALSE(TPrinterProfileRepository::FindFirstUsableKitchenPrinter(found));
  EXPECT_TRUE(found.PrinterId.empty());

  // The lower-case code still matches a search for HOT, so this printer is a candidate that fails
  // only for its empty host.
  TPrinterProfile noHost = Kitchen("k2", "hot", 2);
  noHost.ConnectionValue1 = "";
  TPrinterProfileRepository::Upsert(noHost);
  TPrinterProfileRepository::Upsert(Kitchen("k3", "HOT", 3));
  TPrinterProfileRepository::Upsert(Kitchen("k4", "COLD", 4));
  ASSERT_TRUE(TPrinterProfileRepository::FindFirstUsableKitchenPrinter(found));
  EXPECT_EQ(found.PrinterId, "k3");
  // By code, k0, k1, k2 and k3 all match "hot" when letter case is ignored; the first three are
  // unusable, so the walk ends at k3.
  ASSERT_TRUE(TPrinterProfileRepository::FindUsableKitchenPrinterByCode("hot", found));
  EXPECT_EQ(found.PrinterId, "k3") << "unusable ones with the code do not stop the walk";
  ASSERT_TRUE(TPrinterProfileRepository::FindUsableKitchenPrinterByCode("cold", found));
  EXPECT_EQ(found.PrinterId, "k4");
  EXPECT_FALSE(TPrinterProfileRepository::FindUsableKitchenPrinterByCode(" HOT", found)) << "the code is not trimmed";
  EXPECT_FALSE(TPrinterProfileRepository::FindUsableKitchenPrinterByCode("  ", found));
  // The last hit was k4, so an empty id proves that a failed search resets the output.
  EXPECT_TRUE(found.PrinterId.empty());
}

TEST_F(PrinterProfileRepositoryTest, DeletingAPrinterTakesItsRoutesAlong) {
  TPrinterProfileRepository::Upsert(Kitchen("k1", "HOT", 0));
  Exec(
      "INSERT INTO printer_route_rules (route_id, printer_id, route_type, route_key, created_at, updated_at) "
      "VALUES ('r1', 'k1', 'category', 'c1', 'now', 'now')");
  // The route was inserted for k1 with plain SQL, so its removal comes from deleting the printer
  // and not from any call that handles routes.
  TPrinterProfileRepository::Delete("k1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM printer_profiles"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM printer_route_rules"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_printer_profiles_role_code', "
                  "'idx_printer_profiles_role_sort')"),
            2);
}

TEST(PrinterTypes, ConnectionConfiguredAndLabels) {
  struct {
    TPrinterConnectionConfig Config;
    bool Configured;
  } cases[] = {
      {{"WIN", "EPSON TM-T20", ""}, true},
      {{"com", "COM3", ""}, false},
      {{"com", "COM3", "9600"}, true},
      {{"tcp", "10.0.0.9", " "}, false},
      {{" TCP ", "10.0.0.9", "9100"}, true},
      {{"   ", "x", "y"}, false},
      {{"usb", "x", ""}, true},
      {{"usb", " ", "y"}, false},
  };
  // The types win and usb need only the first value, while com and tcp need both. Values made of
  // blanks count as missing, and so does a blank type, but the type itself is trimmed and compared
  // without regard to letter case, so " TCP " is accepted.
  for (const auto& c : cases)
    EXPECT_EQ(IsPrinterConnectionConfigured(c.Config), c.Configured)
        << c.Config.ConnectionType << "/" << c.Config.ConnectionValue1 << "/" << c.Config.ConnectionValue2;

  TThreadAppLangScope english(TAppLang::English);
  EXPECT_EQ(PrinterConnectionTypeLabel("tcp"), "TCP/IP");
  EXPECT_EQ(PrinterConnectionTypeLabel("Win"), "System printer");
  // Unknown and empty types both get the COM label, so a label alone does not prove that the
  // stored type is com.
  EXPECT_EQ(PrinterConnectionTypeLabel("bluetooth"), "COM Port");
  EXPECT_EQ(PrinterConnectionTypeLabel(""), "COM Port");
  // This scope opens while the English one is still alive, and the innermost one decides the
  // language. They end in reverse order.
  TThreadAppLangScope korean(TAppLang::Korean);
  EXPECT_EQ(PrinterConnectionTypeLabel("TCP"), "네트워크 (TCP/IP)");
  EXPECT_EQ(PrinterConnectionTypeLabel("com"), "COM 포트");
}

}  // namespace
}  // namespace varnel
