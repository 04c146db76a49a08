#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnel::test
