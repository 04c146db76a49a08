#pragma once
// The write transaction of a held-sale write: either owned (started here and
// committed or rolled back here) or joined (the caller's, which only the
// caller ends). It stays on the thread that created it, and once poisoned a
// half-done write can only be rolled back.
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace varnel {

class ESuspendedSalePersistence : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ISuspendedSaleTransactionScope {
 public:
  virtual ~ISuspendedSaleTransactionScope() = default;
  virtual void BeginOwnedWrite() = 0;
  virtual void JoinExistingWrite() = 0;
  virtual void LeaveJoinedWrite() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual void RequireHealthyWrite() = 0;
  virtual void MarkPoisoned() = 0;
  virtual bool IsActiveHealthy() = 0;
  virtual bool IsOwnedActive() = 0;
};

using ISuspendedSaleTransactionScopeRef = std::shared_ptr<ISuspendedSaleTransactionScope>;

class TSuspendedSaleTransactionScope : public ISuspendedSaleTransactionScope {
 public:
  // Records the creating thread.
  TSuspendedSaleTransactionScope();
  // An owned scope that is still active rolls back.
  ~TSuspendedSaleTransactionScope() override;
  TSuspendedSaleTransactionScope(const TSuspendedSaleTransactionScope&) = delete;
  TSuspendedSaleTransactionScope& operator=(const TSuspendedSaleTransactionScope&) = delete;

  // Refuses while any write is open.
  void BeginOwnedWrite() override;
  // Refuses without an open write.
  void JoinExistingWrite() override;
  void LeaveJoinedWrite() override;
  // Owned and healthy scopes only; a failing commit poisons the scope.
  void Commit() override;
  // An owned scope rolls the database back; a joined one leaves it to its owner.
  void Rollback() override;
  void RequireHealthyWrite() override;
  void MarkPoisoned() override;
  bool IsActiveHealthy() override;
  bool IsOwnedActive() override;

  static ISuspendedSaleTransactionScopeRef Create();

 private:
  void CheckThread() const;

  bool Active = false;
  bool Owned = false;
  bool Poisoned = false;
  std::thread::id CreatingThreadId;
};

}  // namespace varnel
