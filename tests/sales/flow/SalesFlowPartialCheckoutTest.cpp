// Paying a table in parts: every mix of pre-payments, equal, amount and item
// splits and the balance, in cash and by card, ends with paid parts that sum
// to the table and carry its tax exactly (checked in the sqlite3 shell); card
// parts are prepared before the terminal and kept for recovery when the
// write after the approval fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>

#include "core/SalesSyncSignal.h"
#include "core/StrUtils.h"
#include "data/OrderRepository.h"
#include "i18n/MoneyFormat.h"
#include "sales/flow/TablePartsTestSupport.h"

namespace varnel::test {
namespace {

// One payment of a scenario. 'P' pre-payment of amount, 'E' equal shares
// (shares of guests), 'A' an amount split, 'I' items (menus and quantities,
// "*" for all that is left), 'B' the balance.
struct TPart {
  // Pay switches on this letter. Its default branch handles 'I', so an unlisted letter would also
  // be paid as an item split.
  char kind;
  bool card;
  // The scenario tables fill these fields by position, so their order matters: {'E', true, 0, 7,
  // 2} is an equal split by card with no amount, seven guests and two shares. Inserting a field in
  // the middle would silently shift the values in the tables below.
  int64_t amount = 0;
  int32_t guests = 0;
  int32_t shares = 0;
  std::vector<std::pair<std::string, int32_t>> items = {};
};

struct TScenario {
  // A bare pointer that the scenario does not own. It is read when the test is named and when it
  // is printed, so the text must outlive the test run. Literals do, and RandomSplits keeps its
  // built names in a static deque for this reason.
  const char* name;
  std::vector<TPart> parts;
  // Prices of the table when it is not the standard one: menu, price, quantity.
  std::vector<std::tuple<std::string, int64_t, int32_t>> table = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. Without it a failing parameter would be printed as raw bytes instead of the scenario's
// name.
std::ostream& operator<<(std::ostream& os, const TScenario& s) { return os << s.name; }

class TablePartsScenarioTest : public TablePartsTest, public ::testing::WithParamInterface<TScenario> {
 protected:
  // Trimming removes the line end after the shell's output, so a result can be compared with plain
  // text, and a query that gives an empty string compares equal to "".
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }

  // Pays one part through the fixture's helper for its kind. Quotes for equal and amount splits
  // are worked out here from Balance() at the time of the call, so the caller must have reloaded
  // the table after the part before.
  TPartialSettlementResult Pay(const TPart& part) {
    switch (part.kind) {
      case 'P':
        return PrePay(part.amount, part.card);
      case 'B':
        return PayBalance(part.card);
      case 'E': {
        TDutchPayRequest request = Request(dpmEqualShares);
        request.GuestCount = part.guests;
        request.ShareCount = part.shares;
        // The count of shares already paid goes into the quote, so that a run of equal shares is
        // worked out as one split. For seven guests paying 2, 2, 2 and 1 shares, the last call has
        // to know that six are gone.
        const TDutchPayQuote quote = TDutchPayService::BuildEqualSharesQuote(
            part.guests, part.shares, Balance(), flow->DutchPayService->GetPaidShareCount(tableOrderId), false);
        return PaySplit(request, quote, part.card);
      }
      case 'A': {
        const TDutchPayRequest request = Request(dpmAmount);
        return PaySplit(request, TDutchPayService::BuildAmountQuote(part.amount, Balance(), false), part.card);
      }
      default: {
        TDutchPayRequest request = Request(dpmItems);
        // The selections must be in the request before ItemQuote reads it, and the same request
        // then goes to PaySplit, so the quoted items and the items marked paid are the same ones.
        request.Selections = Pick(part.items);
        return PaySplit(request, ItemQuote(request), part.card);
      }
    }
  }
};

// Opens a table, pays the scenario's parts in turn and checks the state after each one, then
// queries the finished database. The loop asserts with ASSERT where a failed step would make the
// later parts meaningless.
TEST_P(TablePartsScenarioTest, ThePaidPartsAddUpToTheTableAndItsTax) {
  const TScenario& scenario = GetParam();
  if (scenario.table.empty()) {
    OpenTable();
  } else {
    for (const auto& [menu, price, qty] : scenario.table) {
      Menu(menu, menu, price);
      Add(menu, menu, price, qty);
    }
    // The cart has to be saved before the reload, because every part is paid on the stored table
    // order. The three guests given here are only the table's head count; an equal split brings
    // its own.
    flow->SaveTableCart(kStore, kTable, 3);
    Reload();
  }
  // Both ids are copied while the table is open. The queries after the loop run on a closed table,
  // when the fixture's current table order can no longer be relied on to name this one.
  const std::string id = tableOrderId;
  const std::string linkedOrder = flow->OrderId;
  const int64_t total = Count("SELECT total_amount FROM table_orders WHERE table_order_id = :id", {{"id", id}});

  for (size_t i = 0; i < scenario.parts.size(); ++i) {
    const TPart& part = scenario.parts[i];
    SCOPED_TRACE("part " + std::to_string(i + 1) + " " + std::string(1, part.kind) + (part.card ? " card" : " cash"));
    ASSERT_TRUE(Reload()) << "the table is still open";
    const TPartialSettlementResult result = Pay(part);
    ASSERT_FALSE(result.OrderId.empty());
    // What is left is worked out from the stored rows and not taken from the result under test:
    // 33,000 with one paid part of 10,000 leaves 23,000. COALESCE turns the sum over no paid parts
    // into 0, which would otherwise be NULL.
    const int64_t remaining = Count("SELECT total_amount FROM table_orders WHERE table_order_id = :id", {{"id", id}}) -
                              Count("SELECT COALESCE(SUM(total_amount), 0) FROM orders WHERE parent_table_order_id = "
                                    ":id AND payment_status = 'paid'",
                                    {{"id", id}});
    EXPECT_EQ(result.RemainingAmount, std::max<int64_t>(remaining, 0));
    // Reaching zero is not enough to close a table: a pre-payment leaves it open. After 20,000 and
    // 13,000 paid ahead on 33,000 nothing remains, yet the status must stay active until the
    // balance of 0 is paid.
    const bool closes = remaining <= 0 && part.kind != 'P';
    EXPECT_EQ(result.TableOrderClosed, closes);
    EXPECT_EQ(Status(), closes ? "closed" : "active");
    // This also checks the scenario itself. Parts that add up to less than the table, or reach it
    // too early, fail here, so a new scenario must end exactly with its last part.
    EXPECT_EQ(closes, i + 1 == scenario.parts.size()) << "only the last part closes the table";
    // No write transaction may be left open between parts, or the next part would start inside the
    // one before.
    EXPECT_FALSE(dmDatabase->IsWriteActive());
  }

  // What a store's accountant would ask of the database afterwards.
  const std::string paid = "FROM orders o WHERE parent_table_order_id = '" + id + "' AND payment_status = 'paid'";
  EXPECT_EQ(Shell("SELECT SUM(total_amount) " + paid), std::to_string(total)) << "the parts sum to the table";
  // Each tax code and rate is summed over the paid parts and compared with the lines of the
  // table's linked order. Rounding within one part is therefore allowed only if another part makes
  // up for it in the same code.
  EXPECT_EQ(Shell("SELECT l.tax_code || '|' || l.rate_bp || '|' || SUM(l.base_amount) || '|' || SUM(l.tax_amount) "
                  "FROM order_tax_lines l JOIN orders o ON o.order_id = l.order_id WHERE "
                  "o.parent_table_order_id = '" +
                  id + "' AND o.payment_status = 'paid' GROUP BY l.tax_code, l.rate_bp ORDER BY l.tax_code"),
            Shell("SELECT tax_code || '|' || rate_bp || '|' || base_amount || '|' || tax_amount FROM order_tax_lines "
                  "WHERE order_id = '" +
                  linkedOrder + "' ORDER BY tax_code"))
      << "their tax adds up to the table's, code by code";
  EXPECT_EQ(Shell("SELECT SUM(tax_amount) " + paid),
            Shell("SELECT tax_amount FROM orders WHERE order_id = '" + linkedOrder + "'"));
  EXPECT_EQ(Shell("SELECT COUNT(*) " + paid), std::to_string(scenario.parts.size()));
  const bool itemParts =
      std::any_of(scenario.parts.begin(), scenario.parts.end(), [](const TPart& p) { return p.kind == 'I'; });
  // The query lists only the parts whose amount differs from base plus tax, written as
  // amount<>sum, so a failure names the amounts that are off. With no such part GROUP_CONCAT gives
  // NULL, which IFNULL turns into the expected empty string. Scenarios with item parts are left
  // out of this check.
  if (!itemParts)
    EXPECT_EQ(Shell("SELECT IFNULL(GROUP_CONCAT(o.total_amount || '<>' || (SELECT IFNULL(SUM(l.base_amount + "
                    "l.tax_amount), 0) FROM order_tax_lines l WHERE l.order_id = o.order_id)), '') " +
                    paid +
                    " AND o.total_amount <> (SELECT IFNULL(SUM(l.base_amount + l.tax_amount), 0) FROM "
                    "order_tax_lines l WHERE l.order_id = o.order_id)"),
              "")
        << "each part's tax lines make up its amount";
  // The plain count and the distinct count must both equal the number of parts. Two settlements
  // for one order would raise the first above the second, and a part without a settlement would
  // lower both.
  EXPECT_EQ(Shell("SELECT COUNT(*) || '|' || COUNT(DISTINCT order_id) FROM table_order_settlements WHERE "
                  "table_order_id = '" +
                  id + "'"),
            std::to_string(scenario.parts.size()) + "|" + std::to_string(scenario.parts.size()))
      << "one settlement row per part";
  EXPECT_EQ(Shell("SELECT SUM(p.amount) FROM order_payments p JOIN orders o ON o.order_id = p.order_id WHERE "
                  "o.parent_table_order_id = '" +
                  id + "'"),
            std::to_string(total))
      << "nothing paid twice";
  // The linked order holds the table's items and tax but takes no money itself. A payment row on
  // it would count the table a second time beside its parts.
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM order_payments WHERE order_id = '" + linkedOrder + "'"), "0");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_order_items WHERE table_order_id = '" + id +
                  "' AND paid_quantity > quantity"),
            "0");
  // DISTINCT has to leave exactly one row, so this single comparison holds for every paid part:
  // one part in another state would add a second line.
  EXPECT_EQ(Shell("SELECT DISTINCT order_status || '|' || receipt_issued || '|' || order_type " + paid),
            "completed|1|table");
  EXPECT_EQ(Shell("SELECT SUM(s.quoted_amount) FROM table_order_settlements s WHERE s.table_order_id = '" + id + "'"),
            std::to_string(total));
  // The linked order becomes SETTLED while its payment status stays pending. Sums over paid orders
  // therefore count the parts and not the whole table again.
  EXPECT_EQ(Shell("SELECT order_status || '|' || payment_status FROM orders WHERE order_id = '" + linkedOrder + "'"),
            "SETTLED|pending")
      << "the table's own order is settled by its parts";
  EXPECT_EQ(Shell("SELECT status FROM table_orders WHERE table_order_id = '" + id + "'"), "closed");
  // Holds for every attempt in the database, so a card part that was approved but not finalized
  // would show up here, as would an attempt left without approval.
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM payment_attempts WHERE finalization_status <> 'finalized' OR "
                  "approval_status <> 'approved'"),
            "0");
  EXPECT_TRUE(TPaymentAttemptRepository::ListRecoveryAttemptIds().empty());
}

// Except where a scenario brings its own prices, the parts are chosen for a table of 33,000, as in
// 7,001 + 9,999 + 16,000. In the scenario of items worth more than what is left, 10,000 is paid
// ahead and then all items are picked, so the items must take only the remaining 23,000.
const TScenario kScenarios[] = {
    {"PrePaymentsThenTheBalance", {{'P', false, 10000}, {'P', true, 10000}, {'B', false}}},
    {"PrePaymentsThenTheBalanceByCard", {{'P', true, 10000}, {'P', false, 10000}, {'B', true}}},
    {"EqualSharesOfThree", {{'E', false, 0, 3, 1}, {'E', true, 0, 3, 1}, {'E', false, 0, 3, 1}}},
    {"EqualSharesOfSevenTwoAtATime",
     {{'E', true, 0, 7, 2}, {'E', false, 0, 7, 2}, {'E', true, 0, 7, 2}, {'E', false, 0, 7, 1}}},
    {"Amounts", {{'A', false, 7001}, {'A', true, 9999}, {'A', true, 16000}}},
    {"ItemsThenTheRest", {{'I', false, 0, 0, 0, {{"m-latte", 1}}}, {'I', true, 0, 0, 0, {{"m-cake", 2}}},
                          {'I', false, 0, 0, 0, {{"*", 0}}}}},
    {"ItemsThenTheBalance", {{'I', true, 0, 0, 0, {{"m-tea", 1}, {"m-latte", 2}}}, {'B', false}}},
    {"EverythingMixed",
     {{'P', false, 5000}, {'I', true, 0, 0, 0, {{"m-tea", 1}}}, {'E', false, 0, 2, 1}, {'A', true, 3000}, {'B', true}}},
    {"ItemsWorthMoreThanWhatIsLeft", {{'P', true, 10000}, {'I', false, 0, 0, 0, {{"*", 0}}}}},
    {"ThePrePaymentCoversTheTableAndTheBalanceOfZeroClosesIt", {{'P', false, 20000}, {'P', true, 13000}, {'B', false}}},
    {"TheBalanceOfATableWithNothingPaid", {{'B', false}}},
    {"TheBalanceOfATableWithNothingPaidByCard", {{'B', true}}},
    // 6 of 22 carries 0.55 of a 2 tax: rounded half up, three parts would carry 3.
    {"SmallAmountsNeverCarryMoreThanTheTax",
     {{'A', false, 6}, {'A', true, 6}, {'A', false, 6}, {'B', false}},
     {{"m-gum", 22, 1}}},
    // 136 + 136 + 91 of VAT by the items, 364 on the whole: the last item carries what is left.
    {"ItemsOneByOneCarryTheTablesTax",
     {{'I', false, 0, 0, 0, {{"m-a", 1}}}, {'I', true, 0, 0, 0, {{"m-a", 1}}}, {'I', false, 0, 0, 0, {{"m-b", 1}}}},
     {{"m-a", 1500, 2}, {"m-b", 1000, 1}}},
    {"ManySmallPrePayments", {{'P', false, 6}, {'P', false, 6}, {'P', false, 6}, {'B', true}}, {{"m-gum", 22, 1}}},
    // The first four parts leave 3 of the 2,882 VAT: the 39 carries 36 + 3 and the closing 5 carries 5 + 0.
    {"APartLeftWithLittleTaxStillAddsUp",
     {{'P', false, 2000}, {'A', true, 13656}, {'P', false, 1000}, {'A', false, 15000}, {'A', true, 39}, {'B', false}},
     {{"m-set", 31700, 1}}},
};

// The scenario's name becomes part of the test's name, so it must be unique in its table and hold
// only letters and digits; GoogleTest rejects duplicates and other characters.
INSTANTIATE_TEST_SUITE_P(Scenarios, TablePartsScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<TScenario>& info) { return std::string(info.param.name); });

// Tables of random prices paid in random pre-payments and amount splits, then
// the balance; the same tables on every run.
std::vector<TScenario> RandomSplits() {
  // The scenarios keep pointers into these strings. A deque does not move its elements when it
  // grows at the end, whereas a vector would, and short strings hold their characters inside the
  // object. Being static, the names also outlive this function and exist by its first call.
  static std::deque<std::string> names;
  std::vector<TScenario> out;
  // The fixed seed makes the draws repeatable. The engine's numbers are set by the C++ standard
  // but the distributions are not, so another standard library may turn the same seed into other
  // prices; the checks do not depend on particular values.
  std::mt19937_64 random(20250602);
  for (int t = 0; t < 12; ++t) {
    const int64_t price = std::uniform_int_distribution<int64_t>(7, 99999)(random);
    const int32_t qty = static_cast<int32_t>(std::uniform_int_distribution<int>(1, 3)(random));
    int64_t left = price * qty;
    TScenario scenario{nullptr, {}, {{"m-random", price, qty}}};
    const int parts = std::uniform_int_distribution<int>(1, 6)(random);
    // Stopping at 1 keeps something for the balance. With 2 left, either way of drawing gives a
    // part of 1, the rest is 1 and the loop ends. Each amount is below what is left, so no part
    // before the balance reaches zero, which the test requires.
    for (int p = 0; p < parts && left > 1; ++p) {
      // Mostly sizeable parts, now and then a very small one.
      const int64_t most = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? std::min<int64_t>(left - 1, 50)
                                                                                 : left / 2;
      // The lower bound is 1 because a part must pay something, and the upper bound may not fall
      // below it: the distribution is undefined when its range is reversed.
      const int64_t amount = std::uniform_int_distribution<int64_t>(1, std::max<int64_t>(most, 1))(random);
      const bool prePayment = std::uniform_int_distribution<int>(0, 1)(random) == 0;
      // Parts alternate between cash and card, starting with cash. The balance below goes by card
      // on every even table, so both ways of paying also close tables.
      scenario.parts.push_back({prePayment ? 'P' : 'A', p % 2 == 1, amount});
      left -= amount;
    }
    scenario.parts.push_back({'B', t % 2 == 0});
    // The table's index keeps the name unique even if two tables come to the same total; the total
    // is there to help when a run fails.
    names.push_back("Table" + std::to_string(t) + "Of" + std::to_string(price * qty));
    scenario.name = names.back().c_str();
    out.push_back(std::move(scenario));
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(RandomSplits, TablePartsScenarioTest, ::testing::ValuesIn(RandomSplits()),
                         [](const ::testing::TestParamInfo<TScenario>& info) { return std::string(info.param.name); });

// A discounted line of three lattes paid by items in every order of its
// parts, then the cake beside it: each part pays what its units owe of the
// line, the parts add up to the line, the cake pays its own price and
// nothing more, and the table shown between the parts owes its balance.
struct TDiscountedWay {
  // The name follows the same rule as a scenario's: a pointer not owned here, and unique letters
  // and digits, as it names the test.
  const char* name;
  int64_t price;
  TDiscountKind kind;
  int64_t value;
  // With 0 the discount belongs to the whole line and is divided over its units. With a minimum it
  // applies in full once that many units are reached: 1,000 off from two leaves one unit at 5,500
  // and two at 10,000.
  int32_t minQuantity;
  std::vector<int32_t> way;  // units of the latte paid in each part
  int32_t refusedPart = 0;   // 1-based: the part that cannot be paid so (0: none)
  // The exact amount of each part, or empty where only the general rules are checked: the sum, the
  // upper limit and the tax.
  std::vector<int64_t> owed = {};
};

std::ostream& operator<<(std::ostream& os, const TDiscountedWay& w) { return os << w.name; }

class DiscountedItemPartsTest : public TablePartsTest, public ::testing::WithParamInterface<TDiscountedWay> {};

// Pays the lattes in the given steps, then the cake. Every step compares the total on the screen,
// the quote and the stored order, so a rounding rule that differed between them would show at the
// part where it starts.
TEST_P(DiscountedItemPartsTest, EachPartPaysWhatItsUnitsOweAndTheRestIsLeftExactly) {
  const TDiscountedWay& c = GetParam();
  TLineDiscountState discount;
  discount.Kind = c.kind;
  discount.Value = c.value;
  discount.MinQuantity = c.minQuantity;
  OpenDiscountedTable(c.price, discount);
  const std::string id = tableOrderId;
  const std::string linkedOrder = flow->OrderId;
  // Read before the first part, while all three lattes are unpaid. It is the target that the paid
  // parts must add up to.
  const int64_t latteOwed = flow->Cart->Lines[0]->NetLineAmount();
  const int64_t total = Count("SELECT total_amount FROM table_orders WHERE table_order_id = :id", {{"id", id}});
  ASSERT_EQ(total, latteOwed + 6000);

  int64_t lattePaid = 0;
  int32_t unitsPaid = 0;
  std::vector<int64_t> parts;
  for (size_t i = 0; i < c.way.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i + 1));
    ASSERT_TRUE(Reload());
    TCartTotals shown;
    flow->GetCartTotals(shown);
    EXPECT_EQ(shown.Total, Balance()) << "the lattes left owe the rest of what the line owed";
    TDutchPayRequest request = Request(dpmItems);
    request.Selections = Pick({{"m-latte", c.way[i]}});
    const TDutchPayQuote quote = ItemQuote(request);
    // An empty text means the selection can be paid. The quote alone cannot tell, since a refused
    // selection and a fully comped one both quote 0.
    const std::string refusal =
        flow->DutchPayService->ValidateItemSelections(flow->Cart->Lines, tableOrderId, request.Selections);
    if (static_cast<int32_t>(i + 1) == c.refusedPart) {
      const std::string text = "The discount of Latte cannot be divided at this quantity. Choose another quantity "
                               "or pay the rest of it together.";
      EXPECT_EQ(refusal, text);
      EXPECT_EQ(quote.PayAmount, 0);
      const int64_t settlements = Count("SELECT COUNT(*) FROM table_order_settlements");
      // The refusal must also come from the payment itself, with the same text, in case a caller
      // skips the validation. Odd parts go in cash and even ones by card, so the table below
      // covers both: one way is refused at its second part, two at their first.
      EXPECT_EQ(ErrorOf([&] { PaySplit(request, quote, i % 2 == 1); }), text);
      EXPECT_EQ(Count("SELECT COUNT(*) FROM table_order_settlements"), settlements) << "nothing is written";
      EXPECT_EQ(Rows("SELECT paid_quantity FROM table_order_items WHERE menu_id = 'm-latte'"),
                std::to_string(unitsPaid));
      // The rest of the way cannot be paid after a refusal, so the closing checks are skipped.
      return;
    }
    ASSERT_EQ(refusal, "");
    const TPartialSettlementResult result = PaySplit(request, quote, i % 2 == 1);
    const int64_t paid = Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", result.OrderId}});
    EXPECT_EQ(paid, quote.PayAmount);
    EXPECT_GT(paid, 0);
    // Units may cost less because of the discount but not more than undiscounted: a later part
    // must not be charged for a discount that an earlier part took.
    EXPECT_LE(paid, c.price * c.way[i]) << "never more than the units' own price";
    parts.push_back(paid);
    lattePaid += paid;
    unitsPaid += c.way[i];
  }
  // Getting here means no part was refused. A way that expects a refusal at a part it does not
  // have fails instead of passing unnoticed.
  ASSERT_EQ(c.refusedPart, 0);
  if (!c.owed.empty()) EXPECT_EQ(parts, c.owed);
  EXPECT_EQ(lattePaid, latteOwed) << "the parts together pay the line";

  // The cake, paid last, pays its own price: nothing of the lattes is left over.
  const TPartialSettlementResult cake = PayItemsInCash("m-cake", 1);
  EXPECT_EQ(Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", cake.OrderId}}), 6000);
  EXPECT_TRUE(cake.TableOrderClosed);
  EXPECT_EQ(Count("SELECT SUM(total_amount) FROM orders WHERE parent_table_order_id = :id AND payment_status = "
                  "'paid'",
                  {{"id", id}}),
            total);
  EXPECT_EQ(Count("SELECT SUM(tax_amount) FROM orders WHERE parent_table_order_id = :id AND payment_status = 'paid'",
                  {{"id", id}}),
            Count("SELECT tax_amount FROM orders WHERE order_id = :id", {{"id", linkedOrder}}))
      << "and carry the table's tax";
}

// A part pays what the units up to and including it owe, less what the units before it owed. For
// 1,000 off three at 5,500, one unit owes 5,167, two owe 10,334 and three 15,500, so single units
// pay 5,167, 5,167 and 5,166. A part is refused when it or the rest would come out negative: 1,500
// off from two at 1,000 makes one unit owe 1,000 and two only 500, so the second would pay -500.
const TDiscountedWay kDiscountedWays[] = {
    {"AmountOneThenTwo", 5500, dkAmount, 1000, 0, {1, 2}, 0, {5167, 10333}},
    {"AmountTwoThenOne", 5500, dkAmount, 1000, 0, {2, 1}, 0, {10334, 5166}},
    {"AmountOneByOne", 5500, dkAmount, 1000, 0, {1, 1, 1}, 0, {5167, 5167, 5166}},
    {"AmountAllAtOnce", 5500, dkAmount, 1000, 0, {3}, 0, {15500}},
    {"PercentOneThenTwo", 1005, dkPercent, 15, 0, {1, 2}},
    {"PercentTwoThenOne", 1005, dkPercent, 15, 0, {2, 1}},
    {"PercentOneByOne", 1005, dkPercent, 15, 0, {1, 1, 1}, 0, {854, 854, 855}},
    {"FromTwoOneThenTwo", 5500, dkAmount, 1000, 2, {1, 2}, 0, {5500, 10000}},
    {"FromTwoTwoThenOne", 5500, dkAmount, 1000, 2, {2, 1}, 0, {10000, 5500}},
    {"FromTwoOneByOne", 5500, dkAmount, 1000, 2, {1, 1, 1}, 0, {5500, 4500, 5500}},
    {"PercentFromTwoOneByOne", 5500, dkPercent, 10, 2, {1, 1, 1}},
    {"FromThreeOneByOne", 5500, dkAmount, 1000, 3, {1, 1, 1}, 0, {5500, 5500, 4500}},
    {"FromThreeTwoThenOne", 5500, dkAmount, 1000, 3, {2, 1}, 0, {11000, 4500}},
    // 1,500 off two of 1,000: one unit alone cannot carry it once one is paid.
    {"LargeFromTwoOneByOne", 1000, dkAmount, 1500, 2, {1, 1, 1}, 2},
    {"LargeFromTwoOneThenTwo", 1000, dkAmount, 1500, 2, {1, 2}, 0, {1000, 500}},
    // 2,500 off two of 1,000: two units owe less than nothing, so only all three at once.
    {"LargerFromTwoOneFirst", 1000, dkAmount, 2500, 2, {1, 2}, 1},
    {"LargerFromTwoTwoFirst", 1000, dkAmount, 2500, 2, {2, 1}, 1},
    {"LargerFromTwoAllAtOnce", 1000, dkAmount, 2500, 2, {3}, 0, {500}},
};

INSTANTIATE_TEST_SUITE_P(Ways, DiscountedItemPartsTest, ::testing::ValuesIn(kDiscountedWays),
                         [](const ::testing::TestParamInfo<TDiscountedWay>& info) {
                           return std::string(info.param.name);
                         });

class TablePartsCheckoutTest : public TablePartsTest {
 protected:
  // Joins the state of one attempt into a single text. In SQL, joining with NULL gives NULL, so
  // without IFNULL an attempt that has no message yet would lose all its other values too.
  std::string Attempt(const std::string& id) {
    return Rows(
        "SELECT amount || '|' || approval_status || '|' || finalization_status || '|' || recovery_status || '|' || "
        "IFNULL(response_message, '') FROM payment_attempts WHERE payment_attempt_id = :id",
        {{"id", id}});
  }
  // Counts the settlements of all tables, so a row written by mistake to another table is noticed
  // as well.
  int64_t Settlements() { return Count("SELECT COUNT(*) FROM table_order_settlements"); }
};

// A pre-payment of the full 33,000 leaves the table active, and the balance of 0 that follows is
// what closes it. The tax went with the pre-payment, 33,000 / 11 = 3,000, so the closing order has
// an item line but no tax line.
TEST_F(TablePartsCheckoutTest, APrePaymentNeverClosesTheTable) {
  OpenTable();
  TPartialSettlementResult result = PrePay(33000, false);
  EXPECT_FALSE(result.TableOrderClosed);
  EXPECT_EQ(result.RemainingAmount, 0);
  EXPECT_EQ(Status(), "active");
  EXPECT_TRUE(flow->IsPrepaidInFull(kTable));
  EXPECT_EQ(Rows("SELECT meta_json, quoted_amount FROM table_order_settlements"),
            R"({"pre_payment_amount":33000,"remaining_after":0}|33000)");
  EXPECT_EQ(Rows("SELECT l.tax_amount FROM order_tax_lines l JOIN orders o ON o.order_id = l.order_id WHERE "
                 "o.order_id = :id",
                 {{"id", result.OrderId}}),
            "3000")
      << "a pre-payment of everything carries all the tax";

  result = PayBalance(false);
  EXPECT_TRUE(result.TableOrderClosed);
  EXPECT_EQ(Status(), "closed");
  EXPECT_EQ(Rows("SELECT total_amount, settlement_kind FROM orders WHERE order_id = :id", {{"id", result.OrderId}}),
            "0|balance_pay");
  EXPECT_EQ(Rows("SELECT menu_name_snapshot FROM order_items WHERE order_id = :id", {{"id", result.OrderId}}),
            "결제완료");
  EXPECT_EQ(Rows("SELECT meta_json FROM table_order_settlements WHERE order_id = :id", {{"id", result.OrderId}}),
            R"({"balance_amount":0,"zero_balance_close":true,"had_prior_partial":true,"remaining_after":0})");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_tax_lines WHERE order_id = :id", {{"id", result.OrderId}}), 0);
}

// With nothing paid before, the balance is stored as a full sale of the cart: 3 x 3,000 + 5,000 =
// 14,000, with 14,000 / 11 = 1,273 of tax after rounding. The bagel is tracked with 10 in stock
// and drops to 7, and the event is keyed by the table order, not by the paying order.
TEST_F(TablePartsCheckoutTest, ACashBalanceOfAFreshTableIsTheCartAndTakesTheStockUnderTheTableOrder) {
  Menu("m-bagel", "Bagel", 3000, 10);
  Add("m-bagel", "Bagel", 3000, 3);
  Add("m-tea", "Tea", 5000, 1);
  flow->SaveTableCart(kStore, kTable, 2);
  Reload();
  // The ids are taken before the payment, to show afterwards that the paying order did not take
  // over the table's own item rows.
  const std::vector<std::string> itemIds = {flow->Cart->Lines[0]->LineId, flow->Cart->Lines[1]->LineId};
  TPartialSettlementResult result = PayBalance(false);
  EXPECT_TRUE(result.TableOrderClosed);
  EXPECT_EQ(Rows("SELECT settlement_kind, total_amount, tax_amount, subtotal_amount FROM orders WHERE order_id = :id",
                 {{"id", result.OrderId}}),
            "full|14000|1273|14000");
  EXPECT_EQ(Rows("SELECT menu_id || ':' || quantity FROM order_items WHERE order_id = :id ORDER BY menu_id",
                 {{"id", result.OrderId}}),
            "m-bagel:3;m-tea:1")
      << "the cart's own lines, no dutch_pay line";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_items WHERE order_id = :id AND order_item_id IN (:a, :b)",
                  {{"id", result.OrderId}, {"a", itemIds[0]}, {"b", itemIds[1]}}),
            0)
      << "copies with ids of their own: the table's items stay with the table's order";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_items WHERE order_id = :id", {{"id", flow->OrderId}}), 2);
  EXPECT_EQ(Rows("SELECT tax_code, base_amount, tax_amount FROM order_tax_lines WHERE order_id = :id",
                 {{"id", result.OrderId}}),
            "KR_VAT|12727|1273");
  EXPECT_EQ(Rows("SELECT settlement_key, table_order_id, qty_delta FROM menu_remaining_qty_events"),
            lastTableOrderId + "|" + lastTableOrderId + "|-3");
  EXPECT_EQ(Rows("SELECT remaining_qty FROM menus WHERE menu_id = 'm-bagel'"), "7");
}

TEST_F(TablePartsCheckoutTest, EqualSharesAreStoredWithTheirHeadAndShareCounts) {
  // The table is opened with 4 while the split is for 3, and the paying order must keep the 3. One
  // share of 33,000 is 11,000, which leaves 22,000.
  OpenTable(4);
  TDutchPayRequest request = Request(dpmEqualShares);
  request.GuestCount = 3;
  request.ShareCount = 1;
  const TDutchPayQuote quote = TDutchPayService::BuildEqualSharesQuote(3, 1, Balance(), 0, false);
  const TPartialSettlementResult result = PaySplit(request, quote, false);
  EXPECT_EQ(Rows("SELECT settlement_kind, guest_count, share_count, quoted_amount, meta_json FROM "
                 "table_order_settlements"),
            R"(equal_split|3|1|11000|{"guest_count":3,"share_count":1,"remaining_after":22000})");
  EXPECT_EQ(Rows("SELECT menu_id, menu_name_snapshot FROM order_items WHERE order_id = :id", {{"id", result.OrderId}}),
            "dutch_pay|분할 결제 (1/3인분)");
  EXPECT_EQ(Rows("SELECT guest_count_snapshot FROM orders WHERE order_id = :id", {{"id", result.OrderId}}), "3");
  EXPECT_EQ(flow->DutchPayService->GetPaidShareCount(lastTableOrderId), 1);
}

// One cake of 6,000 leaves 27,000 of 33,000 and carries 6,000 / 11 = 545 of tax. After that come
// two selections that may not be paid: an item of another table, and a quantity that is no longer
// there.
TEST_F(TablePartsCheckoutTest, ItemPartsMarkTheirQuantitiesPaidAndNeverAnotherTablesItems) {
  OpenTable();
  TDutchPayRequest request = Request(dpmItems);
  request.Selections = Pick({{"m-cake", 1}});
  TPartialSettlementResult result = PaySplit(request, ItemQuote(request), false);
  EXPECT_EQ(result.RemainingAmount, 27000);
  EXPECT_EQ(Rows("SELECT menu_id, paid_quantity FROM table_order_items WHERE paid_quantity > 0"), "m-cake|1");
  EXPECT_EQ(Rows("SELECT menu_id, quantity, base_price_snapshot FROM order_items WHERE order_id = :id",
                 {{"id", result.OrderId}}),
            "m-cake|1|6000");
  EXPECT_EQ(Rows("SELECT tax_amount FROM orders WHERE order_id = :id", {{"id", result.OrderId}}), "545");

  // An item of another table's order, as a stale screen or forged meta data would name it.
  TSalesFlowService other;
  other.Cart->AddItem("m-tea", "Tea", 5000, {}, 1, TTaxTreatment::ttTaxable, "");
  other.SaveTableCart(kStore, "local-hall-table-2", 1);
  const std::string foreign = other.Cart->Lines[0]->LineId;
  Reload();
  request.Selections = {{foreign, 1}};
  // An amount quote relabelled as an item quote, so that a payable 5,000 arrives together with the
  // foreign item id. The refusal then has to come from the check of the item and not from an empty
  // quote.
  TDutchPayQuote quote = TDutchPayService::BuildAmountQuote(5000, Balance(), false);
  quote.Mode = dpmItems;
  // The revision is compared along with the paid quantity, so even a write that left the quantity
  // alone but touched the other table's order would be noticed.
  const std::string before = Rows("SELECT local_revision, paid_quantity FROM table_order_items i JOIN table_orders t "
                                  "ON t.table_order_id = i.table_order_id WHERE i.table_order_item_id = :id",
                                  {{"id", foreign}});
  EXPECT_EQ(ErrorOf([&] { PaySplit(request, quote, false); }), "The selected item was not found.");
  EXPECT_EQ(ErrorOf([&] { PaySplit(request, quote, true); }), "The selected item was not found.")
      << "refused before the terminal";
  EXPECT_EQ(Rows("SELECT local_revision, paid_quantity FROM table_order_items i JOIN table_orders t ON "
                 "t.table_order_id = i.table_order_id WHERE i.table_order_item_id = :id",
                 {{"id", foreign}}),
            before);
  EXPECT_EQ(Settlements(), 1);
  // Cash payments write an attempt too. The one expected here belongs to the cake paid in cash
  // above; neither refused payment may add another.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 1);

  // More than is left unpaid, after another screen paid the last cake.
  request.Selections = Pick({{"m-cake", 1}});
  // The selection was picked before this update and still asks for one cake, as a screen would
  // that has not heard of the other payment.
  Exec("UPDATE table_order_items SET paid_quantity = quantity WHERE menu_id = 'm-cake'");
  EXPECT_EQ(ErrorOf([&] { PaySplit(request, ItemQuote(request), false); }), "선택 수량이 남은 품목 수량을 초과합니다.");
  EXPECT_EQ(Settlements(), 1);
}

// Three comped lattes (the menu's 500 off and a manual 100 %) beside a
// cake: any units of them paid by items pay nothing and are marked paid,
// and the cake pays its own price, which closes the table.
TEST_F(TablePartsCheckoutTest, ItemPartsOfACompedLinePayNothing) {
  // The lattes cost 16,500, the 500 brings them to 16,000 and the 100 % takes the rest, so the
  // table owes only the cake's 6,000. A quote of 0 is a valid payment here, unlike for a discount
  // that cannot be divided, and it must still mark the units paid: 1 and then 2 make 3.
  TLineDiscountState menuOff;
  menuOff.Kind = dkAmount;
  menuOff.Value = 500;
  TLineDiscountState comp;
  comp.Kind = dkPercent;
  comp.Value = 100;
  OpenDiscountedTable(5500, menuOff, comp);
  ASSERT_EQ(Balance(), 6000);
  for (int32_t units : {1, 2}) {
    SCOPED_TRACE(units);
    ASSERT_TRUE(Reload());
    TDutchPayRequest request = Request(dpmItems);
    request.Selections = Pick({{"m-latte", units}});
    EXPECT_EQ(flow->DutchPayService->ValidateItemSelections(flow->Cart->Lines, tableOrderId, request.Selections), "");
    const TDutchPayQuote quote = ItemQuote(request);
    EXPECT_EQ(quote.PayAmount, 0);
    const TPartialSettlementResult result = PaySplit(request, quote, false);
    EXPECT_EQ(Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", result.OrderId}}), 0);
    EXPECT_EQ(Balance(), 6000);
  }
  EXPECT_EQ(Rows("SELECT paid_quantity FROM table_order_items WHERE menu_id = 'm-latte'"), "3");
  const TPartialSettlementResult cake = PayItemsInCash("m-cake", 1);
  EXPECT_EQ(Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", cake.OrderId}}), 6000);
  EXPECT_TRUE(cake.TableOrderClosed);
}

TEST_F(TablePartsCheckoutTest, PrePaymentAmountsAreChecked) {
  OpenTable();
  PrePay(10000, false);
  Reload();
  // What can still be paid ahead is the cart's total less what was paid: 33,000 - 10,000 = 23,000.
  ASSERT_EQ(flow->GetPrepayableAmount(kTable), 23000) << "less than the cart's 33,000";
  struct TCase {
    int64_t amount;
    std::string message;
  };
  // The limits are tried at their edges. 33,001 breaks both limits and must report the order
  // total, so that check has to come before the one on the remaining balance.
  const TCase cases[] = {
      {23000, ""},
      {23001, "Pre-payment cannot exceed remaining balance (" + FormatMoneyWithSuffix(23000, "") + ")."},
      {33001, "Pre-payment cannot exceed order total (" + FormatMoneyWithSuffix(33000, "") + ")."},
      {0, "선결제 금액을 입력해 주세요."},
  };
  for (const TCase& c : cases) {
    // Starts with a leftover text to prove that a valid amount clears the message and does not
    // just leave it alone.
    std::string message = "stale";
    EXPECT_EQ(flow->ValidatePrePaymentAmount(kTable, message, c.amount), c.message.empty()) << c.amount;
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(ErrorOf([&] { PrePay(23001, false); }), cases[1].message);
  TPaymentAttemptDraft attempt;
  EXPECT_EQ(ErrorOf([&] {
              flow->PrepareSummaryCardAttempt(kStore, kTable, attempt, "", 23001, 23001, "pre_payment", 3);
            }),
            cases[1].message)
      << "a card pre-payment is checked before the terminal";

  // A service with an empty cart refuses whatever the amount, although the table has a stored
  // order. The amount of 0 gets the same answer as the others, so the empty cart is checked before
  // the amount.
  TSalesFlowService empty;
  std::string message;
  for (int64_t amount : {0, 1, 5000}) {
    EXPECT_FALSE(empty.ValidatePrePaymentAmount(kTable, message, amount));
    EXPECT_EQ(message, "선결제할 주문이 없습니다.");
  }
  // The table paid ahead in full leaves nothing to pre-pay.
  PrePay(23000, false);
  Reload();
  EXPECT_FALSE(flow->ValidatePrePaymentAmount(kTable, message, 1));
  EXPECT_EQ(message, "선결제할 금액이 없습니다.");
  // The two accepted pre-payments of 10,000 and 23,000 are the only settlements; none of the
  // refused ones left a row.
  EXPECT_EQ(Settlements(), 2);
}

// The paid order and its settlement are written directly, as an amount split of the whole 33,000.
// A balance of zero is payable only as the close of a table paid ahead, so here it must be
// refused, not closed with an empty order.
TEST_F(TablePartsCheckoutTest, ATablePaidToZeroWithoutAPrePaymentRefusesTheBalance) {
  OpenTable();
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at, parent_table_order_id, payment_status, "
       "total_amount, settlement_kind) VALUES ('paid-elsewhere', :s, 'x', :t, 'paid', 33000, 'amount_split')",
       {{"s", kStore}, {"t", tableOrderId}});
  DbWrite([&] {
    TTableOrderRepository().InsertSettlement(tableOrderId, "paid-elsewhere", "amount_split", 3, 0, 33000, "", "{}");
  });
  EXPECT_FALSE(flow->IsPrepaidInFull(kTable));
  EXPECT_EQ(ErrorOf([&] { PayBalance(false); }), "이미 결제가 완료된 테이블입니다.");
  EXPECT_EQ(Settlements(), 1);
}

TEST_F(TablePartsCheckoutTest, TheCardBalanceReportsWhatIsReallyLeft) {
  OpenTable();
  // Another terminal adds a cake after this screen loaded the table; this screen pays what it shows.
  TSalesFlowService other;
  int32_t guests = 0;
  ASSERT_TRUE(other.RestoreActiveTableOrder(kTable, guests));
  other.Cart->AddItem("m-cake", "Cake", 6000, {}, 1, TTaxTreatment::ttTaxable, "");
  other.SaveTableCart(kStore, kTable, 3);
  // The order of the two payments matters. The card pays the 33,000 on the old screen, and 6,000
  // stays open. Only after the reload does the cash payment see those 6,000 and close the table,
  // now as a balance because something was paid before.
  for (bool card : {true, false}) {
    SCOPED_TRACE(card ? "card" : "cash");
    TPartialSettlementResult result;
    if (card) {
      TPaymentAttemptDraft attempt;
      flow->PrepareSummaryCardAttempt(kStore, kTable, attempt, "", 33000, 33000, "balance_pay", 3);
      Approve(attempt);
      flow->PayTableBalance(kStore, kTable, result, {attempt.PaymentAttemptId}, attempt, {}, "card", 3);
      EXPECT_EQ(Rows("SELECT settlement_kind FROM orders WHERE order_id = :id", {{"id", result.OrderId}}), "full");
    } else {
      flow->PayTableBalance(kStore, kTable, result, {}, {}, {}, "cash", 3);
      EXPECT_EQ(Rows("SELECT settlement_kind FROM orders WHERE order_id = :id", {{"id", result.OrderId}}),
                "balance_pay");
    }
    EXPECT_EQ(result.RemainingAmount, card ? 6000 : 0);
    EXPECT_EQ(result.TableOrderClosed, !card);
    EXPECT_EQ(Status(), card ? "active" : "closed");
    Reload();
  }
}

// Breaks the writes after a card approval one at a time with database triggers. Each time the
// part's own writes must be undone as a whole while the approval and the mark for recovery stay,
// since the customer's card has been charged and that must not be forgotten.
TEST_F(TablePartsCheckoutTest, AFailureAfterTheCardApprovalLeavesNoSettlementAndKeepsTheApproval) {
  OpenTable();
  struct TStep {
    const char* trigger;
    const char* event;
    const char* when;
  };
  // Each entry names a trigger, the write it stops and an optional condition on the new row. The
  // condition lets other updates of the same table pass, so only the intended step fails.
  const TStep steps[] = {
      {"f_finalize", "UPDATE ON payment_attempts", "NEW.finalization_status = 'finalized'"},
      {"f_payment", "INSERT ON order_payments", ""},
      {"f_paid", "UPDATE ON orders", "NEW.payment_status = 'paid'"},
      {"f_items", "UPDATE ON table_order_items", ""},
      {"f_settlement", "INSERT ON table_order_settlements", ""},
      {"f_close", "UPDATE ON table_orders", "NEW.status = 'closed'"},
  };
  TDutchPayRequest request = Request(dpmItems);
  request.Selections = Pick({{"*", 0}});
  const TDutchPayQuote quote = ItemQuote(request);
  ASSERT_EQ(quote.SettlementKind, "full");
  const std::string items = Rows("SELECT paid_quantity FROM table_order_items ORDER BY rowid");
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.trigger);
    // Clears the incidents of the step before, so that exactly one is expected for each failure.
    DiagIncidentBus::ResetForTests();
    TPaymentAttemptDraft attempt;
    flow->PrepareSplitCardAttempt(kStore, kTable, attempt, -1, "", "card", quote, request, tableOrderId, 3);
    Approve(attempt, "A-9");
    // Set only after the attempt is prepared and approved. Those steps also write attempts and
    // orders, and the failure must hit the finalization alone.
    FailOn(s.trigger, s.event, s.when);
    TPartialSettlementResult result;
    std::string shown;
    try {
      flow->FinalizeSplitCardPayment(attempt.PaymentAttemptId, attempt.OrderId, {attempt.PaymentAttemptId}, {},
                                     "card", quote, request, tableOrderId, 3, kTable, result);
    } catch (const ECardSaleNotStored& e) {
      shown = e.what();
      // The exception carries a sentence meant for the person at the till, while the database's
      // own text goes to the log with the attempt's id, so that support can match the two.
      EXPECT_EQ(e.Cause(), "A database rule refused this change.") << "the program's sentence";
      EXPECT_NE(ReadLog().find("attempt=" + attempt.PaymentAttemptId + ": injected failure " + std::string(s.trigger)),
                std::string::npos)
          << "the step that failed is in the log";
    }
    // Dropped before the checks, so that the trigger cannot disturb the next step's preparation.
    DropTrigger(s.trigger);
    EXPECT_NE(shown.find("The card was approved and charged"), std::string::npos);
    // The recovery mark is in the database although the payment's writes were undone, so it must
    // not share their fate in the same rollback.
    EXPECT_EQ(Attempt(attempt.PaymentAttemptId),
              "33000|approved|pending|required|Partial table finalize failed after external approval.");
    EXPECT_EQ(Rows("SELECT order_status, payment_status FROM orders WHERE order_id = :id", {{"id", attempt.OrderId}}),
              "PENDING|pending")
        << "the pending part stays for recovery";
    EXPECT_EQ(Settlements(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);
    EXPECT_EQ(Rows("SELECT paid_quantity FROM table_order_items ORDER BY rowid"), items);
    EXPECT_EQ(Status(), "active");
    const auto incidents = DiagIncidentBus::PendingIncidents();
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].Domain, "payment");
    EXPECT_EQ(incidents[0].ErrorCode, "partial_table_finalize_after_approval");
    EXPECT_EQ(incidents[0].Message, "Partial table finalize failed after external approval.");
    const auto open = TPaymentAttemptRepository::ListRecoveryAttemptIds();
    // Searched for and not compared with the whole list, because every step of this loop leaves
    // its own attempt open for recovery.
    EXPECT_NE(std::find(open.begin(), open.end(), attempt.PaymentAttemptId), open.end());
  }

  // When even the recovery mark fails, the attempt goes to manual review.
  TPaymentAttemptDraft attempt;
  flow->PrepareSplitCardAttempt(kStore, kTable, attempt, -1, "", "card", quote, request, tableOrderId, 3);
  Approve(attempt);
  FailOn("f_payment", "INSERT ON order_payments");
  // Blocks only the change to 'required'. The fallback to 'manual_review' writes another value,
  // passes the condition and is stored, so the approval is still on record.
  FailOn("f_required", "UPDATE ON payment_attempts", "NEW.recovery_status = 'required'");
  TPartialSettlementResult result;
  EXPECT_EQ(ErrorOf([&] {
              flow->FinalizeSplitCardPayment(attempt.PaymentAttemptId, attempt.OrderId, {}, {}, "card", quote,
                                             request, tableOrderId, 3, kTable, result);
            }).find("f_payment"),
            std::string::npos)
      << "the database's text is for the log";
  EXPECT_NE(ReadLog().find("injected failure f_payment"), std::string::npos);
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId),
            "33000|approved|pending|manual_review|Partial table finalize failed after external approval.");
  DropTrigger("f_payment");
  DropTrigger("f_required");

  // A refusal found only after the approval goes the same way: the card was charged.
  TPaymentAttemptDraft pre;
  flow->PrepareSummaryCardAttempt(kStore, kTable, pre, "", 5000, 5000, "pre_payment", 3);
  Approve(pre);
  // Emptied between approval and payment, so that the refusal can only be found once the card has
  // been charged. Its text is then part of the larger message about the approved card, which is
  // why it is searched for.
  flow->Cart->Clear();  // the screen lost its cart meanwhile
  EXPECT_NE(ErrorOf([&] {
              flow->PayPrePayment(kStore, kTable, result, {pre.PaymentAttemptId}, pre, {Tender("card", 5000)},
                                  "card", 3);
            }).find("선결제할 주문이 없습니다."),
            std::string::npos);
  EXPECT_EQ(Attempt(pre.PaymentAttemptId),
            "5000|approved|pending|required|Partial table finalize failed after external approval.");
  EXPECT_EQ(Settlements(), 0);

  // Without a fault the same split completes.
  Reload();
  // The reload brings back the cart emptied above. The old quote still fits, because none of the
  // failed tries paid anything and the table still owes 33,000. The attempt variable is reused and
  // gets a new attempt's id.
  flow->PrepareSplitCardAttempt(kStore, kTable, attempt, -1, "", "card", quote, request, tableOrderId, 3);
  Approve(attempt);
  flow->FinalizeSplitCardPayment(attempt.PaymentAttemptId, attempt.OrderId, {attempt.PaymentAttemptId}, {}, "card",
                                 quote, request, tableOrderId, 3, kTable, result);
  EXPECT_TRUE(result.TableOrderClosed);
  EXPECT_EQ(Attempt(attempt.PaymentAttemptId), "33000|approved|finalized|none|ok");
}

TEST_F(TablePartsCheckoutTest, WhatCardPreparationRefusesIsRefusedBeforeAnythingIsWritten) {
  OpenTable();
  const std::string orders = Rows("SELECT COUNT(*) FROM orders");
  struct TCase {
    int64_t card, settlement;
    const char* kind;
    const char* message;
  };
  // The card may pay at most the settlement, and both must be above zero, so 5,001 of 5,000 is
  // refused. An item split needs its selections and has to be prepared as a split, not as a
  // summary payment.
  const TCase cases[] = {
      {5001, 5000, "pre_payment", "Invalid card approval amount."},
      {0, 5000, "pre_payment", "Invalid card approval amount."},
      {100, 0, "balance_pay", "Invalid card approval amount."},
      {100, 100, "item_split", "Unsupported summary checkout kind."},
  };
  for (const TCase& c : cases) {
    TPaymentAttemptDraft attempt;
    EXPECT_EQ(ErrorOf([&] {
                flow->PrepareSummaryCardAttempt(kStore, kTable, attempt, "", c.card, c.settlement, c.kind, 3);
              }),
              c.message);
  }
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM orders"), orders);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), 0);

  // A retry reuses its pending order and number; a paid part is never reused.
  TPaymentAttemptDraft first;
  // The card carries 4,000 of a settlement of 5,000. The attempt stores the card's amount and the
  // pending order the whole settlement, so the two need not be equal.
  flow->PrepareSummaryCardAttempt(kStore, kTable, first, "", 4000, 5000, "pre_payment", 3);
  EXPECT_EQ(Rows("SELECT amount, order_id FROM payment_attempts"), "4000|" + first.OrderId);
  EXPECT_EQ(Rows("SELECT order_status, payment_status, total_amount, payment_method, settlement_kind, "
                 "parent_table_order_id FROM orders WHERE order_id = :id",
                 {{"id", first.OrderId}}),
            "PENDING|pending|5000|card|pre_payment|" + tableOrderId);
  const std::string number =
      Rows("SELECT display_order_no FROM orders WHERE order_id = :id", {{"id", first.OrderId}});
  TPaymentAttemptDraft retry;
  // Given the first order's id, the retry makes a new attempt on the same order, so a failed card
  // does not use up another order number. The order must exist, be of the same kind and still be
  // unpaid; the calls below break each of these in turn.
  flow->PrepareSummaryCardAttempt(kStore, kTable, retry, first.OrderId, 5000, 5000, "pre_payment", 3);
  EXPECT_EQ(retry.OrderId, first.OrderId);
  EXPECT_EQ(Rows("SELECT display_order_no FROM orders WHERE order_id = :id", {{"id", first.OrderId}}), number);
  EXPECT_EQ(ErrorOf([&] {
              flow->PrepareSummaryCardAttempt(kStore, kTable, retry, "no-such-order", 5000, 5000, "pre_payment", 3);
            }),
            "Partial checkout order not found.");
  EXPECT_EQ(ErrorOf([&] {
              flow->PrepareSummaryCardAttempt(kStore, kTable, retry, first.OrderId, 5000, 5000, "balance_pay", 3);
            }),
            "Partial checkout order does not match this settlement.");
  Approve(retry);
  TPartialSettlementResult result;
  flow->PayPrePayment(kStore, kTable, result, {retry.PaymentAttemptId}, retry, {Tender("card", 5000, "A-1")}, "card",
                      3);
  EXPECT_EQ(result.OrderId, first.OrderId);
  EXPECT_EQ(result.RemainingAmount, 28000);
  EXPECT_EQ(ErrorOf([&] {
              flow->PrepareSummaryCardAttempt(kStore, kTable, retry, first.OrderId, 5000, 5000, "pre_payment", 3);
            }),
            "Partial checkout order does not match this settlement.");
  // The settlement names the retry's attempt, the one that was approved, and not the first one on
  // the same order.
  EXPECT_EQ(Rows("SELECT settlement_kind, payment_attempt_id FROM table_order_settlements"),
            "pre_payment|" + retry.PaymentAttemptId);
  EXPECT_EQ(Rows("SELECT payment_method, amount, approval_no FROM order_payments"), "card|5000|A-1");
}

TEST_F(TablePartsCheckoutTest, ADriftBetweenTheTableAndTheCartIsLoggedBeyondOneUnit) {
  OpenTable();
  struct TCase {
    int64_t drift;
    bool logged;
  };
  // The first case pays 1,000 on a total of 33,001 without a warning. The second sets 33,002, of
  // which 32,002 is left, so paid is 1,000 and the difference is 32,002 + 1,000 - 33,000 = 2,
  // which is logged.
  for (const TCase& c : {TCase{1, false}, TCase{2, true}}) {
    SCOPED_TRACE(c.drift);
    // The stored total is off the cart's by the drift; the 1,000 paid by the case before is none.
    Exec("UPDATE table_orders SET total_amount = 33000 + " + std::to_string(c.drift));
    Reload();
    // Only the text added after this point is examined, so warnings from an earlier case cannot
    // satisfy or spoil this one.
    const size_t before = ReadLog().size();
    TDutchPayRequest request = Request(dpmAmount);
    const int64_t remaining = Balance();
    const int64_t paid = 33000 + c.drift - remaining;
    PaySplit(request, TDutchPayService::BuildAmountQuote(1000, remaining, false), false);
    const std::string log = ReadLog().substr(before);
    const std::string line = "[SalesFlow] WARN item drift: settlement_remaining=" + std::to_string(remaining) +
                             " cart_total=33000 paid_beside_items=" + std::to_string(paid) +
                             " diff=" + std::to_string(c.drift);
    EXPECT_EQ(log.find("item drift") != std::string::npos, c.logged) << log;
    if (c.logged) {
      EXPECT_NE(log.find(line), std::string::npos) << log;
    }
  }
}

// What was paid on the table before is no drift: the balance after a
// prepayment, a share after shares, any part after items, in cash or by
// card, logs nothing. A table order whose total really differs from its
// cart still warns, with what was paid beside the items.
TEST_F(TablePartsCheckoutTest, PartsPaidBeforeAreNoDriftButARealDriftStillWarns) {
  struct TCase {
    const char* Name;
    std::vector<std::function<void()>> Before;
    std::function<void()> Last;
    int64_t TotalChange;  // added to the stored table total before the last part
    const char* Logged;   // "" for no drift line
  };
  // The returned step runs long after this call has ended, so the amount and the card flag are
  // copied into it; captured by reference they would dangle. What is captured by reference belongs
  // to the test and lives until its end.
  auto amount = [&](int64_t a, bool card) {
    return [&, a, card] {
      Reload();
      PaySplit(Request(dpmAmount), TDutchPayService::BuildAmountQuote(a, Balance(), false), card);
    };
  };
  auto equal = [&] {
    Reload();
    TDutchPayRequest request = Request(dpmEqualShares);
    request.ShareCount = 1;
    PaySplit(request, TDutchPayService::BuildEqualSharesQuote(3, 1, Balance(), 0, false), false);
  };
  auto items = [&] { PayItemsInCash("m-cake", 1); };
  auto prepay = [&](bool card) {
    return [&, card] {
      Reload();
      PrePay(4000, card);
    };
  };
  auto balance = [&](bool card) {
    return [&, card] {
      Reload();
      PayBalance(card);
    };
  };
  // The difference is what is left, plus what was paid beside the items, less the cart: 29,002 +
  // 4,000 - 33,000 = 2. For the card case it is 28,995 + 4,000 - 33,000 = -5, logged without its
  // sign, and the line says (attempt).
  const TCase cases[] = {
      {"the balance after a cash prepayment", {prepay(false)}, balance(false), 0, ""},
      {"the card balance after a card prepayment", {prepay(true)}, balance(true), 0, ""},
      {"a share after a share and a prepayment", {prepay(false), amount(10000, false)}, amount(5000, true), 0, ""},
      {"an equal share after items", {items}, equal, 0, ""},
      {"the balance after items, an amount and an equal share", {items, amount(3000, false), equal}, balance(false),
       0, ""},
      {"a real drift after a prepayment", {prepay(false)}, amount(1000, false), 2,
       "[SalesFlow] WARN item drift: settlement_remaining=29002 cart_total=33000 paid_beside_items=4000 diff=2"},
      {"a real drift by card after a prepayment", {prepay(true)}, amount(1000, true), -5,
       "[SalesFlow] WARN item drift (attempt): settlement_remaining=28995 cart_total=33000 paid_beside_items=4000 "
       "diff=5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts with a new table, because the amounts in the expected lines count only what
    // this case paid itself.
    ClearTableOrders();
    flow->ResetSale();
    OpenTable();
    for (const auto& step : c.Before) step();
    Reload();
    // The stored total is changed only after the earlier parts, so just the last one meets the
    // drift, and its log is read from here on.
    if (c.TotalChange != 0)
      Exec("UPDATE table_orders SET total_amount = total_amount + " + std::to_string(c.TotalChange) +
           " WHERE table_order_id = :id",
           {{"id", tableOrderId}});
    const size_t before = ReadLog().size();
    c.Last();
    const std::string log = ReadLog().substr(before);
    // Tests the first character: an empty text means that no drift line may appear.
    if (*c.Logged)
      EXPECT_NE(log.find(c.Logged), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("item drift"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dutch"), std::string::npos) << log;
  }
}

// A share quoted on a balance the table no longer owes (a screen that kept
// an old balance) is refused when it is to be stored, in cash and before a
// card is charged, and nothing is written: the paid parts never come to
// more than the table order.
TEST_F(TablePartsCheckoutTest, AShareQuotedOnAStaleBalanceIsRefusedBeforeItIsStoredOrCharged) {
  OpenTable();
  // Kept from before the 30,000 are paid. It stands for a screen that still believes 33,000 is
  // owed when only 3,000 is.
  const int64_t stale = Balance();
  PaySplit(Request(dpmAmount), TDutchPayService::BuildAmountQuote(30000, stale, false), false);
  Reload();
  ASSERT_EQ(Balance(), 3000);
  TDutchPayRequest request = Request(dpmItems);
  request.Selections = Pick({{"m-cake", 1}});
  TCartTotals totals;
  flow->GetCartTotals(totals);
  // Built directly with the old balance as its last argument, which gives the cake's full 6,000.
  // ItemQuote, used at the end of this test, quotes the same selection at 3,000.
  const TDutchPayQuote cake = flow->DutchPayService->BuildItemQuote(
      tableOrderId, flow->Cart->Lines, flow->Cart->OrderDiscount, request.Selections, totals.Total, stale);
  ASSERT_EQ(cake.PayAmount, 6000);
  const std::string refusal = "The payment is more than the table balance (" + FormatMoneyWithSuffix(3000) + ").";
  const std::string orders = Rows("SELECT COUNT(*) FROM orders");
  for (bool card : {false, true}) {
    SCOPED_TRACE(card ? "card" : "cash");
    EXPECT_EQ(ErrorOf([&] { PaySplit(request, cake, card); }), refusal);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM orders"), orders);
    // Limited to card attempts, because the 30,000 paid in cash left an attempt of its own.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts WHERE payment_method = 'card'"), 0);
    EXPECT_EQ(Settlements(), 1);
    EXPECT_EQ(Rows("SELECT SUM(paid_quantity) FROM table_order_items"), "0");
  }
  EXPECT_EQ(Count("SELECT SUM(total_amount) FROM orders WHERE parent_table_order_id = :id AND payment_status = "
                  "'paid'",
                  {{"id", tableOrderId}}),
            30000);
  // Quoted on what the table owes, the cake takes the 3,000 left and settles it.
  const TPartialSettlementResult rest = PaySplit(request, ItemQuote(request), false);
  EXPECT_TRUE(rest.TableOrderClosed);
  EXPECT_EQ(Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", rest.OrderId}}), 3000);
}

// Checks what is asked before a payment screen opens. A coupon stops even a payment of kind full,
// while a menu with a tracked quantity stops the splits but lets a full payment pass if the stock
// is enough.
TEST_F(TablePartsCheckoutTest, ACouponOrATrackedMenuStopsAPartialPaymentBeforeItStarts) {
  OpenTable();
  std::string message;
  EXPECT_TRUE(flow->CheckPartialPaymentStart(kTable, "pre_payment", message));
  EXPECT_EQ(message, "");
  flow->ApplyCoupon(Coupon("PART1", dkAmount, 1000));
  EXPECT_FALSE(flow->CheckPartialPaymentStart(kTable, "full", message));
  EXPECT_EQ(message, "A table with a coupon cannot be paid in parts. Pay it at once or remove the coupon.");
  EXPECT_EQ(ErrorOf([&] { PrePay(1000, false); }), message);
  // The coupon has to go first, or its refusal would hide those about the tracked menu.
  flow->RemoveCoupon();

  Exec("UPDATE menus SET track_remaining_qty = 1, remaining_qty = 1 WHERE menu_id = 'm-tea'");
  EXPECT_FALSE(flow->CheckPartialPaymentStart(kTable, "equal_split", message));
  EXPECT_EQ(message, "Tables with remaining-qty tracked menus cannot use prepayment or split payment. Pay in full.");
  // A balance may be paid with tracked menus, so here the stock itself decides: the refusal speaks
  // of the quantity and not of split payments. With five left, the full payment below is allowed.
  EXPECT_FALSE(flow->CheckPartialPaymentStart(kTable, "balance_pay", message)) << "two teas, one left";
  EXPECT_NE(message.find("Not enough remaining quantity."), std::string::npos) << message;
  Exec("UPDATE menus SET remaining_qty = 5 WHERE menu_id = 'm-tea'");
  EXPECT_TRUE(flow->CheckPartialPaymentStart(kTable, "full", message));
  EXPECT_EQ(Settlements(), 0);
}

}  // namespace
}  // namespace varnel::test
