#pragma once
// Connects the store context to the real services of the other subsystems
// (order store, table layout store, foreign tenders, web-order snapshot flag,
// terminal role, back-office client). Start-up calls it once before
// EnsureDefaultContext; it lives in its own library, varnel_core_wiring.
namespace varnel {

class IStoreContextPeers;

void InstallStoreContextPeers();
// The real implementation, for tests that wrap it.
IStoreContextPeers& DefaultStoreContextPeers();

}  // namespace varnel
