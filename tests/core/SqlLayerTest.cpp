#include <gtest/gtest.h>

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/SqlLayer.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

TEST(SqlLayerTest, ParameterNamesSkipLiteralsAndComments) {
  auto names = ParseSqlParamNames(
      "SELECT ':no', \"x:no\" FROM t -- :nope\n WHERE a = :a AND b = :B /* :no */ AND c = :a AND d = :d_2");
  EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "d_2"}));
}

class SqlQueryTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    conn_.DatabaseName = temp_->File("q.db");
    conn_.Transaction = &tx_;
    conn_.Open();
  }
  TSqlConnection conn_;
  TSqlTransaction tx_{&conn_};
};

TEST_F(SqlQueryTest, TypedParametersRoundTripAndReadsStartTheTransaction) {
  conn_.ExecuteDirect("CREATE TABLE t (s TEXT, i INTEGER, f REAL, b BLOB, n TEXT)");
  EXPECT_TRUE(tx_.Active());
  TSqlQuery ins(&conn_, &tx_);
  ins.SetSql("INSERT INTO t (s, i, f, b, n) VALUES (:s, :i, :f, :b, :n)");
  ins.ParamByName("s").SetAsString("한글 'quote'");
  ins.ParamByName("i").SetAsLargeInt(9007199254740993LL);
  ins.ParamByName("f").SetAsFloat(1.5);
  ins.ParamByName("b").SetAsBlob(std::string("a\0b", 3));
  ins.ExecSQL();  // :n never set binds NULL
  EXPECT_EQ(ins.RowsAffected(), 1);
  EXPECT_THROW(ins.ParamByName("missing"), std::runtime_error);
  tx_.Commit();
  EXPECT_FALSE(tx_.Active());

  TSqlQuery sel(&conn_, &tx_);
  sel.SetSql("SELECT s, i, f, b, n FROM t");
  sel.Open();
  EXPECT_TRUE(tx_.Active()) << "a read starts the transaction and leaves it open";
  ASSERT_FALSE(sel.Eof());
  EXPECT_EQ(sel.FieldByName("S").AsString(), "한글 'quote'");
  EXPECT_EQ(sel.FieldByName("i").AsLargeInt(), 9007199254740993LL);
  EXPECT_DOUBLE_EQ(sel.Field(2).AsFloat(), 1.5);
  EXPECT_EQ(sel.FieldByName("b").AsString(), std::string("a\0b", 3));
  EXPECT_TRUE(sel.FieldByName("n").IsNull());
  sel.Next();
  EXPECT_TRUE(sel.Eof());
  tx_.Rollback();
  EXPECT_FALSE(tx_.Active());
}

TEST_F(SqlQueryTest, EndingTheTransactionClosesOpenQueriesAndRefusalsKeepItActive) {
  conn_.ExecuteDirect("CREATE TABLE t (a INTEGER)");
  conn_.ExecuteDirect("INSERT INTO t VALUES (1), (2)");
  TSqlQuery sel(&conn_, &tx_);
  sel.SetSql("SELECT a FROM t");
  sel.Open();
  tx_.Commit();
  EXPECT_TRUE(sel.Eof()) << "commit closed the reader";
  conn_.ExecuteDirect("INSERT INTO t VALUES (3)");
  conn_.ExecControl("ROLLBACK");  // SQLite ends it; the object still thinks it is open
  EXPECT_THROW(tx_.Commit(), ESqlDatabaseError);
  EXPECT_TRUE(tx_.Active());
  TSqlQuery bad(&conn_, &tx_);
  bad.SetSql("SELECT 1; SELECT 2");
  EXPECT_THROW(bad.Open(), ESqlDatabaseError);
}

// Readers ask a row's columns by name; the place a name had on the row before
// is only a first guess, so any order, case, absent name or changed statement
// still finds the right column.
TEST_F(SqlQueryTest, ColumnsAreFoundByNameInAnyOrderAcrossRowsAndStatements) {
  conn_.ExecuteDirect("CREATE TABLE t (id INTEGER, name TEXT, note TEXT)");
  conn_.ExecuteDirect("INSERT INTO t VALUES (1, 'Americano with a long enough name', NULL), (2, 'Latte', 'hot')");
  TSqlQuery q(&conn_, &tx_);
  q.SetSql("SELECT id, name, note FROM t ORDER BY id");
  q.Open();
  EXPECT_EQ(FieldInt(q, "id"), 1);
  EXPECT_EQ(FieldText(q, "name"), "Americano with a long enough name");
  EXPECT_EQ(FieldText(q, "note"), "");
  EXPECT_EQ(FieldInt(q, "note", -1), -1) << "NULL gives the fallback";
  // A field read once hands its text over; the row still has it.
  EXPECT_EQ(q.FieldByName("name").AsString(), "Americano with a long enough name");
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Americano with a long enough name");
  q.Next();
  // The next row asked in another order, with an absent name among them.
  EXPECT_EQ(FieldText(q, "note"), "hot");
  EXPECT_EQ(FieldText(q, "missing"), "");
  EXPECT_EQ(FieldInt(q, "missing", 7), 7);
  EXPECT_FALSE(FieldFlag(q, "missing"));
  EXPECT_EQ(FieldText(q, "Id"), "2");
  EXPECT_EQ(FieldText(q, "name"), "Latte");
  EXPECT_THROW(q.FieldByName("missing"), std::runtime_error);
  EXPECT_THROW(q.FieldValue(3), std::runtime_error);
  q.Close();

  // Another statement of as many columns in other places.
  q.SetSql("SELECT note AS id, id AS note, name FROM t WHERE id = 2");
  q.Open();
  EXPECT_EQ(FieldText(q, "id"), "hot");
  EXPECT_EQ(FieldInt(q, "note"), 2);
  EXPECT_EQ(FieldText(q, "name"), "Latte");
  q.Close();

  // The same text run again after the table gained a column.
  q.SetSql("SELECT * FROM t WHERE id = 1");
  q.Open();
  EXPECT_EQ(FieldText(q, "name"), "Americano with a long enough name");
  EXPECT_EQ(FieldText(q, "price"), "");
  q.Close();
  tx_.Commit();
  conn_.ExecuteDirect("ALTER TABLE t ADD COLUMN price INTEGER NOT NULL DEFAULT 4500");
  q.Open();
  EXPECT_EQ(FieldText(q, "name"), "Americano with a long enough name");
  EXPECT_EQ(FieldInt(q, "price"), 4500);
  q.Close();
  tx_.Rollback();
}

}  // namespace
}  // namespace varnel::test
