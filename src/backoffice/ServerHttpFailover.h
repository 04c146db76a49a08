#pragma once
// The process-wide backup route of the back-office client: after a socket
// failure on the official endpoint, requests go to the backup endpoint for
// 10 minutes, then the official endpoint is probed once a minute.
#include <cstdint>

namespace varnel {

// 0: official endpoint; 1: probe the official endpoint (route extended by a
// minute); 2: backup endpoint.
int FailoverRouteState(uint64_t nowMs);
bool FailoverBackupAllowed(uint64_t nowMs);
void FailoverStartBackupRoute(uint64_t nowMs);
void FailoverEndBackupRoute();
void FailoverDeferBackup(uint64_t nowMs);
// Back to the start state (tests).
void FailoverResetForTests();

}  // namespace varnel
