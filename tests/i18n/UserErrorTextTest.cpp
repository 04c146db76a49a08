// What the staff reads when the database refuses a change: each refusal,
// raised by SQLite itself through the access layer, becomes the program's
// own sentence in the screen's language, never the database's text; other
// failures keep their message.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "I18nTestEnv.h"
#include "core/SqlLayer.h"
#include "i18n/AppLanguage.h"
#include "i18n/UserErrorText.h"

namespace varnel {
namespace {

// Gives each test its own database file with tables that can provoke the different refusals.
// Statements run through conn_ and tx_, and Refusal hands the raised error back for its text to be
// checked.
class UserErrorTextTest : public test::I18nTest {
 protected:
  void SetUp() override {
    I18nTest::SetUp();
    conn_.DatabaseName = temp_->File("refusals.db");
    // SQLite leaves foreign keys unchecked by default, and the setting belongs to the connection.
    // Without it, deleting 'hall' would not be refused.
    conn_.Params = {"foreign_keys=1"};
    conn_.Transaction = &tx_;
    conn_.Open();
    // The order matters: 'hall' must exist before 't1' can refer to it. The trigger refuses every
    // insert into guarded, so the test of the full disk has guarded_blobs to write to.
    for (const char* sql :
         {"CREATE TABLE groups (id TEXT PRIMARY KEY)",
          "CREATE TABLE tables (id TEXT PRIMARY KEY, group_id TEXT NOT NULL REFERENCES groups(id), "
          "seats INTEGER CHECK (seats > 0))",
          "CREATE UNIQUE INDEX tables_name ON tables (id)", "INSERT INTO groups VALUES ('hall')",
          "INSERT INTO tables VALUES ('t1', 'hall', 4)",
          "CREATE TABLE guarded (v TEXT)", "CREATE TABLE guarded_blobs (b BLOB)",
          "CREATE TRIGGER refuse BEFORE INSERT ON guarded BEGIN SELECT RAISE(ABORT, 'no rows here'); END"})
      Exec(sql);
    // Makes the tables visible to the other connections and keeps them out of reach of the
    // rollback in Refusal.
    tx_.Commit();
  }
  // Does not commit, so whoever calls it decides how the transaction ends.
  void Exec(const std::string& sql) {
    TSqlQuery q(&conn_, &tx_);
    q.SetSql(sql);
    q.ExecSQL();
  }
  // The error a statement raises through the access layer.
  ESqlDatabaseError Refusal(const std::function<void()>& statement) {
    try {
      statement();
    } catch (const ESqlDatabaseError& e) {
      // SQLite may have ended the transaction by itself.
      if (tx_.Active() && !sqlite3_get_autocommit(conn_.Handle())) tx_.Rollback();
      // sqlite3_get_autocommit returns zero while a transaction is open, so a rollback is sent
      // only then. If SQLite has already ended it, the state kept in tx_ is all that is left to
      // clear.
      tx_.ForgetActive();
      return e;
    }
    // The ASSERT macros cannot be used in a function that returns a value, so the failure is
    // recorded and an empty error is returned.
    ADD_FAILURE() << "no refusal";
    return ESqlDatabaseError("", 0);
  }
  TSqlConnection conn_;
  // Declared after conn_ and so destroyed before it, since it is given that connection's address.
  TSqlTransaction tx_{&conn_};
};

TEST_F(UserErrorTextTest, EachRefusalOfTheDatabaseReadsAsTheProgramsOwnSentence) {
  // Each statement breaks one rule: 't1' still uses 'hall', 't1' exists already, 0 seats fails the
  // check, and 't3' has no group_id. The CHECK and NOT NULL refusals share one sentence.
  struct TCase {
    const char* Sql;
    const char* DatabaseText;  // part of SQLite's own message
    const char* English;
    const char* Korean;
  } cases[] = {
      {"DELETE FROM groups WHERE id = 'hall'", "FOREIGN KEY constraint failed",
       "Other records still use this item, so it cannot be changed or deleted.",
       "다른 기록이 이 항목을 쓰고 있어 바꾸거나 지울 수 없습니다."},
      {"INSERT INTO tables VALUES ('t1', 'hall', 2)", "UNIQUE constraint failed", "The same entry already exists.",
       "같은 항목이 이미 있습니다."},
      {"INSERT INTO tables VALUES ('t2', 'hall', 0)", "CHECK constraint failed", "A value is missing or not allowed.",
       "비어 있거나 허용되지 않는 값이 있습니다."},
      {"INSERT INTO tables (id, seats) VALUES ('t3', 2)", "NOT NULL constraint failed",
       "A value is missing or not allowed.", "비어 있거나 허용되지 않는 값이 있습니다."},
      {"INSERT INTO guarded VALUES ('x')", "no rows here", "A database rule refused this change.",
       "데이터베이스 규칙이 이 변경을 거부했습니다."},
  };
  for (const TCase& c : cases) {
    const ESqlDatabaseError e = Refusal([&] { Exec(c.Sql); });
    // Proves that the statement failed for the intended reason, because two of the rows expect the
    // same sentence.
    EXPECT_NE(std::string(e.what()).find(c.DatabaseText), std::string::npos) << c.Sql << ": " << e.what();
    // The same error object is read in both languages, so the language counts when the text is
    // asked for, not when the error was raised.
    SetAppLang(TAppLang::English);
    EXPECT_EQ(UserErrorText(e), c.English) << c.Sql;
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(UserErrorText(e), c.Korean) << c.Sql;
  }
}

TEST_F(UserErrorTextTest, ABusyReadOnlyOrFullDatabaseSaysWhatToDo) {
  SetAppLang(TAppLang::English);
  // Another connection holds the write lock.
  TSqlConnection other;
  other.DatabaseName = conn_.DatabaseName;
  other.Open();
  // BEGIN IMMEDIATE takes the write lock at once, without any change being made, so the insert
  // through conn_ finds the database busy.
  other.ExecControl("BEGIN IMMEDIATE");
  const ESqlDatabaseError busy = Refusal([&] { Exec("INSERT INTO groups VALUES ('terrace')"); });
  EXPECT_EQ(busy.ErrorCode(), SQLITE_BUSY);
  EXPECT_EQ(UserErrorText(busy), "Another task is using the database. Try again in a moment.");
  // Gives the lock back; the insert for the full disk further down needs it.
  other.ExecControl("ROLLBACK");
  other.Close();

  TSqlConnection readOnly;
  readOnly.DatabaseName = conn_.DatabaseName;
  readOnly.OpenFlags = SQLITE_OPEN_READONLY;
  readOnly.Open();
  // This statement runs on its own connection through ExecControl and takes no part in tx_, which
  // is what Refusal cleans up.
  const ESqlDatabaseError written = Refusal([&] { readOnly.ExecControl("INSERT INTO groups VALUES ('bar')"); });
  EXPECT_EQ(written.ErrorCode(), SQLITE_READONLY);
  EXPECT_EQ(UserErrorText(written), "The database cannot be written. Check that the data folder can be written to.");
  readOnly.Close();

  // The file may not grow past its pages: the disk counts as full.
  conn_.ExecControl("PRAGMA max_page_count = 1");
  // SQLite does not set the page limit below the current size, so a limit of 1 means that the file
  // cannot grow. A blob of 100000 bytes takes about 25 pages of 4096 bytes and does not fit.
  const ESqlDatabaseError full = Refusal([&] { Exec("INSERT INTO guarded_blobs VALUES (zeroblob(100000))"); });
  EXPECT_EQ(full.ErrorCode(), SQLITE_FULL) << full.what();
  EXPECT_EQ(UserErrorText(full), "The disk is full. Free some space and try again.");
}

TEST_F(UserErrorTextTest, OtherFailuresKeepTheirMessageAndTheDisplayNamesTheReason) {
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UserErrorText(std::runtime_error("Table management is available on the main POS only.")),
            "Table management is available on the main POS only.");
  // A message of blanks alone counts as no message, so the staff does not see an empty box.
  EXPECT_EQ(UserErrorText(std::runtime_error("  ")), "An unknown error occurred.");
  EXPECT_EQ(UiTextActionNotCompleted("The same entry already exists."),
            "The action could not be completed: The same entry already exists.");
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(UiTextActionNotCompleted("같은 항목이 이미 있습니다."), "작업을 완료하지 못했습니다: 같은 항목이 이미 있습니다.");
  EXPECT_EQ(UiTextActionNotCompleted("50% off"), "작업을 완료하지 못했습니다: 50% off") << "the reason is not a format";
}

// An answer of the server that failed the request reads as the program's
// sentence for its status, in the screen's language, never the server's words.
TEST_F(UserErrorTextTest, AServersFailingAnswerReadsAsTheSentenceForItsStatus) {
  // 401 and 419 share the sign-in sentence and 429 has its own. The 5xx rows and the remaining 4xx
  // rows name the status in the text, and only the 5xx ones suggest trying again.
  const struct {
    int Status;
    const char* English;
    const char* Korean;
  } cases[] = {
      {401, "The server sign-in has expired. Please sign in again.", "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {419, "The server sign-in has expired. Please sign in again.", "서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {429, "The server is busy. Try again in a moment.", "서버가 혼잡합니다. 잠시 후 다시 시도해 주세요."},
      {500, "The server could not handle the request (HTTP 500). Try again in a moment.",
       "서버에 문제가 있어 요청을 처리하지 못했습니다 (HTTP 500). 잠시 후 다시 시도해 주세요."},
      {503, "The server could not handle the request (HTTP 503). Try again in a moment.",
       "서버에 문제가 있어 요청을 처리하지 못했습니다 (HTTP 503). 잠시 후 다시 시도해 주세요."},
      {404, "The server did not accept the request (HTTP 404).", "서버가 요청을 받지 않았습니다 (HTTP 404)."},
      {422, "The server did not accept the request (HTTP 422).", "서버가 요청을 받지 않았습니다 (HTTP 422)."},
  };
  for (const auto& c : cases) {
    // Adds the status to a failure message, since several rows expect the same sentence and the
    // text alone would not tell them apart.
    SCOPED_TRACE(c.Status);
    SetAppLang(TAppLang::English);
    EXPECT_EQ(ServerStatusText(c.Status), c.English);
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(ServerStatusText(c.Status), c.Korean);
  }
}

}  // namespace
}  // namespace varnel
