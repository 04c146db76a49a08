/*
 * Checks how PutRowFields turns one database row into JSON members, using SELECT statements over
 * constants so that no table is needed. Read runs the statement, fills an object that already has
 * one member and returns it; the tests then compare values, JSON types, left-out members and
 * member order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/Database.h"
#include "core/RowJson.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using TJson = nlohmann::ordered_json;

class RowJsonTest : public DatabaseTest {
 protected:
  // The members one row of `select` gives for the fields, after a member the object already had.
  static TJson Read(const std::string& select, std::initializer_list<TRowJsonField> fields) {
    // The row is copied into the object before the query is closed, so the returned JSON does not
    // depend on the query. The span only views the caller's braced list, which lives until the
    // call to Read is over.
    auto q = dmDatabase->NewQuery();
    q->SetSql(select);
    q->Open();
    TJson o;
    o["first"] = 1;
    PutRowFields(o, *q, std::span<const TRowJsonField>(fields.begin(), fields.size()));
    q->Close();
    dmDatabase->ResetToIdle();
    return o;
  }
};

TEST_F(RowJsonTest, EachKindReadsItsValueAndNullAsItsEmptyValue) {
  // 3000000000 does not fit a signed 32-bit integer, so Int has to read 64 bits. TextOrNull turns
  // blank text into null, yet keeps the outer spaces of ' Kim '.
  struct Case {
    const char* value;  // SQL of the column's value
    ERowJsonKind kind;
    TJson expect;
  } cases[] = {
      {"'Kim'", ERowJsonKind::Text, "Kim"},
      {"NULL", ERowJsonKind::Text, ""},
      {"42", ERowJsonKind::Text, "42"},
      {"3000000000", ERowJsonKind::Int, 3000000000LL},
      {"NULL", ERowJsonKind::Int, 0},
      {"-5", ERowJsonKind::Int, -5},
      {"7", ERowJsonKind::Int32, 7},
      {"NULL", ERowJsonKind::Int32, 0},
      {"2", ERowJsonKind::Flag, true},
      {"0", ERowJsonKind::Flag, false},
      {"NULL", ERowJsonKind::Flag, false},
      {"' Kim '", ERowJsonKind::TextOrNull, " Kim "},
      {"'  '", ERowJsonKind::TextOrNull, nullptr},
      {"NULL", ERowJsonKind::TextOrNull, nullptr},
      {"0", ERowJsonKind::IntOrNull, 0},
      {"NULL", ERowJsonKind::IntOrNull, nullptr},
      {"1", ERowJsonKind::FlagOrNull, true},
      {"0", ERowJsonKind::FlagOrNull, false},
      {"NULL", ERowJsonKind::FlagOrNull, nullptr},
  };
  for (const auto& c : cases) {
    const TJson o = Read(std::string("SELECT ") + c.value + " AS col", {{"key", "col", c.kind}});
    EXPECT_EQ(o["key"], c.expect) << c.value;
    // The JSON library treats numbers of different kinds as equal, such as 7 and 7.0, so the type
    // is compared as well.
    EXPECT_EQ(o["key"].type(), c.expect.type()) << c.value;
  }
  // A column the statement lacks reads as NULL.
  EXPECT_EQ(Read("SELECT 1 AS other", {{"key", "col", ERowJsonKind::Text}})["key"], "");
  EXPECT_EQ(Read("SELECT 1 AS other", {{"key", "col", ERowJsonKind::Int}})["key"], 0);
}

TEST_F(RowJsonTest, AnOptionalMemberIsLeftOutOnlyWhenItsColumnIsNullOrMissing) {
  // The true in each entry marks the member as optional. Column a is NULL and d is not selected,
  // so both are left out; the empty text and the 0 are real values and stay.
  const TJson o = Read("SELECT NULL AS a, '' AS b, 0 AS c",
                       {{"a", "a", ERowJsonKind::Text, true},
                        {"b", "b", ERowJsonKind::Text, true},
                        {"c", "c", ERowJsonKind::Int32, true},
                        {"d", "d", ERowJsonKind::Int, true}});
  EXPECT_FALSE(o.contains("a"));
  EXPECT_EQ(o["b"], "");
  EXPECT_EQ(o["c"], 0);
  EXPECT_FALSE(o.contains("d"));
}

TEST_F(RowJsonTest, MembersFollowTheTableOrderAfterThoseAlreadyThere) {
  const TJson o = Read("SELECT 'x' AS z, 2 AS a, 1 AS m",
                       {{"zed", "z", ERowJsonKind::Text}, {"ay", "a", ERowJsonKind::Int}, {"em", "m", ERowJsonKind::Flag}});
  // An object that sorted its keys would put ay before first, so the exact text proves the
  // insertion order.
  EXPECT_EQ(o.dump(), R"({"first":1,"zed":"x","ay":2,"em":true})");
}

}  // namespace
}  // namespace varnel::test
