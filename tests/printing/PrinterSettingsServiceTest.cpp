// The printer settings rules: the connection check as a table of cases, the
// receipt printer created once then only re-connected, kitchen printers
// numbered and coded, renames that touch nothing else, the sub-terminal
// refusal and the encoding labels.
#include <gtest/gtest.h>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/PrinterSettingsService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

// Runs the action and hands back the message of the std::runtime_error it throws, or an empty
// string when it returns normally. A single EXPECT_EQ can therefore state both outcomes: an empty
// expected text means the call has to pass. Exceptions of other families, such as
// std::invalid_argument, are not caught here and fail the test.
std::string RefusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

class PrinterSettingsServiceTest : public test::DatabaseTest {
 protected:
  // The base set-up comes first because the DELETE needs a database. English is set because the
  // tests compare whole message texts, and the emptied table lets row counts and sort orders start
  // from nothing.
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    test::Exec("DELETE FROM printer_profiles");
  }
  void TearDown() override {
    // Korean is set again after each test, whichever language the test body ended in.
    SetAppLang(TAppLang::Korean);
    DatabaseTest::TearDown();
  }
  // Reads the database file through the SQLite shell rather than through the repository, so a
  // check does not depend on the code that wrote the row. Trimming drops the line end of the shell
  // output, and also any blanks at the two ends of the result.
  std::string Shell(const std::string& sql) { return TrimText(test::SqliteShell(DbPath(), sql)); }

  // A valid profile whose connection values carry blanks on purpose, so that the stored row can
  // show they were trimmed. The id, role, code and sort order stay unset, because
  // AddKitchenPrinter fills them in.
  static TPrinterProfile NewKitchen(const std::string& name) {
    TPrinterProfile p;
    p.DisplayName = name;
    p.ConnectionType = "tcp";
    p.ConnectionValue1 = " 10.0.0.7 ";
    p.ConnectionValue2 = " 9100 ";
    p.IsEnabled = true;
    p.PaperWidthMm = 80;
    return p;
  }
};

// The order of the checks shows in the rows with two faults: an unknown type with an empty target
// reports the target, and so does "com" with an empty target and baud rate 0. The type is judged
// only once a target is present.
TEST_F(PrinterSettingsServiceTest, ConnectionCheckInOrder) {
  const std::string target = "Enter a printer connection target.";
  const std::string port = "Enter a port from 1 to 65535.";
  const std::string baud = "Check the baud rate.";
  const std::string type = "Select a printer connection type.";
  // The rows sit on the edges of each range: port 65535 passes while 0, 65536, "91x" and an empty
  // text do not, and baud rate 1 passes while 0 and -5 do not. " TCP " and " 1 " pass, so case and
  // outer blanks do not matter, and "WIN" needs no second value.
  struct {
    const char* Type;
    const char* V1;
    const char* V2;
    std::string Expected;  // empty: passes
  } cases[] = {
      {"tcp", "10.0.0.1", "0", port},        {"tcp", "10.0.0.1", "65536", port}, {"tcp", "10.0.0.1", "91x", port},
      {"tcp", "10.0.0.1", "", port},         {"tcp", "10.0.0.1", "65535", ""},   {" TCP ", "10.0.0.1", " 1 ", ""},
      {"com", "/dev/ttyS0", "0", baud},      {"com", "/dev/ttyS0", "1", ""},     {"Com", "COM1", "-5", baud},
      {"WIN", "Kitchen Star", "", ""},       {"usb", "x", "1", type},            {"", "x", "1", type},
      {"tcp", "   ", "9100", target},        {"bogus", "", "", target},          {"com", "", "0", target},
  };
  for (const auto& c : cases) {
    TPrinterConnectionConfig cfg{c.Type, c.V1, c.V2};
    EXPECT_EQ(RefusalOf([&] { TPrinterSettingsService::ValidateConnectionTarget(cfg); }), c.Expected)
        << c.Type << "/" << c.V1 << "/" << c.V2;
  }
  // The message is chosen at the time of the refusal, so switching the language changes the text
  // for the same bad port.
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(RefusalOf([] { TPrinterSettingsService::ValidateConnectionTarget({"tcp", "h", "0"}); }),
            "포트번호는 1~65535 사이로 입력해 주세요.");
}

TEST_F(PrinterSettingsServiceTest, ReceiptPrinterIsCreatedOnceThenOnlyReconnected) {
  EXPECT_EQ(RefusalOf([] { TPrinterSettingsService::SaveReceiptPrinter({"tcp", "10.0.0.5", "0"}); }),
            "Enter a port from 1 to 65535.");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM printer_profiles;"), "0") << "a refused check stores nothing";

  // Address and port lose their blanks, but the type is stored in the case it was given, which is
  // why the expected row says TCP and not tcp.
  TPrinterSettingsService::SaveReceiptPrinter({"TCP", " 10.0.0.5 ", " 9100 "});
  EXPECT_EQ(Shell("SELECT printer_role || '|' || profile_code || '|' || display_name || '|' || sort_order || '|' || "
                  "paper_width_mm || '|' || is_enabled || '|' || station_code || '|' || connection_type || '|' || "
                  "connection_value1 || '|' || connection_value2 FROM printer_profiles;"),
            "receipt|receipt_main|Main Receipt Printer|1|80|1|POS1|TCP|10.0.0.5|9100");
  // Kept from the first save, so the later comparison can prove that the second save reused the
  // row instead of replacing it.
  const std::string id = Shell("SELECT printer_id FROM printer_profiles;");

  // Gives the row values that differ from those of a fresh receipt printer; a save that rebuilt
  // the row would bring back the default name and the 80 mm width. The old dates make a new
  // updated_at visible however quickly the second save follows.
  Shell("UPDATE printer_profiles SET display_name = 'Front', paper_width_mm = 58, text_encoding = 'raster', "
        "created_at = '2020-01-01', updated_at = '2020-01-01';");
  // Goes from tcp to com, so all three connection columns must change while the name, paper width,
  // encoding and creation date stay.
  TPrinterSettingsService::SaveReceiptPrinter({"com", "/dev/ttyUSB0", "19200"});
  EXPECT_EQ(Shell("SELECT printer_id || '|' || display_name || '|' || paper_width_mm || '|' || text_encoding || '|' || "
                  "created_at || '|' || connection_type || '|' || connection_value1 || '|' || connection_value2 "
                  "FROM printer_profiles;"),
            id + "|Front|58|raster|2020-01-01|com|/dev/ttyUSB0|19200");
  EXPECT_EQ(Shell("SELECT updated_at <> '2020-01-01' FROM printer_profiles;"), "1");
}

TEST_F(PrinterSettingsServiceTest, KitchenPrintersAreNumberedCodedAndTrimmed) {
  // Grill and Bar take the first two sort orders, which makes 3 the next number for the printer
  // added below.
  for (const char* name : {"Grill", "Bar"}) {
    TPrinterProfile p = NewKitchen(name);
    TPrinterSettingsService::AddKitchenPrinter(p);
  }
  TPrinterProfile third = NewKitchen("  Dessert ");
  TPrinterSettingsService::AddKitchenPrinter(third);
  // AddKitchenPrinter writes its results back into the profile passed to it, so the caller has the
  // id, code, role, order and trimmed name without reading the row again.
  EXPECT_EQ(third.SortOrder, 3);
  EXPECT_EQ(third.PrinterRole, "kitchen");
  EXPECT_EQ(third.DisplayName, "Dessert");
  // The code is the eight characters of "kitchen_" followed by the first eight of the printer id,
  // hence the length of 16.
  EXPECT_EQ(third.ProfileCode, "kitchen_" + third.PrinterId.substr(0, 8));
  EXPECT_EQ(third.ProfileCode.size(), 16u);
  EXPECT_EQ(Shell("SELECT display_name || '|' || sort_order || '|' || connection_value1 || '|' || connection_value2 "
                  "FROM printer_profiles WHERE printer_id = '" + third.PrinterId + "';"),
            "Dessert|3|10.0.0.7|9100");

  // An existing printer keeps its id, code and order as given.
  third.ConnectionType = "win";
  third.ConnectionValue1 = "Pastry";
  // The profile now carries the id from the first call, so this saves over that row: the count
  // stays at 3 and no sort order 4 is handed out.
  TPrinterSettingsService::AddKitchenPrinter(third);
  EXPECT_EQ(Shell("SELECT COUNT(*) || '|' || MAX(sort_order) FROM printer_profiles;"), "3|3");
  EXPECT_EQ(Shell("SELECT connection_type || '|' || profile_code FROM printer_profiles WHERE printer_id = '" +
                  third.PrinterId + "';"),
            "win|" + third.ProfileCode);

  // Neither profile has an id, so either one would add a fourth row if its check came after the
  // write.
  struct {
    TPrinterProfile Profile;
    std::string Expected;
  } refused[] = {{NewKitchen("   "), "Enter a printer name."}, {[] {
                                                                   auto p = NewKitchen("X");
                                                                   p.ConnectionValue2 = "70000";
                                                                   return p;
                                                                 }(),
                                                                 "Enter a port from 1 to 65535."}};
  // The reference is not const because AddKitchenPrinter may change the profile it is given.
  for (auto& r : refused) EXPECT_EQ(RefusalOf([&] { TPrinterSettingsService::AddKitchenPrinter(r.Profile); }), r.Expected);
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM printer_profiles;"), "3");
}

TEST_F(PrinterSettingsServiceTest, UpdateChangesOnlyNameAndEnabledFlag) {
  TPrinterProfile p = NewKitchen("Grill");
  TPrinterSettingsService::AddKitchenPrinter(p);
  // Changes the encoding in the row only, so the check after the update shows whether stored
  // columns survive it.
  TPrinterProfileRepository::SetTextEncoding(p.PrinterId, "pc858");

  // Starts from an empty profile rather than a copy of p, so whatever it holds after the call,
  // beyond the fields set here, came from the stored row.
  TPrinterProfile edit;
  edit.PrinterId = p.PrinterId;
  edit.DisplayName = " Hot line ";
  edit.IsEnabled = false;
  edit.ConnectionType = "com";  // ignored
  edit.ProfileCode = "other";   // ignored
  TPrinterSettingsService::UpdateKitchenPrinter(edit);
  EXPECT_EQ(edit.DisplayName, "Hot line");
  // The caller's "com" has been replaced by the stored type, so the profile matches the row after
  // the update.
  EXPECT_EQ(edit.ConnectionType, "tcp");
  EXPECT_EQ(Shell("SELECT display_name || '|' || is_enabled || '|' || connection_type || '|' || profile_code || '|' || "
                  "text_encoding FROM printer_profiles;"),
            "Hot line|0|tcp|" + p.ProfileCode + "|pc858");

  TPrinterSettingsService::SaveReceiptPrinter({"tcp", "10.0.0.9", "9100"});
  TPrinterProfile receipt;
  // Loads the real receipt row, so its id does exist. The update still answers as for an unknown
  // id, because it accepts kitchen printers only.
  TPrinterProfileRepository::GetReceiptPrinter(receipt);
  receipt.DisplayName = "Renamed";
  TPrinterProfile missing;
  missing.PrinterId = "nope";
  missing.DisplayName = "x";
  // Copied after the successful update, so the id is valid and the blank name is the only reason
  // left to refuse.
  TPrinterProfile unnamed = edit;
  unnamed.DisplayName = " ";
  EXPECT_EQ(RefusalOf([&] { TPrinterSettingsService::UpdateKitchenPrinter(receipt); }), "Kitchen printer not found.");
  EXPECT_EQ(RefusalOf([&] { TPrinterSettingsService::UpdateKitchenPrinter(missing); }), "Kitchen printer not found.");
  EXPECT_EQ(RefusalOf([&] { TPrinterSettingsService::UpdateKitchenPrinter(unnamed); }), "Enter a printer name.");
  EXPECT_EQ(Shell("SELECT display_name FROM printer_profiles WHERE printer_role = 'receipt';"),
            "Main Receipt Printer");
}

TEST_F(PrinterSettingsServiceTest, SubTerminalCannotConfigureKitchenPrinters) {
  TPrinterProfile p = NewKitchen("Grill");
  // Added before the role changes, so that there is a stored printer for the refused update to
  // leave alone.
  TPrinterSettingsService::AddKitchenPrinter(p);
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  const std::string refusal = "Kitchen printers can only be configured on the main POS.";
  TPrinterProfile fresh = NewKitchen("Bar");
  EXPECT_EQ(RefusalOf([&] { TPrinterSettingsService::AddKitchenPrinter(fresh); }), refusal);
  p.DisplayName = "Other";
  EXPECT_EQ(RefusalOf([&] { TPrinterSettingsService::UpdateKitchenPrinter(p); }), refusal);
  // The bare display_name beside COUNT(*) is well defined only because a single row is expected;
  // the count in front would reveal a second one.
  EXPECT_EQ(Shell("SELECT COUNT(*) || '|' || display_name FROM printer_profiles;"), "1|Grill");
  TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
}

TEST_F(PrinterSettingsServiceTest, EncodingLabels) {
  struct {
    const char* Code;
    const char* English;
    const char* Korean;
  } cases[] = {
      {"cp949", "Korean (default)", "한글 (기본)"},
      {"RASTER", "Print as image", "이미지로 출력"},
      {"pc858", "Western Europe PC858", "서유럽 PC858"},
      {"wpc1252", "Western Europe Windows-1252", "서유럽 Windows-1252"},
      {"pc850", "Western Europe PC850", "서유럽 PC850"},
      {"pc437", "PC437", "PC437"},
      {"klingon", "Korean (default)", "한글 (기본)"},
      {"", "Korean (default)", "한글 (기본)"},
  };
  // Each code is looked up in both languages with the same label variable, so the second call must
  // replace the first text. RASTER shows that case is ignored, while "klingon" and the empty code
  // fall back to the cp949 label.
  for (const auto& c : cases) {
    std::string label;
    SetAppLang(TAppLang::English);
    TPrinterSettingsService::GetEncodingLabel(c.Code, label);
    EXPECT_EQ(label, c.English) << c.Code;
    SetAppLang(TAppLang::Korean);
    TPrinterSettingsService::GetEncodingLabel(c.Code, label);
    EXPECT_EQ(label, c.Korean) << c.Code;
  }
}

}  // namespace
}  // namespace varnel
