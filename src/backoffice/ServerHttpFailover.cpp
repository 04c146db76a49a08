/*
 * Two deadlines behind one mutex steer the whole process, in milliseconds of the caller's clock:
 * how long requests stay on the backup route, and when the backup may next be tried.
 */
#include "backoffice/ServerHttpFailover.h"

#include <mutex>

namespace varnel {

namespace {
std::mutex g_lock;
uint64_t g_backupRouteUntilMs = 0;
uint64_t g_backupRetryNotBeforeMs = 0;
}  // namespace

int FailoverRouteState(uint64_t nowMs) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_backupRouteUntilMs == 0) return 0;
  if (nowMs < g_backupRouteUntilMs) return 2;
  // Moving the deadline before returning makes this caller the only probe; others asking in the
  // next minute get 2.
  g_backupRouteUntilMs = nowMs + 60000;
  return 1;
}

bool FailoverBackupAllowed(uint64_t nowMs) {
  std::lock_guard<std::mutex> g(g_lock);
  return nowMs >= g_backupRetryNotBeforeMs;
}

void FailoverStartBackupRoute(uint64_t nowMs) {
  std::lock_guard<std::mutex> g(g_lock);
  g_backupRouteUntilMs = nowMs + 600000;
  g_backupRetryNotBeforeMs = 0;
}

void FailoverEndBackupRoute() {
  std::lock_guard<std::mutex> g(g_lock);
  g_backupRouteUntilMs = 0;
}

void FailoverDeferBackup(uint64_t nowMs) {
  std::lock_guard<std::mutex> g(g_lock);
  g_backupRetryNotBeforeMs = nowMs + 60000;
}

void FailoverResetForTests() {
  std::lock_guard<std::mutex> g(g_lock);
  g_backupRouteUntilMs = 0;
  g_backupRetryNotBeforeMs = 0;
}

}  // namespace varnel
