#pragma once
// Fixture of the partial-settlement tests: a table of 33,000 (latte 5,500 x2,
// cake 6,000 x2, tea 5,000 x2; 3,000 of it VAT) saved from the sale, and the
// steps the sales screen takes to pay part of it in cash or by card.
#include <string>
#include <tuple>
#include <vector>

#include "payments/PaymentAttemptRepository.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "tables/DutchPayService.h"
#include "tables/TableOrderRepository.h"

namespace varnel::test {

class TablePartsTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 5500);
    Menu("m-cake", "Cake", 6000);
    Menu("m-tea", "Tea", 5000);
  }

  // The standard table, saved and restored as the screen opens it.
  void OpenTable(int32_t guests = 3) {
    Add("m-latte", "Latte", 5500, 2);
    Add("m-cake", "Cake", 6000, 2);
    Add("m-tea", "Tea", 5000, 2);
    flow->SaveTableCart(kStore, kTable, guests);
    Reload();
  }
  // Three lattes of the given price with the given line discounts, then a
  // cake of 6,000, saved and restored as the screen opens the table.
  void OpenDiscountedTable(int64_t lattePrice, const TLineDiscountState& autoDiscount,
                           const TLineDiscountState& manualDiscount = {}) {
    TCartLine& latte = Add("m-latte", "Latte", lattePrice, 3);
    latte.AutoDiscount = autoDiscount;
    latte.AutoDiscount.Source = dsAutoMenuRule;
    latte.ManualDiscount = manualDiscount;
    latte.ManualDiscount.Source = dsManual;
    Add("m-cake", "Cake", 6000, 1);
    flow->SaveTableCart(kStore, kTable, 3);
    Reload();
  }
  // A case of a table of cases starts with no table orders.
  static void ClearTableOrders() {
    for (const char* t : {"table_order_settlements", "table_order_items", "table_orders"})
      Exec(std::string("DELETE FROM ") + t);
  }
  // The screen reloads the table after every payment.
  bool Reload() {
    int32_t guests = 0;
    const bool found = flow->RestoreActiveTableOrder(kTable, guests);
    flow->GetActiveTableOrderId(kTable, tableOrderId);
    if (!tableOrderId.empty()) lastTableOrderId = tableOrderId;
    return found;
  }
  int64_t Balance() { return flow->GetTableRemainingAmount(kTable); }

  // The cart's lines of the menus, whole quantities; "*" for every line.
  std::vector<TDutchPayLineSelection> Pick(const std::vector<std::pair<std::string, int32_t>>& items) {
    std::vector<TDutchPayLineSelection> out;
    for (const auto& [menu, qty] : items)
      for (const auto& line : flow->Cart->Lines)
        if (menu == "*" || line->MenuId == menu) out.push_back({line->LineId, menu == "*" ? line->Quantity : qty});
    return out;
  }
  TDutchPayRequest Request(TDutchPayMode mode) {
    TDutchPayRequest r;
    r.Mode = mode;
    r.TableId = kTable;
    r.TableOrderId = tableOrderId;
    r.GuestCount = 3;
    return r;
  }
  TDutchPayQuote ItemQuote(const TDutchPayRequest& request) {
    TCartTotals totals;
    flow->GetCartTotals(totals);
    return flow->DutchPayService->BuildItemQuote(request.TableOrderId, flow->Cart->Lines, flow->Cart->OrderDiscount,
                                                 request.Selections, totals.Total, Balance());
  }

  // The popup's approval of a prepared attempt.
  void Approve(const TPaymentAttemptDraft& attempt, const std::string& approvalNo = "A-1") {
    flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", approvalNo, "V-1", "00", "ok");
  }

  // A split paid in cash, or prepared, approved and paid by card.
  TPartialSettlementResult PaySplit(const TDutchPayRequest& request, const TDutchPayQuote& quote, bool card) {
    TPartialSettlementResult result;
    if (!card) {
      flow->FinalizeSplitPayment(kStore, kTable, result, {}, "cash", quote, request, tableOrderId, 3);
      return result;
    }
    TPaymentAttemptDraft attempt;
    flow->PrepareSplitCardAttempt(kStore, kTable, attempt, -1, "", "card", quote, request, tableOrderId, 3);
    Approve(attempt);
    flow->FinalizeSplitCardPayment(attempt.PaymentAttemptId, attempt.OrderId, {attempt.PaymentAttemptId}, {}, "card",
                                   quote, request, tableOrderId, 3, kTable, result);
    return result;
  }
  // Units of one menu paid by items in cash, the table loaded again first.
  TPartialSettlementResult PayItemsInCash(const std::string& menu, int32_t units) {
    EXPECT_TRUE(Reload());
    TDutchPayRequest request = Request(dpmItems);
    request.Selections = Pick({{menu, units}});
    return PaySplit(request, ItemQuote(request), false);
  }
  // A table of the lines (menu id, name, price, quantity) saved as the
  // screen saves them, and opened again.
  void SeatTable(const std::vector<std::tuple<std::string, std::string, int64_t, int32_t>>& lines) {
    flow->ResetSale();
    for (const auto& [id, name, price, qty] : lines) Add(id, name, price, qty);
    flow->SaveTableCart(kStore, kTable, 2);
    ASSERT_TRUE(Reload());
  }
  // A part of the table by an amount, or one equal share of the guests', in cash.
  void PayAmountInCash(int64_t amount) {
    ASSERT_TRUE(Reload());
    PaySplit(Request(dpmAmount), TDutchPayService::BuildAmountQuote(amount, Balance(), false), false);
  }
  void PayShareInCash(int32_t guests) {
    ASSERT_TRUE(Reload());
    TDutchPayRequest request = Request(dpmEqualShares);
    request.GuestCount = guests;
    request.ShareCount = 1;
    PaySplit(request,
             TDutchPayService::BuildEqualSharesQuote(guests, 1, Balance(),
                                                     flow->DutchPayService->GetPaidShareCount(tableOrderId), false),
             false);
  }
  // The tables of a day of splits: bibimbap and gimbap, and americanos and
  // an espresso beside the cake.
  static void AddSplitDayMenus() {
    Menu("m-bibimbap", "Bibimbap", 9000);
    Menu("m-gimbap", "Gimbap", 4000);
    Menu("m-americano", "Americano", 4000);
    Menu("m-espresso", "Espresso", 2600);
  }
  // Bibimbap and two gimbap, 17,000.
  void SeatBibimbapAndGimbap() { SeatTable({{"m-bibimbap", "Bibimbap", 9000, 1}, {"m-gimbap", "Gimbap", 4000, 2}}); }
  // Two americanos, an espresso and the cake, 16,600: 5,000 by amount, an
  // equal share of 5,800, then the cake by items takes the 5,800 left.
  void SellTheCakeLast() {
    SeatTable({{"m-americano", "Americano", 4000, 2}, {"m-espresso", "Espresso", 2600, 1}, {"m-cake", "Cake", 6000, 1}});
    PayAmountInCash(5000);
    PayShareInCash(2);
    ASSERT_EQ(Balance(), 5800);
    const TPartialSettlementResult cake = PayItemsInCash("m-cake", 1);
    ASSERT_TRUE(cake.TableOrderClosed);
    ASSERT_EQ(Count("SELECT total_amount FROM orders WHERE order_id = :id", {{"id", cake.OrderId}}), 5800);
  }
  TPartialSettlementResult PrePay(int64_t amount, bool card) {
    TPartialSettlementResult result;
    if (!card) {
      flow->PayPrePayment(kStore, kTable, result, {}, {}, {Tender("cash", amount)}, "cash", 3);
      return result;
    }
    TPaymentAttemptDraft attempt;
    flow->PrepareSummaryCardAttempt(kStore, kTable, attempt, "", amount, amount, "pre_payment", 3);
    Approve(attempt);
    flow->PayPrePayment(kStore, kTable, result, {attempt.PaymentAttemptId}, attempt, {Tender("card", amount, "A-1")},
                        "card", 3);
    return result;
  }
  TPartialSettlementResult PayBalance(bool card) {
    TPartialSettlementResult result;
    if (!card) {
      flow->PayTableBalance(kStore, kTable, result, {}, {}, {}, "cash", 3);
      return result;
    }
    const int64_t balance = Balance();
    TPaymentAttemptDraft attempt;
    flow->PrepareSummaryCardAttempt(kStore, kTable, attempt, "", balance, balance, "balance_pay", 3);
    Approve(attempt);
    flow->PayTableBalance(kStore, kTable, result, {attempt.PaymentAttemptId}, attempt, {}, "card", 3);
    return result;
  }

  std::string Status() {
    return Rows("SELECT status FROM table_orders WHERE table_order_id = :id", {{"id", lastTableOrderId}});
  }

  std::string tableOrderId;
  std::string lastTableOrderId;
};

}  // namespace varnel::test
