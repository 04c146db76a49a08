// A store's whole day in the real program on a real X server: the first
// start on an empty data folder, the settings behind the admin password
// (store details and VAT, the manual card terminal, two raw TCP printers),
// the menu and a CSV package, counter sales, tables with their parts, the
// sales history's reprint and refunds, a member's sale with a coupon issued
// on the coupon screen, the close, a sale after it, the split of a
// discounted line, the screen-made menus through a package and back, a
// guest's QR order on the tables board, a refund in the quick report and
// the close, and a second start. Every
// step goes through the screens only; after each one the widgets, the
// sqlite3 shell's rows and what the printers received are checked, and the
// screen is captured under the step's name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "core/StrUtils.h"
#include "core/startup/AppBootstrap.h"
#include "coupons/CouponTypes.h"
#include "coupons/screens/untCouponDefinitionDialog.h"
#include "coupons/screens/untCouponIssueDialog.h"
#include "coupons/screens/untCouponManagement.h"
#include "coupons/screens/untCouponUseDialog.h"
#include "customers/screens/untCustomerLookupDialog.h"
#include "customers/screens/untCustomerRegisterDialog.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untMenuCatalogExportModePopup.h"
#include "menu/screens/untMenuCatalogImportPreview.h"
#include "menu/screens/untMenuManagement.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintPoolService.h"
#include "printing/screens/untPrinterConnectionDialog.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/screens/QuickReportLoadGate.h"
#include "reports/screens/untDailyQuickReport.h"
#include "reports/screens/untSalesHistory.h"
#include "reports/screens/untShiftCloseDialog.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/payment/untPaymentPopup.h"
#include "screens/sales/CartItemRenderer.h"
#include "screens/sales/untDiscountEditDialog.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "screens/sales/untSalesMain.h"
#include "screens/sales/untSalesMoreOptionsDialog.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "settings/screens/untPrinterConnectionCard.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsKitchenSection.h"
#include "settings/screens/untSettingsOrderPrintSection.h"
#include "settings/screens/untSettingsReceiptSection.h"
#include "settings/screens/untSettingsSecuritySection.h"
#include "settings/screens/untSettingsStoreSection.h"
#include "settings/screens/untSettingsVanSection.h"
#include "shell/untMain.h"
#include "tables/screens/AppTableCard.h"
#include "tables/screens/untDutchPaySectionFrame.h"
#include "tables/screens/untTableEditDialogs.h"
#include "tables/screens/untTableManagement.h"
#include "tables/screens/untTableSplitDialog.h"
#include "tables/screens/untTablesMain.h"
#include "shell/untSidebarMenu.h"
#include "support/EscPosTokens.h"
#include "support/FakeScreens.h"
#include "support/PrinterDoubles.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/screens/untGuestOrderPanel.h"

namespace varnel::test {
namespace {

// The password the store sets in place of the factory one.
constexpr const char* kFactoryPassword = "6837";
// Digits only, since the prompts are answered key by key with c - '0'. The check that the password
// is stored hashed spells the same digits out in its SQL, so the two have to change together.
constexpr const char* kStorePassword = "240517";
// The store's details as it types them.
constexpr const char* kStoreName = "바넬 카페 성수점";
// Stored and printed with its hyphens, exactly as typed; both the row check and the receipt check
// compare against this text.
constexpr const char* kBizNo = "123-45-67890";
// Tables of the hall a new store starts with.
constexpr const char* kTable1 = "local-hall-table-1";
// Used again and again through the day: its order moves to table 5, a later party splits the bill
// here, and last a guest orders by QR code. Each of these steps needs the one before it to have
// left the table free.
constexpr const char* kTable2 = "local-hall-table-2";
// Its order is opened late in the table step and stays open to the end, so both the closes'
// question and the second start have a table to show.
constexpr const char* kTable3 = "local-hall-table-3";

// Decodes a whole run of printed bytes at once. A failure comes back as a text in angle brackets
// rather than an exception, so it turns up among the printed lines in the message of the check
// that fails.
std::string FromCp949(const std::vector<uint8_t>& bytes) {
  std::string in(bytes.begin(), bytes.end());
  // Twice the input is always enough: a two-byte Korean syllable becomes three bytes in UTF-8 and
  // an ASCII byte stays one. Ten bytes of Korean give 15, and the buffer holds 36. The extra 16
  // bytes keep it from being empty for empty input.
  std::string out(in.size() * 2 + 16, '\0');
  iconv_t cd = iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no CP949 in iconv>";
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // iconv stops at the first sequence it cannot read and leaves the rest uncounted, so the size
  // less what is left is the offset of the bad byte.
  if (r == static_cast<size_t>(-1)) return "<not CP949 at byte " + std::to_string(in.size() - srcLeft) + ">";
  // iconv counts dstLeft down as it writes; what remains is the unused tail, cut off here so no
  // null bytes follow the text.
  out.resize(out.size() - dstLeft);
  return out;
}

// The printed lines of an ESC/POS stream: its text runs, commands stripped,
// split where the paper feeds, CP949 decoded, blank lines left out.
std::vector<std::string> PrintedLines(const std::vector<uint8_t>& bytes) {
  // Raw bytes are gathered until a line ends and only then decoded, because a two-byte character
  // may be spread over two text tokens and would be unreadable in halves.
  std::vector<std::string> lines;
  std::vector<uint8_t> current;
  auto flush = [&] {
    const std::string line = TrimText(FromCp949(current));
    if (!line.empty()) lines.push_back(line);
    current.clear();
  };
  // Commands that feed or cut the paper end a line. Other commands, such as those for bold or
  // alignment, are passed over, so a line that changes its style halfway still comes out as one
  // string.
  for (const TEscPosToken& t : TokenizeEscPos(bytes)) {
    if (t.Name == "TEXT") {
      // Splitting on the newline byte before decoding is sound: in CP949 the second byte of a
      // character is never below 0x41, so neither a newline nor a carriage return can be half of a
      // syllable.
      for (uint8_t b : t.Data) {
        if (b == '\n') flush();
        else if (b != '\r') current.push_back(b);
      }
    } else if (t.Name == "LF" || t.Name == "ESC d" || t.Name == "GS V" || t.Name == "ESC i") {
      flush();
    }
  }
  // Text that no feed or cut follows would otherwise be lost at the end of the stream.
  flush();
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Whether some printed line holds every one of the parts.
bool HasLine(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  for (const auto& l : lines) {
    // The parts are plain substrings and may stand in any order. A short part such as "3" would
    // also match inside "13,000", so it is given together with the dish and the sum, as in Scone,
    // 3 and 9,000.
    bool all = true;
    for (const auto& p : parts) all = all && l.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

int LinesWith(const std::vector<std::string>& lines, const std::string& part) {
  // Counts lines, not occurrences: a line that names the part twice adds one. Callers use 0 for
  // "not printed" and 1 for "printed once".
  int n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// A finger on the box or dot of a check box or radio button.
void TapRadio(QAbstractButton* r) {
  // The point is 8 pixels in from the left edge and halfway down. On a check box each tap turns
  // the state round, so callers look at isChecked first when they want it on; a radio button can
  // be tapped whatever its state.
  const QPoint dot(8, r->height() / 2);
  Press(r, dot);
  Release(r, dot);
  Pump();
}

// Polls until the active modal widget is a T other than the one before.
// A window made after the previous one went may sit at its address: only a
// previous one still alive counts.
template <typename T>
void WhenNextModalShows(std::function<void(T*)> act, QPointer<QWidget> previous = nullptr, int triesLeft = 600) {
  // A single-shot timer that starts itself again, 5 ms apart for up to 600 further tries, about 3
  // s. Timers run inside a modal window's own event loop, so the hook must be registered before
  // the tap that opens the window: that tap does not return until the window closes.
  QTimer::singleShot(5, [act, previous, triesLeft] {
    // The cast gives null for a window of another class, and the polling goes on. Several hooks
    // for different classes can therefore wait side by side.
    T* w = qobject_cast<T*>(QApplication::activeModalWidget());
    // After the last try the hook gives up without a word. Callers keep a flag that the action
    // sets and check it after the tap, or they would take a window that never came for success.
    if (w && w->isVisible() && (previous.isNull() || w != previous.data())) {
      act(w);
    } else if (triesLeft > 0) {
      WhenNextModalShows<T>(act, previous, triesLeft - 1);
    }
  });
}

// Answers the password prompts that show next, one after the other, with
// these digits.
void AnswerPrompts(std::vector<std::string> answers, int* shown, QPointer<QWidget> previous = nullptr) {
  // Ends the recursion. With fewer answers than prompts the last prompt stays open, so the list
  // has to match the prompts the action really shows.
  if (answers.empty()) return;
  WhenNextModalShows<TfrmAdminPasswordPrompt>(
      [answers, shown](TfrmAdminPasswordPrompt* d) {
        if (shown) ++*shown;
        // The keys are tapped one by one on the prompt's keypad; the text is taken as digits
        // without a check.
        for (char c : answers.front()) Tap(d->DigitButton(c - '0'));
        Tap(d->OkButton());
        // The rest of the answers wait for the next prompt, with this one passed as the previous.
        // Right after OK this prompt may still be the active window, and without that the second
        // answer could be typed into it.
        AnswerPrompts(std::vector<std::string>(answers.begin() + 1, answers.end()), shown, d);
      },
      previous);
}

// Drives the printer connection dialog that shows next: raw TCP to the port.
void AnswerTcpConnection(int port, bool* acted) {
  WhenNextModalShows<TAppPopupHostForm>([port, acted](TAppPopupHostForm* host) {
    // Popup hosts carry many kinds of content, so the content is looked up inside. Another content
    // leaves the flag unset, the caller's check fails, and nothing is typed into the wrong dialog.
    auto* d = host->findChild<TfrmPrinterConnectionDialog*>();
    if (!d) return;
    *acted = true;
    // The connection kind is chosen first, then address and port are typed. OK closes the dialog
    // and lets the tap that opened it return.
    TapRadio(d->rbTcp);
    TypeInto(d->edtIpAddress, "127.0.0.1");
    TypeInto(d->edtTcpPort, std::to_string(port));
    Tap(d->btnOk);
  });
}

class StoreDayRealScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The pixel checks and captures below need a real server. A fatal failure here keeps the
    // test's body from running, while TearDown still runs and has to cope with a window that was
    // never made.
    ASSERT_TRUE(OnRealXServer());
    ::setenv("XDG_RUNTIME_DIR", temp_->Path().c_str(), 1);
    // Nothing of the day reaches out: the back office is a port nobody listens on.
    ::setenv("VARNEL_SERVER_BASE_URL",
             ("http://127.0.0.1:" + std::to_string(TTcpPrinterDouble::UnusedPort())).c_str(), 1);
    SetDesktopColor(kDesktopColor);
    // Stands in for the message boxes: what was shown is kept in Shown and the replies are taken
    // from Answers. An answer has to be queued before the tap that raises its question.
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The window goes before the services it uses are shut down, and the scripted boxes outlive
    // both. After StopProgram or a failed start the pointer is already empty, and resetting it
    // again does nothing.
    window_.reset();
    RunRegisteredShutdown();
    boxes_.reset();
    TAppPrinterManager::ResetForTests();
    FreeUiAssets();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    UiTest::TearDown();
  }

  // ---- helpers ----
  std::string Sql(const std::string& query) const { return SqliteShell(DbPath(), query); }
  void Capture(const std::string& step) {
    // Lets the window finish drawing before the picture is taken, so the capture shows the step's
    // result and not the frame before it.
    SettleScreen();
    SaveScreenCapture("real-store-day-" + step);
  }
  std::string Boxes(size_t from = 0) const {
    // Called with the number of boxes shown before an action, it gives just the messages that
    // action raised; without an argument, those of the whole day, for failure messages. A start
    // past the end gives an empty string.
    std::string s;
    for (size_t i = from; i < boxes_->Shown.size(); ++i) s += boxes_->Shown[i].Text + "\n";
    return s;
  }
  // Before a Confirm of the close: the tables still open, by name, and a Yes
  // to the question that names them when there are any.
  std::vector<std::string> AgreeToCloseOverOpenTables() {
    std::vector<std::string> names;
    // The names come from the rows and not from the screen, so the later check compares the
    // question with an independent source. This has to run right before Confirm, when the tables
    // are as the close will find them.
    for (const std::string& line :
         SplitLines(Sql("SELECT r.name FROM table_orders t JOIN restaurant_tables r ON r.table_id = t.table_id "
                        "WHERE t.status = 'active' ORDER BY r.sort_order;")))
      if (!TrimText(line).empty()) names.push_back(TrimText(line));
    // The Yes is queued only when the question will come. An answer nobody takes would stay in the
    // queue and reply to some later box.
    if (!names.empty()) boxes_->Answers.push_back(mrYes);
    return names;
  }
  // The close asked over those tables, naming each as its card does, or asked nothing without any.
  void ExpectOpenTablesNamed(size_t from, const std::vector<std::string>& names) const {
    const std::string shown = Boxes(from);
    // The number stands in the sentence itself: with one open table the text must say "1개", so a
    // table too many or too few is noticed even before the names are compared.
    const std::string head = "아직 열려 있는 테이블이 " + std::to_string(names.size()) + "개 있습니다";
    if (names.empty()) {
      EXPECT_FALSE(ContainsText(shown, "아직 열려 있는 테이블이")) << shown;
      return;
    }
    // Each name must open a bullet line of its own and be followed by a colon, in the form the
    // table's card shows it. A name that merely turns up somewhere in the text does not pass.
    EXPECT_TRUE(ContainsText(shown, head)) << shown;
    for (const std::string& name : names)
      EXPECT_TRUE(ContainsText(shown, "\r\n· " + UiTextTableShownName(name, UiText("테이블", "Table")) + ": "))
          << shown;
  }
  // Starts the program as its main block does, on whatever the data folder holds.
  void StartProgram() {
    std::string error;
    // Without a fatal stop here a window would be built on services that did not start. The stop
    // leaves only this helper, not the step that called it.
    ASSERT_TRUE(TAppBootstrap::TryInitialize(error)) << error;
    // Registered on each start, ahead of the window, so that RunRegisteredShutdown in StopProgram
    // or TearDown has the database to finish.
    RegisterFinalizeAppDatabase();
    window_ = std::make_unique<TfrmMain>();
    window_->show();
    ASSERT_TRUE(WaitUntilShown(window_.get()));
    SettleScreen();
  }
  // Closes the window and the program's services, as the program's end does.
  void StopProgram() {
    // Closing the usual way could ask a question. After this the window object is destroyed and
    // the services are shut down, but the data folder stays, and the next StartProgram works on
    // what the day left in it.
    window_->CloseWithoutAsking();
    Pump();
    window_.reset();
    RunRegisteredShutdown();
  }
  TfrmMain& W() { return *window_; }
  // Print jobs go out from the print pool: waits, letting the window run,
  // until the printer has had this many.
  static bool WaitForJobs(TTcpPrinterDouble& printer, size_t count, int timeoutMs = 30000) {
    // The bound adds up the 20 ms waits only; time spent waiting for quiet comes on top, so the
    // real limit may be longer than timeoutMs.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      // Reaching the count is not enough: a job may still be arriving, and reading it then would
      // miss its last lines. "At least" is what is tested, so a caller that must rule out an extra
      // job compares JobCount itself afterwards.
      if (printer.JobCount() >= count && printer.WaitForQuiet(100)) return printer.JobCount() >= count;
      QTest::qWait(20);
    }
    return false;
  }
  static std::vector<uint8_t> LastJob(TTcpPrinterDouble& printer) {
    const std::vector<TPrinterSession> sessions = printer.Sessions();
    // Goes from the newest session back past those that are no job, as a mere status check is.
    // With no job at all the result is empty, and so are the lines made from it.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
      if (it->IsJob()) return it->Bytes;
    return {};
  }
  void TapSideMenu(TfraSidebarMenu::TTile tile) {
    // The menu button brings the side menu in, and the short settling lets it reach its place
    // before a tile is tapped. If the tile opens a password prompt, the tap does not return until
    // the prompt is answered, so hooks come first.
    Tap(W().btnMenuButton);
    SettleScreen(100);
    Tap(W().fraSidebar->Tile(tile));
    Pump();
  }
  template <typename T>
  T* Section(int section) {
    // Tapping the section's button shows its frame, which is then fetched by number. A frame of
    // another type gives null, so each caller checks the pointer before it touches the widgets.
    TfrmSettings* s = W().SettingsScreen();
    Tap(s->SectionButton(section));
    Pump();
    return dynamic_cast<T*>(s->CreatedSectionFrame(section));
  }
  // Looks at the tabs in view and gives null for an unknown name, which lets a step check that a
  // category is there at all.
  TAppCategoryButton* CategoryTab(const std::string& name) {
    for (TAppCategoryButton* t : W().SalesScreen()->VisibleCategoryTabs())
      if (FromQ(t->Caption()) == name) return t;
    return nullptr;
  }
  // Finds a card only while it is in view, so the menu's category has to be chosen first; null
  // otherwise.
  TAppProductCard* ProductCard(const std::string& name) {
    for (TAppProductCard* c : W().SalesScreen()->VisibleProductCards())
      if (FromQ(c->MenuName()) == name) return c;
    return nullptr;
  }
  // Taps the category tab and the menu's card on the sales screen.
  void SellMenu(const std::string& category, const std::string& menu) {
    // A fatal failure here returns from this helper alone and the step goes on, which is why steps
    // check the cart's lines after selling. Selling the same menu again raises the quantity of its
    // line: three taps on Scone make one line of three.
    TAppCategoryButton* tab = CategoryTab(category);
    ASSERT_NE(tab, nullptr) << category;
    Tap(tab);
    TAppProductCard* card = ProductCard(menu);
    ASSERT_NE(card, nullptr) << menu;
    Tap(card);
  }
  // Pays the cart in cash with the suggested note of this amount.
  void PayCash(int64_t tendered) {
    bool paid = false;
    // Registered before the Pay button is tapped, because the whole payment, from note to
    // completion page, happens inside that one tap.
    WhenNextModalShows<TfrmPaymentPopup>([this, &paid, tendered](TfrmPaymentPopup* p) {
      for (TAppTileButton* b : p->FSmartCashButtons)
        if (b->isVisible() && b->Tag() == tendered) {
          Tap(b);
          paid = true;
          break;
        }
      // Without a matching note the popup is left open and the fixture's flag stays unset. The
      // day's watchdog then closes the window after its minute, and the check after the tap names
      // the amount that was missing.
      if (!paid) return;
      Tap(p->FWorkActionButton);
      // The completion rows have to be read before Confirm is tapped, since that closes the popup.
      // Hidden rows are skipped: they belong to figures this sale does not have.
      for (size_t i = 0; i < p->FCompleteRowTitles.size(); ++i)
        if (p->FCompleteRowValues[i] && p->FCompleteRowValues[i]->isVisible())
          completeRows_.push_back(FromQ(p->FCompleteRowTitles[i]->text()) + " " +
                                  FromQ(p->FCompleteRowValues[i]->text()));
      Tap(p->FCompleteConfirmButton);
    });
    // Cleared after the hook is registered but before the tap; the hook runs inside the tap, so
    // the rows it adds belong to this payment and none are lost.
    completeRows_.clear();
    Tap(W().SalesScreen()->btnPayment);
    Pump();
    ASSERT_TRUE(paid) << "no suggested note of " << tendered;
  }

  // ---- the steps ----
 public:
  // The steps are public because the test body builds member pointers to them under the fixture's
  // own name, which C++ does not allow a derived test class to do for protected members. Their
  // order of declaration means nothing; the list in the test sets it.
  void FirstStart();
  void SettingsBehindThePassword();
  void Printers();
  void MenuManagement();
  void CounterCashSaleWithChange();
  void RemainingQuantitySoldOutAfterThree();
  void ShiftOpen();
  void TableLayout();
  void TableOrdersWithKitchenTickets();
  void OpenTable(const std::string& tableId);
  void SellGrandeLatte();
  void MoveMergeAndInterimBill();
  void ShiftClose();
  void QuickReportPrinted();
  void SecondStart();
  void MenuImportedFromCsvPackage();
  void TableSplitByItemsAndEqualShares();
  void CounterMemberAndCoupon();
  void CounterTakeawayLineFullyDiscounted();
  void StoreDetailsAndTax();
  void ManualCardTerminal();
  void CounterCardSale();
  void SalesHistoryReprintAndRefunds();
  void SaleAfterTheCloseOpensAShift();
  void SplitOfADiscountedLine();
  void SecondCloseCoversTheWholeDay();
  void MenusComeBackFromTheirPackageUnchanged();
  void AGuestOrderMarksItsTableUntilAnswered();
  void ARefundShowsInTheReportAndTheClose();
  std::string CatalogRows(bool withCodes) const;
  void CloseShiftFromTheSideMenu(const std::function<void(TfrmShiftCloseDialog*)>& count);
  std::vector<std::string> PrintFromPreview(QWidget* button);
  std::vector<std::string> ReprintSelected(TfrmSalesHistory* s);
  // told: what the refund says once done.
  void RefundSelected(TfrmSalesHistory* s, const char* told = "환불이 완료되었습니다.");

 protected:
  // The boxes are declared first and so destroyed last, after the window that raises them.
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  std::unique_ptr<TfrmMain> window_;
  std::vector<std::string> completeRows_;  // the payment's completion page, "title value"
  std::string cardOrderId_;                // the counter's card sale
  // Both printers listen for the whole day, so their job counts keep growing, also over the second
  // start. A step takes the count before it acts and waits for that number plus what it expects.
  TTcpPrinterDouble receipt_;
  TTcpPrinterDouble kitchen_;
};

void StoreDayRealScreenTest::FirstStart() {
  StartProgram();
  ASSERT_NE(W().SalesScreen(), nullptr);
  EXPECT_TRUE(W().SalesScreen()->isVisible());
  // A new store starts with the starter catalog and one hall.
  ASSERT_NE(ProductCard("Americano"), nullptr);
  Capture("first-start");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM store_profiles;"), "1\n");
  // The starter menus carry ids that begin with "local-menu-". Later queries leave those ids out
  // to see just what the store made itself.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM menus;"), "7\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM table_layouts;"), "1\n");
  // With no orders at the start, the sales steps can sum whole tables, and the first cash sale can
  // read its order without a filter.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM orders;"), "0\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM printer_profiles;"), "0\n");
}

void StoreDayRealScreenTest::SettingsBehindThePassword() {
  // Nothing guards the settings yet: the side menu opens them at once.
  TapSideMenu(TfraSidebarMenu::tSettings);
  ASSERT_NE(W().SettingsScreen(), nullptr);
  ASSERT_TRUE(W().SettingsScreen()->isVisible());
  auto* security = Section<TfraSettingsSecuritySection>(TfrmSettings::kSecuritySection);
  ASSERT_NE(security, nullptr);
  // Remembers how many boxes were shown, so a failure prints what this action said and not the
  // messages before it.
  const size_t before = boxes_->Shown.size();
  // The factory password, the store's twice.
  int prompts = 0;
  // Three prompts follow one another: the old password, the new one, and the new one repeated.
  // Counting them shows that the repeat is really asked for.
  AnswerPrompts({kFactoryPassword, kStorePassword, kStorePassword}, &prompts);
  Tap(security->btnChangeAdminPassword);
  Pump();
  EXPECT_EQ(prompts, 3);
  EXPECT_TRUE(TAdminPasswordService::Verify(kStorePassword)) << Boxes(before);
  // The settings entry asks for it from now on; turning that on asks too.
  QCheckBox* guard = security->chkGuards[static_cast<size_t>(TAdminGuardedEntry::ageSettings)];
  ASSERT_NE(guard, nullptr);
  EXPECT_FALSE(guard->isChecked());
  // It warns that a forgotten password locks the settings; the store agrees.
  prompts = 0;
  // Both replies are prepared ahead of the tap: the Yes for the warning and the password for the
  // prompt. The tap returns only when both have been dealt with.
  boxes_->Answers.push_back(mrYes);
  AnswerPrompts({kStorePassword}, &prompts);
  TapRadio(guard);
  Pump();
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(guard->isChecked());
  Capture("settings-security");
  // Looks for the digits in plain form under the password's settings keys; any hit would mean that
  // the value was written as typed.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM app_settings WHERE setting_key LIKE 'admin_password%' AND "
                "setting_value LIKE '%240517%';"),
            "0\n")
      << "the password is stored hashed";

  // Back to the sales screen; the settings now ask for the password.
  Tap(W().SettingsScreen()->btnBack);
  Pump();
  EXPECT_TRUE(W().SalesScreen()->isVisible());
  // The factory password no longer opens them: the prompt stays, and is cancelled.
  bool refused = false;
  // The prompt must still be visible after a wrong password. The hook then cancels it, since the
  // tap on the side menu would otherwise wait for an answer that does not come.
  WhenNextModalShows<TfrmAdminPasswordPrompt>([&refused](TfrmAdminPasswordPrompt* d) {
    for (char c : std::string(kFactoryPassword)) Tap(d->DigitButton(c - '0'));
    Tap(d->OkButton());
    Pump();
    refused = d->isVisible();
    Tap(d->CancelButton());
  });
  TapSideMenu(TfraSidebarMenu::tSettings);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(W().SettingsScreen()->isVisible());
  EXPECT_TRUE(W().SalesScreen()->isVisible());
  // The right password opens the settings, and the screen is left open on purpose of the next
  // three steps, which start by checking that it is in view.
  prompts = 0;
  AnswerPrompts({kStorePassword}, &prompts);
  TapSideMenu(TfraSidebarMenu::tSettings);
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(W().SettingsScreen()->isVisible());
}

void StoreDayRealScreenTest::StoreDetailsAndTax() {
  ASSERT_TRUE(W().SettingsScreen() && W().SettingsScreen()->isVisible());
  auto* store = Section<TfraSettingsStoreSection>(TfrmSettings::kStoreSection);
  ASSERT_NE(store, nullptr);
  // The store panel: name and business number, saved with its own button.
  TypeInto(store->edtStoreName, kStoreName);
  TypeInto(store->edtBizNo, kBizNo);
  // Taken again before each save, so the confirmation is looked for among the new boxes only; the
  // first panel's message cannot stand in for the second's.
  size_t before = boxes_->Shown.size();
  Tap(store->btnSaveStoreSettings);
  Pump();
  EXPECT_TRUE(ContainsText(Boxes(before), "매장 설정이 저장되었습니다.")) << Boxes(before);
  EXPECT_EQ(Sql("SELECT store_name || '|' || biz_no FROM store_profiles;"),
            std::string(kStoreName) + "|" + kBizNo + "\n");
  // The tax panel: VAT included at 10%, the supply amount and the VAT printed.
  EXPECT_EQ(store->cboTaxMode->currentIndex(), 0) << "a Korean store starts with VAT included";
  TypeInto(store->edtVatRate, "10");
  // The boxes may already be ticked in a new store. Tapping without looking would switch them off,
  // and the receipts later in the day would lack the supply amount and the VAT.
  if (!store->chkReceiptShowSupply->isChecked()) TapRadio(store->chkReceiptShowSupply);
  if (!store->chkReceiptShowTaxDetail->isChecked()) TapRadio(store->chkReceiptShowTaxDetail);
  EXPECT_TRUE(store->chkReceiptShowSupply->isChecked());
  EXPECT_TRUE(store->chkReceiptShowTaxDetail->isChecked());
  before = boxes_->Shown.size();
  Tap(store->btnSaveTaxSettings);
  Pump();
  EXPECT_TRUE(ContainsText(Boxes(before), "세금 설정이 저장되었습니다.")) << Boxes(before);
  Capture("settings-store-and-tax");
  // The typed 10 percent is stored in basis points, as 1000. The first sale's receipt builds on
  // these four values.
  EXPECT_EQ(Sql("SELECT tax_mode || '|' || vat_rate_bp || '|' || receipt_show_supply || '|' || "
                "receipt_show_tax_detail FROM store_profiles;"),
            "tax_included|1000|1|1\n");
}

void StoreDayRealScreenTest::ManualCardTerminal() {
  ASSERT_TRUE(W().SettingsScreen() && W().SettingsScreen()->isVisible());
  auto* van = Section<TfraSettingsVanSection>(TfrmSettings::kVanSection);
  ASSERT_NE(van, nullptr);
  const int manual = van->cboProvider->findText(ToQ("수동 처리 (단말 연결 없음)"));
  ASSERT_GE(manual, 0) << "the manual terminal is offered";
  // Choosing the provider changes the form: the terminal id disappears. The events are let through
  // before that is checked.
  van->cboProvider->setCurrentIndex(manual);
  Pump();
  EXPECT_FALSE(van->edtTerminalTid->isVisible()) << "no terminal id without a terminal";
  const size_t before = boxes_->Shown.size();
  Tap(van->btnSaveVan);
  Pump();
  EXPECT_TRUE(ContainsText(Boxes(before), "승인/단말 설정이 저장되었습니다.")) << Boxes(before);
  Capture("settings-manual-card-terminal");
  // This one row makes the card sale, the split's three parts and the card refund possible later
  // without a device, so the step has to come before them.
  EXPECT_EQ(Sql("SELECT provider_id || '|' || connection_type FROM van_terminals;"), "manual|manual\n");
}

void StoreDayRealScreenTest::CounterCardSale() {
  TfrmSalesMain* sales = W().SalesScreen();
  SellMenu("Bakery", "Croissant");
  SellMenu("Bakery", "Muffin");
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 2u);
  const size_t receiptsBefore = receipt_.JobCount();
  const size_t ticketsBefore = kitchen_.JobCount();
  bool paid = false;
  // Card takes no note: the card button, then the work button, then the approval. The answer is
  // awaited and the events run before the completion page is looked at, because the popup changes
  // its page only when it has taken the answer up.
  WhenNextModalShows<TfrmPaymentPopup>([&paid](TfrmPaymentPopup* p) {
    Tap(p->FCardButton);
    Tap(p->FWorkActionButton);
    p->Model().WaitForCardResponse();
    Pump();
    paid = p->FCompleteConfirmButton->isVisible();
    Tap(p->FCompleteConfirmButton);
  });
  Tap(sales->btnPayment);
  Pump();
  ASSERT_TRUE(paid) << Boxes();
  // An empty cart is the sign that the sale was finished and not merely that the popup was closed.
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty());
  ASSERT_TRUE(WaitForJobs(receipt_, receiptsBefore + 1)) << Boxes();
  Capture("counter-card-paid");
  // At this point of the day there is just one card payment, so no further filter is needed. The
  // id is kept for the sales history step, which refunds this very order.
  cardOrderId_ = TrimText(Sql("SELECT order_id FROM order_payments WHERE payment_method = 'card';"));
  ASSERT_FALSE(cardOrderId_.empty());
  EXPECT_EQ(Sql("SELECT o.total_amount || '|' || o.payment_status || '|' || p.amount FROM orders o JOIN "
                "order_payments p ON p.order_id = o.order_id WHERE o.order_id = '" + cardOrderId_ + "';"),
            "6000|paid|6000\n");
  // The attempt is kept apart from the payment: it must be approved by the card side and also
  // finalized into the order, or a charge could exist without a sale.
  EXPECT_EQ(Sql("SELECT approval_status || '|' || finalization_status FROM payment_attempts WHERE order_id = '" +
                cardOrderId_ + "';"),
            "approved|finalized\n");
  const std::vector<std::string> lines = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(lines, {"Croissant", "3,500"})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"Muffin", "2,500"})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"카드", "6,000"})) << Joined(lines);
  // The payment line must name the card alone; a cash line here would mean that the earlier sale's
  // method had stuck.
  EXPECT_EQ(LinesWith(lines, "현금"), 0) << Joined(lines);
  // Checked after the receipt has arrived, when a ticket queued with it would have had its chance
  // to show in the count.
  EXPECT_EQ(kitchen_.JobCount(), ticketsBefore) << "the bakery sends nothing to the kitchen";
}

void StoreDayRealScreenTest::Printers() {
  ASSERT_TRUE(W().SettingsScreen() && W().SettingsScreen()->isVisible());
  // The receipt printer: raw TCP to the first double, with its status check.
  auto* receipt = Section<TfraSettingsReceiptSection>(TfrmSettings::kReceiptSection);
  ASSERT_NE(receipt, nullptr);
  bool acted = false;
  // The double picks its own port, so the number is asked for at run time. The hook is set before
  // the card is tapped, as the dialog runs inside that tap.
  AnswerTcpConnection(receipt_.Port(), &acted);
  Tap(receipt->fraConnectionCard->pnlCard);
  Pump();
  ASSERT_TRUE(acted) << "the receipt printer's connection dialog never showed";
  // The port may stand on either detail line of the card, so the two are joined and searched
  // together.
  EXPECT_TRUE(ContainsText(FromQ(receipt->fraConnectionCard->lblDetailLine1->text()) + " " +
                               FromQ(receipt->fraConnectionCard->lblDetailLine2->text()),
                           std::to_string(receipt_.Port())));
  if (!receipt->chkPrinterStatusCheck->isChecked()) TapRadio(receipt->chkPrinterStatusCheck);
  Pump();
  EXPECT_TRUE(receipt->chkPrinterStatusCheck->isChecked());
  Capture("settings-receipt-printer");

  // The kitchen printer: raw TCP to the second double.
  auto* kitchen = Section<TfraSettingsKitchenSection>(TfrmSettings::kKitchenSection);
  ASSERT_NE(kitchen, nullptr);
  // The flag is used a second time and would still be true from the receipt printer.
  acted = false;
  AnswerTcpConnection(kitchen_.Port(), &acted);
  Tap(kitchen->fraConnectionCard->pnlCard);
  Pump();
  ASSERT_TRUE(acted) << "the kitchen printer's connection dialog never showed";
  EXPECT_TRUE(kitchen->chkKitchenEnabled->isChecked());
  Capture("settings-kitchen-printer");

  // Sorted by role, so the kitchen's row comes first. Different ports in the two rows show that
  // neither printer was saved over the other.
  EXPECT_EQ(Sql("SELECT printer_role || '|' || connection_type || '|' || connection_value1 || '|' || "
                "connection_value2 || '|' || is_enabled FROM printer_profiles ORDER BY printer_role;"),
            "kitchen|tcp|127.0.0.1|" + std::to_string(kitchen_.Port()) + "|1\nreceipt|tcp|127.0.0.1|" +
                std::to_string(receipt_.Port()) + "|1\n");

  // Receipts print by themselves after payment; kitchen tickets too.
  auto* orderPrint = Section<TfraSettingsOrderPrintSection>(TfrmSettings::kOrderPrintSection);
  ASSERT_NE(orderPrint, nullptr);
  // A radio button may be tapped without looking first: tapping the chosen one leaves it chosen.
  TapRadio(orderPrint->rbReceiptAuto);
  if (!orderPrint->chkKitchenAutoPrint->isChecked()) TapRadio(orderPrint->chkKitchenAutoPrint);
  EXPECT_TRUE(orderPrint->rbReceiptAuto->isChecked());
  EXPECT_TRUE(orderPrint->chkKitchenAutoPrint->isChecked());
  // The quick report shows in the side menu.
  if (!orderPrint->chkQuickReportEnabled->isChecked()) TapRadio(orderPrint->chkQuickReportEnabled);
  EXPECT_TRUE(orderPrint->chkQuickReportEnabled->isChecked());
  Capture("settings-order-print");
  Tap(W().SettingsScreen()->btnBack);
  Pump();
  EXPECT_TRUE(W().SalesScreen()->isVisible());
}

void StoreDayRealScreenTest::MenuManagement() {
  int prompts = 0;
  TapSideMenu(TfraSidebarMenu::tMenu);
  EXPECT_EQ(prompts, 0);
  TfrmMenuManagement* screen = W().MenuManagementScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isVisible());
  // The starter catalog is already in the lists, so the step compares with the counts before and
  // not with fixed totals.
  const size_t categoriesBefore = screen->Categories().size();
  const size_t menusBefore = screen->Menus().size();
  for (const char* name : {"커피", "Bakery"}) {
    // The hook is registered once per category, since each one answers a single dialog. The name
    // is captured by value and stays valid while the dialog runs.
    WhenDialogShows<TfrmCategoryEditDialog>([name](TfrmCategoryEditDialog* d) {
      TypeInto(d->edtName, name);
      Tap(d->OkButton());
    });
    Tap(screen->btnAddCategory);
    Pump();
  }
  ASSERT_EQ(screen->Categories().size(), categoriesBefore + 2) << Boxes();

  // One menu as the owner types it. The price is text with its thousands separator, so the
  // dialog's reading of "4,000" as 4000 is tried too; a null Remaining leaves the stock untracked.
  struct TMenuRow {
    const char* Name;
    const char* Category;
    const char* Price;
    bool SizeGroup;
    const char* Remaining;
    bool Kitchen;  // made in the kitchen: a ticket goes to its printer
  };
  // These prices run through the whole day: the cart totals, notes, change, split shares and
  // closing sums below are worked out from them, so a change here has to be followed there.
  const TMenuRow menus[] = {
      {"아메리카노", "커피", "4,000", false, nullptr, true}, {"Latte", "커피", "4,500", true, nullptr, true},
      {"Croissant", "Bakery", "3,500", false, nullptr, false}, {"Scone", "Bakery", "3,000", false, "3", false},
      {"Muffin", "Bakery", "2,500", false, nullptr, false},
  };
  for (const TMenuRow& m : menus) {
    WhenDialogShows<TfrmMenuEditDialog>([m](TfrmMenuEditDialog* d) {
      TypeInto(d->edtName, m.Name);
      const int at = d->cboCategory->findText(ToQ(m.Category));
      if (at >= 0) d->cboCategory->setCurrentIndex(at);
      TypeInto(d->edtPrice, m.Price);
      // "Do not print", "Current print method", then the kitchen printers by
      // name; a new menu starts with the store's only kitchen printer, and
      // the bakery's are set not to print.
      EXPECT_EQ(FromQ(d->cboKitchenPrinter->currentText()), "주방 프린터 1") << m.Name;
      // The kitchen choice decides the ticket checks later: a coffee must bring one ticket line
      // and a bakery item none.
      if (m.Kitchen) {
        const int printer = d->cboKitchenPrinter->findText(ToQ("주방 프린터 1"));
        EXPECT_GE(printer, 2) << "the kitchen printer is offered by name";
        d->cboKitchenPrinter->setCurrentIndex(printer);
      } else {
        d->cboKitchenPrinter->setCurrentIndex(0);
      }
      if (m.Remaining) {
        if (!d->chkTrackRemaining->isChecked()) TapRadio(d->chkTrackRemaining);
        // Three scones in stock, just enough for one sale of three and the refusal of a fourth.
        TypeInto(d->edtRemaining, m.Remaining);
      }
      if (m.SizeGroup) {
        WhenDialogShows<TfrmOptionGroupEditDialog>([](TfrmOptionGroupEditDialog* g) {
          TypeInto(g->edtName, "Size");
          EXPECT_TRUE(g->chkRequired->isChecked());
          Tap(g->OkButton());
        });
        // The button offers a menu of ways to add a group. Its first entry is triggered directly
        // and the menu then hidden, so that it does not stay in front of the dialog and take the
        // taps meant for the items.
        Tap(d->btnAddOptionGroup);
        d->AddGroupMenu()->actions().at(0)->trigger();
        d->AddGroupMenu()->hide();
        // The order matters later: Grande is the second row of the first group, which is how the
        // option selector is tapped. Its 500 makes a Grande latte 4,500 + 500 = 5,000.
        const std::pair<const char*, const char*> items[] = {{"Tall", "0"}, {"Grande", "500"}};
        for (const auto& item : items) {
          WhenDialogShows<TfrmOptionItemEditDialog>([item](TfrmOptionItemEditDialog* i) {
            TypeInto(i->edtName, item.first);
            TypeInto(i->edtPriceDelta, item.second);
            Tap(i->OkButton());
          });
          Tap(d->btnAddOptionItem);
        }
      }
      Tap(d->OkButton());
    });
    Tap(screen->btnAddMenu);
    Pump();
  }
  EXPECT_EQ(screen->Menus().size(), menusBefore + 5) << Boxes();
  Capture("menu-management");
  // The five prices differ, so sorting by price gives one fixed order. The category names leave
  // the starter menus out.
  EXPECT_EQ(Sql("SELECT c.name || '|' || m.name || '|' || m.base_price FROM menus m JOIN menu_categories c ON "
                "c.category_id = m.category_id WHERE m.is_deleted = 0 AND c.name IN ('커피', 'Bakery') ORDER BY "
                "m.base_price;"),
            "Bakery|Muffin|2500\nBakery|Scone|3000\nBakery|Croissant|3500\n커피|아메리카노|4000\n커피|Latte|4500\n");
  // The single row says three things: the group is required (at least one choice), it belongs to
  // the latte, and no other new menu got it.
  EXPECT_EQ(Sql("SELECT og.name || '|' || og.min_select_count || '|' || m.name FROM menu_option_groups mog JOIN "
                "option_groups og ON og.option_group_id = mog.option_group_id JOIN menus m ON m.menu_id = "
                "mog.menu_id WHERE m.menu_id NOT LIKE 'local-menu-%';"),
            "Size|1|Latte\n");
  EXPECT_EQ(Sql("SELECT name || '|' || track_remaining_qty || '|' || remaining_qty FROM menus WHERE "
                "track_remaining_qty = 1;"),
            "Scone|1|3\n");
  // The last column tells whether the printer code leads to a real printer. A menu routed by
  // "profile" without a match would have no place to print, and that shows here before any ticket
  // is missed.
  EXPECT_EQ(Sql("SELECT m.name || '|' || m.kitchen_route_mode || '|' || (p.display_name IS NOT NULL) FROM menus m "
                "LEFT JOIN printer_profiles p ON p.profile_code = m.kitchen_printer_profile_code WHERE m.menu_id NOT "
                "LIKE 'local-menu-%' ORDER BY m.base_price;"),
            "Muffin|none|0\nScone|none|0\nCroissant|none|0\n아메리카노|profile|1\nLatte|profile|1\n");
  Tap(screen->BackButton());
  Pump();
  EXPECT_TRUE(W().SalesScreen()->isVisible());
}

// Writes one file of a catalog package: the header row, then the rows.
void WritePackageFile(const std::string& folder, const std::string& name, const std::vector<std::string>& rows) {
  // Opened as binary so that the line ends are written as CR and LF on any platform, as the
  // package expects them.
  std::ofstream out(folder + "/" + name, std::ios::binary);
  for (const std::string& row : rows) out << row << "\r\n";
  // The stream is checked after the rows are written, so a failed open and a failed write are both
  // caught. The fatal stop ends this helper only.
  ASSERT_TRUE(out.good()) << name;
}

void StoreDayRealScreenTest::MenuImportedFromCsvPackage() {
  // A package of one category and one menu, as a back office would send it.
  const std::string folder = temp_->Path() + "/herb-package";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  // Read from the rows because the program made the id at the first start. With it the manifest
  // names this store and not a foreign one.
  const std::string store = TrimText(Sql("SELECT store_profile_id FROM store_profiles;"));
  // The currency has no minor unit and no decimals, so 3800 in the menu file means 3,800 won. The
  // hint asks for a merge, which is why the store's own menus must survive.
  WritePackageFile(folder, "manifest.csv",
                   {"format_version,exported_at,store_profile_id,store_name,currency_code,currency_minor_unit,"
                    "currency_display_decimals,import_mode_hint",
                    "1,2026-12-28T07:00:00,\"" + store + "\",\"" + kStoreName + "\",KRW,0,0,merge_upsert"});
  WritePackageFile(folder, "categories.csv",
                   {"category_code,name,sort_order,is_active,default_tax_treatment,kitchen_printer_profile_code",
                    "HERB,허브티,9,true,taxable,"});
  // The description holds a comma inside quotes. If the reader split on it, the columns after it
  // would shift; the row check below expects the text whole.
  WritePackageFile(folder, "menus.csv",
                   {"menu_code,name,category_code,base_price,description,sort_order,is_open_price,is_sold_out,"
                    "is_hidden,is_recommended,tax_treatment,auto_discount_kind,auto_discount_value,"
                    "auto_discount_min_quantity,auto_discount_reason,kitchen_printer_profile_code",
                    "HERB-CHAM,캐모마일,HERB,3800,\"Chamomile, honey\",1,false,false,false,false,taxable,,,,,"});
  // This file and the two after it hold a header and nothing else: a package without options must
  // still import.
  WritePackageFile(folder, "option_groups.csv",
                   {"group_code,name,selection_type,min_select_count,max_select_count,allow_duplicate,sort_order,"
                    "is_active"});
  WritePackageFile(folder, "option_items.csv",
                   {"group_code,item_code,name,price_delta,is_default,is_hidden,sort_order"});
  WritePackageFile(folder, "menu_option_links.csv",
                   {"menu_code,group_code,link_sort_order,required_override,min_select_override,max_select_override"});

  TapSideMenu(TfraSidebarMenu::tMenu);
  TfrmMenuManagement* screen = W().MenuManagementScreen();
  ASSERT_TRUE(screen && screen->isVisible());
  const size_t menusBefore = screen->Menus().size();
  // Replaces the folder dialog while it is in scope and hands back this folder. The count of calls
  // shows that the button asked once.
  TScriptedFileChooser chooser;
  chooser.AnswerFolder = folder + "/";
  bool imported = false;
  std::string summary;
  // The button's state is read before it is tapped, so a package the preview turns down shows as a
  // failure with its summary and not as an import that did nothing.
  WhenNextModalShows<TAppPopupHostForm>([&imported, &summary](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmMenuCatalogImportPreview*>();
    if (!d) return;
    summary = FromQ(d->lblSummary->text());
    imported = d->ImportButton()->isEnabled();
    SaveScreenCapture("real-store-day-menu-import-preview");
    Tap(d->ImportButton());
  });
  const size_t before = boxes_->Shown.size();
  Tap(screen->btnImportCsv);
  Pump();
  EXPECT_EQ(chooser.Calls, 1);
  ASSERT_TRUE(imported) << summary << Boxes(before);
  EXPECT_TRUE(ContainsText(Boxes(before), "가져오기가 완료되었습니다.")) << Boxes(before);
  // The first figure counts rows added, the second rows changed. A new category and a new menu
  // with nothing touched read "+1 / ~0".
  EXPECT_TRUE(ContainsText(Boxes(before), "카테고리: +1 / ~0")) << Boxes(before);
  EXPECT_TRUE(ContainsText(Boxes(before), "메뉴: +1 / ~0")) << Boxes(before);
  EXPECT_EQ(screen->Menus().size(), menusBefore + 1) << "the screen reloaded";
  Capture("menu-imported-from-csv");
  EXPECT_EQ(Sql("SELECT c.name || '|' || m.menu_code || '|' || m.name || '|' || m.base_price || '|' || m.description "
                "FROM menus m JOIN menu_categories c ON c.category_id = m.category_id WHERE c.category_code = 'HERB' AND "
                "m.is_deleted = 0;"),
            "허브티|HERB-CHAM|캐모마일|3800|Chamomile, honey\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM menus WHERE is_deleted = 0 AND name IN ('아메리카노', 'Latte', 'Croissant', "
                "'Scone', 'Muffin');"),
            "5\n")
      << "the import keeps what the store made";
  Tap(screen->BackButton());
  Pump();
  // The sales screen offers it under its category.
  ASSERT_NE(CategoryTab("허브티"), nullptr);
  Tap(CategoryTab("허브티"));
  EXPECT_NE(ProductCard("캐모마일"), nullptr);
}

void StoreDayRealScreenTest::CounterCashSaleWithChange() {
  TfrmSalesMain* sales = W().SalesScreen();
  SellMenu("커피", "아메리카노");
  SellMenu("Bakery", "Croissant");
  // Two different menus give two lines; this also catches a failed SellMenu, whose own stop does
  // not end the step.
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 2u);
  EXPECT_EQ(FromQ(sales->lblTotalValue->text()).find("7,500") != std::string::npos, true)
      << FromQ(sales->lblTotalValue->text());
  Capture("counter-cash-cart");
  const size_t receiptsBefore = receipt_.JobCount();
  const size_t ticketsBefore = kitchen_.JobCount();
  // 10,000 handed over for 7,500 leaves 2,500 in change, which the completion rows have to show.
  PayCash(10000);
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty());
  EXPECT_TRUE(HasLine(completeRows_, {"10,000"})) << Joined(completeRows_);
  EXPECT_TRUE(HasLine(completeRows_, {"2,500"})) << "the change\n" << Joined(completeRows_);
  ASSERT_TRUE(WaitForJobs(receipt_, receiptsBefore + 1)) << Boxes();
  ASSERT_TRUE(WaitForJobs(kitchen_, ticketsBefore + 1)) << Boxes();
  Capture("counter-cash-paid");
  // No filter, because this is the first order of the day. The payment holds the 7,500 that was
  // owed, not the 10,000 handed over; storing the note would make the drawer's expected cash wrong
  // by the change.
  EXPECT_EQ(Sql("SELECT o.total_amount || '|' || p.payment_method || '|' || p.amount FROM orders o JOIN "
                "order_payments p ON p.order_id = o.order_id;"),
            "7500|cash|7500\n");
  ASSERT_EQ(receipt_.JobCount(), receiptsBefore + 1) << Boxes();
  const std::vector<std::string> lines = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(lines, {"아메리카노", "4,000"})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"Croissant", "3,500"})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"7,500"})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"현금", "7,500"})) << Joined(lines);
  EXPECT_EQ(LinesWith(lines, "Latte"), 0) << Joined(lines);
  // The header the store typed, and the supply amount and VAT of the order's tax line.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), kStoreName) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {kBizNo})) << Joined(lines);
  // The VAT is inside the price: 7,500 x 10 / 110 is about 682, and the supply amount is the rest.
  // The exact figure is taken from the order's tax lines, so the receipt is checked against the
  // stored rounding and not against a second calculation.
  const int64_t vat = std::stoll(TrimText(Sql("SELECT SUM(tax_amount) FROM order_tax_lines;")));
  EXPECT_GT(vat, 0);
  EXPECT_TRUE(HasLine(lines, {"공급가액", FormatMoney(7500 - vat)})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"부가세", FormatMoney(vat)})) << Joined(lines);
  // Summed over the sessions and not read from the last job, since the status may be asked in a
  // session that prints nothing.
  int statusRequests = 0;
  for (const TPrinterSession& session : receipt_.Sessions()) statusRequests += session.StatusRequests;
  EXPECT_GT(statusRequests, 0) << "the printer's status is checked";
  // The kitchen gets each of its lines once, no VOID.
  const std::vector<std::string> ticket = PrintedLines(LastJob(kitchen_));
  // One americano means one ticket line. Two would have the drink made twice, and a VOID line
  // would call off something nobody cancelled.
  EXPECT_EQ(LinesWith(ticket, "아메리카노"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "Croissant"), 0) << "the bakery sends nothing to the kitchen\n" << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "VOID"), 0) << Joined(ticket);
}

void StoreDayRealScreenTest::RemainingQuantitySoldOutAfterThree() {
  TfrmSalesMain* sales = W().SalesScreen();
  // Taps on the same card add up on one line, so the stock is drawn by quantity and not by the
  // number of lines.
  for (int i = 0; i < 3; ++i) SellMenu("Bakery", "Scone");
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 1u);
  EXPECT_EQ(sales->SalesFlow().Cart->Lines.front()->Quantity, 3);
  const size_t receiptsBefore = receipt_.JobCount();
  const size_t ticketsBefore = kitchen_.JobCount();
  // Three scones at 3,000 make 9,000, and the 10,000 note leaves 1,000 in change.
  PayCash(10000);
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty());
  EXPECT_TRUE(HasLine(completeRows_, {"1,000"})) << Joined(completeRows_);
  ASSERT_TRUE(WaitForJobs(receipt_, receiptsBefore + 1)) << Boxes();
  const std::vector<std::string> lines = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(lines, {"Scone", "3", "9,000"})) << Joined(lines);
  EXPECT_EQ(kitchen_.JobCount(), ticketsBefore) << "nothing for the kitchen";
  EXPECT_EQ(Sql("SELECT remaining_qty FROM menus WHERE name = 'Scone';"), "0\n");
  // The history of the stock: +3 when the owner typed the quantity, then -3 in one event for the
  // whole line. Together they explain the 0 left.
  EXPECT_EQ(Sql("SELECT event_type || '|' || qty_delta FROM menu_remaining_qty_events e JOIN menus m ON "
                "m.menu_id = e.menu_id WHERE m.name = 'Scone' ORDER BY e.created_at;"),
            "adjust|3\nsale_decrement|-3\n");
  // A fourth is refused at payment, and the cart is discarded.
  const size_t boxesBefore = boxes_->Shown.size();
  SellMenu("Bakery", "Scone");
  bool shown = false;
  // The popup does open for the fourth scone; the stock is refused when the payment is taken, not
  // before.
  WhenNextModalShows<TfrmPaymentPopup>([&shown](TfrmPaymentPopup* p) {
    shown = true;
    for (TAppTileButton* b : p->FSmartCashButtons)
      if (b->isVisible() && b->Tag() == 5000) {
        Tap(b);
        break;
      }
    Tap(p->FWorkActionButton);
    Pump();
    // A refused payment leaves the popup open, and the hook has to close it so that the tap on Pay
    // can return. The check for visibility covers a popup that has closed by itself.
    if (p->isVisible()) Tap(p->FCloseButton);
  });
  Tap(sales->btnPayment);
  Pump();
  EXPECT_TRUE(shown);
  // Two paid orders so far: the first cash sale and the three scones.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';"), "2\n") << "no fourth scone was sold";
  Capture("counter-sold-out");
  // Throwing away a filled cart asks first. The Yes is queued now, and the cart has to be empty
  // for the next sale to start from nothing.
  boxes_->Answers.push_back(mrYes);
  Tap(sales->btnCancel);
  Pump();
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty()) << Boxes(boxesBefore);
  // The refused attempt must leave no item row behind either, or reports that sum the items would
  // count four.
  EXPECT_EQ(Sql("SELECT SUM(oi.quantity) FROM order_items oi WHERE oi.menu_name_snapshot = 'Scone';"), "3\n");
}

// The cashier taps a count's edit, then the keys of the on-screen keypad.
void KeyCount(TfrmShiftCashCount* d, QLineEdit* edit, const std::string& keys) {
  // The tap alone may not tell the dialog which count is being edited, so EnterEdit names it, and
  // the keypad's digits then go to that field.
  Tap(edit);
  d->EnterEdit(edit);
  for (char c : keys) Tap(d->Keypad()->DigitKey(c - '0'));
}

// Runs act on the cash count dialog of type T once its popup host shows.
template <typename T>
void WhenCashCountShows(std::function<void(T*)> act, bool* acted) {
  WhenNextModalShows<TAppPopupHostForm>([act, acted](TAppPopupHostForm* host) {
    // Looks for the wanted dialog inside the host. If the host shows something else, the flag
    // stays false and the caller's check reports it.
    T* d = host->findChild<T*>();
    if (!d) return;
    *acted = true;
    act(d);
    // When the action neither confirmed nor closed the dialog, it is closed here so that the modal
    // loop ends and the step can report its failure. A dialog that already has a result is left
    // alone.
    if (host->isVisible() && host->ModalResult() == mrNone) Tap(d->CloseButton());
  });
}

void StoreDayRealScreenTest::CounterTakeawayLineFullyDiscounted() {
  TfrmSalesMain* sales = W().SalesScreen();
  // An americano to take away, and a muffin; the house pays for both.
  SellMenu("커피", "아메리카노");
  Tap(sales->CartRenderer()->TakeoutButton());  // the line just added
  SellMenu("Bakery", "Muffin");
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 2u);
  // The takeaway mark belongs to the line and not to the order: the americano carries it, the
  // muffin sold after it does not.
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines[0]->IsTakeaway);
  EXPECT_FALSE(sales->SalesFlow().Cart->Lines[1]->IsTakeaway);
  // A tap beside the cart lets the muffin go: the discount is the order's.
  Press(sales->pnlBottomActions, QPoint(2, 2));
  Release(sales->pnlBottomActions, QPoint(2, 2));
  Pump();
  // The last line added stays selected, and a discount given then would go to that line. No
  // selection means it goes to the whole order.
  ASSERT_EQ(sales->SelectedLine(), nullptr);
  bool discounted = false;
  // The reason typed here is checked in the order's row later. 100 percent brings the total to
  // exactly zero, the edge at which no payment can be taken.
  WhenNextModalShows<TfrmDiscountEditDialog>([&discounted](TfrmDiscountEditDialog* d) {
    Tap(d->KindButton(dkPercent));
    TypeInto(d->ValueEdit(), "100");
    TypeInto(d->ReasonEdit(), "Staff meal");
    discounted = true;
    Tap(d->ApplyButton());
  });
  Tap(sales->btnDiscount);
  Pump();
  ASSERT_TRUE(discounted) << Boxes();
  TCartTotals totals;
  sales->SalesFlow().GetCartTotals(totals);
  EXPECT_EQ(totals.Total, 0);
  Capture("counter-fully-discounted-cart");
  const size_t receipts = receipt_.JobCount();
  const size_t tickets = kitchen_.JobCount();
  bool completed = false;
  // No note and no card is chosen. The popup has to be complete as it opens, and confirming it is
  // all that is left to do.
  WhenNextModalShows<TfrmPaymentPopup>([&completed](TfrmPaymentPopup* p) {
    completed = p->Model().Completed();
    Tap(p->FCompleteConfirmButton);
  });
  Tap(sales->btnPayment);
  Pump();
  ASSERT_TRUE(completed) << "nothing to pay: the popup opens on its completion page\n" << Boxes();
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty());
  ASSERT_TRUE(WaitForJobs(receipt_, receipts + 1)) << Boxes();
  ASSERT_TRUE(WaitForJobs(kitchen_, tickets + 1)) << Boxes();
  // A paid order of zero exists just once in the day, so the amount is enough to find it.
  const std::string order =
      TrimText(Sql("SELECT order_id FROM orders WHERE payment_status = 'paid' AND total_amount = 0;"));
  ASSERT_FALSE(order.empty());
  // The full prices are kept: 4,000 + 2,500 = 6,500 before the discount and the same 6,500 taken
  // off. A report can then still show what the house gave away.
  EXPECT_EQ(Sql("SELECT subtotal_amount || '|' || discount_amount || '|' || total_amount || '|' || "
                "order_discount_reason FROM orders WHERE order_id = '" + order + "';"),
            "6500|6500|0|Staff meal\n");
  EXPECT_EQ(Sql("SELECT menu_name_snapshot || '|' || is_takeaway FROM order_items WHERE order_id = '" + order +
                "' ORDER BY menu_name_snapshot;"),
            "Muffin|0\n아메리카노|1\n");
  // A payment row of zero would be accepted here; one with an amount would put money in the
  // drawer's count that nobody paid.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM order_payments WHERE order_id = '" + order + "' AND amount <> 0;"), "0\n");
  const std::vector<std::string> receipt = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(receipt, {"아메리카노 [포장]"})) << Joined(receipt);
  EXPECT_TRUE(HasLine(receipt, {"Muffin", "2,500"})) << Joined(receipt);
  // The kitchen packs the americano, once; the muffin is not its.
  const std::vector<std::string> ticket = PrintedLines(LastJob(kitchen_));
  // A free order is still an order for the kitchen: the americano has to be made, so its ticket
  // goes out as for a paid one.
  EXPECT_EQ(LinesWith(ticket, "아메리카노"), 1) << Joined(ticket);
  EXPECT_TRUE(ContainsText(Joined(ticket), "포장")) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "Muffin"), 0) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "VOID"), 0) << Joined(ticket);
}

void StoreDayRealScreenTest::ShiftOpen() {
  // The float: one 50,000 note.
  bool acted = false;
  // The dialog is driven from the hook while the side menu's tap waits. The float it enters is the
  // 50,000 that the close later adds to the day's cash.
  WhenCashCountShows<TfrmShiftOpenDialog>(
      [](TfrmShiftOpenDialog* d) {
        EXPECT_EQ(d->Denominations().at(0).Amount, 50000);
        KeyCount(d, d->CountEdit(0), "1");
        EXPECT_EQ(d->CountedTotal(), 50000);
        EXPECT_TRUE(ContainsText(FromQ(d->TotalLabel()->text()), "50,000")) << FromQ(d->TotalLabel()->text());
        SaveScreenCapture("real-store-day-shift-open");
        Tap(d->ConfirmButton());
      },
      &acted);
  TapSideMenu(TfraSidebarMenu::tShiftOpen);
  Pump();
  ASSERT_TRUE(acted) << Boxes();
  // Without a filter, as this is the first shift of the store; a second row would show here as
  // well.
  EXPECT_EQ(Sql("SELECT shift_status || '|' || opening_cash_amount FROM shift_sessions;"), "open|50000\n") << Boxes();
}

// The close through the side menu and the admin password; count counts the
// drawer on the close dialog and confirms.
void StoreDayRealScreenTest::CloseShiftFromTheSideMenu(const std::function<void(TfrmShiftCloseDialog*)>& count) {
  // The flag lives in this function, which is enough: the hook runs within the tap below.
  bool acted = false;
  // The count hook and the password prompt's hook wait for different window classes, so both can
  // be registered at once, and it does not matter to them which window comes first. The prompt's
  // count is of no interest here, hence the null.
  WhenCashCountShows<TfrmShiftCloseDialog>(count, &acted);
  AnswerPrompts({kStorePassword}, nullptr);
  TapSideMenu(TfraSidebarMenu::tShiftClose);
  Pump();
  ASSERT_TRUE(acted) << Boxes();
}

void StoreDayRealScreenTest::ShiftClose() {
  // What the drawer should hold, summed here from the rows: the float and the cash taken.
  // A refunded sale's cash went back to the guest.
  const int64_t cash = std::stoll(TrimText(Sql(
      "SELECT IFNULL(SUM(p.amount), 0) FROM order_payments p JOIN orders o ON o.order_id = p.order_id WHERE "
      "p.payment_method = 'cash' AND o.payment_status = 'paid';")));
  const int64_t expected = 50000 + cash;
  // The expected sum is spelled out so that a wrong query cannot confirm itself: 7,500 + 9,000 +
  // 5,000 + 15,500 + 6,000 = 43,000. Card sales, the free sale and the refunded first balance have
  // no part in it. With the float, 93,000 should lie in the drawer.
  EXPECT_EQ(cash, 7500 + 9000 + 5000 + 15500 + 6000)
      << "three counter sales, the pre-payment and the balance paid again";
  int64_t counted = 0;
  const size_t boxes = boxes_->Shown.size();
  std::vector<std::string> open;
  CloseShiftFromTheSideMenu([this, expected, &counted, &open](TfrmShiftCloseDialog* d) {
    EXPECT_TRUE(ContainsText(FromQ(d->ExpectedLabel()->text()), FormatMoney(expected)))
        << FromQ(d->ExpectedLabel()->text());
    // 50,000 + 4 x 10,000 + 3 x 1,000.
    KeyCount(d, d->CountEdit(0), "1");
    KeyCount(d, d->CountEdit(1), "4");
    KeyCount(d, d->CountEdit(3), "3");
    // Read while the dialog is still there. The comparison with the expected 93,000 waits until
    // the close has ended.
    counted = d->CountedTotal();
    EXPECT_TRUE(ContainsText(FromQ(d->DifferenceLabel()->text()), "0")) << FromQ(d->DifferenceLabel()->text());
    SaveScreenCapture("real-store-day-shift-close");
    // Asked for right before Confirm, because the question about open tables is raised by that
    // tap.
    open = AgreeToCloseOverOpenTables();
    Tap(d->ConfirmButton());
  });
  // The helper's fatal stop ends the helper alone. Going on without a dialog would pile up
  // failures that say nothing new.
  if (HasFatalFailure()) return;
  EXPECT_EQ(open, std::vector<std::string>{"3"}) << "table 3 is still eating";
  ExpectOpenTablesNamed(boxes, open);
  EXPECT_EQ(counted, expected);
  // The float is part of both amounts, so the row can be set against the drawer directly and the
  // two figures must agree.
  EXPECT_EQ(Sql("SELECT shift_status || '|' || expected_cash_amount || '|' || actual_cash_amount FROM "
                "shift_sessions;"),
            "closed|" + std::to_string(expected) + "|" + std::to_string(counted) + "\n")
      << Boxes();
  // The closing keeps the sales as taken and the refunds beside them.
  const std::string sales = TrimText(Sql(
      "SELECT SUM(total_amount) || '|' || SUM(CASE WHEN payment_status = 'refunded' THEN total_amount ELSE 0 END) || "
      "'|' || COUNT(*) FROM orders WHERE payment_status IN ('paid', 'refunded');"));
  // The sum of the sales: 7,500 + 9,000 + 6,000 by card + 0 for the free one + 5,000 + 15,500 +
  // 15,500 for table 1 + 16,500 for the split + 6,000 for the member = 81,000. Refunded are 6,000
  // and 15,500. The split counts as three orders, which makes eleven.
  EXPECT_EQ(sales, "81000|21500|11") << "nine sales kept (one free), the card sale and a table balance refunded";
  EXPECT_EQ(Sql("SELECT total_sales_amount || '|' || total_refund_amount || '|' || order_count FROM daily_closings;"),
            sales + "\n");
}

void StoreDayRealScreenTest::QuickReportPrinted() {
  TapSideMenu(TfraSidebarMenu::tQuickReport);
  TfrmDailyQuickReport* report = W().QuickReportScreen();
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(report->isVisible());
  // Reading the labels before the worker has delivered would compare empty figures.
  ASSERT_TRUE(test::WaitLoaded(*report)) << "the figures load on a worker";
  // The day's figures, summed here from the order rows.
  const int64_t total = std::stoll(TrimText(Sql("SELECT SUM(total_amount) FROM orders WHERE payment_status = 'paid';")));
  // A table's pre-payment and balance are one visit.
  const int64_t count = std::stoll(TrimText(Sql(
      "SELECT COUNT(DISTINCT IFNULL(parent_table_order_id, order_id)) FROM orders WHERE payment_status = 'paid';")));
  EXPECT_TRUE(ContainsText(FromQ(report->lblSalesValue->text()), FormatMoney(total)))
      << FromQ(report->lblSalesValue->text());
  // The day's nine paid orders are fewer visits, as the parts of one table's bill share their
  // parent. Counting rows instead would make the average per visit too small.
  EXPECT_TRUE(ContainsText(FromQ(report->lblOrdersValue->text()), std::to_string(count)))
      << FromQ(report->lblOrdersValue->text());
  Capture("quick-report");
  // The helper drives the preview and returns the lines of the new job. It gives an empty list
  // when nothing was printed, so the step stops on a failure before it looks for lines.
  const std::vector<std::string> lines = PrintFromPreview(report->btnPrint);
  if (HasFailure()) return;
  EXPECT_TRUE(HasLine(lines, {FormatMoney(total)})) << Joined(lines);
  // The printed totals against sums written here from the rows.
  const int64_t cash = std::stoll(TrimText(Sql(
      "SELECT SUM(p.amount) FROM order_payments p JOIN orders o ON o.order_id = p.order_id WHERE o.payment_status = "
      "'paid' AND p.payment_method = 'cash';")));
  // The items are summed for paid orders only, as the refunded ones also keep their rows.
  const int64_t lineTotal = std::stoll(TrimText(Sql(
      "SELECT SUM(oi.line_total_amount) FROM order_items oi JOIN orders o ON o.order_id = oi.order_id WHERE "
      "o.payment_status = 'paid';")));
  const int64_t discounts = std::stoll(TrimText(Sql(
      "SELECT SUM(discount_amount) FROM orders WHERE payment_status = 'paid';")));
  // A check of the data before the paper is judged: 59,500 was kept after the refunds, and the
  // items less the discounts have to lead to the same figure by another way.
  EXPECT_EQ(lineTotal - discounts, total) << "the lines, less the discounts, add up to the orders";
  EXPECT_TRUE(HasLine(lines, {"총매출", FormatMoney(total)})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"현금", FormatMoney(cash)})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"거래 건수", std::to_string(count)})) << Joined(lines);
  // Whole-number division, so the fraction of a won is dropped and not rounded up; the report has
  // to do the same for the line to match.
  EXPECT_TRUE(HasLine(lines, {"객단가", FormatMoney(total / count)})) << Joined(lines);
  Tap(report->findChild<QWidget*>("btnBack"));
  Pump();
}

void StoreDayRealScreenTest::TableLayout() {
  TapSideMenu(TfraSidebarMenu::tTableManagement);
  TfrmTableManagement* screen = W().TableManagementScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isVisible());
  ASSERT_EQ(screen->Tables().size(), 4u) << "the hall a new store starts with";
  // Two tables are added to the four of the starter hall. The move needs table 5 and the split of
  // the discounted line needs table 6, and both are later looked up by the very names accepted
  // here.
  for (int n = 5; n <= 6; ++n) {
    std::string suggested;
    WhenDialogShows<TfrmTableEditDialog>([&suggested](TfrmTableEditDialog* d) {
      suggested = FromQ(d->edtName->text());
      Tap(d->OkButton());
    });
    Tap(screen->AddTableButton());
    Pump();
    // The suggested name counts on from the tables that exist. For the second round it must
    // already know the table just added.
    EXPECT_EQ(suggested, "테이블 " + std::to_string(n));
  }
  EXPECT_EQ(screen->Tables().size(), 6u) << Boxes();
  EXPECT_TRUE(ContainsText(FromQ(screen->TablesLabel()->text()), "6")) << FromQ(screen->TablesLabel()->text());
  Capture("table-layout");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM restaurant_tables t JOIN table_layouts l ON l.layout_id = t.layout_id WHERE "
                "l.layout_id = 'local-layout-hall';"),
            "6\n");
  Tap(screen->BackButton());
  Pump();
}

void StoreDayRealScreenTest::OpenTable(const std::string& tableId) {
  // Goes through the tables screen from wherever the step stands. A free table opens with an empty
  // cart, an occupied one with its saved lines.
  Tap(W().btnNavTables);
  Pump();
  TfrmTablesMain* tables = W().TablesScreen();
  ASSERT_NE(tables, nullptr);
  ASSERT_TRUE(tables->isVisible());
  TAppTableCard* card = tables->CardOfTable(tableId);
  ASSERT_NE(card, nullptr) << tableId;
  Tap(card);
  Pump();
  // The tap has to lead to the sales screen. If a box came up instead, its text is in the failure
  // message.
  ASSERT_TRUE(W().SalesScreen()->isVisible()) << Boxes();
  // A tap right after the table opens counts as the same tap: the cashier's next one comes later.
  QTest::qWait(500);
}

// Taps the Latte card and its Grande size.
void StoreDayRealScreenTest::SellGrandeLatte() {
  SellMenu("커피", "Latte");
  TfraMenuOptionSelector* selector = W().SalesScreen()->OptionSelector();
  ASSERT_NE(selector, nullptr);
  // A null row would mean that the size group was not linked to the latte; it is checked before
  // the tap that needs it.
  ASSERT_NE(selector->OptionRow(0, 1), nullptr);
  // First group, second row: Grande. The group is required, so the latte reaches the cart only
  // through a choice and the confirm button.
  Tap(selector->OptionRow(0, 1));
  Tap(selector->ConfirmButton());
  Pump();
}

void StoreDayRealScreenTest::TableOrdersWithKitchenTickets() {
  // The screen object stays the same through the day, so the pointer can be kept while the step
  // goes back and forth between tables and sales.
  TfrmSalesMain* sales = W().SalesScreen();
  // Table 1: a Grande latte and an americano.
  size_t tickets = kitchen_.JobCount();
  OpenTable(kTable1);
  SellGrandeLatte();
  SellMenu("커피", "아메리카노");
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 2u);
  Capture("table-1-order");
  // Saves the order to the table without payment, sends the ticket and returns to the tables
  // screen, from which the next table is opened.
  Tap(sales->btnOrderComplete);
  Pump();
  ASSERT_TRUE(W().TablesScreen()->isVisible()) << Boxes();
  ASSERT_TRUE(WaitForJobs(kitchen_, tickets + 1)) << Boxes();
  // The option is printed on a line of its own, so Latte and Grande are each counted once.
  std::vector<std::string> ticket = PrintedLines(LastJob(kitchen_));
  EXPECT_EQ(LinesWith(ticket, "Latte"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "Grande"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "아메리카노"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "VOID"), 0) << Joined(ticket);

  // Table 2: a croissant (no ticket of its own) and an americano.
  tickets = kitchen_.JobCount();
  OpenTable(kTable2);
  SellMenu("Bakery", "Croissant");
  SellMenu("커피", "아메리카노");
  Tap(sales->btnOrderComplete);
  Pump();
  ASSERT_TRUE(WaitForJobs(kitchen_, tickets + 1)) << Boxes();
  ticket = PrintedLines(LastJob(kitchen_));
  EXPECT_EQ(LinesWith(ticket, "아메리카노"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "Croissant"), 0) << Joined(ticket);

  // More for table 1: only the new line goes to the kitchen.
  tickets = kitchen_.JobCount();
  OpenTable(kTable1);
  EXPECT_EQ(sales->SalesFlow().Cart->Lines.size(), 2u) << "the saved order is loaded";
  // The americano joins the line already saved, which now stands at two. The ticket must still
  // carry only what was added; printing the line's whole quantity would have the kitchen make the
  // first one again.
  SellMenu("커피", "아메리카노");
  Tap(sales->btnOrderComplete);
  Pump();
  ASSERT_TRUE(WaitForJobs(kitchen_, tickets + 1)) << Boxes();
  ticket = PrintedLines(LastJob(kitchen_));
  EXPECT_EQ(LinesWith(ticket, "아메리카노"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "Latte"), 0) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "VOID"), 0) << Joined(ticket);
  Capture("tables-two-open");

  // The rows: two active table orders; table 1 holds a latte (4,500 + 500) and two americanos.
  EXPECT_EQ(Sql("SELECT t.table_id || '|' || o.total_amount FROM table_orders t JOIN orders o ON o.order_id = "
                "t.order_id WHERE t.status = 'active' ORDER BY t.table_id;"),
            std::string(kTable1) + "|13000\n" + kTable2 + "|7500\n");
  // Quantities are summed by name, so it does not matter whether the second americano was saved as
  // a new row or added to the old one.
  EXPECT_EQ(Sql("SELECT i.menu_name_snapshot || '|' || SUM(i.quantity) FROM table_order_items i JOIN table_orders t "
                "ON t.table_order_id = i.table_order_id WHERE t.table_id = '" + std::string(kTable1) +
                "' GROUP BY i.menu_name_snapshot ORDER BY i.menu_name_snapshot;"),
            "Latte|1\n아메리카노|2\n");
}

void StoreDayRealScreenTest::MoveMergeAndInterimBill() {
  // Table 5 was made at the screen, so its id is not known in advance and is looked up by the name
  // it was given.
  const std::string table5 = TrimText(Sql("SELECT table_id FROM restaurant_tables WHERE name = '테이블 5';"));
  ASSERT_FALSE(table5.empty());
  Tap(W().btnNavTables);
  Pump();
  TfrmTablesMain* tables = W().TablesScreen();
  ASSERT_TRUE(tables && tables->isVisible());
  // A helper for the taps that do not open a table but pick it for a move or a merge. Its fatal
  // stop leaves the helper alone; the row checks after each pair of taps catch the rest.
  auto tapTable = [tables](const std::string& id) {
    TAppTableCard* card = tables->CardOfTable(id);
    ASSERT_NE(card, nullptr) << id;
    Tap(card);
    Pump();
  };
  const size_t tickets = kitchen_.JobCount();
  // Table 2 moves to table 5.
  Tap(tables->MoveButton());
  // In move mode the first tap picks the table that has the order, the second the free one it goes
  // to. The question comes with the second tap, so the Yes is queued between them.
  tapTable(kTable2);
  boxes_->Answers.push_back(IDYES);
  tapTable(table5);
  // Sorting by the comparison puts 0 before 1, so table 1 comes first and table 5 last, whatever
  // the made-up id of table 5 looks like in the alphabet.
  EXPECT_EQ(Sql("SELECT table_id FROM table_orders WHERE status = 'active' ORDER BY table_id = '" + table5 + "';"),
            std::string(kTable1) + "\n" + table5 + "\n")
      << Boxes();
  EXPECT_FALSE(tables->CardOfTable(kTable2)->HasActiveOrder());
  EXPECT_TRUE(tables->CardOfTable(table5)->HasActiveOrder());
  Capture("tables-moved");
  // Table 1 takes table 5 in.
  Tap(tables->MergeButton());
  // For a merge the table tapped first is the one that stays, and the second gives up its order.
  // The other way round, the bill would end up at table 5.
  tapTable(kTable1);
  boxes_->Answers.push_back(IDYES);
  tapTable(table5);
  // 13,000 from table 1 and 7,500 from the other make 20,500, held by one active order; a second
  // row here would mean that the merged order was left open.
  EXPECT_EQ(Sql("SELECT table_id || '|' || total_amount FROM table_orders WHERE status = 'active';"),
            std::string(kTable1) + "|20500\n")
      << Boxes();
  // Three dishes from table 1 and two from the other: merging must lose none and double none.
  EXPECT_EQ(Sql("SELECT SUM(i.quantity) FROM table_order_items i JOIN table_orders t ON t.table_order_id = "
                "i.table_order_id WHERE t.status = 'active';"),
            "5\n");
  EXPECT_TRUE(tables->CardOfTable(kTable1)->HasActiveOrder());
  EXPECT_FALSE(tables->CardOfTable(table5)->HasActiveOrder());
  Capture("tables-merged");
  // Neither move nor merge sends a dish to the kitchen twice, nor voids one:
  // whatever they queued has gone out once the pool is empty.
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(60000), 0);
  EXPECT_TRUE(WaitForJobs(kitchen_, tickets));
  // Looks through each job that came after the move and the merge, and not only the last, since a
  // void could sit in any of them.
  for (size_t i = tickets; i < kitchen_.JobCount(); ++i) {
    const std::vector<std::string> lines = PrintedLines(kitchen_.Sessions().at(i).Bytes);
    EXPECT_EQ(LinesWith(lines, "VOID"), 0) << Joined(lines);
  }

  // The interim bill of the merged table, from the sales screen's More menu.
  OpenTable(kTable1);
  TfrmSalesMain* sales = W().SalesScreen();
  // The americanos of the two parties stay two lines, of two and of one, and are not joined. The
  // latte and the croissant make up the rest.
  EXPECT_EQ(sales->SalesFlow().Cart->Lines.size(), 4u);
  const size_t receipts = receipt_.JobCount();
  bool printed = false;
  // One modal window opens out of another: the More menu, then the preview. The inner hook is
  // registered inside the outer one, right before the tap that opens the preview.
  WhenNextModalShows<TfrmSalesMoreOptions>([&printed](TfrmSalesMoreOptions* m) {
    ASSERT_TRUE(m->btnOrderDetails->isVisible());
    WhenNextModalShows<TfrmReceiptPreview>([&printed](TfrmReceiptPreview* p) {
      printed = true;
      Tap(p->PrintButton());
    });
    Tap(m->btnOrderDetails);
  });
  Tap(sales->btnMore);
  Pump();
  ASSERT_TRUE(printed) << Boxes();
  ASSERT_TRUE(WaitForJobs(receipt_, receipts + 1)) << Boxes();
  const std::vector<std::string> bill = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(bill, {"Latte"})) << Joined(bill);
  // The chosen size has to be on the bill, as the 500 it adds is part of the price.
  EXPECT_TRUE(HasLine(bill, {"Grande"})) << Joined(bill);
  // Table 1's americanos and the one that came with table 5.
  EXPECT_TRUE(HasLine(bill, {"아메리카노", "2", "8,000"})) << Joined(bill);
  EXPECT_TRUE(HasLine(bill, {"아메리카노", "1", "4,000"})) << Joined(bill);
  EXPECT_TRUE(HasLine(bill, {"Croissant", "3,500"})) << Joined(bill);
  EXPECT_TRUE(HasLine(bill, {"현재 합계", "20,500"})) << Joined(bill);
  Capture("interim-bill");

  // A pre-payment of 5,000 in cash; the table stays open with its balance.
  const size_t receiptsBeforePrepay = receipt_.JobCount();
  bool prepaid = false;
  // This payment is typed on the keypad and not taken from a suggested note, because a part of the
  // bill is paid and not the whole. The completion rows are gathered as in PayCash.
  WhenNextModalShows<TfrmSalesMoreOptions>([this, &prepaid](TfrmSalesMoreOptions* m) {
    ASSERT_TRUE(m->btnPrePayment->isVisible());
    WhenNextModalShows<TfrmPaymentPopup>([this, &prepaid](TfrmPaymentPopup* p) {
      Tap(p->FKeypadButtons[9]);  // C
      // The keypad's buttons are numbered from 0: button 4 is the digit 5 and button 10 the zero.
      // C has emptied the amount first, so these keys make exactly 5,000 and are not added behind
      // the sum on offer.
      for (int key : {4, 10, 10, 10}) Tap(p->FKeypadButtons[static_cast<size_t>(key)]);  // 5 0 0 0
      Tap(p->FWorkActionButton);
      for (size_t i = 0; i < p->FCompleteRowTitles.size(); ++i)
        if (p->FCompleteRowValues[i] && p->FCompleteRowValues[i]->isVisible())
          completeRows_.push_back(FromQ(p->FCompleteRowTitles[i]->text()) + " " +
                                  FromQ(p->FCompleteRowValues[i]->text()));
      prepaid = p->FCompleteConfirmButton->isVisible();
      Tap(p->FCompleteConfirmButton);
    });
    Tap(m->btnPrePayment);
  });
  completeRows_.clear();
  Tap(sales->btnMore);
  Pump();
  ASSERT_TRUE(prepaid) << Boxes() << Joined(completeRows_);
  // The part payment gets an order of its own, tied to the table by the settlement row, and that
  // is why the history can later refund the parts one by one.
  EXPECT_EQ(Sql("SELECT s.settlement_kind || '|' || p.payment_method || '|' || p.amount FROM table_order_settlements "
                "s JOIN order_payments p ON p.order_id = s.order_id;"),
            "pre_payment|cash|5000\n")
      << Boxes();
  ASSERT_TRUE(WaitForJobs(receipt_, receiptsBeforePrepay + 1)) << Boxes();
  const std::vector<std::string> prepayReceipt = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(prepayReceipt, {"5,000"})) << Joined(prepayReceipt);
  Capture("table-pre-payment");

  // The balance, 15,500, in cash from a 20,000 note: the table closes.
  EXPECT_TRUE(ContainsText(FromQ(sales->lblTotalValue->text()), "15,500")) << FromQ(sales->lblTotalValue->text());
  const size_t receiptsBeforeBalance = receipt_.JobCount();
  // 20,500 less the 5,000 paid before leaves 15,500. The popup must suggest notes for that rest,
  // of which 20,000 is one.
  PayCash(20000);
  EXPECT_TRUE(HasLine(completeRows_, {"이전 결제", "5,000"})) << Joined(completeRows_);
  EXPECT_TRUE(HasLine(completeRows_, {"이번 결제", "15,500"})) << Joined(completeRows_);
  ASSERT_TRUE(WaitForJobs(receipt_, receiptsBeforeBalance + 1)) << Boxes();
  const std::vector<std::string> balanceReceipt = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(balanceReceipt, {"15,500"})) << Joined(balanceReceipt);
  Pump();
  EXPECT_TRUE(W().TablesScreen()->isVisible()) << Boxes();
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM table_orders WHERE status = 'active';"), "0\n");
  // Ordered by amount, the pre-payment comes first. Together they give the 20,500 of the table.
  EXPECT_EQ(Sql("SELECT s.settlement_kind || '|' || p.amount FROM table_order_settlements s JOIN order_payments p ON "
                "p.order_id = s.order_id ORDER BY p.amount;"),
            "pre_payment|5000\nbalance_pay|15500\n")
      << Boxes();
  EXPECT_FALSE(W().TablesScreen()->CardOfTable(kTable1)->HasActiveOrder());

  // Table 3 sits down late and is still open at the end of the day.
  OpenTable(kTable3);
  // A croissant goes to no kitchen printer, so this late order adds no ticket that a later count
  // would have to allow for.
  SellMenu("Bakery", "Croissant");
  Tap(sales->btnOrderComplete);
  Pump();
  ASSERT_TRUE(W().TablesScreen()->isVisible()) << Boxes();
  // One open table and its amount; the close, the history step and the second start compare with
  // this same row.
  EXPECT_EQ(Sql("SELECT table_id || '|' || total_amount FROM table_orders WHERE status = 'active';"),
            std::string(kTable3) + "|3500\n");
  Capture("tables-end-of-day");
}

// The store makes a 1,500 off coupon type and issues one; a new member brings
// it to the counter with an americano and a croissant and pays cash.
void StoreDayRealScreenTest::CounterMemberAndCoupon() {
  // The step before may have ended on the tables screen, while this one begins and ends at the
  // counter.
  if (!W().SalesScreen()->isVisible()) {
    Tap(W().btnNavSales);
    Pump();
  }
  ASSERT_TRUE(W().SalesScreen()->isVisible());
  TapSideMenu(TfraSidebarMenu::tCoupons);
  TfrmCouponManagement* coupons = W().CouponsScreen();
  ASSERT_NE(coupons, nullptr);
  ASSERT_TRUE(coupons->isVisible());
  ASSERT_TRUE(coupons->Definitions().empty());
  // The type: its name, 1,500 off (the first key replaces the 1,000 shown).
  size_t before = boxes_->Shown.size();
  bool defined = false;
  // The digits go through the dialog's own keys, after a tap on the value field that makes it the
  // one being edited.
  WhenNextModalShows<TfrmCouponDefinitionDialog>([&defined](TfrmCouponDefinitionDialog* d) {
    TypeInto(d->edtName, "Welcome");
    Tap(d->btnAmountOff);
    Tap(d->edtValue);
    for (char c : std::string("1500")) Tap(d->btnDigits[static_cast<size_t>(c - '0')]);
    defined = true;
    SaveScreenCapture("real-store-day-coupon-type");
    Tap(d->btnSave);
  });
  // Defining a type asks for the admin password. The prompt's hook is registered along with the
  // dialog's, so either window may come first.
  AnswerPrompts({kStorePassword}, nullptr);
  Tap(coupons->btnAddType);
  Pump();
  ASSERT_TRUE(defined) << Boxes(before);
  ASSERT_EQ(coupons->Definitions().size(), 1u) << Boxes(before);
  EXPECT_EQ(Sql("SELECT name || '|' || discount_kind || '|' || discount_amount_minor || '|' || is_active FROM "
                "coupon_definitions;"),
            "Welcome|amount|1500|1\n");
  // One coupon of it.
  before = boxes_->Shown.size();
  bool issued = false;
  WhenNextModalShows<TfrmCouponIssueDialog>([&issued](TfrmCouponIssueDialog* d) {
    // A single 1 on the keypad: one coupon. Issuing asks for the password again, separately from
    // defining.
    Tap(d->btnDigits[1]);
    issued = true;
    Tap(d->btnConfirmIssue);
  });
  AnswerPrompts({kStorePassword}, nullptr);
  Tap(coupons->IssueButton(0));
  Pump();
  ASSERT_TRUE(issued) << Boxes(before);
  EXPECT_TRUE(ContainsText(Boxes(before), "1장을 발급했습니다")) << Boxes(before);
  // The code as the list shows it.
  ASSERT_EQ(coupons->lstIssued->model()->rowCount(), 1) << Boxes(before);
  // The code is made up by the program, so it has to be read from the screen before it can be
  // typed at the counter. The row in the database must hold the same code, as that is what the
  // till will look up.
  const std::string code = FromQ(coupons->lstIssued->model()->index(0, 0).data().toString());
  ASSERT_EQ(code.size(), 8u) << code;
  EXPECT_EQ(Sql("SELECT coupon_code || '|' || status FROM issued_coupons;"), code + "|issued\n");
  Capture("coupon-issued");
  Tap(coupons->btnBack);
  Pump();
  TfrmSalesMain* sales = W().SalesScreen();
  ASSERT_TRUE(sales->isVisible());

  // A new member, found by phone and registered from the lookup.
  before = boxes_->Shown.size();
  bool registered = false;
  // The search by the last four digits finds nobody, and registering starts from that same dialog.
  // The register dialog's hook is set only after the search, right before the tap that opens it.
  WhenNextModalShows<TfrmCustomerLookupDialog>([&registered](TfrmCustomerLookupDialog* d) {
    for (char c : std::string("5678")) Tap(d->Keypad()->DigitKey(c - '0'));
    Tap(d->FindButton());
    WhenNextModalShows<TfrmCustomerRegisterDialog>([&registered](TfrmCustomerRegisterDialog* r) {
      // Lets the dialog finish opening before the keys are tapped, so that no digit goes missing.
      Pump();
      for (char c : std::string("01055125678")) Tap(r->Keypad()->DigitKey(c - '0'));
      registered = true;
      SaveScreenCapture("real-store-day-member-register");
      Tap(r->RegisterButton());
    });
    Tap(d->RegisterButton());
  });
  Tap(sales->btnMember);
  Pump();
  ASSERT_TRUE(registered) << Boxes(before);
  ASSERT_TRUE(sales->SalesFlow().HasCustomer()) << Boxes(before);
  const std::string member = TrimText(Sql("SELECT customer_id FROM customers WHERE phone = '01055125678';"));
  ASSERT_FALSE(member.empty()) << Sql("SELECT * FROM customers;");
  // The name is filled from the phone's last digits.
  const std::string memberName = TrimText(Sql("SELECT name FROM customers WHERE customer_id = '" + member + "';"));
  // No name was typed; the program makes one from the last four digits of the phone, so that the
  // order and the receipt have something to show.
  EXPECT_EQ(memberName, "손님-5678");
  EXPECT_TRUE(ContainsText(FromQ(sales->btnMember->Caption()), memberName)) << FromQ(sales->btnMember->Caption());

  // The cart, and the coupon typed on the code keypad.
  SellMenu("커피", "아메리카노");
  SellMenu("Bakery", "Croissant");
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 2u);
  bool typed = false;
  WhenNextModalShows<TfrmCouponUseDialog>([&typed, code](TfrmCouponUseDialog* d) {
    // The code keypad has its letters in the order of this alphabet, so a letter's position there
    // is also the number of its key.
    const std::string alphabet = CouponCodeAlphabet;
    for (char c : code) Tap(d->Keypad()->LetterKey(static_cast<int>(alphabet.find(c))));
    // Compared before Apply, while the dialog still exists. A slip of the keys is then told apart
    // from a coupon that was refused.
    typed = d->EnteredCode() == code;
    SaveScreenCapture("real-store-day-coupon-use");
    Tap(d->ApplyButton());
  });
  Tap(sales->btnCoupon);
  Pump();
  ASSERT_TRUE(typed) << Boxes(before);
  TCartTotals totals;
  sales->SalesFlow().GetCartTotals(totals);
  // 4,000 + 3,500 less the coupon's 1,500 gives 6,000.
  EXPECT_EQ(totals.Total, 6000) << Boxes(before);
  EXPECT_TRUE(ContainsText(FromQ(sales->lblTotalValue->text()), "6,000")) << FromQ(sales->lblTotalValue->text());
  Capture("counter-member-coupon-cart");
  const size_t receiptsBefore = receipt_.JobCount();
  PayCash(10000);
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty());
  EXPECT_TRUE(HasLine(completeRows_, {"4,000"})) << "the change\n" << Joined(completeRows_);
  ASSERT_TRUE(WaitForJobs(receipt_, receiptsBefore + 1)) << Boxes(before);
  Capture("counter-member-coupon-paid");

  const std::string order = TrimText(Sql("SELECT order_id FROM orders WHERE customer_id = '" + member + "';"));
  ASSERT_FALSE(order.empty()) << Sql("SELECT order_id, customer_id, total_amount FROM orders;");
  EXPECT_EQ(Sql("SELECT payment_status || '|' || subtotal_amount || '|' || discount_amount || '|' || total_amount || "
                "'|' || customer_name FROM orders WHERE order_id = '" + order + "';"),
            "paid|7500|1500|6000|" + memberName + "\n");
  EXPECT_EQ(Sql("SELECT payment_method || '|' || amount FROM order_payments WHERE order_id = '" + order + "';"),
            "cash|6000\n");
  // The coupon is used up by the paid order and bears its id. If it still read "issued", the same
  // code could be used a second time.
  EXPECT_EQ(Sql("SELECT status || '|' || redeemed_order_id FROM issued_coupons WHERE coupon_code = '" + code + "';"),
            "redeemed|" + order + "\n");
  // The store earns points (on unless switched off): the rate, on what was paid.
  const int64_t rateBp = std::stoll(TrimText(Sql(
      "SELECT IFNULL((SELECT setting_value FROM app_settings WHERE setting_key = 'point_accrual_rate_bp'), 100);")));
  // Points come from what was paid and not from the price before the coupon. At the default rate
  // of 100 basis points that is 6,000 x 100 / 10,000 = 60; on 7,500 it would be 75.
  const int64_t earned = 6000 * rateBp / 10000;
  EXPECT_GT(earned, 0);
  // The movement and the balance are both checked. The member is new, so the balance must equal
  // this one movement.
  EXPECT_EQ(Sql("SELECT SUM(points_delta) FROM loyalty_transactions WHERE order_id = '" + order + "';"),
            std::to_string(earned) + "\n");
  EXPECT_EQ(Sql("SELECT point_balance FROM loyalty_accounts WHERE customer_id = '" + member + "';"),
            std::to_string(earned) + "\n");
  // The receipt: the discount and the total the order row holds.
  const std::vector<std::string> lines = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(lines, {"아메리카노", "4,000"})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"Croissant", "3,500"})) << Joined(lines);
  const int64_t discount =
      std::stoll(TrimText(Sql("SELECT discount_amount FROM orders WHERE order_id = '" + order + "';")));
  const int64_t total = std::stoll(TrimText(Sql("SELECT total_amount FROM orders WHERE order_id = '" + order + "';")));
  // The receipt shows the discount with a minus sign; the row holds it as a positive amount.
  EXPECT_TRUE(HasLine(lines, {"할인", "-" + FormatMoney(discount)})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"총 결제액", FormatMoney(total)})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"현금", FormatMoney(total)})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"회원", memberName})) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, {"포인트 적립", "+" + std::to_string(earned) + "P"})) << Joined(lines);
}

// A finger on the history grid's row of this order (row 0 is the header).
void TapHistoryRow(TfrmSalesHistory* s, const std::string& orderId) {
  // Stays -1 when the order is not listed, which the check below turns into a message with the id
  // and not a tap on some other row.
  int at = -1;
  for (size_t i = 0; i < s->Rows().size(); ++i)
    if (s->Rows()[i].OrderId == orderId) at = static_cast<int>(i);
  ASSERT_GE(at, 0) << "no history row for " << orderId;
  // Rows() does not count the header, the grid does, hence the 1 added. The rectangle is in the
  // viewport's coordinates, so the finger goes to the viewport and not to the grid around it.
  const QRect r = s->grdSales->visualRect(s->grdSales->model()->index(at + 1, 0));
  Press(s->grdSales->viewport(), r.center());
  Release(s->grdSales->viewport(), r.center());
  Pump();
  // The wrong row selected would mean that a refund hits the wrong sale, so the selection is
  // checked before anything is done with it.
  ASSERT_EQ(s->SelectedIndex(), at);
}

// Taps the button and Print on the preview it opens; the lines of the receipt printer's new job.
std::vector<std::string> StoreDayRealScreenTest::PrintFromPreview(QWidget* button) {
  // Taken before the tap, so that the wait is for the job this print makes.
  const size_t before = receipt_.JobCount();
  bool previewed = false;
  WhenNextModalShows<TfrmReceiptPreview>([&previewed](TfrmReceiptPreview* p) {
    previewed = true;
    Tap(p->PrintButton());
  });
  Tap(button);
  Pump();
  // These checks do not stop the function: googletest's fatal ones need a function that returns
  // nothing, and this one returns the lines.
  EXPECT_TRUE(previewed) << Boxes();
  EXPECT_TRUE(WaitForJobs(receipt_, before + 1)) << Boxes();
  // Without a new job an empty list is returned and not the lines of an earlier receipt, which
  // could pass the caller's checks by accident.
  return receipt_.JobCount() > before ? PrintedLines(LastJob(receipt_)) : std::vector<std::string>{};
}

// Taps Reprint on the selected sale and Print on its preview.
std::vector<std::string> StoreDayRealScreenTest::ReprintSelected(TfrmSalesHistory* s) {
  return PrintFromPreview(s->btnReprint);
}

// Taps Refund on the selected sale: yes to the question, the store's password to the prompt.
void StoreDayRealScreenTest::RefundSelected(TfrmSalesHistory* s, const char* told) {
  const size_t before = boxes_->Shown.size();
  int prompts = 0;
  boxes_->Answers.push_back(mrYes);
  // The question and the prompt both appear during the tap on Refund, so the Yes and the password
  // are prepared first. Exactly one prompt is expected; none would mean that a refund needs no
  // password.
  AnswerPrompts({kStorePassword}, &prompts);
  Tap(s->btnRefund);
  Pump();
  EXPECT_EQ(prompts, 1) << "a refund asks for the admin password";
  EXPECT_TRUE(ContainsText(Boxes(before), told)) << Boxes(before);
}

void StoreDayRealScreenTest::SalesHistoryReprintAndRefunds() {
  TapSideMenu(TfraSidebarMenu::tHistory);
  TfrmSalesHistory* history = W().SalesHistoryScreen();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(history->isVisible());
  // Each paid order has a row, the parts of a table's bill too. Nothing has been refunded yet, so
  // counting the paid orders is enough.
  EXPECT_EQ(std::to_string(history->Rows().size()) + "\n", Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';"))
      << "today's sales";

  // The first cash sale's receipt, again.
  const std::string cashOrder = TrimText(Sql("SELECT o.order_id FROM orders o JOIN order_payments p ON p.order_id = "
                                             "o.order_id WHERE o.total_amount = 7500 AND p.payment_method = 'cash';"));
  TapHistoryRow(history, cashOrder);
  const std::vector<std::string> reprint = ReprintSelected(history);
  // The first line is read only if there is one, as front() on an empty list is undefined. The
  // reprint has to carry the store's name at the top like the original.
  EXPECT_EQ(reprint.empty() ? "" : reprint.front(), kStoreName) << Joined(reprint);
  EXPECT_EQ(LinesWith(reprint, "아메리카노"), 1) << Joined(reprint);
  EXPECT_TRUE(HasLine(reprint, {"Croissant", "3,500"})) << Joined(reprint);
  EXPECT_TRUE(HasLine(reprint, {"현금", "7,500"})) << Joined(reprint);
  EXPECT_EQ(LinesWith(reprint, "환불"), 0) << Joined(reprint);
  // Reprinting leaves a record with the order and the outcome. Just one row is expected, as this
  // is the first receipt printed again.
  EXPECT_EQ(Sql("SELECT target_type || '|' || order_id || '|' || reprint_type || '|' || print_result FROM "
                "order_reprints WHERE target_type = 'receipt';"),
            "receipt|" + cashOrder + "|reprint|success\n");
  Capture("sales-history-reprint");

  // The card sale, refunded, its VAT written to the ledger. A manual approval has no number for a terminal
  // to cancel: that is done on the terminal by hand.
  ASSERT_FALSE(cardOrderId_.empty());
  // Kept as text and compared after the refund. A refund that put stock back for croissants or
  // muffins, which are not tracked, would add an event.
  const std::string remainingEvents = Sql("SELECT COUNT(*) FROM menu_remaining_qty_events;");
  TapHistoryRow(history, cardOrderId_);
  // Taken with no terminal linked: the POS records the refund and says the card is cancelled on the terminal.
  RefundSelected(history, "환불은 POS에 기록되었습니다. 카드 결제는 단말기 연동 없이(수동 모드) 처리되어");
  const std::string card = "'" + cardOrderId_ + "'";
  EXPECT_EQ(Sql("SELECT order_status || '|' || payment_status FROM orders WHERE order_id = " + card + ";"),
            "REFUNDED|refunded\n");
  EXPECT_EQ(Sql("SELECT refund_method || '|' || refund_amount || '|' || refund_status FROM refund_transactions "
                "WHERE order_id = " + card + ";"),
            "card|6000|completed\n");
  // Both sides are queries, so the rounding of the VAT need not be known here: whatever the sale
  // wrote has to come back in full.
  EXPECT_EQ(Sql("SELECT IFNULL(SUM(refunded_tax_amount), 0) FROM refund_tax_lines WHERE order_id = " + card + ";"),
            Sql("SELECT SUM(tax_amount) FROM order_tax_lines WHERE order_id = " + card + ";"))
      << "the refund's VAT is the sale's";
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM menu_remaining_qty_events;"), remainingEvents)
      << "nothing of the card sale tracks its stock";
  EXPECT_EQ(Sql("SELECT remaining_qty FROM menus WHERE name = 'Scone';"), "0\n");
  // Its refund receipt.
  TapHistoryRow(history, cardOrderId_);
  // The refunded sale keeps its row in the history, and the same button now prints the refund
  // receipt, with the dishes at their prices and the sum with a minus sign.
  const std::vector<std::string> refundReceipt = ReprintSelected(history);
  EXPECT_TRUE(HasLine(refundReceipt, {"환불 영수증"})) << Joined(refundReceipt);
  EXPECT_TRUE(HasLine(refundReceipt, {"Croissant", "3,500"})) << Joined(refundReceipt);
  EXPECT_TRUE(HasLine(refundReceipt, {"Muffin", "2,500"})) << Joined(refundReceipt);
  EXPECT_TRUE(HasLine(refundReceipt, {"총 환불액", "-6,000"})) << Joined(refundReceipt);
  Capture("sales-history-card-refunded");

  // Table 1's last part, its balance: refunded, the table opens again with what is left to pay.
  const std::string balance = TrimText(Sql(
      "SELECT order_id FROM table_order_settlements WHERE settlement_kind = 'balance_pay';"));
  // The settlement row leads to the order of this part. So far there is one balance payment; after
  // the guest has paid again there will be two, so the id is fetched now.
  ASSERT_FALSE(balance.empty());
  TapHistoryRow(history, balance);
  RefundSelected(history);
  EXPECT_EQ(Sql("SELECT order_status || '|' || payment_status FROM orders WHERE order_id = '" + balance + "';"),
            "REFUNDED|refunded\n");
  // The method of a table part is stored in capitals here, while the counter refund near the end
  // of the day expects "cash" in small letters. SQLite compares text with regard to case, so
  // queries over refunds have to allow for both.
  EXPECT_EQ(Sql("SELECT refund_method || '|' || refund_amount FROM refund_transactions WHERE order_id = '" +
                balance + "';"),
            "CASH|15500\n");
  // The reopened table shows its whole 20,500 again, the pre-paid 5,000 included; what is left to
  // pay is the 15,500 refunded. Table 3 must not be touched by this.
  EXPECT_EQ(Sql("SELECT table_id || '|' || total_amount FROM table_orders WHERE status = 'active' ORDER BY table_id;"),
            std::string(kTable1) + "|20500\n" + kTable3 + "|3500\n");
  Capture("sales-history-table-part-refunded");
  Tap(history->BackButton());
  Pump();

  // The guest pays the balance again, in cash: the table closes once more.
  OpenTable(kTable1);
  TfrmSalesMain* sales = W().SalesScreen();
  EXPECT_TRUE(ContainsText(FromQ(sales->lblTotalValue->text()), "15,500")) << FromQ(sales->lblTotalValue->text());
  const size_t receipts = receipt_.JobCount();
  PayCash(20000);
  // Only the balance is due once more. The pre-payment was not refunded and still counts.
  EXPECT_TRUE(HasLine(completeRows_, {"이번 결제", "15,500"})) << Joined(completeRows_);
  ASSERT_TRUE(WaitForJobs(receipt_, receipts + 1)) << Boxes();
  Pump();
  EXPECT_EQ(Sql("SELECT table_id FROM table_orders WHERE status = 'active';"), std::string(kTable3) + "\n");
  // The refunded balance keeps its row beside the new one, so the table has three settlements, of
  // which 5,000 + 15,500 = 20,500 are paid. Sorting by status puts the refunded one last.
  EXPECT_EQ(Sql("SELECT s.settlement_kind || '|' || o.payment_status || '|' || p.amount FROM table_order_settlements "
                "s JOIN orders o ON o.order_id = s.order_id JOIN order_payments p ON p.order_id = s.order_id ORDER BY "
                "o.payment_status, p.amount;"),
            "pre_payment|paid|5000\nbalance_pay|paid|15500\nbalance_pay|refunded|15500\n");
}

// Pays the payment popup that shows next by card through the manual terminal.
void PayNextPopupByCard(bool* paid) {
  // Deals with one popup only, so it is called again for each part of a split. The flag belongs to
  // the caller, who sets it to false before each use.
  WhenNextModalShows<TfrmPaymentPopup>([paid](TfrmPaymentPopup* p) {
    Tap(p->FCardButton);
    Tap(p->FWorkActionButton);
    p->Model().WaitForCardResponse();
    Pump();
    *paid = p->FCompleteConfirmButton->isVisible();
    Tap(p->FCompleteConfirmButton);
  });
}

void StoreDayRealScreenTest::TableSplitByItemsAndEqualShares() {
  TfrmSalesMain* sales = W().SalesScreen();
  // Table 2 again: a croissant, a Grande latte and two americanos, saved for the kitchen.
  const size_t tickets = kitchen_.JobCount();
  OpenTable(kTable2);
  SellMenu("Bakery", "Croissant");
  SellGrandeLatte();
  SellMenu("커피", "아메리카노");
  SellMenu("커피", "아메리카노");
  // Four taps but three lines, since the two americanos share one.
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 3u);
  Tap(sales->btnOrderComplete);
  Pump();
  ASSERT_TRUE(WaitForJobs(kitchen_, tickets + 1)) << Boxes();
  const std::vector<std::string> ticket = PrintedLines(LastJob(kitchen_));
  EXPECT_EQ(LinesWith(ticket, "Latte"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "아메리카노"), 1) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "Croissant"), 0) << Joined(ticket);
  EXPECT_EQ(LinesWith(ticket, "VOID"), 0) << Joined(ticket);
  const std::string tableOrder = TrimText(Sql(
      "SELECT table_order_id FROM table_orders WHERE status = 'active' AND table_id = '" + std::string(kTable2) + "';"));
  ASSERT_FALSE(tableOrder.empty());
  // 3,500 + 5,000 + 2 x 4,000 = 16,500, the amount the three parts have to add up to.
  EXPECT_EQ(Sql("SELECT total_amount FROM table_orders WHERE table_order_id = '" + tableOrder + "';"), "16500\n");

  // The split, from the More menu.
  OpenTable(kTable2);
  // The menu entry opens no modal window but a section on the sales screen, so a hook for the More
  // menu is all that is needed.
  WhenNextModalShows<TfrmSalesMoreOptions>([](TfrmSalesMoreOptions* m) { Tap(m->btnDutchPay); });
  Tap(sales->btnMore);
  Pump();
  TfraDutchPaySection* split = sales->DutchPaySection();
  ASSERT_TRUE(split && split->isVisible()) << Boxes();
  // By items: the croissant (the first line) on its own.
  Tap(split->TabButton(dptItems));
  ASSERT_EQ(split->ItemRowCount(), 3);
  // Ticking a line puts its price in the sum to pay; the other two lines stay for later.
  Tap(split->ItemCheck(0));
  EXPECT_TRUE(ContainsText(FromQ(split->ItemsPayLabel()->text()), "3,500")) << FromQ(split->ItemsPayLabel()->text());
  Capture("table-split-by-items");
  const size_t receipts = receipt_.JobCount();
  bool paid = false;
  PayNextPopupByCard(&paid);
  Tap(split->ProceedButton());
  Pump();
  ASSERT_TRUE(paid) << Boxes();
  // 16,500 less the croissant's 3,500. The equal shares are worked out from this rest and not from
  // the full bill.
  EXPECT_EQ(sales->SalesFlow().GetTableRemainingAmount(kTable2), 13000);
  // The 13,000 left in two equal shares.
  Tap(split->TabButton(dptEqualShares));
  while (split->GuestCounter() > 2) Tap(split->GuestsMinusButton());
  while (split->GuestCounter() < 2) Tap(split->GuestsPlusButton());
  EXPECT_TRUE(ContainsText(FromQ(split->EqualPerShareLabel()->text()), "6,500"))
      << FromQ(split->EqualPerShareLabel()->text());
  Capture("table-split-equal-shares");
  // Both shares are paid through the same section: it stays open after the first and leaves with
  // the last. 13,000 in two gives 6,500 each with nothing left over.
  for (int share = 0; share < 2; ++share) {
    paid = false;
    PayNextPopupByCard(&paid);
    Tap(split->ProceedButton());
    Pump();
    ASSERT_TRUE(paid) << "share " << share << "\n" << Boxes();
  }
  // A receipt for each part, three in all since the count was taken before the first.
  ASSERT_TRUE(WaitForJobs(receipt_, receipts + 3)) << Boxes();
  Pump();
  EXPECT_TRUE(W().TablesScreen()->isVisible()) << "the last share leaves the table";
  EXPECT_EQ(Sql("SELECT status FROM table_orders WHERE table_order_id = '" + tableOrder + "';"), "closed\n");
  // Three card parts that add up to the table.
  EXPECT_EQ(Sql("SELECT s.settlement_kind || '|' || p.payment_method || '|' || p.amount FROM table_order_settlements s "
                "JOIN order_payments p ON p.order_id = s.order_id WHERE s.table_order_id = '" + tableOrder +
                "' ORDER BY p.amount;"),
            Sql("SELECT s.settlement_kind || '|card|' || o.total_amount FROM table_order_settlements s JOIN orders o "
                "ON o.order_id = s.order_id WHERE s.table_order_id = '" + tableOrder + "' ORDER BY o.total_amount;"));
  // The comparison before this one shows that payments and orders agree; this one ties them to the
  // number of parts and the table's amount, which two equally wrong lists could not satisfy.
  EXPECT_EQ(Sql("SELECT COUNT(*) || '|' || SUM(p.amount) FROM table_order_settlements s JOIN order_payments p ON "
                "p.order_id = s.order_id WHERE s.table_order_id = '" + tableOrder + "';"),
            "3|16500\n");
  const std::vector<std::string> lastShare = PrintedLines(LastJob(receipt_));
  EXPECT_TRUE(HasLine(lastShare, {"카드", "6,500"})) << Joined(lastShare);
  Capture("table-split-paid");
}

// The day is closed; a late guest buys an americano. Pay first asks for a
// shift: closed without one, the cart waits; with a 10,000 float counted,
// the sale goes through.
void StoreDayRealScreenTest::SaleAfterTheCloseOpensAShift() {
  Tap(W().btnNavSales);
  Pump();
  TfrmSalesMain* sales = W().SalesScreen();
  ASSERT_TRUE(sales->isVisible());
  // Kept as the shell's raw text: compared as it is when the count should not change, and turned
  // into a number when it should go up by one.
  const std::string paid = Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';");
  SellMenu("커피", "아메리카노");
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 1u);
  const size_t boxes = boxes_->Shown.size();
  bool asked = false;
  // The first time the cashier closes the shift dialog without counting. Payment must then not
  // begin, and nothing in the cart may be lost.
  WhenCashCountShows<TfrmShiftOpenDialog>(
      [](TfrmShiftOpenDialog* d) {
        SaveScreenCapture("real-store-day-shift-open-after-close");
        Tap(d->CloseButton());
      },
      &asked);
  Tap(sales->btnPayment);
  Pump();
  ASSERT_TRUE(asked) << Boxes(boxes);
  EXPECT_TRUE(ContainsText(Boxes(boxes), "오늘 영업은 마감되었습니다.")) << Boxes(boxes);
  EXPECT_EQ(sales->SalesFlow().Cart->Lines.size(), 1u) << "the cart waits";
  // Nothing sold and no shift opened: closing the dialog must leave no trace in the rows.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';"), paid);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM shift_sessions WHERE shift_status = 'open';"), "0\n");

  asked = false;
  bool sold = false;
  WhenCashCountShows<TfrmShiftOpenDialog>(
      [&sold](TfrmShiftOpenDialog* d) {
        // The second count field is the 10,000 note, so a single 1 makes the float.
        KeyCount(d, d->CountEdit(1), "1");
        EXPECT_EQ(d->CountedTotal(), 10000);
        // Once the shift is open the payment popup follows within the same tap on Pay. Its hook is
        // set inside the shift dialog's action, right before Confirm, so that its time to wait
        // starts when the popup is really due.
        WhenNextModalShows<TfrmPaymentPopup>([&sold](TfrmPaymentPopup* p) {
          for (TAppTileButton* b : p->FSmartCashButtons)
            if (b->isVisible() && b->Tag() == 4000) {
              Tap(b);
              Tap(p->FWorkActionButton);
              sold = p->FCompleteConfirmButton->isVisible();
              Tap(p->FCompleteConfirmButton);
              return;
            }
        });
        Tap(d->ConfirmButton());
      },
      &asked);
  Tap(sales->btnPayment);
  Pump();
  ASSERT_TRUE(asked) << Boxes(boxes);
  ASSERT_TRUE(sold) << Boxes(boxes);
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty());
  EXPECT_EQ(Sql("SELECT shift_status || '|' || opening_cash_amount FROM shift_sessions WHERE shift_status = 'open';"),
            "open|10000\n");
  // One more than before, the late americano, which a later step brings back for a refund.
  EXPECT_EQ(std::stoi(TrimText(Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';"))),
            std::stoi(TrimText(paid)) + 1);
  Capture("sale-after-the-close");
}

// A mocha that takes 10 % off from two cups: four at table 4, three of them
// split onto table 6. The split dialog shows what each table will owe, the
// tables owe together what the one owed, and both pay.
void StoreDayRealScreenTest::SplitOfADiscountedLine() {
  // The menu is made first, since none of the others has a discount of its own. It is added after
  // the first close, so the earlier sums are not affected.
  TapSideMenu(TfraSidebarMenu::tMenu);
  TfrmMenuManagement* menus = W().MenuManagementScreen();
  ASSERT_TRUE(menus && menus->isVisible());
  WhenDialogShows<TfrmMenuEditDialog>([](TfrmMenuEditDialog* d) {
    TypeInto(d->edtName, "Mocha");
    const int at = d->cboCategory->findText(ToQ("커피"));
    if (at >= 0) d->cboCategory->setCurrentIndex(at);
    TypeInto(d->edtPrice, "5,000");
    // The kind is chosen by its position in the list. The row check that follows expects
    // "percent", so a changed order of the entries would show there.
    d->cboAutoDiscountKind->setCurrentIndex(2);  // a percentage
    TypeInto(d->edtAutoDiscountValue, "10");
    TypeInto(d->edtAutoDiscountMinQuantity, "2");
    Tap(d->OkButton());
  });
  Tap(menus->btnAddMenu);
  Pump();
  ASSERT_EQ(Sql("SELECT auto_discount_kind || '|' || auto_discount_value || '|' || auto_discount_min_quantity FROM "
                "menus WHERE name = 'Mocha';"),
            "percent|10|2\n")
      << Boxes();
  // Left as the dialog offered it: the store's only kitchen printer.
  EXPECT_EQ(Sql("SELECT m.kitchen_route_mode || '|' || p.display_name FROM menus m JOIN printer_profiles p ON "
                "p.profile_code = m.kitchen_printer_profile_code WHERE m.name = 'Mocha';"),
            "profile|주방 프린터 1\n");
  Tap(menus->BackButton());
  Pump();

  const std::string table4 = "local-hall-table-4";
  const std::string table6 = TrimText(Sql("SELECT table_id FROM restaurant_tables WHERE name = '테이블 6';"));
  ASSERT_FALSE(table6.empty());
  OpenTable(table4);
  TfrmSalesMain* sales = W().SalesScreen();
  // Four cups on one line: the discount goes by the line's quantity, and four lines of one cup
  // would earn nothing.
  for (int i = 0; i < 4; ++i) SellMenu("커피", "Mocha");
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 1u);
  ASSERT_EQ(sales->SalesFlow().Cart->Lines[0]->Quantity, 4);
  Tap(sales->btnOrderComplete);
  Pump();
  ASSERT_TRUE(W().TablesScreen()->isVisible()) << Boxes();
  // 4 x 5,000 = 20,000 less 10 percent: 18,000. This is the sum the two tables have to owe
  // together after the split.
  EXPECT_EQ(Sql("SELECT total_amount FROM table_orders WHERE status = 'active' AND table_id = '" + table4 + "';"),
            "18000\n");

  TfrmTablesMain* tables = W().TablesScreen();
  // The order of taps: the Split button, then the table to split, which opens the dialog, and
  // after it the table that takes the cups.
  Tap(tables->SplitButton());
  Pump();
  bool chosen = false;
  WhenNextModalShows<TAppPopupHostForm>([&chosen](TAppPopupHostForm* host) {
    TfrmTableSplitDialog* d = host->findChild<TfrmTableSplitDialog*>();
    if (!d) return;
    chosen = true;
    // One cup alone earns no discount: the 2,000 off stays with the three that stay.
    Tap(d->RowPlus(0));
    // With one cup moving, 5,000 goes and the other three keep the 2,000 off: 15,000 - 2,000 =
    // 13,000. Before and after, the two amounts add up to 18,000.
    EXPECT_EQ(FromQ(d->RowAmountLabel(0)->text()), "5,000");
    EXPECT_TRUE(ContainsText(FromQ(d->SummaryLabel()->text()), "13,000")) << FromQ(d->SummaryLabel()->text());
    Tap(d->RowPlus(0));
    Tap(d->RowPlus(0));
    // Three cups keep the 2,000 off: 13,000 moves, 5,000 stays.
    EXPECT_EQ(FromQ(d->RowAmountLabel(0)->text()), "13,000");
    // The line's 2,000 moves as it is and is not worked out anew. Ten percent of three cups would
    // be 1,500, and the tables would owe 13,500 + 5,000 = 18,500, more than the one did.
    EXPECT_TRUE(ContainsText(FromQ(d->SummaryLabel()->text()), "13,000")) << FromQ(d->SummaryLabel()->text());
    EXPECT_TRUE(ContainsText(FromQ(d->SummaryLabel()->text()), "5,000")) << FromQ(d->SummaryLabel()->text());
    SaveScreenCapture("real-store-day-split-discounted-line");
    Tap(d->OkButton());
  });
  Tap(tables->CardOfTable(table4));
  Pump();
  ASSERT_TRUE(chosen) << Boxes();
  // Queued after the dialog has closed, as the question comes with the tap on the table that takes
  // the cups.
  boxes_->Answers.push_back(IDYES);
  Tap(tables->CardOfTable(table6));
  Pump();
  EXPECT_EQ(Sql("SELECT table_id || '|' || total_amount FROM table_orders WHERE status = 'active' AND table_id IN ('" +
                table4 + "', '" + table6 + "') ORDER BY total_amount;"),
            table4 + "|5000\n" + table6 + "|13000\n")
      << Boxes();
  Capture("split-discounted-line");
  // Each table pays what it owes.
  OpenTable(table4);
  // Both tables pay the exact amount, so the popup has to offer the sum itself among its notes.
  PayCash(5000);
  OpenTable(table6);
  PayCash(13000);
  Pump();
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM table_orders WHERE status = 'active' AND table_id IN ('" + table4 + "', '" +
                table6 + "');"),
            "0\n")
      << Boxes();
  // Found by the table noted on the order, since the tables themselves are closed by now and no
  // longer have an active order.
  EXPECT_EQ(Sql("SELECT SUM(p.amount) FROM order_payments p JOIN orders o ON o.order_id = p.order_id WHERE "
                "o.table_id_snapshot IN ('" + table4 + "', '" + table6 + "') AND o.payment_status = 'paid';"),
            "18000\n")
      << "the two tables paid what the one owed";
}

// The catalog's rows as the package carries them: every column but the
// times, the sync marks and (unless asked) the codes an export gives.
std::string StoreDayRealScreenTest::CatalogRows(bool withCodes) const {
  // The five tables a package describes. The name of each is printed above its rows, so a
  // difference in the comparison can be traced to its table.
  static const char* const kTables[] = {"menu_categories", "menus", "option_groups", "option_items",
                                        "menu_option_groups"};
  // Columns an import may change without changing the menu: the times, the state of the sync and
  // the time the stock was last set. Comparing them would make an unchanged menu look altered.
  static const char* const kLeftOut[] = {"created_at", "updated_at", "last_synced_at", "sync_status",
                                         "local_change_seq", "remaining_qty_updated_at"};
  std::string rows;
  for (const char* table : kTables) {
    std::string columns;
    // The columns are asked from the database and not listed here, so a column added to the schema
    // is compared without a change to this helper.
    for (const std::string& c : SplitLines(Sql(std::string("SELECT name FROM pragma_table_info('") + table + "');"))) {
      // A name such as "menu_code" ends in "_code" and is left out unless asked for, since the
      // export fills it in. The kitchen printer's code ends the same way but is the owner's
      // choice, so a name with "printer" in it stays.
      bool left = c.empty() || (!withCodes && c.size() > 5 && c.compare(c.size() - 5, 5, "_code") == 0 &&
                                c.find("printer") == std::string::npos);
      for (const char* l : kLeftOut) left = left || c == l;
      if (!left) columns += (columns.empty() ? "" : ", ") + c;
    }
    // Sorted by the first three columns, so the two snapshots list the rows in the same order even
    // if the import rewrote them.
    rows += std::string(table) + ":\n" + Sql("SELECT " + columns + " FROM " + table + " ORDER BY 1, 2, 3;");
  }
  return rows;
}

// The owner exports the menus made at the screens today to a package from
// the menu screen and imports that package back: the preview says nothing
// but what the package holds, the import adds nothing, and every row reads
// as before.
void StoreDayRealScreenTest::MenusComeBackFromTheirPackageUnchanged() {
  TapSideMenu(TfraSidebarMenu::tMenu);
  TfrmMenuManagement* screen = W().MenuManagementScreen();
  ASSERT_TRUE(screen && screen->isVisible());
  const size_t categoriesShown = screen->Categories().size();
  const size_t menusShown = screen->Menus().size();
  const char* const kCounts =
      "SELECT (SELECT COUNT(*) FROM menu_categories) || '|' || (SELECT COUNT(*) FROM menus) || '|' || (SELECT "
      "COUNT(*) FROM option_groups) || '|' || (SELECT COUNT(*) FROM option_items) || '|' || (SELECT COUNT(*) FROM "
      "menu_option_groups);";
  // Counts the rows whether deleted or not, so a row the import doubled and marked as deleted
  // would also be seen.
  const std::string countsBefore = Sql(kCounts);
  // Taken without the codes, because the export is about to give codes to rows that have none.
  // After the export a second snapshot is taken with them.
  const std::string rowsBefore = CatalogRows(false);
  // What the package should hold: what the screen lists, and the options of those menus.
  const auto count = [this](const std::string& query) { return std::stoll(TrimText(Sql(query))); };
  // Here the deleted rows are left out, as the package holds what is still offered. These figures
  // are compared with the preview's summary and the import's report.
  const int64_t categories = count("SELECT COUNT(*) FROM menu_categories WHERE is_deleted = 0;");
  const int64_t menus = count("SELECT COUNT(*) FROM menus WHERE is_deleted = 0;");
  const int64_t groups = count("SELECT COUNT(*) FROM option_groups WHERE is_deleted = 0;");
  const int64_t items = count("SELECT COUNT(*) FROM option_items i JOIN option_groups g ON g.option_group_id = "
                              "i.option_group_id WHERE i.is_deleted = 0 AND g.is_deleted = 0;");
  // A link counts only when both its menu and its group are still there; one to a deleted menu has
  // no place in the package.
  const int64_t links = count("SELECT COUNT(*) FROM menu_option_groups l JOIN menus m ON m.menu_id = l.menu_id JOIN "
                              "option_groups g ON g.option_group_id = l.option_group_id WHERE m.is_deleted = 0 AND "
                              "g.is_deleted = 0;");
  ASSERT_GE(groups, 1) << "the latte's sizes";
  // The import writes the kitchen route of every row that names an enabled kitchen printer, and counts them.
  const char* const kRoutedTo = " WHERE is_deleted = 0 AND EXISTS (SELECT 1 FROM printer_profiles p WHERE "
                                "p.printer_role = 'kitchen' AND p.is_enabled = 1 AND lower(p.profile_code) = "
                                "lower(trim(kitchen_printer_profile_code)));";
  // The printer codes are compared trimmed and in lower case. Menus and categories both can name a
  // printer; in this store the categories name none, so the three come from the menus.
  const int64_t routed = count(std::string("SELECT COUNT(*) FROM menus") + kRoutedTo) +
                         count(std::string("SELECT COUNT(*) FROM menu_categories") + kRoutedTo);
  EXPECT_EQ(routed, 3) << "the americano, the latte and the mocha go to the kitchen printer";

  // Export: the full catalog into a folder of its own under the one chosen.
  const std::string parent = temp_->Path() + "/exports";
  ASSERT_TRUE(std::filesystem::create_directories(parent));
  // One chooser serves both the export and the import; its folder is changed in between.
  TScriptedFileChooser chooser;
  chooser.AnswerFolder = parent + "/";
  bool chosen = false;
  WhenNextModalShows<TAppPopupHostForm>([&chosen](TAppPopupHostForm* host) {
    auto* popup = host->findChild<TfrmMenuCatalogExportModePopup*>();
    if (!popup) return;
    chosen = true;
    SaveScreenCapture("real-store-day-menu-export-mode");
    Tap(popup->btnFull);
  });
  size_t before = boxes_->Shown.size();
  // After saving, the program offers to open the folder. The No is queued before the tap, as no
  // file manager should come up over the screen.
  boxes_->Answers.push_back(IDNO);  // no need to open the folder
  Tap(screen->btnExportCsv);
  Pump();
  ASSERT_TRUE(chosen) << Boxes(before);
  EXPECT_EQ(chooser.Calls, 1);
  std::vector<std::filesystem::path> written;
  // The export makes a folder of its own below the chosen one. Its name is not known here, so the
  // single entry found is taken; a second entry would mean that files were put beside it.
  for (const auto& e : std::filesystem::directory_iterator(parent)) written.push_back(e.path());
  ASSERT_EQ(written.size(), 1u) << Boxes(before);
  const std::string folder = written.front().string();
  EXPECT_TRUE(ContainsText(Boxes(before), "CSV 패키지를 저장했습니다.")) << Boxes(before);
  EXPECT_TRUE(ContainsText(Boxes(before), folder)) << Boxes(before);
  std::ifstream menusFile(folder + "/menus.csv", std::ios::binary);
  // The file is read whole and as bytes, so the Korean names are compared exactly as they were
  // written.
  const std::string menusCsv((std::istreambuf_iterator<char>(menusFile)), std::istreambuf_iterator<char>());
  for (const char* name : {"아메리카노", "Latte", "Croissant", "Scone", "Muffin", "Mocha", "캐모마일"})
    EXPECT_TRUE(ContainsText(menusCsv, name)) << name << " is in the package\n" << menusCsv;
  // The state with the codes the export gave. The import finds its rows by these codes, and must
  // leave them as they are.
  const std::string rowsExported = CatalogRows(true);

  // Import: the preview shows the package and no error, and the import adds nothing.
  chooser.AnswerFolder = folder + "/";
  bool imported = false;
  std::string summary, issues, warning;
  // Takes everything by reference: the hook runs inside the tap on the import button further down,
  // while these variables still exist.
  WhenNextModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmMenuCatalogImportPreview*>();
    if (!d) return;
    summary = FromQ(d->lblSummary->text());
    // The last of the four columns read here holds the message. A cell without an item is null and
    // read as empty text. With no problems the list shows one row that says so.
    for (int r = 0; r < d->grdIssues->rowCount(); ++r)
      issues += FromQ(d->grdIssues->item(r, 3) ? d->grdIssues->item(r, 3)->text() : QString()) + "\n";
    warning = d->lblWarning->isVisible() ? FromQ(d->lblWarning->text()) : "";
    imported = d->ImportButton()->isEnabled();
    // Every summary line shows, the warnings on the last one too.
    const QFontMetrics metrics(d->lblSummary->font());
    // Works out how tall the text becomes when wrapped at the label's width. The height given is
    // far more than needed, so the result is the text's own height and not that of the box.
    const QRect text = metrics.boundingRect(QRect(0, 0, d->lblSummary->width(), 10000),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, d->lblSummary->text());
    EXPECT_LE(text.height(), d->lblSummary->height()) << "the summary is cut";
    const QImage shot = SaveScreenCapture("real-store-day-menu-reimport-preview");
    const QRect label = OnScreen(d->lblSummary);
    // A label tall enough could still be covered or drawn too late, so the capture itself is
    // searched: a strip one line high, at the bottom of the text, must have ink in it. The strip
    // is kept within the label.
    ExpectInk(shot,
              QRect(label.left(), label.top() + text.height() - metrics.lineSpacing(), label.width(),
                    metrics.lineSpacing())
                  .intersected(label),
              "the summary's last line");
    EXPECT_LE(label.bottom(), OnScreen(d->grdIssues).top()) << "the summary stays above the issues";
    Tap(d->ImportButton());
  });
  before = boxes_->Shown.size();
  Tap(screen->btnImportCsv);
  Pump();
  ASSERT_TRUE(imported) << summary << "\n" << issues << Boxes(before);
  // Compared as a whole and not by parts, so an extra line, an error or a warning fails as well as
  // a wrong number.
  EXPECT_EQ(summary, "카테고리: " + std::to_string(categories) + "\r\n메뉴: " + std::to_string(menus) +
                         "\r\n옵션 그룹: " + std::to_string(groups) + "\r\n옵션 항목: " + std::to_string(items) +
                         "\r\n메뉴-옵션 링크: " + std::to_string(links) + "\r\n오류: 0\r\n경고: 0");
  EXPECT_EQ(issues, "오류 없음\n");
  EXPECT_EQ(warning, "") << "the store's own package";
  // Nothing added and each row counted as updated: the import recognised its own rows by their
  // codes and did not make new ones.
  EXPECT_TRUE(ContainsText(Boxes(before), "가져오기가 완료되었습니다.\r\n카테고리: +0 / ~" + std::to_string(categories) +
                                              "\r\n메뉴: +0 / ~" + std::to_string(menus) + "\r\n옵션 그룹: +0 / ~" +
                                              std::to_string(groups) + "\r\n주방 라우팅: " + std::to_string(routed)))
      << Boxes(before);
  Capture("menu-reimported");
  // The same five numbers as before the export, deleted rows included.
  EXPECT_EQ(Sql(kCounts), countsBefore) << "nothing doubled";
  // Each kitchen menu's route names its own kitchen printer, once.
  EXPECT_EQ(Sql("SELECT COUNT(*) || '|' || COUNT(DISTINCT r.route_key) || '|' || SUM(m.kitchen_route_mode = "
                "'profile') FROM printer_route_rules r JOIN menus m ON m.menu_id = r.route_key AND r.route_type = "
                "'menu' JOIN printer_profiles p ON p.printer_id = r.printer_id AND lower(p.profile_code) = "
                "lower(trim(m.kitchen_printer_profile_code));"),
            std::to_string(routed) + "|" + std::to_string(routed) + "|" + std::to_string(routed) + "\n");
  // The query before counts just the rules that fit their menu's printer. The same number without
  // a filter shows that there is no other rule, such as an old one left beside a new one.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM printer_route_rules;"), std::to_string(routed) + "\n");
  // Two comparisons: with the codes against the state after the export, and without them against
  // the state before it. The second also shows that the export changed nothing but the codes.
  EXPECT_EQ(CatalogRows(true), rowsExported) << "every row as it was exported";
  EXPECT_EQ(CatalogRows(false), rowsBefore) << "every row as the store made it";
  EXPECT_EQ(screen->Categories().size(), categoriesShown);
  EXPECT_EQ(screen->Menus().size(), menusShown);
  Tap(screen->BackButton());
  Pump();
  // The sales screen sells them as before: the latte still asks for its size.
  Tap(W().btnNavSales);
  Pump();
  ASSERT_TRUE(W().SalesScreen()->isVisible());
  // The size selector has to appear again, which it can only do when the link between menu and
  // group survived the import.
  SellGrandeLatte();
  ASSERT_EQ(W().SalesScreen()->SalesFlow().Cart->Lines.size(), 1u);
  TCartTotals totals;
  W().SalesScreen()->SalesFlow().GetCartTotals(totals);
  EXPECT_EQ(totals.Total, 5000) << "a Grande latte";
  // The cart is thrown away, so no order comes of it and the sums of the day stay as they are.
  boxes_->Answers.push_back(mrYes);
  Tap(W().SalesScreen()->btnCancel);
  Pump();
  EXPECT_TRUE(W().SalesScreen()->SalesFlow().Cart->Lines.empty());
}

// Pixels of the card's body in the notice blue of "QR 주문 대기", its edges
// (a selected card's border and accent bar are that blue too) left out.
int NoticeBluePixels(const QImage& shot, TAppTableCard* card) {
  // Keeps 12 pixels away from either side and starts a third of the way down for half the height.
  // On a card 240 pixels high that is the part from 80 to 200, below the heading and clear of the
  // border.
  const QRect r = OnScreen(card);
  const QRect body(r.left() + 12, r.top() + r.height() / 3, r.width() - 24, r.height() / 2);
  return CountNear(shot, body, QColor(0x3B, 0x82, 0xF6), 1, 40);
}

// A guest at a free table orders through its QR code while the tables
// board shows: the order waits for approval, the board marks the table's
// card and the card at the corner asks; the cashier declines it (sold out)
// and the mark goes.
void StoreDayRealScreenTest::AGuestOrderMarksItsTableUntilAnswered() {
  Tap(W().btnNavTables);
  Pump();
  TfrmTablesMain* tables = W().TablesScreen();
  ASSERT_TRUE(tables && tables->isVisible());
  TAppTableCard* card = tables->CardOfTable(kTable2);
  ASSERT_NE(card, nullptr);
  ASSERT_FALSE(card->HasActiveOrder()) << "a free table";
  ASSERT_FALSE(card->GuestQrPending());
  SettleScreen();
  // The count before the order is the measure: it has to be zero here, and the same again after
  // the answer.
  const int blueBefore = NoticeBluePixels(CaptureScreen(), card);
  EXPECT_EQ(blueBefore, 0) << "the card reads \"사용 가능\" in grey";

  // As the web-order command loop queues a guest's order that needs approval.
  TGuestApprovalItem order;
  order.RequestId = "guest-request-1";
  order.LinkId = "guest-link-1";
  order.TableId = kTable2;
  // Fills in the name the program itself knows for the table, which the panel's line is later
  // compared with.
  TGuestQrOrderService::LookupTableName(kTable2, order.TableLabel);
  order.ItemsSummary = "아메리카노 x1";
  order.ItemCount = 1;
  order.TotalAmount = 4000;
  // Only the queue is filled. The board and the panel have to find the order by themselves, as
  // they would with one that came from the server, so the step waits for the card's mark and does
  // not refresh the screen.
  TGuestQrOrderService::AddPendingApproval(order);
  // The main window looks at the queue every second.
  for (int waited = 0; waited < 30000 && !card->GuestQrPending(); waited += 20) QTest::qWait(20);
  ASSERT_TRUE(card->GuestQrPending()) << "the board marks the table";
  // The other tables must stay unmarked, or the cashier could not tell which one is waiting.
  for (int i = 0; i < tables->VisibleCardCount(); ++i)
    if (tables->Card(i) != card) EXPECT_FALSE(tables->Card(i)->GuestQrPending()) << tables->Card(i)->TableId();
  TGuestOrderPanel* panel = W().GuestOrderPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->ShowingApproval());
  EXPECT_EQ(FromQ(panel->TitleLabel()->text()), "신규 QR 주문");
  EXPECT_EQ(FromQ(panel->TableLineLabel()->text()), "테이블 " + order.TableLabel + " · 첫 주문 확인");
  EXPECT_EQ(FromQ(panel->SummaryLabel()->text()), "메뉴 1개 · 예상 4,000원 (후불)");
  const QImage marked = SaveScreenCapture("real-store-day-guest-order-waiting");
  // A few blue pixels could come from the edges of letters, so more than 20 are asked for before
  // the text counts as drawn.
  EXPECT_GT(NoticeBluePixels(marked, card), 20) << "\"QR 주문 대기\" in blue on the card";
  EXPECT_FALSE(OnScreen(panel).intersects(OnScreen(card))) << "the corner card leaves the table's card in view";

  // Decline, then the reason: sold out.
  Tap(panel->ActionButton(1));
  // The same button has two meanings: first Decline, then, once the panel is in this mode, the
  // first reason. The caption is checked in between so that the second tap does what it is meant
  // to.
  ASSERT_TRUE(panel->DeclineMode());
  EXPECT_EQ(FromQ(panel->ActionButton(1)->Caption()), "품절");
  Tap(panel->ActionButton(1));
  Pump();
  // The queue gives the order up with the tap. The card follows at the window's next look, which
  // is why its mark is waited for and not checked at once.
  EXPECT_FALSE(TGuestQrOrderService::HasPendingApproval(order.RequestId));
  for (int waited = 0; waited < 30000 && card->GuestQrPending(); waited += 20) QTest::qWait(20);
  EXPECT_FALSE(card->GuestQrPending()) << "answered: the mark goes";
  EXPECT_FALSE(panel->isVisible());
  const QImage answered = SaveScreenCapture("real-store-day-guest-order-answered");
  // Back to the count before the order, read from the screen itself; a flag that was cleared
  // without a repaint would be seen here.
  EXPECT_EQ(NoticeBluePixels(answered, card), blueBefore);
  // The guest is told why, with the next answer to the server.
  EXPECT_EQ(Sql("SELECT status || '|' || result_code FROM web_order_command_results WHERE request_id = '" +
                order.RequestId + "';"),
            "rejected|guest_order_declined\n");
  // The reason chosen on the panel has to be in the stored result, as the code beside it only says
  // that the order was declined.
  EXPECT_TRUE(ContainsText(Sql("SELECT result_json FROM web_order_command_results WHERE request_id = '" +
                               order.RequestId + "';"),
                           "sold_out"));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM table_orders WHERE status = 'active' AND table_id = '" + std::string(kTable2) +
                "';"),
            "0\n")
      << "a declined order opens nothing";
}

// The day closed again: its one closing row now counts every order of it.
void StoreDayRealScreenTest::SecondCloseCoversTheWholeDay() {
  // Both are taken before the close starts, so that the question about open tables is looked for
  // among its own boxes.
  const size_t boxes = boxes_->Shown.size();
  std::vector<std::string> open;
  CloseShiftFromTheSideMenu([this, &open](TfrmShiftCloseDialog* d) {
    // Only the float's one note is counted, which is less than the cash taken since. The close
    // goes through all the same; this step checks the orders in the closing row and not the
    // difference.
    KeyCount(d, d->CountEdit(1), "1");
    open = AgreeToCloseOverOpenTables();
    Tap(d->ConfirmButton());
  });
  if (HasFatalFailure()) return;
  ExpectOpenTablesNamed(boxes, open);
  const std::string day = TrimText(Sql(
      "SELECT COUNT(*) || '|' || SUM(total_amount) FROM orders WHERE payment_status IN ('paid', 'refunded');"));
  // The first close already wrote a row for this business day. The second has to bring that row up
  // to date, as a further one would make the day count twice.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM daily_closings;"), "1\n") << "one row for the day";
  EXPECT_EQ(Sql("SELECT order_count || '|' || total_sales_amount FROM daily_closings;"), day + "\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM shift_sessions WHERE shift_status = 'open';"), "0\n");
}

// A guest brings back the americano sold after the close: it is refunded
// in cash from the sales history. The quick report (screen and paper) and
// the shift close opened from it (its dialog, and the drawer it opens on
// the receipt printer) show the day's sales, the refunds and the net, and
// they agree with each other and with the orders line by line; the close
// writes the same figures.
void StoreDayRealScreenTest::ARefundShowsInTheReportAndTheClose() {
  // The sale: the late guest's americano, cash.
  const std::string late = TrimText(Sql(
      "SELECT o.order_id FROM orders o JOIN order_payments p ON p.order_id = o.order_id WHERE o.payment_status = "
      "'paid' AND o.total_amount = 4000 AND p.payment_method = 'cash' AND IFNULL(o.table_id_snapshot, '') = '' ORDER BY "
      "o.created_at DESC LIMIT 1;"));
  // The sale is found by its amount, by cash and by having no table; the newest is taken. On a
  // miss the failure prints the orders, since all that follows hangs on this id.
  ASSERT_FALSE(late.empty()) << Sql("SELECT order_id, total_amount, table_id_snapshot FROM orders;");
  TapSideMenu(TfraSidebarMenu::tHistory);
  TfrmSalesHistory* history = W().SalesHistoryScreen();
  ASSERT_TRUE(history && history->isVisible());
  TapHistoryRow(history, late);
  RefundSelected(history);
  if (HasFailure()) return;
  EXPECT_EQ(Sql("SELECT order_status || '|' || payment_status FROM orders WHERE order_id = '" + late + "';"),
            "REFUNDED|refunded\n");
  EXPECT_EQ(Sql("SELECT refund_method || '|' || refund_amount FROM refund_transactions WHERE order_id = '" + late +
                "';"),
            "cash|4000\n");
  Capture("sales-history-late-sale-refunded");
  Tap(history->BackButton());
  Pump();

  // The day from its orders: every sale taken, those refunded, what is left.
  const auto number = [this](const std::string& query) { return std::stoll(TrimText(Sql(query))); };
  // Limits the sums to the business day of the late sale. The text begins with a space because it
  // is put straight behind "AND"; where a table's short name has to stand in front of the column,
  // that space is cut off.
  const std::string today = " business_date = (SELECT business_date FROM orders WHERE order_id = '" + late + "')";
  const int64_t sales = number("SELECT SUM(total_amount) FROM orders WHERE payment_status IN ('paid', 'refunded') AND" +
                               today + ";");
  const int64_t refunds = number("SELECT SUM(total_amount) FROM orders WHERE payment_status = 'refunded' AND" +
                                 today + ";");
  const int64_t refundCount = number("SELECT COUNT(*) FROM orders WHERE payment_status = 'refunded' AND" + today + ";");
  const int64_t net = number("SELECT SUM(total_amount) FROM orders WHERE payment_status = 'paid' AND" + today + ";");
  const int64_t visits = number("SELECT COUNT(DISTINCT IFNULL(parent_table_order_id, order_id)) FROM orders WHERE "
                                "payment_status = 'paid' AND" + today + ";");
  // The refunded americano is paid back and so is missing from this sum, although its payment row
  // is still there: the order's status decides, not the payment.
  const int64_t cash = number("SELECT SUM(p.amount) FROM order_payments p JOIN orders o ON o.order_id = p.order_id "
                              "WHERE o.payment_status = 'paid' AND p.payment_method = 'cash' AND o." +
                              today.substr(1) + ";");
  ASSERT_EQ(refundCount, 3) << "the card sale, table 1's balance and the late americano";
  // By now 103,000 was sold and 25,500 refunded, which leaves 77,500: the 81,000 of the first
  // close, 4,000 for the late americano and 18,000 for the two split tables. The three queries are
  // independent, so this also checks the rows.
  ASSERT_EQ(sales - refunds, net);
  // The line as the screen has to show it, built from the sums above. It is compared in full, so a
  // text cut short by a narrow label fails.
  const std::string salesLine = "환불 전 매출 " + FormatMoney(sales) + " · 환불 -" + FormatMoney(refunds) + " (" +
                                std::to_string(refundCount) + "건)";

  // The quick report on the screen.
  TapSideMenu(TfraSidebarMenu::tQuickReport);
  TfrmDailyQuickReport* report = W().QuickReportScreen();
  ASSERT_TRUE(report && report->isVisible());
  ASSERT_TRUE(test::WaitLoaded(*report)) << "the figures load on a worker";
  Pump();
  EXPECT_EQ(FromQ(report->lblSalesValue->text()), FormatMoney(net)) << "the net sales";
  EXPECT_EQ(FromQ(report->lblSalesBreakdown->text()), salesLine) << "shown whole";
  EXPECT_EQ(FromQ(report->lblOrdersValue->text()), std::to_string(visits) + " 건");
  // Gathers the rows in view by their caption. A caption that is missing gives an empty text in
  // the check below, which then fails with a clear difference.
  std::map<std::string, std::string> paymentRows;
  for (const auto& row : report->PaymentRows())
    if (row.Panel && row.Panel->isVisible()) paymentRows[FromQ(row.Name->text())] = FromQ(row.Amount->text());
  EXPECT_EQ(paymentRows["현금"], FormatMoney(cash)) << "the refunded cash is not counted";
  Capture("quick-report-with-refunds");

  // The report on paper.
  const std::vector<std::string> paper = PrintFromPreview(report->btnPrint);
  if (HasFailure()) return;
  // The paper leads with the net figure, as the screen does; the sales before refunds and the
  // refunds themselves stand on lines of their own.
  EXPECT_TRUE(HasLine(paper, {"총매출", FormatMoney(net)})) << Joined(paper);
  EXPECT_TRUE(HasLine(paper, {"환불 전 매출", FormatMoney(sales)})) << Joined(paper);
  EXPECT_TRUE(HasLine(paper, {"환불 (" + std::to_string(refundCount) + ")", "-" + FormatMoney(refunds)}))
      << Joined(paper);
  EXPECT_TRUE(HasLine(paper, {"현금", FormatMoney(cash)})) << Joined(paper);
  EXPECT_TRUE(HasLine(paper, {"거래 건수", std::to_string(visits)})) << Joined(paper);

  // The close, from the report: the dialog shows the same day; the drawer opens to be counted.
  const size_t jobs = receipt_.JobCount();
  // Counts the manual openings before the close, because payments in cash may have opened the
  // drawer during the day and left events of their own.
  const std::string drawerEvents = Sql("SELECT COUNT(*) FROM cash_drawer_events WHERE trigger_source = 'manual';");
  std::string expectedLine, salesShown, difference;
  int64_t counted = 0;
  bool acted = false;
  const size_t boxes = boxes_->Shown.size();
  std::vector<std::string> open;
  // The dialog's texts are copied out while it is open and compared after the tap has returned,
  // when the dialog is gone.
  WhenCashCountShows<TfrmShiftCloseDialog>(
      [&](TfrmShiftCloseDialog* d) {
        expectedLine = FromQ(d->ExpectedLabel()->text());
        salesShown = FromQ(d->SalesLabel()->text());
        // The drawer, note by note, as it should be.
        int64_t left = d->Summary().ExpectedCash;
        // Counts the drawer from the largest note down, taking as many of each as fit. The 61,000
        // expected here become one note of 50,000, one of 10,000 and one of 1,000.
        for (int i = 0; i < d->CountEditCount(); ++i) {
          const int64_t each = d->Denominations().at(static_cast<size_t>(i)).Amount;
          // A denomination without an amount would lead to a division by zero, and one larger than
          // the rest would be counted as none, so both are passed over.
          if (each <= 0 || left < each) continue;
          KeyCount(d, d->CountEdit(i), std::to_string(left / each));
          left %= each;
        }
        counted = d->CountedTotal();
        difference = FromQ(d->DifferenceLabel()->text());
        SaveScreenCapture("real-store-day-shift-close-with-refunds");
        open = AgreeToCloseOverOpenTables();
        Tap(d->ConfirmButton());
      },
      &acted);
  // The button on the report leads to the same password prompt as the side menu does, and the
  // prompt appears inside the tap that follows.
  AnswerPrompts({kStorePassword}, nullptr);
  Tap(report->btnShiftClose);
  Pump();
  ASSERT_TRUE(acted) << Boxes();
  // The total and the count the closing row keeps; under them the quick report's net and visits.
  const int64_t orders = number("SELECT COUNT(*) FROM orders WHERE payment_status IN ('paid', 'refunded') AND" +
                                today + ";");
  // No shift is open any more, so no float is added: the expected cash is the day's paid cash
  // alone. The total beside it is the one before refunds, the figure the closing row keeps.
  EXPECT_EQ(expectedLine, "원장 예상 현금: " + FormatMoneyWithSuffix(cash) + " (총 매출 " + FormatMoneyWithSuffix(sales) +
                              " / " + std::to_string(orders) + "건)");
  EXPECT_EQ(salesShown, "순매출 " + FormatMoneyWithSuffix(net) + " (" + std::to_string(visits) + "건) · 환불 -" +
                            FormatMoneyWithSuffix(refunds) + " (" + std::to_string(refundCount) + "건)");
  // The count was made from the amount the dialog expected. That it equals the cash summed from
  // the orders shows that the dialog had the right figure to begin with.
  EXPECT_EQ(counted, cash);
  EXPECT_EQ(difference, "차액(실사 - 예상): " + FormatMoneyWithSuffix(0));
  EXPECT_TRUE(ContainsText(Boxes(), "마감 정산이 완료되었습니다.")) << Boxes();
  ExpectOpenTablesNamed(boxes, open);
  // The drawer's kick went to the receipt printer, and nothing else with it.
  ASSERT_TRUE(WaitForJobs(receipt_, jobs + 1)) << Boxes();
  // The wait accepts more jobs than asked for, so the exact number is checked too: a report
  // printed along with the close would show here.
  EXPECT_EQ(receipt_.JobCount(), jobs + 1);
  int kicks = 0, texts = 0;
  // "ESC p" is the ESC/POS command that opens the drawer. Once is enough, and a text run would
  // mean that paper came out with it.
  for (const TEscPosToken& t : TokenizeEscPos(LastJob(receipt_))) {
    kicks += t.Name == "ESC p";
    texts += t.Name == "TEXT";
  }
  EXPECT_EQ(kicks, 1);
  EXPECT_EQ(texts, 0);
  EXPECT_EQ(std::stoi(TrimText(Sql("SELECT COUNT(*) FROM cash_drawer_events WHERE trigger_source = 'manual';"))),
            std::stoi(TrimText(drawerEvents)) + 1);
  // The day's closing row: the same sales and refunds.
  EXPECT_EQ(Sql("SELECT total_sales_amount || '|' || total_refund_amount || '|' || (total_sales_amount - "
                "total_refund_amount) FROM daily_closings;"),
            std::to_string(sales) + "|" + std::to_string(refunds) + "|" + std::to_string(net) + "\n");
  EXPECT_EQ(Sql("SELECT order_count FROM daily_closings;"), std::to_string(orders) + "\n") << "the count shown";
  Tap(report->findChild<QWidget*>("btnBack"));
  Pump();
}

void StoreDayRealScreenTest::SecondStart() {
  // What the day left, read before the window closes.
  const char* const kDayQueries[] = {
      "SELECT COUNT(*) || '|' || IFNULL(SUM(total_amount), 0) FROM orders WHERE payment_status = 'paid';",
      "SELECT table_id || '|' || total_amount FROM table_orders WHERE status = 'active' ORDER BY table_id;",
      "SELECT shift_status || '|' || expected_cash_amount || '|' || actual_cash_amount FROM shift_sessions;",
      "SELECT business_date || '|' || total_sales_amount || '|' || order_count FROM daily_closings;",
      "SELECT COUNT(*) FROM print_failures;",
      "SELECT remaining_qty FROM menus WHERE name = 'Scone';",
  };
  // Read in the order of the queries, since the checks further down pick single results by their
  // place: 1 is the open table and 4 the failed prints. A query put in between would shift them.
  std::vector<std::string> before;
  for (const char* q : kDayQueries) before.push_back(Sql(q));
  // The end and the start run in one process on the same data folder. What was held only in memory
  // is gone with the services, and what the screens show afterwards must come from the file.
  StopProgram();
  StartProgram();
  EXPECT_TRUE(W().SalesScreen()->isVisible());
  Capture("second-start");
  // Texts of both runs are compared, so a start that adds to the day, such as a second closing or
  // a new shift, fails like one that loses something.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Sql(kDayQueries[i]), before[i]) << kDayQueries[i];
  // The fixed value guards against two equal but empty results: the croissant of the late table
  // has to be there.
  EXPECT_EQ(before[1], std::string(kTable3) + "|3500\n");
  EXPECT_EQ(before[4], "0\n") << "nothing failed to print today";
  EXPECT_TRUE(W().SalesScreen()->SalesFlow().Cart->Lines.empty()) << "the counter starts empty";
  EXPECT_NE(ProductCard("아메리카노"), nullptr);
  // The tables screen shows the late table still open.
  Tap(W().btnNavTables);
  Pump();
  TfrmTablesMain* tables = W().TablesScreen();
  ASSERT_NE(tables, nullptr);
  ASSERT_TRUE(tables->isVisible());
  ASSERT_NE(tables->CardOfTable(kTable3), nullptr);
  EXPECT_TRUE(tables->CardOfTable(kTable3)->HasActiveOrder());
  EXPECT_FALSE(tables->CardOfTable(kTable1)->HasActiveOrder());
  EXPECT_FALSE(tables->CardOfTable(kTable2)->HasActiveOrder());
  Capture("second-start-tables");
}

// One named step after the other; the first that fails stops the day.
TEST_F(StoreDayRealScreenTest, AStoreRunsAWholeDayThroughItsScreens) {
  // The order carries the day: the printers come before the menus, which offer them by name; the
  // card terminal before the card sales; the shift before the counter sales; the new tables before
  // the move and the split. Each step works on the rows and the screen its predecessors left.
  const std::vector<std::pair<const char*, void (StoreDayRealScreenTest::*)()>> steps = {
      {"first start", &StoreDayRealScreenTest::FirstStart},
      {"settings behind the admin password", &StoreDayRealScreenTest::SettingsBehindThePassword},
      {"store details and tax", &StoreDayRealScreenTest::StoreDetailsAndTax},
      {"manual card terminal", &StoreDayRealScreenTest::ManualCardTerminal},
      {"receipt and kitchen printers", &StoreDayRealScreenTest::Printers},
      {"menu management", &StoreDayRealScreenTest::MenuManagement},
      {"menu imported from a CSV package", &StoreDayRealScreenTest::MenuImportedFromCsvPackage},
      {"shift open", &StoreDayRealScreenTest::ShiftOpen},
      {"counter cash sale with change", &StoreDayRealScreenTest::CounterCashSaleWithChange},
      {"remaining quantity sold out after three", &StoreDayRealScreenTest::RemainingQuantitySoldOutAfterThree},
      {"counter card sale", &StoreDayRealScreenTest::CounterCardSale},
      {"counter takeaway line, fully discounted", &StoreDayRealScreenTest::CounterTakeawayLineFullyDiscounted},
      {"table layout", &StoreDayRealScreenTest::TableLayout},
      {"table orders with kitchen tickets", &StoreDayRealScreenTest::TableOrdersWithKitchenTickets},
      {"move, merge, interim bill, pre-payment and balance", &StoreDayRealScreenTest::MoveMergeAndInterimBill},
      {"sales history: reprint and refunds", &StoreDayRealScreenTest::SalesHistoryReprintAndRefunds},
      {"table split by items and equal shares", &StoreDayRealScreenTest::TableSplitByItemsAndEqualShares},
      {"counter sale with a member and a coupon", &StoreDayRealScreenTest::CounterMemberAndCoupon},
      {"shift close with the counted cash", &StoreDayRealScreenTest::ShiftClose},
      {"quick report printed", &StoreDayRealScreenTest::QuickReportPrinted},
      {"a sale after the close opens a shift first", &StoreDayRealScreenTest::SaleAfterTheCloseOpensAShift},
      {"split of a discounted line", &StoreDayRealScreenTest::SplitOfADiscountedLine},
      {"menus made at the screens come back from their package unchanged",
       &StoreDayRealScreenTest::MenusComeBackFromTheirPackageUnchanged},
      {"a guest's QR order marks its table until it is answered",
       &StoreDayRealScreenTest::AGuestOrderMarksItsTableUntilAnswered},
      {"the second close covers the whole day", &StoreDayRealScreenTest::SecondCloseCoversTheWholeDay},
      {"a refund shows in the quick report and the close", &StoreDayRealScreenTest::ARefundShowsInTheReportAndTheClose},
      {"second start", &StoreDayRealScreenTest::SecondStart},
  };
  // A window left open waiting for a tap would stall the day: say which.
  std::string current;
  // A step waits inside a tap while a modal window is open, and nothing after that tap would run.
  // The timer still fires in the window's own loop, so it can name the step and set it free. It is
  // destroyed before the name it reads.
  QTimer watchdog;
  watchdog.setInterval(60000);
  QObject::connect(&watchdog, &QTimer::timeout, [&current] {
    // The top window is often just a popup host, so the class names of the dialogs inside it are
    // added to the message.
    QWidget* modal = QApplication::activeModalWidget();
    std::string what = modal ? modal->metaObject()->className() : "no modal window";
    if (modal)
      for (QWidget* child : modal->findChildren<QWidget*>())
        if (std::string(child->metaObject()->className()).rfind("Tfrm", 0) == 0) what += " / " + std::string(child->metaObject()->className());
    ADD_FAILURE() << "step '" << current << "' still waits; on top: " << what;
    // Closing the window lets the blocked tap return. If another window is left beneath it, the
    // timer fires again after a further minute and closes that one.
    if (modal) modal->close();
  });
  for (const auto& [name, step] : steps) {
    current = name;
    // Starting a running timer begins its minute anew, so a slow step takes nothing from the next
    // one's time.
    watchdog.start();  // a minute for each step
    SCOPED_TRACE(std::string("step: ") + name);
    (this->*step)();
    // Any failed check ends the day, not just a fatal one. The later sums are built on the rows of
    // this step, and going on would bury the first cause under failures that follow from it.
    if (HasFailure()) {
      ADD_FAILURE() << "the day stopped at step: " << name << "\nboxes shown:\n" << Boxes();
      return;
    }
  }
}

}  // namespace
}  // namespace varnel::test
