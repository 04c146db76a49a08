/*
 * Checks that default payment popup options describe an ordinary sale: no prepayment, no earlier
 * payments, zero amounts, no customer and no receipt choice.
 */
#include <gtest/gtest.h>

#include "sales/payment/PaymentPopupTypes.h"

namespace varnel::test {
namespace {

TEST(PaymentPopupTypesTest, DefaultOptionsAskForNothing) {
  const TPaymentPopupOptions o = DefaultPaymentPopupOptions();
  EXPECT_FALSE(o.IsPrePayment);
  EXPECT_TRUE(o.PriorPayments.empty());
  EXPECT_EQ(o.OrderTotal, 0);
  EXPECT_EQ(o.TaxAmount, 0);
  EXPECT_EQ(o.PointBalance, 0);
  EXPECT_EQ(o.CustomerId, "");
  EXPECT_FALSE(o.ReceiptChoiceEnabled);
}

}  // namespace
}  // namespace varnel::test
