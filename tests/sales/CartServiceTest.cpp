// The cart: merge rules, line edits, totals through the tax service and the
// what-if totals that must leave the cart as it was.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/AmountMath.h"
#include "data/OrderRule.h"
#include "sales/CartService.h"
#include "sales/TaxService.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

// SetUp inserts the store profile under this id and Direct computes for the same id, so the two
// must stay equal.
constexpr const char* kStore = "local-default-store";

// The group is the same for every option built here, so two options can differ only in item,
// price, quantity and item name.
TCartLineOption Opt(const std::string& item, int64_t delta, int32_t qty = 1, const std::string& name = "opt") {
  TCartLineOption o;
  o.OptionGroupId = "g";
  o.OptionItemId = item;
  o.OptionGroupName = "Group";
  o.OptionItemName = name;
  o.PriceDelta = delta;
  o.Quantity = qty;
  return o;
}

// Everything a what-if may touch, as one comparable text per line.
std::string Snapshot(const TCartService& cart) {
  // The text holds computed fields (net, tax, allocated order discount, taxable base) next to the
  // edited ones. A what-if that puts the quantity back but leaves its own tax amounts on a line
  // therefore still changes the text.
  std::string s;
  for (const auto& l : cart.Lines) {
    s += l->LineId + "," + std::to_string(l->Quantity) + "," + std::to_string(l->ManualDiscount.Kind) + ":" +
         std::to_string(l->ManualDiscount.Value) + "," + std::to_string(l->NetAmount) + "," +
         std::to_string(l->TaxAmount) + "," + l->TaxDefinitionId + "," + std::to_string(l->OrderDiscountAllocated) +
         "," + std::to_string(l->TaxableBase);
    // Options are written in list order as item id and quantity, for example "shotx1", so a
    // changed order shows as well as a changed option.
    for (const auto& o : l->Options) s += "," + o.OptionItemId + "x" + std::to_string(o.Quantity);
    s += ";";
  }
  return s + "order:" + std::to_string(cart.OrderDiscount.Kind) + ":" + std::to_string(cart.OrderDiscount.Value);
}

// Gives each test a cart joined to a real tax service over a test database, and Direct as an
// independent way to reach the same totals.
class CartTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // These two are static calls, so what they clear is not held by the fixture. They run before
    // the store row goes in, so that a test does not start from what an earlier one left behind.
    TServerSessionService::ResetForTests();
    TTaxService::ForgetEnsuredStandardVat();
    DbWrite([] {
      auto q = dmDatabase->NewQuery();
      q->SetSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES (:id, 'x', 'x')");
      q->ParamByName("id").SetAsString(kStore);
      q->ExecSQL();
    });
  }
  void TearDown() override {
    // The session state is reset while the database of the base fixture is still up; the base
    // teardown comes last, mirroring SetUp.
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }

  // The same lines, computed by the tax service without the cart.
  TCartTotals Direct(const TCartLineList& lines, const TOrderDiscountState& discount) {
    // The calculation writes its results into the lines it is given, so it works on copies. The
    // list holds unique_ptr, which cannot be copied, hence a new TCartLine for each line.
    TCartLineList copy;
    for (const auto& l : lines) copy.push_back(std::make_unique<TCartLine>(*l));
    TCartTaxBreakdown breakdown;
    tax.CalculateCartTax(copy, discount, breakdown, kStore);
    TCartTotals totals;
    tax.BreakdownToCartTotals(breakdown, totals);
    // The tax service's totals are not yet rounded to the store's unit. Without this step a
    // comparison with the cart would be off by the rounding adjustment, for example 13,995 against
    // 13,900.
    ApplyTotalRoundingUnit(totals, TStoreContextService::GetTotalRoundingUnit());
    return totals;
  }

  // Must stay declared before the cart, which is built with its address. Members are constructed
  // in this order and destroyed in reverse, so the service outlives the cart.
  TTaxService tax;
  TCartService cart{&tax};
};

// Each row adds a fixed first item with quantity 2 and then a second one with quantity 3 that
// differs in at most one respect. A merge gives one line of 5, a difference gives two lines.
TEST_F(CartTest, AddingMergesOnlyIdenticalLinesWithoutManualDiscount) {
  const auto taxable = TTaxTreatment::ttTaxable;
  struct TAdd {
    std::string Menu;
    int64_t Price;
    std::vector<TCartLineOption> Options;
    TTaxTreatment Treatment;
    std::string TaxDefinition;
  };
  struct TCase {
    const char* Name;
    TAdd Second;
    // Lines in the cart after the second add: 1 when it merged, 2 when it did not.
    size_t Lines;
  } cases[] = {
      {"identical", {"m1", 1000, {Opt("a", 500)}, taxable, "td"}, 1},
      {"option names are not compared", {"m1", 1000, {Opt("a", 500, 1, "other name")}, taxable, "td"}, 1},
      {"another option quantity", {"m1", 1000, {Opt("a", 500, 2)}, taxable, "td"}, 2},
      {"another option price", {"m1", 1000, {Opt("a", 600)}, taxable, "td"}, 2},
      {"one option more", {"m1", 1000, {Opt("a", 500), Opt("b", 0)}, taxable, "td"}, 2},
      {"another price", {"m1", 1100, {Opt("a", 500)}, taxable, "td"}, 2},
      {"another treatment", {"m1", 1000, {Opt("a", 500)}, TTaxTreatment::ttExempt, "td"}, 2},
      {"another tax definition", {"m1", 1000, {Opt("a", 500)}, taxable, ""}, 2},
      {"another menu", {"m2", 1000, {Opt("a", 500)}, taxable, "td"}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All rows share the fixture's cart, so a line left from the row before could take the merge.
    cart.Clear();
    TCartLine& first = cart.AddItem("m1", "Latte", 1000, {Opt("a", 500)}, 2, taxable, "td");
    // Kept as a copy for the comparison below. The reference itself stays usable when the second
    // add grows the list, because the list owns its lines through pointers and the lines do not
    // move.
    const std::string firstId = first.LineId;
    TCartLine& second = cart.AddItem(c.Second.Menu, "Latte", c.Second.Price, c.Second.Options, 3, c.Second.Treatment,
                                     c.Second.TaxDefinition);
    EXPECT_EQ(cart.Lines.size(), c.Lines);
    if (c.Lines == 1) {
      // The addresses are compared: a merging add returns the line already in the cart, not an
      // equal new one.
      EXPECT_EQ(&second, &first);
      EXPECT_EQ(first.Quantity, 5);
      EXPECT_EQ(first.Options[0].OptionItemName, "opt") << "the merged line keeps its own fields";
    } else {
      EXPECT_NE(second.LineId, firstId);
      EXPECT_EQ(second.Quantity, 3);
      // A line that did not merge goes to the end of the list.
      EXPECT_EQ(cart.Lines.back().get(), &second);
    }
  }
  // The last row left two lines of 2 and 3, so the count runs over lines and not only within one.
  EXPECT_EQ(cart.TotalQuantity(), 5);

  // A manual discount keeps a line to itself; the next match takes the item.
  cart.Clear();
  TCartLine& a = cart.AddItem("m1", "Latte", 1000, {}, 1, taxable, "");
  // The discount is set after the line is in the cart, so the next add has to look at the line's
  // present state. It passes over a and creates b; the third add passes over a again and brings b
  // to 1 + 4 = 5.
  a.ManualDiscount.Kind = dkAmount;
  a.ManualDiscount.Value = 100;
  TCartLine& b = cart.AddItem("m1", "Latte", 1000, {}, 1, taxable, "");
  EXPECT_NE(&a, &b);
  TCartLine& c = cart.AddItem("m1", "Latte", 1000, {}, 4, taxable, "");
  EXPECT_EQ(&c, &b);
  EXPECT_EQ(b.Quantity, 5);
  EXPECT_EQ(a.Quantity, 1);
  EXPECT_EQ(cart.GetLineCount(), 2);
}

TEST_F(CartTest, LineEditsFindLinesIgnoringAsciiCase) {
  // Two lines get the same id on purpose, so the edits below show which of them is hit.
  TCartLine& a = cart.AppendLine("m1", "A", 100, {}, 1, {}, {}, "line-a", TTaxTreatment::ttTaxable, "");
  cart.AppendLine("m1", "A", 100, {}, 1, {}, {}, "line-a", TTaxTreatment::ttTaxable, "");
  EXPECT_EQ(cart.GetLineCount(), 2) << "appending never merges";
  TCartLine* found = nullptr;
  ASSERT_TRUE(cart.TryFindLine("LINE-A", found));
  EXPECT_EQ(found, &a) << "the first match";
  // A failed search sets the pointer to null and does not leave the earlier hit in it.
  EXPECT_FALSE(cart.TryFindLine("line-b", found));
  EXPECT_EQ(found, nullptr);

  // Quantity zero removes a line, but with an unknown id it neither removes another line nor
  // raises.
  cart.SetLineQuantity("nope", 0);
  EXPECT_EQ(cart.GetLineCount(), 2);
  cart.SetLineQuantity("Line-A", 7);
  EXPECT_EQ(a.Quantity, 7);
  // Only the first of the two lines with this id goes. The second stays until RemoveLine below
  // takes it, again by an id in other letter case.
  cart.SetLineQuantity("line-a", 0);
  EXPECT_EQ(cart.GetLineCount(), 1);
  cart.RemoveLine("x");
  cart.RemoveLine("LINE-a");
  EXPECT_EQ(cart.GetLineCount(), 0);

  TLineDiscountState autoRule;
  autoRule.Source = dsManual;  // copied whole, source included
  autoRule.Kind = dkAmount;
  autoRule.Value = 50;
  autoRule.MinQuantity = 2;
  // The rule is passed as the first of the two discount arguments and must come back in
  // AutoDiscount; the second one is left empty.
  TCartLine& blank = cart.AppendLine("m2", "B", 100, {Opt("x", 10), Opt("y", 20)}, 2, autoRule, {}, "   ",
                                     TTaxTreatment::ttExempt, "td");
  // An id of nothing but spaces is replaced by a generated one of 36 characters, the length of a
  // hyphenated UUID.
  EXPECT_EQ(blank.LineId.size(), 36u);
  EXPECT_EQ(blank.AutoDiscount.Source, dsManual);
  EXPECT_EQ(blank.AutoDiscount.MinQuantity, 2);
  ASSERT_EQ(blank.Options.size(), 2u);
  EXPECT_EQ(blank.Options[1].OptionItemId, "y");
  // An id with other text in it is kept exactly, leading space included; it is not trimmed.
  TCartLine& padded = cart.AppendLine("m2", "B", 100, {}, 1, {}, {}, " id", TTaxTreatment::ttTaxable, "");
  EXPECT_EQ(padded.LineId, " id");
}

TEST_F(CartTest, AmountsThatWouldNotFitAreRefusedAndTheCartStaysAsItWas) {
  // A quarter of the int64 range: four units still fit the type and five do not. The first two
  // adds below reach only three and four units, so the refusal is expected before the type itself
  // would overflow.
  const int64_t huge = std::numeric_limits<int64_t>::max() / 4;
  // A stored line past the order rule, as an order kept from before it may hold.
  cart.AppendLine("m1", "Big", huge, {}, 1, {}, {}, "", TTaxTreatment::ttTaxable, "");
  // Taken after the oversized line is in, because that line has to survive the refused edits too.
  const std::string before = Snapshot(cart);
  EXPECT_THROW(cart.AddItem("m1", "Big", huge, {}, 2, TTaxTreatment::ttTaxable, ""), EAmountOutOfRange);
  EXPECT_THROW(cart.AddItem("m2", "Big", huge, {}, 3, TTaxTreatment::ttTaxable, ""), EAmountOutOfRange);
  EXPECT_THROW(cart.SetLineQuantity(cart.Lines[0]->LineId, 5), EAmountOutOfRange);
  // The largest possible quantity on an existing line: adding its one unit would itself overflow
  // int32, and the add must still end in the same exception.
  EXPECT_THROW(cart.AddItem("m1", "Big", huge, {}, std::numeric_limits<int32_t>::max(), TTaxTreatment::ttTaxable, ""),
               EAmountOutOfRange);
  // Compared once after all four attempts, so a change left by any one of them shows here.
  EXPECT_EQ(Snapshot(cart), before);
  EXPECT_EQ(cart.GetLineCount(), 1);
}

// The cashier's edits keep the order within the order rule: the line past
// the most an order holds, a quantity or an option that takes a line or the
// order past its largest amount are refused with the staff's text and the
// cart stays as it was; a stored order is taken as it is.
TEST_F(CartTest, EditsThatWouldLeaveTheOrderRuleAreRefusedAndTheCartStaysAsItWas) {
  // The amounts below need an even limit. With a limit of 10, half is 5: two halves make 10 and
  // pass, while 5 + 6 = 11 is refused. With 11, half would again be 5 and 5 + 6 would only reach
  // the limit, so the OrderTotal case would fail.
  const int64_t half = kMaxOrderAmount / 2;
  cart.AddItem("m1", "Half", half, {}, 1, TTaxTreatment::ttTaxable, "");
  const std::string before = Snapshot(cart);
  // Runs an edit and returns the breach it raised, or None when it went through. Another kind of
  // exception is not caught and fails the test. The message is checked on the way, so each refusal
  // also proves the staff's text.
  auto breachOf = [](const std::function<void()>& edit) {
    try {
      edit();
    } catch (const EOrderRuleBreach& e) {
      EXPECT_EQ(std::string(e.what()), OrderRuleBreachUserText(e.Breach()));
      return e.Breach();
    }
    return TOrderRuleBreach::None;
  };
  const std::string id = cart.Lines[0]->LineId;
  // Three halves break the limit of the line and of the order alike; the line's breach is the one
  // reported.
  EXPECT_EQ(breachOf([&] { cart.SetLineQuantity(id, 3); }), TOrderRuleBreach::LineTotal);
  EXPECT_EQ(breachOf([&] { cart.AddItem("m1", "Half", half, {}, 2, TTaxTreatment::ttTaxable, ""); }),
            TOrderRuleBreach::LineTotal)
      << "merged into the line";
  // Here each line fits by itself and only their sum is one too much, which is what makes it an
  // order breach.
  EXPECT_EQ(breachOf([&] { cart.AddItem("m2", "More", half + 1, {}, 1, TTaxTreatment::ttTaxable, ""); }),
            TOrderRuleBreach::OrderTotal);
  // The line costs nothing, so no amount can be the cause: an option quantity of 0 is refused for
  // itself.
  EXPECT_EQ(breachOf([&] { cart.AddItem("m3", "Free", 0, {Opt("x", 1, 0)}, 1, TTaxTreatment::ttTaxable, ""); }),
            TOrderRuleBreach::OptionQuantity);
  // Has to stand before the next add, which is accepted and changes the cart.
  EXPECT_EQ(Snapshot(cart), before);
  EXPECT_EQ(breachOf([&] { cart.AddItem("m2", "Rest", half, {}, 1, TTaxTreatment::ttTaxable, ""); }),
            TOrderRuleBreach::None)
      << "up to the largest amount";
  // The order now stands at its limit, and setting a line to the quantity it already has must not
  // count that line twice.
  EXPECT_EQ(breachOf([&] { cart.SetLineQuantity(id, 1); }), TOrderRuleBreach::None);

  // This cart is only edited and not totalled, so it needs no tax service.
  TCartService full(nullptr);
  // Every menu id differs, so no two adds merge and the cart ends with exactly kMaxOrderLines
  // lines.
  for (size_t i = 0; i < kMaxOrderLines; ++i)
    full.AddItem("m" + std::to_string(i), "Tea", 10, {}, 1, TTaxTreatment::ttTaxable, "");
  EXPECT_EQ(breachOf([&] { full.AddItem("m-new", "Cake", 10, {}, 1, TTaxTreatment::ttTaxable, ""); }),
            TOrderRuleBreach::Lines);
  EXPECT_EQ(breachOf([&] { full.AddItem("m0", "Tea", 10, {}, 1, TTaxTreatment::ttTaxable, ""); }),
            TOrderRuleBreach::None)
      << "a unit more of a line adds no line";
  EXPECT_EQ(full.GetLineCount(), static_cast<int32_t>(kMaxOrderLines));
  // AppendLine does not apply the line limit that AddItem has just enforced on the same cart, so
  // the count goes one past it.
  full.AppendLine("m-stored", "Kept", 10, {}, 1, {}, {}, "", TTaxTreatment::ttTaxable, "");
  EXPECT_EQ(full.GetLineCount(), static_cast<int32_t>(kMaxOrderLines) + 1) << "a stored line is rebuilt as it was";
}

TEST_F(CartTest, TotalsComeFromTheTaxServiceAndAreRoundedDown) {
  // Set before the first computation. Direct reads the same setting, so both sides round alike.
  TStoreContextService::SetTotalRoundingUnit(100);
  TCartLine& latte = cart.AddItem("m1", "Latte", 4500, {Opt("shot", 500)}, 2, TTaxTreatment::ttTaxable, "");
  TCartLine& bread = cart.AddItem("m2", "Bread", 5550, {}, 1, TTaxTreatment::ttExempt, "");
  bread.AutoDiscount.Kind = dkAmount;
  bread.AutoDiscount.Value = 1000;
  bread.AutoDiscount.MinQuantity = 2;  // not reached: no discount yet
  cart.SetOrderDiscount({dkPercent, 10, "member"});
  TCartTotals totals;
  cart.ComputeTotals(totals);
  // Latte is (4,500 + 500) * 2 = 10,000 and bread 5,550. The subtotal is taken before discounts
  // and rounding.
  EXPECT_EQ(totals.Subtotal, 15550);
  // Included VAT: 15,550 less 10 % = 13,995, rounded down to 13,900.
  EXPECT_EQ(totals.Total, 13900);
  // Positive although the total went down: 13,995 - 13,900 = 95.
  EXPECT_EQ(totals.RoundingAdjustment, 95);
  // Direct copies the lines, so the tax fields checked below are still those written by the cart's
  // own ComputeTotals.
  const TCartTotals direct = Direct(cart.Lines, cart.OrderDiscount);
  EXPECT_EQ(totals.Tax, direct.Tax);
  EXPECT_EQ(totals.Net, direct.Net);
  EXPECT_EQ(totals.Discount, direct.Discount);
  EXPECT_EQ(totals.TaxLines, direct.TaxLines);
  EXPECT_GT(latte.TaxAmount, 0) << "the lines carry their tax after a computation";
  EXPECT_EQ(bread.TaxAmount, 0) << "exempt";
  EXPECT_GT(latte.OrderDiscountAllocated, 0);

  // Bread reaches its minimum of 2 and comes to 11,100, which makes 10,000 + 11,100 = 21,100 with
  // the latte.
  cart.SetLineQuantity(bread.LineId, 2);
  cart.ComputeTotals(totals);
  EXPECT_EQ(totals.Subtotal, 21100);
  // The automatic 1,000 applies from its minimum; 10 % of the remaining 20,100 follows.
  EXPECT_EQ(totals.Discount, 1000 + 2010);
  // 21,100 - 3,010 = 18,090, rounded down to 18,000 with 90 as the adjustment. The 1,000 is taken
  // once for the line and not for each unit.
  EXPECT_EQ(totals.Total, 18000);
  EXPECT_EQ(totals.RoundingAdjustment, 90);

  TCartService untaxed(nullptr);
  untaxed.AddItem("m1", "Latte", 4500, {}, 1, TTaxTreatment::ttTaxable, "");
  // totals still holds the amounts from above, so the zeros show that a cart without a tax service
  // clears the result and does not leave it untouched.
  untaxed.ComputeTotals(totals);
  EXPECT_EQ(totals.Total, 0);
  EXPECT_EQ(totals.Subtotal, 0);
  EXPECT_TRUE(totals.TaxLines.empty());
}

TEST_F(CartTest, WhatIfTotalsMatchTheChangedCartAndLeaveItAsItWas) {
  TCartLine& a = cart.AddItem("m1", "Latte", 4500, {Opt("shot", 500)}, 2, TTaxTreatment::ttTaxable, "");
  TCartLine& b = cart.AddItem("m2", "Bread", 3000, {}, 3, TTaxTreatment::ttExempt, "");
  cart.AddItem("m3", "Tea", 2500, {}, 1, TTaxTreatment::ttTaxable, "");
  cart.SetOrderDiscount({dkAmount, 700, ""});
  TCartTotals now;
  // Computing first fills the tax fields of the lines. The snapshot then holds real amounts, and a
  // what-if that resets them to zero would be noticed.
  cart.ComputeTotals(now);
  const std::string before = Snapshot(cart);
  const std::string aId = a.LineId, bId = b.LineId;

  // Each case: the what-if call, and the same change made on a copy.
  struct TCase {
    const char* Name;
    // Runs against the fixture's cart when the loop calls it, not when the table is built.
    std::function<int64_t()> Preview;
    std::function<void(TCartLineList&, TOrderDiscountState&)> Change;
  } cases[] = {
      {"without a line", [&] { return cart.PreviewTotalWithoutLine(bId); },
       [&](TCartLineList& l, TOrderDiscountState&) { l.erase(l.begin() + 1); }},
      {"without an unknown line", [&] { return cart.PreviewTotalWithoutLine("nope"); },
       [](TCartLineList&, TOrderDiscountState&) {}},
      {"another quantity", [&] { return cart.PreviewTotalWithQuantity(aId, 5); },
       [](TCartLineList& l, TOrderDiscountState&) { l[0]->Quantity = 5; }},
      {"quantity zero is without the line", [&] { return cart.PreviewTotalWithQuantity(aId, 0); },
       [](TCartLineList& l, TOrderDiscountState&) { l.erase(l.begin()); }},
      {"the same quantity", [&] { return cart.PreviewTotalWithQuantity(aId, 2); },
       [](TCartLineList&, TOrderDiscountState&) {}},
      {"another order discount", [&] { return cart.PreviewTotalWithOrderDiscount({dkPercent, 20, "x"}); },
       [](TCartLineList&, TOrderDiscountState& d) { d = {dkPercent, 20, "x"}; }},
      {"a manual line discount",
       [&] {
         // Sets the same two fields as the change on the copy; a field set on one side only could
         // make the totals differ for a reason outside the test.
         TLineDiscountState d;
         d.Kind = dkAmount;
         d.Value = 1200;
         return cart.PreviewTotalWithLineManualDiscount(bId, d);
       },
       [](TCartLineList& l, TOrderDiscountState&) {
         l[1]->ManualDiscount.Kind = dkAmount;
         l[1]->ManualDiscount.Value = 1200;
       }},
      {"other options", [&] { return cart.PreviewTotalWithLineOptions(aId, {Opt("oat", 700, 2)}); },
       [](TCartLineList& l, TOrderDiscountState&) { l[0]->Options = {Opt("oat", 700, 2)}; }},
      {"options of an unknown line", [&] { return cart.PreviewTotalWithLineOptions("nope", {}); },
       [](TCartLineList&, TOrderDiscountState&) {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh copy for each row, so the changes do not add up from row to row.
    TCartLineList copy;
    for (const auto& l : cart.Lines) copy.push_back(std::make_unique<TCartLine>(*l));
    TOrderDiscountState discount = cart.OrderDiscount;
    c.Change(copy, discount);
    // Preview works on the cart and Direct on the separate copy, so the order in which the two
    // arguments are evaluated does not matter.
    EXPECT_EQ(c.Preview(), Direct(copy, discount).Total);
    EXPECT_EQ(Snapshot(cart), before);
    // The snapshot cannot tell a restored line from a rebuilt equal one. The addresses can, and a
    // caller that holds a reference to a line depends on them.
    EXPECT_EQ(cart.Lines[0].get(), &a) << "the same line objects in the same places";
    EXPECT_EQ(cart.Lines[1].get(), &b);
  }
  // With the quantity the line already has, the what-if must give the total computed at the start.
  EXPECT_EQ(cart.PreviewTotalWithQuantity(aId, 2), now.Total);
  EXPECT_EQ(cart.PreviewTotalWithQuantity(aId, 0), cart.PreviewTotalWithoutLine(aId));
}

TEST_F(CartTest, AWhatIfThatRaisesStillPutsTheCartBack) {
  TCartLine& a = cart.AddItem("m1", "Latte", 4500, {}, 2, TTaxTreatment::ttTaxable, "");
  cart.AddItem("m2", "Tea", 2500, {}, 1, TTaxTreatment::ttTaxable, "");
  // No totals were computed yet, so the computed fields still have their starting values and a
  // failed computation must not leave others.
  const std::string before = Snapshot(cart);
  // The item-exclusive mode without any tax group makes every computation raise.
  DbWrite([] {
    auto q = dmDatabase->NewQuery();
    q->SetSql("UPDATE store_profiles SET tax_mode = 'item_exclusive'");
    q->ExecSQL();
  });
  TCartTotals totals;
  // The plain computation comes first to show that the setup itself raises. The what-ifs after it
  // then fail inside the computation, when their change is already due to be undone.
  EXPECT_THROW(cart.ComputeTotals(totals), std::runtime_error);
  EXPECT_THROW(cart.PreviewTotalWithoutLine(a.LineId), std::runtime_error);
  EXPECT_THROW(cart.PreviewTotalWithQuantity(a.LineId, 9), std::runtime_error);
  EXPECT_THROW(cart.PreviewTotalWithLineOptions(a.LineId, {Opt("x", 1)}), std::runtime_error);
  EXPECT_THROW(cart.PreviewTotalWithOrderDiscount({dkAmount, 1, ""}), std::runtime_error);
  // One comparison covers all five failures; the address check below adds that the first line was
  // not replaced.
  EXPECT_EQ(Snapshot(cart), before);
  EXPECT_EQ(cart.Lines[0].get(), &a);
}

TEST(CartMenuDiscountTest, AMenuRuleBecomesTheLinesAutomaticDiscount) {
  TMenuCatalogItem menu;
  menu.AutoDiscountKind = dkPercent;
  menu.AutoDiscountValue = 15;
  menu.AutoDiscountMinQuantity = 3;
  menu.AutoDiscountReason = "lunch";
  TLineDiscountState state;
  // Starts with the other source, so the check below proves that the builder sets it and does not
  // rely on the default.
  state.Source = dsManual;
  BuildMenuLineDiscountState(menu, state);
  EXPECT_EQ(state.Source, dsAutoMenuRule);
  EXPECT_EQ(state.Kind, dkPercent);
  EXPECT_EQ(state.Value, 15);
  EXPECT_EQ(state.MinQuantity, 3);
  EXPECT_EQ(state.Reason, "lunch");
}

}  // namespace
}  // namespace varnel
