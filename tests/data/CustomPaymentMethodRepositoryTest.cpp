// Custom tenders: stored methods, their codes and the labels of every
// payment-method code.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "core/Database.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Runs the repository against a migrated test database with a clock the test moves by hand, so
// stored timestamps can be compared exactly. The language is remembered and put back, because the
// label test switches it.
class CustomPaymentMethodTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2026, 5, 1, 9, 0, 0);
    SetAppClockSource(&clock_);
    lang_ = GetAppLang();
  }
  void TearDown() override {
    SetAppLang(lang_);
    // The application holds a pointer to clock_, so it is taken away while the member still
    // exists.
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  static std::string Save(const std::string& id, const std::string& name, int sort, bool active = true,
                          bool drawer = false) {
    TCustomPaymentMethod m{id, name, sort, active, drawer};
    std::string used;
    SaveCustomPaymentMethod(m, used);
    // The id actually stored, which differs from the one passed in when that was blank or had
    // blanks around it.
    return used;
  }
  static std::vector<std::string> Names(const std::vector<TCustomPaymentMethod>& methods) {
    std::vector<std::string> names;
    for (const auto& m : methods) names.push_back(m.Name);
    return names;
  }
  TFakeClock clock_;
  TAppLang lang_ = TAppLang::Korean;
};

TEST_F(CustomPaymentMethodTest, SavingCreatesThenUpdatesAndListsInOrder) {
  const std::string voucher = Save("  ", "  Gift voucher ", 2, true, true);
  ASSERT_EQ(voucher.size(), 36u) << "a blank id gets a new one";
  EXPECT_EQ(Text("SELECT name || '|' || created_at || '|' || updated_at || '|' || opens_cash_drawer FROM "
                 "custom_payment_methods WHERE custom_payment_method_id = :id",
                 {{"id", voucher}}),
            "Gift voucher|2026-05-01T09:00:00|2026-05-01T09:00:00|1");
  // b-id is saved before a-id, so the expected a-id first cannot come from insertion order. App
  // pay has the same sort number and goes ahead of Meal ticket by name; being inactive does not
  // move it.
  Save("b-id", "Meal ticket", 1);
  Save("a-id", "Meal ticket", 1);
  Save("z-id", "App pay", 1, false);

  // Five seconds later the update moves updated_at to 09:00:05 and leaves created_at at 09:00:00.
  clock_.AdvanceMs(5000);
  EXPECT_EQ(Save(" " + voucher + " ", "Voucher", 0, true, false), voucher) << "the trimmed id is kept";
  EXPECT_EQ(Text("SELECT name || '|' || created_at || '|' || updated_at || '|' || opens_cash_drawer FROM "
                 "custom_payment_methods WHERE custom_payment_method_id = :id",
                 {{"id", voucher}}),
            "Voucher|2026-05-01T09:00:00|2026-05-01T09:00:05|0");
  // Five saves but four rows: the second voucher save updated the first.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM custom_payment_methods"), 4);

  std::vector<TCustomPaymentMethod> methods;
  ListCustomPaymentMethods(methods);
  EXPECT_EQ(Names(methods), (std::vector<std::string>{"Voucher", "App pay", "Meal ticket", "Meal ticket"}));
  EXPECT_EQ(methods[2].Id, "a-id") << "same order and name: by id";
  ListActiveCustomPaymentMethods(methods);
  EXPECT_EQ(Names(methods), (std::vector<std::string>{"Voucher", "Meal ticket", "Meal ticket"}));

  SetCustomPaymentMethodActive(voucher, false);
  // A blank id is ignored without an error; the lists below change only by the voucher.
  SetCustomPaymentMethodActive("   ", true);
  ListCustomPaymentMethods(methods);
  EXPECT_EQ(methods.size(), 4u) << "a retired method stays";
  ListActiveCustomPaymentMethods(methods);
  EXPECT_EQ(Names(methods), (std::vector<std::string>{"Meal ticket", "Meal ticket"}));

  // Starts with stale values, and after the successful read holds Meal ticket, so the empty fields
  // further down show that a failed lookup clears the result.
  TCustomPaymentMethod got{"x", "x", 9, true, true};
  EXPECT_TRUE(GetCustomPaymentMethod(" a-id ", got));
  EXPECT_EQ(got.Name, "Meal ticket");
  EXPECT_FALSE(GetCustomPaymentMethod("missing", got));
  EXPECT_TRUE(got.Id.empty() && got.Name.empty() && !got.IsActive);
  EXPECT_FALSE(GetCustomPaymentMethod("  ", got));
}

TEST_F(CustomPaymentMethodTest, WritesJoinAnOpenTransaction) {
  // started tells whether this call opened the transaction, and the rollback acts on it. The count
  // of 0 then shows that Save did not commit on its own.
  const bool started = DbBeginWrite();
  Save("in-tx", "Rolled back", 0);
  EXPECT_TRUE(dmDatabase->IsWriteActive()) << "the caller's transaction stays open";
  DbRollbackIfStarted(started);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM custom_payment_methods"), 0);
  // Without one the write is committed at once, so nothing waits in an open transaction.
  Save("own", "Kept", 0);
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  // Read through the sqlite3 shell, which sees committed data only; its closing newline is part of
  // the expected text.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT name FROM custom_payment_methods;"), "Kept\n");
}

TEST_F(CustomPaymentMethodTest, CodesAndLabels) {
  // Blanks around the code and the case of the prefix do not matter, but the colon does, so
  // customer:abc is not custom. Blanks after the colon belong to the id: "custom:  a" gives "  a",
  // while "custom: " is trimmed to the bare prefix and has no id.
  struct {
    const char* Code;
    bool Parses;
    const char* Id;
    bool IsCustom;
  } codes[] = {
      {"custom:abc", true, "abc", true},   {"CUSTOM:abc", true, "abc", true}, {"  Custom:x1  ", true, "x1", true},
      {"custom:", false, "", false},       {"custom: ", false, "", false},    {"custom:  a", true, "  a", true},
      {"cash", false, "", false},          {"customer:abc", false, "", false}, {"", false, "", false},
  };
  for (const auto& c : codes) {
    // The expected id is empty where parsing fails, so a leftover "stale" would show that the
    // output was not cleared.
    std::string id = "stale";
    EXPECT_EQ(TryParseCustomPaymentMethodCode(c.Code, id), c.Parses) << c.Code;
    EXPECT_EQ(id, c.Id) << c.Code;
    EXPECT_EQ(IsCustomPaymentMethodCode(c.Code), c.IsCustom) << c.Code;
  }
  EXPECT_EQ(CustomPaymentMethodCode("  abc "), "custom:abc");

  Save("m-1", "Gift voucher", 0);
  SetAppLang(TAppLang::English);
  // Built-in codes are translated; a stored method shows its own name in both languages. "CUSTOM:
  // m-1 " still finds m-1, because the lookup trims the id. Unknown codes come back trimmed, and a
  // blank one gets the word for unspecified.
  struct {
    const char* Code;
    const char* English;
    const char* Korean;
  } labels[] = {
      {"cash", "Cash", "현금"},
      {" Card ", "Card", "카드"},
      {"POINTS", "Points", "포인트"},
      {"mixed", "Mixed", "복합"},
      {"custom:m-1", "Gift voucher", "Gift voucher"},
      {"CUSTOM: m-1 ", "Gift voucher", "Gift voucher"},
      {"custom:never-stored", "custom:never-stored", "custom:never-stored"},
      {" bank_transfer ", "bank_transfer", "bank_transfer"},
      {"  ", "Unspecified", "미지정"},
  };
  for (const auto& l : labels) {
    SetAppLang(TAppLang::English);
    EXPECT_EQ(PaymentMethodLabel(l.Code), l.English) << l.Code;
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(PaymentMethodLabel(l.Code), l.Korean) << l.Code;
  }
}

}  // namespace
}  // namespace varnel::test
