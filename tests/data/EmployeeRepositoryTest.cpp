// The staff list and employee passwords, checked against Python's hashlib.
#include <gtest/gtest.h>

#include "core/AppCrypto.h"
#include "core/StrUtils.h"
#include "data/EmployeeRepository.h"
#include "support/ExternalTools.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Save goes through the repository, while Stored and StoreHash reach the columns directly. That
// lets the tests inspect what a password turned into and plant hashes that SetEmployeePassword
// would not write.
class EmployeeTest : public DatabaseTest {
 protected:
  static std::string Save(const std::string& id, const std::string& name, int sort, bool active = true) {
    TEmployee e;
    e.Id = id;
    e.Name = name;
    e.SortOrder = sort;
    e.IsActive = active;
    std::string used;
    SaveEmployee(e, used);
    return used;
  }
  static std::string Stored(const std::string& id, const char* column) {
    return Text(std::string("SELECT ") + column + " FROM employees WHERE employee_id = :id", {{"id", id}});
  }
  static void StoreHash(const std::string& id, const std::string& hash) {
    Exec("UPDATE employees SET password_hash = :hash WHERE employee_id = :id", {{"hash", hash}, {"id", id}});
  }
  static std::vector<std::string> Ids(const std::vector<TEmployee>& list) {
    std::vector<std::string> ids;
    for (const auto& e : list) ids.push_back(e.Id);
    return ids;
  }
};

// Python's PBKDF2 of the same bytes, as hex.
std::string PythonPbkdf2Hex(const std::string& password, const std::string& salt, int iterations) {
  const std::string python = FindDebianPython();
  // Without an interpreter the marker takes the place of the key. It equals no real hash, so the
  // comparisons fail and are not silently skipped.
  if (python.empty()) return "<no python3>";
  // Password and salt travel as hex, so blanks and Korean letters reach Python byte for byte. No
  // key length is given, so the result has the digest's 32 bytes, which is 64 hex digits.
  auto r = RunTool({python, "-c",
                    "import hashlib, sys; print(hashlib.pbkdf2_hmac('sha256', bytes.fromhex(sys.argv[1]), "
                    "bytes.fromhex(sys.argv[2]), int(sys.argv[3])).hex())",
                    BytesToHexLower(reinterpret_cast<const uint8_t*>(password.data()), password.size()),
                    BytesToHexLower(reinterpret_cast<const uint8_t*>(salt.data()), salt.size()),
                    std::to_string(iterations)});
  return TrimText(r.StdOut);
}

TEST_F(EmployeeTest, AStoredHashIsPythonsPbkdf2OfThePasswordAndSalt) {
  const std::string id = Save("", "Mina", 1);
  // As entered: blanks and non-ASCII letters are part of the password.
  const std::string password = " 비밀 pw1 ";
  SetEmployeePassword(id, password);
  const std::string salt = Stored(id, "password_salt");
  const std::string hash = Stored(id, "password_hash");
  ASSERT_EQ(salt.size(), 36u);
  // The stored text is scheme, iteration count and hex key, separated by dollar signs. The salt
  // goes in as the 36 characters of its column, not decoded first.
  EXPECT_EQ(hash, "pbkdf2-sha256$50000$" + PythonPbkdf2Hex(password, salt, 50000));

  EXPECT_TRUE(VerifyEmployeePassword(id, password));
  EXPECT_FALSE(VerifyEmployeePassword(id, password + "x"));
  // The trimmed password fails, so the blanks around it must be entered again when logging in.
  EXPECT_FALSE(VerifyEmployeePassword(id, TrimText(password)));
  EXPECT_FALSE(VerifyEmployeePassword(id, ""));
  TEmployee e;
  ASSERT_TRUE(GetEmployee(id, e));
  EXPECT_TRUE(e.HasPassword);

  // The same password again: a fresh salt and so another hash.
  SetEmployeePassword(id, password);
  EXPECT_NE(Stored(id, "password_salt"), salt);
  EXPECT_NE(Stored(id, "password_hash"), hash);
  EXPECT_TRUE(VerifyEmployeePassword(id, password));
}

TEST_F(EmployeeTest, OnlyAWellFormedHashWithinTheIterationRangeVerifies) {
  const std::string id = Save("e-1", "Mina", 1);
  const std::string salt = "fixed-salt";
  // A known salt lets Python compute matching keys beforehand; the cases below then change the
  // hash column alone.
  Exec("UPDATE employees SET password_salt = :salt WHERE employee_id = 'e-1'", {{"salt", salt}});
  const std::string key1000 = PythonPbkdf2Hex("pw", salt, 1000);
  const std::string key1 = PythonPbkdf2Hex("pw", salt, 1);
  // Counts from 1 to 1,000,000 are accepted, in plain digits. The +1000 and 1e3 rows carry the
  // right key for 1000, so a parser that read them as 1000 would let them through. The key must
  // have exactly 64 hex digits: 63 and 65 are refused.
  struct {
    std::string Hash;
    bool Verifies;
  } cases[] = {
      {"pbkdf2-sha256$1000$" + key1000, true},
      {"pbkdf2-sha256$1000$" + UpperAscii(key1000), true},  // upper-case hex still verifies
      {"pbkdf2-sha256$1$" + key1, true},
      {"PBKDF2-SHA256$1000$" + key1000, false},  // the prefix is case-sensitive
      {"pbkdf2-sha256$0$" + key1, false},
      {"pbkdf2-sha256$1000001$" + key1000, false},
      {"pbkdf2-sha256$-1000$" + key1000, false},
      {"pbkdf2-sha256$+1000$" + key1000, false},
      {"pbkdf2-sha256$1e3$" + key1000, false},
      {"pbkdf2-sha256$abc$" + key1000, false},
      {"pbkdf2-sha256$" + key1000, false},  // no count
      {"pbkdf2-sha256$1000$" + key1000.substr(0, 63), false},
      {"pbkdf2-sha256$1000$" + key1000 + "0", false},
      {"sha256$1000$" + key1000, false},
  };
  for (const auto& c : cases) {
    StoreHash(id, c.Hash);
    EXPECT_EQ(VerifyEmployeePassword(id, "pw"), c.Verifies) << c.Hash;
  }
  // 1,000,000 is the highest count that is tried at all; any other password fails.
  StoreHash(id, "pbkdf2-sha256$1000000$" + std::string(64, '0'));
  EXPECT_FALSE(VerifyEmployeePassword(id, "pw"));
}

TEST_F(EmployeeTest, WithoutAPasswordOnlyABlankOneIsAccepted) {
  const std::string id = Save("e-1", "Mina", 1);
  struct {
    const char* Given;
    bool Accepted;
  } cases[] = {{"", true}, {"   ", true}, {"0", false}, {"pw", false}};
  for (const auto& c : cases) EXPECT_EQ(VerifyEmployeePassword(id, c.Given), c.Accepted) << "'" << c.Given << "'";
  SetEmployeePassword(id, "pw");
  // A blank password removes the one set before. Both columns become empty strings and not NULL,
  // since joining a NULL in SQL would give NULL instead of "|".
  SetEmployeePassword(id, "   ");
  EXPECT_EQ(Stored(id, "password_hash || '|' || password_salt"), "|");
  EXPECT_TRUE(VerifyEmployeePassword(id, ""));
  // An unknown or blank id is refused even with a blank password, unlike an employee who simply
  // has none.
  EXPECT_FALSE(VerifyEmployeePassword("missing", ""));
  EXPECT_FALSE(VerifyEmployeePassword("  ", ""));
}

TEST_F(EmployeeTest, TheStaffList) {
  const std::string b = Save("", "  Bora ", 2);
  // e-a2 and e-a1 share a name at first. Once e-a1 becomes Ari Kim, the name puts e-a2 ahead of
  // it, whereas ordering by id would do the reverse.
  Save("e-a2", "Ari", 1);
  Save("e-a1", "Ari", 1);
  Save("e-off", "Off duty", 0, false);
  const std::string gone = Save("e-gone", "Gone", 0);
  ASSERT_EQ(b.size(), 36u);
  SetEmployeePassword("e-a1", "pw");

  // Saving again changes name, order and flag, never the password.
  EXPECT_EQ(Save(" e-a1 ", "Ari Kim", 1), "e-a1");
  EXPECT_TRUE(VerifyEmployeePassword("e-a1", "pw"));
  // Deleting keeps the row: it is marked deleted and made inactive, drops out of both lists, and
  // can still be read by id.
  DeleteEmployee(gone);
  EXPECT_EQ(Stored(gone, "is_deleted || '/' || is_active"), "1/0");

  std::vector<TEmployee> list;
  ListEmployees(list);
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"e-off", "e-a2", "e-a1", b}));
  EXPECT_EQ(list[3].Name, "Bora");
  EXPECT_TRUE(list[2].HasPassword);
  EXPECT_FALSE(list[1].HasPassword);
  ListActiveEmployees(list);
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"e-a2", "e-a1", b}));
  EXPECT_EQ(CountActiveEmployees(), 3);

  TEmployee e;
  EXPECT_TRUE(GetEmployee(gone, e)) << "a deleted employee can still be read";
  EXPECT_EQ(e.Name, "Gone");
  EXPECT_FALSE(e.IsActive);
  EXPECT_FALSE(GetEmployee("  ", e));
  EXPECT_TRUE(e.Id.empty());

  // A blank new name is ignored, so the old one stays; other names are trimmed before they are
  // stored.
  RenameEmployee("e-a2", "   ");
  EXPECT_EQ(Stored("e-a2", "name"), "Ari");
  RenameEmployee("e-a2", " Ari Park ");
  EXPECT_EQ(Stored("e-a2", "name"), "Ari Park");
  SetEmployeeActive("e-off", true);
  // Three were active before, and e-off makes four; the deleted employee is still not counted.
  EXPECT_EQ(CountActiveEmployees(), 4);
  // The plus turns each lambda into a plain function pointer. Lambdas have distinct types, and the
  // braced list needs a single one.
  for (auto fn : {+[] { SetEmployeeActive(" ", false); }, +[] { DeleteEmployee(""); },
                  +[] { SetEmployeePassword(" ", "pw"); }, +[] { RenameEmployee("", "x"); }})
    fn();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM employees WHERE employee_id = '' OR employee_id = ' '"), 0);
}

}  // namespace
}  // namespace varnel::test
