// The ways into the sales screen.
#include <gtest/gtest.h>

#include "data/SalesEntryTypes.h"

namespace varnel::test {
namespace {

TEST(SalesEntryTypes, EveryKindOfEntry) {
  TSalesEntryContext ctx;
  // Fields are filled first, so the checks show a real reset and not just the defaults of a new
  // object.
  ctx.Kind = kSalesEntryHeldOrder;
  ctx.HeldSaleId = "held-1";
  ctx.TableName = "left over";
  ctx.GuestCount = 4;
  ctx.IsTableOrder = true;
  InitSalesEntryContext(ctx);
  EXPECT_EQ(ctx.Kind, kSalesEntryCounter);
  EXPECT_TRUE(ctx.HeldSaleId.empty() && ctx.TableName.empty() && ctx.TableId.empty() && ctx.OrderId.empty());
  EXPECT_EQ(ctx.GuestCount, 0);
  EXPECT_FALSE(ctx.IsTableOrder || ctx.HasExistingOrder);

  // The empty table has an empty order id and no guests, and the context must carry these over as
  // they are.
  struct {
    const char* Case;
    bool HasOrder;
    const char* TableOrderId;
    int32_t Guests;
  } tables[] = {{"table with an order", true, "to-1", 3}, {"empty table", false, "", 0}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.Case);
    TTableInfo table;
    table.TableId = "t-7";
    table.TableName = "Window 7";
    table.HasActiveOrder = t.HasOrder;
    table.TableOrderId = t.TableOrderId;
    table.GuestCount = t.Guests;
    // The context is reused between cases, and a table entry has no held sale, so this id must not
    // survive the build.
    ctx.HeldSaleId = "stale";
    BuildTableEntryContext(table, ctx);
    EXPECT_EQ(ctx.Kind, kSalesEntryTable);
    EXPECT_EQ(ctx.TableId, "t-7");
    EXPECT_EQ(ctx.TableName, "Window 7");
    EXPECT_EQ(ctx.OrderId, t.TableOrderId);
    EXPECT_EQ(ctx.GuestCount, t.Guests);
    EXPECT_EQ(ctx.HasExistingOrder, t.HasOrder);
    EXPECT_TRUE(ctx.HeldSaleId.empty()) << "every build starts from a fresh context";
  }

  // The context still holds table "t-7" from the loop, so the empty table fields prove the reset.
  // The flag argument sets IsTableOrder, while HasExistingOrder stays false even though an order
  // id is present.
  BuildOrderReviewEntryContext("order-9", true, ctx);
  EXPECT_EQ(ctx.Kind, kSalesEntryOrderReview);
  EXPECT_EQ(ctx.OrderId, "order-9");
  EXPECT_TRUE(ctx.IsTableOrder);
  EXPECT_TRUE(ctx.TableId.empty() && ctx.TableName.empty());
  EXPECT_EQ(ctx.GuestCount, 0);
  EXPECT_FALSE(ctx.HasExistingOrder);

  // A value record: a copy is independent of the original.
  TSalesEntryContext copy = ctx;
  ctx.OrderId = "changed";
  EXPECT_EQ(copy.OrderId, "order-9");
}

}  // namespace
}  // namespace varnel::test
