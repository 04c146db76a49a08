// The settlement model: the prior pre-payments of a table, the tax state a
// settlement is cut from, the order draft of a part, its labels and how its
// amounts are spread over its lines.
#include <gtest/gtest.h>

#include "data/OrderRepository.h"
#include "sales/flow/TablePartsTestSupport.h"

namespace varnel::test {
namespace {

// Adds helpers to the shared table fixture: one writes finished or unfinished parts straight to
// the database, the others build tax lines and print them. StoredPart attaches its part to
// tableOrderId, so a test has to call OpenTable first.
class TableSettlementModelTest : public TablePartsTest {
 protected:
  // A paid part of the table order stored directly, with its tax lines.
  void StoredPart(const std::string& orderId, const std::string& kind, int64_t total, const std::string& status,
                  const std::vector<TOrderTaxLine>& taxLines, const std::string& orderStatus = "completed") {
    // The total is bound as text, hence the CAST that stores it as a number. tax_amount is always
    // written as 0, so the tax of a stored part exists only in its tax lines.
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, parent_table_order_id, payment_status, "
         "order_status, total_amount, tax_amount, settlement_kind, payment_method) VALUES (:id, :s, "
         "'2025-06-02T11:00:00', :t, :status, :ostatus, CAST(:total AS INTEGER), 0, :kind, 'cash')",
         {{"id", orderId},
          {"s", kStore},
          {"t", tableOrderId},
          {"status", status},
          {"ostatus", orderStatus},
          {"total", std::to_string(total)},
          {"kind", kind}});
    // A part needs more than its order row: the tax lines supply the amounts already taxed, and
    // the settlement row ties the part to the table order. Both refer to the order inserted above.
    DbWrite([&] {
      TOrderRepository().TaxLines().ReplaceForOrder(orderId, taxLines);
      TTableOrderRepository().InsertSettlement(tableOrderId, orderId, kind, 3, 0, total, "", "{}");
    });
  }
  // The rate is in basis points, so 1000 means 10%: a base of 1000 carries a tax of 100. The
  // amounts are taken as given and not checked against the rate.
  static TOrderTaxLine Tax(const std::string& code, int64_t base, int64_t tax) {
    TOrderTaxLine l;
    l.TaxCode = code;
    l.TaxName = code;
    l.RateBp = 1000;
    l.BaseAmount = base;
    l.TaxAmount = tax;
    return l;
  }
  // Prints each line as code:base/tax in list order, so a comparison also pins the order of the
  // lines. An empty list gives an empty string.
  static std::string Text(const std::vector<TOrderTaxLine>& lines) {
    std::string out;
    for (const auto& l : lines)
      out += (out.empty() ? "" : " ") + l.TaxCode + ":" + std::to_string(l.BaseAmount) + "/" + std::to_string(l.TaxAmount);
    return out;
  }
};

TEST_F(TableSettlementModelTest, TheTaxStateOfATableOrder) {
  OpenTable();
  TSettlementTaxSnapshot s;
  flow->LoadSettlementTaxSnapshot(tableOrderId, s);
  EXPECT_EQ(s.OrderTotalAmount, 33000);
  EXPECT_EQ(s.OrderTaxAmount, 3000);
  EXPECT_EQ(Text(s.OrderTaxLines), "KR_VAT:30000/3000");
  EXPECT_EQ(s.PaidTaxAmount, 0);
  EXPECT_TRUE(s.PaidTaxLines.empty());

  // p1 and p2 differ only in the case of the payment status and both count, giving 2000/200. The
  // tax code, in contrast, is compared with its case, so p3 stays a separate entry.
  StoredPart("p1", "amount_split", 1100, "paid", {Tax("KR_VAT", 1000, 100)});
  StoredPart("p2", "amount_split", 1100, "PAID", {Tax("KR_VAT", 1000, 100)});
  StoredPart("p3", "item_split", 1100, "paid", {Tax("kr_vat", 1000, 100)});
  StoredPart("open", "amount_split", 1100, "pending", {Tax("KR_VAT", 1000, 100)});
  // The next two parts are still marked paid; the order status alone excludes them, whichever case
  // it is written in.
  StoredPart("refunded", "amount_split", 1100, "paid", {Tax("KR_VAT", 1000, 100)}, "REFUNDED");
  StoredPart("cancelled", "amount_split", 1100, "paid", {Tax("KR_VAT", 1000, 100)}, "cancelled");
  flow->LoadSettlementTaxSnapshot(tableOrderId, s);
  EXPECT_EQ(Text(s.PaidTaxLines), "KR_VAT:2000/200 kr_vat:1000/100")
      << "merged by exact code; pending, refunded and cancelled parts do not count";

  // The snapshot still holds 33000 from the load before, so a zero total here shows that loading
  // resets the caller's object even when no order is found.
  flow->LoadSettlementTaxSnapshot("unknown", s);
  EXPECT_EQ(s.OrderTotalAmount, 0);
  EXPECT_TRUE(s.OrderTaxLines.empty());
  flow->LoadSettlementTaxSnapshot("  ", s);
  EXPECT_EQ(s.OrderTotalAmount, 0);

  // Without tax lines to cut from, a part keeps what it was given.
  TPartialSettlementCore core;
  core.TableOrderId = "unknown";
  core.Amount = 5000;
  flow->AllocateCoreTax(core, false);
  EXPECT_TRUE(core.TaxLines.empty());
  EXPECT_EQ(core.TaxAmount, 0);
  // The order carries 3000 tax in 33000, one eleventh. For 5000 that is 454.5, rounded to 455, and
  // the base is the rest: 5000 - 455 = 4545.
  core.TableOrderId = tableOrderId;
  flow->AllocateCoreTax(core, false);
  EXPECT_EQ(Text(core.TaxLines), "KR_VAT:4545/455");
  EXPECT_EQ(core.TaxAmount, 455);
  core.Amount = 99999;
  flow->AllocateCoreTax(core, true);
  EXPECT_EQ(core.TaxAmount, 455) << "a part that has tax lines keeps them";
}

TEST_F(TableSettlementModelTest, ThePriorPrePaymentsOfATable) {
  OpenTable();
  PrePay(4000, false);
  Reload();
  // Moving the clock gives the two pre-payments different times, so that oldest first has one
  // clear answer.
  clock_.AdvanceMs(60000);
  TPartialSettlementResult result;
  // One payment with two tenders yields two entries that share the order id, and the approval
  // number stays with the tender it came from.
  flow->PayPrePayment(kStore, kTable, result, {}, {}, {Tender("cash", 2000), Tender("points-free", 1000, "X9")},
                      "cash", 3);
  clock_.AdvanceMs(60000);
  // No tenders are stored for this part, so its method and amount can only come from what
  // StoredPart wrote: cash and 1500.
  StoredPart("legacy-pre", "pre_payment", 1500, "paid", {});
  StoredPart("unpaid-pre", "pre_payment", 700, "pending", {});
  std::vector<TTablePriorPaymentEntry> entries;
  flow->ListTablePrePayments(kTable, entries);
  std::string text;
  for (const auto& e : entries)
    text += (text.empty() ? "" : ";") + e.SettlementKind + "|" + e.DisplayLabel + "|" + e.PaymentMethod + "|" +
            std::to_string(e.Amount) + "|" + e.ApprovalNo;
  EXPECT_EQ(text,
            "pre_payment|Prepaid|cash|4000|;pre_payment|Prepaid|cash|2000|;pre_payment|Prepaid|points-free|1000|X9;"
            "pre_payment|Prepaid|cash|1500|")
      << "oldest first; a stored pre-payment without tenders is listed once with its total";
  // Stops the test here if the count is wrong, as the indexes below would otherwise run past the
  // end.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].PartialOrderId, result.OrderId);
  EXPECT_EQ(entries[2].PartialOrderId, result.OrderId);
  EXPECT_EQ(entries[3].PartialOrderId, "legacy-pre");
  EXPECT_GT(entries[3].PaidAt, 0);
  // entries still has four rows at this point, so the empty result proves that a blank id also
  // clears the list.
  flow->ListPrePaymentEntries(" ", entries);
  EXPECT_TRUE(entries.empty());
  flow->ListTablePrePayments("local-hall-table-3", entries);
  EXPECT_TRUE(entries.empty());
}

TEST_F(TableSettlementModelTest, ThePartialOrderDraft) {
  OpenTable();
  // The core has no customer set, so the c-9 expected in the draft must come from the state of the
  // flow.
  flow->SetCustomer("c-9", "Lee", 0, "0109");
  flow->SetEmployee("e-1", "Park");
  TPartialSettlementCore core;
  core.TableOrderId = tableOrderId;
  core.SettlementKind = "amount_split";
  core.Amount = 5000;
  core.Subtotal = 5000;
  core.TaxAmount = 455;
  core.TaxLines = {Tax("KR_VAT", 4545, 455)};
  TOrderDraft draft;
  flow->BuildPartialOrderDraft(kStore, "part-1", draft, core);
  EXPECT_EQ(draft.OrderId, "part-1");
  EXPECT_EQ(draft.OrderNo, "part-1");
  EXPECT_EQ(draft.DisplayOrderNo, "20250602-01-0002") << "the table's own order took the first number";
  EXPECT_EQ(draft.OrderType + "|" + draft.SalesChannel + "|" + draft.OrderStatus + "|" + draft.PaymentStatus,
            "table|pos_table|PENDING|pending");
  EXPECT_EQ(draft.ParentTableOrderId, tableOrderId);
  EXPECT_EQ(draft.SettlementKind, "amount_split");
  EXPECT_EQ(draft.CustomerId, "c-9");
  // The part's amount includes tax, so net is what remains: 5000 - 455 = 4545.
  EXPECT_EQ(draft.Totals.Net, 4545);
  EXPECT_EQ(draft.Totals.Tax, 455);
  EXPECT_EQ(draft.Totals.Total, 5000);
  EXPECT_EQ(Text(draft.TaxLines), "KR_VAT:4545/455");
  EXPECT_EQ(draft.OrderDiscount.Kind, dkNone);
  EXPECT_TRUE(draft.ReceiptIssued) << "a taxed part is a sale with its receipt";

  struct TCase {
    int64_t amount, tax;
  };
  // Tax must lie between zero and the amount. The first case is negative; the second would leave a
  // net of 400 - 455 = -55.
  for (const TCase& c : {TCase{5000, -1}, TCase{400, 455}}) {
    core.Amount = c.amount;
    core.TaxAmount = c.tax;
    EXPECT_EQ(ErrorOf([&] { flow->BuildPartialOrderDraft(kStore, "part-2", draft, core); }),
              "Invalid partial settlement tax amount.");
  }
}

TEST_F(TableSettlementModelTest, LabelsAndLinesOfASplit) {
  OpenTable();
  struct TCase {
    TDutchPayMode mode;
    const char* kind;
    int32_t guests, shares;
    const char* label;
  };
  // The kind "full" marks the part that settles the rest: it extends the item label and replaces
  // the amount label, but leaves the share label alone. Shares read as paid over guests, so 3
  // guests and 1 share give 1/3.
  const TCase cases[] = {
      {dpmItems, "item_split", 0, 0, "분할 결제 (품목)"},
      {dpmItems, "full", 0, 0, "분할 결제 (품목·잔액)"},
      {dpmEqualShares, "equal_split", 3, 1, "분할 결제 (1/3인분)"},
      {dpmEqualShares, "full", 4, 2, "분할 결제 (2/4인분)"},
      {dpmAmount, "amount_split", 0, 0, "분할 결제 (금액)"},
      {dpmAmount, "full", 0, 0, "분할 결제 (잔액)"},
  };
  for (const TCase& c : cases) {
    TDutchPayRequest request = Request(c.mode);
    request.GuestCount = c.guests;
    request.ShareCount = c.shares;
    TDutchPayQuote quote;
    quote.Mode = c.mode;
    quote.SettlementKind = c.kind;
    quote.PayAmount = 1234;
    std::string label;
    TSalesFlowService::BuildSplitLabel(request, quote, label);
    EXPECT_EQ(label, c.label);
    // Item splits take their lines from the selections, which are tested after the loop; the other
    // modes get a single line named after the label and priced at the amount to pay.
    if (c.mode == dpmItems) continue;
    TCartLineList lines = flow->BuildSplitLines(request.TableOrderId, request, quote);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->MenuName, c.label);
    EXPECT_EQ(lines[0]->UnitPrice, 1234);
  }
  TDutchPayRequest request = Request(dpmItems);
  // The cake is picked with quantity 0 and must produce no line, which leaves only the tea.
  request.Selections = Pick({{"m-tea", 1}, {"m-cake", 0}});
  TDutchPayQuote quote;
  quote.Mode = dpmItems;
  TCartLineList lines = flow->BuildSplitLines(request.TableOrderId, request, quote);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->MenuId, "m-tea");
  EXPECT_EQ(lines[0]->Quantity, 1);
  // The new line gets an id of its own, so it cannot be confused with the table item it was made
  // from.
  EXPECT_NE(lines[0]->LineId, request.Selections[0].TableOrderItemId);
}

TEST_F(TableSettlementModelTest, APartIsSpreadOverItsLinesByTheirNetAmounts) {
  struct TCase {
    const char* name;
    std::vector<int64_t> prices;
    int64_t net, tax;
    const char* expected;
  };
  // Each line but the last gets its rounded share and the last takes the remainder, so the sums
  // always match: 1000 over three equal lines is 333 + 333 + 334. By weight, 3000 of 4000 takes
  // 2727 of 3636, leaving 909. Zero prices must not cause a division by zero, and an empty list
  // has no last line to fill.
  const TCase cases[] = {
      {"three equal lines", {1, 1, 1}, 1000, 100, "333/33 333/33 334/34"},
      {"by weight", {3000, 1000}, 3636, 364, "2727/273 909/91"},
      {"one line takes everything", {5}, 909, 91, "909/91"},
      {"no weight: the last line takes everything", {0, 0}, 909, 91, "0/0 909/91"},
      {"no lines", {}, 909, 91, ""},
  };
  for (const TCase& c : cases) {
    TCartLineList lines;
    for (int64_t price : c.prices) {
      auto l = std::make_unique<TCartLine>();
      // The price is the only value set, so it alone makes the weights differ between lines.
      l->UnitPrice = price;
      lines.push_back(std::move(l));
    }
    // Tax comes before net in this call. Both are plain integers, so swapping them would still
    // compile.
    TSalesFlowService::SpreadSettlementOverLines(lines, c.tax, c.net);
    std::string out;
    for (const auto& l : lines)
      out += (out.empty() ? "" : " ") + std::to_string(l->NetAmount) + "/" + std::to_string(l->TaxAmount);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace varnel::test
