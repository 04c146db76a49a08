// Split bills: equal shares that always add up to the balance, amount and
// item quotes with their kinds, labels, tax and meta data, the checks on an
// entry, the lines a payment is rung up as, and item meta data read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "sales/TaxService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "tables/DutchPayService.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {
namespace {

constexpr const char* kStore = "local-default-store";
constexpr const char* kTable = "local-hall-table-1";

// The menu id is derived from the line id ("a" gives "m-a"); discounts, options and tax fields
// keep their defaults, which a test changes on the line where it needs to.
std::unique_ptr<TCartLine> CartLine(const std::string& id, const std::string& name, int64_t price, int32_t qty) {
  auto l = std::make_unique<TCartLine>();
  l->LineId = id;
  l->MenuId = "m-" + id;
  l->MenuName = name;
  l->UnitPrice = price;
  l->Quantity = qty;
  return l;
}

// "id:qty" per selection.
std::string Text(const std::vector<TDutchPayLineSelection>& selections) {
  // No selections give an empty string, which the parse cases below expect for refused meta data.
  std::string out;
  for (const auto& s : selections) out += (out.empty() ? "" : " ") + s.TableOrderItemId + ":" + std::to_string(s.Quantity);
  return out;
}

class DutchPayServiceTest : public DatabaseTest {
 protected:
  // The base fixture goes first, because the insert needs its database. The store row carries the
  // id that the tax settings, the hall and the orders of the tests refer to.
  void SetUp() override {
    DatabaseTest::SetUp();
    Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES (:id, 'S', 't', "
         "'t')",
         {{"id", kStore}});
    TTaxService::ForgetEnsuredStandardVat();
  }
  // Messages and labels are compared as English text, so the language is set for the fixture's
  // whole life; the Korean labels are checked under a scope nested in their test.
  TThreadAppLangScope english_{TAppLang::English};
};

// Each share is worked out from what is left, not from the first balance, and the odd units go to
// the earlier payers: 10,000 for three gives 3,334, then 6,666 for two gives 3,333 and 3,333. With
// 3 for four guests, the last share is 0.
TEST_F(DutchPayServiceTest, EqualSharesAlwaysAddUpToTheBalance) {
  struct TCase {
    int32_t guests;
    int64_t balance;
    std::vector<int64_t> payments;  // one share at a time
  };
  const TCase cases[] = {{3, 10000, {3334, 3333, 3333}}, {3, 100, {34, 33, 33}}, {4, 3, {1, 1, 1, 0}}};
  for (const TCase& c : cases) {
    int64_t balance = c.balance;
    int32_t paid = 0;
    for (int64_t expected : c.payments) {
      const int64_t amount = TDutchPayService::ShareAmount(c.guests, 1, balance, paid);
      EXPECT_EQ(amount, expected) << c.balance << " for " << c.guests << " after " << paid;
      balance -= amount;
      ++paid;
    }
    EXPECT_EQ(balance, 0);
  }
  EXPECT_EQ(TDutchPayService::ShareAmount(5, 2, 1003, 0), 402);
  // One of three has paid, so two shares remain and nine are cut to them, which is the whole
  // 10,000.
  EXPECT_EQ(TDutchPayService::ShareAmount(3, 9, 10000, 1), 10000) << "more shares than remain pay what remains";
  EXPECT_EQ(TDutchPayService::ShareAmount(0, 1, 100, 0), 0);
  EXPECT_EQ(TDutchPayService::ShareAmount(3, 0, 100, 0), 0);
  EXPECT_EQ(TDutchPayService::ShareAmount(3, 1, 0, 0), 0);
  EXPECT_EQ(TDutchPayService::RemainingShares(3, 1), 2);
  EXPECT_EQ(TDutchPayService::RemainingShares(3, 5), 1);
}

TEST_F(DutchPayServiceTest, EqualShareEntriesAreChecked) {
  struct TCase {
    int32_t guests, shares;
    int64_t balance;
    int32_t paid;
    const char* message;
  };
  // An empty message means that the entry is accepted. The fourth row names 2 because four guests
  // less two paid shares leave two; in the last row all three shares at once are allowed.
  const TCase cases[] = {
      {1, 1, 1000, 0, "Enter 2 or more guests."},
      {3, 1, 1000, 3, "There are no shares left."},
      {3, 0, 1000, 0, "Select the shares to pay."},
      {4, 3, 1000, 2, "Select 2 shares or fewer."},
      {3, 1, 0, 0, "There is no amount to pay."},
      {3, 3, 1000, 0, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TDutchPayService::ValidateEqualShares(c.guests, c.shares, c.balance, c.paid), c.message)
        << c.guests << "/" << c.shares << "/" << c.balance << "/" << c.paid;
}

TEST_F(DutchPayServiceTest, AmountAndShareQuotesAndTheirKinds) {
  const std::string balanceText = FormatMoneyWithSuffix(10000);
  EXPECT_EQ(TDutchPayService::ValidateAmount(0, 10000), "Enter the payment amount.");
  EXPECT_EQ(TDutchPayService::ValidateAmount(10001, 10000), "The amount is more than the table balance (" + balanceText + ").");
  EXPECT_EQ(TDutchPayService::ValidateAmount(10000, 10000), "");

  struct TCase {
    const char* name;
    TDutchPayQuote quote;
    const char* kind;
    std::string label;
    const char* meta;
    int64_t pay, after;
  };
  // "full" is given when the payment takes the whole balance or when the switch is passed,
  // whatever the amount: 4,000 of 10,000 with the switch is "full" and still leaves 6,000. The
  // quotes are built as the table is, so their labels are in English. In the last row two shares
  // are left at 6,666; five are asked and pay that sum, while the label and meta data keep 5.
  const TCase cases[] = {
      {"part of the balance", TDutchPayService::BuildAmountQuote(3000, 10000, false), "amount_split",
       "Amount " + FormatMoneyWithSuffix(3000), R"({"requested_amount":3000})", 3000, 7000},
      {"the whole balance without the switch", TDutchPayService::BuildAmountQuote(10000, 10000, false), "full",
       "Full balance", R"({"requested_amount":10000,"full_remaining":true})", 10000, 0},
      {"the switch", TDutchPayService::BuildAmountQuote(4000, 10000, true), "full", "Full balance",
       R"({"requested_amount":4000,"full_remaining":true})", 4000, 6000},
      {"one share of three", TDutchPayService::BuildEqualSharesQuote(3, 1, 10000, 0, false), "equal_split",
       "1/3 shares", R"({"guest_count":3,"share_count":1})", 3334, 6666},
      {"the last share", TDutchPayService::BuildEqualSharesQuote(3, 1, 3333, 2, false), "full",
       "1/3 shares (balance)", R"({"guest_count":3,"share_count":1,"full_remaining":true})", 3333, 0},
      {"shares beyond the rest keep the asked count in the meta data",
       TDutchPayService::BuildEqualSharesQuote(3, 5, 6666, 1, false), "full", "5/3 shares (balance)",
       R"({"guest_count":3,"share_count":5,"full_remaining":true})", 6666, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.quote.SettlementKind, c.kind);
    EXPECT_EQ(c.quote.Label, c.label);
    EXPECT_EQ(c.quote.MetaJson, c.meta);
    EXPECT_EQ(c.quote.PayAmount, c.pay);
    EXPECT_EQ(c.quote.Subtotal, c.pay);
    EXPECT_EQ(c.quote.BalanceAfter, c.after);
    EXPECT_EQ(c.quote.TaxAmount, 0);
    EXPECT_TRUE(c.quote.TaxLines.empty());
  }
  // A label takes its language when the quote is built, so new quotes are made inside this scope
  // rather than reusing the table's.
  TThreadAppLangScope korean(TAppLang::Korean);
  EXPECT_EQ(TDutchPayService::BuildEqualSharesQuote(4, 2, 10000, 0, false).Label, "2/4인분");
  EXPECT_EQ(TDutchPayService::BuildAmountQuote(10000, 10000, false).Label, "잔액 전액");
}

TEST_F(DutchPayServiceTest, AnItemQuoteCarriesItsShareOfTheOrderDiscountAndItsTax) {
  TCartLineList lines;
  lines.push_back(CartLine("a", "Steak", 15000, 1));
  lines.push_back(CartLine("b", "Salad", 5000, 1));
  TOrderDiscountState tenPercent;
  tenPercent.Kind = dkPercent;
  tenPercent.Value = 10;

  // The cart is 20,000 less 10 %, so 18,000. The id "B" finds line "b" without regard to case, and
  // the meta data keeps it as asked. Prices contain the tax: 4,500 * 10 / 110 is 409 after
  // rounding down, and 18,000 less 4,500 leaves 13,500.
  const TDutchPayQuote salad = TDutchPayService().BuildItemQuote("", lines, tenPercent, {{"B", 1}}, 18000, 18000);
  EXPECT_EQ(salad.OrderDiscountShare, 500) << "10 % of 20,000 spread by net: 5,000 of it carries 500";
  EXPECT_EQ(salad.Subtotal, 5000);
  EXPECT_EQ(salad.PayAmount, 4500);
  EXPECT_EQ(salad.TaxAmount, 409);
  ASSERT_EQ(salad.TaxLines.size(), 1u);
  EXPECT_EQ(salad.TaxLines[0].TaxCode, "KR_VAT");
  EXPECT_EQ(salad.TaxLines[0].TaxAmount, 409);
  EXPECT_EQ(salad.SettlementKind, "item_split");
  EXPECT_EQ(salad.Label, "Selected items");
  EXPECT_EQ(salad.BalanceAfter, 13500);
  EXPECT_EQ(salad.MetaJson, R"({"mode":"item","lines":[{"table_order_item_id":"B","qty":1}]})");

  struct TCase {
    const char* name;
    std::vector<TDutchPayLineSelection> selections;
    int64_t balance;
    int64_t pay, tax, share, earlier;
    const char* kind;
    const char* meta;
  };
  // The order discount's share stays the discount given: what earlier
  // payments of the table paid of the items is no discount, and only what
  // the last items take beyond their quote gives back some of the share.
  const TCase cases[] = {
      // 18,000 by the items, but 300 of it was paid by earlier payments: the last items pay what is left.
      {"everything, aligned down to the balance", {{"a", 1}, {"b", 1}}, 17700, 17700, 1609, 2000, 300, "full",
       R"({"mode":"item","lines":[{"table_order_item_id":"a","qty":1},{"table_order_item_id":"b","qty":1}],"full_remaining":true})"},
      {"everything, aligned up to the balance", {{"a", 1}, {"b", 1}}, 18100, 18100, 1645, 1900, 0, "full", nullptr},
      {"items worth more than the balance pay the balance", {{"a", 1}}, 9000, 9000, 818, 1500, 4500, "full", nullptr},
      {"items worth exactly the balance", {{"a", 1}}, 13500, 13500, 1227, 1500, 0, "full", nullptr},
      {"with nothing left nothing is charged", {{"a", 1}}, 0, 0, 0, 1500, 13500, "item_split", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TDutchPayQuote q = TDutchPayService().BuildItemQuote("", lines, tenPercent, c.selections, 0, c.balance);
    EXPECT_EQ(q.PayAmount, c.pay);
    EXPECT_EQ(q.TaxAmount, c.tax);
    // With a payment of 0 there may be no tax line, so the list is tested before its first entry
    // is read.
    EXPECT_EQ(q.TaxAmount, q.TaxLines.empty() ? 0 : q.TaxLines[0].TaxAmount);
    EXPECT_EQ(q.OrderDiscountShare, c.share);
    EXPECT_EQ(q.PaidEarlier, c.earlier);
    EXPECT_EQ(q.Subtotal - q.PaidEarlier - q.LineDiscount - q.OrderDiscountShare, q.PayAmount)
        << "what the payment takes is its items less their discounts and what was paid of them earlier";
    EXPECT_EQ(q.SettlementKind, c.kind);
    EXPECT_EQ(q.BalanceAfter, c.balance - c.pay);
    // A null meta marks a row whose meta data is not compared.
    if (c.meta) EXPECT_EQ(q.MetaJson, c.meta);
  }
  TCartLineList none;
  EXPECT_EQ(TDutchPayService().BuildItemQuote("", none, tenPercent, {}, 0, 100).SettlementKind, "item_split")
      << "an empty cart is never all selected";
}

// With the tax added on top of the prices, what earlier payments paid of
// the items leaves their worth before tax, and the tax follows what the
// payment takes: 1,000 paid earlier of 22,000 is 909 of goods and 91 of tax.
TEST_F(DutchPayServiceTest, InATaxExcludedStoreWhatWasPaidEarlierLeavesTheGoodsAndTheTaxFollows) {
  // A rate of 1000 is 10 % here, and it comes on top of the prices: 20,000 of goods make 22,000 to
  // pay.
  TStoreTaxSettings added;
  added.TaxMode = TStoreTaxMode::tmTaxAdditive;
  TTaxService().SaveIntlTaxSettings(kStore, added, {{"TAX_1", "Sales tax", 1000}});
  TCartLineList lines;
  lines.push_back(CartLine("a", "Steak", 15000, 1));
  lines.push_back(CartLine("b", "Salad", 5000, 1));
  const TDutchPayQuote whole = TDutchPayService().BuildItemQuote("", lines, {}, {{"a", 1}, {"b", 1}}, 0, 22000);
  ASSERT_EQ(whole.PayAmount, 22000);
  ASSERT_GE(whole.TaxAmount, 2000);
  EXPECT_EQ(whole.PaidEarlier, 0);
  // 21,000 holds 21,000 / 1.1 = 19,091 of goods and 1,909 of tax, and 20,000 less 19,091 is the
  // 909 paid earlier. The comparisons allow 1 either way for rounding.
  const TDutchPayQuote q = TDutchPayService().BuildItemQuote("", lines, {}, {{"a", 1}, {"b", 1}}, 0, 21000);
  EXPECT_EQ(q.PayAmount, 21000);
  EXPECT_NEAR(q.TaxAmount, 1909, 1);
  EXPECT_NEAR(q.PaidEarlier, 909, 1);
  EXPECT_NEAR(q.PaidEarlier + whole.TaxAmount - q.TaxAmount, 1000, 1) << "goods and tax not taken make the 1,000";
  EXPECT_EQ(q.OrderDiscountShare, 0) << "no discount was given";
  // Unlike with prices that contain the tax, the tax is added on this side of the sum: 20,000 -
  // 909 + 1,909 = 21,000.
  EXPECT_EQ(q.Subtotal - q.PaidEarlier - q.LineDiscount - q.OrderDiscountShare + q.ServiceCharge + q.TaxAmount,
            q.PayAmount);
}

TEST_F(DutchPayServiceTest, ItemLinesAreClonesWithNewIds) {
  TCartLineList lines;
  lines.push_back(CartLine("Line-A", "Latte", 4500, 3));
  // The list holds pointers, so this reference stays good when another line is added below.
  TCartLine& a = *lines[0];
  a.AutoDiscount.Kind = dkAmount;
  a.AutoDiscount.Value = 100;
  a.ManualDiscount.Kind = dkPercent;
  a.ManualDiscount.Value = 5;
  a.TaxTreatment = TTaxTreatment::ttExempt;
  a.TaxDefinitionId = "def-1";
  a.TaxDefinitionCode = "KR_VAT";
  a.TaxRateBp = 1000;
  a.HasTaxRateBp = true;
  a.IsTakeaway = true;
  a.NetAmount = 999;
  a.AddOption({"g", "large", "Size", "Large", 500, 1});
  a.AddOption({"g2", "shot", "Extra", "Shot", 300, 2});
  lines.push_back(CartLine("b", "Tea", 3000, 1));

  // Ids match without regard to case, and the result points to the line in the cart, not to a
  // copy.
  EXPECT_EQ(TDutchPayService::FindLine(lines, "line-a"), lines[0].get());
  EXPECT_EQ(TDutchPayService::FindLine(lines, "x"), nullptr);
  // Four selections give two lines: a quantity of 0 and an unknown id are left out, and the
  // dropped entry for "b" does not stop the later one from being taken.
  TCartLineList picked =
      TDutchPayService().BuildSelectedLines("", lines, {{"b", 0}, {"missing", 1}, {"LINE-A", 2}, {"b", 1}});
  ASSERT_EQ(picked.size(), 2u);
  const TCartLine& clone = *picked[0];
  EXPECT_NE(clone.LineId, "Line-A");
  EXPECT_NE(picked[1]->LineId, "b");
  EXPECT_EQ(clone.Quantity, 2);
  EXPECT_EQ(clone.MenuId, a.MenuId);
  EXPECT_EQ(clone.MenuName, "Latte");
  EXPECT_EQ(clone.UnitPrice, 4500);
  EXPECT_EQ(clone.AutoDiscount.Value, 66) << "two of the three units carry two thirds of the line's 100, rounded down";
  EXPECT_EQ(clone.ManualDiscount.Kind, dkPercent);
  EXPECT_EQ(clone.TaxTreatment, TTaxTreatment::ttExempt);
  EXPECT_EQ(clone.TaxDefinitionId, "def-1");
  EXPECT_EQ(clone.TaxDefinitionCode, "KR_VAT");
  EXPECT_TRUE(clone.HasTaxRateBp);
  EXPECT_EQ(clone.TaxRateBp, 1000);
  EXPECT_TRUE(clone.IsTakeaway);
  EXPECT_EQ(clone.NetAmount, 0) << "computed amounts are not carried over";
  ASSERT_EQ(clone.Options.size(), 2u);
  EXPECT_EQ(clone.Options[1].OptionItemId, "shot");
  EXPECT_EQ(clone.Options[1].Quantity, 2);
  EXPECT_EQ(picked[1]->MenuName, "Tea");

  TCartLineList pay = TDutchPayService::BuildDutchPayLines("Prepaid", 7000);
  ASSERT_EQ(pay.size(), 1u);
  EXPECT_EQ(pay[0]->MenuId, "dutch_pay");
  EXPECT_EQ(pay[0]->MenuName, "Prepaid");
  EXPECT_EQ(pay[0]->UnitPrice, 7000);
  EXPECT_EQ(pay[0]->Quantity, 1);
  EXPECT_FALSE(pay[0]->LineId.empty());

  TDutchPayRequest request;
  request.Mode = dpmEqualShares;
  const TDutchPayContext context =
      TDutchPayService::BuildContext(request, TDutchPayService::BuildAmountQuote(1, 5, false), "T1");
  EXPECT_TRUE(context.Active);
  EXPECT_EQ(context.Mode, dpmEqualShares);
  EXPECT_EQ(context.TableName, "T1");
  EXPECT_EQ(context.BalanceAfter, 4);
}

TEST_F(DutchPayServiceTest, ItemMetaDataIsReadBackExactlyAndSafely) {
  // The entry with quantity 0 is not written, and the two for "a1" stay apart instead of being
  // added up to 3.
  const std::vector<TDutchPayLineSelection> written = {{"a1", 2}, {"b2", 1}, {"a1", 1}, {"zero", 0}};
  const std::string meta = TDutchPayService::BuildItemMetaJson(written, false);
  EXPECT_EQ(meta,
            R"({"mode":"item","lines":[{"table_order_item_id":"a1","qty":2},{"table_order_item_id":"b2","qty":1},)"
            R"({"table_order_item_id":"a1","qty":1}]})");
  std::vector<TDutchPayLineSelection> read;
  ASSERT_TRUE(TDutchPayService::ParseItemSelections(meta, read));
  EXPECT_EQ(Text(read), "a1:2 b2:1 a1:1") << "in order, duplicates kept";

  struct TCase {
    const char* name;
    std::string meta;
    bool ok;
    const char* selections;
  };
  // Item meta data as this program writes it, and beside it what it never writes.
  const std::string item = R"({"mode":"item","lines":[{"table_order_item_id":"x","qty":1}])";
  // Sixty arrays inside each other: well-formed JSON, so that depth is the reason for the refusal.
  // The item text above lacks its closing brace, which lets the rows add a key before closing it.
  const std::string deep = std::string(60, '[') + std::string(60, ']');
  // The first two rows hold a valid selection, yet the whole text is refused, for its depth and
  // for its 2 MiB note. Entries with an unusable quantity are skipped one by one, and the text
  // counts as read if at least one is left: "z:4" survives beside "2" and 1.5.
  const TCase cases[] = {
      {"nested deeper than item meta data is", item + R"(,"note":)" + deep + "}", false, ""},
      {"larger than item meta data is", item + R"(,"note":")" + std::string(2 * 1024 * 1024, 'n') + R"("})", false,
       ""},
      {"spaces after the colons",
       R"({"mode":"item","lines":[{"table_order_item_id": "x","qty": 3}],"full_remaining":true})", true, "x:3"},
      {"with the remaining amount added", R"({"mode":"item","lines":[{"table_order_item_id":"x","qty":1}],"remaining_after":0})",
       true, "x:1"},
      {"no item key", R"({"requested_amount":3000})", false, ""},
      {"blank", "  ", false, ""},
      {"not JSON", R"({"table_order_item_id":"x","qty":2)", false, ""},
      {"only quantities of 0 or less", R"({"lines":[{"table_order_item_id":"x","qty":0},{"table_order_item_id":"y","qty":-2}]})",
       false, ""},
      {"a quantity that is no whole number is skipped",
       R"({"lines":[{"table_order_item_id":"x","qty":"2"},{"table_order_item_id":"y","qty":1.5},{"table_order_item_id":"z","qty":4}]})",
       true, "z:4"},
  };
  for (const TCase& c : cases) {
    // Starts with an entry, so that the empty results also show that a refused text clears the
    // caller's list.
    std::vector<TDutchPayLineSelection> out = {{"stale", 9}};
    EXPECT_EQ(TDutchPayService::ParseItemSelections(c.meta, out), c.ok) << c.name;
    EXPECT_EQ(Text(out), c.selections) << c.name;
  }

  // An id that is not plain text stays one id; it cannot add a pair of its own.
  const std::string forged = R"(x","qty":99},{"table_order_item_id":"victim)";
  // Pasted in unescaped, this id would end early with a quantity of 99 and open a second entry.
  // read still holds three selections from above, so its size of 1 shows that they were replaced
  // too.
  const std::string safe = TDutchPayService::BuildItemMetaJson({{forged, 1}}, true);
  ASSERT_TRUE(TDutchPayService::ParseItemSelections(safe, read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].TableOrderItemId, forged);
  EXPECT_EQ(read[0].Quantity, 1);
}

TEST_F(DutchPayServiceTest, ItemEntriesAreCheckedAgainstTheStoredPaidQuantities) {
  DbWrite([] {
    TTableLayoutRepository().EnsureSchema();
    TTableLayoutRepository().SeedDefaultHall(kStore);
  });
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('ord', :s, 'x')", {{"s", kStore}});
  TCartLineList saved;
  saved.push_back(CartLine("i-steak", "Steak", 15000, 2));
  saved.push_back(CartLine("i-salad", "Salad", 5000, 1));
  TTableOrderRepository repo;
  DbWrite([&] { repo.SaveActiveTableOrderOrRaise(kStore, kTable, "ord", 2, 35000, {}, saved); });
  // Marks the salad paid in the database alone; saved still shows it unpaid, which lets the checks
  // below tell the stored quantity from the cart's.
  DbWrite([&] { repo.AddPaidQuantity("i-salad", 1); });
  TActiveTableOrderSnapshot s;
  repo.LoadActiveTableOrder(kTable, s);

  TDutchPayService service;
  // Still the full 35,000: a paid quantity by itself does not lower the balance.
  EXPECT_EQ(service.GetTableBalance(kTable), 35000);
  EXPECT_EQ(service.GetTableBalance("nope"), 0);
  // The screen's cart may still show a line another terminal has paid meanwhile.
  EXPECT_EQ(service.GetUnpaidQuantity(s.TableOrderId, saved, "i-salad"), 0);
  EXPECT_EQ(service.GetUnpaidQuantity("", saved, "i-salad"), 1) << "without a table order the cart decides";
  EXPECT_EQ(service.GetUnpaidQuantity(s.TableOrderId, saved, "i-steak"), 2);
  EXPECT_EQ(service.GetUnpaidQuantity(s.TableOrderId, saved, "missing"), 0);

  struct TCase {
    std::vector<TDutchPayLineSelection> selections;
    const char* message;
  };
  // Each refusal names its reason, and zero quantities do not count as a selection: in the last
  // row the paid salad at 0 is ignored and "I-STEAK" matches "i-steak". Two steaks are unpaid, so
  // 3 is refused and 2 passes.
  const TCase cases[] = {
      {{{"missing", 1}}, "The selected item was not found."},
      {{{"i-salad", 1}}, "Salad is already paid."},
      {{{"i-steak", 3}}, "The quantity of Steak is more than the unpaid quantity."},
      {{{"i-steak", 0}}, "Select the items to pay."},
      {{}, "Select the items to pay."},
      {{{"i-salad", 0}, {"I-STEAK", 2}}, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(service.ValidateItemSelections(saved, s.TableOrderId, c.selections), c.message) << c.message;
  EXPECT_EQ(service.GetPaidShareCount(s.TableOrderId), 0);
  EXPECT_EQ(service.GetEqualSplitGuestCount(s.TableOrderId), 0);
}

}  // namespace
}  // namespace varnel::test
