#include "data/SuspendedSaleTransactionScope.h"

#include "core/AppLog.h"
#include "core/Database.h"

namespace varnel {

namespace {

[[noreturn]] void Raise(const char* message) { throw ESuspendedSalePersistence(message); }

}  // namespace

TSuspendedSaleTransactionScope::TSuspendedSaleTransactionScope() : CreatingThreadId(std::this_thread::get_id()) {}

TSuspendedSaleTransactionScope::~TSuspendedSaleTransactionScope() {
  if (!Active || !Owned) return;
  // The database belongs to the creating thread; elsewhere the write is left
  // to the database module's own reset.
  if (std::this_thread::get_id() != CreatingThreadId) {
    LogLine("SuspendedSaleTransactionScope: owned write dropped on another thread; not rolled back here");
    return;
  }
  try {
    if (dmDatabase) dmDatabase->RollbackIfStarted(true);
  } catch (const std::exception& e) {
    LogLine(std::string("SuspendedSaleTransactionScope: rollback on release failed: ") + e.what());
  }
}

ISuspendedSaleTransactionScopeRef TSuspendedSaleTransactionScope::Create() {
  return std::make_shared<TSuspendedSaleTransactionScope>();
}

void TSuspendedSaleTransactionScope::CheckThread() const {
  if (std::this_thread::get_id() != CreatingThreadId) Raise("Suspended-sale scope cannot cross threads");
}

void TSuspendedSaleTransactionScope::BeginOwnedWrite() {
  CheckThread();
  if (Active) Raise("Nested suspended-sale transaction scope is not allowed");
  if (!dmDatabase) Raise("Database is not initialized");
  if (dmDatabase->IsWriteActive()) Raise("An unrelated write transaction is already in progress");
  dmDatabase->ResetToIdle();
  if (!dmDatabase->BeginWriteIfNone()) Raise("Could not start an owned write transaction");
  Owned = true;
  Active = true;
  Poisoned = false;
}

void TSuspendedSaleTransactionScope::JoinExistingWrite() {
  CheckThread();
  if (Active) Raise("Nested suspended-sale transaction scope is not allowed");
  if (!dmDatabase) Raise("Database is not initialized");
  if (!dmDatabase->IsWriteActive()) Raise("An existing write transaction is required to join");
  Owned = false;
  Active = true;
  Poisoned = false;
}

void TSuspendedSaleTransactionScope::LeaveJoinedWrite() {
  CheckThread();
  if (!Active) return;
  if (Owned) Raise("LeaveJoinedWrite applies only to a joined write scope");
  if (Poisoned) Raise("Joined write scope is poisoned; caller must roll back");
  Active = false;
  Owned = false;
}

void TSuspendedSaleTransactionScope::RequireHealthyWrite() {
  CheckThread();
  if (!Active || Poisoned || !dmDatabase || !dmDatabase->IsWriteActive())
    Raise("An active healthy caller-owned write transaction is required");
}

void TSuspendedSaleTransactionScope::Commit() {
  RequireHealthyWrite();
  if (!Owned) Raise("Joined write transaction cannot be committed by this scope");
  try {
    dmDatabase->CommitIfStarted(true);
  } catch (...) {
    Poisoned = true;
    throw;
  }
  Active = false;
  Owned = false;
  Poisoned = false;
}

void TSuspendedSaleTransactionScope::Rollback() {
  CheckThread();
  if (!Active) return;
  if (Owned && dmDatabase) dmDatabase->RollbackIfStarted(true);
  Active = false;
  Owned = false;
  Poisoned = false;
}

void TSuspendedSaleTransactionScope::MarkPoisoned() {
  CheckThread();
  Poisoned = true;
}

bool TSuspendedSaleTransactionScope::IsActiveHealthy() { return Active && !Poisoned; }
bool TSuspendedSaleTransactionScope::IsOwnedActive() { return Active && Owned; }

}  // namespace varnel
