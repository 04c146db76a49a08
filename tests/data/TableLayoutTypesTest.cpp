// Table records as a sub terminal reads them from the main terminal's list.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "data/TableLayoutTypes.h"
#include "i18n/AppLanguage.h"

namespace varnel {
namespace {

TEST(TableInfoTest, ANewRecordIsAnEmptyUnplacedTable) {
  TTableInfo t;
  // Column and row 0 are real cells, as the busy table below shows with gridRow 0, so an unplaced
  // table needs a value outside the grid.
  EXPECT_EQ(t.GridCol, -1);
  EXPECT_EQ(t.GridRow, -1);
  EXPECT_EQ(t.GridColSpan, 1);
  EXPECT_EQ(t.GridRowSpan, 1);
  EXPECT_FALSE(t.HasActiveOrder);
  EXPECT_EQ(t.Revision, 0);
}

TEST(TableInfoTest, HubEntriesFillTheRecordWithTheirDefaults) {
  // Check gets the record made from Json. Each case starts from a new record, so a member that the
  // entry leaves out shows its default and not a leftover.
  struct TCase {
    const char* Name;
    const char* Json;
    std::function<void(const TTableInfo&)> Check;
  } cases[] = {
      {"a bare entry", R"({"tableId":"t1","tableName":"1"})",
       [](const TTableInfo& t) {
         EXPECT_EQ(t.TableId, "t1");
         EXPECT_EQ(t.GridCol, -1);
         EXPECT_EQ(t.GridColSpan, 1) << "a table without a span covers one cell";
         EXPECT_EQ(t.GridRowSpan, 1);
         EXPECT_EQ(t.Revision, 0);
         EXPECT_FALSE(t.EditLockHeld);
         EXPECT_EQ(t.PosX, 0);
       }},
      {"a busy table",
       R"({"tableId":"t2","layoutId":"l","layoutName":"Hall","sortOrder":3,"gridPage":1,"gridCol":2,"gridRow":0,
           "gridColSpan":2,"gridRowSpan":1,"layoutGridColumns":5,"layoutGridRows":3,"hasActiveOrder":true,
           "tableOrderId":"to","revision":9000000000,"guestCount":4,"totalAmount":12345678901,
           "statusText":"active","orderStartedAt":"2025-03-08T10:00:00","itemSummary":"2 × Latte",
           "hasDutchPay":true,"subAccessBlocked":true,
           "editLock":{"held":true,"ownerTerminalId":"pos-2","ownerTerminalName":"Counter 2"}})",
       [](const TTableInfo& t) {
         EXPECT_EQ(t.LayoutName, "Hall");
         EXPECT_EQ(t.GridCol, 2);
         EXPECT_EQ(t.GridRow, 0);
         EXPECT_EQ(t.GridColSpan, 2);
         EXPECT_EQ(t.LayoutGridColumns, 5);
         EXPECT_TRUE(t.HasActiveOrder);
         // Revision and total are both above the 32-bit range, so reading either through an int
         // would show here.
         EXPECT_EQ(t.Revision, 9000000000LL);
         EXPECT_EQ(t.TotalAmount, 12345678901LL);
         // The entry says that access is blocked but gives no reason; hasDutchPay supplies this
         // one. In the next case a reason is sent and wins, although hasDutchPay is set there too.
         EXPECT_EQ(t.SubAccessBlock, "dutch_pay_active") << "the block reason defaults for a split bill";
         EXPECT_EQ(t.EditLockOwnerTerminalId, "pos-2");
         // The summary is the sent text, a separator and the holder of the edit lock. With no text
         // sent, as in the next case, it starts at the holder without a separator.
         EXPECT_EQ(t.ItemSummary, "2 × Latte · 사용 중: Counter 2");
         EXPECT_FALSE(t.HasPrePayment) << "not part of the hub's list";
       }},
      {"a locked empty table with a reason",
       R"({"tableId":"t3","subAccessBlocked":true,"subAccessBlock":"settling","hasDutchPay":true,
           "editLock":{"held":true,"ownerTerminalName":"Bar"}})",
       [](const TTableInfo& t) {
         EXPECT_EQ(t.SubAccessBlock, "settling");
         EXPECT_EQ(t.ItemSummary, "사용 중: Bar");
       }},
      {"mistyped members keep defaults",
       R"({"tableId":7,"gridCol":"2","gridColSpan":null,"revision":"5","hasActiveOrder":1,"editLock":true})",
       [](const TTableInfo& t) {
         // Nothing is converted between types: the number 7 is not the id "7", the string "2" is
         // not column 2, and 1 is not true. An editLock that is no object is passed over too.
         EXPECT_TRUE(t.TableId.empty());
         EXPECT_EQ(t.GridCol, -1);
         EXPECT_EQ(t.GridColSpan, 1);
         EXPECT_EQ(t.Revision, 0);
         EXPECT_FALSE(t.HasActiveOrder);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableInfo t;
    std::string error;
    ASSERT_TRUE(TableInfoFromHubJson(nlohmann::json::parse(c.Json), t, error)) << error;
    c.Check(t);
  }
  TTableInfo t;
  std::string error;
  // Even JSON that is not an object counts as an entry without members: the call succeeds and the
  // record holds defaults.
  EXPECT_TRUE(TableInfoFromHubJson(nlohmann::json::array(), t, error));
  EXPECT_TRUE(t.TableId.empty());
}

// The hub sends a holder's name as the holder told it; one that kept its
// role's default is named in this terminal's language, once, in the record
// and its summary.
TEST(TableInfoTest, AHolderWithARolesDefaultNameIsNamedInThisTerminalsLanguage) {
  // The sent name is compared without its outer blanks, so " POS " counts as a role default. It
  // must match as a whole: "서브 2" starts with one but was chosen by someone and stays as it is.
  const struct {
    const char* Sent;
    TAppLang Lang;
    const char* Owner;
  } cases[] = {
      {"서브", TAppLang::English, "Order sub"}, {"서브", TAppLang::Korean, "주문 서브"},
      {"메인", TAppLang::English, "Main"},      {" POS ", TAppLang::English, "Order sub"},
      {"Bar", TAppLang::English, "Bar"},        {"서브 2", TAppLang::English, "서브 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sent);
    // Sets the language for this thread while the object lives, so each case has its own and none
    // leaks into the next.
    TThreadAppLangScope lang(c.Lang);
    nlohmann::json item{{"tableId", "t"}, {"itemSummary", "Tea x2"},
                        {"editLock", {{"held", true}, {"ownerTerminalName", c.Sent}}}};
    TTableInfo t;
    std::string error;
    ASSERT_TRUE(TableInfoFromHubJson(item, t, error)) << error;
    EXPECT_EQ(t.EditLockOwnerTerminalName, c.Owner);
    // The words before the name are the same for both languages here; just the name follows the
    // language.
    EXPECT_EQ(t.ItemSummary, std::string("Tea x2 · 사용 중: ") + c.Owner);
  }
}

// A number the main terminal could never have stored is no default: the
// entry is refused and names the member.
TEST(TableInfoTest, NumbersOutOfTheirRangeRefuseTheEntry) {
  // A wrong type falls back to the default, but a number that is out of range or has a fraction
  // refuses the entry. Several cases sit one step past a limit: 2147483648 is one above the
  // largest 32-bit integer, -2147483649 one below the smallest. 18446744073709551616 is 2 to the
  // power of 64 and fits no 64-bit integer, so the JSON parser holds it as a floating-point
  // number.
  const struct {
    const char* Json;
    const char* Member;
  } cases[] = {
      {R"({"tableId":"t","totalAmount":-50000})", "totalAmount"},
      {R"({"tableId":"t","totalAmount":1000000000000001})", "totalAmount"},
      {R"({"tableId":"t","guestCount":-7})", "guestCount"},
      {R"({"tableId":"t","guestCount":2147483648})", "guestCount"},
      {R"({"tableId":"t","revision":-1})", "revision"},
      {R"({"tableId":"t","revision":18446744073709551616})", "revision"},
      {R"({"tableId":"t","gridCol":2147483648})", "gridCol"},
      {R"({"tableId":"t","gridPage":1.5})", "gridPage"},
      {R"({"tableId":"t","sortOrder":-2147483649})", "sortOrder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Json);
    TTableInfo t;
    // A leftover id is planted so that the check below can tell a cleared record from one that was
    // not touched.
    t.TableId = "before";
    std::string error;
    EXPECT_FALSE(TableInfoFromHubJson(nlohmann::json::parse(c.Json), t, error));
    EXPECT_NE(error.find(c.Member), std::string::npos) << error;
    EXPECT_TRUE(t.TableId.empty()) << "nothing of a refused entry is kept";
  }
  TTableInfo t;
  std::string error;
  // The accepted side of the limits: an amount of exactly 1000000000000000, where one more is
  // refused above, and a guest count of 0. An entry without a tableId is no error either.
  ASSERT_TRUE(TableInfoFromHubJson(nlohmann::json::parse(R"({"totalAmount":1000000000000000,"guestCount":0})"), t,
                                   error))
      << error;
  EXPECT_EQ(t.TotalAmount, 1000000000000000) << "the largest amount any store holds";
}

}  // namespace
}  // namespace varnel
