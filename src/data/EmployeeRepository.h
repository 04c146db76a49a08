#pragma once
// The store's staff list. Orders keep the chosen employee's id and name as a
// snapshot, so an employee is only marked deleted, never removed. Passwords
// are kept as salted PBKDF2-HMAC-SHA-256 hash texts
//   "pbkdf2-sha256$" <iterations> "$" <64 lower-case hex digits>
// with a fresh salt per password; the record never carries hash or salt.
// Each write joins the caller's write transaction or commits its own.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TEmployee {
  std::string Id;
  std::string Name;
  int32_t SortOrder = 0;
  bool IsActive = false;
  bool HasPassword = false;
};

constexpr int kEmployeePasswordIterations = 50000;

// Employees not deleted, by sort order, then name, then id.
void ListEmployees(std::vector<TEmployee>& employees);
void ListActiveEmployees(std::vector<TEmployee>& employees);
int CountActiveEmployees();
// Also a deleted employee; false with a cleared record for a blank id or a missing row.
bool GetEmployee(const std::string& id, TEmployee& employee);
// Name (trimmed), order and active flag of the trimmed id, or a new row (a
// new id when blank) without a password; gives the id used.
void SaveEmployee(const TEmployee& employee, std::string& id);
void SetEmployeeActive(const std::string& id, bool active);
// Nothing when the trimmed id or name is empty.
void RenameEmployee(const std::string& id, const std::string& name);
// Marks the row deleted and inactive; the row stays for the orders that name it.
void DeleteEmployee(const std::string& id);
// A blank password removes the employee's password.
void SetEmployeePassword(const std::string& id, const std::string& password);
bool VerifyEmployeePassword(const std::string& id, const std::string& password);

}  // namespace varnel
