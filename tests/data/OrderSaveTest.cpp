// Saving orders with their lines, options and tax lines, reading them back,
// re-saving, line conflicts between orders and the daily display numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "support/TestDb.h"
#include "data/OrderRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The drafts, the number allocation and the rebuild must name the same store, because display
// numbers are counted and kept unique per store.
constexpr const char* kStore = "local-default-store";

// The ids come first and the names after them, all as strings, so swapped arguments would still
// compile.
TCartLineOption Option(const std::string& group, const std::string& item, const std::string& groupName,
                       const std::string& itemName, int64_t delta, int32_t quantity) {
  TCartLineOption o;
  o.OptionGroupId = group;
  o.OptionItemId = item;
  o.OptionGroupName = groupName;
  o.OptionItemName = itemName;
  o.PriceDelta = delta;
  o.Quantity = quantity;
  return o;
}

TOrderTaxLine TaxLine(const std::string& code, int32_t bp, int64_t base, int64_t tax, int32_t sort,
                      TTaxCalcMode mode = TTaxCalcMode::tcmIncluded) {
  TOrderTaxLine t;
  t.TaxCode = code;
  t.TaxName = "name " + code;
  t.CalcMode = mode;
  t.RateBp = bp;
  t.BaseAmount = base;
  t.TaxAmount = tax;
  t.SortOrder = sort;
  return t;
}

// Three lines that between them use every stored line field.
TCartLineList SampleLines() {
  TCartLineList lines;
  // Gross is (4500 + 500 + 2 x 300) x 2 = 11,200, and the 10 % manual discount is 1,120.
  // StoredValuesFollowTheColumnRules expects these numbers, so a change here must be carried
  // there.
  auto a = std::make_unique<TCartLine>();
  a->LineId = "line-a";
  a->MenuId = "m-latte";
  a->MenuName = "Latte";
  a->UnitPrice = 4500;
  a->Quantity = 2;
  a->AddOption(Option("g-size", "i-large", "Size", "Large", 500, 1));
  a->AddOption(Option("g-shot", "i-extra", "Shot", "Extra shot", 300, 2));
  a->ManualDiscount.Kind = dkPercent;
  a->ManualDiscount.Value = 10;
  a->ManualDiscount.Reason = "regular";
  // The amounts from here on are values to carry, not results of the line: 11,200 - 1,120 is
  // 10,080, not 10,000.
  a->NetAmount = 10000;
  a->TaxAmount = 1000;
  a->TaxDefinitionCode = "KR_VAT";
  a->TaxDefinitionId = "td-vat";
  a->TaxRateBp = 1000;
  // Tells a stored rate from no rate. The bagel line leaves the flag unset and its rate column is
  // expected to be NULL.
  a->HasTaxRateBp = true;
  a->OrderDiscountAllocated = 120;
  a->ServiceChargeAllocated = 30;
  a->TaxableBase = 11000;
  lines.push_back(std::move(a));

  auto b = std::make_unique<TCartLine>();
  b->LineId = "line-b";
  b->MenuId = "m-bagel";
  b->MenuName = "Bagel";
  b->UnitPrice = 3000;
  b->Quantity = 3;
  b->AutoDiscount.Kind = dkAmount;
  b->AutoDiscount.Value = 1000;
  // The quantity of 3 just reaches this minimum, so 1,000 comes off 9,000 and leaves the net of
  // 8,000.
  b->AutoDiscount.MinQuantity = 3;
  b->AutoDiscount.Reason = "three for less";
  b->TaxTreatment = TTaxTreatment::ttExempt;
  b->IsTakeaway = true;
  b->NetAmount = 8000;
  lines.push_back(std::move(b));

  auto c = std::make_unique<TCartLine>();
  c->LineId = "line-c";
  c->MenuId = "m-water";
  c->MenuName = "Water";
  c->UnitPrice = 0;
  // An option without ids and with a group name of one space: the id is stored as NULL and the
  // name as "manual".
  c->AddOption(Option("", "", " ", "Ice", 0, 1));
  lines.push_back(std::move(c));
  return lines;
}

// Every draft built here has the same display number, which the database refuses twice in one
// store. A test that keeps a second order must change DisplayOrderNo. OrderNo is left unset and
// reads back as the order id.
TOrderDraft SampleDraft(const std::string& orderId) {
  TOrderDraft d;
  d.OrderId = orderId;
  // Spells out the business date, terminal code and four-digit sequence set below; keep the four
  // fields in step.
  d.DisplayOrderNo = "20250307-01-0012";
  d.BusinessDate = "20250307";
  d.TerminalDailySequence = 12;
  d.TerminalCodeSnapshot = "01";
  d.StoreProfileId = kStore;
  d.TerminalId = "local-default-terminal";
  d.CustomerId = "cust-1";
  d.CustomerName = "Kim";
  d.CustomerPhone = "01012345678";
  d.DeliveryAddress = "Seoul";
  d.RequestNote = "less ice";
  d.InternalNote = "vip";
  d.OrderType = "store";
  d.SalesChannel = "pos";
  d.OrderStatus = "PENDING";
  d.PaymentStatus = "pending";
  d.PaymentMethod = "card";
  // 20,000 - 2,000 + 100 = 18,100, which is also 16,455 + 1,645. The sample lines gross 20,200, so
  // these totals are stored as the caller gives them and are not summed from the lines.
  d.Totals.Subtotal = 20000;
  d.Totals.Discount = 2000;
  d.Totals.ServiceAmount = 100;
  d.Totals.Net = 16455;
  d.Totals.Tax = 1645;
  d.Totals.RoundingAdjustment = 0;
  d.Totals.Total = 18100;
  d.TaxLines = {TaxLine("KR_VAT", 1000, 16455, 1645, 0), TaxLine("CITY", 50, 100, 5, 1, TTaxCalcMode::tcmAdditive)};
  // Loading fills both lists, and ExpectSameDraft compares each with the draft's own TaxLines.
  d.Totals.TaxLines = d.TaxLines;
  d.OrderDiscount.Kind = dkAmount;
  d.OrderDiscount.Value = 500;
  d.OrderDiscount.Reason = "coupon:ABC";
  d.PlacedAt = EncodeDateTime(TDateParts{2025, 3, 7, 10, 15, 30, 0});
  d.TableId = "t-5";
  d.TableName = "Table 5";
  d.GuestCount = 3;
  d.EmployeeId = "e-1";
  d.EmployeeName = "Lee";
  d.ReceiptIssued = true;
  return d;
}

// Lines are compared by position, so their order must survive storage too. A failed ASSERT leaves
// only this helper, and the calling test runs on.
void ExpectSameLines(const TCartLineList& expected, const TCartLineList& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const TCartLine& e = *expected[i];
    const TCartLine& a = *actual[i];
    SCOPED_TRACE("line " + e.LineId);
    EXPECT_EQ(a.LineId, e.LineId);
    EXPECT_EQ(a.MenuId, e.MenuId);
    EXPECT_EQ(a.MenuName, e.MenuName);
    EXPECT_EQ(a.UnitPrice, e.UnitPrice);
    EXPECT_EQ(a.Quantity, e.Quantity);
    // Compared with a constant, not with the expected line: whichever slot a discount is read into
    // decides its source. The manual discount below is held to the same rule.
    EXPECT_EQ(a.AutoDiscount.Source, dsAutoMenuRule);
    EXPECT_EQ(a.AutoDiscount.Kind, e.AutoDiscount.Kind);
    EXPECT_EQ(a.AutoDiscount.Value, e.AutoDiscount.Value);
    EXPECT_EQ(a.AutoDiscount.MinQuantity, e.AutoDiscount.MinQuantity);
    EXPECT_EQ(a.AutoDiscount.Reason, e.AutoDiscount.Reason);
    EXPECT_EQ(a.ManualDiscount.Source, dsManual);
    EXPECT_EQ(a.ManualDiscount.Kind, e.ManualDiscount.Kind);
    EXPECT_EQ(a.ManualDiscount.Value, e.ManualDiscount.Value);
    EXPECT_EQ(a.ManualDiscount.Reason, e.ManualDiscount.Reason);
    EXPECT_EQ(a.TaxTreatment, e.TaxTreatment);
    EXPECT_EQ(a.NetAmount, e.NetAmount);
    EXPECT_EQ(a.TaxAmount, e.TaxAmount);
    EXPECT_EQ(a.TaxDefinitionId, e.TaxDefinitionId);
    EXPECT_EQ(a.TaxDefinitionCode, e.TaxDefinitionCode);
    EXPECT_EQ(a.HasTaxRateBp, e.HasTaxRateBp);
    EXPECT_EQ(a.TaxRateBp, e.TaxRateBp);
    EXPECT_EQ(a.OrderDiscountAllocated, e.OrderDiscountAllocated);
    EXPECT_EQ(a.ServiceChargeAllocated, e.ServiceChargeAllocated);
    EXPECT_EQ(a.TaxableBase, e.TaxableBase);
    EXPECT_EQ(a.IsTakeaway, e.IsTakeaway);
    // Gross and discount are worked out by each line from its own fields, so a lost option or
    // discount shows up here as a wrong amount too.
    EXPECT_EQ(a.GrossAmount(), e.GrossAmount());
    EXPECT_EQ(a.DiscountAmount(), e.DiscountAmount());
    // Must stop the helper on a mismatch, since the loop below indexes both lists.
    ASSERT_EQ(a.Options.size(), e.Options.size());
    for (size_t k = 0; k < e.Options.size(); ++k) {
      EXPECT_EQ(a.Options[k].OptionGroupId, e.Options[k].OptionGroupId);
      EXPECT_EQ(a.Options[k].OptionItemId, e.Options[k].OptionItemId);
      // A blank group name is stored as "manual": " " is expected back as "manual", while "Size"
      // stays "Size".
      const std::string groupName = TrimText(e.Options[k].OptionGroupName).empty() ? "manual" : e.Options[k].OptionGroupName;
      EXPECT_EQ(a.Options[k].OptionGroupName, groupName);
      EXPECT_EQ(a.Options[k].OptionItemName, e.Options[k].OptionItemName);
      EXPECT_EQ(a.Options[k].PriceDelta, e.Options[k].PriceDelta);
      EXPECT_EQ(a.Options[k].Quantity, e.Options[k].Quantity);
    }
  }
}

// Takes the expected draft first and applies the save's fallbacks to it before comparing, so a
// draft with blanks can be passed as it was saved. CurrencyCode and FacturaTicketNo are not
// compared here; tests that care about them check them directly.
void ExpectSameDraft(const TOrderDraft& e, const TOrderDraft& a) {
  EXPECT_EQ(a.OrderId, e.OrderId);
  // An order without a number of its own takes its id as the number.
  EXPECT_EQ(a.OrderNo, e.OrderNo.empty() ? e.OrderId : e.OrderNo);
  EXPECT_EQ(a.DisplayOrderNo, e.DisplayOrderNo);
  EXPECT_EQ(a.BusinessDate, e.BusinessDate);
  EXPECT_EQ(a.TerminalDailySequence, e.TerminalDailySequence);
  EXPECT_EQ(a.TerminalCodeSnapshot, e.TerminalCodeSnapshot);
  EXPECT_EQ(a.StoreProfileId, e.StoreProfileId);
  EXPECT_EQ(a.TerminalId, e.TerminalId);
  EXPECT_EQ(a.CustomerId, e.CustomerId);
  EXPECT_EQ(a.CustomerName, e.CustomerName);
  EXPECT_EQ(a.CustomerPhone, e.CustomerPhone);
  EXPECT_EQ(a.DeliveryAddress, e.DeliveryAddress);
  EXPECT_EQ(a.RequestNote, e.RequestNote);
  EXPECT_EQ(a.InternalNote, e.InternalNote);
  EXPECT_EQ(a.OrderType, e.OrderType);
  EXPECT_EQ(a.SalesChannel, e.SalesChannel);
  EXPECT_EQ(a.OrderStatus, e.OrderStatus);
  EXPECT_EQ(a.PaymentStatus, e.PaymentStatus);
  EXPECT_EQ(a.PaymentMethod, e.PaymentMethod);
  EXPECT_EQ(a.Totals.Subtotal, e.Totals.Subtotal);
  EXPECT_EQ(a.Totals.Discount, e.Totals.Discount);
  EXPECT_EQ(a.Totals.ServiceAmount, e.Totals.ServiceAmount);
  EXPECT_EQ(a.Totals.Net, e.Totals.Net);
  EXPECT_EQ(a.Totals.Tax, e.Totals.Tax);
  EXPECT_EQ(a.Totals.DeliveryFee, e.Totals.DeliveryFee);
  EXPECT_EQ(a.Totals.RoundingAdjustment, e.Totals.RoundingAdjustment);
  EXPECT_EQ(a.Totals.Total, e.Totals.Total);
  EXPECT_EQ(a.OrderDiscount.Kind, e.OrderDiscount.Kind);
  EXPECT_EQ(a.OrderDiscount.Value, e.OrderDiscount.Value);
  EXPECT_EQ(a.OrderDiscount.Reason, e.OrderDiscount.Reason);
  // The column holds text to the second, such as 2025-03-07T10:15:30, so both times are compared
  // in that form.
  EXPECT_EQ(TAppClock::FormatIso(a.PlacedAt), TAppClock::FormatIso(e.PlacedAt));
  EXPECT_EQ(a.TableId, e.TableId);
  EXPECT_EQ(a.TableName, e.TableName);
  // A negative count, which the rules test sets as -1, is stored as 0.
  EXPECT_EQ(a.GuestCount, e.GuestCount < 0 ? 0 : e.GuestCount);
  EXPECT_EQ(a.EmployeeId, e.EmployeeId);
  EXPECT_EQ(a.EmployeeName, e.EmployeeName);
  EXPECT_EQ(a.ReceiptIssued, e.ReceiptIssued);
  EXPECT_EQ(a.SettlementKind, TrimText(e.SettlementKind).empty() ? "full" : e.SettlementKind);
  // Read back by sort order, then code.
  std::vector<TOrderTaxLine> taxes = e.TaxLines;
  // Sorts a copy by the pair of sort order and code. In SampleDraft KR_VAT has 0 and CITY has 1,
  // so KR_VAT stays first, though by code alone CITY would lead.
  std::stable_sort(taxes.begin(), taxes.end(), [](const TOrderTaxLine& x, const TOrderTaxLine& y) {
    return std::tie(x.SortOrder, x.TaxCode) < std::tie(y.SortOrder, y.TaxCode);
  });
  EXPECT_EQ(a.TaxLines, taxes);
  EXPECT_EQ(a.Totals.TaxLines, taxes);
}

// GoogleTest builds a new fixture for each test, so the repository object is not shared between
// tests.
class OrderSaveTest : public DatabaseTest {
 protected:
  TOrderRepository repo;

  // SaveOrder leaves the transaction to its caller, so the call is wrapped here. The lines are
  // taken by non-const reference because the save writes new ids into lines whose id is blank.
  void Save(const TOrderDraft& draft, TCartLineList& lines) {
    DbWrite([&] { repo.SaveOrder(draft, lines); });
  }
  // Must return void, because ASSERT_TRUE leaves the function with a plain return. The false flag
  // reads from the orders table rather than from table orders.
  void Load(const std::string& id, TOrderDraft& draft, TCartLineList& lines) {
    ASSERT_TRUE(repo.LoadOrderDraft(id, false, draft));
    lines = repo.LoadCartLines(id, false);
  }
  // The column text goes into the SELECT as it is, so callers may also pass an expression, such as
  // several columns joined with ||. A NULL comes back as "<null>", which keeps it apart from empty
  // text.
  static std::string Column(const std::string& id, const std::string& column) {
    // Column names here are the test's own constants.
    return Text("SELECT " + column + " FROM orders WHERE order_id = :id", {{"id", id}});
  }
};

TEST_F(OrderSaveTest, SaveLoadAndResaveRoundTripTheWholeOrder) {
  TOrderDraft draft = SampleDraft("o-1");
  TCartLineList lines = SampleLines();
  Save(draft, lines);

  TOrderDraft loaded;
  TCartLineList loadedLines;
  Load("o-1", loaded, loadedLines);
  ExpectSameDraft(draft, loaded);
  ExpectSameLines(lines, loadedLines);
  // SampleDraft sets no currency, so this is not a value the test handed to the save.
  EXPECT_EQ(loaded.CurrencyCode, "KRW");
  // Read before the second save, to show that saving again does not restamp the creation time.
  const std::string createdAt = Column("o-1", "created_at");

  // Saving what was loaded changes nothing but the bookkeeping.
  Save(loaded, loadedLines);
  TOrderDraft again;
  TCartLineList againLines;
  Load("o-1", again, againLines);
  ExpectSameDraft(draft, again);
  ExpectSameLines(lines, againLines);
  EXPECT_EQ(Column("o-1", "created_at"), createdAt);
  // The first save leaves revision 1 and each later one adds 1.
  EXPECT_EQ(Column("o-1", "local_revision"), "2");
  // The counts prove that a second save replaces the child rows instead of adding to them. The
  // three options are two on the latte, none on the bagel and one on the water.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_items WHERE order_id = 'o-1'"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_item_options"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_tax_lines WHERE order_id = 'o-1'"), 2);
}

// Two kinds of blank are told apart: some columns get a fallback value, others become NULL. The
// draft is blanked field by field so that each rule shows in its own column.
TEST_F(OrderSaveTest, StoredValuesFollowTheColumnRules) {
  TOrderDraft draft = SampleDraft("o-rules");
  draft.OrderNo = "";
  draft.GuestCount = -1;
  draft.SettlementKind = "  ";
  // Spaces alone count as no value, just like the empty payment method below.
  draft.CustomerPhone = "   ";
  draft.PaymentMethod = "";
  TCartLineList lines = SampleLines();
  Save(draft, lines);
  EXPECT_EQ(Column("o-rules", "order_no"), "o-rules");
  EXPECT_EQ(Column("o-rules", "guest_count_snapshot"), "0");
  EXPECT_EQ(Column("o-rules", "settlement_kind"), "full");
  EXPECT_EQ(Column("o-rules", "customer_phone"), "<null>");
  EXPECT_EQ(Column("o-rules", "payment_method"), "<null>");
  EXPECT_EQ(Column("o-rules", "server_id"), "<null>");
  EXPECT_EQ(Column("o-rules", "sync_status"), "local_only");
  EXPECT_EQ(Column("o-rules", "placed_at"), "2025-03-07T10:15:30");
  EXPECT_EQ(Column("o-rules", "order_discount_kind"), "amount");
  EXPECT_EQ(Text("SELECT option_group_name_snapshot FROM order_item_options WHERE option_item_name_snapshot = 'Ice'"),
            "manual");
  EXPECT_EQ(Text("SELECT option_group_id FROM order_item_options WHERE option_item_name_snapshot = 'Ice'"), "<null>");
  // NULL, not 0: no rate recorded must stay distinct from a rate of zero.
  EXPECT_EQ(Text("SELECT tax_rate_bp_snapshot FROM order_items WHERE order_item_id = 'line-b'"), "<null>");
  EXPECT_EQ(Text("SELECT line_total_amount || '/' || line_discount_amount || '/' || tax_treatment_snapshot FROM "
                 "order_items WHERE order_item_id = 'line-a'"),
            "11200/1120/taxable")
      << "gross (4500 + 500 + 600) x 2 and 10 % of it";
  // The sort column is 0 for all three lines, so it cannot be what puts them back in their saved
  // order when they are loaded.
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(display_sort_order) FROM order_items"), "0,0,0");
}

// Values are planted in the row by hand first, because a save would not write most of them itself.
// The second save then shows which ones survive, which are reset and which follow the draft.
TEST_F(OrderSaveTest, AResaveKeepsNumbersAndSyncIdentityAndRaisesTheRevision) {
  TOrderDraft draft = SampleDraft("o-2");
  TCartLineList lines = SampleLines();
  Save(draft, lines);
  Exec("UPDATE orders SET server_id = 'srv-9', last_synced_at = '2025-03-07T11:00:00', sync_status = 'synced', "
       "confirmed_at = 'c', completed_at = 'c', cancelled_at = 'c', currency_code_snapshot = 'USD', "
       "factura_ticket_no = 'KEPT' WHERE order_id = 'o-2'");

  TOrderDraft resave = draft;
  // The four numbering fields are blanked in different ways, with an empty string, a space and a
  // zero. None of them may wipe what is already stored.
  resave.DisplayOrderNo = "";
  resave.BusinessDate = " ";
  resave.TerminalDailySequence = 0;
  resave.TerminalCodeSnapshot = "";
  // A filled value, unlike the blanks above: a ticket number that is already stored wins over the
  // draft's.
  resave.FacturaTicketNo = "OTHER";
  resave.OrderStatus = "COMPLETED";
  Save(resave, lines);
  EXPECT_EQ(Column("o-2", "display_order_no || '|' || business_date || '|' || terminal_daily_sequence || '|' || "
                          "terminal_code_snapshot"),
            "20250307-01-0012|20250307|12|01");
  EXPECT_EQ(Column("o-2", "server_id"), "srv-9") << "the back office keeps receiving it as the same order";
  EXPECT_EQ(Column("o-2", "last_synced_at"), "2025-03-07T11:00:00");
  // The order is marked as changed locally while its server id stays, so the two columns move
  // independently.
  EXPECT_EQ(Column("o-2", "sync_status"), "local_only");
  EXPECT_EQ(Column("o-2", "local_revision"), "2");
  EXPECT_EQ(Column("o-2", "currency_code_snapshot"), "USD");
  EXPECT_EQ(Column("o-2", "factura_ticket_no"), "KEPT");
  // COALESCE yields 'none' only when all three stamps are NULL. The save clears them even though
  // the draft's status is COMPLETED, so the status alone does not set a stamp.
  EXPECT_EQ(Column("o-2", "COALESCE(confirmed_at, completed_at, cancelled_at, 'none')"), "none");
  EXPECT_EQ(Column("o-2", "order_status"), "COMPLETED");
  // An identical draft still raises the revision: it counts saves, not differences.
  Save(resave, lines);
  EXPECT_EQ(Column("o-2", "local_revision"), "3");
}

TEST_F(OrderSaveTest, FacturaTicketNumbersHaveSixteenCharacters) {
  // The number is six digits of date, four of sequence and six characters of the id, in upper case
  // and without hyphens. A short id is filled with zeros on the right, "ab" to AB0000. Of -12345
  // the sign is dropped and the last four digits stay, 2345.
  struct TCase {
    int32_t Sequence;
    std::string OrderId;
    std::string Expected;
  } cases[] = {
      {12, "a1b2c3d4-e5f6-4711-8000-000000000000", "2503070012A1B2C3"},
      {0, "ab", "2503070000AB0000"},
      {-12345, "-x-y-z-1234", "2503072345XYZ123"},
      {9999, "ffffffff", "2503079999FFFFFF"},
  };
  // One minute before midnight, so a shift of the time would show as a changed date in the number.
  const TDateTime placed = EncodeDateTime(TDateParts{2025, 3, 7, 23, 59, 0, 0});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.OrderId);
    const std::string no = TOrderRepository::BuildFacturaTicketNo(placed, c.Sequence, c.OrderId);
    EXPECT_EQ(no, c.Expected);
    EXPECT_EQ(no.size(), 16u);
  }
  // No ticket number is set, so the save has to build one from the date, sequence 12 and this id:
  // the first case of the table.
  TOrderDraft draft = SampleDraft("a1b2c3d4-e5f6-4711-8000-000000000000");
  TCartLineList none;
  Save(draft, none);
  EXPECT_EQ(Column(draft.OrderId, "factura_ticket_no"), "2503070012A1B2C3");
  draft.OrderId = "o-own";
  // The first order still holds number 0012 in this store.
  draft.DisplayOrderNo = "20250307-01-0013";
  // A number given by the caller is trimmed and kept, not rebuilt.
  draft.FacturaTicketNo = "  T-1  ";
  Save(draft, none);
  EXPECT_EQ(Column("o-own", "factura_ticket_no"), "T-1");
}

// One line keeps its id, one has only spaces and one is empty; both blank forms must get an id.
TEST_F(OrderSaveTest, ALineWithoutIdGetsItsOwnId) {
  TOrderDraft draft = SampleDraft("o-ids");
  TCartLineList lines = SampleLines();
  lines[1]->LineId = "  ";
  lines[2]->LineId = "";
  Save(draft, lines);
  // The id is written back into the caller's line, so the list in memory and the stored rows
  // agree. 36 characters is the length of a UUID in text form with its hyphens.
  EXPECT_EQ(lines[1]->LineId.size(), 36u);
  EXPECT_NE(lines[1]->LineId, lines[2]->LineId);
  TCartLineList loaded = repo.LoadCartLines("o-ids", false);
  ExpectSameLines(lines, loaded);
}

// Who holds a line id that the saved order carries, and what the save does.
struct THolderCase {
  // Becomes part of the test's name, where GoogleTest allows only letters, digits and underscores.
  const char* Name;
  // Stored on the holding order as written; the PAID case shows that letter case does not matter.
  const char* PaymentStatus;
  // A payment row makes the holder count as paid even while its status still says pending.
  bool WithPaymentRow;
  bool Refused;
};

class OrderLineConflictTest : public OrderSaveTest, public ::testing::WithParamInterface<THolderCase> {};

// One order is stored first, then a second is saved with a copy of its first line under the same
// line id. An unpaid holder loses the line to the new order; a paid one makes the whole save fail.
TEST_P(OrderLineConflictTest, LinesOfPaidOrdersStayWhereTheyAre) {
  const THolderCase& c = GetParam();
  TOrderDraft other = SampleDraft("o-other");
  other.PaymentStatus = c.PaymentStatus;
  TCartLineList otherLines = SampleLines();
  Save(other, otherLines);
  if (c.WithPaymentRow)
    Exec("INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
         "updated_at) VALUES ('p-1', 'o-other', 'cash', 18100, 'x', 'x', 'x')");

  TOrderDraft draft = SampleDraft("o-new");
  // Without its own display number the save would break on the unique index and hide the line
  // conflict.
  draft.DisplayOrderNo = "20250307-01-0013";
  TCartLineList lines;
  // The copy keeps the LineId, which is what makes the two orders collide.
  lines.push_back(std::make_unique<TCartLine>(*otherLines[0]));
  if (c.Refused) {
    // Caught by hand because the message is checked too; it must name the line, the holder and the
    // refused order.
    try {
      Save(draft, lines);
      FAIL() << "the save went through";
    } catch (const EOrderLineConflict& e) {
      EXPECT_EQ(std::string(e.what()),
                "Order line line-a belongs to paid order o-other and cannot be saved under order o-new.");
    }
    EXPECT_FALSE(repo.OrderExists("o-new")) << "nothing of the refused order is written";
    EXPECT_EQ(repo.LoadCartLines("o-other", false).size(), 3u);
    // The options belong to the line and must survive the refusal as well: the latte has two.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_item_options WHERE order_item_id = 'line-a'"), 2);
    EXPECT_TRUE(repo.IsOrderPaid("o-other"));
  } else {
    Save(draft, lines);
    // The line moves rather than being doubled: the holder goes from three lines to two.
    EXPECT_EQ(Text("SELECT order_id FROM order_items WHERE order_item_id = 'line-a'"), "o-new");
    EXPECT_EQ(repo.LoadCartLines("o-other", false).size(), 2u);
    ExpectSameLines(lines, repo.LoadCartLines("o-new", false));
    const std::string log = ReadLog();
    // The unpaid case takes a line from another order without an error, so the log is where it can
    // be noticed. Both texts are matched literally and must change together with the save's
    // messages.
    EXPECT_NE(log.find("[SaveOrder] order_id=o-new item_count=1 cross_order_line_conflicts=1"), std::string::npos);
    EXPECT_NE(log.find("[SaveOrder] clearing 1 line id(s) already stored under a different order_id before rewrite"),
              std::string::npos);
    EXPECT_FALSE(repo.IsOrderPaid("o-other"));
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, OrderLineConflictTest,
                         ::testing::Values(THolderCase{"PendingOrderGivesItsLineUp", "pending", false, false},
                                           THolderCase{"PaidInAnyCaseKeepsIt", "PAID", false, true},
                                           THolderCase{"APaymentRowKeepsIt", "pending", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OrderSaveTest, AFailingStatementLeavesNoPartialOrderAfterTheCallersRollback) {
  // First version stored; the second one fails on its second line (duplicate id).
  TOrderDraft draft = SampleDraft("o-tx");
  // The first version must be complete in the database, as the rollback is judged by whether
  // exactly this comes back.
  TCartLineList lines = SampleLines();
  Save(draft, lines);

  TOrderDraft broken = draft;
  // The tax lines and the status differ from the stored version, so anything written before the
  // failure and not undone would show in the comparison.
  broken.TaxLines = {TaxLine("NEW", 500, 1, 1, 0)};
  broken.OrderStatus = "COMPLETED";
  TCartLineList brokenLines;
  brokenLines.push_back(std::make_unique<TCartLine>(*lines[0]));
  // Both copies carry the id line-a within one order, so the second insert breaks the key.
  brokenLines.push_back(std::make_unique<TCartLine>(*lines[0]));
  // Begun by hand instead of through Save, so that the test can look at the transaction between
  // the failure and the rollback. The flag tells DbRollbackIfStarted that this caller opened it.
  bool started = DbBeginWrite();
  ASSERT_TRUE(started);
  EXPECT_THROW(repo.SaveOrder(broken, brokenLines), ESqlDatabaseError);
  EXPECT_TRUE(dmDatabase->IsWriteActive()) << "the caller's transaction is the caller's to end";
  DbRollbackIfStarted(started);

  TOrderDraft loaded;
  TCartLineList loadedLines;
  Load("o-tx", loaded, loadedLines);
  ExpectSameDraft(draft, loaded);
  ExpectSameLines(lines, loadedLines);

  // A new order rolled back by its caller leaves nothing at all.
  TOrderDraft fresh = SampleDraft("o-gone");
  fresh.DisplayOrderNo = "20250307-01-0099";
  TCartLineList freshLines = SampleLines();
  // The order o-tx still holds the original ids and is unpaid, so without the suffix this save
  // would take its lines.
  for (auto& l : freshLines) l->LineId += "-gone";
  started = DbBeginWrite();
  // This save succeeds; only the caller's rollback removes it, with its lines and tax lines.
  repo.SaveOrder(fresh, freshLines);
  DbRollbackIfStarted(started);
  EXPECT_FALSE(repo.OrderExists("o-gone"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_items WHERE order_id = 'o-gone'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_tax_lines WHERE order_id = 'o-gone'"), 0);
}

TEST_F(OrderSaveTest, DailyNumbersAreUniquePerStoreDateAndTerminalAndSurviveARebuild) {
  // Allocates a number and stores the order in one write, so a counter step and the order that
  // uses it are committed together.
  auto saveNumbered = [&](const std::string& id, const std::string& terminalId, const std::string& code,
                          const std::string& date) {
    TOrderDraft d = SampleDraft(id);
    d.TerminalId = terminalId;
    DbWrite([&] {
      // The last three arguments are filled in by the call: sequence, terminal code and display
      // number. They replace the sample's 12, 01 and 0012 before the order is saved.
      repo.AllocateDailySequence(kStore, terminalId, code, date, d.TerminalDailySequence, d.TerminalCodeSnapshot,
                                 d.DisplayOrderNo);
      d.BusinessDate = date;
      TCartLineList none;
      repo.SaveOrder(d, none);
    });
    return d.DisplayOrderNo;
  };
  EXPECT_EQ(saveNumbered("a1", "local-default-terminal", "01", "20250307"), "20250307-01-0001");
  EXPECT_EQ(saveNumbered("a2", "local-default-terminal", "01", "20250307"), "20250307-01-0002");
  EXPECT_EQ(saveNumbered("b1", "term-2", "02", "20250307"), "20250307-02-0001");
  // A new date starts again at 1. The next order goes back to the earlier date and gets 0003, so
  // each date keeps its own counter, not only the latest one.
  EXPECT_EQ(saveNumbered("a3", "local-default-terminal", "01", "20250308"), "20250308-01-0001");
  EXPECT_EQ(saveNumbered("a4", "local-default-terminal", "01", "20250307"), "20250307-01-0003");

  // A second order with a number already taken is refused by the store's index.
  TOrderDraft dup = SampleDraft("dup");
  // The number a2 already holds, under a new order id, so only the number can clash.
  dup.DisplayOrderNo = "20250307-01-0002";
  TCartLineList none;
  try {
    Save(dup, none);
    FAIL() << "a taken number was stored twice";
  } catch (const ESqlDatabaseError& e) {
    // SQLite names the columns of the failed constraint, which shows that the display number was
    // refused and not the order id.
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("display_order_no"), std::string::npos);
  }

  // Counters lost: rebuilt from the stored orders, numbering goes on.
  Exec("DELETE FROM order_daily_counters");
  DbWrite([&] { repo.RebuildDailyCounters(kStore, ""); });
  // The highest sequence among the stored orders of that day and terminal, a1, a2 and a4, is 3, so
  // numbering resumes at 4.
  EXPECT_EQ(Text("SELECT last_sequence FROM order_daily_counters WHERE business_date = '20250307' AND terminal_id "
                 "= 'local-default-terminal'"),
            "3");
  EXPECT_EQ(saveNumbered("a5", "local-default-terminal", "01", "20250307"), "20250307-01-0004");
  EXPECT_EQ(saveNumbered("b2", "term-2", "02", "20250307"), "20250307-02-0002");
  // Seven orders are stored by now. COUNT(DISTINCT) skips NULLs, so an order without a number
  // would make the counts differ as well.
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT display_order_no) FROM orders"), Count("SELECT COUNT(*) FROM orders"));
}

// The table order has no linked order, so the draft is built from its own row. The amount of
// 25,000 serves as subtotal and total, the note becomes the request note, and the rest, such as
// the sales channel, comes from defaults.
TEST_F(OrderSaveTest, TableOrdersLoadWithTheirDefaultsWhenTheOrderRowIsMissing) {
  Exec("CREATE TABLE table_orders (table_order_id TEXT PRIMARY KEY, table_id TEXT, store_profile_id TEXT, order_id "
       "TEXT, guest_count INTEGER, status TEXT, note TEXT, total_amount INTEGER, created_at TEXT)");
  // The NULL is the order id; this is what forces the defaults.
  Exec("INSERT INTO table_orders VALUES ('to-1', 't-1', 'local-default-store', NULL, 3, 'active', 'window', 25000, "
       "'2025-03-07T12:00:00')");
  TOrderDraft d;
  ASSERT_TRUE(repo.LoadOrderDraft("to-1", true, d));
  EXPECT_EQ(d.OrderId, "to-1");
  EXPECT_EQ(d.OrderType, "TABLE");
  EXPECT_EQ(d.SalesChannel, "table_order");
  EXPECT_EQ(d.OrderStatus, "CONFIRMED");
  EXPECT_EQ(d.PaymentStatus, "pending");
  EXPECT_EQ(d.Totals.Subtotal, 25000);
  EXPECT_EQ(d.Totals.Total, 25000);
  EXPECT_EQ(d.GuestCount, 3);
  EXPECT_EQ(d.RequestNote, "window");
  EXPECT_EQ(TAppClock::FormatIso(d.PlacedAt), "2025-03-07T12:00:00");
  EXPECT_FALSE(repo.LoadOrderDraft("nope", true, d));
  EXPECT_FALSE(repo.LoadOrderDraft("nope", false, d));
  // The same draft still held to-1 from the first load, so a failed load must clear it instead of
  // leaving the previous order in place.
  EXPECT_TRUE(d.OrderId.empty());
}

}  // namespace
}  // namespace varnel::test
