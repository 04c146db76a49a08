/*
 * Reads and writes members, their loyalty accounts and the ledger of point movements. Lookups
 * normalise or trim their input, run the shared summary select and start from an empty summary, so
 * a miss leaves no old data in it. The point movements share one path: StartMove checks the
 * member, OpenAccount makes sure of an account, and ApplyMove changes the balance, reads it back
 * and writes the ledger row. These last steps run inside DbWrite, so a balance and its ledger row
 * belong to the same write. Refusals come back as false with a message.
 */
#include "customers/CustomerRepository.h"

#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "i18n/UserErrorText.h"

namespace varnel {

namespace {

// The left join keeps a member without a loyalty account in the result, with 0 points. Each query
// appends its own WHERE directly, so the text has to end in a space.
const char* const kSummarySelect =
    "SELECT c.customer_id, c.customer_code, c.name, c.phone, c.loyalty_status, c.birth_date, "
    "COALESCE(la.point_balance, 0) AS point_balance "
    "FROM customers c LEFT JOIN loyalty_accounts la ON la.customer_id = c.customer_id ";

const char* const kNotAttached = "Customer is not attached.";
const char* const kAccountNotFound = "Loyalty account was not found.";

// Fields are read by column name, so every name used here must stay in kSummarySelect.
TCustomerSummary ReadSummary(const TSqlQuery& q) {
  TCustomerSummary s;
  s.CustomerId = FieldText(q, "customer_id");
  s.CustomerCode = FieldText(q, "customer_code");
  s.Name = FieldText(q, "name");
  s.Phone = FieldText(q, "phone");
  s.LoyaltyStatus = FieldText(q, "loyalty_status");
  s.PointBalance = q.FieldByName("point_balance").AsLargeInt();
  s.BirthDate = FieldText(q, "birth_date");
  return s;
}

// The first row of a summary query; an empty summary without one.
bool ReadFirstSummary(TSqlQuery& q, TCustomerSummary& summary) {
  summary = TCustomerSummary();
  q.Open();
  const bool found = !q.Eof();
  if (found) summary = ReadSummary(q);
  q.Close();
  return found;
}

// The account key travels with the balance because the point updates address loyalty_accounts by
// that key, not by the customer.
struct TAccountRow {
  std::string AccountId;
  int64_t Balance = 0;
};

// Returns false and leaves the account untouched when there is no row; a stored NULL balance is
// read as 0 and still counts as found.
bool ReadAccount(const std::string& customerId, TAccountRow& account) {
  auto q = dmDatabase->NewQuery(
      "SELECT loyalty_account_id, COALESCE(point_balance, 0) AS point_balance FROM loyalty_accounts "
      "WHERE customer_id = :customer_id");
  q->ParamByName("customer_id").SetAsString(customerId);
  q->Open();
  const bool found = !q->Eof();
  if (found) {
    account.AccountId = FieldText(*q, "loyalty_account_id");
    account.Balance = q->FieldByName("point_balance").AsLargeInt();
  }
  q->Close();
  return found;
}

// Fetches the stored result of an update. Adding the delta to a balance read earlier could give a
// wrong figure if the row had changed in between.
int64_t ReadAccountBalance(const std::string& accountId) {
  auto q = dmDatabase->NewQuery(
      "SELECT COALESCE(point_balance, 0) AS point_balance FROM loyalty_accounts "
      "WHERE loyalty_account_id = :loyalty_account_id");
  q->ParamByName("loyalty_account_id").SetAsString(accountId);
  q->Open();
  const int64_t balance = q->Eof() ? 0 : q->FieldByName("point_balance").AsLargeInt();
  q->Close();
  return balance;
}

// Appends one row that is already approved, the only status LoyaltyService reads back for previews
// and refunds. delta keeps its sign, negative for points taken, and balanceAfter must be the
// balance with that delta applied, since the preview subtracts one from the other to find the
// opening balance.
void InsertLedgerRow(const std::string& accountId, const std::string& customerId, const std::string& orderId,
                     const std::string& kind, int64_t delta, int64_t balanceAfter, const std::string& remark,
                     const std::string& now) {
  auto q = dmDatabase->NewQuery(
      "INSERT INTO loyalty_transactions (loyalty_transaction_id, loyalty_account_id, customer_id, order_id, "
      "transaction_kind, approval_mode, authorization_status, points_delta, balance_after, remark, occurred_at, "
      "sync_status, created_at, updated_at) VALUES (:loyalty_transaction_id, :loyalty_account_id, :customer_id, "
      ":order_id, :transaction_kind, 'local_offline', 'approved', :points_delta, :balance_after, :remark, :now, "
      "'local_only', :now, :now)");
  q->ParamByName("loyalty_transaction_id").SetAsString(TAppId::NewId());
  q->ParamByName("loyalty_account_id").SetAsString(accountId);
  q->ParamByName("customer_id").SetAsString(customerId);
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("order_id"), TrimText(orderId));
  q->ParamByName("transaction_kind").SetAsString(kind);
  q->ParamByName("points_delta").SetAsLargeInt(delta);
  q->ParamByName("balance_after").SetAsLargeInt(balanceAfter);
  TAppDbUtils::SetParamTextOrNull(q->ParamByName("remark"), TrimText(remark));
  q->ParamByName("now").SetAsString(now);
  q->ExecSQL();
}

// Sets the opening balance without a ledger row, so the ledger deltas of an imported member need
// not add up to the balance. The callers first check that the customer has no account yet.
void InsertAccount(const std::string& customerId, int64_t balance, const std::string& now) {
  auto q = dmDatabase->NewQuery(
      "INSERT INTO loyalty_accounts (loyalty_account_id, customer_id, point_balance, sync_status, created_at, "
      "updated_at) VALUES (:loyalty_account_id, :customer_id, :point_balance, 'local_only', :now, :now)");
  q->ParamByName("loyalty_account_id").SetAsString(TAppId::NewId());
  q->ParamByName("customer_id").SetAsString(customerId);
  q->ParamByName("point_balance").SetAsLargeInt(balance);
  q->ParamByName("now").SetAsString(now);
  q->ExecSQL();
}

}  // namespace

// "010-1234 5678" becomes "01012345678", while "+82 10" keeps its plus sign and becomes "+8210".
std::string TCustomerRepository::NormalizePhone(const std::string& text) {
  return ReplaceAll(ReplaceAll(TrimText(text), "-", ""), " ", "");
}

// Takes raw or normalised text, since normalising twice gives the same result. An empty phone
// returns before the query, so it cannot match a member stored without one.
bool TCustomerRepository::FindByPhone(const std::string& phone, TCustomerSummary& summary) {
  summary = TCustomerSummary();
  const std::string normalized = NormalizePhone(phone);
  if (normalized.empty()) return false;
  auto q = dmDatabase->NewQuery(std::string(kSummarySelect) +
                                "WHERE REPLACE(c.phone, '-', '') = :phone ORDER BY c.updated_at DESC");
  q->ParamByName("phone").SetAsString(normalized);
  return ReadFirstSummary(*q, summary);
}

// The pattern is "%" followed by the escaped digits, so "5678" is bound as "%5678". Hyphens and
// spaces are removed from the stored phone too, which lets "12345678" find "010-1234-5678".
std::vector<TCustomerSummary> TCustomerRepository::SearchByPhoneSuffix(const std::string& digits, int32_t limit) {
  std::vector<TCustomerSummary> result;
  const std::string normalized = NormalizePhone(digits);
  if (normalized.empty()) return result;
  if (limit < 1) limit = 20;
  auto q = dmDatabase->NewQuery(std::string(kSummarySelect) +
                                "WHERE REPLACE(REPLACE(c.phone, '-', ''), ' ', '') LIKE :suffix ESCAPE '\\' "
                                "ORDER BY c.updated_at DESC LIMIT :lim");
  // Typed "%" or "_" match themselves, never every member.
  std::string pattern = "%";
  for (char c : normalized) {
    // The backslash is escaped as well because the query declares it as the escape character; a
    // typed "5_8" is bound as "%5\_8".
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  q->ParamByName("suffix").SetAsString(pattern);
  q->ParamByName("lim").SetAsInteger(limit);
  q->Open();
  for (; !q->Eof(); q->Next()) result.push_back(ReadSummary(*q));
  q->Close();
  return result;
}

// The trimmed code has to match exactly. Members first registered at the counter are stored with a
// NULL code, so no code finds them.
bool TCustomerRepository::FindByCode(const std::string& code, TCustomerSummary& summary) {
  summary = TCustomerSummary();
  const std::string trimmed = TrimText(code);
  if (trimmed.empty()) return false;
  auto q = dmDatabase->NewQuery(std::string(kSummarySelect) + "WHERE c.customer_code = :customer_code");
  q->ParamByName("customer_code").SetAsString(trimmed);
  return ReadFirstSummary(*q, summary);
}

// Checks the input, looks the member up by phone, writes the customer row and its account in one
// transaction and reads the result back. A known phone updates that member's name, phone and, if
// given, birth date; an unknown one inserts a new member. The summary stays empty unless the call
// returns true.
bool TCustomerRepository::SaveMember(const std::string& name, const std::string& phone, std::string& message,
                                     TCustomerSummary& summary, const std::string& birthDate) {
  summary = TCustomerSummary();
  message.clear();
  const std::string normalized = NormalizePhone(phone);
  const std::string trimmedName = TrimText(name);
  if (trimmedName.empty()) {
    message = "Customer name is required.";
    return false;
  }
  if (normalized.empty()) {
    message = "Customer phone is required.";
    return false;
  }
  // This counts bytes, while the lookup service counts code points. Text with 10 code points has
  // at least 10 bytes, so what passes there passes here too.
  if (normalized.size() < 10) {
    message = "Phone must be at least 10 digits.";
    return false;
  }
  const std::string birth = TrimText(birthDate);
  const std::string now = TAppClock::NowIso();
  TCustomerSummary existing;
  const bool found = FindByPhone(normalized, existing);

  // Remembers whether this call opened the transaction. The commit and rollback below depend on
  // it, so that inside a running transaction the outer owner decides the outcome.
  const bool started = DbBeginWrite();
  try {
    std::string customerId;
    if (found) {
      customerId = existing.CustomerId;
      // An empty birth date never clears a stored one.
      auto q = dmDatabase->NewQuery(
          birth.empty() ? "UPDATE customers SET name = :name, phone = :phone, updated_at = :updated_at, "
                          "sync_status = 'local_only' WHERE customer_id = :customer_id"
                        : "UPDATE customers SET name = :name, phone = :phone, birth_date = :birth_date, "
                          "updated_at = :updated_at, sync_status = 'local_only' WHERE customer_id = :customer_id");
      q->ParamByName("name").SetAsString(trimmedName);
      q->ParamByName("phone").SetAsString(normalized);
      // The parameter exists only in the statement chosen for a non-empty birth date, so this
      // condition must match the one that picked the SQL.
      if (!birth.empty()) q->ParamByName("birth_date").SetAsString(birth);
      q->ParamByName("updated_at").SetAsString(now);
      q->ParamByName("customer_id").SetAsString(customerId);
      q->ExecSQL();
    } else {
      customerId = TAppId::NewId();
      auto q = dmDatabase->NewQuery(
          "INSERT INTO customers (customer_id, customer_code, name, phone, birth_date, loyalty_status, sync_status, "
          "created_at, updated_at) VALUES (:customer_id, NULL, :name, :phone, :birth_date, 'active', 'local_only', "
          ":now, :now)");
      q->ParamByName("customer_id").SetAsString(customerId);
      q->ParamByName("name").SetAsString(trimmedName);
      q->ParamByName("phone").SetAsString(normalized);
      TAppDbUtils::SetParamTextOrNull(q->ParamByName("birth_date"), birth);
      q->ParamByName("now").SetAsString(now);
      q->ExecSQL();
    }
    std::string accountMessage;
    // Thrown instead of returned, so that a failed account creation takes the same rollback path
    // as a database error and the member is not committed without an account.
    if (!EnsureLoyaltyAccount(customerId, accountMessage)) throw std::runtime_error(accountMessage);
    DbCommitIfStarted(started);
  } catch (const std::exception& e) {
    DbRollbackIfStarted(started);
    message = LoggedUserErrorText("CustomerRepository", e);
    return false;
  }
  // Reading back gives the caller the stored code, status and point balance, which the input does
  // not contain. A false from here comes after the commit step and does not undo the write.
  if (!FindByPhone(normalized, summary)) {
    message = "Customer was saved but could not be reloaded.";
    return false;
  }
  return true;
}

// Matches by customer code and not by phone, so two imported customers sharing a phone stay
// separate. created reports an inserted customer, and balanceKept an existing account whose points
// were left alone. No exception is caught here, as the import owns the transaction.
void TCustomerRepository::UpsertLegacyCustomer(const std::string& code, const std::string& name,
                                               const std::string& phone, const std::string& birthDate,
                                               int64_t pointBalance, bool overwriteBalance, bool& created,
                                               bool& balanceKept) {
  created = false;
  balanceKept = false;
  const std::string normalized = NormalizePhone(phone);
  const std::string now = TAppClock::NowIso();
  const std::string trimmedCode = TrimText(code);
  TCustomerSummary existing;
  // An empty code is not looked up, so each such row is inserted as a new customer.
  const bool found = !trimmedCode.empty() && FindByCode(trimmedCode, existing);
  DbWrite([&] {
    std::string customerId;
    std::unique_ptr<TSqlQuery> q;
    if (found) {
      customerId = existing.CustomerId;
      q = dmDatabase->NewQuery(
          "UPDATE customers SET name = :name, phone = :phone, birth_date = :birth_date, loyalty_status = 'active', "
          "updated_at = :now, sync_status = 'local_only' WHERE customer_id = :customer_id");
    } else {
      created = true;
      customerId = TAppId::NewId();
      q = dmDatabase->NewQuery(
          "INSERT INTO customers (customer_id, customer_code, name, phone, birth_date, loyalty_status, sync_status, "
          "created_at, updated_at) VALUES (:customer_id, :customer_code, :name, :phone, :birth_date, 'active', "
          "'local_only', :now, :now)");
      TAppDbUtils::SetParamTextOrNull(q->ParamByName("customer_code"), trimmedCode);
    }
    // Both statements use the same parameter names, so the bindings are shared; only customer_code
    // belongs to the insert alone. Unlike in SaveMember, the birth date is bound in both cases, so
    // the imported value replaces the stored one.
    q->ParamByName("customer_id").SetAsString(customerId);
    q->ParamByName("name").SetAsString(TrimText(name));
    q->ParamByName("phone").SetAsString(normalized);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("birth_date"), TrimText(birthDate));
    q->ParamByName("now").SetAsString(now);
    q->ExecSQL();

    TAccountRow account;
    // A new account takes the imported balance whatever overwriteBalance says; the flag matters
    // only when an account already exists.
    if (!ReadAccount(customerId, account)) {
      InsertAccount(customerId, pointBalance, now);
      return;
    }
    if (!overwriteBalance) {
      balanceKept = true;
      return;
    }
    auto u = dmDatabase->NewQuery(
        "UPDATE loyalty_accounts SET point_balance = :point_balance, updated_at = :updated_at "
        "WHERE loyalty_account_id = :loyalty_account_id");
    u->ParamByName("point_balance").SetAsLargeInt(pointBalance);
    u->ParamByName("updated_at").SetAsString(now);
    u->ParamByName("loyalty_account_id").SetAsString(account.AccountId);
    u->ExecSQL();
    // The ledger records the difference, not the new total: a stored 500 replaced by 300 is
    // written as -200 with 300 after it. An equal balance adds no row.
    if (pointBalance != account.Balance)
      InsertLedgerRow(account.AccountId, customerId, std::string(), "adjust", pointBalance - account.Balance,
                      pointBalance, "Legacy FDB import overwrite", now);
  });
}

// A member without an account gives false and 0, while an account holding 0 or NULL gives true and
// 0. Callers have to use the result, not the number, to tell the two apart.
bool TCustomerRepository::TryGetPointBalance(const std::string& customerId, int64_t& balance) {
  balance = 0;
  const std::string id = TrimText(customerId);
  if (id.empty()) return false;
  auto q = dmDatabase->NewQuery(
      "SELECT COALESCE(point_balance, 0) AS point_balance FROM loyalty_accounts WHERE customer_id = :customer_id");
  q->ParamByName("customer_id").SetAsString(id);
  q->Open();
  const bool found = !q->Eof();
  if (found) balance = q->FieldByName("point_balance").AsLargeInt();
  q->Close();
  return found;
}

// Inserts an account at 0 points only when the lookup finds none, so calling it again for the same
// member adds no second one. The message is set only for an empty customer id.
bool TCustomerRepository::EnsureLoyaltyAccount(const std::string& customerId, std::string& message) {
  message.clear();
  const std::string id = TrimText(customerId);
  if (id.empty()) {
    message = kNotAttached;
    return false;
  }
  int64_t balance = 0;
  if (TryGetPointBalance(id, balance)) return true;
  DbWrite([&] { InsertAccount(id, 0, TAppClock::NowIso()); });
  return true;
}

namespace {

// Every movement starts with an empty message, no balance and an attached member.
bool StartMove(const std::string& customerId, std::string& id, std::string& message, int64_t& balanceAfter) {
  message.clear();
  balanceAfter = 0;
  id = TrimText(customerId);
  if (!id.empty()) return true;
  message = kNotAttached;
  return false;
}

// The member's account, created at 0 when missing; false with the message.
bool OpenAccount(TCustomerRepository& repo, const std::string& customerId, std::string& message,
                 TAccountRow& account) {
  // EnsureLoyaltyAccount trims its own copy of the id but ReadAccount does not, so customerId must
  // arrive trimmed, as StartMove leaves it.
  if (!repo.EnsureLoyaltyAccount(customerId, message)) return false;
  if (ReadAccount(customerId, account)) return true;
  message = kAccountNotFound;
  return false;
}

// One movement: the update (its SQL binds :points, :updated_at and
// :loyalty_account_id and must change exactly one row), the balance read
// back and the ledger row. False when the update changed no row.
bool ApplyMove(const TAccountRow& account, const std::string& customerId, const std::string& orderId,
               const char* updateSql, int64_t points, const std::string& kind, int64_t delta,
               const std::string& remark, int64_t& balanceAfter) {
  // One timestamp serves both the account and the ledger row, so the two can be matched by time.
  const std::string now = TAppClock::NowIso();
  auto q = dmDatabase->NewQuery(updateSql);
  q->ParamByName("points").SetAsLargeInt(points);
  q->ParamByName("updated_at").SetAsString(now);
  q->ParamByName("loyalty_account_id").SetAsString(account.AccountId);
  q->ExecSQL();
  // No row changes when the account is gone or when a subtracting statement finds too few points.
  // Returning here keeps the ledger free of a movement that did not happen.
  if (q->RowsAffected() != 1) return false;
  balanceAfter = ReadAccountBalance(account.AccountId);
  InsertLedgerRow(account.AccountId, customerId, orderId, kind, delta, balanceAfter, remark, now);
  return true;
}

// Decrements are conditional, so a balance cannot go below zero even when it
// changed after it was read.
const char* const kAddSql =
    "UPDATE loyalty_accounts SET point_balance = point_balance + :points, updated_at = :updated_at, "
    "sync_status = 'local_only' WHERE loyalty_account_id = :loyalty_account_id";
// With a balance of 200 and 300 points to take, the last condition fails, no row changes and
// ApplyMove returns false.
const char* const kSubtractSql =
    "UPDATE loyalty_accounts SET point_balance = point_balance - :points, updated_at = :updated_at, "
    "sync_status = 'local_only' WHERE loyalty_account_id = :loyalty_account_id AND point_balance >= :points";
// The earn and redeem forms also stamp their own date column. Adjustments and refunds use the two
// plain forms above and leave those dates alone.
const char* const kEarnSql =
    "UPDATE loyalty_accounts SET point_balance = point_balance + :points, last_earned_at = :updated_at, "
    "updated_at = :updated_at, sync_status = 'local_only' WHERE loyalty_account_id = :loyalty_account_id";
const char* const kRedeemSql =
    "UPDATE loyalty_accounts SET point_balance = point_balance - :points, last_redeemed_at = :updated_at, "
    "updated_at = :updated_at, sync_status = 'local_only' WHERE loyalty_account_id = :loyalty_account_id "
    "AND point_balance >= :points";

}  // namespace

// Books points under the kind "earn" and opens the account if the member has none. When it returns
// false, balanceAfter is still the 0 set by StartMove.
bool TCustomerRepository::EarnPoints(const std::string& customerId, const std::string& orderId, std::string& message,
                                     int64_t& balanceAfter, int64_t points) {
  std::string id;
  if (!StartMove(customerId, id, message, balanceAfter)) return false;
  if (points <= 0) {
    message = "Earn points must be greater than zero.";
    return false;
  }
  bool ok = false;
  DbWrite([&] {
    TAccountRow account;
    // Returning here only leaves the lambda; ok is still false and OpenAccount has already set the
    // message.
    if (!OpenAccount(*this, id, message, account)) return;
    ok = ApplyMove(account, id, orderId, kEarnSql, points, "earn", points, "POS point accrual", balanceAfter);
    if (!ok) message = "Loyalty account update failed during earn.";
  });
  return ok;
}

bool TCustomerRepository::RedeemPoints(const std::string& customerId, const std::string& orderId,
                                       std::string& message, int64_t& balanceAfter, int64_t points) {
  std::string id;
  if (!StartMove(customerId, id, message, balanceAfter)) return false;
  if (points <= 0) {
    message = "Redeem points must be greater than zero.";
    return false;
  }
  bool ok = false;
  DbWrite([&] {
    TAccountRow account;
    if (!OpenAccount(*this, id, message, account)) return;
    // This check exists for the message, which can name both numbers. The condition in kRedeemSql
    // is what holds the balance at zero or above if it changes between this read and the update.
    if (account.Balance < points) {
      message = "Insufficient points. balance=" + std::to_string(account.Balance) +
                " requested=" + std::to_string(points);
      return;
    }
    // The SQL takes the positive amount and subtracts it, while the ledger gets the same amount as
    // a negative delta.
    ok = ApplyMove(account, id, orderId, kRedeemSql, points, "redeem", -points, "POS point redemption", balanceAfter);
    if (!ok) message = "Insufficient points (concurrent update). requested=" + std::to_string(points);
  });
  return ok;
}

// Adds a positive delta and subtracts a negative one, under the ledger kind the caller gives. A
// subtraction larger than the balance is refused as a whole, not reduced, so a caller that wants
// to take what is left must cap the delta first, as ReverseForRefund does.
bool TCustomerRepository::AdjustPoints(const std::string& customerId, const std::string& orderId,
                                       std::string& message, int64_t& balanceAfter, const std::string& remark,
                                       const std::string& kind, int64_t delta) {
  std::string id;
  if (!StartMove(customerId, id, message, balanceAfter)) return false;
  // Zero acts as a plain balance query: it needs no kind, writes no ledger row and opens no
  // account, so a member without one gets false.
  if (delta == 0) {
    if (TryGetPointBalance(id, balanceAfter)) return true;
    message = kAccountNotFound;
    return false;
  }
  const std::string trimmedKind = TrimText(kind);
  if (trimmedKind.empty()) {
    message = "Transaction kind is required.";
    return false;
  }
  bool ok = false;
  DbWrite([&] {
    TAccountRow account;
    if (!OpenAccount(*this, id, message, account)) return;
    // The magnitude without overflow for the most negative delta.
    const uint64_t magnitude = delta > 0 ? static_cast<uint64_t>(delta) : 0 - static_cast<uint64_t>(delta);
    // The sign is carried by the choice of statement, so the SQL needs a positive number: -300
    // gives 300 with kSubtractSql. The lowest int64_t has a magnitude one above the largest, so it
    // is capped to fit.
    const int64_t points = magnitude > INT64_MAX ? INT64_MAX : static_cast<int64_t>(magnitude);
    ok = ApplyMove(account, id, orderId, delta > 0 ? kAddSql : kSubtractSql, points, trimmedKind, delta, remark,
                   balanceAfter);
    if (!ok) message = "Point adjust failed (kind=" + kind + " delta=" + std::to_string(delta) + ").";
  });
  return ok;
}

// Either kind is enough, since a reversal may write only one of the two rows. The names must match
// the kinds ReverseForRefund passes to AdjustPoints.
bool TCustomerRepository::HasRefundReversal(const std::string& orderId) {
  const std::string id = TrimText(orderId);
  if (id.empty()) return false;
  auto q = dmDatabase->NewQuery(
      "SELECT 1 AS x FROM loyalty_transactions WHERE order_id = :order_id "
      "AND LOWER(transaction_kind) IN ('refund_restore', 'refund_clawback') LIMIT 1");
  q->ParamByName("order_id").SetAsString(id);
  q->Open();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

}  // namespace varnel
