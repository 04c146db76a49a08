// The sale before it is paid: numbers and draft, totals and the no-receipt
// amounts, stock checks, payment-entry helpers and loading a held sale or a
// stored order into the sale.
#include <gtest/gtest.h>

#include "core/StrUtils.h"
#include "data/OrderRepository.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "sales/SuspendedSaleSnapshotCodec.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {
namespace {

// Covers the sale mostly through the service's own methods, without a full payment. The helper
// below writes a table order straight into the database, so a test can have items on the table
// that are not in the cart.
class SalesFlowTotalsTest : public SalesFlowTest {
 protected:
  // An active table order "to-1" on the first table with items of (menu, quantity).
  static void ActiveTableOrder(const std::vector<std::pair<std::string, int>>& items) {
    // The id is fixed, so one call per test is intended. The total is 0 because the tests using it
    // look at menus and quantities, not at money.
    Exec(
        "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, total_amount, created_at, "
        "updated_at) VALUES ('to-1', :t, :s, 'active', 0, 'x', 'x')",
        {{"t", kTable}, {"s", kStore}});
    int n = 0;
    // The item ids count up from "ti-1", and the menu id doubles as the name snapshot.
    for (const auto& [menu, qty] : items)
      Exec(
          "INSERT INTO table_order_items (table_order_item_id, table_order_id, menu_id, menu_name_snapshot, "
          "quantity, created_at, updated_at) VALUES (:id, 'to-1', :menu, :menu, CAST(:qty AS INTEGER), 'x', 'x')",
          {{"id", "ti-" + std::to_string(++n)}, {"menu", menu}, {"qty", std::to_string(qty)}});
  }
};

TEST_F(SalesFlowTotalsTest, WithoutAReceiptTheAmountDueIsTheTotalTheOrderIsStoredWith) {
  struct TCase {
    const char* name;
    int roundingUnit;
    TTaxTreatment treatment;
    int64_t price;
    int64_t total, rounding, tax;  // with a receipt
    int64_t due;                   // without one
    int64_t storedTotal, storedRounding;
  };
  // In the first row the tax is taken off the unrounded 10,550 and rounding comes last, which
  // leaves an adjustment of 91. Starting from the rounded 10,500 would give 9,541 and an
  // adjustment of 41. The exempt row has no tax to remove, so its amount is the same with and
  // without a receipt.
  const TCase cases[] = {
      // 10,550 with 959 VAT included: 10,550 - 959 = 9,591, rounded down to 9,500.
      {"rounded", 100, TTaxTreatment::ttTaxable, 10550, 10500, 50, 959, 9500, 9500, 91},
      {"unrounded", 0, TTaxTreatment::ttTaxable, 11000, 11000, 0, 1000, 10000, 10000, 0},
      {"no tax", 100, TTaxTreatment::ttExempt, 10550, 10500, 50, 0, 10500, 10500, 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TStoreContextService::SetTotalRoundingUnit(c.roundingUnit);
    // The service is shared by the cases, so each one starts a new sale; otherwise the previous
    // line would still count towards the totals.
    flow->ResetSale();
    flow->Cart->AddItem("m-1", "Set", c.price, {}, 1, c.treatment, "");
    flow->SetIssueReceipt(true);
    TCartTotals totals;
    flow->GetCartTotals(totals);
    EXPECT_EQ(totals.Total, c.total);
    EXPECT_EQ(totals.RoundingAdjustment, c.rounding);
    EXPECT_EQ(totals.Tax, c.tax);
    EXPECT_EQ(flow->GetAmountDue(), c.total);

    flow->SetIssueReceipt(false);
    // Asked before any draft exists: this is the amount shown to the customer, and it must already
    // be the one the order will be stored with.
    EXPECT_EQ(flow->GetAmountDue(), c.due);
    TOrderDraft draft;
    flow->BuildOrderDraft(kStore, draft);
    // Changes the draft and also sets the tax of the cart's lines to 0, as checked below.
    flow->ApplyNoReceipt(draft);
    EXPECT_FALSE(draft.ReceiptIssued);
    EXPECT_EQ(draft.Totals.Total, c.storedTotal);
    EXPECT_EQ(draft.Totals.RoundingAdjustment, c.storedRounding);
    EXPECT_EQ(draft.Totals.Tax, 0);
    EXPECT_TRUE(draft.TaxLines.empty());
    EXPECT_TRUE(draft.Totals.TaxLines.empty());
    EXPECT_EQ(draft.Totals.Subtotal, totals.Subtotal) << "subtotal, discount and net keep their values";
    EXPECT_EQ(draft.Totals.Net, totals.Net);
    EXPECT_EQ(flow->Cart->Lines[0]->TaxAmount, 0);
    // The line tax is 0 by now, so the amount due is worked out from different inputs than before.
    // It must still be 9,500 in the first case, with the tax taken off once only.
    EXPECT_EQ(flow->GetAmountDue(), draft.Totals.Total) << "collected == stored";
  }
}

TEST_F(SalesFlowTotalsTest, ATaxAboveTheTotalLeavesNothingToStore) {
  TOrderDraft draft;
  // 500 less 900 would be -400; the stored total stops at 0. The draft is filled by hand because
  // an ordinary cart with included tax does not reach this state.
  draft.Totals.Total = 500;
  draft.Totals.Tax = 900;
  // One tax line is put into each list so that an empty list afterwards is the work of the call.
  draft.Totals.TaxLines.resize(1);
  draft.TaxLines.resize(1);
  flow->ApplyNoReceipt(draft);
  EXPECT_EQ(draft.Totals.Total, 0);
  EXPECT_EQ(draft.Totals.Tax, 0);
  EXPECT_TRUE(draft.TaxLines.empty());
}

TEST_F(SalesFlowTotalsTest, TheDraftCarriesTheSaleAndKeepsTheNumberOnceStored) {
  Add("m-1", "Latte", 5000, 2);
  // The spaces around the values are deliberate: the draft is expected to carry them trimmed, for
  // the employee as well.
  flow->SetCustomer(" c-1 ", " Kim ", 0, " 010-1234 ");
  flow->SetEmployee(" e-7 ", " Lee ");
  TOrderDraft draft;
  flow->BuildOrderDraft(kStore, draft);
  EXPECT_EQ(draft.OrderId, flow->OrderId);
  EXPECT_EQ(draft.OrderNo, flow->OrderId);
  // The number is made of the business date, the terminal code and the terminal's sequence for the
  // day in four digits: 20250602, 01 and 0001.
  EXPECT_EQ(draft.DisplayOrderNo, "20250602-01-0001");
  EXPECT_EQ(draft.BusinessDate, "20250602");
  EXPECT_EQ(draft.TerminalDailySequence, 1);
  EXPECT_EQ(draft.TerminalCodeSnapshot, "01");
  EXPECT_EQ(draft.StoreProfileId, kStore);
  EXPECT_EQ(draft.CustomerId, "c-1");
  EXPECT_EQ(draft.CustomerName, "Kim");
  EXPECT_EQ(draft.CustomerPhone, "010-1234");
  EXPECT_EQ(draft.EmployeeId, "e-7");
  EXPECT_EQ(draft.EmployeeName, "Lee");
  EXPECT_EQ(draft.OrderType, "store");
  EXPECT_EQ(draft.SalesChannel, "pos");
  EXPECT_EQ(draft.OrderStatus, "PENDING");
  EXPECT_EQ(draft.PaymentStatus, "pending");
  EXPECT_TRUE(draft.ReceiptIssued);
  EXPECT_EQ(draft.Totals.Total, 10000);
  EXPECT_EQ(draft.TaxLines.size(), draft.Totals.TaxLines.size());

  // From here on the number belongs to a stored order. The steps below depend on it, because the
  // reset clears the number in memory and only the stored row can give it back.
  TOrderRepository().SaveOrder(draft, flow->Cart->Lines);
  // A new number is taken by someone else; the stored order keeps its own.
  TOrderDraft other;
  TSalesFlowService second;
  second.Cart->AddItem("m-1", "Latte", 5000, {}, 1, TTaxTreatment::ttTaxable, "");
  // Drawing a number for a second sale moves the counter to 2. If the first sale drew again
  // instead of reading its stored order, it would get 0003.
  second.BuildOrderDraft(kStore, other);
  EXPECT_EQ(other.DisplayOrderNo, "20250602-01-0002");
  flow->ResetOrderNumbers();
  EXPECT_EQ(flow->DisplayOrderNo, "");
  EXPECT_EQ(flow->TerminalDailySequence, 0);
  // The order id was not reset, so the draft finds the stored order by it and takes over 0001 with
  // its sequence.
  flow->BuildOrderDraft(kStore, draft);
  EXPECT_EQ(draft.DisplayOrderNo, "20250602-01-0001");
  EXPECT_EQ(draft.TerminalDailySequence, 1);
}

// A number drawn ahead of the sale's write (the draft the card terminal is
// asked with) is counted in a write of its own: in the file at once, the
// file's write lock free meanwhile, and the end of the idle read takes
// nothing back, so the next sale draws the next number.
TEST_F(SalesFlowTotalsTest, ANumberDrawnAheadOfTheSalesWriteIsStoredAndHoldsNoLock) {
  Add("m-1", "Latte", 5000, 1);
  TOrderDraft draft;
  flow->BuildOrderDraft(kStore, draft);
  EXPECT_EQ(draft.DisplayOrderNo, "20250602-01-0001");
  // Both checks come before the connection is set to idle, so they show the state the draft itself
  // leaves behind. An empty refusal text means that the write lock could be taken.
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_EQ(WriteLockRefusal(DbPath()), "");
  // Ending the read would roll back a number that was counted but not committed. The counter is
  // therefore read after this step, and from the file.
  dmDatabase->ResetToIdle();
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT last_sequence FROM order_daily_counters;")), "1");
  TSalesFlowService second;
  second.Cart->AddItem("m-1", "Latte", 5000, {}, 1, TTaxTreatment::ttTaxable, "");
  TOrderDraft other;
  // A lost count would show up here as a second 0001.
  second.BuildOrderDraft(kStore, other);
  EXPECT_EQ(other.DisplayOrderNo, "20250602-01-0002");
}

TEST_F(SalesFlowTotalsTest, OnlyAUniqueFailureOnTheDisplayNumberIsANumberConflict) {
  // Both parts are needed: a uniqueness failure, and the display number among its columns. The
  // second row has only the first part and the third only the other; neither would be cured by
  // drawing a new number.
  const std::pair<const char*, bool> cases[] = {
      {"UNIQUE constraint failed: orders.store_profile_id, orders.display_order_no", true},
      {"UNIQUE constraint failed: orders.order_id", false},
      {"NOT NULL constraint failed: orders.display_order_no", false},
      {"", false}};
  for (const auto& [text, conflict] : cases)
    EXPECT_EQ(TSalesFlowService::IsDisplayOrderNoConflict(text), conflict) << text;
}

TEST_F(SalesFlowTotalsTest, PaymentEntryHelpers) {
  std::vector<TOrderPaymentEntry> entries;
  // An amount of 0 gives no entry at all, not an entry of 0.
  TSalesFlowService::BuildPaymentEntries("cash", {}, 0, entries);
  EXPECT_TRUE(entries.empty()) << "nothing to pay";
  // With no entries given, one is made for the whole amount under the given method, and its
  // payment time is filled in.
  TSalesFlowService::BuildPaymentEntries("cash", {}, 4500, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].PaymentMethod, "cash");
  EXPECT_EQ(entries[0].Amount, 4500);
  EXPECT_EQ(entries[0].ApprovalNo, "");
  EXPECT_GT(entries[0].PaidAt, 0);
  // Given entries win over the method and amount arguments: the 9999 is ignored and the sum is
  // 3000 + 1500 = 4500.
  const std::vector<TOrderPaymentEntry> given = {Tender("card", 3000, "  "), Tender("points", 1500, " A1 ")};
  TSalesFlowService::BuildPaymentEntries("mixed", given, 9999, entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].PaymentMethod, "points");
  EXPECT_EQ(TSalesFlowService::SumPaymentEntries(entries), 4500);
  std::string approval;
  // The card entry's approval number is blank and is passed over, so the first usable one is that
  // of the points entry, returned without its spaces.
  TSalesFlowService::FirstApprovalNo(entries, approval);
  EXPECT_EQ(approval, "A1");

  struct TCard {
    const char* method;
    std::vector<TOrderPaymentEntry> entries;
    bool card;
  };
  // Either the method or a single entry is enough, in any letter case. "Mixed" counts as card even
  // when its only entry is cash, and "card" counts without entries.
  const TCard cards[] = {{"Mixed", {Tender("cash", 100)}, true},
                         {"cash", {Tender("CARD", 100)}, true},
                         {"card", {}, true},
                         {"cash", {Tender("points", 100)}, false}};
  for (const TCard& c : cards) EXPECT_EQ(TSalesFlowService::InvolvesCard(c.method, c.entries), c.card) << c.method;
  EXPECT_FALSE(TSalesFlowService::IsNotPrePaymentKind("PRE_PAYMENT"));
  EXPECT_TRUE(TSalesFlowService::IsNotPrePaymentKind("balance_pay"));
}

TEST_F(SalesFlowTotalsTest, TheRemainingAmountIsAddedToMetaOnlyWhereItFits) {
  // A filled object gets the key after a comma and an empty one without it; empty text becomes a
  // new object. A value already there is kept, so 7 does not become 500, and text that is not an
  // object comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"pre_payment_amount\":1000}", "{\"pre_payment_amount\":1000,\"remaining_after\":500}"},
      {"", "{\"remaining_after\":500}"},
      {" {} ", "{\"remaining_after\":500}"},
      {"{\"remaining_after\":7}", "{\"remaining_after\":7}"},
      {"[1,2]", "[1,2]"}};
  for (const auto& [meta, expected] : cases) {
    std::string out;
    TSalesFlowService::AddRemainingAfterToMeta(meta, 500, out);
    EXPECT_EQ(out, expected) << meta;
  }
}

TEST_F(SalesFlowTotalsTest, StockChecksRaiseTheShortageTextBeforeAnythingIsWritten) {
  // Only the soup is tracked, with 1 left. The rice has no count, so 5 of it never appear in the
  // shortage text.
  Menu("m-soup", "Soup", 5000, 1);
  Menu("m-rice", "Rice", 1000);
  Add("m-soup", "Soup", 5000, 2);
  Add("m-rice", "Rice", 1000, 5);
  std::vector<TMenuRemainingSaleLine> lines;
  flow->CartSaleLines(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].MenuId, "m-soup");
  EXPECT_EQ(lines[0].Quantity, 2);
  EXPECT_EQ(ErrorOf([&] { flow->CheckCartShortages(); }),
            "Not enough remaining quantity.\r\nSoup: 필요 2 / 남은 수량 1\r\n");
  // Asking for exactly what is left is allowed: 1 needed and 1 remaining.
  flow->SetLineQuantity(flow->Cart->Lines[0]->LineId, 1);
  EXPECT_EQ(ErrorOf([&] { flow->CheckCartShortages(); }), "<no error>");

  // The table's items are separate from the cart, which now holds only 1 soup. The shortage of 3
  // against 1 reported below must come from the table order.
  ActiveTableOrder({{"m-soup", 3}, {"m-rice", 0}});
  flow->TableOrderSaleLines("to-1", lines);
  ASSERT_EQ(lines.size(), 1u) << "a line of quantity 0 asks for nothing";
  EXPECT_EQ(lines[0].Quantity, 3);
  // The list still holds the soup from the previous call. A blank id has to empty it, or the
  // caller would check another table's items.
  flow->TableOrderSaleLines(" ", lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_NE(ErrorOf([&] { flow->CheckTableOrderShortages("to-1"); }).find("Soup: 필요 3 / 남은 수량 1"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([&] { flow->CheckTableOrderShortages(""); }), "<no error>");
}

TEST_F(SalesFlowTotalsTest, PartialPaymentsAreRefusedWhileATrackedMenuIsInvolved) {
  // With 10 left and 1 ordered there is no shortage, so the refusal rests on the menu being
  // tracked and not on its quantity.
  Menu("m-soup", "Soup", 5000, 10);
  Menu("m-rice", "Rice", 1000);
  EXPECT_EQ(ErrorOf([&] { flow->CheckNoTrackedMenusForPartialPayment(kTable); }), "<no error>");
  Add("m-soup", "Soup", 5000);
  // Without a table only the cart can be the cause. The other text, checked below, is for tracked
  // menus on the table's order.
  EXPECT_EQ(ErrorOf([&] { flow->CheckNoTrackedMenusForPartialPayment(""); }),
            "Remaining-qty tracked menus cannot use prepayment or split payment.");
  // The cart now has only the untracked rice, so the soup on the table is the one reason left.
  flow->ResetSale();
  Add("m-rice", "Rice", 1000);
  ActiveTableOrder({{"m-soup", 1}});
  EXPECT_EQ(ErrorOf([&] { flow->CheckNoTrackedMenusForPartialPayment(kTable); }),
            "Tables with remaining-qty tracked menus cannot use prepayment or split payment. Pay in full.");
}

class HeldSaleIntoSaleTest : public SalesFlowTest {
 protected:
  // Builds a snapshot that is accepted as it stands, so each refusal test has to spoil just one
  // thing. The order discount and the coupon describe the same 1000 and must agree. The spaces
  // around the customer id and the lower-case currency code are there to be tolerated.
  TSuspendedSaleSnapshot Snapshot() {
    TSuspendedSaleSnapshot s;
    TSuspendedSaleLine line;
    line.LineId = "held-line-1";
    line.MenuId = "m-1";
    line.MenuName = "Latte";
    line.UnitPrice = 5000;
    line.Quantity = 2;
    line.Options = {Option("large", 500)};
    line.ManualDiscount.Kind = dkAmount;
    line.ManualDiscount.Value = 300;
    s.Lines.push_back(line);
    s.OrderDiscount.Kind = dkAmount;
    s.OrderDiscount.Value = 1000;
    s.OrderDiscount.Reason = "coupon:ABCD1234";
    s.Coupon.Present = true;
    s.Coupon.CouponId = "coupon-1";
    s.Coupon.Code = "ABCD1234";
    s.Coupon.Kind = dkAmount;
    s.Coupon.Amount = 1000;
    s.Customer.CustomerId = " c-1 ";
    s.Customer.CustomerName = "Kim";
    s.Customer.CustomerPhone = "0101234";
    s.CurrencyCode = "krw";
    s.CurrencyMinorUnit = TStoreContextService::GetCurrencyMinorUnit();
    TStoreTaxSettings settings;
    // The fingerprint is made from the store's current settings, so it matches until a test alters
    // one of the two sides.
    flow->TaxService->ReadStoreTaxSettings(kStore, settings);
    s.TaxSettingsFingerprint = BuildTaxSettingsFingerprint(settings);
    return s;
  }
};

TEST_F(HeldSaleIntoSaleTest, EveryRefusalLeavesTheSaleAsItWas) {
  // The function gets both the snapshot and the order id by reference, because the id is not part
  // of the snapshot and has to be spoiled separately.
  struct TCase {
    const char* expected;
    std::function<void(TSuspendedSaleSnapshot&, std::string&)> spoil;
  };
  const TCase cases[] = {
      {"suspended sale restore: order id required", [](TSuspendedSaleSnapshot&, std::string& id) { id = "  "; }},
      {"suspended sale restore: snapshot has no lines",
       [](TSuspendedSaleSnapshot& s, std::string&) { s.Lines.clear(); }},
      {"suspended sale restore: currency mismatch",
       [](TSuspendedSaleSnapshot& s, std::string&) { s.CurrencyCode = "USD"; }},
      {"suspended sale restore: currency mismatch",
       [](TSuspendedSaleSnapshot& s, std::string&) { s.CurrencyMinorUnit += 2; }},
      {"suspended sale restore: tax settings changed",
       [](TSuspendedSaleSnapshot& s, std::string&) { s.TaxSettingsFingerprint += "x"; }},
  };
  // A customer and not a line marks the sale, because a cart that is not empty is itself a reason
  // to refuse and would hide the others.
  flow->SetCustomer("c-9", "Park", 70, "");
  const std::string orderId = flow->OrderId;
  for (const TCase& c : cases) {
    // A new snapshot for each case keeps one case's damage out of the next.
    TSuspendedSaleSnapshot s = Snapshot();
    std::string id = "held-order";
    c.spoil(s, id);
    EXPECT_EQ(ErrorOf([&] { flow->ApplyHeldSaleSnapshot(s, id); }), c.expected);
    EXPECT_EQ(flow->OrderId, orderId);
    EXPECT_EQ(flow->CustomerId, "c-9");
    EXPECT_TRUE(flow->Cart->Lines.empty());
  }
  // The snapshot is good this time; the line in the cart is what gets it refused, and that line
  // must survive.
  Add("m-2", "Tea", 3000);
  EXPECT_EQ(ErrorOf([&] { flow->ApplyHeldSaleSnapshot(Snapshot(), "held-order"); }),
            "suspended sale restore: cart must be empty");
  EXPECT_EQ(flow->Cart->Lines.size(), 1u);
}

TEST_F(HeldSaleIntoSaleTest, AHeldSaleBecomesTheSale) {
  // These three values stand for leftovers of an earlier sale. The held sale must clear them: an
  // old revision would tie it to a table, and an old number would be printed on another order.
  flow->ExpectedTableOrderRevision = 4;
  flow->DisplayOrderNo = "old";
  flow->ApprovalOutcomes.push_back({"a", "", "", "", ""});
  flow->ApplyHeldSaleSnapshot(Snapshot(), "held-order");
  EXPECT_EQ(flow->OrderId, "held-order");
  EXPECT_EQ(flow->DisplayOrderNo, "");
  EXPECT_EQ(flow->ExpectedTableOrderRevision, -1);
  EXPECT_TRUE(flow->ApprovalOutcomes.empty());
  ASSERT_EQ(flow->Cart->Lines.size(), 1u);
  const TCartLine& line = *flow->Cart->Lines[0];
  // The line keeps its held id and does not get a new one from the cart.
  EXPECT_EQ(line.LineId, "held-line-1");
  EXPECT_EQ(line.Quantity, 2);
  ASSERT_EQ(line.Options.size(), 1u);
  EXPECT_EQ(line.Options[0].OptionItemId, "large");
  EXPECT_EQ(line.ManualDiscount.Value, 300);
  EXPECT_EQ(flow->AppliedCouponId, "coupon-1");
  EXPECT_EQ(flow->AppliedCouponCode, "ABCD1234");
  EXPECT_EQ(flow->CouponDiscountAmount, 1000);
  EXPECT_EQ(flow->Cart->OrderDiscount.Reason, "coupon:ABCD1234");
  EXPECT_EQ(flow->CustomerId, "c-1");
  EXPECT_EQ(flow->CustomerName, "Kim");
  // This test creates no loyalty account for the customer, so the balance is 0.
  EXPECT_EQ(flow->CustomerPointBalance, 0);
}

TEST_F(SalesFlowTotalsTest, AStoredOrderIsLoadedIntoTheSale) {
  Member("c-1", "Kim", "01011112222", 300);
  Add("m-1", "Latte", 5000, 2, {Option("large", 500)});
  flow->SetCustomer("c-1", "Kim", 0, "01011112222");
  TPaymentAttemptDraft attempt;
  // Stores and pays the order, so there is something to load; the id and line id are read
  // afterwards for the comparison.
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  const std::string orderId = flow->OrderId;
  const std::string lineId = flow->Cart->Lines[0]->LineId;

  // A new service shares nothing with the first one but the database.
  TSalesFlowService review;
  const std::string untouched = review.OrderId;
  // A blank and an unknown id both return false, and the sale keeps the order id it was created
  // with.
  EXPECT_FALSE(review.LoadOrderIntoSale(" ", false));
  EXPECT_FALSE(review.LoadOrderIntoSale("missing", false));
  EXPECT_EQ(review.OrderId, untouched);
  ASSERT_TRUE(review.LoadOrderIntoSale(orderId, false));
  EXPECT_EQ(review.OrderId, orderId);
  EXPECT_EQ(review.DisplayOrderNo, "20250602-01-0001");
  EXPECT_EQ(review.TerminalDailySequence, 1);
  EXPECT_EQ(review.CustomerId, "c-1");
  // Compared with the account and not with a fixed 300, since a payment may change the member's
  // points.
  EXPECT_EQ(review.CustomerPointBalance, Balance("c-1")) << "refreshed from the account";
  ASSERT_EQ(review.Cart->Lines.size(), 1u);
  EXPECT_EQ(review.Cart->Lines[0]->LineId, lineId);
  EXPECT_EQ(review.Cart->Lines[0]->Quantity, 2);
  ASSERT_EQ(review.Cart->Lines[0]->Options.size(), 1u);
  EXPECT_EQ(review.Cart->Lines[0]->Options[0].PriceDelta, 500);
}

}  // namespace
}  // namespace varnel::test
