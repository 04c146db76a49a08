/*
 * Reads and writes the employees table, and hashes and checks staff passwords. The edits of a
 * single aspect (active flag, name, deletion, password) go through one update helper that trims
 * the id and stamps the time, while a full save picks between update and insert. The stored hash
 * text carries its own iteration count, so a check reads the count and salt from the row, computes
 * the text again and compares the two whole.
 */
#include "data/EmployeeRepository.h"

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Written in front of each hash and stripped by its length in the check. Texts stored under
// another prefix fail the check, so changing it shuts out the passwords already set.
constexpr const char* kHashPrefix = "pbkdf2-sha256$";
// Limits the work a stored count can ask of a check and keeps the later cast to int in range.
constexpr int64_t kMaxIterations = 1000000;

TEmployee ReadRow(const TSqlQuery& q) {
  TEmployee e;
  e.Id = FieldText(q, "employee_id");
  e.Name = FieldText(q, "name");
  e.SortOrder = static_cast<int32_t>(FieldInt(q, "sort_order"));
  e.IsActive = FieldFlag(q, "is_active");
  e.HasPassword = !IsBlank(FieldText(q, "password_hash"));
  return e;
}

TCryptoBytes Bytes(const std::string& s) { return TCryptoBytes(s.begin(), s.end()); }

// The salt goes in as the bytes of its text, with no decoding. With 50000 iterations the result
// starts "pbkdf2-sha256$50000$", followed by the key in hex.
std::string HashText(const std::string& password, const std::string& salt, int iterations) {
  TCryptoBytes key;
  Pbkdf2HmacSha256(Bytes(password), Bytes(salt), iterations, key);
  return std::string(kHashPrefix) + std::to_string(iterations) + "$" + BytesToHexLower(key);
}

// Same length, then every character pair, with no early exit.
bool SameHashText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Equal characters give 0, while 'a' and 'b' give 3; a bit once set in diff stays set, so one
  // difference anywhere keeps the result from being zero.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// One statement on the row of a trimmed, non-blank id.
void UpdateRow(const std::string& id, const std::string& setClause, const TAppDbUtils::TBind& bind) {
  const std::string key = TrimText(id);
  if (key.empty()) return;
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    // setClause becomes part of the statement's text, so callers pass fixed text and hand over
    // values as parameters.
    TAppDbUtils::ExecBound("UPDATE employees SET " + setClause + ", updated_at = :now WHERE employee_id = :id",
                           [&](TSqlQuery& q) {
                             q.ParamByName("id").SetAsString(key);
                             q.ParamByName("now").SetAsString(now);
                             // Binds the clause's own parameters; null when it has none, as for a
                             // deletion.
                             if (bind) bind(q);
                           });
  });
}

}  // namespace

void ListEmployees(std::vector<TEmployee>& employees) {
  employees.clear();
  // A row whose is_deleted is NULL counts as not deleted.
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM employees WHERE IFNULL(is_deleted, 0) = 0 ORDER BY sort_order, name, employee_id");
  for (q->Open(); !q->Eof(); q->Next()) employees.push_back(ReadRow(*q));
  q->Close();
}

void ListActiveEmployees(std::vector<TEmployee>& employees) {
  std::vector<TEmployee> all;
  ListEmployees(all);
  employees.clear();
  for (TEmployee& e : all)
    if (e.IsActive) employees.push_back(std::move(e));
}

int CountActiveEmployees() {
  std::vector<TEmployee> active;
  // Counts through the list, so the number matches what the active list shows.
  ListActiveEmployees(active);
  return static_cast<int>(active.size());
}

bool GetEmployee(const std::string& id, TEmployee& employee) {
  employee = TEmployee();
  const std::string key = TrimText(id);
  if (key.empty()) return false;
  auto q = dmDatabase->NewQuery("SELECT * FROM employees WHERE employee_id = :id");
  q->ParamByName("id").SetAsString(key);
  q->Open();
  const bool found = !q->Eof();
  if (found) employee = ReadRow(*q);
  q->Close();
  return found;
}

void SaveEmployee(const TEmployee& employee, std::string& id) {
  std::string key = TrimText(employee.Id);
  if (key.empty()) key = TAppId::NewId();
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    // Only whether a row was found matters here. The lookup finds deleted rows too, so saving
    // under such an id updates that row and does not insert a second one; is_deleted stays as it
    // was. A new row gets an empty hash, which means no password.
    TEmployee existing;
    // The password is never changed here.
    const char* sql = GetEmployee(key, existing)
                          ? "UPDATE employees SET name = :name, sort_order = :sort_order, is_active = :is_active, "
                            "updated_at = :now WHERE employee_id = :id"
                          : "INSERT INTO employees (employee_id, name, password_hash, password_salt, sort_order, "
                            "is_active, created_at, updated_at) VALUES (:id, :name, '', '', :sort_order, :is_active, "
                            ":now, :now)";
    TAppDbUtils::ExecBound(sql, [&](TSqlQuery& q) {
      q.ParamByName("id").SetAsString(key);
      q.ParamByName("name").SetAsString(TrimText(employee.Name));
      q.ParamByName("sort_order").SetAsInteger(employee.SortOrder);
      q.ParamByName("is_active").SetAsInteger(employee.IsActive ? 1 : 0);
      q.ParamByName("now").SetAsString(now);
    });
  });
  id = key;
}

void SetEmployeeActive(const std::string& id, bool active) {
  UpdateRow(id, "is_active = :is_active",
            [&](TSqlQuery& q) { q.ParamByName("is_active").SetAsInteger(active ? 1 : 0); });
}

void RenameEmployee(const std::string& id, const std::string& name) {
  const std::string trimmed = TrimText(name);
  if (trimmed.empty()) return;
  UpdateRow(id, "name = :name", [&](TSqlQuery& q) { q.ParamByName("name").SetAsString(trimmed); });
}

// Setting the employee active later does not bring the row back into the lists, because is_deleted
// stays set.
void DeleteEmployee(const std::string& id) { UpdateRow(id, "is_deleted = 1, is_active = 0", nullptr); }

void SetEmployeePassword(const std::string& id, const std::string& password) {
  // Both stay empty for a blank password, so the update clears hash and salt together.
  std::string hash, salt;
  if (!IsBlank(password)) {
    // A new id for each password serves as salt, so two employees with the same password get
    // different hash texts.
    salt = TAppId::NewId();
    // The password as entered, blanks included.
    hash = HashText(password, salt, kEmployeePasswordIterations);
  }
  // Hash and salt change in one statement, because a hash checked with another salt would never
  // match.
  UpdateRow(id, "password_hash = :hash, password_salt = :salt", [&](TSqlQuery& q) {
    q.ParamByName("hash").SetAsString(hash);
    q.ParamByName("salt").SetAsString(salt);
  });
}

bool VerifyEmployeePassword(const std::string& id, const std::string& password) {
  const std::string key = TrimText(id);
  if (key.empty()) return false;
  std::string stored, salt;
  bool found = false;
  {
    // The query has a block of its own, so it is closed and released before the slow hashing
    // starts.
    auto q = dmDatabase->NewQuery("SELECT password_hash, password_salt FROM employees WHERE employee_id = :id");
    q->ParamByName("id").SetAsString(key);
    q->Open();
    found = !q->Eof();
    if (found) {
      stored = FieldText(*q, "password_hash");
      salt = FieldText(*q, "password_salt");
    }
    q->Close();
  }
  if (!found) return false;
  // An employee without a password matches only a blank entry. This has to come before the prefix
  // test, which would refuse an empty text.
  if (IsBlank(stored)) return IsBlank(password);

  // The prefix is case-sensitive; the count is plain digits within 1 .. 1,000,000.
  if (!StartsWith(stored, kHashPrefix)) return false;
  const std::string rest = stored.substr(std::string(kHashPrefix).size());
  // For "pbkdf2-sha256$50000$" and its digits, rest begins "50000$", so dollar is 5 and count is
  // "50000".
  const size_t dollar = rest.find('$');
  if (dollar == std::string::npos) return false;
  const std::string count = rest.substr(0, dollar);
  // Seven digits are enough for 1000000, and digits alone rule out signs and blanks, so the
  // conversion below cannot throw. A count of 9999999 passes here and is refused by the range
  // test.
  if (count.empty() || count.size() > 7 || count.find_first_not_of("0123456789") != std::string::npos) return false;
  const int64_t iterations = std::stoll(count);
  if (iterations < 1 || iterations > kMaxIterations) return false;

  // Uses the row's own count, not kEmployeePasswordIterations, so that constant can change while
  // stored passwords keep working.
  const std::string computed = HashText(password, salt, static_cast<int>(iterations));
  // Lower-casing lets hex digits stored in upper case match. The count is compared as text too, so
  // a stored "050000" fails against the computed "50000".
  return SameHashText(LowerAscii(stored), LowerAscii(computed));
}

}  // namespace varnel
