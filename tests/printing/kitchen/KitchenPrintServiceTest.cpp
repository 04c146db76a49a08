// Kitchen printing on loopback TCP printers, read back with the ESC/POS
// tokenizer: routes by menu (none, profile, legacy), one ticket per printer,
// a table order's change as VOID and added tickets, VOIDs that follow the
// route snapshot, fallbacks, the sub terminal, the cancelled order (through
// the print pool, journalled in the cancel's write); through the print pool
// the VOID jobs first and the snapshots only after printing (read with the
// sqlite3 shell); and a table's save and cancel end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "data/OrderRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/kitchen/KitchenPrintRepository.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "support/PrinterDoubles.h"
#include "support/TestUiDispatcher.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {
namespace {

using K = TKitchenPrintService;

// One ordered line in shorthand, from which both a cart line and a stored table line can be built.
// It is filled by position, as in {"m-soup", "Soup", 5000, 2, {}}, so a new field belongs at the
// end.
struct TItem {
  std::string MenuId;
  std::string Name;
  int64_t Price = 0;
  int32_t Qty = 1;
  std::vector<std::string> Options;  // option item ids; the name is the id in capitals
};

// The price of 500 is the same for each option and does not reach the line key: a soup at 5000
// with egg has the key m-soup#5000|egg:1.
TCartLineOption OptionOf(const std::string& id) {
  TCartLineOption o;
  o.OptionItemId = id;
  o.OptionItemName = UpperAscii(id);
  o.PriceDelta = 500;
  o.Quantity = 1;
  return o;
}

// The new state of an order. The list owns its lines, so a test that passes a pointer to it must
// keep the list alive until the call returns.
TCartLineList Cart(const std::vector<TItem>& items) {
  TCartLineList lines;
  for (const TItem& i : items) {
    auto l = std::make_unique<TCartLine>();
    l->MenuId = i.MenuId;
    l->MenuName = i.Name;
    l->UnitPrice = i.Price;
    l->Quantity = i.Qty;
    for (const std::string& o : i.Options) l->Options.push_back(OptionOf(o));
    lines.push_back(std::move(l));
  }
  return lines;
}

// The stored state of a table, built field by field like Cart, so that the same items give the
// same line keys on both sides and a difference comes only from the items. Found is true here; a
// default snapshot stands for a table that had no order yet.
TActiveTableOrderSnapshot Snapshot(const std::vector<TItem>& items) {
  TActiveTableOrderSnapshot s;
  s.Found = true;
  s.OrderId = "order-1";
  for (const TItem& i : items) {
    TTableOrderLineSnapshot l;
    l.MenuId = i.MenuId;
    l.MenuName = i.Name;
    l.UnitPrice = i.Price;
    l.Quantity = i.Qty;
    for (const std::string& o : i.Options) {
      TTableOrderLineOptionSnapshot option;
      option.OptionItemId = o;
      option.OptionItemName = UpperAscii(o);
      option.PriceDelta = 500;
      option.Quantity = 1;
      l.Options.push_back(option);
    }
    s.Lines.push_back(l);
  }
  return s;
}

// The id order-1 is shared with Snapshot and Snap. Route snapshots are looked up by order id, so a
// draft with another id would not find the routes a case has recorded.
TOrderDraft Order() {
  TOrderDraft o;
  o.OrderId = "order-1";
  o.DisplayOrderNo = "0042";
  o.TableName = "T3";
  o.PlacedAt = EncodeDateTime({2025, 6, 2, 12, 0, 0, 0});
  return o;
}

// A ticket as the kitchen reads it: its kind and its item lines.
std::string Digest(const std::vector<uint8_t>& bytes) {
  const std::string printed = PrintedText(bytes);
  std::string out = printed.find("*** Kitchen VOID ***") != std::string::npos ? "VOID:" : "ORDER:";
  // Keeps item lines, which have " X " between quantity and name, and option lines, which start
  // with "+ ". The heading and the table and time lines are dropped, so the expected text stays
  // short: "ORDER: 1 X Soup; + EGG;".
  for (const std::string& line : SplitString(printed, '\n')) {
    const std::string t = TrimText(line);
    if (t.find(" X ") != std::string::npos || t.rfind("+ ", 0) == 0) out += " " + t + ";";
  }
  return out;
}

// Gives each test a hot kitchen and a bar on loopback printers and four menus, one for each way a
// route can be set. The printer manager and the pool keep process-wide state, hence the resets on
// both sides of a test.
class KitchenPrintTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    SetAppLang(TAppLang::English);
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    TOrderPrintSettingsService::SetKitchenLanguageCode("en");
    hot = std::make_unique<TTcpPrinterDouble>();
    bar = std::make_unique<TTcpPrinterDouble>();
    // Listens from the start but has no profile, so nothing can reach it until a case names it as
    // a fallback.
    spare = std::make_unique<TTcpPrinterDouble>();
    // Sort order 1 makes this the first kitchen printer, the one that lines on the legacy route go
    // to.
    Printer("p-hot", "hot", "Hot kitchen", hot->Port(), 1);
    Printer("p-bar", "bar", "Bar", bar->Port(), 2);
    KitchenMenu("m-soup", "Soup", "legacy", "");
    // The capitals and blanks are deliberate, here and in "None" below: mode and code have to be
    // trimmed, and the mode compared without regard to case, or the beer would miss the bar.
    KitchenMenu("m-beer", "Beer", " PROFILE ", " bar ");
    KitchenMenu("m-water", "Water", "None", "");
    // The profile mode with a code of blanks only: such a line is left out of the tickets rather
    // than sent to the first printer.
    KitchenMenu("m-odd", "Odd", "profile", "   ");
  }
  void TearDown() override {
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    // SetUp switched the language of the whole process to English; Korean is what the tests after
    // this one start from.
    SetAppLang(TAppLang::Korean);
    SalesFlowTest::TearDown();
  }

 public:
  // Public and static, like the helpers below, because the routing cases are lambdas outside the
  // class. The profile is written whole under its id, so calling this again for p-hot replaces its
  // port, and leaving out enabled or fallback sets them back to their defaults.
  static void Printer(const std::string& id, const std::string& code, const std::string& name, int port, int sort,
                      bool enabled = true, const std::string& fallback = "") {
    TPrinterProfile p;
    p.PrinterId = id;
    p.PrinterRole = "kitchen";
    p.ProfileCode = code;
    p.DisplayName = name;
    p.ConnectionType = "tcp";
    p.ConnectionValue1 = "127.0.0.1";
    p.ConnectionValue2 = std::to_string(port);
    p.IsEnabled = enabled;
    p.SortOrder = sort;
    p.FallbackPrinterId = fallback;
    TPrinterProfileRepository::Upsert(p);
  }
  // Creates the menu at 5000. A ticket's line key takes its price from the order line instead, so
  // the beer ordered at 6000 is m-beer#6000.
  static void KitchenMenu(const std::string& id, const std::string& name, const std::string& mode,
                          const std::string& code) {
    Menu(id, name, 5000);
    Exec("UPDATE menus SET kitchen_route_mode = :mode, kitchen_printer_profile_code = :code WHERE menu_id = :id",
         {{"mode", mode}, {"code", code}, {"id", id}});
  }
  // Moves an existing menu to another route and leaves its name and price alone, as when the menu
  // is edited after a ticket has printed.
  static void Route(const std::string& menuId, const std::string& mode, const std::string& code) {
    Exec("UPDATE menus SET kitchen_route_mode = :mode, kitchen_printer_profile_code = :code WHERE menu_id = :id",
         {{"mode", mode}, {"code", code}, {"id", menuId}});
  }
  // Sorted by rowid, so the text also shows the order in which the routes were recorded, which
  // follows the tickets and not the order's lines.
  static std::string Snapshots() {
    return Column(
        "SELECT order_id || '|' || line_key || '|' || profile_code FROM kitchen_route_snapshots ORDER BY rowid");
  }
  // The tickets a printer received, in order, once at least count arrived
  // (a connection is recorded when it ends, just after the print returned).
  static std::vector<std::string> Tickets(TTcpPrinterDouble& printer, size_t count = 0) {
    // Waits in real time for at most about 5 s and then returns whatever has come, so a missing
    // ticket appears as a difference in the comparison.
    for (int waited = 0; printer.JobCount() < count && waited < 5000; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // With no ticket expected there is nothing to wait for. The short pause gives a ticket sent by
    // mistake the time to arrive and fail the check.
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> out;
    // Status probes open sessions too. Only those that carried a print job are tickets.
    for (const TPrinterSession& s : printer.Sessions())
      if (s.IsJob()) out.push_back(Digest(s.Bytes));
    return out;
  }

  // Held by pointer so that a test can replace a printer in the middle with one that follows
  // another script. The new one has another port, so its profile has to be written again.
  std::unique_ptr<TTcpPrinterDouble> hot;
  std::unique_ptr<TTcpPrinterDouble> bar;
  std::unique_ptr<TTcpPrinterDouble> spare;
};

// One row of the routing table. Arrange may be null when the printers and menus of SetUp are
// enough. Hot, Bar and Spare list the tickets each printer must have received in full, so an empty
// list means that none came. LogLine is checked only when it is set.
struct TRoutingCase {
  const char* Name;
  std::function<void(KitchenPrintTest&)> Arrange;
  std::function<bool(std::string& error)> Act;
  bool Result;
  std::string Error;
  std::vector<std::string> Hot;
  std::vector<std::string> Bar;
  std::vector<std::string> Spare;
  std::string SnapshotsAfter;
  std::string LogLine;
};

class KitchenRoutingTest : public KitchenPrintTest, public ::testing::WithParamInterface<TRoutingCase> {};

bool PrintNow(const std::vector<TItem>& items, std::string& error) {
  int count = -1;
  const TCartLineList lines = Cart(items);
  return K::PrintOrderTicketsNow(Order(), lines, error, count);
}

// A null after means that the table's lines are gone altogether, as on a cancel, so everything
// stored is voided. The local list is declared outside the call because the service receives a
// pointer to it.
bool DeltaNow(const std::vector<TItem>& before, const std::vector<TItem>* after, std::string& error) {
  const TCartLineList lines = after ? Cart(*after) : TCartLineList();
  return K::PrintDeltaNow(Order(), Snapshot(before), error, after ? &lines : nullptr);
}

// Records a route as if the line had already printed there, without a ticket showing up on a
// printer.
void Snap(const std::string& key, const std::string& code) { TKitchenPrintRepository().InsertSnapshot("order-1", key, code); }

TItem Soup(int32_t qty, std::vector<std::string> options = {}) { return {"m-soup", "Soup", 5000, qty, options}; }
TItem Beer(int32_t qty) { return {"m-beer", "Beer", 6000, qty, {}}; }

const TRoutingCase kRoutingCases[] = {
    {"ModeNoneIsNeverPrinted", nullptr, [](std::string& e) { return PrintNow({{"m-water", "Water", 0, 2, {}}}, e); },
     true, "", {}, {}, {}, "", "KitchenPrintService: all items skipped (no kitchen route)"},
    {"ProfileWithABlankCodeIsSkippedNotSentToTheFirstPrinter", nullptr,
     [](std::string& e) { return PrintNow({{"m-odd", "Odd", 1000, 1, {}}, Soup(1)}, e); }, true, "",
     {"ORDER: 1 X Soup;"}, {}, {}, "order-1|m-soup#5000|__legacy__"},
    {"OneTicketPerRouteInTheOrderOfTheLines", nullptr,
     [](std::string& e) {
       // The tickets follow the first line of each route: soup leads the first printer's ticket
       // and beer the bar's, although beer stands second in the order. m-gone has no menu row and
       // takes the legacy route. The snapshots come out in ticket order too, so the beer is last.
       return PrintNow({Soup(2), Beer(1), Soup(1, {"egg"}), {"m-gone", "Special", 7000, 1, {}}}, e);
     },
     true, "", {"ORDER: 2 X Soup; 1 X Soup; + EGG; 1 X Special;"}, {"ORDER: 1 X Beer;"}, {},
     "order-1|m-soup#5000|__legacy__;order-1|m-soup#5000|egg:1|__legacy__;order-1|m-gone#7000|__legacy__;"
     "order-1|m-beer#6000|bar"},
    {"OnePrinterGetsOneTicketWhateverRouteLedTheLinesThere",
     [](KitchenPrintTest&) { KitchenPrintTest::KitchenMenu("m-stew", "Stew", "profile", "hot"); },
     [](std::string& e) { return PrintNow({Soup(1), Beer(1), {"m-stew", "Stew", 7000, 2, {}}}, e); }, true, "",
     {"ORDER: 1 X Soup; 2 X Stew;"}, {"ORDER: 1 X Beer;"}, {},
     "order-1|m-soup#5000|hot;order-1|m-stew#7000|hot;order-1|m-beer#6000|bar"},
    {"AChangeReachingOnePrinterByTwoRoutesIsOneTicket",
     [](KitchenPrintTest&) { KitchenPrintTest::KitchenMenu("m-stew", "Stew", "profile", "hot"); },
     [](std::string& e) {
       // Soup rises from 1 to 2 on the legacy route and stew is new on the route hot. Both routes
       // end at the same printer, so they share a ticket. The soup is then recorded under hot,
       // where on its own it would be recorded as __legacy__.
       const std::vector<TItem> after{Soup(2), {"m-stew", "Stew", 7000, 1, {}}};
       return DeltaNow({Soup(1)}, &after, e);
     },
     true, "", {"ORDER: 1 X Soup; 1 X Stew;"}, {}, {}, "order-1|m-soup#5000|hot;order-1|m-stew#7000|hot"},
    {"ThreeToOneOfOneKeyVoidsTwo", nullptr,
     [](std::string& e) {
       // The two stored soup lines have the same key and are added up first: 2 + 1 = 3 before and
       // 1 after, so a single VOID line for 2. A comparison line by line would give a different
       // result.
       const std::vector<TItem> after{Soup(1)};
       return DeltaNow({Soup(2), Soup(1)}, &after, e);
     },
     true, "", {"VOID: 2 X Soup;"}, {}, {}, ""},
    {"OneToOneIsNoChange", nullptr,
     [](std::string& e) {
       const std::vector<TItem> after{Soup(1)};
       return DeltaNow({Soup(1)}, &after, e);
     },
     true, "", {}, {}, {}, "", "KitchenPrintService: no kitchen delta to print"},
    {"AnOptionChangeVoidsTheOldLineAndAddsTheNew", nullptr,
     [](std::string& e) {
       // Egg and rice give different keys, m-soup#5000|egg:1 and m-soup#5000|rice:1, so nothing
       // matches: one line has gone and another is new. The VOID must print first.
       const std::vector<TItem> after{Soup(1, {"rice"})};
       return DeltaNow({Soup(1, {"egg"})}, &after, e);
     },
     true, "", {"VOID: 1 X Soup; + EGG;", "ORDER: 1 X Soup; + RICE;"}, {}, {}, "order-1|m-soup#5000|rice:1|__legacy__"},
    {"AVoidFollowsTheSnapshotAfterTheMenuMoved",
     [](KitchenPrintTest&) {
       // The soup printed in the hot kitchen before its menu was moved to the bar. The VOID must
       // reach the cooks who hold the ticket, so the recorded route wins over the menu's present
       // one.
       Snap("m-soup#5000", "hot");
       KitchenPrintTest::Route("m-soup", "profile", "bar");
     },
     [](std::string& e) { return DeltaNow({Soup(2)}, nullptr, e); }, true, "", {"VOID: 2 X Soup;"}, {}, {},
     "order-1|m-soup#5000|hot"},
    {"AnAddedLineFollowsTheMenusNewRoute",
     [](KitchenPrintTest&) {
       // Same start as the case before, but now 3 - 2 = 1 soup is added, and an addition goes by
       // the menu's present route, to the bar. The key already has a snapshot, and that row keeps
       // its first route.
       Snap("m-soup#5000", "hot");
       KitchenPrintTest::Route("m-soup", "profile", "bar");
     },
     [](std::string& e) {
       const std::vector<TItem> after{Soup(3)};
       return DeltaNow({Soup(2)}, &after, e);
     },
     true, "", {}, {"ORDER: 1 X Soup;"}, {}, "order-1|m-soup#5000|hot"},
    {"AFallbackThatPrintsCountsAndWritesTheSnapshots",
     [](KitchenPrintTest& t) {
       // The blanks around the fallback id are trimmed before the lookup. The snapshot names the
       // route and not the printer that stood in, so it reads __legacy__ although the paper came
       // out on the spare.
       KitchenPrintTest::Printer("p-spare", "spare", "Spare", t.spare->Port(), 9);
       KitchenPrintTest::Printer("p-hot", "hot", "Hot kitchen", t.hot->Port(), 1, true, " p-spare ");
       t.hot->Refuse();
     },
     [](std::string& e) { return PrintNow({Soup(1)}, e); }, true, "", {}, {}, {"ORDER: 1 X Soup;"},
     "order-1|m-soup#5000|__legacy__"},
    {"AFallbackNamingThePrinterItselfIsIgnored",
     [](KitchenPrintTest& t) {
       // The fallback is compared with the printer's own id without regard to case, so this counts
       // as no fallback. The failure is reported once, and the beer's ticket and its snapshot are
       // not held up by it.
       KitchenPrintTest::Printer("p-hot", "hot", "Hot kitchen", t.hot->Port(), 1, true, "P-HOT");
       t.hot->Refuse();
     },
     [](std::string& e) { return PrintNow({Soup(1), Beer(1)}, e); }, false,
     "Failed to print the kitchen ticket for Hot kitchen.", {}, {"ORDER: 1 X Beer;"}, {}, "order-1|m-beer#6000|bar"},
    {"ADisabledFallbackIsNoFallback",
     [](KitchenPrintTest& t) {
       // The spare would accept the job, but its profile is disabled, so it must not be used even
       // to save a ticket.
       KitchenPrintTest::Printer("p-spare", "spare", "Spare", t.spare->Port(), 9, false);
       KitchenPrintTest::Printer("p-hot", "hot", "Hot kitchen", t.hot->Port(), 1, true, "p-spare");
       t.hot->Refuse();
     },
     [](std::string& e) {
       // The same failure on a VOID: the message names the void ticket, and no route is recorded
       // for it.
       const std::vector<TItem> before{Soup(1)};
       return DeltaNow(before, nullptr, e);
     },
     false, "Failed to print the void ticket for Hot kitchen.", {}, {}, {}, ""},
    {"RoutesWithoutAPrinterAreReportedAndTheOthersPrint",
     [](KitchenPrintTest& t) { KitchenPrintTest::Printer("p-bar", "bar", "Bar", t.bar->Port(), 2, false); },
     [](std::string& e) { return PrintNow({Beer(1), Soup(1)}, e); }, false, "Kitchen printer (bar) is not available.",
     {"ORDER: 1 X Soup;"}, {}, {}, "order-1|m-soup#5000|__legacy__", "KitchenPrintService: no printer for route bar"},
    {"NoKitchenPrinterAtAll",
     [](KitchenPrintTest&) { Exec("DELETE FROM printer_profiles"); },
     [](std::string& e) {
       // Both halves fail with a reason of their own. The voided beer wants the profile bar and
       // the added soup the first printer, and neither exists. The two messages are joined with an
       // empty line between them, the VOID's first.
       const std::vector<TItem> after{Soup(1)};
       return DeltaNow({Beer(1)}, &after, e);
     },
     false, "Kitchen printer (bar) is not available.\r\n\r\nNo available kitchen printer.", {}, {}, {}, ""},
    {"ASubTerminalPrintsNothingAndSucceeds",
     [](KitchenPrintTest&) { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); },
     [](std::string& e) {
       const std::vector<TItem> after{Soup(3)};
       std::string more;
       const TCartLineList lines = Cart({Soup(1)});
       // All five ways to print are tried in one chain, and ok stays true only if each of them
       // reports success. On the sub terminal doing nothing is a success, not an error.
       const bool ok = PrintNow({Soup(1)}, e) && DeltaNow({Soup(1), Beer(1)}, &after, more) &&
                       K::EnqueueOrderTickets(Order(), lines, more) && K::PrintVoidTicketsNow(Order(), lines, more) &&
                       K::EnqueueDelta(Order(), Snapshot({Beer(1)}), more, &lines);
       e += more;
       return ok;
     },
     true, "", {}, {}, {}, ""},
    {"ACancelledOrderThatNeverPrintedGetsNoVoid",
     [](KitchenPrintTest&) {
       // The order is saved with its lines but has no route snapshot, which is how the service
       // knows that the kitchen never had a ticket and has nothing to take back.
       TOrderDraft draft = Order();
       TCartLineList lines = Cart({Soup(2), Beer(1)});
       draft.StoreProfileId = kStore;
       DbWrite([&] { TOrderRepository().SaveOrder(draft, lines); });
     },
     [](std::string& e) { return K::PrintCancelledOrderVoid("order-1", e); }, true, "", {}, {}, {}, ""},
    {"ACancelledOrderVoidsEveryLineWhereItPrinted",
     [](KitchenPrintTest&) {
       // Only the beer has a snapshot, yet the soup is voided as well. One snapshot is enough to
       // show that the order was printed, and a line without one follows its menu's route.
       TOrderDraft draft = Order();
       TCartLineList lines = Cart({Soup(2), Beer(1)});
       draft.StoreProfileId = kStore;
       DbWrite([&] { TOrderRepository().SaveOrder(draft, lines); });
       Snap("m-beer#6000", "hot");
     },
     // The beer's snapshot and the soup's legacy route both lead to the hot kitchen: one ticket.
     [](std::string& e) { return K::PrintCancelledOrderVoid("order-1", e); }, true, "",
     {"VOID: 2 X Soup; 1 X Beer;"}, {}, {}, "order-1|m-beer#6000|hot"},
    {"ACancelledOrderWithoutAUsableKitchenPrinterIsLeftAlone",
     [](KitchenPrintTest& t) {
       // Something was printed, but with both printers disabled there is nowhere to send the VOID.
       // That still returns true without a message, as does a blank order id.
       Snap("m-soup#5000", "hot");
       KitchenPrintTest::Printer("p-hot", "hot", "Hot kitchen", t.hot->Port(), 1, false);
       KitchenPrintTest::Printer("p-bar", "bar", "Bar", t.bar->Port(), 2, false);
     },
     [](std::string& e) { return K::PrintCancelledOrderVoid("order-1", e) && K::PrintCancelledOrderVoid(" ", e); },
     true, "", {}, {}, {}, "order-1|m-soup#5000|hot"},
};

TEST_P(KitchenRoutingTest, PrintsWhereTheRoutesSay) {
  const TRoutingCase& c = GetParam();
  if (c.Arrange) c.Arrange(*this);
  // A value no call would produce, so an expected empty error proves that the service cleared it
  // and did not just leave it alone.
  std::string error = "<unset>";
  EXPECT_EQ(c.Act(error), c.Result);
  EXPECT_EQ(error, c.Error);
  EXPECT_EQ(Tickets(*hot, c.Hot.size()), c.Hot);
  EXPECT_EQ(Tickets(*bar, c.Bar.size()), c.Bar);
  EXPECT_EQ(Tickets(*spare, c.Spare.size()), c.Spare);
  EXPECT_EQ(Snapshots(), c.SnapshotsAfter);
  if (!c.LogLine.empty()) EXPECT_NE(ReadLog().find(c.LogLine), std::string::npos) << ReadLog();
}

INSTANTIATE_TEST_SUITE_P(Cases, KitchenRoutingTest, ::testing::ValuesIn(kRoutingCases),
                         [](const ::testing::TestParamInfo<TRoutingCase>& info) { return info.param.Name; });

// A cancelled order's VOID goes through the print pool: called inside the
// cancel's write it is journalled there and kept back, so that a write that
// goes back leaves neither a journal row nor a ticket, and one that
// committed prints it and clears its row.
TEST_F(KitchenPrintTest, ACancelledOrdersVoidIsJournalledInTheCancelsWriteAndPrintsOnceItCommitted) {
  TTestUiDispatcher dispatcher;
  TOrderDraft draft = Order();
  TCartLineList lines = Cart({Soup(2), Beer(1)});
  draft.StoreProfileId = kStore;
  DbWrite([&] { TOrderRepository().SaveOrder(draft, lines); });
  Snap("m-beer#6000", "hot");
  std::string error = "<unset>";
  std::string inWrite;
  // The exception leaves the write after the VOID was asked for, as when a later step of the
  // cancel fails. The journal is read inside the write, where its row is still visible.
  EXPECT_THROW(TPrintPoolService::WriteWithKitchenTickets([&] {
                 EXPECT_TRUE(K::PrintCancelledOrderVoid("order-1", error)) << error;
                 inWrite = Column("SELECT job_kind || '|' || ref_id || '|' || printer_id FROM print_pool_journal");
                 throw std::runtime_error("the cancel went back");
               }),
               std::runtime_error);
  EXPECT_EQ(inWrite, "kitchen_void|order-1|p-hot") << "journalled in the write";
  EXPECT_EQ(Column("SELECT job_id FROM print_pool_journal"), "") << "gone with the write";
  EXPECT_EQ(TPrintPoolService::PendingCount(), 0);

  // Starts at -1 so that the 0 expected below can only come from the reading taken inside the
  // write.
  int queuedInWrite = -1;
  TPrintPoolService::WriteWithKitchenTickets([&] {
    EXPECT_TRUE(K::PrintCancelledOrderVoid("order-1", error)) << error;
    queuedInWrite = TPrintPoolService::PendingCount();
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(queuedInWrite, 0) << "kept back until the write committed";
  ASSERT_TRUE(dispatcher.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }));
  // Tickets returns everything the printer received since the test began, so a VOID let out by the
  // cancelled write would stand here as a second entry.
  EXPECT_EQ(Tickets(*hot, 1), std::vector<std::string>{"VOID: 2 X Soup; 1 X Beer;"}) << "only the committed one";
  // Waited for on its own: the journal row is cleared by work served on this thread, which need
  // not be done at the moment the pending count reaches zero.
  ASSERT_TRUE(dispatcher.ServeUntil([] { return Column("SELECT job_id FROM print_pool_journal").empty(); }));
  EXPECT_EQ(Column("SELECT failure_id FROM print_failures"), "");
}

TEST_F(KitchenPrintTest, LineKeysJoinMenuPriceAndOptionsAlikeForCartAndTableLines) {
  TCartLineList cart = Cart({Soup(1), {"m1", "Tea", 4500, 2, {}}, Soup(1, {"egg", "rice"})});
  // An option's quantity is part of the key, rice:3, but the line's own quantity is not: two teas
  // are m1#4500. Cart and table lines are compared by this key, so the two overloads must give the
  // same text, or an unchanged line would be voided and printed again.
  cart[2]->Options[1].Quantity = 3;
  TActiveTableOrderSnapshot snap = Snapshot({Soup(1), {"m1", "Tea", 4500, 2, {}}, Soup(1, {"egg", "rice"})});
  snap.Lines[2].Options[1].Quantity = 3;
  const char* expected[] = {"m-soup#5000", "m1#4500", "m-soup#5000|egg:1|rice:3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(K::LineKey(*cart[i]), expected[i]);
    EXPECT_EQ(K::LineKey(snap.Lines[i]), expected[i]);
  }
}

// A takeaway line is labelled as on the receipt, printed at once, through
// the pool and as what a table's change added.
TEST_F(KitchenPrintTest, ATakeawayLineIsLabelledTakeout) {
  TTestUiDispatcher dispatcher;
  TCartLineList lines = Cart({Soup(1), Beer(2)});
  lines[0]->IsTakeaway = true;
  lines[1]->IsTakeaway = true;
  int count = 0;
  std::string error;
  EXPECT_TRUE(K::PrintOrderTicketsNow(Order(), lines, error, count)) << error;
  EXPECT_EQ(Tickets(*hot, 1), std::vector<std::string>{"ORDER: 1 X Soup [Takeout];"});
  EXPECT_EQ(Tickets(*bar, 1), std::vector<std::string>{"ORDER: 2 X Beer [Takeout];"});

  // The stored soup is not a takeaway and the new one is, yet only the beer prints. The takeaway
  // mark is no part of the line key, so one soup to one soup is no change. The count of three jobs
  // on the hot printer further down would show an extra ticket.
  EXPECT_TRUE(K::EnqueueDelta(Order(), Snapshot({Soup(1)}), error, &lines)) << error;
  ASSERT_TRUE(dispatcher.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 10000));
  EXPECT_EQ(Tickets(*bar, 2).back(), "ORDER: 2 X Beer [Takeout];");
  // A table's stored takeaway line that went away is voided as takeout.
  TActiveTableOrderSnapshot before = Snapshot({Soup(2)});
  before.Lines[0].IsTakeaway = true;
  EXPECT_TRUE(K::PrintDeltaNow(Order(), before, error, nullptr)) << error;
  EXPECT_EQ(Tickets(*hot, 2).back(), "VOID: 2 X Soup [Takeout];");

  SetAppLang(TAppLang::Korean);
  TOrderPrintSettingsService::SetKitchenLanguageCode("ko");
  EXPECT_TRUE(K::PrintOrderTicketsNow(Order(), lines, error, count)) << error;
  // Status probes end sessions too: wait for the third job itself.
  ASSERT_EQ(Tickets(*hot, 3).size(), 3u);
  std::string korean;
  // Keeps the last job's text; the two tickets before it were printed in English.
  for (const TPrinterSession& session : hot->Sessions())
    if (session.IsJob()) korean = PrintedText(session.Bytes);
  EXPECT_NE(korean.find("1 X Soup [포장]"), std::string::npos) << korean;
}

// The ticket names the table once, as its card does: "5" prints as
// "Table 5" ("테이블 5"), a table named "테이블 5" or "Table 5" as its name.
TEST_F(KitchenPrintTest, TheTicketNamesTheTableOnce) {
  struct TCase {
    const char* Language;
    const char* TableName;
    const char* Line;
  };
  const TCase cases[] = {{"en", "5", "Table 5"},       {"en", "Table 5", "Table 5"},   {"en", "테이블 5", "테이블 5"},
                         {"ko", "5", "테이블 5"},      {"ko", "테이블 5", "테이블 5"}, {"ko", "Table 5", "Table 5"},
                         {"ko", " 테이블 12 ", "테이블 12"}};
  size_t jobs = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + " " + c.TableName);
    TOrderPrintSettingsService::SetKitchenLanguageCode(c.Language);
    TOrderDraft order = Order();
    order.TableName = c.TableName;
    const TCartLineList lines = Cart({Soup(1)});
    int count = 0;
    std::string error;
    ASSERT_TRUE(K::PrintOrderTicketsNow(order, lines, error, count)) << error;
    // The printer goes on counting through all the cases, so each one waits for one job more than
    // the last.
    ASSERT_TRUE(hot->WaitForJobs(++jobs));
    std::string printed;
    for (const TPrinterSession& session : hot->Sessions())
      if (session.IsJob()) printed = PrintedText(session.Bytes);
    std::vector<std::string> tableLines;
    // Collects each line with the table word in either language, so a ticket that printed both
    // "Table 5" and "테이블 5" would give two entries and fail.
    for (const std::string& line : SplitString(printed, '\n'))
      if (line.find("테이블") != std::string::npos || line.find("Table") != std::string::npos)
        tableLines.push_back(TrimText(line));
    EXPECT_EQ(tableLines, std::vector<std::string>{c.Line}) << printed;
  }
}

// The ticket says when the order was placed, not when it printed.
TEST_F(KitchenPrintTest, TheTicketPrintsTheOrdersTime) {
  // One hour later the clock shows 13:00, while the draft still says 12:00:00, so the two times
  // cannot be mistaken for each other on the ticket.
  clock_.AdvanceMs(3600000);
  const TCartLineList lines = Cart({Soup(1)});
  int count = 0;
  std::string error;
  EXPECT_TRUE(K::PrintOrderTicketsNow(Order(), lines, error, count)) << error;
  ASSERT_TRUE(hot->WaitForJobs(1));
  EXPECT_NE(PrintedText(hot->JobBytes()).find("Ordered At: 2025-06-02 12:00:00"), std::string::npos)
      << PrintedText(hot->JobBytes());
}

TEST_F(KitchenPrintTest, ATicketCountsOnePerRouteAndTheCallersLinesStayUntouched) {
  TCartLineList lines = Cart({Soup(2), Beer(1), Soup(1)});
  lines[0]->LineId = "line-a";
  int count = 0;
  std::string error;
  EXPECT_TRUE(K::PrintOrderTicketsNow(Order(), lines, error, count));
  // Three lines but two tickets, since both soup lines share the legacy route. The count is of
  // tickets and not of lines.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(lines[0]->LineId, "line-a");
  EXPECT_EQ(lines[0]->Quantity, 2);
  // Printing again writes no second snapshot row.
  EXPECT_TRUE(K::PrintOrderTicketsNow(Order(), lines, error, count));
  // Two rows after two prints: the soup lines share one key and the beer has the other, and the
  // second print finds both already recorded.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM kitchen_route_snapshots"), 2);
}

// Tickets printed at once (the order board's order-sheet reprint, a
// cancelled order's VOID) wait for the printer on a worker while the UI
// thread is served; a ticket counts, and its route is recorded, only once
// the printer confirmed it.
TEST_F(KitchenPrintTest, TicketsPrintedAtOnceWaitForThePrinterOffTheUiThread) {
  // Three ways to print at once. ChangeGone voids a table's stored lines by passing no new cart,
  // so it must behave like Void.
  enum TKind { OrderSheet, Void, ChangeGone };
  const struct {
    const char* Name;
    TKind Kind;
  } kinds[] = {{"order sheet", OrderSheet}, {"void", Void}, {"a table's lines gone", ChangeGone}};
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    bool Printed;
  } answers[] = {{TUiWaitPrinter::Confirms, true},
                 {TUiWaitPrinter::NeverAnswers, false},
                 {TUiWaitPrinter::UserCancels, false}};
  for (const auto& kind : kinds) {
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(kind.Name) + (a.Printed ? " confirmed" : " not confirmed"));
      // Each round starts without routes, so that a row found at its end was written by this
      // ticket. A VOID would also follow a route left over from an earlier round.
      Exec("DELETE FROM kitchen_route_snapshots");
      TUiWaitPrinter kitchen(a.Answer);
      // Written again under the same id, so the hot kitchen now points at this round's printer.
      // Its port is new each time.
      Printer("p-hot", "hot", "Hot kitchen", kitchen.Port(), 1);
      const TCartLineList lines = Cart({Soup(2)});
      std::string error;
      int count = 0;
      const bool isVoid = kind.Kind != OrderSheet;
      const bool ok = kind.Kind == OrderSheet ? K::PrintOrderTicketsNow(Order(), lines, error, count)
                      : kind.Kind == Void     ? K::PrintVoidTicketsNow(Order(), lines, error)
                                              : K::PrintDeltaNow(Order(), Snapshot({Soup(2)}), error, nullptr);
      EXPECT_EQ(ok, a.Printed) << error;
      EXPECT_TRUE(kitchen.WaitedOffTheUiThread()) << kitchen.Seen();
      if (a.Printed) {
        EXPECT_EQ(error, "");
        // A confirmed VOID records nothing either. Only a ticket that sends food to the kitchen
        // leaves a route behind.
        EXPECT_EQ(Snapshots(), isVoid ? "" : "order-1|m-soup#5000|__legacy__");
      } else {
        EXPECT_EQ(error, isVoid ? "Failed to print the void ticket for Hot kitchen."
                                : "Failed to print the kitchen ticket for Hot kitchen.");
        EXPECT_EQ(Snapshots(), "") << "no route for a ticket the printer did not confirm";
      }
    }
  }
}

TEST_F(KitchenPrintTest, PrintingAChangeAtOncePausesBetweenVoidAndAddedButThePoolDoesNot) {
  const TCartLineList after = Cart({Beer(1)});
  std::string error;
  // The pause goes through the fake clock, which adds up the time slept, so it can be measured
  // exactly and does not slow the test down.
  const uint64_t before = clock_.SleptMs();
  EXPECT_TRUE(K::PrintDeltaNow(Order(), Snapshot({Soup(1)}), error, &after));
  EXPECT_EQ(clock_.SleptMs() - before, static_cast<uint64_t>(K::kVoidPauseMs));
  EXPECT_EQ(Tickets(*hot, 1), std::vector<std::string>{"VOID: 1 X Soup;"});
  EXPECT_EQ(Tickets(*bar, 1), std::vector<std::string>{"ORDER: 1 X Beer;"});

  // Only a VOID: no pause (and the printer is another than the last one,
  // so the transport's gap between two jobs of one printer stays out of it).
  const uint64_t mid = clock_.SleptMs();
  EXPECT_TRUE(K::PrintDeltaNow(Order(), Snapshot({Beer(1), Soup(1)}), error, &after));
  EXPECT_EQ(clock_.SleptMs(), mid);
  EXPECT_EQ(Tickets(*hot, 2).back(), "VOID: 1 X Soup;");

  TTestUiDispatcher dispatcher;
  // The VOID goes to the bar, the added soup to the kitchen: no two jobs in
  // a row on one printer, so any wait would be the service's own.
  const uint64_t pooled = clock_.SleptMs();
  // Against two stored beers this voids one beer and adds one soup, so there is both a VOID and an
  // addition, as in the first part where the pause was taken.
  const TCartLineList soup = Cart({Soup(1), Beer(1)});
  EXPECT_TRUE(K::EnqueueDelta(Order(), Snapshot({Beer(2)}), error, &soup));
  EXPECT_TRUE(dispatcher.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 10000));
  EXPECT_EQ(clock_.SleptMs(), pooled);
  EXPECT_EQ(Tickets(*bar, 2).back(), "VOID: 1 X Beer;");
  EXPECT_EQ(Tickets(*hot, 3).back(), "ORDER: 1 X Soup;");
}

TEST_F(KitchenPrintTest, ThroughThePoolVoidsGoFirstAndSnapshotsWaitForThePrint) {
  TTestUiDispatcher dispatcher;
  // Soup falls from 3 to 1, while the soup with egg and the beer are new. That gives one VOID for
  // 2 and two added tickets, on two printers.
  const TCartLineList after = Cart({Soup(1), Soup(1, {"egg"}), Beer(1)});
  std::string error = "<unset>";
  EXPECT_TRUE(K::EnqueueDelta(Order(), Snapshot({Soup(3)}), error, &after));
  EXPECT_EQ(error, "");
  // Nothing is recorded before the worker printed and handed over.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM kitchen_route_snapshots;"), "0\n");
  ASSERT_TRUE(dispatcher.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 10000));
  // The pending count may reach zero before the last work handed to this thread has run, and the
  // snapshots are written by such work.
  dispatcher.RunPending();
  EXPECT_EQ(Tickets(*hot, 2), (std::vector<std::string>{"VOID: 2 X Soup;", "ORDER: 1 X Soup; + EGG;"}));
  EXPECT_EQ(Tickets(*bar, 1), std::vector<std::string>{"ORDER: 1 X Beer;"});
  // The plain soup has no row, because its quantity only went down and a VOID records no route.
  // Only the two added lines do.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT line_key || '=' || profile_code FROM kitchen_route_snapshots ORDER BY 1;"),
            "m-beer#6000=bar\nm-soup#5000|egg:1=__legacy__\n");
}

TEST_F(KitchenPrintTest, APoolTicketThatFailsRecordsNoSnapshot) {
  TTestUiDispatcher dispatcher;
  bar->Refuse();
  const TCartLineList lines = Cart({Beer(1), Soup(1)});
  std::string error;
  // True means that the tickets were queued. The bar's failure comes later, on the worker, and
  // shows only in print_failures and in the missing snapshot.
  EXPECT_TRUE(K::EnqueueOrderTickets(Order(), lines, error));
  ASSERT_TRUE(dispatcher.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 10000));
  dispatcher.RunPending();
  EXPECT_EQ(Snapshots(), "order-1|m-soup#5000|__legacy__");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures WHERE job_kind = 'kitchen' AND ref_id = 'order-1'"), 1);
}

TEST_F(KitchenPrintTest, AWorkerThreadIsCarriedToTheUiThread) {
  TTestUiDispatcher dispatcher;
  bool ok = false;
  std::string error = "<unset>";
  std::thread hub([&] {
    const TCartLineList lines = Cart({Soup(1)});
    int count = 0;
    ok = K::PrintOrderTicketsNow(Order(), lines, error, count);
  });
  std::atomic<bool> done{false};
  // The hub thread is joined by a thread of its own. Joining it here would block the thread it
  // needs for its work, and neither would go on.
  std::thread watcher([&] {
    hub.join();
    done = true;
  });
  EXPECT_TRUE(dispatcher.ServeUntil([&] { return done.load(); }, 10000));
  // ok and error are written by the hub thread without a lock, so they may be read only after this
  // join, which comes after the watcher joined the hub.
  watcher.join();
  EXPECT_EQ(Tickets(*hot, 1), std::vector<std::string>{"ORDER: 1 X Soup;"});
  EXPECT_TRUE(ok);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Snapshots(), "order-1|m-soup#5000|__legacy__");
}

// The table's life as the sales screen and the hub drive it: the first save
// prints everything, a later save its change (VOID, then what was added),
// and the cancel a VOID of what is left.
TEST_F(KitchenPrintTest, ATableSavePrintsItsChangeAndItsCancelTheVoid) {
  TTestUiDispatcher dispatcher;
  TTableOrderRepository tables;
  {
    TOrderDraft draft = Order();
    draft.StoreProfileId = kStore;
    TCartLineList none;
    // The order row is written first, without lines, so that the table order saved below refers to
    // an order that exists.
    DbWrite([&] { TOrderRepository().SaveOrder(draft, none); });
  }
  auto save = [&](const std::vector<TItem>& items, TActiveTableOrderSnapshot& previous) {
    // Must come before the save. The change is worked out from this earlier state, and loaded
    // afterwards it would equal the cart and nothing would print.
    tables.LoadActiveTableOrder(kTable, previous);
    TCartLineList cart = Cart(items);
    int64_t revision = 0;
    // The save is given the revision it expects to find, or -1 when the table has no order yet.
    // The tickets are queued only after this write has returned.
    DbWrite([&] {
      tables.SaveActiveTableOrder(kStore, kTable, "order-1", 2, 0, TOrderDiscountState(), cart,
                                  previous.Found ? previous.LocalRevision : -1, revision);
    });
    std::string error;
    EXPECT_TRUE(K::EnqueueDelta(Order(), previous, error, &cart)) << error;
    EXPECT_TRUE(dispatcher.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 10000));
    dispatcher.RunPending();
  };
  TActiveTableOrderSnapshot previous;
  save({Soup(2), Beer(1)}, previous);
  EXPECT_FALSE(previous.Found);
  save({Soup(1), Beer(2)}, previous);
  ASSERT_TRUE(previous.Found);
  // The first save has no earlier state and prints everything. The second takes one of two soups
  // back and raises the beer from 1 to 2, so the bar's second ticket says 1, the difference, and
  // not 2.
  EXPECT_EQ(Tickets(*hot, 2), (std::vector<std::string>{"ORDER: 2 X Soup;", "VOID: 1 X Soup;"}));
  EXPECT_EQ(Tickets(*bar, 2), (std::vector<std::string>{"ORDER: 1 X Beer;", "ORDER: 1 X Beer;"}));

  // Cancel: the kitchen is told only when something was printed for the order.
  tables.LoadActiveTableOrder(kTable, previous);
  ASSERT_TRUE(TKitchenPrintRepository().HasSnapshots(previous.OrderId));
  std::string error;
  EXPECT_TRUE(K::PrintDeltaNow(Order(), previous, error, nullptr));
  // The cancel voids what the last save left, 1 soup and 2 beers. The soup already taken back is
  // not voided a second time.
  EXPECT_EQ(Tickets(*hot, 3).back(), "VOID: 1 X Soup;");
  EXPECT_EQ(Tickets(*bar, 3).back(), "VOID: 2 X Beer;");
}

// A table save's two tickets (the kitchen's and the bar's) on printers that
// take the connection and fail quietly: both are failed prints with their
// bytes and a notice each, no line counts as sent to the kitchen, and
// nothing prints by itself once the printers behave again.
TEST_F(KitchenPrintTest, ATableSavesTicketsThePrintersDidNotConfirmAreFailedPrints) {
  TTestUiDispatcher dispatcher;
  std::vector<std::string> notices;
  TPrintPoolService::SetFailureHandler([&](const std::string& kind, const std::string& ref, const std::string&) {
    notices.push_back(kind + "|" + ref);
  });
  // Two ways to fail after accepting the connection: one resets it partway and the other does not
  // read at all. Neither refuses the connection, so the failure shows only in the missing
  // confirmation.
  for (const TStatusScript& script : {TStatusScript::ResetsAfter(16), TStatusScript::NeverReads()}) {
    Exec("DELETE FROM print_failures");
    notices.clear();
    TAppPrinterManager::ResetForTests();
    // The printer that does not read gives no sign of its own, so the wait for its confirmation
    // has to end by this deadline. It is kept short because each round has to sit it out.
    TAppPrinterManager::SetConfirmDeadlineForTests(500);
    hot = std::make_unique<TTcpPrinterDouble>(script);
    bar = std::make_unique<TTcpPrinterDouble>(script);
    Printer("p-hot", "hot", "Hot kitchen", hot->Port(), 1);
    Printer("p-bar", "bar", "Bar", bar->Port(), 2);
    const TCartLineList cart = Cart({Soup(2), Beer(1)});
    // An empty snapshot, as for a table's first save, so both lines count as added.
    TActiveTableOrderSnapshot none;
    std::string error = "<unset>";
    EXPECT_TRUE(K::EnqueueDelta(Order(), none, error, &cart)) << error;
    ASSERT_TRUE(dispatcher.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 30000));
    dispatcher.RunPending();
    EXPECT_EQ(Column("SELECT printer_id || '|' || route_code || '|' || status FROM print_failures WHERE job_kind = "
                     "'kitchen' AND ref_id = 'order-1' ORDER BY printer_id"),
              "p-bar|bar|failed;p-hot|__legacy__|failed");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures WHERE payload_b64 = ''"), 0) << "each keeps its bytes";
    // Each names its table, its order's number and its own lines, for the failed-print list.
    EXPECT_EQ(Column("SELECT printer_id || '|' || ticket_table || '|' || ticket_no || '|' || ticket_items || '|' || "
                     "ticket_more_items FROM print_failures WHERE job_kind = 'kitchen' ORDER BY printer_id"),
              "p-bar|T3|0042|Beer|0;p-hot|T3|0042|Soup x2|0");
    EXPECT_EQ(notices, (std::vector<std::string>{"kitchen|order-1", "kitchen|order-1"}));
    EXPECT_EQ(Snapshots(), "");

    // Taken before the printers are switched to behave. From here on not even a new connection may
    // be made, so all sessions are counted and not only the print jobs.
    const size_t hotSessions = hot->Sessions().size(), barSessions = bar->Sessions().size();
    hot->SetScript(TStatusScript::Online());
    bar->SetScript(TStatusScript::Online());
    // Gives a retry the time to show itself before the sessions are counted again. A failed ticket
    // has to stay in print_failures until someone asks for it.
    ASSERT_TRUE(hot->WaitForQuiet(20000));
    ASSERT_TRUE(bar->WaitForQuiet(20000));
    EXPECT_EQ(hot->Sessions().size(), hotSessions);
    EXPECT_EQ(bar->Sessions().size(), barSessions);
  }
}

}  // namespace
}  // namespace varnel::test
